// Month-of-year effects of dated daily data (see month_effects.h).
#include "calendar/month_effects.h"

#include <algorithm>

#include "calendar/calendar_inputs.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MONTHS = 11;     // inputs added at most
constexpr int32_t SITE_INSERTED = 3001;
constexpr int32_t SITE_FILES_DONE = 3002;
// The start value of a month effect's coefficient: the single-precision 0.1.

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// Length of a calendar month in the month calendar: February has 29 days in every year
// divisible by 4.
int32_t calendar_month_days(int32_t month, int32_t year) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
}

// Walks the month calendar of a span starting on DATE: calls mark(code, first, last) for the
// rows first..last (within 1..LAST_ROW) of every month, m = 1, 2, ..., until the months cover
// LAST_ROW; code is m mod 12.
template <typename Mark>
void walk_months(const NameDate& date, int32_t LAST_ROW, Mark mark) {
    int32_t month = date.month;
    int32_t year = date.year;
    int32_t end = calendar_month_days(month, year) - date.day + 1;  // E(1)
    int32_t begin = 1;
    for (int32_t m = 1; begin <= LAST_ROW; ++m) {
        mark(m % 12, begin, std::min(end, LAST_ROW));
        begin = end + 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
        end += calendar_month_days(month, year);
    }
}

// True when a month effect is among the inputs already; one trace line per input.
bool month_effects_present() {
    const DatsetRecord& d = DATSET;
    bool present = false;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k) {
        const FChar<22>& name = d.SERNAM(k);
        const bool hit = name_begins(name, NAME_HOST_MONTH_EFFECT) || name_begins(name, NAME_MONTH_EFFECT);
        uwrite(UNITS.LOGU, "(A,I4,1X,A,L2)", {" GENMON INPUT ", k, name, hit});
        present = present || hit;
    }
    return present;
}

// The output slot after its move to slot TO from slot FROM: no factors, its differencing and
// coefficient counts carried with it.
void carry_output_model(int32_t from, int32_t to) {
    ImmodelRecord& m = IMMODEL;
    int32_t npf[MAXFAC];
    for (int32_t f = 1; f <= MAXFAC; ++f) npf[f - 1] = m.IM_NPF(f, from);
    int32_t dlag[MAXDIF];
    for (int32_t j = 1; j <= MAXDIF; ++j) dlag[j - 1] = m.IM_DLAG(j, from);
    const int32_t nd = m.IM_ND(from);
    clear_model_slot(to);
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, to) = npf[f - 1];
    m.IM_ND(to) = nd;
    for (int32_t j = 1; j <= MAXDIF; ++j) m.IM_DLAG(j, to) = dlag[j - 1];
}

}  // namespace

void GENMON() {
    Trace trace("GENMON");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    const int32_t n = d.NSERIE;
    uwrite_list(UNITS.LOGU, {ITRIGGER(SW_NOMONDUM), n, MAXSER});
    if (!(n + MONTHS < 144 && d.IPERD == 7 && ITRIGGER(SW_NOMONDUM) != 1 && d.NOB > 36)) return;

    if (ITRIGGER(SW_STARTMOD) != 1 && IMMODEL.IM_ND(n) == 0) {
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = start_in_output_units(10.0);
    }
    uwrite_list(UNITS.LOGU, {ITRIGGER(SW_2SEASON)});
    if (ITRIGGER(SW_2SEASON) == 1) return;
    uwrite_list(UNITS.LOGU, {d.NOB / 30, d.NOB, d.IPERD, d.ITYPE(0)});
    if (d.NOB / 30 <= 1) return;

    const FChar<22>& out = d.SERNAM(n);
    if (!dated_daily_name(out.str()) || r.IEST != 1 || r.ITFID != 1) return;
    NameDate start;
    if (!read_name_date(out.str(), start)) {
        log_line(" GENMON: THE START DATE IN THE NAME IS NOT A CALENDAR DATE ");
        return;
    }

    const bool present = month_effects_present();
    if (ITRIGGER(SW_STARTMOD) == 1) {
        log_line(" DELETING STARTMOD.123 AS INCONSISTENT ");
        ITRIGGER(SW_STARTMOD) = 0;
        FILEDEL("STARTMOD.123");
    }
    uwrite(UNITS.LOGU, "(A,I5,L2)", {" GENMON 4", MAXSER, present});
    if (present) {
        log_line(" DIS CONTINUING ");
        return;
    }

    // The retained values are read before anything changes: a file that cannot serve the new
    // order leaves the data set as it was.
    RetainedBlocks retained;
    retained.load(n);
    if (IER != 0) return;

    // The month codes the history holds. A month the history never reaches gets no input: its
    // column would be zero on every observation, so its coefficient could not be estimated and
    // would carry its start value into the forecasts. When the base month is not in the history
    // either, the months that are form a full set beside the constant; the start month (code 1)
    // is then the base and gets no input. (At least 60 observations reach a second month.)
    bool seen[MONTHS + 1] = {};
    walk_months(start, std::min(d.NOB, MAXROW), [&seen](int32_t code, int32_t, int32_t) { seen[code] = true; });
    if (!seen[0]) seen[1] = false;
    int32_t slot_of[MONTHS + 1] = {};  // the column of month code c, 0 for none
    int32_t count = 0;
    for (int32_t c = 1; c <= MONTHS; ++c)
        if (seen[c]) slot_of[c] = n + count++;

    log_line(" CONTINUING ");
    ITRIGGER(SW_NOWEEKLY) = 1;
    keep_output_history();
    move_output_series(count);
    carry_output_model(n, n + count);

    const int32_t last_row = std::min(d.NOB + d.NF + d.ISNU, MAXROW);
    for (int32_t k = n; k < n + count; ++k)
        for (int32_t t = 1; t <= last_row; ++t) DATVAL.X(t, k) = 0.0;
    walk_months(start, last_row, [&slot_of](int32_t code, int32_t first, int32_t last) {
        if (slot_of[code] == 0) return;
        for (int32_t t = first; t <= last; ++t) DATVAL.X(t, slot_of[code]) = 1.0;
    });

    std::vector<int32_t> added;
    FChar<22> name;
    for (int32_t c = 1; c <= MONTHS; ++c) {
        if (slot_of[c] == 0) continue;
        name = NAME_MONTH_EFFECT;
        write_internal(name.sub(10, 11), "(I2.2)", {(start.month + c - 2) % 12 + 1});
        set_generated_slot(slot_of[c], name.str(), 1, start_in_output_units(START_AT_100));
        added.push_back(slot_of[c]);
    }

    rebuild_xraw();
    finish_insertion(retained, added, added, SITE_INSERTED, SITE_FILES_DONE);
}

void GENMON1(int32_t M) {
    Trace trace("GENMON1");
    const DatsetRecord& d = DATSET;
    NameDate start;
    if (!read_name_date(d.SERNAM(d.NSERIE).str(), start)) return;
    const int32_t last_row = std::min(d.NOB + d.NF, MAXROW);
    for (int32_t t = 1; t <= last_row; ++t) DATVAL.YWORK(t) = 0.0;
    walk_months(start, last_row, [M](int32_t code, int32_t first, int32_t last) {
        if (code != M) return;
        for (int32_t t = first; t <= last; ++t) DATVAL.YWORK(t) = 1.0;
    });
}

}  // namespace qbx
