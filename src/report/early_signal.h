// The early-signal summary of the output series, written at the end of every run: a fixed-column
// line with running totals in "EARLYSIG.TXT" and one comma-separated early-warning line per run
// in "EARLYSIG.CSV".
#pragma once

#include "records/hostargs.h"

namespace qbx {

// Writes the early-signal summary of the output series DATSET.SERNAM(NSERIE) with the host's
// point forecasts FORECASTS(1..NF) (the point block: the first 200 periods when the three
// blocks do not fit the array):
//  - "EARLYSIG.TXT" is rebuilt with a header and one line: the run's seconds and their running
//    total, R-squared, the forecast total, the observation count, break, error code,
//    intervention counts, the lag-1 residual autocorrelation, the identification and weighting
//    settings, the title of "CURRENT.INP", the last value and the running forecast total. The
//    totals carry over from the line an earlier run left; a new file gets the first header
//    form, a rebuilt one the second;
//  - "EARLYSIG.CSV" (created with the twelve explanation rows of the report template, a blank
//    line and its header) grows by one line: a pulse on the last observation is reported with
//    its tail probability, the actual and the expected value; otherwise the last observation
//    number (before a break trim), the actual value and the fitted value of the last
//    observation (the actual less the model's residual, taken back through the output's power
//    as the fitted-values table takes it).
// Nothing is written for the intermittent-demand model (INTERM 1 or a first series "INTERVAL"),
// under MUTE, NOAUX, NOCSV or AGG, or in run modes 2 and 3. Not traced; no error code is set;
// a file that cannot be written is noted as not written.
void PRTESIG(HostArgsRecord& A);

}  // namespace qbx
