// The re-forming of calendar and intervention inputs (see reforming.h).
#include "calendar/reforming.h"

#include <algorithm>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/fixed_day_indicators.h"
#include "calendar/generated_inputs.h"
#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/future_values.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/runstate.h"
#include "records/saved_columns.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_STORED_MODEL = 1;  // the data file rewritten for a stored model

// Names whose values follow a rule: interventions and seasonal dummies with their interactions.
bool made_from_name(const FChar<22>& name) {
    return intervention_name(name) || name_begins(name, NAME_SEASONAL_DUMMY);
}

}  // namespace

void end_of_month_rows(int32_t K, int32_t LAST, int32_t DAY0) {
    const int32_t last = std::min(LAST, MAXROW);
    for (int32_t i = 1; i <= last; ++i) DATVAL.X(i, K) = 0.0;
    for (int32_t i = 1; i <= last; ++i) {
        int32_t m = 0, dd = 0, y = 0;
        DAYTODAT(DAY0 + i + 1, m, dd, y);
        if (dd != 1) continue;
        const int32_t w = weekday_of(DAY0 + i + 1);
        // Row i is the month's last day: a Saturday (next day Sunday), a Sunday (next day
        // Monday) or a Friday (next day Saturday) marks that month's last Friday.
        const int32_t friday = w == 0 ? i - 1 : w == 1 ? i - 2 : w == 6 ? i : 0;
        if (friday >= 1) DATVAL.X(friday, K) = 1.0;
    }
}

void RECONB(int32_t& IU, int32_t NF) {
    Trace trace("RECONB");
    if (injected_fault("RECONB")) return;
    DatsetRecord& d = DATSET;
    const int32_t n = NF + future_extra_rows();
    const int32_t nob = d.NOB;
    const int32_t last = std::min(nob + n, MAXROW);
    const int32_t ns = d.NSERIE;
    if (d.IWNU == 0) {
        for (int32_t k = 1; k < ns; ++k)
            if (name_begins(d.SERNAM(k), "FIXED_DAY")) {
                GENDAY1(k);
                if (IER != 0) return;
            }
        return;
    }
    keep_output_history();
    GETWU2(IU);
    if (ITRIGGER(SW_STARTMOD) == 1) {
        // A start model's event inputs enter with their leads: row t takes the value of row
        // t + L, the last row repeated beyond.
        const int32_t end = std::min(nob + NF, MAXROW);
        for (int32_t k = 1; k < ns; ++k) {
            const int32_t lead = IMMODEL.IM_LEAD(k);
            if (d.ITYPE(k) != 3 || lead <= 0) continue;
            for (int32_t t = nob + 1; t <= std::min(end + lead, MAXROW); ++t)
                DATVAL.X(t, k) = DATVAL.X(std::min(t + lead, end), k);
        }
    }
    REWINDU(IU);
    for (int32_t k = 1; k < ns; ++k) {
        const FChar<22>& name = d.SERNAM(k);
        if (intervention_name(name)) {
            if (!generate_rows(k, nob + 1, last))
                uwrite(UNITS.LOGU, "(A,A)", {" NOT AN INTERVENTION FORM, KEPT AS AN ORDINARY INPUT: ", name.trim()});
        } else if (name_begins(name, "FIXED_DAY")) {
            GENDAY1(k);
            if (IER != 0) return;
        } else if (name_begins(name, "FIXED_EFF_EOM") && IDAY0 >= 0) {
            end_of_month_rows(k, nob + n, IDAY0);
        }
    }
    REWINDU(IU);
    bool ok = true;
    for (int32_t k = 1; ok && k < ns; ++k) {
        if (d.ITYPE(k) == 0) continue;
        ok = uwrite(IU, "(200A)", {d.SERNAM(k)}) == IO_OK;
        for (int32_t t = nob + 1; ok && t <= nob + n; ++t)
            ok = uwrite_list(IU, {t <= MAXROW ? DATVAL.X(t, k) : 0.0}) == IO_OK;
    }
    REWINDU(IU);
    for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, ns) = DATVAL.YWORK(t);
    if (!ok && IER == 0) IER = ERR_DATA_FILE;
}

void RECONA(int32_t NF, const std::vector<bool>& DATA_COLUMN) {
    Trace trace("RECONA");
    DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    const int32_t ns = d.NSERIE;
    // The rows every input gets: the forecasts' and the extra rows the readers of
    // "DATAYOU.123" count per block for the retained values' origins.
    const int32_t last = std::min(nob + std::max(NF, 0) + future_extra_rows(), MAXROW);

    // The ordinary inputs first: an interaction with a month effect multiplies that input's
    // column, which must hold its re-formed values whatever the slot order.
    std::vector<int32_t> by_rule;
    for (int32_t k = 1; k < ns; ++k) {
        const FChar<22>& name = d.SERNAM(k);
        // (An intervention is made again from its name by every reader: its name rules.)
        const bool users = k < static_cast<int32_t>(DATA_COLUMN.size()) && DATA_COLUMN[static_cast<std::size_t>(k)] &&
                           !intervention_name(name);
        if (!users && made_from_name(name)) {
            d.ITYPE(k) = 1;
            if (generated_rule(k).kind != GeneratedRule::NONE) {
                by_rule.push_back(k);
                continue;
            }
            uwrite(UNITS.LOGU, "(A,A)", {" NO RULE FOR THIS NAME, TAKEN AS AN ORDINARY INPUT: ", name.trim()});
        }
        const int32_t lead = IMMODEL.IM_LEAD(k);
        for (int32_t t = 1; t <= last; ++t) DATVAL.X(t, k) = XSAVE(std::clamp(t + lead, 1, last), k);
    }
    for (int32_t k : by_rule) generate_rows(k, 1, last);

    // The future values of every input that has them (the data's inputs with their own, the
    // fixed effects with their rule's), one block each in the model's order, from the file's
    // start: the model's inputs stand in that order now, and the readers go through the file
    // in slot order.
    const bool existed = file_exists("DATAYOU.123");
    int32_t iu = 0;
    if (!open_pooled(iu, "DATAYOU.123")) return;
    bool ok = true;
    bool wrote = false;
    for (int32_t k = 1; ok && k < ns; ++k) {
        // Interventions are made again from their names by every reader: they need no block.
        const bool fixed_effect = name_begins(d.SERNAM(k), "FIXED_EFF");
        if (!fixed_effect && (d.ITYPE(k) == 0 || intervention_name(d.SERNAM(k)))) continue;
        wrote = true;
        ok = uwrite(iu, "(200A)", {d.SERNAM(k)}) == IO_OK;
        // Each value in its fixed field where that holds it exactly, else in its exact text:
        // the readers take the future values back in any units.
        for (int32_t t = nob + 1; ok && t <= last; ++t)
            ok = uwrite(iu, "(200A)", {exact_real_text(DATVAL.X(t, k), 25, "(1F25.10)")}) == IO_OK;
    }
    FILECLOSE(iu, 0);
    if (!ok) {
        if (IER == 0) IER = ERR_DATA_FILE;
        return;
    }
    if (!existed && !wrote) FILEDEL("DATAYOU.123");

    for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, ns) = DATVAL.YWORK(t);
    rebuild_xraw();
    MAKD(SITE_STORED_MODEL);
    if (IER != 0) return;
    RDA1(SITE_STORED_MODEL);
}

}  // namespace qbx
