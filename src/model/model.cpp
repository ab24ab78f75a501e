#include "model/model.h"

#include <algorithm>
#include <cmath>

#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

void ACON1(double C) {
    Trace t("ACON1");
    IMMODEL.IM_PWR(1, 1) = 1.0;
    IMMODEL.IM_PWR(1, 2) = 0.0;
    IMMODEL.IM_ND(1) = 0;
    IMMODEL.IM_DLAG(1, 1) = 0;
    IMMODEL.IM_NF(1, 1) = 0;
    IMMODEL.IM_NF(2, 1) = 0;
    IMMODEL.IM_NPF(1, 1) = 0;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = C;
}

double ar_gain(const ImmodelRecord& M, int32_t k) {
    double gain = 1.0;
    int32_t pos = 0;
    const int32_t nden = M.IM_NF(1, k) < MAXFAC ? M.IM_NF(1, k) : MAXFAC;
    for (int32_t f = 1; f <= nden; ++f) {
        double sum = 0.0;
        for (int32_t c = 1; c <= M.IM_NPF(f, k) && pos < MAXNP; ++c) sum += M.IM_PAR(++pos, k);
        gain *= 1.0 - sum;
    }
    return gain;
}

namespace {

// Standard errors too small for a T value, and gains too small to divide by; single-precision
// values widened to double where they decide a result.
constexpr double SE_TINY = static_cast<double>(1.0e-5f);   // a standard error this small ...
constexpr double SE_STAND_IN = static_cast<double>(0.1f);  // ... is replaced by this one
constexpr double ZERO_GAIN = 2.0e-6;                       // a gain this small ...
constexpr double GAIN_STAND_IN = static_cast<double>(0.1f);  // ... divides as this one

}  // namespace

double constant_scale(const ImmodelRecord& M, int32_t NSER) {
    double scale = 1.0;
    if (NSER < 1 || NSER > MAXSLOT) return scale;
    // The output first, then the inputs in order.
    for (int32_t step = 0; step < NSER; ++step) {
        const int32_t k = step == 0 ? NSER : step;
        if (M.IM_NF(1, k) <= 0 || (k == NSER && M.IM_ND(k) != 0)) continue;
        const double gain = ar_gain(M, k);
        scale /= std::fabs(gain) <= ZERO_GAIN ? GAIN_STAND_IN : gain;
    }
    return scale;
}

WeightSpan weight_span(int32_t K, int32_t NSER, const ImmodelRecord& M) {
    WeightSpan w;
    const int32_t nden = M.IM_NF(1, K);
    if (K < NSER && M.IM_NF(2, K) > 0 && nden >= 0 && nden < MAXFAC) {
        int32_t before = 0;
        for (int32_t f = 1; f <= nden; ++f) before += M.IM_NPF(f, K);
        w.first = before + 1;
        w.last = before + M.IM_NPF(nden + 1, K);
    }
    return w;
}

void replace_tiny_standard_errors(int32_t NSER, ImmodelRecord& M) {
    // The coefficients of an input's first numerator factor are changes of the output per
    // unit of the input (an intervention's effect): "too small" for them is SE_TINY for output
    // data near 100 and an input near 1, carried to the output's and the input's units, so
    // that the same series in other units keep their standard errors. The other coefficients
    // (autoregressive and moving-average ones, input denominators) have no units.
    for (int32_t k = 1; k <= std::min(NSER, MAXSLOT); ++k) {
        const auto [first, last] = weight_span(k, NSER, M);
        // Positions first..last (within the slot) in the output's units, the others plain.
        double* const se = &M.IM_SE(1, k) - 1;
        const auto replace = [se](int32_t from, int32_t to, double tiny) {
            for (int32_t j = from; j <= to; ++j)
                if (std::fabs(se[j]) <= tiny && !no_standard_error(se[j])) se[j] = SE_STAND_IN;
        };
        const int32_t lo = std::max(first, 1), hi = std::min(last, MAXNP);
        if (lo > hi) {
            replace(1, MAXNP, SE_TINY);
        } else {
            replace(1, lo - 1, SE_TINY);
            replace(lo, hi, SE_TINY * input_coefficient_units(k));
            replace(hi + 1, MAXNP, SE_TINY);
        }
    }
}

namespace {

// Factors of slot k that the count can see: a slot holds at most MAXFAC factors, so a count
// beyond that (which no valid model carries) does not read into the next slot.
int32_t slot_factors(int32_t k) {
    const int32_t nf = IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k);
    return nf < MAXFAC ? nf : MAXFAC;
}

int32_t slots() { return DATSET.NSERIE < MAXSLOT ? DATSET.NSERIE : MAXSLOT; }

int32_t count_parameters() {
    int32_t np = IMMODEL.ICONST == 1 ? 1 : 0;
    for (int32_t k = 1; k <= slots(); ++k)
        for (int32_t f = 1; f <= slot_factors(k); ++f) np += IMMODEL.IM_NPF(f, k);
    return np;
}

}  // namespace

void NPAZ(int32_t& NP, int32_t ICALL) {
    Trace t("NPAZ", 6, 8, "(I3)", {ICALL});
    NP = count_parameters();
}

void NPAZ(int32_t ICALL) {
    int32_t np = 0;
    NPAZ(np, ICALL);
    RSQOUT.store_parameters(np);
}

void CNTPAR() { RSQOUT.store_parameters(count_parameters()); }

void NPAY(int32_t& NP) {
    Trace t("NPAY");
    const int32_t logu = UNITS.LOGU;
    int32_t np = IMMODEL.ICONST == 1 ? 1 : 0;
    uwrite_list(logu, {IMMODEL.ICONST, DATSET.NSERIE});
    for (int32_t k = 1; k <= slots(); ++k) {
        uwrite_list(logu, {k, IMMODEL.IM_NF(1, k), IMMODEL.IM_NF(2, k)});
        for (int32_t f = 1; f <= slot_factors(k); ++f) {
            const int32_t before = np;
            np += IMMODEL.IM_NPF(f, k);
            uwrite_list(logu, {before, np});
        }
    }
    uwrite_list(logu, {int32_t{9999}});
    NP = np;
}

}  // namespace qbx
