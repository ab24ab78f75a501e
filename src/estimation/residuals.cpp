/*
 * Computes the current model's residuals by expanding the model into MSEXOUT and running the model
 * filter over the sample, one group at a time. EFFIT expands the model anew, while EFFIT_moved
 * reuses the last expansion and multiplies out again only what the moved positions reach. Both
 * check the stop file first and return with IER set on any failure.
 */
#include "estimation/residuals.h"

#include "foundation/error_codes.h"
#include "foundation/model_filter.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "records/runctl.h"

namespace qbx {

namespace {

constexpr int32_t kExpansionSite = 1;  // call-site number in the expansion's trace name

}  // namespace

namespace {

// The residuals of the expansion in MSEXOUT (the rest of EFFIT, after the expansion).
void filter_residuals(int32_t MODE, FVec<double> B, int32_t NS, FVec<double> E, int32_t& N) {
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    const int32_t NOB = DATSET.NOB;
    N = NOB - x.MLOST;
    for (int32_t t = 1; t <= NOB; ++t) E(t) = 0.0;

    double c = 0.0;
    if (m.ICONST != 0) {
        if (MODE == 1 && B.size() < 1) {
            // The constant's place of the vector is missing.
            IER = ERR_MAXTNP;
            return;
        }
        // Mode 1 takes the constant from B(1); every other mode reads IMMODEL.CONVAL.
        c = MODE == 1 ? B(1) : m.CONVAL;
    }

    const int32_t G = RUNCTL.IEST2;
    if (G < 1) return;
    // P is truncated: with NOB 100, IEST2 3 and MLOST 2 the groups are 3..33, 36..66 and 69..99,
    // and observation 100 stays 0.
    const int32_t P = NOB / G;
    const bool whole = RUNCTL.IDEFRUN == 1 || RUNCTL.DOITAFLAG == 1;
    for (int32_t i = 1; i <= G; ++i) {
        int32_t t1 = 0;
        int32_t t2 = 0;
        if (whole) {
            t1 = x.MLOST + 1;
            t2 = NOB;
        } else if (i == 1) {
            t1 = x.MLOST + 1;
            // A single group runs to NOB, so that no tail is left unfiltered.
            t2 = G > 1 ? P : NOB;
        } else {
            t1 = (i - 1) * P + x.MLOST + 1;
            t2 = i * P;
        }
        if (t1 > NOB) t1 = NOB;
        if (t2 > NOB) t2 = NOB;
        MSFILT(1, NS, t1, t2, t2, x.P0.view(), x.L0, x.P.flat(), x.LS.view(), MAXTERM, c,
               DATVAL.X.flat(), MAXROW, E);
        if (IER) return;
    }
}

}  // namespace

void EFFIT(int32_t MODE, FVec<double> B, FVec<double> S, int32_t NS, FVec<double> E,
           int32_t& N, int32_t& NP) {
    Trace trace("EFFIT");
    if (stop_file_present()) {
        IER = ERR_STOP;
        return;
    }

    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, MODE, B, S, NS, NS, expansion_model(m), kb, expansion_output(x), kExpansionSite);
    // NP is set before the error check, so the caller gets the expansion's vector length even when
    // IER ends the routine.
    NP = kb;
    if (IER) return;
    filter_residuals(MODE, B, NS, E, N);
}

void EFFIT_moved(FVec<double> B, int32_t MOVED1, int32_t MOVED2, int32_t KEPT, int32_t NS, FVec<double> E,
                 int32_t& N, int32_t& NP) {
    Trace trace("EFFIT");
    if (stop_file_present()) {
        IER = ERR_STOP;
        return;
    }
    int32_t kb = 0;
    MSEX_moved(B, NS, MOVED1, MOVED2, KEPT, kb, kExpansionSite);
    NP = kb;
    if (IER) return;
    filter_residuals(1, B, NS, E, N);
}

}  // namespace qbx
