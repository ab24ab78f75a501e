// Week-in-month effects of dated daily data (see week_in_month.h).
#include "calendar/week_in_month.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "foundation/dates.h"
#include "foundation/fault_injection.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t WEEKS = static_cast<int32_t>(std::size(WEEK_IN_MONTH_NAMES));  // inputs added
constexpr int32_t SITE_INSERTED = 3101;
constexpr int32_t SITE_FILES_DONE = 3102;
// Start values of the coefficients, the single-precision constants: a new week input's, and
// an old input's when its model is reset to a plain regression.
constexpr double START_NEW = static_cast<double>(0.01f);
constexpr double START_OLD = static_cast<double>(0.4321f);

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// The largest lead among the inputs 1 .. N - 1, at least 0.
int32_t largest_input_lead(int32_t n) {
    int32_t lead = 0;
    for (int32_t k = 1; k <= n - 1; ++k) lead = std::max(lead, IMMODEL.IM_LEAD(k));
    return lead;
}

// Columns N .. N + 2 over rows 1 .. LAST_ROW: the week indicators of the days from FIRST_DAY
// (the day number of row 1) on.
void mark_weeks(int32_t n, int32_t first_day, int32_t last_row) {
    int32_t month = 0, day = 0, year = 0;
    DAYTODAT(first_day, month, day, year);
    for (int32_t t = 1; t <= last_row; ++t) {
        for (int32_t w = 0; w < WEEKS; ++w) DATVAL.X(t, n + w) = 0.0;
        const int32_t week = week_in_month(day);
        if (week > 0) DATVAL.X(t, n + week - 1) = 1.0;
        if (++day > month_days(month, year)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

}  // namespace

int32_t week_in_month(int32_t DAY) {
    if (DAY >= 1 && DAY <= 21) return (DAY - 1) / 7 + 1;
    return 0;
}

void WEEKINMO() {
    if (injected_fault("WEEKINMO")) return;
    DatsetRecord& d = DATSET;
    if (d.IPERD != 7) return;
    Trace trace("WEEKINMO");
    const int32_t n = d.NSERIE;
    if (ITRIGGER(SW_WEEKINMO) != 1 || n + WEEKS > MAXSER) return;

    // The date of row 1: the start date in the name, moved past the observations dropped at
    // data preparation and those before a parameter break (1 when there is none).
    NameDate start;
    if (!read_name_date(d.SERNAM(n).str(), start)) {
        log_line(" WEEKINMO: THE OUTPUT NAME CARRIES NO START DATE: NO WEEK-IN-MONTH INPUTS ");
        return;
    }
    int32_t d0 = 0;
    FINDSE(d0, start.month, start.day, start.year);
    const int32_t first_day = d0 + NDROPD + std::max(CHOWRES.IBREAK, 1) - 1;

    // The retained values are read before anything changes: a file that cannot serve the new
    // order leaves the data set as it was.
    RetainedBlocks retained;
    retained.load(n);
    if (IER != 0) return;

    const int32_t lead_max = largest_input_lead(n);
    keep_output_history();
    move_output_series(WEEKS);
    d.ISERNO(n + WEEKS) = d.ISERNO(n);
    d.ISERNO(0) = n + WEEKS;
    clear_model_slot(n + WEEKS);
    IMMODEL.ICONST = 1;

    const int32_t last_row = std::min(d.NOB + d.NF + d.ISNU, MAXROW);
    mark_weeks(n, first_day, last_row);

    RunctlRecord& r = RUNCTL;
    r.IDIFTF = 0;
    r.IPRTA = 0;   // IPRID
    r.IPRSWG = 0;

    if (lead_max == 0 && n > 1) {
        for (int32_t k = 1; k <= n - 1; ++k) {
            const std::string name(d.SERNAM(k).str());
            set_generated_slot(k, name, d.ITYPE(k), 0.0);
            // The input as it stands (the slot's power is 1 now): its weight starts in its units.
            IMMODEL.IM_PAR(1, k) = start_in_weight_units(START_OLD, k);
        }
    }
    std::vector<int32_t> added;
    for (int32_t w = 0; w < WEEKS; ++w) {
        set_generated_slot(n + w, WEEK_IN_MONTH_NAMES[w], 1, start_in_output_units(START_NEW));
        added.push_back(n + w);
    }
    rebuild_xraw();

    log_line(" WEEKINMO: WEEK-IN-MONTH INPUTS ADDED ");
    log_line(" FIRST SET OF MEANS ");
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        double sum = 0.0;
        for (int32_t t = 1; t <= d.NOB; ++t) sum += DATVAL.X(t, k);
        uwrite_list(UNITS.LOGU, {k, d.NOB > 0 ? sum / d.NOB : 0.0});
    }

    finish_insertion(retained, added, added, SITE_INSERTED, SITE_FILES_DONE);
}

}  // namespace qbx
