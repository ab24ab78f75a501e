#include "input/future_values.h"

#include <algorithm>
#include <string_view>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/intervention_kinds.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Whether input k has supplied future values to read.
bool takes_part(int32_t k) { return DATSET.ISERNO(k) != 0 && DATSET.ITYPE(k) != 0; }

bool some_intervention_input() {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k < d.NSERIE; ++k)
        if (intervention_name(d.SERNAM(k).trim())) return true;
    return false;
}

bool same_name(const FChar<22>& record, const FChar<22>& name) { return record.trim() == name.trim(); }

// The names compared over their first WIDTH characters, trailing blanks trimmed.
bool same_start(const FChar<22>& record, const FChar<22>& name, std::size_t width) {
    return trim_right(record.str().substr(0, width)) == trim_right(name.str().substr(0, width));
}

// Run-log notes of a block that is missing, or that ends after READ of COUNT values.
void note_missing(const FChar<22>& name) {
    if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(A,A)", {" NO FUTURE VALUES FOUND FOR ", name.trim()});
}
void note_short(const FChar<22>& name, int32_t read, int32_t count) {
    if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(A,A,2I6)", {" FUTURE VALUES END EARLY FOR ", name.trim(), read, count});
}

FChar<22> record;  // the name record last read

// Reads records forward until the name record of NAME; false at the end of the file. A block
// is found by its name, not by counting the values of the blocks before it: the host writes
// as many values per input as it supplied, which may be more than the rows a reader takes,
// and the engine's own blocks hold those rows. So a longer block, or values a reader left
// unread, never make a name record be read as a value or a value as a name.
bool find_block(int32_t iu, const FChar<22>& name) {
    for (;;) {
        if (uread(iu, "(200A)", {record}) != IO_OK) return false;
        if (same_name(record, name)) return true;
    }
}

}  // namespace

int32_t future_extra_rows() {
    const DatsetRecord& d = DATSET;
    if (FUTVAL.IWNU0 == 0 && some_intervention_input()) return 0;
    return d.ISNU != d.IWNU && d.ISNU != 0 ? d.ISNU : 0;
}

int32_t led_future_extra_rows() { return DATSET.ISNU != DATSET.IWNU ? DATSET.ISNU : 0; }

void GETWU4() {
    Trace trace("GETWU4");
    const DatsetRecord& d = DATSET;
    if (!file_exists("DATAYOU.123") || d.ISERNO(0) <= 1 || d.ITYPE(0) <= 0) return;
    const int32_t count = d.NF + future_extra_rows();
    const int32_t last = std::min(d.ITYPE(0), MAXSER);
    bool any = false;
    for (int32_t k = 1; k <= last; ++k) any = any || takes_part(k);
    if (!any) return;
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, "DATAYOU.123")) return;
    REWINDU(iu);
    // Under MODE 0 the host's names are known by their first 12 characters only.
    const std::size_t width = MODE == 0 ? 12 : 22;

    // Once the file has ended every later input finds it at its end too.
    bool ended = false;
    for (int32_t k = 1; k <= last && !ended; ++k) {
        if (!takes_part(k)) continue;
        const FChar<22>& name = d.SERNAM(k);
        bool found = false;
        while (!found) {
            if (uread(iu, "(200A)", {record}) != IO_OK) {
                ended = true;
                break;
            }
            found = same_start(record, name, width);
        }
        if (!found) {
            note_missing(name);
            continue;
        }
        for (int32_t i = 1; i <= count; ++i) {
            double v = 0.0;
            const int rc = uread_list(iu, {v});
            if (rc != IO_OK) {
                // At a value that cannot be read the search goes on from the next record.
                ended = rc == IO_END;
                note_short(name, i - 1, count);
                break;
            }
            const int32_t t = d.NOB + i;
            if (t <= MAXROW) DATVAL.X(t, k) = v;
        }
    }
    FILECLOSE(iu, 0);
}

void GETWU2(int32_t IU) {
    Trace trace("GETWU2");
    DatsetRecord& d = DATSET;
    if (d.IWNU == 0) return;
    d.ITYPE(0) = d.NSERIE - 1;
    if (d.ISERNO(0) <= 1 || d.ITYPE(0) <= 0) return;
    const int32_t last = std::min(d.ITYPE(0), MAXSER);
    bool any = false;
    for (int32_t k = 1; k <= last; ++k) any = any || takes_part(k);
    if (!any) return;
    // The blocks hold as many values as the other readers of this file take.
    const int32_t count = d.NF + future_extra_rows();

    for (int32_t k = 1; k <= last; ++k) {
        if (!takes_part(k)) continue;
        io_rewind(IU);
        const FChar<22>& name = d.SERNAM(k);
        if (!find_block(IU, name)) {
            FUTVAL.NEXTRA = 0;
            note_missing(name);
            continue;
        }
        for (int32_t i = 1; i <= count; ++i) {
            double v = 0.0;
            if (uread_list(IU, {v}) != IO_OK) {
                FUTVAL.NEXTRA = 0;
                note_short(name, i - 1, count);
                break;
            }
            const int32_t t = d.NOB + i;
            if (t <= MAXROW) DATVAL.X(t, k) = v;
            if (t <= MAXXWORK) XWORK(t, k) = v;
        }
    }
}

void GETWU9(int32_t& IU) {
    Trace trace("GETWU9");
    DatsetRecord& d = DATSET;
    if (d.IWNU == 0) return;
    d.ITYPE(0) = d.NSERIE - 1;
    if (d.ISERNO(0) <= 1 || d.ITYPE(0) <= 0) return;
    const int32_t count = d.NF + future_extra_rows();
    const int32_t last = std::min(d.ITYPE(0), MAXSER);

    bool any = false;
    for (int32_t k = 1; k <= last; ++k) any = any || takes_part(k);
    const bool stored_model = ITRIGGER(SW_STARTMOD) == 1 || ITRIGGER(SW_USEMOD) == 1;
    if (!any && !(stored_model && some_intervention_input())) return;

    // Once the file has ended (or can no longer be read in step), every later input finds it
    // at its end too: nothing more is read, and NEXTRA stays cleared.
    bool ended = false;
    for (int32_t k = 1; k <= last; ++k) {
        if (!takes_part(k)) continue;
        if (ended) {
            FUTVAL.NEXTRA = 0;
            continue;
        }
        const FChar<22>& name = d.SERNAM(k);
        if (!find_block(IU, name)) ended = true;
        if (ended) {
            FUTVAL.NEXTRA = 0;
            note_missing(name);
            continue;
        }
        for (int32_t i = 1; i <= count; ++i) {
            double v = 0.0;
            if (uread_list(IU, {v}) != IO_OK) {
                ended = true;
                FUTVAL.NEXTRA = 0;
                note_short(name, i - 1, count);
                break;
            }
            const int32_t t = d.NOB + i;
            if (t <= MAXROW) DATVAL.X(t, k) = v;
            if (t <= MAXXWORK) XWORK(t, k) = v;
        }
    }
}

void GETWU5(int32_t K, int32_t IU, int32_t SHIFT) {
    Trace trace("GETWU5");
    io_rewind(IU);
    const int32_t count = DATSET.NF + led_future_extra_rows();
    RPTPAGE.IREPU = 14;
    if (!find_block(IU, DATSET.SERNAM(K))) return;
    FArray<double, MAXROW>& y = DATVAL.YWORK;
    const int32_t rows = std::min(count, MAXROW);
    for (int32_t i = 1; i <= rows; ++i) {
        double v = 0.0;
        if (uread_list(IU, {v}) != IO_OK) return;
        y(i) = v;
        if (i > SHIFT && i - SHIFT <= MAXROW) y(i - SHIFT) = v;
    }
}

}  // namespace qbx
