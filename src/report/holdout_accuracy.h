// The accuracy of the forecasts over the values the host held back from the model: after a
// series' forecasts are printed, a block of the report with the series' label, the number of
// retained values and fourteen accuracy measures of the forecasts of those periods.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The hold-out accuracy block of series KSER (NSER: the output series' slot) on the report
// unit, from the forecast block of the report template:
//  KMET   1 values in the original metric, 2 in the transformed metric, other: no metric test;
//  LABOFF not 0: the series' label is left out;
//  NF     forecasts made; N retained values; SPARE is not read;
//  F, A   the forecasts of the retained periods and the retained values (1..N);
//  ANAIVE the no-change reference, the last observation before the forecast origin.
// Nothing is printed for the output series without retained values, without the forecast
// report switch, or for an input series without the input-series report switch. Otherwise
// the label, then (unless the switch of the metric is off, which ends the block after the
// label) the table over the min(N, NF) retained periods when there is at least one and no
// retained value lies within 1e-13 of 0, and two empty lines.
void PRTFH(int32_t KMET, int32_t LABOFF, int32_t NSER, int32_t KSER, int32_t NF, int32_t N, int32_t SPARE,
           FVec<const double> F, FVec<const double> A, double ANAIVE);

}  // namespace qbx
