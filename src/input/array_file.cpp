// The array-interface file reader RDA3 and the stamp that tells the engine's own copies of
// "ARRAY.API" from a host's.
//
// The reader reads the file twice: a first pass takes the codes, counts and types and checks
// them (the counts against the host's arrays, the calendar and the types as the data file's
// reader checks them), so that nothing is written into the host's arrays before the file is
// known to fit them; the second pass reads the whole file into the host's arrays.
#include "input/array_file.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/daily_start.h"
#include "input/datafile.h"
#include "input/host_arrays.h"
#include "input/series_names.h"
#include "records/datset.h"
#include "records/host_inputs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kArrayFile = "ARRAY.API";
constexpr std::string_view kArrayFileLower = "array.api";

constexpr int32_t kErrNoSeriesCode = ERR_ARRAY_FILE_NO_SERIES;
// The entry point's codes for the same faults of the host's own counts.
// SESAME's code for a file that cannot be opened.
// Observations plus forecasts above the rows a series may hold.
constexpr int32_t kTooManyRows = 16;
constexpr int32_t kMaxObsPlusForecasts = 10000;

// A history record: up to 251 characters, and the blank test looks at its first 60.
constexpr std::size_t kRecordLength = 251;
constexpr std::size_t kBlankColumns = 60;
constexpr int32_t kNameColumns = 18;

// Error locations the reader hands the entry point.
constexpr int32_t kLocationFuture = 102;
constexpr int32_t kLocationRetained = 103;

enum class Got { Value, End, Bad };

// One free-format integer record. A record that holds no value (a slash, a null value) or a
// value outside the 16-bit fields of the host is Bad.
Got read_integer(int32_t u, int32_t& v) {
    constexpr int32_t none = std::numeric_limits<int32_t>::min();
    int32_t x = none;
    const int st = uread_list(u, {x});
    if (st == IO_END) return Got::End;
    if (st != IO_OK || x == none || x < -32768 || x > 32767) return Got::Bad;
    v = x;
    return Got::Value;
}

// One free-format real record; a record that holds no finite number is Bad.
Got read_real(int32_t u, double& v) {
    double x = std::numeric_limits<double>::quiet_NaN();
    const int st = uread_list(u, {x});
    if (st == IO_END) return Got::End;
    if (st != IO_OK || !std::isfinite(x)) return Got::Bad;
    v = x;
    return Got::Value;
}

// One history record by the file's own rules: blank in its first 60 characters is 0; else
// the first comma is the decimal point and further commas are dropped.
Got read_history_value(int32_t u, FChar<kRecordLength>& rec, double& v) {
    const int st = uread(u, "(A)", {rec});
    if (st == IO_END) return Got::End;
    if (st != IO_OK) return Got::Bad;
    bool blank = true;
    for (std::size_t i = 0; i < kBlankColumns && blank; ++i) blank = rec.c[i] == ' ';
    if (blank) {
        v = 0.0;
        return Got::Value;
    }
    char text[kRecordLength];
    std::size_t n = 0;
    bool comma_seen = false;
    for (char ch : rec.str()) {
        if (ch == ',') {
            if (comma_seen) continue;
            comma_seen = true;
            ch = '.';
        }
        text[n++] = ch;
    }
    double x = std::numeric_limits<double>::quiet_NaN();
    if (read_list_internal(std::string_view(text, n), {x}) != IO_OK || !std::isfinite(x)) return Got::Bad;
    v = x;
    return Got::Value;
}

bool begins_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool dynamic_name(std::string_view name) { return begins_with(name, "DYN") || begins_with(name, "M_DYN"); }

// The file to read: "ARRAY.API", unless it is missing or, on a call's first pass, is still
// the copy an earlier call left (then the host's "array.api"). This call's own copy of the
// host's "ARRAY.APP" carries the stamp too, and is read.
std::string_view array_file_name() {
    if (file_exists(kArrayFile) &&
        (ROLLSET.IPASS > 0 || ENTRY.array_file_copied == 1 || !engine_array_file_left()))
        return kArrayFile;
    return kArrayFileLower;
}

// The codes and counts of the file's first eleven records.
struct Head {
    int32_t obj[3];
    int32_t prop[8];
    int32_t n() const { return prop[0]; }
    int32_t nob() const { return std::abs(prop[4]); }
    int32_t iwnu() const { return prop[5]; }
    int32_t isnu() const { return prop[6]; }
    int32_t nf() const { return prop[7]; }
    int32_t iperd() const { return prop[1]; }
    int32_t iyear0() const { return prop[2]; }
    int32_t iper0() const { return prop[3]; }
};

// The types of the series as the file gives them.
using Types = std::array<int32_t, MAXSER>;

// Reads the eleven records; the first period is at least 1. False with IER set when one
// cannot be read.
bool read_head(int32_t u, Head& h) {
    for (int32_t i = 0; i < 11; ++i) {
        int32_t& v = i < 3 ? h.obj[i] : h.prop[i - 3];
        const Got g = read_integer(u, v);
        if (g == Got::Value) continue;
        IER = g == Got::End ? ERR_ARRAY_FILE_SHORT : ERR_ARRAY_FILE_VALUE;
        return false;
    }
    if (h.prop[3] < 1) h.prop[3] = 1;
    return true;
}

// The refusals of the counts, in order; 0 when they fit the data set and the host's arrays.
int32_t refusal(const HostArgsRecord& A, const Head& h) {
    // With a single series the future values do not count.
    const int32_t iwnu = h.n() == 1 ? 0 : h.iwnu();
    if (h.nob() + h.nf() > kMaxObsPlusForecasts) return kTooManyRows;
    if (h.isnu() > MAXISNU) return ERR_TOO_MANY_RETAINED;
    if (h.n() > MAXSER) return ERR_TOO_MANY_SERIES;
    if (h.nob() > MAXNOB) return ERR_TOO_MANY_OBSERVATIONS;
    if (h.isnu() == h.nf() && iwnu > h.isnu() && iwnu != h.isnu() + h.nf()) return ERR_FUTURE_EXCEEDS;
    // The capacities of the host's arrays, as the host's own counts are held to them.
    if (h.n() < 0 || h.iwnu() < 0 || h.isnu() < 0 || h.nf() < 0) return ERR_NEGATIVE_COUNT;
    if (h.n() == 0) return kErrNoSeriesCode;
    if (h.n() > 1 && (h.iwnu() > QBX_MAX_FUTURE || h.nob() + h.iwnu() > MAXROW)) return ERR_FUTURE_COUNT;
    if (A.OBJECTIVES == nullptr || A.DATAPROP == nullptr || A.DATANAME == nullptr || A.DATATYPE == nullptr)
        return ERR_NULL_ARGUMENT;
    if (h.nob() > 0 && A.HISTDATA == nullptr) return ERR_NULL_ARGUMENT;
    if (h.n() > 1 && h.iwnu() > 0 && A.FUTDATA == nullptr) return ERR_NULL_ARGUMENT;
    if (h.isnu() > 0 && A.RETDATA == nullptr) return ERR_NULL_ARGUMENT;
    // The calendar, as the data file's reader tests it.
    return calendar_code(h.iperd(), h.iyear0(), h.iper0());
}

// The names (passed over) and the types that follow the counts. False with IER set when one
// cannot be read.
bool read_types(int32_t u, int32_t n, Types& types) {
    FChar<200> raw;
    for (int32_t k = 1; k <= n; ++k) {
        const int st = uread(u, "(200A)", {raw});
        if (st == IO_OK) continue;
        IER = st == IO_END ? ERR_ARRAY_FILE_SHORT : ERR_ARRAY_FILE_VALUE;
        return false;
    }
    for (int32_t k = 1; k <= n; ++k) {
        const Got g = read_integer(u, types[static_cast<std::size_t>(k - 1)]);
        if (g == Got::Value) continue;
        IER = g == Got::End ? ERR_ARRAY_FILE_SHORT : ERR_ARRAY_FILE_VALUE;
        return false;
    }
    return true;
}

// The type test of the data file's reader: an input of a type other than 0 to 3. The output
// series' type has its own code, given once the file has been read.
int32_t type_refusal(int32_t n, const Types& types) {
    for (int32_t k = 1; k <= n - 1; ++k) {
        const int32_t t = types[static_cast<std::size_t>(k - 1)];
        if (t < 0 || t > 3) return ERR_MALFORMED_DATA;
    }
    return 0;
}

// CURNAM and LCURNM from the output series' name, for the host's error report.
void name_the_output(const HostArgsRecord& A) {
    DATSET.CURNAM = A.name(DATSET.NSERIE).str();
    DATSET.LCURNM = static_cast<int32_t>(DATSET.CURNAM.len_trim());
}

// Cleans a name as read (22 characters) into the host's name slot k: "CON" for the output
// series becomes "CONN"; each blank # . , * / ? among the first 18 characters becomes "_".
// False for a blank name.
bool clean_name(const HostArgsRecord& A, int32_t k, bool output, std::string_view raw) {
    FChar<QBX_NAME_LEN> name;
    name = raw;
    int32_t L = static_cast<int32_t>(name.len_trim());
    if (output && name.trim() == "CON") {
        name = "CONN";
        L = 4;
    }
    if (L == 0) return false;
    if (L > kNameColumns) L = kNameColumns;
    for (int32_t i = 1; i <= L; ++i) {
        if (replaced_in_series_name(name(i))) name(i) = '_';
    }
    A.name(k).assign(name.str().substr(0, static_cast<std::size_t>(L)));
    return true;
}

// The start-date test of a dated daily output name ("__MMDDYY"): false with IER set when its
// year cannot be a daily start or its date lies after today.
bool daily_start_date_ok(std::string_view name) {
    if (!begins_with(name, "__")) return true;
    int32_t mm = 0, dd = 0, yy = 0;
    if (read_internal(name.substr(2, 2), "(I2)", {mm}) != IO_OK) return true;
    if (read_internal(name.substr(4, 2), "(I2)", {dd}) != IO_OK) return true;
    if (read_internal(name.substr(6, 2), "(I2)", {yy}) != IO_OK) return true;
    uwrite(UNITS.LOGU, "(200A)", {" IN RDATA3 "});
    uwrite_list(UNITS.LOGU, {yy});
    if (yy <= 0 || yy > 30) {
        uwrite(UNITS.LOGU, "(200A)", {" BAD LEAVE IN RDATA3 "});
        IER = ERR_DAILY_START;
        return false;
    }
    int32_t year = 0, month = 0, day = 0;
    TODAYDT(year, month, day);
    const int32_t y = year - 2000;
    uwrite(UNITS.LOGU, "(200A)", {" AFTER VALID 1 "});
    uwrite_list(UNITS.LOGU, {y, month, day});
    if (daily_start_after({yy, mm, dd}, {y, month, day})) {
        uwrite(UNITS.LOGU, "(200A)", {" SET 1009 SWITCH AT A3 IN RDATA3"});
        uwrite_list(UNITS.LOGU, {DATSET.IPERD, DATSET.IPER0, DATSET.IYEAR0, 200});
        IER = ERR_FIRST_PERIOD;
        return false;
    }
    return true;
}

// An event input: two values of 1 (within 1e-6) one to six positions apart, the later at
// position 7 or after.
bool close_events(const HostVec<double>& H, long base, int32_t nob) {
    long last_one = -1000;
    for (long t = 1; t <= nob; ++t) {
        if (std::fabs(H.get(base + t) - 1.0) > 1e-6) continue;
        if (t >= 7 && t - last_one <= 6) return true;
        last_one = t;
    }
    return false;
}

enum class Pass { Done, Retry };

// One read of the whole file. Retry when the history ended early and a retry is allowed.
Pass read_array_file(HostArgsRecord& A, int32_t& IERLOC, bool retry_allowed) {
    // Codes and counts, checked before anything is written.
    const std::string_view file = array_file_name();
    if (!file_exists(file)) {
        // An open would make an empty file of that name: the open's error, and no file.
        uwrite(UNITS.LOGU, "(200A)", {" NEITHER ARRAY.API NOR array.api EXISTS"});
        IER = ERR_OPEN;
        return Pass::Done;
    }
    int32_t u = 0;
    if (!open_pooled(u, file)) return Pass::Done;
    Head h{};
    Types first_types{};
    int32_t code = 0;
    bool read_whole = read_head(u, h);
    if (read_whole) code = refusal(A, h);
    if (read_whole && code == 0) read_whole = read_types(u, h.n(), first_types);
    if (read_whole && code == 0) code = type_refusal(h.n(), first_types);
    FILECLOSE(u, 0);
    if (!read_whole) return Pass::Done;
    if (code != 0) {
        IER = code;
        return Pass::Done;
    }
    const int32_t n = h.n();
    const int32_t nob = h.nob();
    const bool latest_first = h.prop[4] < 0;
    DATSET.NOB = nob;
    DATSET.NSERIE = n;

    // The whole file, into the host's arrays. A file whose counts or types changed since they
    // were checked is refused.
    if (!open_pooled(u, file)) return Pass::Done;
    Head again{};
    if (!read_head(u, again) || std::memcmp(&again, &h, sizeof h) != 0) {
        if (IER == 0 || IER == ERR_ARRAY_FILE_VALUE) IER = ERR_ARRAY_FILE_SHORT;
        FILECLOSE(u, 0);
        return Pass::Done;
    }
    for (int32_t i = 1; i <= 3; ++i) A.objectives().put(i, static_cast<int16_t>(h.obj[i - 1]));
    for (int32_t i = 1; i <= 8; ++i) A.dataprop().put(i, static_cast<int16_t>(h.prop[i - 1]));
    DATSET.IPERD = h.prop[1];

    if (!(IENGIN == 1 || DATSET.ISNU == 0 || IPRESET == 51 || IPRESET == 52)) DATSET.NF = h.nf();
    RUNCTL.IFORE = DATSET.NF > 0 ? 1 : 0;

    DATSET.NOB = nob;
    DATSET.NSERIE = n;
    DATSET.ISERNO(0) = n;

    // Names.
    FChar<200> raw;
    for (int32_t k = 1; k <= n; ++k) {
        DATSET.ISERNO(k) = k;
        raw.blank();
        const int st = uread(u, "(200A)", {raw});
        if (st != IO_OK) {
            IER = st == IO_END ? ERR_ARRAY_FILE_SHORT : ERR_ARRAY_FILE_VALUE;
            FILECLOSE(u, 0);
            return Pass::Done;
        }
        const std::string_view as_read = raw.str().substr(0, QBX_NAME_LEN);
        if (k == n) HOSTNAME = as_read;
        if (!clean_name(A, k, k == n, as_read)) {
            IER = ERR_SERIES_NAME;
            FILECLOSE(u, 0);
            return Pass::Done;
        }
    }

    // Types. The output series must be type 0; the reading goes on, and the call ends after.
    const HostVec<int16_t> T = A.datatype();
    for (int32_t k = 1; k <= n; ++k) {
        int32_t type = 0;
        const Got g = read_integer(u, type);
        if (g != Got::Value || type != first_types[static_cast<std::size_t>(k - 1)]) {
            IER = g == Got::Bad ? ERR_ARRAY_FILE_VALUE : ERR_ARRAY_FILE_SHORT;
            FILECLOSE(u, 0);
            return Pass::Done;
        }
        const std::string_view name = A.name(k).str();
        if ((DATSET.IPERD == 7 || DATSET.IPERD == 5) && nob <= 730 && type == 3 && !dynamic_name(name)) type = 1;
        T.put(k, static_cast<int16_t>(type));
        DATSET.ITYPE(k) = type;
    }
    const bool output_typed = DATSET.ITYPE(n) != 0;
    for (int32_t k = 1; k <= n; ++k)
        if (DATSET.ITYPE(k) != 1) delete_series_work_files(A.name(k).str());

    // History, series after series (each latest first when the count was negative).
    const HostVec<double> H = A.histdata();
    keep_host_history(static_cast<long>(n) * nob);
    FChar<kRecordLength> rec;
    for (int32_t k = 1; k <= n; ++k) {
        const long base = static_cast<long>(k - 1) * nob;
        for (int32_t i = 1; i <= nob; ++i) {
            double v = 0.0;
            const Got g = latest_first ? read_real(u, v) : read_history_value(u, rec, v);
            if (g == Got::Bad) {
                IER = ERR_ARRAY_FILE_VALUE;
                FILECLOSE(u, 0);
                return Pass::Done;
            }
            if (g == Got::End) {
                FILECLOSE(u, 0);
                if (retry_allowed) return Pass::Retry;
                IER = ERR_ARRAY_OBSERVATIONS;
                name_the_output(A);
                A.set_result(ERR_ARRAY_OBSERVATIONS);
                return Pass::Done;
            }
            H.put(latest_first ? base + nob - i + 1 : base + i, v);
        }
    }

    if (!daily_start_date_ok(A.name(n).str())) {
        FILECLOSE(u, 0);
        return Pass::Done;
    }
    // The count read, before the interpolation reads it.
    A.dataprop().put(5, static_cast<int16_t>(nob));
    DATSET.NOB = nob;
    if (ITRIGGER(SW_INTERP) == 1) {
        int32_t filled = 0;
        INTERP(H, A.dataprop(), filled);
    }

    // Future values of the typed inputs, packed in reading order.
    const HostVec<double> F = A.futdata();
    keep_host_future(static_cast<long>(n - 1) * h.iwnu());
    long next = 0;
    for (int32_t k = 1; k <= n - 1 && h.iwnu() > 0; ++k) {
        if (DATSET.ITYPE(k) == 0) continue;
        for (int32_t i = 1; i <= h.iwnu(); ++i) {
            double v = 0.0;
            const Got g = read_real(u, v);
            if (g == Got::Value) {
                F.put(++next, v);
                continue;
            }
            FILECLOSE(u, 0);
            if (g == Got::Bad) {
                IER = ERR_ARRAY_FILE_VALUE;
                return Pass::Done;
            }
            IER = ERR_ARRAY_FUTURE;
            A.set_result(ERR_ARRAY_FUTURE);
            IERLOC = kLocationFuture;
            name_the_output(A);
            return Pass::Done;
        }
    }

    // Retained values of every series; a short file stops the reading only.
    const HostVec<double> R = A.retdata();
    keep_host_retained(static_cast<long>(n) * h.isnu());
    next = 0;
    for (int32_t k = 1; k <= n && h.isnu() != 0 && IER == 0; ++k) {
        for (int32_t i = 1; i <= h.isnu(); ++i) {
            double v = 0.0;
            const Got g = read_real(u, v);
            if (g == Got::Value) {
                R.put(++next, v);
                continue;
            }
            if (g == Got::Bad) {
                IER = ERR_ARRAY_FILE_VALUE;
                FILECLOSE(u, 0);
                return Pass::Done;
            }
            IER = ERR_ARRAY_RETAINED;
            A.set_result(ERR_ARRAY_RETAINED);
            IERLOC = kLocationRetained;
            name_the_output(A);
            break;
        }
    }

    // Input type rules: event inputs become type 1; "DYN" inputs must be typed and become 1.
    if (n > 1 && nob > 7) {
        for (int32_t k = 1; k <= n - 1; ++k) {
            if (DATSET.ITYPE(k) == 3 && close_events(H, static_cast<long>(k - 1) * nob, nob)) {
                DATSET.ITYPE(k) = 1;
                T.put(k, 1);
                continue;
            }
            if (!dynamic_name(A.name(k).str())) continue;
            if (DATSET.ITYPE(k) == 0) {
                IER = ERR_DYNAMIC_TYPE;
                FILECLOSE(u, 0);
                return Pass::Done;
            }
            DATSET.ITYPE(k) = 1;
            T.put(k, 1);
        }
    }

    FILECLOSE(u, 0);
    if (IER == 0 && output_typed) IER = ERR_OUTPUT_TYPE;
    return Pass::Done;
}

}  // namespace

void RDA3(HostArgsRecord& A, int32_t& IERLOC, int32_t NAMELEN) {
    Trace t("RDA3");
    if (NAMELEN != QBX_NAME_LEN) {
        IER = ERR_SERIES_NAME;
        return;
    }
    // A history that ends early is read once more from the start: the host may still have
    // been writing the file.
    if (read_array_file(A, IERLOC, true) == Pass::Retry) read_array_file(A, IERLOC, false);
}

bool mark_engine_array_file() {
    const std::string stamp = FILESTAMP(kArrayFile);
    if (stamp.empty()) {
        FILEDEL(ARRAY_FILE_STAMP);
        return true;
    }
    if (write_file_whole(ARRAY_FILE_STAMP, {stamp})) return true;
    // Without its stamp the engine's copy would be taken for a host's file by a later call:
    // it goes. The call ends with 2415, naming the stamp.
    FILEDEL(ARRAY_FILE_STAMP);
    FILEDEL(kArrayFile);
    return false;
}

bool engine_array_file_left() { return stamp_names_file(ARRAY_FILE_STAMP, kArrayFile); }

}  // namespace qbx
