// The data file "FAST.DAT": writer, validating reader and plain readers.
//
// Every reader assembles the data set in a StagedData first and copies it into DATSET and
// DATVAL only once the file has been read whole, so a refused file never leaves a mixture
// of two data sets in the records (see datafile.h). The counts of the header are checked
// before anything else is read: more than 150 series or more than 10000 observations would
// overrun the records, and a file with more than 10000 observations per series cannot be
// cut without misaligning every series after the first.
#include "input/datafile.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/followed_file.h"
#include "foundation/messages.h"
#include "foundation/trace.h"
#include "input/daily_start.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

constexpr std::string_view kBadCopy = "FAST.BAD";
// RDA2's private unit, outside the allocator's pool, so that its open never takes over a
// file another routine holds on a pool unit.
constexpr int32_t kReaderUnit = UNIT_PLAIN_READER;

// The header is written "(5I10)" and read free-form: a value needs a blank before it, so it
// may take at most nine of its ten columns. Wider values would run into their left neighbour
// (or print as stars) and the file could not be read back.
constexpr int32_t kHeaderLowest = -99999999;
constexpr int32_t kHeaderHighest = 999999999;

// RDA1's own rewrite of the file (a reserved output name), as the call-site number of MAKD.
constexpr int32_t kSiteReservedName = 1;

// A data set as read from the file, before it is taken over into the records.
struct StagedData {
    int32_t NOB = 0;
    int32_t NSERIE = 0;
    int32_t IPERD = 0;
    int32_t IYEAR0 = 0;
    int32_t IPER0 = 0;
    FArray<int32_t, MAXSER> type{};
    FArray<FChar<22>, MAXSER> name{};
    std::vector<double> values;  // file order: all of series 1, then series 2, ...
};

// Outcome of reading the value section.
enum class ValuesRead { All, Short, NotANumber };

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

int read_header(int32_t iu, StagedData& s) {
    return uread_list(iu, {s.NOB, s.NSERIE, s.IPERD, s.IYEAR0, s.IPER0});
}

// The code that refuses the header's counts, 0 when they fit the records. When both counts
// are wrong the series count's code wins: a later failed test replaces an earlier one, as in
// the calendar checks.
int32_t count_refusal(const StagedData& s) {
    int32_t code = 0;
    if (s.NOB < 1) code = ERR_ZERO_OBSERVATIONS;
    if (s.NOB > MAXNOB) code = ERR_TOO_MANY_OBSERVATIONS;
    if (s.NSERIE < 1) code = ERR_ZERO_SERIES;
    if (s.NSERIE > MAXSER) code = ERR_TOO_MANY_SERIES;
    return code;
}

// The code that refuses a calendar the header cannot hold, 0 when every value fits: the
// periodicity's code, the first year's (below or above), the first period's; a later failed
// test replaces an earlier one, as in RDA1's calendar checks.
int32_t calendar_refusal(int32_t iperd, int32_t iyear0, int32_t iper0) {
    const auto fits = [](int32_t v) { return v >= kHeaderLowest && v <= kHeaderHighest; };
    int32_t code = 0;
    if (!fits(iperd)) code = ERR_PERIODICITY;
    if (iyear0 < kHeaderLowest) code = ERR_FIRST_YEAR;
    if (iyear0 > kHeaderHighest) code = ERR_YEAR_TOO_LARGE;
    if (!fits(iper0)) code = ERR_FIRST_PERIOD;
    return code;
}

// The code of a file that ends before the values its header counts: 1005 for a single series
// without a value, 1015 otherwise.
int32_t short_file_refusal(const StagedData& s) {
    return s.NSERIE == 1 && s.values.empty() ? ERR_ZERO_OBSERVATIONS : ERR_FEW_VALUES;
}

int read_types(int32_t iu, StagedData& s) {
    return uread(iu, "(200I1)", {InItem::ints(s.type.data(), s.NSERIE)});
}

int read_names(int32_t iu, StagedData& s) {
    for (int32_t k = 1; k <= s.NSERIE; ++k)
        if (const int st = uread(iu, "(200A)", {s.name(k)})) return st;
    return IO_OK;
}

// Reads up to NOB x NSERIE values, one free-form read each. With finite_only, a value must
// be a finite number: an infinity, a NaN and a null value (an empty field or a slash, which
// assign nothing) are refused as well as a field that does not read as a number. On a value
// that is not a number, bad is its position in file order.
ValuesRead read_values(int32_t iu, StagedData& s, bool finite_only, long& bad) {
    const long total = static_cast<long>(s.NOB) * s.NSERIE;
    s.values.clear();
    s.values.reserve(static_cast<std::size_t>(total));
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    for (long i = 1; i <= total; ++i) {
        double v = kUnset;  // stays NaN when the read assigns nothing
        const int st = uread_list(iu, {v});
        if (st == IO_END) return ValuesRead::Short;
        if (st != IO_OK || (finite_only && !std::isfinite(v))) {
            bad = i;
            return ValuesRead::NotANumber;
        }
        s.values.push_back(v);
    }
    return ValuesRead::All;
}

// Takes a staged data set over into DATSET and DATVAL; number_series sets ISERNO(k) := k.
void take_over(const StagedData& s, bool number_series) {
    DatsetRecord& d = DATSET;
    d.NOB = s.NOB;
    d.NSERIE = s.NSERIE;
    d.IPERD = s.IPERD;
    d.IYEAR0 = s.IYEAR0;
    d.IPER0 = s.IPER0;
    d.ITYPE(0) = s.NSERIE - 1;
    for (int32_t k = 1; k <= s.NSERIE; ++k) {
        d.ITYPE(k) = s.type(k);
        d.SERNAM(k) = s.name(k);
        if (number_series) d.ISERNO(k) = k;
    }
    d.ISERNO(0) = s.NSERIE;
    long j = 0;
    for (int32_t k = 1; k <= s.NSERIE; ++k) {
        for (int32_t t = 1; t <= s.NOB; ++t) {
            const double v = s.values[static_cast<std::size_t>(j)];
            ++j;
            DATVAL.XRAW(j) = v;
            DATVAL.X(t, k) = v;
        }
    }
}

// RDA1's take-over: the data set, the file-name stem and the copy of the output series.
void take_over_validated(const StagedData& s, int32_t lcurnm, const FChar<22>& curnam) {
    take_over(s, true);
    DATSET.LCURNM = lcurnm;
    DATSET.CURNAM = curnam;
    const long first = static_cast<long>(s.NSERIE - 1) * s.NOB;  // the output series in XRAW
    for (int32_t t = 1; t <= s.NOB; ++t) DATVAL.YWORK(t) = DATVAL.XRAW(first + t);
}

// The plain read shared by RDA2 and RDATA4, on an open unit: the IER code of the first
// problem, or 0 with the data set staged in s.
int32_t read_plain(int32_t iu, StagedData& s) {
    if (read_header(iu, s) != IO_OK) return ERR_DATA_FILE;
    if (const int32_t code = count_refusal(s)) return code;
    if (read_types(iu, s) != IO_OK) return ERR_MALFORMED_DATA;
    if (read_names(iu, s) != IO_OK) return ERR_FEW_NAMES;
    long bad = 0;
    switch (read_values(iu, s, false, bad)) {
    case ValuesRead::All:
        return 0;
    case ValuesRead::Short:
        return ERR_FEW_VALUES;
    case ValuesRead::NotANumber:
        return ERR_MALFORMED_DATA;
    }
    return ERR_MALFORMED_DATA;
}

// Characters removed from the output series' name: they would make awkward file names.
bool removed_from_output_name(char c) {
    switch (c) {
    case ' ':
    case '#':
    case '.':
    case '+':
    case ',':
    case '*':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

// Cleans the output series' name in place and returns its trimmed length: the characters
// above are removed from its first L (trimmed) characters and the rest closed up; a name
// that would be left empty is kept as it was.
int32_t clean_output_name(FChar<22>& name) {
    int32_t L = 0;
    LENTRM(name.str(), 22, L);
    std::string kept;
    for (int32_t c = 1; c <= L; ++c)
        if (!removed_from_output_name(name(c))) kept.push_back(name(c));
    if (!kept.empty()) {
        name = kept;
        LENTRM(name.str(), 22, L);
    }
    return L;
}

// The stem of the per-series file names taken from the output name of trimmed length L:
// its first L characters, at most 8 in run mode 0 (cut where no UTF-8 character is split).
void take_stem(const FChar<22>& name, int32_t L, int32_t& lcurnm, FChar<22>& curnam) {
    lcurnm = MODE == 0 && L > 8 ? static_cast<int32_t>(utf8_cut_length(name.str(), 8)) : L;
    curnam.blank();
    curnam.sub(1, lcurnm) = name.sub(1, lcurnm);
}

// The daily start-date test of an output name "__MMDDYY": such a series must not start
// after today. Sets IER 1009 for a later start, 2355 when the clock's year is 2000 or earlier.
void check_daily_start_date() {
    const FChar<22>& name = DATSET.SERNAM(DATSET.NSERIE);
    if (name.sub(1, 2) != std::string_view("__")) return;
    int32_t mm = 0, dd = 0, yy = 0;
    // A name whose date columns are not numbers carries no date.
    if (read_internal(name.sub(3, 4), "(I2)", {mm}) != IO_OK) return;
    if (read_internal(name.sub(5, 6), "(I2)", {dd}) != IO_OK) return;
    if (read_internal(name.sub(7, 8), "(I2)", {yy}) != IO_OK) return;

    int32_t kind = 2;
    DATESTMP(kind);
    int32_t month = 0, day = 0, year = 0;
    read_internal(DTSTAMP.sub(16, 17), "(I2)", {month});
    read_internal(DTSTAMP.sub(19, 20), "(I2)", {day});
    read_internal(DTSTAMP.sub(22, 25), "(I4)", {year});
    const int32_t y = year - 2000;
    if (y <= 0) {
        IER = ERR_DAILY_START;
        return;
    }
    const int32_t logu = UNITS.LOGU;
    log_text(" IN RDATA1 ");
    log_text(name.str());
    log_text(DTSTAMP.sub(16, 25));
    uwrite_list(logu, {yy, mm, dd});
    uwrite_list(logu, {y, month, day});
    if (daily_start_after({yy, mm, dd}, {y, month, day})) {
        log_text(" ZZZZZZZ");
        uwrite_list(logu, {DATSET.IPERD, DATSET.IPER0, DATSET.IYEAR0, int32_t{200}});
        IER = ERR_FIRST_PERIOD;
    }
}

}  // namespace

bool series_name_safe(std::string_view name) {
    const std::string_view t = trim_right(name);
    for (char c : t) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
    }
    // "." and ".." name directories; any name of dots alone makes hidden files.
    return t.empty() || t.find_first_not_of('.') != std::string_view::npos;
}

void MAKD(int32_t n) {
    Trace trace("MAKD", 5, 8, "(BN,I4)", {n});
    DatsetRecord& d = DATSET;
    if (d.NOB < 1 || d.NSERIE < 1) {
        IER = ERR_ZERO_OBSERVATIONS;
        return;
    }
    if (d.NSERIE > MAXSER) {
        IER = ERR_TOO_MANY_SERIES;
        return;
    }
    if (d.NOB > MAXNOB) {
        IER = ERR_TOO_MANY_OBSERVATIONS;
        return;
    }
    // A header that could not be read back is never written.
    if (const int32_t code = calendar_refusal(d.IPERD, d.IYEAR0, d.IPER0)) {
        IER = code;
        return;
    }
    // Written whole: a write that fails (a full disk) leaves the file as it was, never a
    // part of the new one that a later call would read as a shorter data set.
    if (const int32_t held = io_unit_of(kDataFile); held != 0) FILECLOSE(held, 0);
    // The engine's own data file carries its stamp from the moment it is in place: the stamp
    // follows the write from before its rename (a call killed between the two would leave a
    // file without its stamp, which the next call would take for the host's).
    if ((ROLLSET.IARRAY == 1 || ENTRY.host_data_file_kept == 1) && !followed_with_stamp(kDataFile))
        follow_with_stamp(kDataFile, ARRAY_DATA_STAMP);
    int32_t iu = 0;
    if (!open_pooled(iu, kDataFile, OpenedAs::Whole)) return;
    if (d.NSERIE == 1) d.ITYPE(1) = 0;

    int st = uwrite(iu, "(5I10)", {d.NOB, d.NSERIE, d.IPERD, d.IYEAR0, d.IPER0});
    if (st == IO_OK) st = uwrite(iu, "(200I1)", {OutItem::ints(&d.ITYPE(1), d.NSERIE)});
    for (int32_t k = 1; k <= d.NSERIE && st == IO_OK; ++k) {
        int32_t L = 0;
        LENTRM(d.SERNAM(k).str(), 22, L);
        if (k == d.NSERIE && L > 14) L = static_cast<int32_t>(utf8_cut_length(d.SERNAM(k).str(), 14));
        if (L < 1) L = 1;
        st = uwrite(iu, "(200A)", {d.SERNAM(k).sub(1, L)});
    }
    const long total = static_cast<long>(d.NOB) * d.NSERIE;
    for (long i = 1; i <= total && st == IO_OK; ++i) st = uwrite_list(iu, {DATVAL.XRAW(i)});
    FILECLOSE(iu, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;  // the file was not replaced: a disk that is full, say
    // While the host's own data file is kept aside, the engine's file in its place is stamped,
    // so that a call killed before it puts the host's file back leaves a file the next call
    // knows as the engine's.
    mark_array_data_file(ENTRY.host_data_file_kept == 1);
    // A stamp that could not be written took the data file with it: the call ends naming it.
    if (IER == 0 && !file_exists(kDataFile)) IER = ERR_FILE_NOT_WRITTEN;
}

namespace {

// The plain read shared by RDA2 and RDATA4: the file is read whole into a side copy, which
// replaces the records only when nothing failed. RDA2 reads on its own unit without an audit
// record and numbers the series afresh; RDATA4 opens an audited pool unit and keeps ISERNO.
void plain_read(bool audited) {
    int32_t iex = 0;
    FILEXIST(kDataFile, iex);
    if (iex != 1) {
        IER = ERR_NO_DATA_FILE_YET;
        return;
    }
    int32_t iu = kReaderUnit;
    if (audited) {
        if (!open_pooled(iu, kDataFile)) return;
    } else {
        KVPOPEN(iu, kDataFile);
    }
    StagedData s;
    const int32_t code = read_plain(iu, s);
    if (audited)
        FILECLOSE(iu, 0);
    else
        KVPCLOSE(iu, 0);
    if (code != 0) {
        IER = code;
        return;
    }
    take_over(s, !audited);
}

}  // namespace

void RDA2(int32_t n) {
    Trace trace("RDA2", 5, 8, "(I4)", {n});
    plain_read(false);
}

void RDATA4(int32_t n) {
    Trace trace("RDATA4", 7, 8, "(I2)", {n});
    plain_read(true);
}

void RDA1(int32_t n) {
    if (IER != 0) return;
    Trace trace("RDA1", 5, 8, "(10I4)", {n});
    StagedData s;
    int32_t lcurnm = 0;
    FChar<22> curnam;

    // A second pass reads the file that the first pass rewrote; it needs no rewrite itself.
    for (int pass = 1;; ++pass) {
        failure_handled(Boundary::Start);
        int32_t iex = 0;
        FILEXIST(kDataFile, iex);
        if (iex != 1) {
            IER = ERR_NO_DATA_FILE_YET;
            return;
        }
        int32_t iu = 0;
        if (!open_pooled(iu, kDataFile)) return;
        auto refuse = [&](int32_t code) {
            FILECLOSE(iu, 0);
            IER = code;
        };

        if (read_header(iu, s) != IO_OK) {
            FILECLOSE(iu, 0);
            FILECOPY(kDataFile, kBadCopy);  // for the user to inspect
            IER = ERR_DATA_FILE;                     // after the copy, whose open clears IER
            return;
        }
        if (const int32_t code = count_refusal(s)) return refuse(code);
        // A calendar that MAKD could not write back is refused before any rewrite, so the
        // file is never replaced by one that cannot be read.
        if (const int32_t code = calendar_refusal(s.IPERD, s.IYEAR0, s.IPER0)) {
            uwrite(UNITS.LOGU, "(A,3I12)",
                   {" FAST.DAT REFUSED: CALENDAR TOO WIDE FOR THE HEADER", s.IPERD, s.IYEAR0, s.IPER0});
            return refuse(code);
        }

        // Types: the output series is type 0 whatever its digit says; every input is tested.
        if (read_types(iu, s) != IO_OK) return refuse(ERR_MALFORMED_DATA);
        s.type(s.NSERIE) = 0;
        int32_t code = 0;
        for (int32_t k = 1; k <= s.NSERIE; ++k)
            if (s.type(k) < 0 || s.type(k) > 3) code = ERR_MALFORMED_DATA;
        if (code) return refuse(code);

        if (read_names(iu, s) != IO_OK) return refuse(ERR_FEW_NAMES);
        FChar<22>& out = s.name(s.NSERIE);
        const int32_t L = clean_output_name(out);
        // Names become parts of file names: refuse one that could leave the directory.
        for (int32_t k = 1; k <= s.NSERIE; ++k) {
            if (series_name_safe(s.name(k).str())) continue;
            uwrite(UNITS.LOGU, "(A,I4)", {" FAST.DAT REFUSED: UNSAFE NAME OF SERIES", k});
            return refuse(ERR_SERIES_NAME);
        }
        take_stem(out, L, lcurnm, curnam);
        bool rewrite = false;
        if (curnam.sub(1, lcurnm) == std::string_view("PRN")) {
            out.sub(1, 8) = "NOUSEPRN";
            rewrite = true;
        } else if (curnam.sub(1, lcurnm) == std::string_view("ERR")) {
            out.sub(1, 8) = "NOUSEERR";
            rewrite = true;
        }
        // The stem follows the new name, so that the re-read finds no reserved name.
        if (rewrite) take_stem(out, lentrm(out.str(), 22), lcurnm, curnam);

        long bad = 0;
        const ValuesRead vr = read_values(iu, s, true, bad);
        if (vr == ValuesRead::NotANumber) {
            const long k = (bad - 1) / s.NOB + 1;
            const long t = (bad - 1) % s.NOB + 1;
            uwrite(UNITS.LOGU, "(A,I6,A,I4)",
                   {" FAST.DAT REFUSED: NOT A NUMBER AT OBSERVATION", t, " OF SERIES", k});
            return refuse(ERR_MALFORMED_DATA);
        }
        // A file with fewer values than its header counts was cut short (a copy or a write
        // that stopped, maybe in the middle of a number): refused, one series or many, rather
        // than modelled as a shorter series it never held.
        if (vr == ValuesRead::Short) return refuse(short_file_refusal(s));
        if (rewrite) {
            if (pass > 1) return refuse(ERR_DATA_FILE);  // a file MAKD has just written reads back whole
            take_over_validated(s, lcurnm, curnam);  // MAKD writes from the records
            FILECLOSE(iu, 0);
            MAKD(kSiteReservedName);
            if (IER) return;
            continue;
        }
        FILECLOSE(iu, 0);
        break;
    }

    take_over_validated(s, lcurnm, curnam);
    DatsetRecord& d = DATSET;

    // The calendar. NOB and NSERIE were checked with the header.
    d.ITYPE(0) = d.NSERIE - 1;
    const int32_t code = calendar_code(d.IPERD, d.IYEAR0, d.IPER0);
    if (code != 0) {
        IER = code;
        set_error_detail(code, calendar_detail(code, d.IPERD, d.IYEAR0, d.IPER0, false));
    }
    const int32_t logu = UNITS.LOGU;
    uwrite_list(logu, {d.IPERD, d.IPER0, d.IYEAR0, int32_t{200}});
    if (code != 0) uwrite_list(logu, {d.IPERD, d.IPER0, d.IYEAR0, int32_t{200}});
    check_daily_start_date();
}

int32_t calendar_code(int32_t iperd, int32_t iyear0, int32_t iper0) {
    int32_t code = 0;
    const bool periodicity_ok = iperd >= 1 && iperd <= 200;
    if (!periodicity_ok) code = ERR_PERIODICITY;
    if (iyear0 < 1 || iyear0 > LAST_FIRST_YEAR) code = ERR_FIRST_YEAR;
    if (periodicity_ok && iperd != 1 && (iper0 < 0 || iper0 > iperd)) code = ERR_FIRST_PERIOD;
    return code;
}

std::string calendar_detail(int32_t code, int32_t iperd, int32_t iyear0, int32_t iper0, bool from_host) {
    const auto field = [&](int i, const char* what) {
        return (from_host ? "DATAPROP(" + std::to_string(i) + ") " : std::string("FAST.DAT HEADER ")) + what;
    };
    switch (code) {
        case ERR_PERIODICITY: return field(2, "PERIODICITY ") + std::to_string(iperd) + " NOT IN 1..200";
        case ERR_FIRST_YEAR:
            return field(3, "FIRST YEAR ") + std::to_string(iyear0) +
                   (iyear0 < 1 ? " BELOW 1" : " ABOVE " + std::to_string(LAST_FIRST_YEAR));
        case ERR_FIRST_PERIOD:
            return field(4, "FIRST PERIOD ") + std::to_string(iper0) + " NOT IN 0.." + std::to_string(iperd);
        default: return {};
    }
}

void mark_array_data_file(bool engine_wrote) {
    const std::string stamp = ROLLSET.IARRAY == 1 || engine_wrote ? FILESTAMP("FAST.DAT") : std::string();
    if (stamp.empty()) {
        follow_with_stamp("", "");
        FILEDEL(ARRAY_DATA_STAMP);
        return;
    }
    if (write_file_whole(ARRAY_DATA_STAMP, {stamp})) {
        // Every later write of the file in this call, by whichever step, stamps it again.
        follow_with_stamp("FAST.DAT", ARRAY_DATA_STAMP, stamp);
        return;
    }
    // Without its stamp the engine's data file would be taken for a host's by a later call:
    // it goes. The call ends with 2415, naming the stamp.
    follow_with_stamp("", "");
    FILEDEL(ARRAY_DATA_STAMP);
    FILEDEL("FAST.DAT");
}

DataFileRefusal data_file_refusal() {
    DataFileRefusal r;
    if (io_file_size(kDataFile) < 0) return r;  // no regular file: the road says what is missing
    const int32_t iu = kReaderUnit;
    if (io_open(iu, kDataFile) != IO_OK) {
        io_close(iu);
        return r;
    }
    StagedData s;
    r.code = [&]() -> int32_t {
        // An unreadable header is left to the reader, which keeps a copy for the user.
        if (read_header(iu, s) != IO_OK) return 0;
        if (const int32_t code = count_refusal(s)) return code;
        if (const int32_t code = calendar_refusal(s.IPERD, s.IYEAR0, s.IPER0)) return code;
        if (read_types(iu, s) != IO_OK) return ERR_MALFORMED_DATA;
        s.type(s.NSERIE) = 0;
        for (int32_t k = 1; k <= s.NSERIE; ++k)
            if (s.type(k) < 0 || s.type(k) > 3) return ERR_MALFORMED_DATA;
        if (read_names(iu, s) != IO_OK) return ERR_FEW_NAMES;
        clean_output_name(s.name(s.NSERIE));
        for (int32_t k = 1; k <= s.NSERIE; ++k)
            if (!series_name_safe(s.name(k).str())) return ERR_SERIES_NAME;
        long bad = 0;
        const ValuesRead vr = read_values(iu, s, true, bad);
        if (vr == ValuesRead::NotANumber) return ERR_MALFORMED_DATA;
        if (vr == ValuesRead::Short) return short_file_refusal(s);
        const int32_t code = calendar_code(s.IPERD, s.IYEAR0, s.IPER0);
        if (code != 0) r.detail = calendar_detail(code, s.IPERD, s.IYEAR0, s.IPER0, false);
        return code;
    }();
    io_close(iu);
    if (r.code == 0 && s.NSERIE >= 1 && s.NSERIE <= MAXSER) {
        r.periodicity = s.IPERD;
        r.output_name = std::string(s.name(s.NSERIE).str());
    }
    return r;
}

bool array_data_file_left() { return stamp_names_file(ARRAY_DATA_STAMP, "FAST.DAT"); }

}  // namespace qbx
