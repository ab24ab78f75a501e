#include "input/daily_check.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_REWRITE = 5600;  // call-site numbers of the rewrite and the read-back
constexpr int32_t SITE_READ_BACK = 89;
constexpr int32_t SUM_UNIT = 1;         // the fixed unit of the four sum files
constexpr double ZERO_DAY = 1e-5;       // a value of at most this magnitude (data near 100) is a zero day

// The day serial of observation j of the data set (j beyond NOB for the retained values).
int32_t day_serial(int32_t j) { return IDAY0 + NDROPD + j; }

// Value i of the output series' history, as the data file holds it.
double& output_value(int32_t i) {
    const DatsetRecord& s = DATSET;
    return DATVAL.XRAW(static_cast<long>(s.NSERIE - 1) * s.NOB + i);
}

// A side file copy that is made when it can be: a failure is in the run log (FILECOPY's
// notice) and leaves the run's error code as it was.
void copy_side_file(std::string_view from, std::string_view to) {
    const int32_t kept = IER;
    FILECOPY(from, to);
    IER = kept;
}

// "CHECK31.TXT": the output series and its zero-valued days.
void write_listing() {
    int32_t iu = 0;
    if (!open_if_possible(iu, "CHECK31.TXT")) return;
    const int32_t nob = DATSET.NOB;
    int st = uwrite(iu, "(200A)", {" POINTS IN SERIES THAT HAVE ZERO VALUE "});
    // The bound goes with the series' units: its scale (series_scale) over 100.
    const double zero_day =
        ZERO_DAY * units_ratio(nob >= 1 ? series_scale(FVec<const double>(&output_value(1), nob), nob) : 0.0, 1.0);
    for (int32_t i = 1; i <= nob && st == IO_OK; ++i) st = uwrite_list(iu, {i, output_value(i)});
    for (int32_t i = 1; i <= nob && st == IO_OK; ++i) {
        if (std::fabs(output_value(i)) > zero_day) continue;
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(day_serial(i), m, d, y);
        st = uwrite(iu, "(25I6)", {i, m, d, y});
    }
    FILECLOSE(iu, 0);
}

// One sum as "(1F25.10)", or in free format when the field cannot hold it, so that no sum is
// lost to a field of stars.
int write_sum(double v) {
    char field[25];
    write_internal(field, sizeof field, "(1F25.10)", {v});
    const std::string_view text(field, sizeof field);
    if (text.find('*') == std::string_view::npos) return uwrite(SUM_UNIT, "(200A)", {text});
    return uwrite_list(SUM_UNIT, {v});
}

// One sum file on the fixed unit: records 1-12 (the array-interface header with the given
// periodicity, start and record 11), the sum series' name, the sums.
void write_sum_file(std::string_view file, std::string_view name, int32_t per, int32_t first_year,
                    int32_t first_period, int32_t record11, const std::vector<double>& sums) {
    KVPOPEN(SUM_UNIT, file);
    const int32_t n = static_cast<int32_t>(sums.size());
    const int32_t header[12] = {0, 0, 0, 1, per, first_year, first_period, n, 0, 0, record11, 0};
    int st = IO_OK;
    for (int32_t v : header)
        if (st == IO_OK) st = uwrite(SUM_UNIT, "(I5)", {v});
    if (st == IO_OK) st = uwrite(SUM_UNIT, "(200A)", {name});
    for (double v : sums)
        if (st == IO_OK) st = write_sum(v);
    KVPCLOSE(SUM_UNIT, 0);
}

// The sums of the output's history over calendar periods: a period ends before an
// observation (the second or later) that begins a new one, so the first period may be
// partial and the one in progress at the last observation is not summed.
template <typename Begins>
void calendar_sums(std::vector<double>& sums, Begins begins) {
    sums.clear();
    double running = 0.0;
    for (int32_t i = 1; i <= DATSET.NOB; ++i) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(day_serial(i), m, d, y);
        if (i >= 2 && begins(m, d)) {
            sums.push_back(running);
            running = output_value(i);
        } else {
            running += output_value(i);
        }
    }
}

int32_t quarter(int32_t month) { return (month - 1) / 3 + 1; }

// The weekly, monthly, quarterly and annual sum files; DATEYEAR := the first observation's
// year.
void write_sum_files() {
    const int32_t nob = DATSET.NOB;
    int32_t m1 = 0, d1 = 0, y1 = 0;
    DAYTODAT(day_serial(1), m1, d1, y1);
    std::vector<double> sums;  // one scratch array for all four
    sums.reserve(static_cast<std::size_t>(nob / 7 + 2));

    for (int32_t w = 1; w <= nob / 7; ++w) {
        double sum = 0.0;
        for (int32_t i = 7 * (w - 1) + 1; i <= 7 * w; ++i) sum += output_value(i);
        sums.push_back(sum);
    }
    write_sum_file("WEEKKVP.ASC", "WEEKLYSUM", 52, 1, 1, 52, sums);

    calendar_sums(sums, [](int32_t, int32_t d) { return d == 1; });
    write_sum_file("MONTHKVP.ASC", "MONTHSUM", 12, y1, m1, 52, sums);

    calendar_sums(sums, [](int32_t m, int32_t d) { return d == 1 && MOD(m - 1, 3) == 0; });
    write_sum_file("QUARTKVP.ASC", "QUARTSUM", 4, y1, quarter(m1), 12, sums);

    calendar_sums(sums, [](int32_t m, int32_t d) { return d == 1 && m == 1; });
    write_sum_file("ANNKVP.ASC", "ANNSUM", 1, y1, 1, static_cast<int32_t>(sums.size()), sums);

    DATEYEAR = y1;
}

void retained_notice(std::string_view why) {
    uwrite(UNITS.LOGU, "(200A)", {" DATARET.123 KEPT AS IT WAS: ", why});
}

// "DATARET.123" with the output's retained values on Saturdays and Sundays set to 0 (under
// "SATSUN.KVP", as the history's weekends). The file
// is read whole before anything is written: one short of the values the data set expects,
// or holding a value that is not a number, stays as it was. The new values go to
// "DATARET.555" first and are copied over "DATARET.123" only once that copy is whole, so the
// retained values are never left half-written.
void rewrite_retained_values() {
    const DatsetRecord& s = DATSET;
    if (!file_exists("DATARET.123")) return;
    const int32_t isnu = s.ISNU > 0 ? s.ISNU : 0;
    const long count = static_cast<long>(isnu) * s.NSERIE;
    std::vector<double> values(static_cast<std::size_t>(count));

    int32_t iu = 0;
    if (!open_plain_if_possible(iu, "DATARET.123")) {
        retained_notice("IT CANNOT BE READ");
        return;
    }
    int st = IO_OK;
    for (long k = 0; k < count && st == IO_OK; ++k) st = uread_list(iu, {values[static_cast<std::size_t>(k)]});
    FILECLOSE(iu, 0);
    if (st == IO_END) {
        retained_notice("IT HOLDS FEWER RETAINED VALUES THAN THE DATA SET HAS");
        return;
    }
    if (st != IO_OK) {
        retained_notice("A RETAINED VALUE IS NOT A NUMBER");
        return;
    }

    // The output's block is the last one.
    const long first_output = count - isnu;
    for (int32_t j = 1; j <= isnu; ++j)
        if (weekend_day(s.NOB + j)) values[static_cast<std::size_t>(first_output + j - 1)] = 0.0;

    if (!open_plain_if_possible(iu, "DATARET.555")) {
        retained_notice("ITS NEW COPY CANNOT BE WRITTEN");
        return;
    }
    long bytes = 0;
    for (long k = 0; k < count && st == IO_OK; ++k) {
        const double v = values[static_cast<std::size_t>(k)];
        st = uwrite_list(iu, {v});
        bytes += static_cast<long>(list_text({v}).size()) + 1;
    }
    FILECLOSE(iu, 0);
    if (st != IO_OK || io_file_size("DATARET.555") != bytes) {
        FILEDEL("DATARET.555");
        retained_notice("ITS NEW COPY CANNOT BE WRITTEN");
        return;
    }
    FILECOPY("DATARET.555", "DATARET.123");
}

}  // namespace

bool weekend_day(int32_t j) {
    if (IDAY0 < 0) return false;
    const int32_t d = MOD(day_serial(j), 7);
    return d == 0 || d == 1;
}

void CHECK31() {
    Trace t("CHECK31");
    if (ITRIGGER(SW_NOAUX) == 1) return;
    write_listing();

    if (ITRIGGER(SW_SATSUN) == 1) {
        for (int32_t i = 1; i <= DATSET.NOB; ++i)
            if (weekend_day(i)) output_value(i) = 0.0;
    }

    copy_side_file("FAST.DAT", "FAST.444");
    MAKD(SITE_REWRITE);
    if (IER != 0) return;
    RDA2(SITE_READ_BACK);
    if (IER != 0) return;

    if (DATSET.IPER0 == 1) write_sum_files();
    copy_side_file("FAST.DAT", "FAST.555");

    // The retained values are the days after the history and keep their weekends as the
    // history does: zeroed only under the same switch.
    if (ITRIGGER(SW_SATSUN) == 1) rewrite_retained_values();
}

}  // namespace qbx
