// Before the simulation of a forecast origin: the forecast inflation factors (the standard
// deviation of the forecast error of each period in units of the one-step error, from the
// output's psi weights) that the simulation multiplies into its shocks, the impulse response,
// and for daily data the day-of-week decision with its table of residual spreads.
#include "forecast/inflation_factors.h"

#include <cmath>

#include "forecast/simulation.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t DAILY_MINIMUM = 350;  // whole-week observations before the daily table

// The standard deviation of the residuals of each day of the week over the first M
// observations (observation t is day t mod 7, a remainder of 0 day 7).
void daily_table(int32_t M) {
    const int32_t unit = RPTPAGE.IREPU;
    uwrite(unit, "(/)", {});
    uwrite(unit, "(200A)", {std::string_view(" **        MODEL DAILY STATISTICS   ***")});
    uwrite(unit, "(/)", {});
    uwrite(unit, "(200A)", {std::string_view(" DAY OF WEEK   STANDARD DEVIATION")});
    uwrite(unit, "(/)", {});
    for (int32_t day = 1; day <= 7; ++day) {
        double sum = 0.0;
        int32_t n = 0;
        for (int32_t t = day; t <= M; t += 7) {
            sum += YW(t);
            ++n;
        }
        double sd = 0.0;
        if (n > 1) {
            const double mean = sum / n;
            double ss = 0.0;
            for (int32_t t = day; t <= M; t += 7) ss += (YW(t) - mean) * (YW(t) - mean);
            sd = std::sqrt(ss / (n - 1));
        }
        uwrite(unit, "(I4,G25.10)", {day, sd});
    }
    uwrite(unit, "(/)", {});
}

}  // namespace

void SSFVAZ(int32_t NSER, FMat<double> PSI2, FVec<const int32_t>) {
    Trace tr("SSFVAZ");
    const DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB, period = d.IPERD, nf = d.NF;
    const int32_t M = period > 0 ? nob - nob % period : nob;

    IDAYVAR = file_exists("USEDAILY.KVP") ? 1 : 0;
    if (!SIMSET.simulated()) IDAYVAR = 0;
    if (period != 7) {
        IDAYVAR = 0;
    } else if (IDAYVAR == 1 && RUNCTL.DOITAFLAG == 0 && ITRIGGER(SW_NODAY) != 1 && M >= DAILY_MINIMUM &&
               SIMSET.simulated()) {
        daily_table(M);
    }
    if (period <= 0 || nob / period < 10 || period != 7) IDAYVAR = 0;
    if (interval_series_name(d.SERNAM(1))) IDAYVAR = 0;

    // An output without factors or differencing is white noise: its only weight is the first
    // (through lag NF, the last the impulse response reads).
    const int32_t rows = static_cast<int32_t>(PSI2.rows());
    if (IMMODEL.IM_NF(1, NSER) + IMMODEL.IM_NF(2, NSER) == 0 && IMMODEL.IM_ND(NSER) == 0) {
        PSI2(1, NSER) = 1.0;
        for (int32_t j = 2; j <= nf + 1 && j <= rows; ++j) PSI2(j, NSER) = 0.0;
    }

    int32_t iu_mult = 0, iu_irf = 0;
    if (!open_keeping_error(iu_mult, "FOREMUL.TXT")) return;
    if (!open_keeping_error(iu_irf, "IRF.TXT")) {
        FILECLOSE(iu_mult, 0);
        return;
    }
    double sum = 0.0;
    for (int32_t k = 1; k <= nf; ++k) {
        const double psi = k <= rows ? PSI2(k, NSER) : 0.0;
        sum += psi * psi;
        uwrite_list(iu_mult, {std::sqrt(sum)});
        uwrite_list(iu_irf, {k + 1 <= rows ? PSI2(k + 1, NSER) : 0.0});
    }
    FILECLOSE(iu_mult, 0);
    FILECLOSE(iu_irf, 0);
}

}  // namespace qbx
