// The per-series output set of "SWISS.KVP": small files named after the output series for a
// host that collects the results of many series by file name.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Writes, in this order, the files "<series>.<ext>" (<series> = CURNAM cut to LCURNM):
//   .A     Z records of 0.0, then the NOB delivered values of the output series (free format);
//   .001   a copy of "EQUATION.TXT";
//          "INTRVENT.HTM" and the host's intervention vector (INTEV 2);
//   .000   a copy of "INTRVENT.HTM";
//   .003, .004, .005  the detected pulses, level shifts and seasonal pulses (INTEV 3, 4, 5);
//   .M     only when the data set has an input: Z records of 0.0, then the output series in
//          "(1F25.10)": without intervention inputs the delivered values floored at 0; with
//          them the outlier-adjusted values of "ADJUSTED.TXT" (the delivered values when it is
//          missing or does not hold every observation), floored at 0 under "CROSSCOR.KVP",
//          which also go to ADJUSTED(Z + j) (0 before) with MODELP(7) := NOB0;
//   .002   the number of polynomial factors of the output series, then its differencing factors;
//   .007   the number of variance-change points;
//   .008   R-squared;
//   .DA    the start of the data as delivered, "(I4)" for annual data, else "(I4,2I2)".
// Z = NOB0 - NOB is the number of observations the engine dropped from the front of the
// NOB0 it was given (dropped_from_front), so that every value list lines up with the
// delivered data; the per-kind lists add the count the caller keeps in ITRIGGER(155) to each
// observation (the results step keeps Z there when the data set has inputs). Returns true
// when any of the intervention lists (INTEV) dated the interventions: the caller then puts the
// data set's start back to the saved one. A file that cannot be opened is left out; sets no
// IER.
bool SWISS(int32_t NOB0, HostArgsRecord& A);

// True when SWISS writes its set: the output has a series name to file it under and the data
// set's slot count is within 1..MAXSER.
bool per_series_set_written();

}  // namespace qbx
