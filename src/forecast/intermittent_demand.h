// The intermittent-demand conversion: an output series that is mostly zero (occasional
// demands between empty periods) is turned into a series of demand events, each with the
// average size per period since the event before and the length of that interval as the
// input series "INTERVAL"; when every event has the same size no model is needed and the
// periodic forecast is written at once.
//
// Files: "FAST.SPA" is a line copy of "FAST.DAT" as it was before the conversion; it stays
// while the converted data are in use (the forecasting stage copies it back) and goes
// whenever the conversion is not used. The converted "FAST.DAT" holds B events at
// periodicity 1 from 1/1: the header (five fields "(BN,I4)" in five columns each: B, 2, 1,
// 1, 1), the types "10", the names "INTERVAL" and the output series' own, the B intervals,
// then the B sizes. The converted "DATAYOU.123" holds "INTERVAL" and NF records of the mean
// interval rounded.
#pragma once

#include <cstdint>

namespace qbx {

// The share of zeros that makes an output series sparse: the first value of "SPARSE.KVP"
// while its switch is on, else 0.25. A value that cannot be read, or is not a number, leaves
// 0.25; a share outside 0..1 acts as 0 or 1 would (every series is sparse, or none).
double sparse_share();

// The sparse-data preparation, before modelling. "FAST.DAT" must hold the data set; when
// the set-up dropped leading zeros in memory only (NZDROP above 0) the file is rewritten
// first, so that the file, its copy and the data set agree. Data sets of at most 5
// observations are read again unconverted. Otherwise "FAST.DAT" is kept as "FAST.SPA" and
// SPARSE decides; " IN PRESPAR AFTER SPARSE " and INTERM go to the run log. OUT:
//   1  the quick forecast was made ("QB50PRO.123", "<series>.CSV"); its signal 2149 is
//      cleared and the unconverted data are in the records;
//   2  an error stopped the conversion: IER holds it, "FAST.DAT" holds the unconverted
//      data and "FAST.SPA" is gone (it stays only when it could not be put back);
//   0  the modelling goes on: with INTERM 1 on the converted data (IDEFRUN, IVARCH and
//      IVARCH2 then 0), with INTERM 0 on the unconverted data read again.
// Traced "PRESPAR".
void PRESPAR(int32_t& OUT);

// The test and the conversion, called by PRESPAR only, with "FAST.SPA" already made. Reads
// "FAST.DAT" whole and drops the leading zeros of the output series. Sets INTERM:
//   -1  no positive value, or events of varying size at one constant interval (the
//       converted files are written, but the unconverted data are to be restored);
//    0  not sparse (z < int(f x NOB), z the values at or below 0; "FAST.SPA" deleted, and
//       IPCON and IVARCH 0 when more than a quarter of the values are zeros), fewer than
//       two events (the unconverted data read again), or two events of different sizes;
//    1  the converted "FAST.DAT" and "DATAYOU.123" are written (SIMCAST 0).
// When every event has the same size: forecasts int(m x K + 0.5) at every K-th period, 0
// elsewhere (m the mean of all observations, K the mean interval rounded), written through
// the forecast table to "QB50PRO.123", the unconverted data read again, " SPARSE SELECTED AND
// ACCOMPLISHED " written to "DETAILS.HTM", and IER 2149 as the signal that the forecasts are
// made; 2147 when K is below 1 with forecasts asked for, 2148 when "FAST.SPA" is missing.
// The data-file readers' and writers' codes stop it as well. Traced "SPARSE".
void SPARSE();

}  // namespace qbx
