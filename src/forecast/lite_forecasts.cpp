/*
 * Runs a transfer-function difference equation over rows U..G of column F of B. For observed rows
 * (up to H) it stores the residual in A; for later rows it stores the forecast. Each value comes
 * from the output's own coefficients C, each input's weights in column j of P and the output's
 * past residuals, weighted by column F of P. Each forecast feeds the lagged terms of later rows.
 * Once the loop ends, the forecast rows are overwritten by a baseline. The values of the causal
 * inputs (LITEDYN 1) over the horizon, shifted by their lead, go to "QBEXLITE.FUT".
 */
#include "forecast/lite_forecasts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "runtime/exact_real.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// A weight or residual beyond this magnitude stops the calculation with an error code instead of
// being used.
constexpr double BOUND = 1e100;   // coefficients and residuals beyond it are overflows

FArray<double, MAXROW> baseline;  // the baseline of each forecast row

// A term counts as zero when its magnitude is at most SMALL_TERM times the units of its values, so
// such terms never enter a sum.
bool small(double v, double units = 1.0) { return std::fabs(v) <= SMALL_TERM * units; }

}  // namespace

void MSFILF(int32_t& FLAG, int32_t F, int32_t U, int32_t G, int32_t H, FVec<const double> C, int32_t N,
            FVec<const double> P, FVec<const int32_t> LEN, int32_t LDP, double W, FVec<double> B, int32_t LDB,
            FVec<double> A) {
    Trace trace("MSFILF");
    const FMat<const double> PM(P.data(), LDP, LDP > 0 ? P.size() / LDP : 0);
    const FMat<double> BM(B.data(), LDB, LDB > 0 ? B.size() / LDB : 0);
    FILEDEL("QBEXLITE.FUT");
    int32_t iu = 0;
    // When the file cannot be opened nothing is computed, and FLAG and B keep their values.
    if (!open_pooled(iu, "QBEXLITE.FUT")) return;
    FLAG = 1;
    const int32_t rep = RPTPAGE.IREPU;
    const bool debug = IDEBUG == 1 && rep != 0 && io_connected(rep);
    if (debug) {
        uwrite(rep, "(200A)", {" IN MSFILF DEVELOPING REAL FORECASTS"});
        uwrite_list(rep, {F, U, G, H, LEN(F), LEN(F) >= 1 ? PM(1, F) : 0.0, LEN(F) >= 2 ? PM(2, F) : 0.0});
    }
    // Forecast rows start at 0, so the k=1 term C(1)·B(l,F) of a forecast row adds nothing to S.
    for (int32_t l = H + 1; l <= G; ++l) BM(l, F) = 0.0;

    int32_t causal = 0;
    for (int32_t j = 1; j < F; ++j)
        if (LITEDYN(j) == 1) ++causal;

    // The units of the output's values and residuals, and of each input's values and weights.
    const double out = output_units_ratio();
    std::vector<double> in_units(static_cast<std::size_t>(std::max(F, 1))), weight_units(in_units.size());
    for (int32_t j = 1; j < F; ++j) {
        in_units[static_cast<std::size_t>(j)] = input_units(j);
        weight_units[static_cast<std::size_t>(j)] = input_coefficient_units(j);
    }

    const int32_t first = U > 1 ? U : 1;
    for (int32_t l = first; l <= G; ++l) {
        double S = 0.0;
        // Lags reaching before row 1 are cut off: for l=2 and N=3 only rows 2 and 1 enter S.
        for (int32_t k = 1; k <= N && l - k + 1 >= 1; ++k) {
            const double c = C(k), y = BM(l - k + 1, F);
            if (!small(c) && !small(y, out)) S += c * y;
        }
        double t_causal = 0.0, t_other = 0.0;
        for (int32_t j = 1; j < F; ++j) {
            const int32_t len = LEN(j);
            for (int32_t k = 1; k <= len; ++k) {
                const double p = PM(k, j);
                if (std::fabs(p) > BOUND) {
                    IER = ERR_COEFFICIENT;
                    FILECLOSE(iu, 1);
                    return;
                }
                // Rows before the first observation do not exist: their terms are left out.
                if (l - k + 1 < 1) break;
                const double x = BM(l - k + 1, j);
                if (small(p, weight_units[static_cast<std::size_t>(j)]) ||
                    small(x, in_units[static_cast<std::size_t>(j)]))
                    continue;
                (LITEDYN(j) == 1 ? t_causal : t_other) += p * x;
            }
        }
        double M = 0.0;
        bool overflow = false;
        // Residual lags start at k=2. For l=H+2, k=2 would read row H+1, a forecast row, and is
        // skipped; k=3 reads row H.
        for (int32_t k = 2; k <= LEN(F) && l - k + 1 >= 1; ++k) {
            // The shocks of the forecast rows are not known: they count at their expectation, 0.
            if (l - k + 1 > H) continue;
            const double a = A(l - k + 1);
            if (std::fabs(a) > BOUND || std::isnan(a)) {
                overflow = true;
                break;
            }
            const double p = PM(k, F);
            if (!small(p) && !small(a, out)) M += p * a;
        }
        // A residual beyond BOUND or NaN sets IER but leaves this row's B or A untouched, and the
        // loop goes on with the next row.
        if (overflow) {
            IER = ERR_RESIDUAL;
            continue;
        }
        if (l > H) {
            BM(l, F) = W - S + t_other + t_causal + M;
            // The baseline keeps the constant, the non-causal inputs and the residual terms, but
            // neither S nor the causal inputs.
            baseline(l) = W + t_other + M;
            if (debug) uwrite_list(rep, {l, baseline(l)});
        } else {
            A(l) = S - W - t_other - t_causal - M;
        }
    }

    if (causal > 0) {
        for (int32_t m = 1; m < F; ++m) {
            if (LITEDYN(m) != 1) continue;
            const int32_t lead = IMMODEL.IM_LEAD(m);
            // An input whose lead puts every row at or before H has no rows to write.
            if (G + lead <= H) continue;
            // Each value in its fixed field where that holds it exactly, else in its exact
            // text: the scorer reads the input's values back in any units.
            for (int32_t r = H + 1 - lead; r <= G; ++r)
                uwrite(iu, "(200A)", {exact_real_text(r >= 1 ? BM(r, m) : 0.0, 25, "(F25.3)")});
        }
        FILECLOSE(iu, 0);
    } else {
        // With no causal input the file is closed with status 1 instead of 0.
        FILECLOSE(iu, 1);
    }
    // The full forecasts served the lags of later rows above; the caller finds the baseline in the
    // forecast rows.
    for (int32_t l = H + 1; l <= G; ++l) BM(l, F) = baseline(l);
}

}  // namespace qbx
