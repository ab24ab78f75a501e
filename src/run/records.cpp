/*
 * Returns the engine's global state to its starting point in a single pass. It first closes every
 * open I/O unit, ends presence and clears the working directory, so no file from an earlier call
 * stays connected. It then clears the trace stack and the line buffer, rebuilds the formats, and
 * blanks the message and note tables. The remaining calls each reset one record or record group,
 * and a few plain counters are set straight to zero.
 */
#include "run/records.h"

#include "estimation/estimation_stage.h"
#include "estimation/nonlinear_ls.h"
#include "estimation/transfer_identification.h"
#include "forecast/simulation.h"
#include "foundation/dates.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/fmttab.h"
#include "foundation/messages.h"
#include "foundation/notes.h"
#include "foundation/random.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/expansion.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/line_plot.h"
#include "revision/simplification.h"
#include "run/end_of_run.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"

namespace qbx {

void reset_all_records() {
    // Units are closed before any record is reset, so no later step can write through a unit left
    // open by an earlier call.
    io_close_all();
    io_presence_end();
    io_set_workdir("");
    TRACESTK.reset();
    failure_handled(Boundary::Start);
    LINBUF.blank();
    UNITS.reset();
    LEXIST = false;
    follow_with_stamp("", "");  // no stamp follows a file of an earlier call
    MAKEFMTS();
    // Rows are blanked in place rather than replaced, so the tables keep their fixed size.
    for (auto& row : MSGTAB) row.blank();
    clear_error_detail();  // no detail of an earlier call's error survives
    for (auto& row : NOTETAB) row.blank();
    DTSTAMP.blank();
    DATSET.reset();
    DATVAL.reset();
    reset_switch_state();
    reset_runctl_state();
    CHOWRES.reset();
    CRITVALS.reset();
    reset_revision_state();
    reset_simplification_state();
    FUTVAL.reset();
    // These scalars have no reset routine of their own, so each is zeroed here directly.
    ISNUC = 0;
    ISPFORE = 0;
    NSERF = 0;
    ITYPIN = 0;
    MEANINT = 0;
    IDAYVAR = 0;
    reset_forecast_work();
    RPTPAGE.reset();
    reset_report_values();
    reset_report_template();
    reset_run_tables();
    IMMODEL.reset();
    IPMODEL.reset();
    reset_fit_records();
    reset_rsq_calls();
    MSEXOUT.reset();
    stop_file_reset();
    reset_random_state();
    SIMSET.reset();
    reset_run_state();
    reset_work_areas();
    reset_sernam2();
    reset_model_save_areas();
    reset_input_save_areas();
    reset_detection_state();
    TSAYRES.reset();
    SERIESRUN.reset();
    reset_tourney_state();
    SEASDUM.reset();
    LEADSET.reset();
    reset_estimation_stage();
    // Kept estimations and the kept plot are dropped here as well, so none of them is reused by
    // the next call.
    forget_kept_estimations();
    forget_kept_plot();
    TFIDWORK.reset();
    MODFILES.reset();
}

}  // namespace qbx
