// Routines of identification and estimation that are not built yet; each is a placeholder in
// pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Screens many candidate inputs by prewhitened cross-correlation with the output, keeps the
// selected ones ("KITCSNK2.TXT", "STARTMOD.123") and rebuilds the data set.
void KITCHSNK();

// The transfer-function identification stage: the first form of every input's transfer
// function (delay, orders and start values) from the cross-correlations of the prewhitened
// input and output. ITFID and IADOPT (adopt the prewhitening transforms) steer it, CRIT is the
// identification critical value, K (in/out) the number of cross-correlation lags, NRES (out)
// the residual count afterwards, IESTF IEST, IDIFF (in/out) IDIFTF, IPRT the print control of
// the model listing. MX, VX, MY, VY (one value per input), CCF, CCFSE, RCCF, RCCFSE, IRW,
// IRWSE (K values per input) and W1, W2 (NOB values each) are the caller's work partitions,
// ISIGX(0..K) the significance flags; KIND 1 from the stage driver, 2 from the input screening.
void BJTFID(int32_t ITFID, int32_t IADOPT, double CRIT, int32_t& K, int32_t& NRES, int32_t IESTF,
            int32_t& IDIFF, int32_t IPRT, FVec<double> MX, FVec<double> VX, FVec<double> MY,
            FVec<double> VY, FVec<double> CCF, FVec<double> CCFSE, FVec<double> RCCF,
            FVec<double> RCCFSE, FVec<double> IRW, FVec<double> IRWSE, FVec<double> W1,
            FVec<double> W2, FVec<int32_t> ISIGX, int32_t KIND);

// The residual cross-correlations of diagnostic checking (MODE 5): for every input, the
// cross-correlations of the prewhitened input and the prewhitened residuals at lags
// 0..KCCF-1 into CCF (KCCF values per input, input after input) with their standard errors
// SECCF, the residuals starting after IOFF observations; per input four values V1..V4 (V2
// the prewhitened input's variance, V4 the prewhitened output's); W1, W2 work. ICOMP (out)
// 1 when the correlations were computed; until it is built, 0.
void IDTFS(int32_t MODE, int32_t KCCF, int32_t IOFF, FVec<double> V1, FVec<double> V2, FVec<double> V3,
           FVec<double> V4, FVec<double> CCF, FVec<double> SECCF, FVec<double> W1, FVec<double> W2,
           int32_t& ICOMP);
// The side-by-side table of the prewhitened input K (of type ITYPE) and output for NLAG1 and
// NLAG2 lags: the input's four values V, its cross-correlations CCF and their standard errors
// SECCF; W1, W2 work. MODE 2 is diagnostic checking's.
void PRTTSS(int32_t MODE, int32_t ITYPE, int32_t K, int32_t NLAG1, int32_t NLAG2, FVec<const double> V,
            FVec<const double> CCF, FVec<const double> SECCF, FVec<double> W1, FVec<double> W2);

}  // namespace qbx
