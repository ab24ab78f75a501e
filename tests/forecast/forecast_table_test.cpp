// The forecast table: one record per period (FCTABLE), the fixed-column table the results step
// reads back (values in columns 10-34, 35-59 and 60-84), its dating, the comma-separated file
// for the host with its nine quoted fields, the floor at the smallest observation, the chance of passing a critical
// value, and when the comma-separated file is not kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/forecast_table.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_record.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

constexpr int32_t IU = 20;  // the table's unit, outside the pool the routine draws from

// Columns c0..c1 (1-based) of a line, blank-padded when the line is shorter.
std::string cols(const std::string& s, size_t c0, size_t c1) {
    std::string out = s.size() >= c0 ? s.substr(c0 - 1, c1 - c0 + 1) : std::string();
    out.resize(c1 - c0 + 1, ' ');
    return out;
}
std::string trimmed(std::string s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
// The day serial of a calendar date: 1 January 1900 is day 2, and 1900 is no leap year.
int32_t serial(int y, int m, int d) {
    const auto civil = [](int y, unsigned m, unsigned d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int>(doe);
    };
    return civil(y, m, d) - civil(1899, 12, 30);
}

class ForecastTableTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        IMMODEL.IM_PWR(1, 1) = 1.0;  // a model without a power
        d.SERNAM(1) = "SALES";
        calendar(12, 1949, 1, 144);
        RUNCTL.CLFORE = 95.0;
        RUNCTL.ZFORE = 2.0;
        CHOWRES.IBREAK = 1;
        RSQOUT.IDFRES = 1000;
    }
    static void calendar(int32_t iperd, int32_t year0, int32_t per0, int32_t nob) {
        DATSET.IPERD = iperd;
        DATSET.IYEAR0 = year0;
        DATSET.IPER0 = per0;
        DATSET.NOB = nob;
    }
    // Forecasts f with limits f -/+ 20 after the history, then the table in mode `mode` on a
    // unit holding TABLE_FILE.
    void run(std::vector<double> f, int32_t mode = 1, int32_t noff = 0, const char* table_file = "QB50PRO.123") {
        const int32_t nf = static_cast<int32_t>(f.size());
        lo_.assign(nf, 0.0);
        hi_.assign(nf, 0.0);
        for (int32_t k = 0; k < nf; ++k) {
            DATVAL.X(DATSET.NOB + noff + k + 1, 1) = f[k];
            lo_[k] = f[k] - 20.0;
            hi_[k] = f[k] + 20.0;
        }
        ASSERT_EQ(io_open(IU, table_file), 0);
        WRF(mode, FVec<const double>(lo_.data(), nf), FVec<const double>(hi_.data(), nf), IU, nf, noff,
            DATSET.SERNAM(1), 9);
        io_close(IU);
    }
    std::vector<std::string> table() const { return file_lines(file("QB50PRO.123")); }
    std::vector<std::string> csv(const std::string& name = "SALES.CSV") const { return file_lines(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<double> lo_, hi_;
};

// The nine quoted fields of a comma-separated record.
std::vector<std::string> fields(const std::string& rec) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < rec.size() && rec[at] == '"') {
        const size_t close = rec.find('"', at + 1);
        if (close == std::string::npos) break;
        out.push_back(rec.substr(at + 1, close - at - 1));
        at = close + 1;
        if (at < rec.size() && rec[at] == ',') ++at;
    }
    if (at != rec.size()) out.push_back("<unparsed>");
    return out;
}

TEST_F(ForecastTableTest, MonthlyTableHasTheHeadingDatesAndValueColumnsTheResultsStepReads) {
    std::vector<double> f(13, 7.0);
    f[0] = 123.456;
    f[1] = -3.125;
    run(f);
    const auto t = table();
    ASSERT_EQ(t.size(), 14u);
    EXPECT_EQ(cols(t[0], 1, 7), "   DATE");
    EXPECT_EQ(cols(t[0], 23, 31), " FORECAST");
    EXPECT_EQ(cols(t[0], 45, 60), " LOWER 95% LIMIT");
    EXPECT_EQ(cols(t[0], 70, 85), " UPPER 95% LIMIT");
    EXPECT_EQ(cols(t[0], 99, 190),
              "     FORE STAND DEV   NAME                     CRITICAL VALUE    CONF OF EXCEEDING    PERIOD");
    EXPECT_EQ(cols(t[1], 1, 9), " 1961/  1");
    EXPECT_EQ(cols(t[2], 1, 9), " 1961/  2");
    EXPECT_EQ(cols(t[13], 1, 9), " 1962/  1");
    EXPECT_EQ(cols(t[1], 10, 34), std::string(18, ' ') + "123.456");
    EXPECT_EQ(trimmed(cols(t[1], 35, 59)), "103.456");
    EXPECT_EQ(trimmed(cols(t[1], 60, 84)), "143.456");
    EXPECT_EQ(trimmed(cols(t[2], 10, 34)), "-3.125");
    EXPECT_EQ(trimmed(cols(t[1], 93, 117)), "10.000");  // (forecast - lower) / Z
    EXPECT_EQ(cols(t[1], 121, 134), "SALES         ");
    EXPECT_EQ(cols(t[1], 184, 188), "    1");
    EXPECT_EQ(t[1].size(), 188u);  // the table's lines end at their last character
    EXPECT_EQ(IER, 0);
}

TEST_F(ForecastTableTest, FirstForecastIsDatedThePeriodAfterTheLastObservation) {
    struct Case {
        const char* what;
        int32_t iperd, year0, per0, nob, noff;
        int32_t iday0;  // -1: not daily
        const char* first;
        const char* second;
    };
    const int32_t feb28 = serial(2024, 2, 28);
    const Case cases[] = {
        {"quarterly", 4, 2015, 1, 8, 0, -1, "2017/  1", "2017/  2"},
        {"quarterly, history shifted by the row offset", 4, 2015, 1, 8, 2, -1, "2017/  3", "2017/  4"},
        {"monthly from mid-year", 12, 2020, 7, 6, 0, -1, "2021/  1", "2021/  2"},
        {"annual: the year and a blank", 1, 1990, 1, 10, 0, -1, "2000    ", "2001    "},
        {"daily, into a leap day", 7, 2024, 1, 10, 0, feb28 - 11, "02/28/24", "02/29/24"},
        {"daily before 2000 keeps its two digits", 7, 1999, 1, 10, 0, serial(1999, 12, 31) - 11, "12/31/99",
         "01/01/00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calendar(c.iperd, c.year0, c.per0, c.nob);
        IDAY0 = c.iday0;
        run({1.0, 2.0}, 1, c.noff);
        const auto t = table();
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(cols(t[1], 2, 9), c.first);
        EXPECT_EQ(cols(t[2], 2, 9), c.second);
        // The data set's start is left as it was.
        EXPECT_EQ(DATSET.IYEAR0, c.year0);
        EXPECT_EQ(DATSET.IPER0, c.per0);
        // Each period's record carries its number and the date its row shows, and periods
        // dated on their own (the mean's forecasts) get the same dates.
        ASSERT_EQ(FCTABLE.PERIODS.size(), 2u);
        std::vector<ForecastPeriod> alone(2);
        for (int32_t k = 1; k <= 2; ++k) {
            EXPECT_EQ(FCTABLE.PERIODS[k - 1].period, k);
            EXPECT_EQ(FCTABLE.PERIODS[k - 1].date, cols(t[k], 2, 9));
            alone[k - 1].period = k;
        }
        date_forecast_periods(alone, c.noff);
        EXPECT_EQ(alone[0].date, c.first);
        EXPECT_EQ(alone[1].date, c.second);
        EXPECT_EQ(DATSET.IYEAR0, c.year0);
        EXPECT_EQ(DATSET.IPER0, c.per0);
    }
}

TEST_F(ForecastTableTest, SavedCalendarAndTheLatestExportDateTheRows) {
    // The saved start is 2015/1 and the latest export of the data set says they are quarterly.
    PROP0(1) = 12;
    PROP0(2) = 2015;
    PROP0(3) = 1;
    write_file(file("CURRENT.ASC"), "0\n0\n0\n1\n4\n2015\n1\n8\n");
    calendar(12, 1999, 5, 8);
    run({1.0});
    EXPECT_EQ(cols(table()[1], 2, 9), "2017/  1");
    EXPECT_EQ(DATSET.IPERD, 4);
    EXPECT_EQ(DATSET.IYEAR0, 2015);
    EXPECT_EQ(DATSET.IPER0, 1);
}

TEST_F(ForecastTableTest, CommaSeparatedFileHasNineQuotedFieldsPerRecord) {
    run({123.456, 7.0});
    const auto c = csv();
    ASSERT_EQ(c.size(), 3u);
    for (const auto& rec : c) EXPECT_EQ(rec.size(), 200u);
    const std::vector<std::string> heading = {"  DATE  ",
                                              "           FORECAST       ",
                                              "    LOWER 95% LIMIT   ",
                                              "    UPPER 95% LIMIT         ",
                                              "      FORE STAND DEV",
                                              "NAME                ",
                                              "  CRITICAL VALUE ",
                                              "CONF OF EXCEEDING ",
                                              "PERIOD         "};
    EXPECT_EQ(fields(c[0]), heading);
    const auto row = fields(c[1]);
    ASSERT_EQ(row.size(), 9u);
    const std::vector<std::string> want = {"1961/  1", "123.456", "103.456", "143.456", "10.000",
                                           "SALES", "", "", "1"};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(trimmed(row[i]), want[i]) << "field " << i + 1;
    EXPECT_EQ(row[0], "1961/  1");
    EXPECT_EQ(trimmed(fields(c[2])[8]), "2");
}

// The comma-separated records byte for byte, each field padded to its width: the bytes the
// table wrote when its fields were quotes written over a fixed-column line (reproduced column
// by column in Python from that layout). Period 1 of forecast 100 with limits 80 and 120 (Z 2: SD 10) and a critical value of
// 110 (15% chance of passing it), then period 2.
TEST_F(ForecastTableTest, CommaSeparatedRecordsKeepTheirColumns) {
    write_file(file("CARRIER.TXT"), "1\n110.0\n");
    DATSET.SERNAM(1) = "SA\"LES";
    run({100.0, 2.5});
    const auto c = csv("SA\"LES.CSV");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0],
              "\"  DATE  \",\"           FORECAST       \",\"    LOWER 95% LIMIT   \",\"    UPPER 95% LIMIT         "
              "\",\"      FORE STAND DEV\",\"NAME                \",\"  CRITICAL VALUE \",\"CONF OF EXCEEDING "
              "\",\"PERIOD         \"");
    EXPECT_EQ(c[1],
              "\"1961/  1\",\"               100.000    \",\"            80.000    \",\"           120.000          "
              "\",\"              10.000\",\"SA\"\"LES             \",\"        110.000  \",\"   15%            "
              "\",\"   1           \"");
    EXPECT_EQ(c[2],
              "\"1961/  2\",\"                 2.500    \",\"           -17.500    \",\"            22.500          "
              "\",\"              10.000\",\"SA\"\"LES             \",\"        110.000  \",\"    0%            "
              "\",\"   2           \"");
}

// A value wider than its field's room in the comma-separated file shows there in exponent form
// in the room's width, never asterisks nor its last digits; the fixed-column table and the
// record keep it whole.
TEST_F(ForecastTableTest, ValueTooWideForItsCommaSeparatedFieldShowsItsExponentForm) {
    run({150000000000020.0});  // limits 1.5e14 and 1.5e14 + 40: 19 columns, 18 to hold them
    const auto row = fields(csv()[1]);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(trimmed(row[1]), "150000000000020.000");
    EXPECT_EQ(row[2], "     0.1500000E+15    ");
    EXPECT_EQ(row[3], "     0.1500000E+15" + std::string(10, ' '));
    EXPECT_EQ(std::stod(row[2]), 1.5e14);
    EXPECT_EQ(trimmed(cols(table()[1], 35, 59)), "150000000000000.000");
    ASSERT_EQ(FCTABLE.PERIODS.size(), 1u);
    EXPECT_EQ(FCTABLE.PERIODS[0].lower, 150000000000000.0);
}

// The record of each period, as the writers and the results step get it.
TEST_F(ForecastTableTest, EachPeriodIsOneRecord) {
    struct Case {
        const char* what;
        int32_t mode;
        double conf, z;
        ForecastPeriod want;  // of the forecast 100 with limits 80 and 120
    };
    const Case cases[] = {
        {"limits", 1, 95.0, 2.0, {100.0, 80.0, 120.0, 10.0, 100.0, 95.0, true}},
        {"confidence 0: both limits are the forecast", 1, 0.0, 0.0, {100.0, 100.0, 100.0, 0.0, 0.0, 0.0, true}},
        {"forecasts only", 2, 95.0, 2.0, {100.0, 0.0, 0.0, 0.0, 0.0, 0.0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RUNCTL.CLFORE = c.conf;
        RUNCTL.ZFORE = c.z;
        FCTABLE.FINAL_RUN = true;
        run({100.0, 100.0}, c.mode);
        EXPECT_EQ(FCTABLE.FILE, "QB50PRO.123");
        EXPECT_TRUE(FCTABLE.FINAL);
        ASSERT_EQ(FCTABLE.PERIODS.size(), 2u);
        for (const ForecastPeriod& p : FCTABLE.PERIODS) {
            EXPECT_EQ(p.point, c.want.point);
            EXPECT_EQ(p.lower, c.want.lower);
            EXPECT_EQ(p.upper, c.want.upper);
            EXPECT_EQ(p.sd, c.want.sd);
            EXPECT_EQ(p.variance, c.want.variance);
            EXPECT_EQ(p.level, c.want.level);
            EXPECT_EQ(p.limits, c.want.limits);
        }
        // The file's value columns are the period's: the host's copy of the same table.
        EXPECT_EQ(cols(table()[1], 10, 84), forecast_value_fields(FCTABLE.PERIODS[0]));
    }
    // The table is the call's final one when the stage that handed the run its unit says so,
    // whatever the file is called: not a candidate's stand-in, nor a table the stage did not
    // hand the final file under that file's name.
    for (const bool final_run : {false, true})
        for (const char* name : {"KVPSCR.W2", "QB50PRO.123"}) {
            SCOPED_TRACE(std::string(name) + (final_run ? " for the final file" : " for another"));
            FCTABLE.FINAL_RUN = final_run;
            run({100.0}, 1, 0, name);
            EXPECT_EQ(FCTABLE.FILE, name);
            EXPECT_EQ(FCTABLE.FINAL, final_run);
        }
    // A run made inside another (a baseline pass inside the output run) neither takes the
    // other's mark nor leaves its own behind, and no run after the scope inherits it.
    FCTABLE.FINAL_RUN = false;
    {
        const ForecastRunScope output_run(true);
        {
            const ForecastRunScope baseline(false);
            run({100.0}, 1, 0, "FORT.47");
            EXPECT_FALSE(FCTABLE.FINAL);
        }
        run({100.0}, 1);
        EXPECT_TRUE(FCTABLE.FINAL);
    }
    EXPECT_FALSE(FCTABLE.FINAL_RUN);
}

TEST_F(ForecastTableTest, ForecastsOnlyModeLeavesLimitsAndCriticalValueOut) {
    write_file(file("CARRIER.TXT"), "1\n110.0\n");
    run({100.0, 50.0}, 2);
    const auto t = table();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(trimmed(cols(t[1], 10, 34)), "100.000");
    EXPECT_EQ(cols(t[1], 35, 92), std::string(58, ' '));
    EXPECT_EQ(trimmed(cols(t[1], 93, 117)), "0.000");
    EXPECT_EQ(cols(t[1], 135, 183), std::string(49, ' '));
    const auto row = fields(csv()[1]);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(trimmed(row[2]), "");
    EXPECT_EQ(trimmed(row[3]), "");
    EXPECT_EQ(trimmed(row[6]), "");
    EXPECT_EQ(trimmed(row[7]), "");
    EXPECT_EQ(trimmed(row[8]), "1");
}

TEST_F(ForecastTableTest, ChanceOfPassingTheCriticalValue) {
    // Forecast 100, lower limit 80, Z 2: SD 10; |t| = 1 leaves 15.9% in each tail.
    struct Case {
        double critical;
        int32_t df;
        const char* shown;   // columns 134-158, trimmed
        const char* chance;  // columns 165-169
    };
    const Case cases[] = {
        {110.0, 1000, "110.000", "  15%"},
        {90.0, 1000, "90.000", "  84%"},  // below the forecast: at least 50%
        {100.0, 1000, "100.000", "  50%"},
        {110.0, 0, "", "     "},  // no residual degrees of freedom: no chance can be formed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.critical);
        RSQOUT.IDFRES = c.df;
        write_file(file("CARRIER.TXT"), "1\n" + std::to_string(c.critical) + "\n");
        run({100.0});
        const std::string line = table()[1];
        EXPECT_EQ(cols(line, 165, 169), c.chance);
        EXPECT_EQ(trimmed(cols(line, 134, 158)), c.shown);
        EXPECT_EQ(IER, 0);
    }
}

// Under a power the chance is formed in the model's metric, and not from a standard
// deviation there of at most 1e-6 for data near 100: the bound goes with the output's units
// ((s)^0.5 for data 100 s under the square root), so a model s.d. of 5e-7 (s)^0.5 forms no
// chance and one of 2e-6 (s)^0.5 forms one (0 %: the critical value 110 s lies some 2.4e5
// of them above the forecast 100 s), in any units s.
TEST_F(ForecastTableTest, ChanceUnderAPowerInAnyUnits) {
    for (const double scale : {1.0, 1e-8, 1e8}) {
        for (const double msd : {5e-7, 2e-6}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", model s.d. " << msd);
            SetUp();
            IMMODEL.IM_PWR(1, 1) = 0.5;
            for (int32_t t = 1; t <= DATSET.NOB + 1; ++t) DATVAL.X(t, 1) = 100.0 * scale;
            char critical[40];
            std::snprintf(critical, sizeof critical, "%.17g", 110.0 * scale);
            write_file(file("CARRIER.TXT"), std::string("1\n") + critical + "\n");
            const double lo = 80.0 * scale, hi = 120.0 * scale, var = msd * msd * scale;
            ASSERT_EQ(io_open(IU, "QB50PRO.123"), 0);
            WRF(1, FVec<const double>(&lo, 1), FVec<const double>(&hi, 1), IU, 1, 0, DATSET.SERNAM(1), 9, true,
                FVec<const double>(&var, 1));
            io_close(IU);
            EXPECT_EQ(cols(table()[1], 165, 169), msd > 1e-6 ? "   0%" : "     ");
        }
    }
}

// "USEMIN.KVP": a forecast below the smallest observation (5) is raised to it and its limits are
// floored there with it, so that no forecast lies outside its own limits: 3 with -17 and 23
// becomes 5 with 5 and 23; -30 with -50 and -10 becomes 5 with 5 and 5 (the floor once left
// -10 as the upper limit of the forecast 5). As the positive rule floors every limit at 0, every
// limit is floored at the smallest observation: 7 with -13 and 27 gets 5 and 27.
TEST_F(ForecastTableTest, SmallestObservationFloorsTheForecastsWithTheirLimits) {
    calendar(12, 1949, 1, 4);
    const double history[] = {9.0, 5.0, 12.0, 8.0};
    for (int t = 0; t < 4; ++t) DATVAL.XRAW(t + 1) = history[t];
    ITRIGGER(SW_USEMIN) = 1;
    run({3.0, 7.0, -30.0});
    const auto t = table();
    const char* want[][3] = {{"5.000", "5.000", "23.000"}, {"7.000", "5.000", "27.000"}, {"5.000", "5.000", "5.000"}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(trimmed(cols(t[static_cast<size_t>(k + 1)], 10, 34)), want[k][0]);
        EXPECT_EQ(trimmed(cols(t[static_cast<size_t>(k + 1)], 35, 59)), want[k][1]);
        EXPECT_EQ(trimmed(cols(t[static_cast<size_t>(k + 1)], 60, 84)), want[k][2]);
        EXPECT_EQ(trimmed(fields(csv()[static_cast<size_t>(k + 1)])[2]), want[k][1]);
    }
}

TEST_F(ForecastTableTest, CommaSeparatedFileIsDroppedForBatchHostsRollingReviewsAndNoAuxiliaryFiles) {
    struct Case {
        bool batch_host;
        int32_t mode;
        int32_t rolling, noaux;
        bool kept;
    };
    const Case cases[] = {
        {false, 4, 0, 0, true}, {true, 4, 0, 0, false}, {true, 3, 0, 0, true},
        {false, 1, 1, 0, false}, {false, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.batch_host << " mode " << c.mode << " " << c.rolling << c.noaux);
        std::filesystem::remove(file("SALES.CSV"));
        std::filesystem::remove(file("QBEXB.EXE"));
        if (c.batch_host) write_file(file("QBEXB.EXE"), "");
        MODE = c.mode;
        ITRIGGER(SW_ROLLING) = c.rolling;
        ITRIGGER(SW_NOAUX) = c.noaux;
        run({1.0});
        EXPECT_EQ(exists("SALES.CSV"), c.kept);
        EXPECT_EQ(table().size(), 2u);
    }
}

TEST_F(ForecastTableTest, SeriesNameThatIsNotAPlainFileNameWritesNoCommaSeparatedFile) {
    DATSET.SERNAM(1) = "../SALES";
    run({1.0});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "SALES.CSV"));
    EXPECT_EQ(table().size(), 2u);
    EXPECT_EQ(IER, 0);
}

}  // namespace
}  // namespace qbx
