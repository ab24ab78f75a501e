// The run set-up before modelling, between the checkpoints "MONDAY.030" and "MONDAY.035":
// four phases in a fixed order turn the call's arguments and files into a data set, a start
// model and a complete set of run settings, or stop the call early. Each phase says how the
// set-up goes on; the first that does not say "go on" decides the exit.
#include "run/setup.h"

#include "foundation/trace.h"
#include "run/calendar_setup.h"
#include "run/data_import.h"
#include "run/final_rules.h"
#include "run/identification_roads.h"
#include "run/intermittent_road.h"
#include "run/settings_rules.h"
#include "run/start_model.h"

namespace qbx {

SetupEnd run_setup(SetupEntry from) {
    using Phase = SetupEnd (*)();
    static constexpr Phase kLaterPhases[] = {
        start_model_and_settings, intermittent_demand_road, calendar_and_screening,
        identification_roads,     final_setting_rules,      final_settings_checks,
        special_runs_and_handover,
    };
    SetupEnd end = import_and_check_data(from);
    // A phase that leaves an error without naming an exit takes the error exit at once: no
    // later phase runs on a failed set-up.
    for (Phase phase : kLaterPhases) {
        if (end == SetupEnd::Model && IER != 0) return SetupEnd::ErrorExit;
        if (end != SetupEnd::Model) return end;
        end = phase();
    }
    if (end == SetupEnd::Model && IER != 0) return SetupEnd::ErrorExit;
    return end;
}

}  // namespace qbx
