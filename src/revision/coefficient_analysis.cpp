#include "revision/coefficient_analysis.h"

#include <cmath>

#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

                                             // (for output data near 100 where it has units)
constexpr double T_NO_SE = 9999.99;          // |t| of a coefficient without standard error
constexpr double T_CONST_NO_SE = single(9999.99f);  // the same for the constant
constexpr double T_PROTECTED = 99.99;        // |t| of a coefficient that may not go
constexpr double NEAR_UNIT = 0.95;           // a denominator root beyond it is the candidate
constexpr int32_t CAPACITY = MAXSLOT * MAXNP;

// The |t| table of one analysis: one entry per coefficient, slot after slot, factor after
// factor, and per entry its slot, factor and place within the factor. Rewritten by every call
// as far as it is used.
FArray<double, CAPACITY> TTAB;
FArray2<int32_t, 3, CAPACITY> TIDX;

// The factor count of slot k, held to the capacity of a slot.
int32_t factors_of(int32_t k) {
    const int32_t n = IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k);
    return n < 0 ? 0 : (n > MAXFAC ? MAXFAC : n);
}

// The least size of a level shift from "MINSTEP.KVP": false when the file is gone or its first
// value is not a finite number (the rule then does not apply; noted in the run log).
bool read_minimum_step(double& v) {
    bool ok = false;
    if (file_exists("MINSTEP.KVP")) {
        int32_t iu = 0;
        FIOGTU(iu);
        if (iu >= 1) {
            KVPOPEN(iu, "MINSTEP.KVP");
            double got = 0.0;
            ok = io_connected(iu) && uread_list(iu, {got}) == IO_OK && std::isfinite(got);
            if (ok) v = got;
            FILECLOSE(iu, 0);
        }
    }
    if (!ok && UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(A)", {" NO NUMBER IN MINSTEP.KVP : NO LEAST LEVEL SHIFT"});
    return ok;
}

// The entry of least value among entries FIRST..LAST; of equal values the last. An entry
// that is not a number (a coefficient or standard error gone to NaN) is passed over unless all
// are, so that it cannot hide a coefficient below the critical value.
int32_t least(int32_t first, int32_t last) {
    int32_t at = first;
    for (int32_t n = first + 1; n <= last; ++n)
        if (std::isnan(TTAB(at)) || TTAB(at) >= TTAB(n)) at = n;
    return at;
}

}  // namespace

int32_t coefficient_position(int32_t K, int32_t F, int32_t J) {
    int32_t pos = J;
    for (int32_t f = 1; f < F && f <= MAXFAC; ++f) pos += IMMODEL.IM_NPF(f, K);
    return pos;
}

void ACAN(int32_t, double TCRIT, int32_t& IRET, FVec<const FChar<22>> NAMES, int32_t ICAUS, int32_t& ISER,
          int32_t& IPOLY, int32_t& IPAR, int32_t& IFLAG) {
    Trace t("ACAN");
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    IFLAG = 0;
    if (ns < 1 || ns > MAXSLOT || NAMES.size() < ns) {
        IRET = 0;
        ISER = -1;
        IPOLY = 0;
        IPAR = 0;
        return;
    }

    // A constant that a differenced output does not need.
    if (m.ICONST != 0 && m.IM_ND(ns) != 0) {
        const double tc = std::fabs(m.CONSE) <= constant_se_floor() ? T_CONST_NO_SE : std::fabs(m.CONVAL / m.CONSE);
        if (tc <= TCRIT) {
            m.ICONST = 0;
            IFLAG = 1;
            return;
        }
    }

    // The coefficients of an input's first numerator factor are changes of the output per
    // unit of the input (an intervention's effect, an input's gain): their floor is carried
    // from output data near 100 and an input near 1 to the series' units, so that the same
    // series in other units deletes the same ones. The other coefficients (autoregressive,
    // moving-average, input denominators) have no units.
    int32_t n = 0, o = 0;
    bool have_min = false, min_read = false;
    double min_step = 0.0;
    for (int32_t k = 1; k <= ns; ++k) {
        const bool input = k < ns;
        const FChar<22>& name = NAMES(k);
        if (input && m.IM_NF(1, k) == 1 && m.IM_NPF(1, k) == 1) {
            const double d = m.IM_PAR(1, k);
            if (d > NEAR_UNIT || d < -NEAR_UNIT) {
                ISER = k;
                IPOLY = 1;
                IPAR = 1;
                IRET = 1;
                return;
            }
        }
        if (input && ITRIGGER(SW_MINSTEP) == 1 && name_of_kind(name, KIND_LEVEL)) {
            if (!min_read) {
                have_min = read_minimum_step(min_step);
                min_read = true;
            }
            if (have_min && std::fabs(m.IM_PAR(1, k)) < min_step) {
                ISER = k;
                IPOLY = 1;
                IPAR = 1;
                IRET = 1;
                return;
            }
        }
        if (!input) o = n;
        if (input && name_of_kind(name, KIND_TREND)) continue;
        const bool fixed = interval_series_name(name) || (ICAUS == 1 && DATSET.ISERNO(k) != 0);
        int32_t pos = 0;
        const int32_t nf = factors_of(k);
        for (int32_t f = 1; f <= nf; ++f) {
            const int32_t count = m.IM_NPF(f, k);
            const double floor = input && f == m.IM_NF(1, k) + 1 ? SE_FLOOR * input_coefficient_units(k) : SE_FLOOR;
            for (int32_t j = 1; j <= count && pos < MAXNP; ++j) {
                ++pos;
                const double se = m.IM_SE(pos, k);
                ++n;
                TTAB(n) = fixed ? T_PROTECTED : (std::fabs(se) <= floor ? T_NO_SE : std::fabs(m.IM_PAR(pos, k) / se));
                TIDX(1, n) = k;
                TIDX(2, n) = f;
                TIDX(3, n) = j;
            }
        }
    }

    // The output series' coefficients come first when one of them is below the critical value.
    if (factors_of(ns) > 0 && n > o) {
        const int32_t a = least(o + 1, n);
        if (TTAB(a) < TCRIT) {
            ISER = ns;
            IPOLY = TIDX(2, a);
            IPAR = TIDX(3, a);
            return;
        }
    }
    IPOLY = 0;
    IPAR = 0;
    if (o == 0) {
        IRET = 0;
        ISER = -1;
        return;
    }
    const int32_t p = least(1, o);
    if (TTAB(p) < TCRIT) {
        ISER = TIDX(1, p);
        IPOLY = TIDX(2, p);
        IPAR = TIDX(3, p);
    } else {
        ISER = -1;
    }
}

}  // namespace qbx
