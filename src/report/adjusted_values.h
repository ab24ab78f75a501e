// The adjusted (cleansed) output series: the output with the effects of the detected
// interventions removed, written as a plain value file and as a dated table. The values are
// computed by the stage (modelling/adjusted_series.h); these routines only write them.
#pragma once

#include <cstdint>

#include "foundation/call_files.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The units of the two files while they are written.
struct AdjustedValuesFiles {
    int32_t values = 0;  // the value file
    int32_t table = 0;   // the dated table
};

// The adjusted series of NOB observations, as the files hold it: ADJUSTED(t) the output less
// the corrections (the table's value), VALUES(t) the value file's first block (ADJUSTED, or the
// output as delivered where the positive setting left the correction out), CORRECTIONS(t) the
// value file's second block (0 where the correction was left out).
struct AdjustedSeries {
    int32_t NOB;
    FVec<const double> ADJUSTED, VALUES, CORRECTIONS;
};

// The value files cleared before the adjusted values are written: "MODIFIED.123", "MODIFIED.XXX"
// and "MODIFIED.CLS".
inline constexpr auto ADJUSTED_CLEARED = call_file::names_removed_by<false, call_file::ADJUSTED_START>();

// Deletes the files of ADJUSTED_CLEARED, opens MODE's two files (MODE 1, the
// final model: "MODIFIED.123" and "ADJUSTED.TXT"; MODE 2, before the parameter-constancy test:
// "MODIFIED.XXX" and "ADJUSTED.XXX") and writes the table's header line (the dates, the output's
// name NAMES(NS), the observation count DATSET.NOB). False, with IER from the opening and no file
// left open, when a file does not open.
bool open_adjusted_values(int32_t MODE, FVec<FChar<22>> NAMES, int32_t NS, AdjustedValuesFiles& FILES);

// Closes both files and deletes them (the values could not be computed).
void discard_adjusted_values(const AdjustedValuesFiles& FILES);

// Writes SERIES and closes both files: the value file holds the NOB values, then the NOB
// corrections, "(1F25.10)" each; the table one line per observation, its date (from
// CHOWRES.IBREAK and the data set's calendar), its adjusted value and the output's name
// NAMES(NS).
void ADJVAL(const AdjustedValuesFiles& FILES, const AdjustedSeries& SERIES, FVec<FChar<22>> NAMES, int32_t NS);

}  // namespace qbx
