#include "forecast/family_aggregates.h"

#include <string>
#include <string_view>
#include <utility>

#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/rptpage.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_LIST = 90;    // "FAMILY.KVP"
constexpr int32_t UNIT_MEMBER = 92;  // the member files
constexpr int32_t UNIT_CUM = 93;     // "<family>.CUM"
constexpr int32_t UNIT_AGG = 94;     // "<family>.AGG"
constexpr int32_t MAXGROUP = 5;      // groups that fit the 80 columns read
constexpr int32_t PERIODS = 3;       // forecast periods aggregated

struct Group {
    int32_t first = 0;
    int32_t last = 0;
};

// One family record as read: the group count and the groups.
struct Family {
    int32_t count = 0;
    Group groups[MAXGROUP];
};

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void log_line(const std::string& text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// A member number field of six columns: a whole number of at least 0, blanks ignored; a field
// of blanks only names no member.
bool member_number(std::string_view field, int32_t& v) {
    if (field.find_first_not_of(' ') == std::string_view::npos) return false;
    for (const char c : field)
        if (c != ' ' && (c < '0' || c > '9')) return false;
    v = 0;
    return read_internal(field, "(BN,I6)", {v}) == IO_OK && v >= 0;
}

// The count and groups of a record (columns 1-80), or false when the record names no family
// soundly.
bool parse_family(const FChar<80>& rec, Family& f) {
    const char c = rec(1);
    if (c == ' ') {
        f.count = 0;
    } else if (c >= '0' && c <= '9') {
        f.count = c - '0';
    } else {
        return false;
    }
    if (f.count > MAXGROUP) return false;
    for (int32_t g = 1; g <= f.count; ++g) {
        Group& grp = f.groups[g - 1];
        if (!member_number(rec.sub(14 * g - 4, 14 * g + 1), grp.first)) return false;
        if (!member_number(rec.sub(14 * g + 3, 14 * g + 8), grp.last)) return false;
        if (grp.first > grp.last) return false;
    }
    return true;
}

// "000123.PRO" for member 123.
FChar<12> member_file(int32_t m) {
    FChar<12> name;
    name.blank();
    write_internal(name.sub(1, 6), "(I6.6)", {m});
    name.sub(7, 10) = ".PRO";
    return name;
}

// Reads member M's header and its record of forecast period K, with the forecast of columns
// 10-34. False when the file is missing, ends before period K, or the forecast is no number.
bool member_period(int32_t m, int32_t k, FChar<200>& header, FChar<200>& record, double& value) {
    const FChar<12> name = member_file(m);
    if (!file_exists(name.trim())) return false;
    SESAME(UNIT_MEMBER, name.trim());
    if (IER != 0) return false;
    bool ok = uread(UNIT_MEMBER, "(200A)", {header}) == IO_OK;
    for (int32_t i = 1; i <= k && ok; ++i) ok = uread(UNIT_MEMBER, "(200A)", {record}) == IO_OK;
    value = 0.0;
    if (ok) ok = read_internal(record.sub(10, 34), "(4F25.3)", {value}) == IO_OK;
    FILECLOSE(UNIT_MEMBER, 0);
    return ok;
}

// Whether every member of the family has the three forecasts, each a number; the run log
// names the first that has not.
bool members_complete(const Family& f, std::string_view family) {
    FChar<200> header, record;
    for (int32_t g = 1; g <= f.count; ++g) {
        for (int32_t m = f.groups[g - 1].first; m <= f.groups[g - 1].last; ++m) {
            double v = 0.0;
            const int32_t before = IER;
            bool ok = true;
            for (int32_t k = 1; k <= PERIODS && ok; ++k) ok = member_period(m, k, header, record, v);
            IER = before;
            if (ok) continue;
            log_line(" FAMILY " + std::string(family) + " NOT AGGREGATED: MEMBER FILE " +
                     std::string(member_file(m).trim()) + " MISSING OR WITHOUT 3 FORECASTS");
            return false;
        }
    }
    return true;
}

// Sums one family whose members were found complete (the walk over groups, periods and
// members), writing the aggregate files. Returns 0, or the code of what failed.
int32_t sum_family(const Family& f, const FChar<80>& rec) {
    const std::string family(rec.sub(3, 8));
    FChar<200> header, record;
    FChar<190> row;
    double total[PERIODS + 1] = {0.0, 0.0, 0.0, 0.0};
    bool opened = true;
    for (int32_t g = 1; g <= f.count; ++g) {
        const Group& grp = f.groups[g - 1];
        const bool last_group = g == f.count;
        if (g == 1) {
            SESAME(UNIT_CUM, family + ".CUM");
            opened = opened && IER == 0;
            SESAME(UNIT_AGG, family + ".AGG");
            opened = opened && IER == 0;
        }
        uwrite_list(RPTPAGE.IREPU, {grp.first - 1});
        uwrite_list(RPTPAGE.IREPU, {grp.first});
        report_line("");
        for (int32_t k = 1; k <= PERIODS; ++k) {
            for (int32_t m = grp.first; m <= grp.last; ++m) {
                report_line(" ");
                report_line(std::string(member_file(m).trim()).substr(0, 6));
                report_line("");
                double v = 0.0;
                if (!member_period(m, k, header, record, v)) return ERR_FAMILY_MEMBER;
                total[k] += v;
                uwrite_list(RPTPAGE.IREPU, {k, g, m - grp.first + 1, v, total[k]});
                if (g == 1 && k == 1 && m == grp.first) {
                    FChar<200> head;
                    head.blank();
                    head.sub(1, 19) = header.sub(1, 19).str();
                    head.sub(20, 43) = "AGGREGATE FORECAST FOR: ";
                    head.sub(44, 49) = family;
                    uwrite(UNIT_AGG, "(200A)", {head});
                    uwrite(UNIT_CUM, "(200A)", {head});
                }
                if (last_group) {
                    row = record.sub(1, 190).str();
                    row.sub(10, 34) = forecast_field(total[k]);
                    row.sub(35, 180) = "";
                    if (m == grp.last) {
                        uwrite(UNIT_CUM, "(200A)", {row});
                        uwrite(UNIT_AGG, "(200A)", {row});
                    }
                }
            }
        }
        if (last_group) FILECLOSE(UNIT_CUM, 1);
    }
    FILECLOSE(UNIT_AGG, 0);
    return opened ? 0 : ERR_OPEN;
}

}  // namespace

void FAMILY() {
    Trace t("FAMILY");
    report_line(" IN FAMILY ");
    if (!file_exists("FAMILY.KVP")) return;
    SESAME(UNIT_LIST, "FAMILY.KVP");
    if (IER != 0) return;

    // The first failure is the run's: an open that succeeds later would clear it.
    int32_t failure = 0;
    FChar<200> line;
    while (uread(UNIT_LIST, "(200A)", {line}) == IO_OK) {
        FChar<80> rec;
        rec = line.sub(1, 80).str();
        if (rec.trim().empty()) continue;
        DATSET.NF = PERIODS;
        const std::string_view family = std::as_const(rec).sub(3, 8);
        Family f;
        if (!parse_family(rec, f)) {
            log_line(" FAMILY.KVP RECORD NOT AGGREGATED (COUNT 0 TO 5 AND SIX-DIGIT MEMBER NUMBERS EXPECTED): " +
                     std::string(rec.trim()));
            if (failure == 0) failure = ERR_FAMILY_RECORD;
            continue;
        }
        if (!members_complete(f, family)) {
            if (failure == 0) failure = ERR_FAMILY_MEMBER;
            continue;
        }
        int32_t iu = 0;
        FIOGTU(iu);
        SESAME(iu, std::as_const(rec).sub(3, 12));
        if (IER != 0 && failure == 0) failure = ERR_OPEN;
        failure_handled(Boundary::Cleanup);
        const int32_t summed = sum_family(f, rec);
        if (summed != 0 && failure == 0) failure = summed;
        failure_handled(Boundary::Cleanup);
        // A sum broken off leaves no running copy and no partial aggregate behind.
        FILECLOSE(UNIT_CUM, 1);
        FILECLOSE(UNIT_AGG, summed == 0 ? 0 : 1);
        FILECLOSE(iu, 0);
    }
    FILECLOSE(UNIT_LIST, 0);
    IER = failure;
}

}  // namespace qbx
