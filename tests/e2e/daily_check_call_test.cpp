// Whole calls on a daily series dated by its output name: the check of its zero days, its
// weekly and monthly sums, the weekend zeroing under "SATSUN.KVP", and "NOAUX.KVP", which
// turns all of it off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::fixture_series;
using qbx::testing::HostCall;
using qbx::testing::TempDir;
using qbx::testing::write_file;

// The series and R's references of tests/fixtures/daily_check/ (make_series.R there): 420
// daily values from Wednesday 4 January 2012 with zero days at observations 30, 200 and 333.
const std::vector<double>& series() {
    static const std::vector<double> y = fixture_series("daily_check", "d420");
    return y;
}

// Observation t falls on day serial 40911 + t (3 January 2012 is serial 40911); serials 0 and
// 1 modulo 7 are Saturdays and Sundays.
bool weekend(int t) {
    const int d = (40911 + t) % 7;
    return d == 0 || d == 1;
}

// The sums of a sum file (the records after its name record).
std::vector<double> sums_of(const std::vector<std::string>& lines) {
    std::vector<double> s;
    for (std::size_t k = 13; k < lines.size(); ++k) s.push_back(std::stod(lines[k]));
    return s;
}

// The first n returned values of the series named NAME (each series' block holds its
// observations and forecasts, DATAPROP(5) values).
std::vector<double> returned_history(const HostCall& h, const std::string& name, int n) {
    const int nserie = h.dataprop[0], stride = h.dataprop[4];
    for (int k = 1; k <= nserie; ++k) {
        std::string field(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        if (field.substr(0, field.find_first_of(std::string(" \0", 2))) != name) continue;
        const auto first = h.histdata.begin() + static_cast<long>(k - 1) * stride;
        return std::vector<double>(first, first + n);
    }
    return {};
}

class DailyCheckCall : public ::testing::Test {
protected:
    void TearDown() override {
        qbx::testing_hooks::set_call_directory("");
        qbx::clock_release();
    }
};

TEST_F(DailyCheckCall, ZeroDaysSumsAndWeekendSwitches) {
    const std::vector<double>& y = series();
    ASSERT_EQ(y.size(), 420u);
    const std::vector<double> weekly = fixture_series("daily_check", "weekly");
    const std::vector<double> monthly = fixture_series("daily_check", "monthly");
    const std::vector<std::string> zero_days =
        file_lines(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/daily_check/zerodays.txt");
    ASSERT_EQ(weekly.size(), 60u);
    ASSERT_EQ(monthly.size(), 13u);
    ASSERT_EQ(zero_days.size(), 3u);

    struct Case {
        const char* what;
        const char* switch_file;
    } cases[] = {{"no switch", nullptr}, {"SATSUN.KVP", "SATSUN.KVP"}, {"NOAUX.KVP", "NOAUX.KVP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::clock_fix({2024, 5, 17, 9, 30, 15});
        write_file(dir.file("CURRENT.INP"), "DAILY CHECK\n");
        for (const char* f : {"NOSIM.KVP", "NOINT.KVP"}) write_file(dir.file(f), "");
        if (c.switch_file) write_file(dir.file(c.switch_file), "");
        HostCall h;
        h.set_name(1, "__010412");
        const int16_t props[QBX_DATAPROP_LEN] = {1, 7, 2012, 1, 420, 0, 0, 14};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(y.begin(), y.end(), h.histdata.begin());
        ASSERT_EQ(h.call(), 0) << h.message();

        const bool noaux = c.switch_file && std::string(c.switch_file) == "NOAUX.KVP";
        const bool satsun = c.switch_file && std::string(c.switch_file) == "SATSUN.KVP";
        if (noaux) {
            for (const char* f : {"CHECK31.TXT", "FAST.444", "FAST.555", "WEEKKVP.ASC", "MONTHKVP.ASC",
                                  "QUARTKVP.ASC", "ANNKVP.ASC"})
                EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f;
        } else {
            // The zero days with their dates, as R lists them ("i month day year").
            const std::vector<std::string> listing = file_lines(dir.file("CHECK31.TXT"));
            ASSERT_EQ(listing.size(), 1u + 420u + 3u);
            for (std::size_t k = 0; k < 3; ++k) {
                int i = 0, m = 0, d = 0, yr = 0;
                ASSERT_EQ(std::sscanf(zero_days[k].c_str(), "%d %d %d %d", &i, &m, &d, &yr), 4);
                char want[32];
                std::snprintf(want, sizeof want, "%6d%6d%6d%6d", i, m, d, yr);
                EXPECT_EQ(listing[421 + k], want);
            }
            // R's sums of the 60 complete weeks and of the calendar months, the first (4-31
            // January 2012) included and February 2013, in progress, left out.
            const std::vector<std::string> week = file_lines(dir.file("WEEKKVP.ASC"));
            const std::vector<std::string> month = file_lines(dir.file("MONTHKVP.ASC"));
            ASSERT_GE(week.size(), 13u);
            ASSERT_GE(month.size(), 13u);
            EXPECT_EQ(week[7], "   60");
            EXPECT_EQ(month[5], " 2012");
            EXPECT_EQ(month[6], "    1");
            EXPECT_EQ(month[7], "   13");
            const std::vector<double> ws = sums_of(week), ms = sums_of(month);
            ASSERT_EQ(ws.size(), 60u);
            ASSERT_EQ(ms.size(), 13u);
            // Without the switch the sums are R's; with it they are of the zeroed weekends.
            if (!satsun) {
                for (std::size_t k = 0; k < 60; ++k) EXPECT_NEAR(ws[k], weekly[k], 1e-6) << "week " << k + 1;
                for (std::size_t k = 0; k < 13; ++k) EXPECT_NEAR(ms[k], monthly[k], 1e-6) << "month " << k + 1;
            }
        }
        // The returned history: under "SATSUN.KVP" 0 on every Saturday and Sunday.
        const std::vector<double> back = returned_history(h, "__010412", 420);
        ASSERT_EQ(back.size(), 420u);
        for (int t = 1; t <= 420; ++t) {
            const double want = satsun && weekend(t) ? 0.0 : y[static_cast<std::size_t>(t - 1)];
            EXPECT_NEAR(back[static_cast<std::size_t>(t - 1)], want, 1e-9) << t;
        }
    }
}

// Fields of one comma-separated record, blanks and quotes around each stripped.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string f = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t a = f.find_first_not_of(" \""), b = f.find_last_not_of(" \"");
        out.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// Columns FIRST..LAST (from 1) of a report line read as a number; NaN when they hold none.
double number_at(const std::string& line, std::size_t first, std::size_t last) {
    if (line.size() < last) return std::nan("");
    const std::string f = line.substr(first - 1, last - first + 1);
    if (f.find_first_not_of(' ') == std::string::npos) return std::nan("");
    return std::stod(f);
}

// A daily call with retained values: 70 values from Monday 5 January 2026 ("__010526SALES",
// so that the calendar adds its inputs), 7 retained values 200..206 (Monday 16 to Sunday 22
// March) and 7 forecasts, with simulated limits. The forecasts the call writes to
// "__010526SALES.CSV" reach the host with result 0; the retained values keep their weekend
// days unless "SATSUN.KVP" zeroes the weekends (of the history and of the retained values
// alike), so the accuracy file compares the forecasts with 1421 (with the switch 1010); and in
// the table of simulated limits the actual, the error and the percent error stand in columns of
// their own, headed, after the model's (NOSIM) limits and point forecast, which they leave whole.
TEST_F(DailyCheckCall, RetainedValuesWithForecastsAndSimulatedLimits) {
    std::vector<double> y(70);
    uint32_t seed = 7;
    for (int t = 0; t < 70; ++t) {
        seed = seed * 1103515245u + 12345u;
        y[static_cast<std::size_t>(t)] = 100.0 + 10.0 * std::sin(t * 0.9) + ((seed >> 16) % 100) / 10.0;
    }
    for (const bool satsun : {false, true}) {
        SCOPED_TRACE(satsun ? "SATSUN.KVP" : "no switch");
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::clock_fix({2026, 5, 17, 9, 30, 15});
        write_file(dir.file("CURRENT.INP"), "DAILY RETAINED\n");
        write_file(dir.file("SEED.KVP"), "11\n");
        if (satsun) write_file(dir.file("SATSUN.KVP"), "");
        HostCall h;
        h.set_name(1, "__010526SALES");
        const int16_t props[QBX_DATAPROP_LEN] = {1, 7, 2026, 1, 70, 0, 7, 7};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(y.begin(), y.end(), h.histdata.begin());
        for (int j = 0; j < 7; ++j) h.retdata[static_cast<std::size_t>(j)] = 200.0 + j;
        ASSERT_EQ(h.call(), 0) << h.message();

        // The forecasts of the series' file, handed over.
        ASSERT_EQ(h.modelp[0], 7);
        const std::vector<std::string> csv = file_lines(dir.file("__010526SALES.CSV"));
        ASSERT_GE(csv.size(), 8u);
        for (int j = 1; j <= 7; ++j) {
            const std::vector<std::string> f = csv_fields(csv[static_cast<std::size_t>(j)]);
            ASSERT_GE(f.size(), 4u);
            EXPECT_NEAR(h.forecasts[static_cast<std::size_t>(j - 1)], std::stod(f[1]), 5e-4) << j;
            EXPECT_NEAR(h.forecasts[static_cast<std::size_t>(7 + j - 1)], std::stod(f[2]), 5e-4) << j;
            EXPECT_NEAR(h.forecasts[static_cast<std::size_t>(14 + j - 1)], std::stod(f[3]), 5e-4) << j;
        }

        // The retained values the accuracy is measured on: Saturday 21 and Sunday 22 March
        // count only under the switch.
        EXPECT_EQ(std::filesystem::exists(dir.file("DATARET.555")), satsun);
        const std::vector<std::string> mape = file_lines(dir.file("MAPE.DAT"));
        ASSERT_EQ(mape.size(), 2u);
        const std::vector<std::string> m = csv_fields(mape[1]);
        ASSERT_GE(m.size(), 6u);
        const double actual = satsun ? 1010.0 : 1421.0;
        EXPECT_NEAR(std::stod(m[4]), actual, 1e-6);
        if (satsun) {
            const std::vector<std::string> kept = file_lines(dir.file("DATARET.555"));
            ASSERT_EQ(kept.size(), 7u);
            for (int j = 0; j < 7; ++j)
                EXPECT_EQ(std::stod(kept[static_cast<std::size_t>(j)]), j < 5 ? 200.0 + j : 0.0) << j;
        }

        // The table of simulated limits: the heading names the accuracy columns; row 71 keeps
        // the model's point forecast in its NOSIM column (70-81) and shows the actual, the
        // error and the percent error in columns 84-95, 96-107 and 108-119.
        const std::vector<std::string> page = file_lines(dir.file("DETAILS.HTM"));
        std::size_t head = 0;
        for (std::size_t i = 0; i < page.size() && head == 0; ++i)
            if (page[i].find("(SIMCAST)") != std::string::npos && i > 0) head = i - 1;
        ASSERT_GT(head, 0u);
        EXPECT_EQ(page[head].substr(83), "      ACTUAL       ERROR     % ERROR");
        std::size_t row = 0;
        for (std::size_t i = head; i < page.size() && row == 0; ++i)
            if (page[i].rfind("  71 03/16/26", 0) == 0) row = i;
        ASSERT_GT(row, 0u);
        const std::string& r = page[row];
        const double f1 = h.forecasts[0];
        EXPECT_NEAR(number_at(r, 70, 81), f1, 5e-4) << r;
        EXPECT_NEAR(number_at(r, 84, 95), 200.0, 1e-9) << r;
        EXPECT_NEAR(number_at(r, 96, 107), 200.0 - f1, 1e-3) << r;
        EXPECT_NEAR(number_at(r, 108, 119), (200.0 - f1) / 2.0, 1e-3) << r;
        EXPECT_EQ(r.find("NOSIM"), std::string::npos) << r;
    }
}

// "SATSUN.KVP" on a series whose zeroed weekends send it down the intermittent-demand road: 84
// values from Tuesday 3 January 2012 (to Monday 26 March), 14 forecasts. The forecasts are
// those of the same values with their weekends zeroed by hand and no switch: the demands fall
// on Monday 2 and Monday 9 April (periods 7 and 14), every other day 0. The weekend days are
// those of the series' own calendar, never counted from the origin of the event series that
// the road models (which zeroed every forecast).
TEST_F(DailyCheckCall, WeekendSwitchOnTheIntermittentRoad) {
    std::vector<double> y(84);
    uint32_t seed = 7;
    for (int t = 0; t < 84; ++t) {
        seed = seed * 1103515245u + 12345u;
        y[static_cast<std::size_t>(t)] = 100.0 + 10.0 * std::sin(t * 0.9) + ((seed >> 16) % 100) / 10.0;
    }
    std::vector<double> by_hand = y;
    for (int t = 1; t <= 84; ++t)
        if ((40910 + t) % 7 <= 1) by_hand[static_cast<std::size_t>(t - 1)] = 0.0;  // 3 January 2012: serial 40911
    std::vector<double> got[2];
    for (const bool satsun : {true, false}) {
        SCOPED_TRACE(satsun ? "SATSUN.KVP" : "weekends zeroed by hand");
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::clock_fix({2024, 5, 17, 9, 30, 15});
        write_file(dir.file("CURRENT.INP"), "DAILY INTERMITTENT\n");
        write_file(dir.file("SEED.KVP"), "7\n");
        if (satsun) write_file(dir.file("SATSUN.KVP"), "");
        HostCall h;
        h.set_name(1, "__010312SALES");
        const int16_t props[QBX_DATAPROP_LEN] = {1, 7, 2012, 1, 84, 0, 0, 14};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        const std::vector<double>& data = satsun ? y : by_hand;
        std::copy(data.begin(), data.end(), h.histdata.begin());
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(h.modelp[0], 14);
        got[satsun ? 0 : 1].assign(h.forecasts.begin(), h.forecasts.begin() + 14);
        for (int j = 1; j <= 14; ++j) {
            const double f = h.forecasts[static_cast<std::size_t>(j - 1)];
            if (j % 7 == 0)
                EXPECT_GT(f, 400.0) << j;
            else
                EXPECT_EQ(f, 0.0) << j;
        }
    }
    EXPECT_EQ(got[0], got[1]);
}

}  // namespace
