#include "report/intervention_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "foundation/distributions.h"
#include "foundation/appended_table.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/csv_text.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MAP_WIDTH = 3600;      // columns of a map row, and the last observation mapped
constexpr int32_t FIRST_CELL = 41;       // the first observation's cell
constexpr int32_t MAX_CAP = 500;         // longest ranked list
constexpr int32_t MAX_RANKED = 1000;     // entries of a merged list: two lists of at most MAX_CAP
constexpr int32_t LASTPULS_WIDTH = 97;

// The maps in the order they are written: the intervention kinds' maps 1..KIND_COUNT in the
// places the kinds table gives them, then the parameter break's and the variance changes'.
constexpr int32_t PARAMETER_MAP = KIND_COUNT + 1;
constexpr int32_t VARIANCE_MAP = KIND_COUNT + 2;
std::string_view map_file(int32_t map) {
    if (map == PARAMETER_MAP) return "PARCHRPT.CSV";
    if (map == VARIANCE_MAP) return "VARCHRPT.CSV";
    return kind_of_map(map)->map_file;
}
constexpr std::string_view MAP_HEAD = "SERIES        ,  #  ,  NOB,             ";
constexpr std::string_view MAP_DIGITS = "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,";
constexpr int32_t MAP_DIGIT_COPIES = 58;
// A record of the ranked list: name, key, value (59 columns); read back with the commas skipped.
constexpr std::string_view LIST_WRITE = "(A22,A1,F16.0,A1,3X,F16.4)";
constexpr std::string_view LIST_READ = "(A22,1X,F16.0,1X,3X,F16.4)";
constexpr std::string_view LASTPULS_HEAD =
    "\"   NAME       \",\"  NOB\",\"DIR \",\"PROB      \",\"     LAST \",\"  EXPECTED\","
    "\"DIFFERENCE\",\" PREVIOUS \"";

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// Appends one record to a file of the working directory, creating it when missing; a record
// that could not be written makes the file one the call did not write.
void append(std::string_view name, std::string_view record) {
    if (!APPENDREC(name, record)) io_note_unwritten(name);
}

// A ranked list: per entry the key (the absolute effect), the intervention's name and the
// output series' value at the event.
struct RankedList {
    FArray<double, MAX_RANKED> key;
    FArray<FChar<22>, MAX_RANKED> name;
    FArray<double, MAX_RANKED> value;
    int32_t n = 0;
};

// The working storage: the occurrence flags and the map line of the current kind, the
// candidates of this series, the merged list and the sort's work arrays (static: a map row is
// 3600 columns and nothing is allocated per row).
struct MapWork {
    FArray<int32_t, MAP_WIDTH> occ;
    FChar<MAP_WIDTH> line;
    RankedList candidates;
    RankedList merged;
    FArray<double, MAX_RANKED> sort_key;
    FArray<int32_t, MAX_RANKED> order;
};
MapWork W;

// The cap of the ranked list and the minimum effect, from the switch files.
struct Caps {
    bool list = false;      // a ranked list is built
    int32_t cap = 0;
    bool min_effect = false;  // events below MINEFF are dropped
    double mineff = 0.0;
    // The map of the kind the list ranks: pulses, or level shifts under MININT.
    int32_t selected = kind_by_number(KIND_PULSE)->map_place;
};

Caps read_caps() {
    Caps c;
    if (on(SW_NUMBINT)) {
        int32_t iu = 0, cap = 0;
        const bool ok = open_plain_if_possible(iu, "NUMBINT.KVP") && uread_list(iu, {cap}) == IO_OK;
        if (iu > 0) FILECLOSE(iu, 0);
        if (ok) {
            c.list = true;
            c.cap = std::clamp(cap, 0, MAX_CAP);
        } else {
            log_line(" NUMBINT.KVP HOLDS NO CAP: NO RANKED LIST OF INTERVENTIONS");
        }
    }
    if (on(SW_MININT)) {
        c.selected = kind_by_number(KIND_LEVEL)->map_place;
        int32_t iu = 0, cap = 0;
        double mineff = 0.0;
        const bool ok = open_plain_if_possible(iu, "MININT.KVP") && uread_list(iu, {cap, mineff}) == IO_OK &&
                        std::isfinite(mineff);
        if (iu > 0) FILECLOSE(iu, 0);
        if (ok) {
            c.list = true;
            c.cap = std::clamp(cap, 0, MAX_CAP);
            c.min_effect = true;
            c.mineff = mineff;
        } else {
            log_line(" MININT.KVP HOLDS NO CAP AND MINIMUM EFFECT: NO RANKED LIST OF INTERVENTIONS");
        }
    }
    return c;
}

// The observation number in columns 4-8 of the name of input k; 0 when they hold none (an
// input the host named "I~" itself).
int32_t observation_of(int32_t k) {
    int32_t n = 0;
    if (read_internal(DATSET.SERNAM(k).sub(4, 8), "(I5)", {n}) != IO_OK) n = 0;
    return n;
}

// W.order(1..n) := the positions of list entries 1..n by ascending key.
void sort_list(const RankedList& l) {
    for (int32_t i = 1; i <= l.n; ++i) W.sort_key(i) = l.key(i);
    SORTIX(FVec<double>(&W.sort_key(1), l.n), FVec<int32_t>(&W.order(1), l.n), l.n);
}

// Writes the count nsel and the nsel entries of the largest keys of l (sorted by sort_list),
// largest first.
void write_list(std::string_view file, const RankedList& l, int32_t nsel) {
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, file)) {
        io_note_unwritten(file);
        return;
    }
    uwrite_list(iu, {nsel});
    for (int32_t j = 0; j < nsel; ++j) {
        const int32_t i = W.order(l.n - j);
        uwrite(iu, LIST_WRITE, {l.name(i), ",", l.key(i), ",", l.value(i)});
    }
    FILECLOSE(iu, 0);
}

// Appends the entries of a list file to l (as many as its count says and l has room for);
// returns the number read. A file whose count or records cannot be read adds what was read
// before the fault, and the run log says so.
int32_t read_list(std::string_view file, RankedList& l) {
    int32_t iu = 0, m = 0;
    if (!open_plain_if_possible(iu, file)) return 0;
    int32_t got = 0;
    if (uread_list(iu, {m}) != IO_OK) m = -1;
    const int32_t want = std::min(m, MAX_RANKED - l.n);
    while (got < want) {
        FChar<22> name;
        double key = 0.0, value = 0.0;
        if (uread(iu, LIST_READ, {name, key, value}) != IO_OK) break;
        ++got;
        ++l.n;
        l.key(l.n) = key;
        l.name(l.n) = name;
        l.value(l.n) = value;
    }
    FILECLOSE(iu, 0);
    if (got != m) {
        log_line(" RANKED LIST OF INTERVENTIONS: RECORDS NOT READ FROM");
        log_line(file);
    }
    return got;
}

// The ranked list of the candidates of this series, merged with the list in "NUMBINT.TXT",
// and its copy for the host.
void ranked_list(const Caps& caps) {
    const RankedList& c = W.candidates;
    sort_list(c);
    const int32_t nsel = std::min(c.n, caps.cap);
    if (!file_exists("NUMBINT.TXT")) {
        write_list("NUMBINT.TXT", c, nsel);
    } else {
        // The new entries pass through "TEMP.TXT", so that both lists enter the merge with
        // the precision of the file's records.
        write_list("TEMP.TXT", c, nsel);
        RankedList& all = W.merged;
        all.n = 0;
        read_list("NUMBINT.TXT", all);
        read_list("TEMP.TXT", all);
        sort_list(all);
        write_list("NUMBINT.TXT", all, std::min(all.n, caps.cap));
    }
    const std::string_view copy = on(SW_NUMBINT) ? "NUMBINT.CSV" : "MININT.CSV";
    const int32_t ier = IER;  // no error code is set here: a failed copy is logged
    FILECOPY("NUMBINT.TXT", copy);
    if (IER != ier) log_line(" RANKED LIST OF INTERVENTIONS NOT COPIED");
    IER = ier;
}

// The confidence field of a pulse: 100 (1 - P) with P the upper tail of its squared t value.
// UNITS carries the floor of the standard error (2e-6 for data near 100) to the pulse's
// coefficient units (input_coefficient_units).
void put_confidence(FSub field, double effect, double se, double units) {
    if (std::fabs(se) <= 2e-6 * units) {
        write_internal(field, "(F7.4)", {0.0});
        return;
    }
    const int32_t df = DATSET.NOB - RSQOUT.NPMOD;
    if (df < 1) {
        field = "     NA";  // no degrees of freedom left for a probability
        return;
    }
    const double t = effect / se;
    write_internal(field, "(F7.2)", {100.0 * (1.0 - FPROBU(t * t, 1.0, df))});
}

// One "LASTPULS.RPT" record for the pulse of input k on the last observation as delivered.
void last_pulse_record(int32_t k) {
    const DatsetRecord& D = DATSET;
    if (!table_started("LASTPULS.RPT")) append("LASTPULS.RPT", LASTPULS_HEAD);
    const double effect = IMMODEL.IM_PAR(1, k);
    FChar<LASTPULS_WIDTH> r;
    r.blank();
    r(1) = '"';
    r.sub(2, 15) = csv_quoted_text(D.CURNAM.sub(1, 14), 14);
    r.sub(16, 18) = "\",\"";
    write_internal(r.sub(19, 23), "(I5)", {D.NOBIMP});
    r.sub(24, 25) = "\",";
    r.sub(26, 30) = effect > 0.0 ? "\"UP  " : "\"DOWN";
    r.sub(31, 32) = "\",";
    r(33) = '"';
    put_confidence(r.sub(34, 40), effect, IMMODEL.IM_SE(1, k), input_coefficient_units(k));
    const int32_t ns = D.NSERIE;
    const double last = D.NOB >= 1 ? DATVAL.X(D.NOB, ns) : 0.0;
    r.sub(44, 46) = "\",\"";
    if (D.NOB >= 1) write_internal(r.sub(47, 56), "(1F10.3)", {last});
    r.sub(57, 59) = "\",\"";
    if (D.NOB >= 1) write_internal(r.sub(60, 69), "(1F10.3)", {last - effect});
    r.sub(70, 72) = "\",\"";
    write_internal(r.sub(73, 82), "(1F10.3)", {effect});
    r.sub(83, 85) = "\",\"";
    if (D.NOB >= 2) write_internal(r.sub(86, 95), "(1F10.3)", {DATVAL.X(D.NOB - 1, ns)});
    r(96) = '"';
    append("LASTPULS.RPT", r.str());
}

// The header of a map: the three leading fields (the observation count is left out of the
// variance-change map) and the digits that number the observation cells.
void map_header(int32_t kind) {
    FChar<MAP_WIDTH>& h = W.line;
    h.blank();
    h.sub(1, 40) = MAP_HEAD;
    if (kind == VARIANCE_MAP) h.sub(22, 27) = "";
    for (int32_t i = 0; i < MAP_DIGIT_COPIES; ++i) h.sub(41 + 40 * i, 80 + 40 * i) = MAP_DIGITS;
    append(map_file(kind), h.str());
}

// The row of a kind with nev events; the cells show the flags of W.occ.
void map_row(int32_t kind, int32_t nev) {
    const DatsetRecord& D = DATSET;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    FChar<MAP_WIDTH>& r = W.line;
    r.blank();
    r.sub(1, 14) = csv_plain_field(D.CURNAM.sub(1, 14), 14);
    r(15) = ',';
    write_internal(r.sub(16, 18), "(I3)", {nev});
    r(21) = ',';
    write_internal(r.sub(22, 26), "(I5)", {kind <= KIND_COUNT ? D.NOB : ibreak});
    r(27) = ',';
    if (kind == VARIANCE_MAP) r.sub(22, 27) = "";  // as the map's header
    // For the intervention kinds the cells of the observations before a break come first,
    // so that a column counts observations of the data before the trim.
    const int32_t skip = kind <= KIND_COUNT ? ibreak - 1 : 0;
    const int32_t last = kind <= KIND_COUNT ? D.NOB + NDROPD : D.NOB + NDROPD - 1 + ibreak;
    const int32_t cells = (MAP_WIDTH - FIRST_CELL + 1) / 2;
    for (int32_t c = 1; c <= std::min(skip + std::max(last, 0), cells); ++c) {
        const int32_t t = c - skip;
        const int32_t col = FIRST_CELL + 2 * (c - 1);
        r(col) = t >= 1 && W.occ(t) == 1 ? '1' : ' ';
        r(col + 1) = ',';
    }
    append(map_file(kind), r.str());
}

}  // namespace

void THREECSV() {
    Trace t("THREECSV");
    log_line(" IN THREECSV ");
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite_list(UNITS.LOGU, {ITRIGGER(SW_NOAUX)});
    const DatsetRecord& D = DATSET;
    if (on(SW_ROLLING) || on(SW_NOAUX) || (D.NSERIE >= 1 && interval_series_name(D.SERNAM(1))) || MODE == 2 ||
        MODE == 3 || on(SW_NOCSV) || on(SW_AGG))
        return;
    CNTPAR();
    if (RUNCTL.INTERM != 0) return;

    // Without a cap from "NUMBINT.KVP" or "MININT.KVP" no ranked list is built.
    const Caps caps = read_caps();
    const int32_t ns = D.NSERIE;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);  // 1: no break
    bool last_pulse_done = false;
    for (int32_t kind = 1; kind <= VARIANCE_MAP; ++kind) {
        W.occ.fill(0);
        W.candidates.n = 0;
        int32_t nev = 0;
        if (const InterventionKind* mapped = kind_of_map(kind)) {
            for (int32_t k = 1; k <= ns - 1; ++k) {
                const FChar<22>& name = D.SERNAM(k);
                if (kind_of_name(name.str()) != mapped) continue;
                const int32_t n = observation_of(k);
                if (n < 1) continue;  // no observation to map
                ++nev;
                const int32_t pos = n + NDROPD;
                if (pos > MAP_WIDTH) return;
                W.occ(pos) = 1;
                const double effect = IMMODEL.IM_PAR(1, k);
                bool dropped = false;
                if (caps.min_effect && mapped->number != KIND_TREND && std::fabs(effect) < caps.mineff) {
                    --nev;
                    W.occ(pos) = 0;
                    dropped = true;
                }
                if (mapped->number == KIND_PULSE && on(SW_LASTPULS) && !last_pulse_done && pos == D.NOBIMP) {
                    last_pulse_record(k);
                    last_pulse_done = true;
                }
                if (!dropped && caps.list && kind == caps.selected) {
                    RankedList& c = W.candidates;
                    c.n = nev;
                    c.key(nev) = std::fabs(effect);
                    c.name(nev) = name;
                    c.value(nev) = DATVAL.X(n, ns);
                }
            }
        } else {
            if (ibreak > MAP_WIDTH) return;
            if (kind == PARAMETER_MAP) {
                if (D.NOB != D.NOBIMP) W.occ(ibreak) = 1;
                nev = ibreak > 1 ? 1 : 0;
            } else if (TSAYRES.GLSFLAG == 1) {
                nev = std::clamp(TSAYRES.NVCHG, 0, 10);
                for (int32_t i = 1; i <= nev; ++i) {
                    const int32_t pos = ibreak - 1 + std::abs(TSAYRES.IVCHG(i));
                    if (pos > MAP_WIDTH) return;
                    if (pos >= 1) W.occ(pos) = 1;
                }
            }
        }
        if (caps.list && kind == caps.selected && nev > 0) ranked_list(caps);
        if (!table_started(map_file(kind))) map_header(kind);
        if (nev > 0) map_row(kind, nev);
    }
}

}  // namespace qbx
