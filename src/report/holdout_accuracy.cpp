#include "report/holdout_accuracy.h"

#include <algorithm>
#include <cmath>

#include "foundation/trace.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/fitted_values.h"
#include "report/report_template.h"
#include "report/variable_labels.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t BLOCK_ACCURACY = 13;  // the forecast-accuracy block of the report template
constexpr int32_t TABLE_LINES = 17;     // blank, the count, fourteen measures, blank
constexpr double UNDEFINED = -999999.0;  // a ratio whose denominator is (near) zero
// Bounds for data near 100, carried to the actual values' units (their largest over 100).
constexpr double TINY_SUM = 1e-10;

// The measures of the table, by table line (3..16); line 2 is the count.
struct Measures {
    double value[TABLE_LINES + 1] = {};
};

// A value into value position I of the report line with the position's record format.
void put_value(int32_t I, OutItem v) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > 251) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), {v});
}

// The accuracy measures of the n forecasts F against the actual values A; false when an actual
// value lies within 1e-13 of 0 for data near 100 (no percentages can be formed, and the table
// is left out).
bool measures(int32_t n, FVec<const double> F, FVec<const double> A, double ANAIVE, Measures& m) {
    double largest = 0.0;
    for (int32_t i = 1; i <= n; ++i) largest = std::fmax(largest, std::fabs(A(i)));
    const double units = largest > 0.0 && std::isfinite(largest) ? largest / 100.0 : 1.0;
    double se = 0.0, se2 = 0.0, sabs = 0.0, spct = 0.0, sapct = 0.0, snaive = 0.0, sa = 0.0, sf = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double e = A(i) - F(i);
        se += e;
        se2 += e * e;
        sabs += std::fabs(e);
        sa += A(i);
        sf += F(i);
        if (std::fabs(A(i)) <= ZERO_ACTUAL * units) return false;
        spct += 100.0 * e / A(i);
        sapct += std::fabs(100.0 * e / A(i));
        snaive += std::fabs(A(i) - ANAIVE);
    }
    const double me = se / n, mse = se2 / n;
    double* v = m.value;
    v[3] = me;
    v[4] = spct / n;
    v[5] = sabs / n;
    v[6] = sapct / n;
    v[7] = mse - me * me;
    v[8] = me * me;
    v[9] = mse;
    v[10] = std::fabs(snaive) <= TINY_SUM * units ? UNDEFINED : sabs / snaive;
    v[11] = sa;
    v[12] = sf;
    v[13] = sabs;
    v[14] = snaive;
    v[15] = std::fabs(sa) <= TINY_SUM * units ? UNDEFINED : sabs / sa;
    v[16] = std::fabs(sa) <= TINY_SUM * units ? UNDEFINED : se / sa;
    return true;
}

}  // namespace

void PRTFH(int32_t KMET, int32_t LABOFF, int32_t NSER, int32_t KSER, int32_t NF, int32_t N, int32_t,
           FVec<const double> F, FVec<const double> A, double ANAIVE) {
    Trace t("PRTFH");
    const RunctlRecord& r = RUNCTL;
    const bool skip = (KSER == NSER && N == 0) || r.IPRFOR == 0 || (KSER < NSER && r.IPRFOX == 0);
    const int32_t iu = RPTPAGE.IREPU;
    if (IDEBUG == 1) {
        uwrite_list(iu, {MODE, KSER, NSER});
        uwrite_list(iu, {N, 0});
        uwrite_list(iu, {r.IPRFOR, r.IPRFOX});
        uwrite_list(iu, {skip ? 1 : 0});
    }
    if (skip) return;

    int32_t cursor = template_block_start(BLOCK_ACCURACY);
    TBLINES(2, 0, 0, 0, cursor);
    if (LABOFF != 0)
        cursor += 4;
    else
        PRTVLAB(cursor, KSER, NSER);
    if ((KMET == 1 && r.IPRFO1 == 0) || (KMET == 2 && r.IPRFO2 == 0)) return;

    // The table covers every retained period that was forecast (never a forecast beyond the
    // arrays the caller passed).
    const int32_t n = std::min({std::max(N, 0), std::max(NF, 0), static_cast<int32_t>(F.size()),
                                static_cast<int32_t>(A.size())});
    Measures m;
    const bool table = n >= 1 && measures(n, F, A, ANAIVE, m);

    TBLINES(2, N == 0 ? 0 : 3, 0, 0, cursor);
    for (int32_t line = 1; line <= TABLE_LINES; ++line) {
        TBLINES(0, 1, 0, 0, cursor);
        if (!table) continue;
        if (line == 2)
            put_value(1, n);
        else if (line >= 3 && line <= 16)
            put_value(2, m.value[line]);
        uwrite(iu, "(200A)", {RPTPAGE.LINE.sub(1, 80)});
    }
    uwrite(iu, "(/)", {});
}

}  // namespace qbx
