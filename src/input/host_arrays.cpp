// The host's arrays to the data set (MFDZ), step by step in the order the import needs:
// critical value of the output series, data rules on the host's arrays, types and stale work
// files, the history into XRAW, names and the two work files, "FAST.DAT", side files, the
// no-causal rule, user holidays, and the output series' host name given back.
//
// Within this routine IWNU, ISNU and NF are the host's DATAPROP(6), (7) and (8); the data
// set's copies are set from them as the import goes (IWNU after the work files, NF at the
// end), so that a count the entry point adjusted just before the call is the one used.
#include "input/host_arrays.h"

#include <cmath>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/earlier_hooks.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "input/export_files.h"
#include "input/future_values.h"
#include "input/series_deletion.h"
#include "input/series_names.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kRetainedCopy = "DATARET.RET";
constexpr std::string_view kLimitTable = "LIMITDBM.KVP";
constexpr std::string_view kLimitFile = "LIMITVAL.KVP";
constexpr std::string_view kLiteList = "QBEXLITE.KVP";
constexpr std::string_view kLiteCopy = "QBEXLITE.ZZZ";

// Fixed units: the critical-value file, and the per-series work files opened only to be
// deleted.
constexpr int32_t kLimitUnit = 1;

// Call-site numbers of this routine's calls of MAKD and DEL.
constexpr int32_t kSiteImport = 1;
constexpr int32_t kSiteNoCausal = 2;

// A magnitude at or below this counts as zero (zero inputs, smoothing), for data near 1 and
// near 100 as the routines below say; they carry it to the series' scale (host_scale).
constexpr double kZero = 1e-6;

// The scale of the host's values H(base + 1 .. base + n) as series_scale defines it (the
// median magnitude, or the largest for a series mostly of zeros).
double host_scale(const HostVec<double>& H, long base, long n) {
    if (n < 1) return 0.0;
    std::vector<double> v(static_cast<std::size_t>(n));
    for (long t = 1; t <= n; ++t) v[static_cast<std::size_t>(t - 1)] = H.get(base + t);
    return series_scale(FVec<const double>(v.data(), n), static_cast<int32_t>(n));
}

// The input names that count as user-supplied holiday inputs.
constexpr std::string_view kUserHolidays[] = {
    "M_CHRISTMAS",    "M_CINCODEMAYO", "M_GOODFRIDAY",   "M_FATHERSDAY",  "M_HALLOWEEN",  "JULY4TH",
    "M_JULY4TH",      "M_LABORDAY",    "M_MARTINLKING",  "M_MEMORIALDAY", "M_MOTHERSDAY", "M_NEWYEARS",
    "M_PRESIDENTSDA", "M_STPATRICKS",  "M_STVALENTINES", "M_THANKSGIVING", "M_VETERANSDAY",
};

// The host's counts, read once.
struct Counts {
    int32_t n;     // series, DATAPROP(1)
    int32_t nob;   // observations, DATAPROP(5)
    int32_t iwnu;  // future values per input, DATAPROP(6)
    int32_t isnu;  // retained values per series, DATAPROP(7)
    int32_t nf;    // forecasts, DATAPROP(8)
};

Counts host_counts(const HostArgsRecord& A) {
    const HostVec<int16_t> P = A.dataprop();
    return {P.get(1), P.get(5), P.get(6), P.get(7), P.get(8)};
}

// What the import holds open or has made, for the clean-up of an error.
struct WorkFiles {
    int32_t future_unit = 0;    // "DATAYOU.123" while open
    int32_t retained_unit = 0;  // "DATARET.123" while open
    bool retained_copy = false; // "DATARET.RET" made by this call
};

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// The code that refuses the host's counts or arrays, 0 when every array the counts say will
// be read is there and within its capacity.
int32_t count_refusal(const HostArgsRecord& A, const Counts& c) {
    if (c.n < 0 || c.nob < 0 || c.iwnu < 0 || c.isnu < 0 || c.nf < 0) return ERR_NEGATIVE_COUNT;
    if (c.n > MAXSER) return ERR_TOO_MANY_SERIES;
    if (c.nob > MAXNOB) return ERR_TOO_MANY_OBSERVATIONS;
    if (c.n == 0) return c.nob > 0 ? ERR_NO_SERIES : ERR_ZERO_OBSERVATIONS;
    if (c.nob == 0) return ERR_ZERO_OBSERVATIONS;
    if (c.n > 1 && (c.iwnu > QBX_MAX_FUTURE || c.nob + c.iwnu > MAXROW)) return ERR_FUTURE_COUNT;
    if (A.DATANAME == nullptr || A.DATATYPE == nullptr || A.HISTDATA == nullptr) return ERR_NULL_ARGUMENT;
    if (c.n > 1 && c.iwnu > 0 && A.FUTDATA == nullptr) return ERR_NULL_ARGUMENT;
    if (c.isnu > 0 && A.RETDATA == nullptr) return ERR_NULL_ARGUMENT;
    return 0;
}

// The host's name of series k (22 characters).
std::string_view host_name(const HostArgsRecord& A, int32_t k) { return A.name(k).str(); }

// A host name without its trailing blanks (and NULs).
std::string_view trimmed_host_name(std::string_view name) {
    return name.substr(0, static_cast<std::size_t>(lentrm(name, QBX_NAME_LEN)));
}

// The trimmed length of a host name, at most 8 in run mode 0 (fewer where the eighth byte
// would split a UTF-8 character).
int32_t name_length(std::string_view name, bool mode_zero = MODE == 0) {
    return static_cast<int32_t>(series_name_length(trimmed_host_name(name), mode_zero));
}

// True when the part of a host name that becomes the series' name holds a character that no
// file name may hold and that the cleaning does not replace: "\" or a control character.
bool unsafe_host_name(std::string_view name, bool mode_zero = MODE == 0) {
    const int32_t L = name_length(name, mode_zero);
    int32_t F = 0;
    FIRSTNB(name, QBX_NAME_LEN, F);
    for (int32_t c = F; c <= L; ++c) {
        const unsigned char u = static_cast<unsigned char>(name[static_cast<std::size_t>(c - 1)]);
        if (u == '\\' || u < 32 || u == 127) return true;
    }
    return false;
}

// The cleaned name of a series (cleaned_series_name of its trimmed host name, in run mode 0
// when MODE is 0). False for a blank result.
bool clean_name(std::string_view name, int32_t type, bool output, FChar<22>& clean) {
    clean.blank();
    const std::string cleaned = cleaned_series_name(trimmed_host_name(name), type, output, MODE == 0);
    if (cleaned.empty()) return false;
    clean = cleaned;
    return true;
}

// True for a name of exactly two characters beginning with "P": such an input is kept in
// logarithms.
bool log_input_name(std::string_view name) {
    return lentrm(name, static_cast<int32_t>(name.size())) == 2 && name[0] == 'P';
}

// Critical value of the output series from "LIMITDBM.KVP" into "LIMITVAL.KVP". Each line:
// the series' name in double quotes from column 1, one separator column, then the text of
// the critical-value record. The first line whose whole name equals the output's host name
// (trailing blanks aside) is taken: a line for "SAL" belongs to another series than "SALES",
// so a shorter name is no match. A line without a closing quote, or
// with an empty name, names no series and is passed over. The switch is on afterwards only
// when the critical-value file could be rewritten with that line.
void critical_value(const HostArgsRecord& A, const Counts& c) {
    if (ITRIGGER(SW_LIMITVAL) != 1) return;
    ITRIGGER(SW_LIMITVAL) = 0;
    int32_t iex = 0;
    FILEXIST(kLimitTable, iex);
    if (iex != 1) return;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return;
    SESAME(iu, kLimitTable);
    if (IER != 0) {  // the table is optional: a failed open only leaves the switch off
        FILECLOSE(iu, 0);
        failure_handled(Boundary::Optional);
        // The copy holds no value of this output.
        if constexpr (flavour::kLimitRequestCopiedAtStart) call_hook(kEarlierHooks.drop_limit_copy);
        return;
    }
    const std::string_view output = host_name(A, c.n);
    FChar<60> line;
    for (;;) {
        line.blank();
        if (uread(iu, "(200A)", {line}) != IO_OK) break;
        int32_t p = 0;  // the last double quote of columns 2 to 60
        for (int32_t col = 60; col >= 2 && p == 0; --col)
            if (line(col) == '"') p = col;
        if (p == 0) {
            log_text(" LIMITDBM.KVP LINE WITHOUT A CLOSING QUOTE PASSED OVER");
            continue;
        }
        const std::string_view name = trim_right(line.sub(2, p - 1));
        if (name.empty()) continue;
        if (!fchar_equal(name, output)) continue;
        const std::string_view text = p + 2 <= 60 ? line.sub(p + 2, 60) : std::string_view();
        int32_t exists = 0;
        FILEXIST(kLimitFile, exists);
        if (exists == 1) {
            KVPOPEN(kLimitUnit, kLimitFile);
            FChar<80> first;
            first.blank();
            if (uread(kLimitUnit, "(200A)", {first}) == IO_OK) {
                REWINDU(kLimitUnit);
                const bool written = uwrite(kLimitUnit, "(200A)", {first.sub(1, 30)}) == IO_OK &&
                                     uwrite(kLimitUnit, "(200A)", {text}) == IO_OK;
                if (written) ITRIGGER(SW_LIMITVAL) = 1;
            }
            KVPCLOSE(kLimitUnit, 0);
        }
        if (ITRIGGER(SW_LIMITVAL) != 1) log_text(" LIMITVAL.KVP COULD NOT BE REWRITTEN: NO CRITICAL VALUE THIS RUN");
        break;
    }
    FILECLOSE(iu, 0);
    // The earlier build checks the copy of "LIMITVAL.KVP" that its initialisation made before
    // this rewrite: the copy takes the output's own critical value, and goes when the table
    // gives the output none (it would hold another series' value).
    if constexpr (flavour::kLimitRequestCopiedAtStart) {
        if (file_exists("LIMITVAL.XXX")) {
            call_hook(kEarlierHooks.drop_limit_copy);
            if (ITRIGGER(SW_LIMITVAL) == 1) FILECOPY(kLimitFile, "LIMITVAL.XXX");
        }
    }
}

// An input whose history is zero (magnitude at most 1e-6 of its scale, series_scale: 1e-6 for
// an input near 1, whatever its units) at int(0.1 x NOB) or more of its observations, the
// product taken in single precision, becomes type 1. Only when the host gives future or
// retained values: without them a deterministic input would have no values after the history
// (its future would be taken as 0), so a stochastic input stays stochastic and is forecast from
// its own model.
void zero_inputs(const HostArgsRecord& A, const Counts& c) {
    if (c.iwnu == 0 && c.isnu == 0) return;
    const HostVec<int16_t> T = A.datatype();
    const HostVec<double> H = A.histdata();
    const int32_t z = INT(static_cast<double>(static_cast<float>(c.nob) * 0.1f));
    for (int32_t k = 1; k <= c.n - 1; ++k) {
        if (T.get(k) != 0 && T.get(k) != 2) continue;
        const long base = static_cast<long>(k - 1) * c.nob;
        const double zero = kZero * host_scale(H, base, c.nob);
        int32_t zeros = 0;
        for (long t = 1; t <= c.nob; ++t)
            if (std::fabs(H.get(base + t)) <= zero) ++zeros;
        if (zeros >= z) T.put(k, 1);
    }
}

// Without retained values, the history of every "P" input above 1e-21 of the input's largest
// magnitude (1e-21 for an input near 1, whatever its units) becomes its logarithm.
void log_inputs(const HostArgsRecord& A, const Counts& c) {
    if (c.isnu != 0 || c.n <= 1) return;
    const HostVec<double> H = A.histdata();
    for (int32_t k = 1; k <= c.n - 1; ++k) {
        if (!log_input_name(host_name(A, k))) continue;
        const long base = static_cast<long>(k - 1) * c.nob;
        double largest = 0.0;
        for (long t = 1; t <= c.nob; ++t) largest = std::fmax(largest, std::fabs(H.get(base + t)));
        const double floor = 1e-21 * largest;
        for (long t = 1; t <= c.nob; ++t) {
            const double v = H.get(base + t);
            if (v > floor) H.put(base + t, std::log(v));
        }
    }
}

// Smoothing of the output series with season length s: a zero (at most 1e-6 for data near
// 100, carried to the series' scale) among the first s values takes the value before it; a
// later zero takes the mean of the s values before it (values already replaced included). No
// season (s below 1) gives nothing to smooth.
void smooth_output(const HostArgsRecord& A, const Counts& c, int32_t s) {
    if (s < 1) return;
    const HostVec<double> H = A.histdata();
    const long base = static_cast<long>(c.n - 1) * c.nob;
    const double zero = kZero / 100.0 * host_scale(H, base, c.nob);
    for (long t = 2; t <= s && t <= c.nob; ++t)
        if (std::fabs(H.get(base + t)) <= zero) H.put(base + t, H.get(base + t - 1));
    for (long t = static_cast<long>(s) + 1; t <= c.nob; ++t) {
        if (std::fabs(H.get(base + t)) > zero) continue;
        double sum = 0.0;
        for (long i = t - s; i <= t - 1; ++i) sum += H.get(base + i) / s;
        H.put(base + t, sum);
    }
}

// Deletes the work files named by a series' host name (trimmed, at most 8 characters in run
// mode 0) with the extensions ".ARI", ".ORP" and ".QUE". A name that cannot be a file name
// of the working directory names no such file.
void delete_work_files(std::string_view name) {
    const int32_t L = name_length(name);
    if (L < 1) return;
    const std::string stem(name.substr(0, static_cast<std::size_t>(L)));
    if (!series_name_safe(stem)) return;
    for (const char* ext : {"ARI", "ORP", "QUE"}) delete_whole_name(series_file_name(stem, ext));
}

bool begins_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Types of the data set and stale work files. IER 1075 for an input of type 0 named "DYN..."
// or "M_DYN...".
void types_and_work_files(const HostArgsRecord& A, const Counts& c) {
    const HostVec<int16_t> T = A.datatype();
    const int32_t iperd = DATSET.IPERD;
    for (int32_t m = 1; m <= c.n; ++m) {
        const std::string_view name = host_name(A, m);
        if ((iperd == 7 || iperd == 5) && c.nob <= 365 && T.get(m) == 3) {
            DATSET.ITYPE(m) = 1;  // an event input of a short daily series; the host keeps 3
        } else {
            DATSET.ITYPE(m) = T.get(m);
            if (DATSET.ITYPE(m) != 1) delete_work_files(name);
        }
        if (begins_with(name, "DYN") || begins_with(name, "M_DYN")) {
            if (m < c.n && DATSET.ITYPE(m) == 0) {
                IER = ERR_DYNAMIC_TYPE;
                return;
            }
            T.put(m, 1);
            DATSET.ITYPE(m) = 1;
        }
    }
}

// True (with a run-log line naming the pair) when two series' cleaned names coincide: the
// names are cut (to 14 characters, or to 8 in run mode 0) and some characters made "_", so
// distinct host names can meet. Every reader of the work files and of the data file finds a
// series by its name, and would give both the first one's values.
bool same_cleaned_names(const HostArgsRecord& A, const Counts& c) {
    const HostVec<int16_t> T = A.datatype();
    FArray<FChar<22>, MAXSER> cleaned;
    for (int32_t k = 1; k <= c.n; ++k) {
        // A blank name is refused with the names themselves.
        if (!clean_name(host_name(A, k), T.get(k), k == c.n, cleaned(k))) continue;
        for (int32_t j = 1; j < k; ++j) {
            if (!(cleaned(j) == cleaned(k))) continue;
            uwrite(UNITS.LOGU, "(A,I4,A,I4,A,A)",
                   {" HOST ARRAYS REFUSED: SERIES", j, " AND", k, " SHARE THE NAME ", cleaned(k).trim()});
            return true;
        }
    }
    return false;
}

// Writes one future or retained value; with the "P" rule its logarithm (of value + shift).
// IER ERR_FUTURE_RETAINED_VALUE for a value that is not a finite number or has no logarithm.
bool write_value(int32_t iu, double v, bool logarithm, double shift, int32_t series, std::string_view what,
                 int32_t write_error) {
    if (logarithm) v = v + shift > 0.0 ? std::log(v + shift) : std::nan("");
    if (!std::isfinite(v)) {
        uwrite(UNITS.LOGU, "(A,A,A,I4)", {" HOST ARRAYS REFUSED: ", what, " VALUE NOT USABLE FOR SERIES", series});
        IER = ERR_FUTURE_RETAINED_VALUE;
        return false;
    }
    if (uwrite_list(iu, {v}) == IO_OK) return true;
    IER = write_error;
    return false;
}

// Names and work files: each series' cleaned name into SERNAM and (its first 20 characters)
// into the host's DATANAME; the future values of the inputs of type other than 0 and the
// retained values of every series into the open work files. blocks counts the future blocks.
void names_and_work_files(const HostArgsRecord& A, const Counts& c, WorkFiles& files, int32_t& blocks) {
    const HostVec<int16_t> T = A.datatype();
    const HostVec<double> F = A.futdata();
    const HostVec<double> R = A.retdata();
    long next_future = 0, next_retained = 0;
    blocks = 0;
    for (int32_t J = 1; J <= c.n; ++J) {
        FChar<22>& name = DATSET.SERNAM(J);
        if (!clean_name(host_name(A, J), T.get(J), J == c.n, name)) {
            uwrite(UNITS.LOGU, "(A,I4)", {" HOST ARRAYS REFUSED: BLANK NAME OF SERIES", J});
            IER = ERR_SERIES_NAME;
            return;
        }
        A.name(J).assign(name.sub(1, 20));
        if (c.isnu == c.nf && c.iwnu > c.isnu && c.iwnu != c.isnu + c.nf) {
            IER = ERR_FUTURE_EXCEEDS;
            return;
        }
        if (c.isnu > MAXISNU) {
            IER = ERR_TOO_MANY_RETAINED;
            return;
        }
        const bool logarithm = log_input_name(name.sub(1, 20));
        // Only inputs carry future values: the host packs them for the inputs alone.
        if (c.iwnu > 0 && J < c.n && DATSET.ITYPE(J) != 0) {
            if (uwrite(files.future_unit, "(200A)", {name}) != IO_OK) IER = ERR_FUTURE_VALUES_FILE;
            for (int32_t i = 1; i <= c.iwnu && IER == 0; ++i)
                write_value(files.future_unit, F.get(++next_future), logarithm, 0.0, J, "FUTURE",
                            ERR_FUTURE_VALUES_FILE);
            if (IER != 0) return;
            ++blocks;
        }
        for (int32_t i = 1; i <= c.isnu; ++i)
            if (!write_value(files.retained_unit, R.get(++next_retained), logarithm, 1.0, J, "RETAINED",
                             ERR_OPEN))
                return;
    }
}

// Rewrites the lite-model name list with each record as a 22-character field, through the
// copy "QBEXLITE.ZZZ", which is deleted afterwards.
void rewrite_lite_list() {
    int32_t iex = 0;
    FILEXIST(kLiteList, iex);
    if (iex != 1) return;
    FILECOPY(kLiteList, kLiteCopy);
    if (IER != 0) return;
    int32_t in = 0, out = 0;
    if (!open_pooled(in, kLiteCopy)) return;
    if (!open_pooled(out, kLiteList)) {
        FILECLOSE(in, 1);
        return;
    }
    FChar<22> record;
    for (;;) {
        record.blank();
        if (uread(in, "(200A)", {record}) != IO_OK) break;
        uwrite(out, "(200A)", {record});
    }
    FILECLOSE(out, 0);
    FILECLOSE(in, 1);
}

// The summary files of intraday data (p = 48 or 24 periods a day) from the first series of
// the host's history: day sums of the whole days, which also overwrite the first places of
// YWORK.
void intraday_summaries(const HostArgsRecord& A, const Counts& c, int32_t p) {
    const HostVec<double> H = A.histdata();
    const int32_t days = c.nob / p;
    for (int32_t d = 1; d <= days; ++d) {
        double sum = 0.0;
        for (long t = static_cast<long>(d - 1) * p + 1; t <= static_cast<long>(d) * p; ++t) sum += H.get(t);
        DATVAL.YWORK(d) = sum;
    }
    const bool half_hours = p == 48;
    const int32_t week = 7 * p;
    auto text = [](int32_t iu, std::string_view s) { uwrite(iu, "(200A)", {s}); };
    auto number = [](int32_t iu, int32_t v) { uwrite_list(iu, {v}); };

    int32_t iu = 0;
    if (!open_pooled(iu, half_hours ? "DAILYSUM.48U" : "DAILYSUM.24U")) return;
    for (const char* s : {"0", "0", "0", "1"}) text(iu, s);
    number(iu, 7);
    text(iu, "1");
    text(iu, "1");
    number(iu, days);  // the number of day sums that follow
    text(iu, half_hours ? "28" : "0");
    text(iu, "0");
    number(iu, 28);
    for (int32_t d = 1; d <= days; ++d) uwrite_list(iu, {DATVAL.YWORK(d)});
    FILECLOSE(iu, 0);

    if (!open_pooled(iu, half_hours ? "DAILYSUM.48C" : "DAILYSUM.24C")) return;
    for (const char* s : {"0", "0", "0", "2"}) text(iu, s);
    number(iu, DATSET.IPERD);
    text(iu, "1");
    text(iu, "1");
    number(iu, c.nob);
    number(iu, week);
    text(iu, "0");
    number(iu, week);
    for (int32_t d = 1; d <= days; ++d)
        for (int32_t k = 1; k <= p; ++k) uwrite_list(iu, {DATVAL.YWORK(d)});
    for (long t = 1; t <= c.nob; ++t) uwrite_list(iu, {H.get(t)});
    for (int32_t k = 1; k <= week; ++k) uwrite_list(iu, {99.99f});
    FILECLOSE(iu, 0);
}

// True for the user-supplied holiday inputs, compared on their first 14 characters.
bool user_holiday_name(std::string_view name) {
    const std::string_view head = name.substr(0, name.size() < 14 ? name.size() : 14);
    for (std::string_view h : kUserHolidays)
        if (fchar_equal(head, h.substr(0, h.size() < 14 ? h.size() : 14))) return true;
    return false;
}

// The no-causal rule: the output series alone is modelled; every input is removed from the
// last down to the first and "FAST.DAT" is written again.
void no_causal(const HostArgsRecord& A) {
    A.objectives().put(1, 0);
    DATSET.IWNU = 0;
    DATSET.ISNU = 0;
    FILEDEL(kFutureFile);
    FILEDEL(kRetainedFile);
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        DEL(k, DATSET.SERNAM.view(), kSiteNoCausal);
        if (IER != 0) return;
    }
    MAKD(kSiteNoCausal);
}

// The import proper; stops at the first error with IER set.
void import(const HostArgsRecord& A, const Counts& c, WorkFiles& files) {
    if (const int32_t code = count_refusal(A, c)) {
        IER = code;
        return;
    }
    // Names become file names: one that no cleaning makes safe is refused before any file
    // is touched.
    for (int32_t k = 1; k <= c.n; ++k) {
        if (!unsafe_host_name(host_name(A, k))) continue;
        uwrite(UNITS.LOGU, "(A,I4)", {" HOST ARRAYS REFUSED: UNSAFE NAME OF SERIES", k});
        IER = ERR_SERIES_NAME;
        return;
    }
    DATSET.NSERIE = c.n;
    DATSET.NOB = c.nob;
    DATSET.IPERD = A.dataprop().get(2);

    critical_value(A, c);
    FChar<22> output_name;  // the output series' name as the host passed it
    output_name = host_name(A, c.n);
    FILEDEL(kFutureFile);
    FILEDEL(kRetainedFile);
    zero_inputs(A, c);
    log_inputs(A, c);

    int32_t smoothy = 0;
    if (ITRIGGER(SW_SMOOTHY) == 1) FILEXIST("SMOOTHY.KVP", smoothy);
    if (smoothy == 1 && c.n >= 2) {
        smooth_output(A, c, DATSET.IPERD);
    } else if (ITRIGGER(SW_INTERP) == 1) {
        int32_t filled = 0;
        INTERP(A.histdata(), A.dataprop(), filled);
    }
    // Plots of data neither smoothed nor interpolated go without their scale line.
    if (ITRIGGER(SW_SMOOTHY) != 1 && ITRIGGER(SW_INTERP) != 1) NOPLTSCL = 1;
    ROLLSET.IARRAY = 1;

    types_and_work_files(A, c);
    if (IER != 0) return;

    const HostVec<int16_t> P = A.dataprop();
    DATSET.IPERD = P.get(2);
    DATSET.IYEAR0 = P.get(3);
    DATSET.IPER0 = P.get(4);
    DATSET.NOB = c.nob;
    const HostVec<double> H = A.histdata();
    const long values = static_cast<long>(c.nob) * c.n;
    for (long i = 1; i <= values; ++i) DATVAL.XRAW(i) = H.get(i);

    if (same_cleaned_names(A, c)) {
        IER = ERR_SERIES_NAME;
        return;
    }
    if (c.iwnu != 0 && !open_pooled(files.future_unit, kFutureFile)) return;
    if (c.isnu != 0 && !open_pooled(files.retained_unit, kRetainedFile)) return;
    int32_t blocks = 0;
    names_and_work_files(A, c, files, blocks);
    if (IER != 0) return;

    DATSET.IWNU = c.iwnu;
    if (files.retained_unit != 0) {
        FILECLOSE(files.retained_unit, 0);
        files.retained_unit = 0;
    }
    MAKD(kSiteImport);
    if (IER != 0) return;
    if (c.iwnu != 0) {
        FILECLOSE(files.future_unit, blocks == 0 ? 1 : 0);
        files.future_unit = 0;
        if (blocks > 0) GETWU4();
        if (IER != 0) return;
    }

    if (c.iwnu == 0 && c.n > 1 && c.nf > 0 && ITRIGGER(SW_RETAINED) == 0 && ITRIGGER(SW_ROLLING) == 0)
        for (int32_t k = 1; k <= c.n - 1; ++k) DATSET.ITYPE(k) = 0;
    if (MODE == 0) {
        rewrite_lite_list();
        if (IER != 0) return;
    }

    DATSET.NF = c.nf;
    if (c.iwnu == 0 && c.isnu > 0) {
        files.retained_copy = true;
        FILECOPY(kRetainedFile, kRetainedCopy);
        if (IER != 0) return;
    }

    if (DATSET.IPERD == 48 || DATSET.IPERD == 24) {
        intraday_summaries(A, c, DATSET.IPERD);
        if (IER != 0) return;
    }

    DATSET.ITYPE(0) = DATSET.NSERIE - 1;
    if (ITRIGGER(SW_NOCAUSAL) == 1 && DATSET.NSERIE > 1) {
        no_causal(A);
        if (IER != 0) return;
    }

    if (ITRIGGER(SW_NOHOLDUM) == 0)
        for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k)
            if (user_holiday_name(DATSET.SERNAM(k).str())) ITRIGGER(SW_NOHOLDUM) = 1;

    // The output series' name as the host passed it: in the data set's last slot (after the
    // no-causal rule the only one), and in the host's slot of the output series.
    DATSET.SERNAM(DATSET.NSERIE) = output_name;
    A.name(c.n).assign(output_name.str());
}

// After an error: nothing open, and no work file of this call left behind.
void abandon(WorkFiles& files) {
    if (files.future_unit != 0) FILECLOSE(files.future_unit, 1);
    if (files.retained_unit != 0) FILECLOSE(files.retained_unit, 1);
    files.future_unit = files.retained_unit = 0;
    FILEDEL(kFutureFile);
    FILEDEL(kRetainedFile);
    if (files.retained_copy) FILEDEL(kRetainedCopy);
}

}  // namespace

void delete_series_work_files(std::string_view name) { delete_work_files(name); }

int32_t host_name_refusal(const HostArgsRecord& A, int32_t n, bool mode_zero) {
    for (int32_t k = 1; k <= n; ++k)
        if (unsafe_host_name(host_name(A, k), mode_zero)) return k;
    // A name's cleaning depends on its type only for a name that keeps more than 14
    // characters (an input of type 1 keeps them), and the import may retype an input: two
    // names are taken for one only where the type cannot tell them apart.
    const auto cleaned = [&](int32_t k, int32_t type) {
        return cleaned_series_name(trimmed_host_name(host_name(A, k)), type, k == n, mode_zero);
    };
    std::vector<std::string> names(static_cast<std::size_t>(n) + 1);
    for (int32_t k = 1; k <= n; ++k) {
        names[static_cast<std::size_t>(k)] = cleaned(k, 0);
        if (names[static_cast<std::size_t>(k)].empty()) return k;
        if (cleaned(k, 1) != names[static_cast<std::size_t>(k)]) names[static_cast<std::size_t>(k)].clear();
    }
    for (int32_t k = 2; k <= n; ++k) {
        const std::string& name = names[static_cast<std::size_t>(k)];
        if (name.empty()) continue;
        for (int32_t j = 1; j < k; ++j)
            if (names[static_cast<std::size_t>(j)] == name) return k;
    }
    return 0;
}

void MFDZ(int32_t KODE, HostArgsRecord& A, int32_t NAMELEN) {
    Trace trace("MFDZ", 5, 6, "(I2)", {KODE});
    WorkFiles files;
    const Counts c = host_counts(A);
    if (NAMELEN != QBX_NAME_LEN) {
        IER = ERR_SERIES_NAME;
        return;
    }
    import(A, c, files);
    if (IER != 0) abandon(files);
}

}  // namespace qbx
