#include "detection/quick_estimation.h"

#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/model_filter.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runstate.h"
#include "records/tsayres.h"
#include "records/work_areas.h"

namespace qbx {

namespace {

// The name of slot k in the series names and the saved copy of them, where the table has it.
void name_slot(int32_t k, const FChar<22>& name) {
    if (k < 1 || k > MAXSER) return;
    DATSET.SERNAM(k) = name;
    SERNAM2(k) = name;
}

}  // namespace

QuickArrays quick_arrays(FVec<double> B) {
    return QuickArrays{.work = {.B = B,
                                .S = RWORK.from(RW_SE),
                                .C = RWORK.from(RW_COV),
                                .A = RWORK.from(RW_CORR),
                                .D = RWORK.from(RW_SCALE),
                                .G = RWORK.from(RW_GRAD),
                                .H = RWORK.from(RW_STEP),
                                .Z = RWORK.from(RW_PERTURB)},
                       .W = TSAYRES.WEIGHT.view()};
}

void MODQ1(int32_t& N, int32_t& MAXIT, double& TOL1, double& TOL2, const QuickArrays& ARR, double REFSS,
           const QuickFit& FIT, int32_t& IRPT) {
    Trace t("MODQ1");
    // A failure already pending belongs to the caller: estimating on would hide it.
    if (IER) return;
    DatsetRecord& d = DATSET;
    const int32_t ninp = d.NSERIE - 1;
    FChar<22> first, next, output;
    first = "FIRST-TREND";
    next = "NEXT-TREND";
    output.blank();
    if (d.LCURNM >= 1) output = d.CURNAM.str().substr(0, static_cast<std::size_t>(std::min(d.LCURNM, 22)));
    name_slot(ninp + 1, first);
    name_slot(ninp + 2, next);
    name_slot(ninp + 3, output);

    int32_t np = 0;
    const HeldFilterInputs held;  // the start run's residuals serve the first derivatives
    EFFIT(2, ARR.work.B, ARR.work.S, d.NSERIE, YW.view(), N, np);
    if (IER) return;
    const int32_t nob = d.NOB;
    const int32_t lead = nob - N + 1;  // the first residual that enters the sums
    if (N < 1 || lead < 1) return;
    double mean = 0.0, sos = 0.0, var = 0.0;
    SUMSQ(YW.from(lead), 0, N, N, mean, sos, var);
    if (IER) return;
    ESTNLS({.MODE = NLS_FINAL_DERIVATIVES, .TOL1 = TOL1, .TOL2 = TOL2, .M = MAXIT, .NOB = nob, .NS = d.NSERIE,
            .NP = np, .IAAPTR = lead, .E = YW.view(), .SOS = sos, .VAR = var,
            .work = ARR.work, .W = ARR.W, .IWT = 0, .IRPT = IRPT});
    if (IER) {
        FIT.R = 0.0;
        FIT.BLAST = 0.0;
        FIT.S_OUT = 0.0;
        return;
    }
    double ss = 0.0;
    SUMSQ(YW.from(lead), 1, N, N, mean, ss, var);
    if (IER) return;
    FIT.S_OUT = ss;
    FIT.BLAST = np >= 1 ? ARR.work.B(np) : 0.0;
    FIT.R = REFSS - FIT.S_OUT;
}

}  // namespace qbx
