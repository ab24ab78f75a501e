#include "foundation/trace.h"

#include <cstring>

#include "foundation/whole_names.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// V as the edit descriptor I4 writes it into the four columns at OUT: right-justified, with
// asterisks when it does not fit. Every traced entry writes its depth so; done here instead
// of through the format engine.
void put_i4(char* out, int32_t v) {
    // The four columns are formed in a local field and stored at once: no library call for a
    // field this short (every traced entry comes here).
    char field[4] = {'*', '*', '*', '*'};
    if (v >= -999 && v <= 9999) {
        field[0] = field[1] = field[2] = field[3] = ' ';
        int i = 3;
        int32_t a = v < 0 ? -v : v;
        do {
            field[i--] = static_cast<char>('0' + a % 10);
            a /= 10;
        } while (a != 0);
        if (v < 0) field[i] = '-';
    }
    std::memcpy(out, field, sizeof field);
}

}  // namespace

TraceStkRecord TRACESTK;
int32_t IER;
FChar<600> LINBUF;

void TraceStkRecord::reset() {
    ITDEP = 0;
    for (auto& n : TRNAME) n.blank();
    CNAME.blank();
    register_array_name(TRNAME.data(), sizeof TRNAME, "TRNAME");
}

void TRACEIN() {
    TraceStkRecord& t = TRACESTK;
    t.ITDEP = (t.ITDEP > 0 ? t.ITDEP : 0) + 1;
    const int32_t k = t.ITDEP;
    // Beyond the last slot the depth keeps counting but no name is stored.
    // The name slot and the running name are distinct twelve-character fields.
    static_assert(sizeof t.CNAME == 12 && sizeof t.TRNAME(1) == 12);
    if (k <= MAXTRACE) std::memcpy(t.TRNAME(k).data(), t.CNAME.data(), 12);

    LINBUF.blank();
    put_i4(LINBUF.sub(1, 4).data(), k);
    const long c0 = 8L * k - 11;
    const long width = 8L * k + 15;  // the record written at depth k
    if (c0 >= 1 && width <= 600) {
        const FChar<12>& name = k <= MAXTRACE ? t.TRNAME(k) : t.CNAME;
        LINBUF.sub(c0, c0 + 7) = name.sub(1, 8);
    }
    DATSET.ITYPE(0) = DATSET.NSERIE - 1;

    if (UNITS.ISNOOP == 0 || width > 600) return;
    put_i4(LINBUF.sub(8L * k + 5, 8L * k + 8).data(), RUNCTL.IDEFRUN);
    put_i4(LINBUF.sub(8L * k + 10, 8L * k + 13).data(), ITRIGGER(SW_NOMOD));
    const std::string_view line = LINBUF.sub(1, width);
    if (ITRIGGER(SW_SNOOP) != 0 && whole_name_exists(RPTPAGE.RPTFILE.str())) {
        const int32_t ru = io_unit_of(RPTPAGE.RPTFILE.trim());
        if (ru > 0) uwrite(ru, "(200A)", {line});
    }
    uwrite(UNITS.ISNOOP, "(200A)", {line});
    uwrite(UNITS.LOGU, "(200A)", {line});
}

void TRACEOUT() {
    TraceStkRecord& t = TRACESTK;
    t.ITDEP -= 1;
    if (t.ITDEP >= 1 && t.ITDEP <= MAXTRACE) t.CNAME = t.TRNAME(t.ITDEP);
}

}  // namespace qbx
