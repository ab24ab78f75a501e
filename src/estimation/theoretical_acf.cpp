#include "estimation/theoretical_acf.h"

#include <algorithm>
#include <cmath>

#include "foundation/error_codes.h"
#include "foundation/polynomial.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/msexout.h"

namespace qbx {

namespace {

constexpr int32_t SITE_PATTERN = 16;  // the expansion's call site: a candidate's pattern

// The candidate as the expansion reads it (a private copy: the caller's arrays are read
// only), the expansion's work polynomials and the weights. Fixed storage, as the routine runs
// once per candidate of the order search.
struct CandidateWork {
    FArray<int32_t, 2> NF;
    FArray<int32_t, 1> ND;
    FArray<int32_t, MAXDIF> DLAG;
    FArray<int32_t, MAXFAC> NPF;
    FArray<int32_t, MAXNP> LAG;
    FArray<double, MAXNP> PAR;
    FArray<double, MAXNP> SE;
    FArray<double, MAXNP + 1> B;  // the coefficient vector of the expansion (not used in mode 0)
    FArray<double, MAXNP + 1> S;
    FArray<int32_t, 1> LS;
    FArray<double, MAXTERM> W1;
    FArray<double, MAXTERM> W2;
    FArray<double, 2 * MAXTERM> W;  // NLAG weights and the divisor's length of remainder
};
CandidateWork cw;

void copy_candidate(FVec<const int32_t> NF, int32_t ND, FVec<const int32_t> DLAG, FVec<const int32_t> NPF,
                    FVec<const int32_t> LAG, FVec<const double> PAR) {
    cw.NF(1) = NF(1);
    cw.NF(2) = NF(2);
    cw.ND(1) = ND;
    for (int32_t i = 1; i <= MAXDIF; ++i) cw.DLAG(i) = i <= DLAG.size() ? DLAG(i) : 0;
    for (int32_t i = 1; i <= MAXFAC; ++i) cw.NPF(i) = i <= NPF.size() ? NPF(i) : 0;
    for (int32_t i = 1; i <= MAXNP; ++i) {
        cw.LAG(i) = i <= LAG.size() ? LAG(i) : 0;
        cw.PAR(i) = i <= PAR.size() ? PAR(i) : 0.0;
        cw.SE(i) = 0.0;
    }
}

// Steps of THEORYA after the remembered output-side length; the caller restores it.
void candidate_pattern(int32_t KIND0, int32_t KIND1, int32_t NSER, FVec<double> THEO, int32_t NLAG,
                       int32_t ITYPMI, int32_t ISWAP) {
    MsexoutRecord& x = MSEXOUT;
    double conval = 0.0, conse = 0.0;
    int32_t kb = 0, mlost = 0;
    MSEX(KIND0, KIND1, cw.B.view(), cw.S.view(), NSER, NSER,
         ExpansionModel{.ICONST = 0,
                        .CONVAL = conval,
                        .CONSE = conse,
                        .IM_NF = cw.NF.view(),
                        .IM_ND = cw.ND.view(),
                        .IM_DLAG = cw.DLAG.view(),
                        .IM_NPF = cw.NPF.view(),
                        .IM_LAG = cw.LAG.view(),
                        .IM_PAR = cw.PAR.view(),
                        .IM_SE = cw.SE.view()},
         kb,
         ExpansionOutput{.P0 = x.P0.view(),
                         .P = x.P.col(1),
                         .L0 = x.L0,
                         .LS = cw.LS.view(),
                         .MLOST = mlost,
                         .W1 = cw.W1.view(),
                         .W2 = cw.W2.view()},
         SITE_PATTERN);
    if (IER) return;

    // The weights P / A (or A / P), NLAG of them: the division is asked for NLAG terms past
    // the divisor's length, as it gives that many quotient terms.
    const int32_t la = x.L0, lp = cw.LS(1);
    const int32_t ldiv = ISWAP == 1 ? la : lp;
    if (NLAG < 1 || NLAG > cw.W.size() - ldiv) {
        IER = ERR_BJUID;  // no weights (or more than the work vector holds)
        return;
    }
    const int32_t nout = NLAG + ldiv;
    for (int32_t i = 1; i <= nout; ++i) cw.W(i) = 0.0;
    const FVec<double> a = x.P0.view(), p = x.P.col(1);
    if (ISWAP == 1)
        RMPDIV(a, la, p, lp, nout, cw.W.view());
    else
        RMPDIV(p, lp, a, la, nout, cw.W.view());
    const int32_t m = NLAG;  // an error of the division stays in IER for the caller; the weights are used

    if (ITYPMI == 2) {
        for (int32_t i = 1; i <= NLAG; ++i) THEO(i) = cw.W(i);
        return;
    }

    double s0 = 0.0;
    for (int32_t i = 1; i <= m; ++i) {
        s0 += cw.W(i) * cw.W(i);
        if (std::fabs(s0) > 1e30) {
            // An explosive candidate has no pattern: it fails, rather than leaving THEO with
            // the previous candidate's values to be scored as its own.
            IER = ERR_BJUID;
            return;
        }
    }
    const int32_t l = std::min(NLAG - 1, m - 1);
    if (l < 1) return;
    if (!(s0 > 0.0)) {
        IER = ERR_BJUID;  // all weights zero (or not numbers): no autocorrelations
        return;
    }
    for (int32_t k = 1; k <= l; ++k) {
        double c = 0.0;
        for (int32_t i = 1; i <= m - k; ++i) c += cw.W(i) * cw.W(i + k);
        THEO(k + 1) = c / s0;
    }
    THEO(1) = 1.0;
}

}  // namespace

void THEORYA(int32_t KIND0, int32_t KIND1, int32_t NSER, FVec<double> THEO, int32_t NLAG, int32_t ITYPMI,
             FVec<const int32_t> NF, int32_t ND, FVec<const int32_t> DLAG, FVec<const int32_t> NPF,
             FVec<const int32_t> LAG, FVec<const double> PAR, int32_t ISWAP) {
    Trace t("THEORYA");
    const int32_t la_entry = MSEXOUT.L0;
    // The candidate is always one series: its one column of the expansion is all there is.
    if (NSER != 1) {
        IER = ERR_BJUID;
        return;
    }
    copy_candidate(NF, ND, DLAG, NPF, LAG, PAR);
    candidate_pattern(KIND0, KIND1, NSER, THEO, NLAG, ITYPMI, ISWAP);
    MSEXOUT.L0 = la_entry;
}

int32_t ARSTAT1(double A1) { return std::fabs(A1) > 1.0 ? 1 : 0; }

int32_t ARSTAT2(double A1, double A2) {
    return (A1 + A2 > 1.0 || A2 - A1 > 1.0 || std::fabs(A2) > 1.0) ? 1 : 0;
}

int32_t ARSTAT3(double A1, double A2, double A3) {
    return (A1 + A2 + A3 > 1.0 || A2 - A1 - A3 > 1.0 || (A3 - A1) * A3 - A2 > 1.0 || std::fabs(A3) > 1.0) ? 1
                                                                                                            : 0;
}

}  // namespace qbx
