#include "earlier/elasticity.h"

#include <cmath>
#include <string_view>

#include "foundation/appended_table.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kChangeFile = "ELASTIC.KVP";
constexpr std::string_view kBaseFile = "ELAST.PRO";
constexpr std::string_view kTableFile = "QUORBEX.ELA";
constexpr std::string_view kHeading = "ITEM             BASE      PROM      %DEL      %DELP     ELAST";
constexpr int32_t kLineLength = 62;

void log_text(std::string_view text) {
    if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(200A)", {text});
}

// The first list-directed value of NAME, read on a unit of the pool; the file is closed with
// deletion when REMOVE is set, else kept. False when it cannot be opened (the open's own
// error) or holds no finite number.
bool read_value(std::string_view name, double& value, bool remove) {
    int32_t u = 0;
    if (!open_pooled(u, name)) return false;
    double v = 0.0;
    const bool ok = uread_list(u, {v}) == IO_OK && std::isfinite(v);
    FILECLOSE(u, remove ? 1 : 0);
    if (ok) value = v;
    return ok;
}

void append_line(std::string_view record) {
    if (!APPENDREC(kTableFile, record)) {
        io_note_unwritten(kTableFile);
        log_text(" QUORBEX.ELA COULD NOT BE WRITTEN");
    }
}

}  // namespace

void ELA(double F) {
    Trace t("ELA");
    double P = 0.0;
    if (!read_value(kChangeFile, P, false)) {
        if (IER != 0) return;
        log_text(" ELASTIC.KVP HOLDS NO RELATIVE CHANGE: NO ELASTICITY IN THIS RUN");
        return;
    }
    // The elasticity divides by the change; a change of 0 relates nothing, and the base (or
    // its absence) stays for a run with a corrected file.
    if (P == 0.0) {
        log_text(" ELASTIC.KVP HOLDS A CHANGE OF 0: NO ELASTICITY IN THIS RUN");
        return;
    }
    if (!std::isfinite(F)) {
        log_text(" THE FORECAST IS NOT A NUMBER: NO ELASTICITY IN THIS RUN");
        return;
    }

    if (file_exists(kBaseFile)) {
        // Promotion run: the base is used once, whatever it holds.
        double B = 0.0;
        const bool read = read_value(kBaseFile, B, true);
        if (IER != 0) return;
        if (!read || B == 0.0) {
            log_text(" ELAST.PRO HOLDS NO USABLE BASE FORECAST: NO ELASTICITY LINE, THE NEXT RUN IS A BASE RUN");
            return;
        }
        const double D = (F - B) / B;
        FChar<kLineLength> line;
        line.blank();
        write_internal(line, "(A12,5F10.3)", {DATSET.CURNAM.sub(1, 12), B, F, D, P, D / P});
        if (!table_started(kTableFile)) append_line(kHeading);
        append_line(line.str());
        return;
    }

    // Base run: only a model whose first series is a delivered input has a promotion to relate.
    if (DATSET.ISERNO(1) != 1 || DATSET.ITYPE(1) == 0) return;
    int32_t u = 0;
    if (!open_pooled(u, kBaseFile)) return;
    uwrite_list(u, {F});
    FILECLOSE(u, 0);
}

}  // namespace qbx
