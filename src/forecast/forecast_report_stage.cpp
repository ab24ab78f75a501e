#include "forecast/forecast_report_stage.h"

#include <algorithm>
#include <cmath>

#include "forecast/critical_value.h"
#include "forecast/forecast_limits.h"
#include "forecast/forecast_table.h"
#include "forecast/safety_stock.h"
#include "forecast/whole_numbers.h"
#include "foundation/build_flavour.h"
#include "foundation/earlier_hooks.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/daily_check.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/interval_series.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "report/forecast_report.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double SMALL_VALUE = 1e-5;     // retained values nearer 0 are raised to it (data near 100)
constexpr double SMALL_RELATIVE = 1e-7;  // forecasts within this fraction of the largest are 0

// The simulated values of the pass the stage took its limits from.
SimulatedValues SIMLIM;

// The periods whose point forecast a rule of the stage set to 0.
FArray<uint8_t, MAXNF> ZEROED;

// The horizon's units: its largest forecast or retained value over 100, so that the bounds on
// its values (set for data near 100) take the same decisions for the same data in any units;
// 1 when every figure is 0.
double horizon_units(const ForecastReportArgs& a, int32_t nf, int32_t nret) {
    double level = 0.0;
    for (int32_t j = 1; j <= nf; ++j) level = std::fmax(level, std::fabs(a.FC(j)));
    for (int32_t j = 1; j <= nret; ++j) level = std::fmax(level, std::fabs(a.ACT(j)));
    return level > 0.0 && std::isfinite(level) ? level / 100.0 : 1.0;
}

// The rules of the periods, in the caller's arrays before the limits by the method in force
// (forecast_report_stage.h); ZEROED(j) marks the point forecasts set to 0.
void period_rules(const ForecastReportArgs& a, int32_t nf, int32_t nret) {
    const double units = horizon_units(a, nf, nret);
    // The variance behind the TOTAL limits falls back to the one-step residual variance (a
    // variance, so that its square root is a standard deviation).
    if (a.NF == 1 || std::fabs(a.VARTOT) <= 1e-6 * units * units) a.VARTOT = RSQOUT.VARRES;
    if (nf == 1) a.MULTI = 0;
    for (int32_t j = 1; j <= nret; ++j)
        if (std::fabs(a.ACT(j)) < SMALL_VALUE * units) a.ACT(j) = SMALL_VALUE * units;
    for (int32_t j = 1; j <= nf; ++j) ZEROED(j) = 0;

    // Forecasts and upper limits this small beside the horizon's largest forecast are 0: a
    // bound relative to the forecasts (1e-5 for forecasts near 100), so that data in any units
    // keep their forecasts and limits. The limits are no measure of it: the way back of a
    // power can take one period's upper limit to 1e10 or past the doubles, and the limits of
    // every other period are still of the forecasts' size. So wide limits never zero a
    // forecast nor another period's limit, and an upper limit at or above its forecast is 0
    // only when the forecast is.
    if (ITRIGGER(SW_PALUNEK) != 1) {
        double level = 0.0;
        for (int32_t j = 1; j <= nf; ++j) level = std::max(level, std::fabs(a.FC(j)));
        for (int32_t j = 1; j <= nf; ++j) {
            if (std::fabs(a.FC(j)) <= SMALL_RELATIVE * level) {
                a.FC(j) = 0.0;
                ZEROED(j) = 1;
            }
            if (std::fabs(a.FUP(j)) <= SMALL_RELATIVE * level) a.FUP(j) = 0.0;
        }
    }

    // No sales on Saturdays and Sundays: the output's days are dated by the series' own
    // calendar. The event series of an intermittent-demand model counts demands, not days.
    if (ITRIGGER(SW_SATSUN) == 1 && a.KSER == a.KOUT && !interval_series_name(DATSET.SERNAM(1))) {
        const int32_t trimmed = std::max(CHOWRES.IBREAK, 1) - 1;  // IBREAK 0: no constancy test ran
        for (int32_t j = 1; j <= nf; ++j) {
            if (!weekend_day(a.IORG + trimmed + j)) continue;
            a.FC(j) = 0.0;
            ZEROED(j) = 1;
            if (j <= nret) a.ACT(j) = 0.0;
        }
    }
}

}  // namespace

void PRTF(int32_t ICALL, const ForecastReportArgs& args) {
    Trace t("PRTF", 5, 8, "(I2.2,I2.2)", {ICALL, args.KSER});
    const DatsetRecord& d = DATSET;
    const bool output = args.KSER == args.KOUT;
    // Under a power transform the output's report comes twice, both with the transform's
    // metric code: first in the transformed metric (call 4), then taken back to the series'
    // own (call 5). A critical value and an elasticity concern the series' own metric: a
    // log-scale forecast checked against a critical value in the series' units, or paired
    // with the run's own back-transformed one as base and promotion, gives a wrong record.
    const bool own_metric = output && !(args.KMET == 2 && ICALL == PRTF_OUTPUT_TRANSFORMED);
    if constexpr (flavour::kElasticityTable) {
        // The promotion elasticity of a one-period forecast of the output series, before the
        // report changes any forecast.
        if (own_metric && d.NF == 1 && d.ISNU == 0 && d.IWNU == 1 && args.NF >= 1 && args.FC.size() >= 1 &&
            file_exists("ELASTIC.KVP")) {
            call_hook(kEarlierHooks.ELA, args.FC(1));
            if (IER) return;
        }
    }
    // The periods the caller's arrays hold (never beyond them).
    const int32_t nf = std::max(0, std::min({args.NF, MAXNF, static_cast<int32_t>(args.FC.size()),
                                             static_cast<int32_t>(args.FLO.size()),
                                             static_cast<int32_t>(args.FUP.size())}));
    const int32_t nret = std::max(0, std::min(args.NRET, static_cast<int32_t>(args.ACT.size())));
    // The rules of the periods, whether or not the table prints; the table keeps the model's
    // forecasts as they then are; then the periods take their limits by the method in force.
    period_rules(args, nf, nret);
    RUNCTL.IPRFOR = 1;
    ForecastTable table({.KMET = args.KMET, .IORG = args.IORG, .NF = args.NF, .FC = args.FC, .FLO = args.FLO,
                         .FUP = args.FUP, .NRET = args.NRET, .ACT = args.ACT, .ICONF = args.ICONF,
                         .ZMULT = args.ZMULT, .MULTI = args.MULTI, .VARTOT = args.VARTOT, .KTYPE = args.KTYPE,
                         .KSER = args.KSER, .KOUT = args.KOUT, .NOLIM = args.NOLIM, .SUMF = args.SUMF,
                         .SUMA = args.SUMA, .LEADVAR = args.LEADVAR});
    const LimitMethod method = limits_in_force(nf, SIMLIM);
    if (method == LimitMethod::simulation)
        for (int32_t j = 1; j <= nf; ++j)
            if (ZEROED(j)) SIMLIM(j, 3) = SIMLIM(j, 4) = 0.0;
    put_in_limits(method, SIMLIM, {.NF = nf, .FC = args.FC, .FLO = args.FLO, .FUP = args.FUP,
                                   .LIMITS = args.KTYPE == 0 && args.NOLIM == 0});
    table.prepare(method == LimitMethod::simulation ? &SIMLIM : nullptr);

    if (table.printing()) {
        if (output) {
            table.autocorrelation_notes();
            if (IMMODEL.IM_ND(args.KOUT) <= 2) {
                double sdtot = 0.0;
                SAF(args.KOUT, args.LEADVAR, table.autocorrelations(), sdtot);
                if (IER) return;
            }
        }
        // The rows are dated from the calendar as saved at import.
        if (RUNCTL.INTERM == 0) restore_saved_calendar();
        table.heading();
        for (int32_t j = 1; j <= nf; ++j) {
            table.build_row(j);
            // The critical-value test sees the forecast and upper limit as the row shows them
            // and marks the row it answers.
            if constexpr (flavour::kCriticalValueCheckOfCopy) {
                // The copied request, checked with the limits as the row holds them (the
                // simulated ones when the simulation left them).
                if (own_metric && file_exists("LIMITVAL.XXX"))
                    call_hook(kEarlierHooks.LIMCHK, table.forecast(j), args.FUP(j), args.IORG + j, table.period_offset(), args.ZMULT);
            } else if (ITRIGGER(SW_LIMITVAL) == 1 && own_metric && !SIMSET.simulated()) {
                LIM(table.forecast(j), args.FUP(j), args.IORG + j, table.period_offset(), args.ZMULT);
                if (IER) return;
            }
            table.print_row();
        }
        table.finish();
    }
}

}  // namespace qbx
