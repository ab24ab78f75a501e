// Data preparation before modelling: removing leading observations of the output series
// (leading zeros, or a given count) together with the same observations of every input,
// filling runs of zero values of a single series by straight lines (the interpolation switch
// "INTERP.KVP"), and removing input series whose values do not vary.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Removes the leading zeros (magnitude at most 1e-10) of the output series, in memory: d
// leading observations of every series leave XRAW (closed up, NOB - d values per series) and
// X (rows d+1..NOB move to 1..NOB-d; the rows after the new NOB keep their old contents);
// the start moves to observation d+1 (IYEAR0, IPER0); YW(1..NOB-d) := 0; NOB := NOB - d;
// NZDROP := d and ITRIGGER(155) := d. The caller rewrites "FAST.DAT". NZDROP := 0 and
// nothing else changes for daily data (periodicity 7 or 5), for a first value that is not
// zero and for a series of zeros only. Not traced; no error code.
void DROPZERO();

// The observations dropped from the front of the NOB0 the host delivered (leading zeros, a
// trimmed start), so that values listed for the host line up with its data: NOB0 - NOB, with
// NOB taken within 0..MAXNOB, and 0 when the data set is not shorter.
int32_t dropped_from_front(int32_t NOB0);

// Removes the first d observations of every series and rewrites "FAST.DAT" without them,
// then reads it back with RDA2 (NOB := NOB - d, XRAW and X refilled). N = 0: d is the number
// of exact zeros before the output series' first non-zero value (for daily data, periodicity
// 7 or 5, only when that is at least 5); a series of zeros only sets NOB := 0 and nothing
// else. N > 0: d = N when N < NOB. The start date moves to observation d+1 (IYEAR0, IPER0),
// PROP0 := (IPERD, IYEAR0, IPER0) and NDROPD := d. Does nothing under switch 123
// ("NODROP.KVP") or for an output series named "__..." (daily data dated by its name), nor
// when "AGGPARAMS.RWF" or "POOLPARAMS.RWF" exists. Traced "DROPA" with N "(I1)" in column 6.
// Errors are those of writing the file (MAKD's: 2239, 2300, 2157; 2407 when the new first
// year does not fit the header), each leaving the data set in memory as it was.
void DROPA(int32_t N);

// Fills the runs of zero values (magnitude at most 1e-6) of the one series in the host's
// history HIST, in place. Acts only while switch 45 ("INTERP.KVP") is on and DATAPROP(1) is
// 1 with 1 <= DATAPROP(5) <= 10000; it then sets IPERD, NSERIE, ITYPE(0) and NOB of DATSET
// from DATAPROP and turns switch 45 off (the filling is done once per call). Otherwise it
// changes nothing (two series or more leave the switch on).
//   - An interior run is replaced by the straight line from the value before it to the first
//     good value after it (4, 0, 0, 10 gives 4, 6, 8, 10).
//   - A run at the end is drawn down to the series' last value (0 when the series ends in
//     zeros), from the value before it.
//   - A run at the start has no value before it and is left as it is: leading zeros are
//     dropped, not invented, by the data set-up later.
//   - The scan stops after the run whose next good value is followed only by values that sum
//     to at most 0.1; later zeros are left to the last rule.
//   - Last rule: among observations 2 to 60, a value exactly 0 takes the value before it.
// FILLED := 1 when a run was filled, else 0. Every value examined and every fill is written
// to the run log. No error code.
void INTERP(HostVec<double> HIST, HostVec<int16_t> DATAPROP, int32_t& FILLED);

// Finds the series whose first N values (at most NOB) do not vary: all equal, or of sample
// variance (SUMSQ, divisor N - 1) at most 1e-30, judged on each series' own history in XRAW. IER := 0 on entry;
// FLAGS(1..NSERIE) := 0 and ANY := 0.
//   - With inputs: the inputs are tested in order and each constant one is removed with DEL
//     (call site 11), after rows 56-57 of the note table and the record " DELETING A SERIES
//     DUE TO INTRINSIC STRUCTURE (VARIANCE=0.0) : " with its name in the run log; FLAGS(k)
//     := 1 for input k as numbered on entry, ANY := 1. Fixed-effect dummies ("FIXED_EFF_...")
//     and intervention series ("?~...") are not tested. Nothing is tested when N < 2 or
//     retained values are requested (ISNU not 0).
//   - An input whose removal DEL refused is tried again, from the last to the first: one of
//     type other than 0 stays and its flag is cleared; one of type 0 is logged " DELETING 3 "
//     with its name and removed with DEL (call site 71), and its file "<name>.ARI" deleted;
//     when it stays even then, IER := 2224 and DETCHK returns.
//   - A single series (the output alone) is only flagged: FLAGS(1) := 1 and ANY := 1 when it
//     is constant and ISNU is 0, after note rows 56-57 in the run log.
// Any IER but 2224 is cleared on return.
void DETCHK(int32_t N, FVec<int32_t> FLAGS, int32_t& ANY);

}  // namespace qbx
