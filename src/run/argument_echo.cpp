// The argument echo "PARAMIN.TXT" (unit 96) and the "MAXCOMBO.KVP" letter rules. The echo
// writes what the host passed, as it passed it, before the arguments are validated; only the
// counts that size the reads of the host's arrays have been checked by then, and every read
// goes through the capacity-checked views of the host's arguments.
#include "run/argument_echo.h"

#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_ECHO = 96;
constexpr int32_t NAME_CHARS = 20;  // characters of each name echoed

void text(std::string_view t) { uwrite(UNIT_ECHO, "(200A)", {t}); }

// One section of values: its head, the count, then one record i and value(i) for each i.
void value_section(std::string_view head, const HostVec<double>& v, long count) {
    text(head);
    uwrite_list(UNIT_ECHO, {static_cast<int32_t>(count)});
    for (long i = 1; i <= count; ++i) uwrite_list(UNIT_ECHO, {static_cast<int32_t>(i), v.get(i)});
}

void write_echo(const HostArgsRecord& A) {
    const HostVec<int16_t> P = A.dataprop();
    KVPOPEN(UNIT_ECHO, "PARAMIN.TXT");
    uwrite_list(UNIT_ECHO, {RUNCTL.ITFID, RUNCTL.IEST, RUNCTL.ISSUF, RUNCTL.INEC});
    uwrite_list(UNIT_ECHO, {MODE, MODEIN});
    int32_t kind = 1;
    DATESTMP(kind);
    uwrite(UNIT_ECHO, "(200A)", {"[  OBJECTIVES  ] ", DTSTAMP});
    for (int32_t i = 1; i <= 3; ++i) uwrite_list(UNIT_ECHO, {i, A.objectives().get(i)});
    text("[ DATA PROPERTIES]");
    for (int32_t i = 1; i <= 8; ++i) uwrite_list(UNIT_ECHO, {i, P.get(i)});
    // The counts are 16-bit; their products are formed in 32 bits (150 x 10000 values).
    const int32_t n = P.get(1);
    const int32_t names = n < QBX_MAX_SERIES ? n : QBX_MAX_SERIES;  // what DATANAME holds
    if (n >= 1) {
        text("[ DATANAME       ]");
        for (int32_t k = 1; k <= names; ++k) {
            const std::string_view name = A.name(k).str();
            FChar<NAME_CHARS> field;
            field = name.substr(0, name.size() < NAME_CHARS ? name.size() : NAME_CHARS);
            uwrite(UNIT_ECHO, "(I5,3X,A)", {k, field});
            for (int32_t c = 1; c <= NAME_CHARS; ++c) {
                const char ch = field.str()[static_cast<std::size_t>(c - 1)];
                uwrite(UNIT_ECHO, "(200A)", {" ", std::string_view(&ch, 1)});
                uwrite_list(UNIT_ECHO, {k, c, static_cast<int32_t>(static_cast<unsigned char>(ch))});
            }
        }
        text("[ DATATYPE       ]");
        for (int32_t k = 1; k <= names; ++k) uwrite_list(UNIT_ECHO, {k, A.datatype().get(k)});
        if (P.get(5) > 0) value_section("[ HISTDATA]", A.histdata(), static_cast<long>(P.get(5)) * n);
        if (P.get(6) > 0) value_section("[ FUTDATA]", A.futdata(), static_cast<long>(P.get(6)) * (n - 1));
        if (P.get(7) > 0) value_section("[ RETDATA]", A.retdata(), static_cast<long>(P.get(7)) * n);
    }
    KVPCLOSE(UNIT_ECHO, 0);
}

// The switches the eighth character of the output series' name selects: for the letters A to
// P one row of the table, NOARIMA for every other character from "Q" up to code 127, none for
// "@", anything below it (a blank, a digit, a NUL) and codes above 127.
struct Restrictions {
    bool noarima, nofixed, nopulse, nodif;
};
Restrictions restrictions_of(unsigned char c) {
    // Rows A .. P: NOARIMA, NOFIXED, NOPULSE, NODIF.
    static constexpr Restrictions kLetters[16] = {
        {true, false, false, false}, {false, true, false, false}, {true, false, true, false},
        {false, true, true, false},  {true, false, false, true},  {false, true, false, true},
        {true, false, true, true},   {false, true, true, true},   {true, false, false, false},
        {true, true, false, false},  {true, false, true, false},  {true, true, true, false},
        {true, false, false, true},  {true, true, false, true},   {true, false, true, true},
        {true, true, true, true}};
    if (c >= 'A' && c <= 'P') return kLetters[c - 'A'];
    if (c > 'P' && c <= 127) return {true, false, false, false};
    return {false, false, false, false};
}

void apply_letter_rules(const HostArgsRecord& A, int32_t n) {
    const std::string_view name = A.name(n).str();
    const unsigned char c = name.size() >= 8 ? static_cast<unsigned char>(name[7]) : ' ';
    for (const char* f : {"NOFIXED.KVP", "NOARIMA.KVP", "NOPULSE.KVP", "NODIF.KVP"}) FILEDEL(f);
    const Restrictions r = restrictions_of(c);
    ITRIGGER(SW_NOARIMA) = r.noarima ? 1 : 0;
    ITRIGGER(SW_NOFIXED) = r.nofixed ? 1 : 0;
    ITRIGGER(SW_NOPULSE) = r.nopulse ? 1 : 0;
    ITRIGGER(SW_NODIF) = r.nodif ? 1 : 0;
    if (r.nopulse) RUNCTL.IPULSE = 0;
    RUNCTL.IDIFTF = r.nodif ? 0 : 1;
}

}  // namespace

void WRPARAM(HostArgsRecord& A) {
    if (ROLLSET.IPASS != 0) return;
    write_echo(A);
    // Without a series there is no output series whose name could carry the letter.
    const int32_t n = A.dataprop().get(1);
    if (n >= 1 && file_exists("MAXCOMBO.KVP")) apply_letter_rules(A, n);
}

}  // namespace qbx
