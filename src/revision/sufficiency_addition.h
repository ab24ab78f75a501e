// Adding ARMA terms to the packed model of one series, the counterpart of the structure
// deletion: the sufficiency rules of diagnostic checking add an autoregressive factor, a
// moving-average factor or further coefficients inside an existing factor through it.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Adds NADD coefficients, lags LAGADD(1..NADD) and start values PARADD(1..NADD), to one
// series' slices of IMMODEL: NF its two factor counts (denominator, numerator), NPF its
// coefficient counts per factor, LAG and PAR its coefficient list (factor after factor,
// denominator factors first). IADD 1 adds a new factor on side ISIDE (1 denominator, 2
// numerator) and returns its number in IPOLY; IADD 0 adds the coefficients to factor IPOLY,
// before its first coefficient of a greater lag than LAGADD(1), so that lags stay ascending.
// NPMOD grows by NADD. IFULL is 1, with nothing changed, when NPMOD + NADD would pass NPCAP,
// or when the addition does not fit the series' slices (more factors or coefficients than
// they hold, a factor IPOLY the series does not have, a side other than 1 or 2, NADD below 1
// or beyond the given lags and values); else 0. ICALL, the caller's call site, is written
// "(I3)" into columns 7-9 of the trace name. SE, the series' standard errors (IM_SE(.,k)),
// moves with the lags and values, so that every coefficient keeps its own; the added
// coefficients get 0 (not estimated yet). An empty SE view leaves the standard errors alone;
// a given one must hold the list after the addition like LAG and PAR, or the addition is
// refused.
void MSADDM(int32_t IADD, int32_t ISIDE, int32_t& IPOLY, int32_t NADD, FVec<const int32_t> LAGADD,
            FVec<const double> PARADD, FVec<int32_t> NF, FVec<int32_t> NPF, FVec<int32_t> LAG, FVec<double> PAR,
            int32_t NPCAP, int32_t& IFULL, int32_t ICALL, FVec<double> SE = {});

}  // namespace qbx
