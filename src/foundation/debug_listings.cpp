/*
 * Writes two debug listings. MAT dumps the data matrix DATVAL.X row by row into the run log,
 * building each line in the shared buffer LINBUF. LSTUNIT and LSTUNIT2 both hand over to
 * list_units, which writes the connected units into a file of its own.
 */
#include "foundation/debug_listings.h"

#include <cmath>
#include <string>

#include "foundation/files.h"
#include "foundation/fmttab.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/runstate.h"
#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_LISTING = 987;  // the unit listing's own file, outside the pool 60..99
// Fields start at column 6 and advance by 7 or 15, so the column loop stops once the next field
// would start past this.
constexpr long LAST_FIELD_START = 586;  // no field of the dump starts after this column

// A series whose values are counts or indicators, shown without decimals.
bool whole_valued(int32_t k) {
    const FChar<22>& name = DATSET.SERNAM(k);
    return DATSET.ITYPE(k) == 3 || name.sub(1, 9) == "FIXED_EFF" || intervention_mark(name);
}

// v in 10 columns with 3 decimals: fixed form while it fits, else exponent form.
void put_value(long col, double v) {
    // The bounds sit half a thousandth past the widest F10.3 values, so rounding cannot overflow
    // the field: 999999.9995 would round to 1000000.000, eleven characters, so it takes E10.3.
    const bool fits = v > -99999.9995 && v < 999999.9995;
    write_internal(LINBUF.sub(col, col + 9), fits ? "(F10.3)" : "(E10.3)", {v});
}

void list_units(int32_t& COUNT, std::string_view NAME) {
    FMTTAB.A200 = "(200A)";
    KVPOPEN(UNIT_LISTING, NAME);
    COUNT = 0;
    // If the listing file did not open, COUNT stays 0 and nothing is written or closed.
    if (!io_connected(UNIT_LISTING)) return;
    for (int32_t u = 1; u <= 99; ++u) {
        if (u == 5 || u == 6 || u == UNITS.LOGU || u == 18) continue;
        if (!io_connected(u)) continue;
        COUNT = COUNT + 1;
        std::string name = io_unit_name(u);
        const std::size_t cut = name.find_last_of("\\/");
        // Keeps only the part after the last slash or backslash.
        if (cut != std::string::npos) name.erase(0, cut + 1);
        uwrite(UNIT_LISTING, "(4X,I3,2X,A)", {u, name});
    }
    uwrite(UNIT_LISTING, "(200A)", {" DONE "});
    KVPCLOSE(UNIT_LISTING, 0);
}

}  // namespace

void MAT(int32_t /*A*/, int32_t CODE) {
    if (ROLLSET.IPASS > 1) return;
    // This filter comes before the Trace, so other codes and later rolling passes leave no trace
    // entry.
    if (CODE != mat_code::RULE && CODE != mat_code::PLAIN) return;
    Trace t("MAT", 5, 8, "(BN,I4)", {CODE});

    const int32_t logu = UNITS.LOGU;
    if (logu == 0 || !io_connected(logu)) return;
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;

    uwrite(logu, "(/)", {});
    if (CODE == mat_code::RULE && ns >= 1 && ns <= MAXSER) uwrite(logu, "(200A)", {"RULE     ", DATSET.SERNAM(ns)});
    uwrite(logu, "(/)", {});
    for (int32_t k = 1; k <= ns && k <= MAXSER; ++k) uwrite(logu, "(200A)", {DATSET.SERNAM(k)});
    uwrite(logu, "(/)", {});

    // The series, then the two work columns of X after the last one.
    const int32_t ncol = ns + 2 < MAXSER ? ns + 2 : MAXSER;
    // Rows and columns are capped at MAXROW and MAXSER, so X is never read beyond them.
    const int32_t nrow = nob + DATSET.NF < MAXROW ? nob + DATSET.NF : MAXROW;
    for (int32_t row = 1; row <= nrow; ++row) {
        LINBUF.blank();
        write_internal(LINBUF.sub(1, 4), "(BN,I4)", {row});
        if (row > nob) LINBUF(1) = '*';
        long col = 6;
        for (int32_t k = 1; k <= ncol && col <= LAST_FIELD_START; ++k) {
            const double v = DATVAL.X(row, k);
            if (k <= ns && whole_valued(k)) {
                // On forecast rows the output series' field stays blank, but col still advances,
                // so later fields keep their columns.
                if (!(k == ns && row > nob)) write_internal(LINBUF.sub(col, col + 6), "(F7.0)", {v});
                col += 7;
            } else {
                if (!(k == ns && row > nob)) put_value(col, v);
                col += 15;
            }
        }
        uwrite(logu, "(200A)", {trim_right(LINBUF.str())});
    }
}

void LSTUNIT(int32_t& COUNT, std::string_view NAME) { list_units(COUNT, NAME); }

void LSTUNIT2(int32_t& COUNT, std::string_view NAME) { list_units(COUNT, NAME); }

}  // namespace qbx
