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
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
#include "report/forecast_report.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The simulated values of the pass the stage took its limits from.
SimulatedValues SIMLIM;

}  // namespace

void PRTF(int32_t ICALL, const ForecastTableArgs& args) {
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
    // The table keeps the model's forecasts and limits as they come; then the periods take
    // their limits by the method in force, whether or not the table prints.
    ForecastTable table(args);
    const int32_t nf = table.periods();
    const LimitMethod method = limits_in_force(nf, SIMLIM);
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
