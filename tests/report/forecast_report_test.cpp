// The forecast report: the rows with the model's limits or with the simulated limits beside
// them, the limits and forecasts the periods take from the simulation whether or not the table
// prints (floored and rounded as the series' rules say), the TOTAL line, the percent errors
// and accuracy lines, the weekend rule and the one-period table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "forecast/forecast_report_stage.h"
#include "foundation/build_flavour.h"
#include "foundation/notes.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_record.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// One call's arrays; the report may change every one of them.
struct Arrays {
    std::vector<double> fc, lo, up, act;
    int32_t multi = 1;
    double vartot = 25.0;
    double sumf = 0.0, suma = 0.0;
};

class ForecastReportTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        MAKEBJ1B();
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = 40;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.CURNAM = "SALES";
        d.LCURNM = 5;
        d.SERNAM(1) = "SALES";
        PROP0(1) = 12;
        PROP0(2) = 2020;
        PROP0(3) = 1;
        CHOWRES.IBREAK = 1;
        RunctlRecord& r = RUNCTL;
        r.IPRFOR = r.IPRFO1 = r.IPRFO2 = r.IPRFOX = 1;
        r.CLFORE = 95.0;
        r.ZFORE = 1.96;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        RSQOUT.VARRES = 4.0;
        SIMSET.set_limits(LimitMethod::psi_weights);
        RPTPAGE.IREPU = 14;
    }
    // The report lines of one call for the output series (origin 40, confidence 95).
    std::vector<std::string> run(Arrays& a, int32_t kmet = 1, int32_t icall = 5) {
        std::filesystem::remove(file("DETAILS.HTM"));
        EXPECT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        const auto nf = static_cast<int32_t>(a.fc.size());
        const auto nret = static_cast<int32_t>(a.act.size());
        a.act.resize(a.fc.size() + 1, 0.0);
        PRTF(icall, {.KMET = kmet, .IORG = 40, .NF = nf, .FC = FVec<double>(a.fc.data(), nf),
                     .FLO = FVec<double>(a.lo.data(), nf), .FUP = FVec<double>(a.up.data(), nf), .NRET = nret,
                     .ACT = FVec<double>(a.act.data(), nf + 1), .ICONF = 95, .ZMULT = 1.96, .MULTI = a.multi,
                     .VARTOT = a.vartot, .KTYPE = 0, .KSER = 1, .KOUT = 1, .NOLIM = 0, .SUMF = a.sumf,
                     .SUMA = a.suma});
        io_close(14);
        a.act.resize(static_cast<std::size_t>(nret));
        return testing::file_lines(file("DETAILS.HTM"));
    }
    // "SIPLIM.TXT" with the values 1-4 of each group (5 and 6 follow as 0), one per record, as
    // the simulation of the horizon leaves it: the horizon's limits are then the simulation's.
    void write_siplim(const std::vector<std::vector<double>>& groups) {
        HORIZON.KIND = LimitMethod::simulation;
        HORIZON.PERIODS = static_cast<int32_t>(groups.size()) - 1;
        std::FILE* f = std::fopen(file("SIPLIM.TXT").c_str(), "w");
        for (const auto& g : groups) {
            for (double v : g) std::fprintf(f, " %.6f\n", v);
            std::fprintf(f, " 0.0\n 0.0\n");
        }
        std::fclose(f);
    }
    void write_reglim(const std::vector<std::vector<double>>& rows) {
        std::FILE* f = std::fopen(file("REGLIM.TXT").c_str(), "w");
        int k = 0;
        for (const auto& r : rows) std::fprintf(f, "%4d%25.10f%25.10f%25.10f\n", ++k, r[0], r[1], r[2]);
        std::fclose(f);
    }
};

// The report line whose text contains KEY; empty when none does.
std::string line_with(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& l : lines)
        if (l.find(key) != std::string::npos) return l;
    return "";
}

// Columns a..b (1-based) of a report line, padded with blanks.
std::string cols(std::string l, std::size_t a, std::size_t b) {
    l.resize(std::max(l.size(), b), ' ');
    return l.substr(a - 1, b - a + 1);
}

TEST_F(ForecastReportTest, TableWithTheModelsLimits) {
    // Three monthly forecasts after 40 observations from January 2020: May-July 2023.
    struct Case {
        const char* what;
        std::vector<double> act;
        int32_t isnu;
        std::vector<std::string> row1;  // columns 1-10, 14-25, 26-37, 38-49, 50-61, 72-78
        const char* mape;               // the accuracy lines' values, "" when none
        const char* wmape;
    };
    const Case cases[] = {
        {"no retained values", {}, 0, {"  2023/  5", "       90.00", "      110.00", "      100.00", "", ""}, "", ""},
        // e = 10, -10, 12: p = 9.0909, -10, 9.0909 -> MAPE 28.182 / 3 = 9.394; weighted
        // 100 x 32 / 342 = 9.357.
        {"retained values", {110, 100, 132}, 3,
         {"  2023/  5", "       90.00", "      110.00", "      100.00", "      110.00", "   9.09"}, "     9.394",
         "     9.357"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DATSET.ISNU = c.isnu;
        Arrays a{{100, 110, 120}, {90, 95, 100}, {110, 125, 140}, c.act};
        const auto lines = run(a);
        const std::string heading = line_with(lines, " TIME  DATE");
        EXPECT_EQ(cols(heading, 14, 38), "    LOWER95 %   UPPER 95%");
        const std::string row = line_with(lines, "2023/  5");
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(cols(row, 1, 10), c.row1[0]);
        EXPECT_EQ(cols(row, 14, 25), c.row1[1]);
        EXPECT_EQ(cols(row, 26, 37), c.row1[2]);
        EXPECT_EQ(cols(row, 38, 49), c.row1[3]);
        if (!c.act.empty()) {
            EXPECT_EQ(cols(row, 50, 61), c.row1[4]);
            EXPECT_EQ(cols(row, 72, 78), c.row1[5]);
        }
        EXPECT_FALSE(line_with(lines, "2023/  7").empty());
        // TOTAL: 330 -/+ 1.96 x sqrt(25) without autocorrelations.
        const std::string total = line_with(lines, "TOTAL");
        EXPECT_EQ(cols(total, 5, 9), "TOTAL");
        EXPECT_NE(total.find("320.2"), std::string::npos);
        EXPECT_NE(total.find("339.8"), std::string::npos);
        EXPECT_NE(total.find("330.0"), std::string::npos);
        // The model's forecasts and limits are left as they were.
        EXPECT_EQ(a.fc, (std::vector<double>{100, 110, 120}));
        EXPECT_EQ(a.lo, (std::vector<double>{90, 95, 100}));
        const std::string mape = line_with(lines, " MEAN ABSOLUTE PERCENT ERROR =");
        const std::string wmape = line_with(lines, " WEIGHTED MEAN ABSOLUTE PERCENT ERROR =");
        if (*c.mape == '\0') {
            EXPECT_EQ(mape, "");
            EXPECT_EQ(wmape, "");
            EXPECT_EQ(a.suma, 0.0);
        } else {
            EXPECT_EQ(cols(mape, 40, 49), c.mape);
            EXPECT_EQ(cols(wmape, 49, 58), c.wmape);
            EXPECT_EQ(a.sumf, 330.0);
            EXPECT_EQ(a.suma, 342.0);
        }
    }
}

TEST_F(ForecastReportTest, SimulatedLimitsBesideTheModels) {
    // Period groups (value 1..4) and the total's group.
    const std::vector<std::vector<double>> groups = {
        {88.5, 112.25, 100, 101}, {90, 130, 110, 111}, {95, 150, 120, 121}, {280, 390, 330, 333}};
    struct Case {
        const char* what;
        bool reglim;
        int records_dropped;  // records cut from the end of "SIPLIM.TXT"
        bool simulated;       // the simulated limits are used
        bool horizon = true;  // the horizon's simulation wrote the file
    };
    const Case cases[] = {
        {"with the model's limits file", true, 0, true},
        {"without the model's limits file", false, 0, true},
        {"a limits file one record short", true, 1, false},
        // A whole file that the horizon's simulation did not write (one left by an earlier
        // horizon, or kept when the simulation was switched off) decides nothing.
        {"a whole limits file of another horizon", true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SIMSET.set_limits(LimitMethod::simulation);
        std::filesystem::remove(file("REGLIM.TXT"));
        write_siplim(groups);
        if (!c.horizon) HORIZON.reset();
        if (c.records_dropped > 0) {
            auto lines = testing::file_lines(file("SIPLIM.TXT"));
            lines.resize(lines.size() - static_cast<std::size_t>(c.records_dropped));
            std::string text;
            for (const auto& l : lines) text += l + "\n";
            testing::write_file(file("SIPLIM.TXT"), text);
        }
        if (c.reglim) write_reglim({{90, 110, 100}, {95, 125, 110}, {100, 140, 120}});
        Arrays a{{100, 110, 120}, {90, 95, 100}, {110, 125, 140}, {}};
        const auto lines = run(a);
        const std::string row = line_with(lines, "2023/  5");
        ASSERT_FALSE(row.empty());
        if (!c.simulated) {
            EXPECT_EQ(a.fc, (std::vector<double>{100, 110, 120}));
            EXPECT_EQ(a.lo, (std::vector<double>{90, 95, 100}));
            EXPECT_EQ(cols(row, 14, 25), "       90.00");
            EXPECT_EQ(RPTTPL(419).str().substr(22, 2), "80");
            continue;
        }
        // The heading row keeps the confidence for later tables.
        EXPECT_EQ(RPTTPL(419).trim(),
                  " TIME  DATE     LOWER 95%  UPPER 95%  FORECAST   LOWER 95%  UPPER 95%  FORECAST");
        EXPECT_FALSE(line_with(lines, "LOWER 95%  UPPER 95%  FORECAST   LOWER 95%").empty());
        // Value 1 and 2 (each losing its third decimal to the next field), value 3, the model's
        // limits moved by value 4 - the model's forecast (+1), value 4.
        EXPECT_EQ(cols(row, 16, 26), "      88.50");
        EXPECT_EQ(cols(row, 27, 37), "     112.25");
        EXPECT_EQ(cols(row, 38, 49), "     100.000");
        EXPECT_EQ(cols(row, 50, 69), c.reglim ? "    91.00     111.00" : std::string(20, ' '));
        EXPECT_EQ(cols(row, 70, 81), "     101.000");
        // The caller receives the simulated limits and point forecasts.
        EXPECT_EQ(a.fc, (std::vector<double>{101, 111, 121}));
        EXPECT_EQ(a.lo, (std::vector<double>{88.5, 90, 95}));
        EXPECT_EQ(a.up, (std::vector<double>{112.25, 130, 150}));
        // TOTAL from the total's group, one column to the right of the rows.
        const std::string total = line_with(lines, "TOTAL");
        EXPECT_EQ(cols(total, 6, 10), "TOTAL");
        EXPECT_EQ(cols(total, 15, 25), "      280.0");
        EXPECT_EQ(cols(total, 27, 37), "      390.0");
        EXPECT_EQ(cols(total, 39, 49), "      330.0");
        // The mean total of the total's group, whole.
        EXPECT_EQ(cols(total, 75, 85), "      333.0");
    }
}

// The fields of the table with simulated limits overlap (the next field writes the last column
// of a limit, the point forecast the first two of the model's lower limit): each value goes
// whole into the columns left to it, rounded, with a blank before it. Before, a lower limit of
// -473510.07 read "473510.07" glued to the forecast, and 88.506 read 88.50.
TEST_F(ForecastReportTest, SimulatedTableValuesKeepTheirSignAndRounding) {
    SIMSET.set_limits(LimitMethod::simulation);
    std::filesystem::remove(file("REGLIM.TXT"));
    write_siplim({{88.506, 112.254, 100, 100}, {90, 130, 110, 110}, {95, 150, 120, 120}, {273.5, 392, 330, 330}});
    // The model's limits moved by value 4 - the model's forecast (-100): -473510.07 and 4264898.3.
    write_reglim({{-473410.07, 4264998.3, 200}, {95, 125, 110}, {100, 140, 120}});
    Arrays a{{100, 110, 120}, {90, 95, 100}, {110, 125, 140}, {}};
    const std::string row = line_with(run(a), "2023/  5");
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(cols(row, 16, 26), "      88.51");
    EXPECT_EQ(cols(row, 27, 37), "     112.25");
    EXPECT_EQ(cols(row, 38, 49), "     100.000");
    EXPECT_EQ(cols(row, 50, 58), " -473510.");
    EXPECT_EQ(cols(row, 59, 69), " 4264898.30");
}

// The periods take the simulated limits and point forecasts before the table, so the caller
// has them whether or not the table prints; a series without limits keeps its own limits and
// takes the simulated point forecasts only.
TEST_F(ForecastReportTest, SimulatedLimitsReachTheCallerWhetherOrNotTheTablePrints) {
    struct Case {
        const char* what;
        int32_t print;  // the output's print switch
        int32_t nolim;
        std::vector<double> lo, up;
    };
    const Case cases[] = {
        {"table printed", 1, 0, {88.5, 90}, {112.25, 130}},
        {"table not printed", 0, 0, {88.5, 90}, {112.25, 130}},
        {"no limits, table not printed", 0, 1, {90, 95}, {110, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SIMSET.set_limits(LimitMethod::simulation);
        RUNCTL.IPRFO1 = c.print;
        write_siplim({{88.5, 112.25, 100, 101}, {90, 130, 110, 111}, {180, 240, 210, 212}});
        std::vector<double> fc{100, 110}, lo{90, 95}, up{110, 125}, act{0, 0};
        int32_t multi = 1;
        double vartot = 25.0, sumf = 0.0, suma = 0.0;
        std::filesystem::remove(file("DETAILS.HTM"));
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        PRTF(PRTF_OUTPUT, {.KMET = 1, .IORG = 40, .NF = 2, .FC = FVec<double>(fc.data(), 2),
                           .FLO = FVec<double>(lo.data(), 2), .FUP = FVec<double>(up.data(), 2), .NRET = 0,
                           .ACT = FVec<double>(act.data(), 2), .ICONF = 95, .ZMULT = 1.96, .MULTI = multi,
                           .VARTOT = vartot, .KTYPE = 0, .KSER = 1, .KOUT = 1, .NOLIM = c.nolim, .SUMF = sumf,
                           .SUMA = suma});
        io_close(14);
        EXPECT_EQ(fc, (std::vector<double>{101, 111}));
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(line_with(testing::file_lines(file("DETAILS.HTM")), "TOTAL").empty(), c.print == 0);
    }
}

TEST_F(ForecastReportTest, SimulatedValuesFollowTheWholeNumberAndPositiveRules) {
    // One period: lower, upper, middle and point value before the rules.
    const std::vector<double> raw = {-2.5, 3.5, 0.4, -0.5};
    struct Case {
        int32_t ipos, iinteg;
        double lo, up, fc;
    };
    const Case cases[] = {
        {0, 0, -2.5, 3.5, -0.5},
        // Halves away from zero, negative values kept: L < F < U.
        {0, 1, -3, 4, -1},
        // Positive forecasts raise the point forecast too, not only the limits.
        {1, 0, 0, 3.5, 0},
        {1, 1, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "IPOS " << c.ipos << " IINTEG " << c.iinteg);
        SIMSET.set_limits(LimitMethod::simulation);
        RUNCTL.IPOS = c.ipos;
        RUNCTL.IINTEG = c.iinteg;
        write_siplim({raw, raw});
        Arrays a{{0.3}, {-5}, {5}, {}};
        run(a);
        EXPECT_EQ(a.lo[0], c.lo);
        EXPECT_EQ(a.up[0], c.up);
        EXPECT_EQ(a.fc[0], c.fc);
    }
}

TEST_F(ForecastReportTest, PercentErrorsAreClippedAndCountedInTheMean) {
    DATSET.ISNU = 2;
    // An actual of 1e-6 is raised to 1e-5 of the table's units (its largest figure, 200, over
    // 100: 2e-5): its percent error is clipped and marked, and it adds nothing to the sum but
    // counts in the divisor: MAPE = 10 / 2.
    Arrays a{{5, 180}, {0, 170}, {10, 190}, {1e-6, 200}};
    const auto lines = run(a);
    EXPECT_EQ(a.act[0], 2e-5);
    const std::string row = line_with(lines, "2023/  5");
    EXPECT_EQ(cols(row, 1, 1), "*");
    EXPECT_EQ(cols(row, 72, 78), "-999.99");
    EXPECT_EQ(cols(line_with(lines, "2023/  6"), 72, 78), "  10.00");
    EXPECT_EQ(cols(line_with(lines, " MEAN ABSOLUTE PERCENT ERROR ="), 40, 49), "     5.000");
}

TEST_F(ForecastReportTest, WeekendForecastsAreZeroAndLeaveTheTotal) {
    // Daily data; period 1 is day 36526, Saturday 1 January 2000, period 2 a Sunday.
    DATSET.IPERD = 7;
    PROP0(1) = 7;
    IDAY0 = 36526 - 41;
    ITRIGGER(SW_SATSUN) = 1;
    Arrays a{{10, 20, 30}, {5, 15, 25}, {15, 25, 35}, {}};
    const auto lines = run(a);
    EXPECT_EQ(a.fc, (std::vector<double>{0, 0, 30}));
    const std::string sat = line_with(lines, "01/01/00");
    // The time, then the date whole before the lower limit's columns.
    EXPECT_EQ(cols(sat, 1, 25), "  41 01/01/00        5.00");
    EXPECT_EQ(cols(sat, 38, 49), "        0.00");
    // The TOTAL is the sum of the forecasts as printed.
    const std::string total = line_with(lines, "TOTAL");
    EXPECT_EQ(cols(total, 38, 48), "       30.0");

    // With simulated limits the simulated point forecasts, which take the forecasts' place,
    // keep the weekend's zeros.
    SIMSET.set_limits(LimitMethod::simulation);
    write_siplim({{5, 15, 10, 10}, {15, 25, 20, 20}, {25, 35, 30, 30}, {45, 75, 60, 60}});
    Arrays b{{10, 20, 30}, {5, 15, 25}, {15, 25, 35}, {}};
    run(b);
    EXPECT_EQ(b.fc, (std::vector<double>{0, 0, 30}));
}

// The stage's rules give the caller the same forecasts, limits and retained values whether or
// not the table prints. Weekend days are those of the series' own calendar: counted from its
// start past the leading zeros the import dropped and the break the constancy test trimmed.
TEST_F(ForecastReportTest, PeriodRulesHoldWhetherOrNotTheTablePrints) {
    const std::vector<double> fc{10, 20, 30, 40, 50, 60, 70}, act{100, 101, 102, 103, 104, 105, 106};
    struct Case {
        const char* what;
        int32_t iday0, ndropd, ibreak;
        const char* first;                   // the name of the first series
        std::vector<double> fc;
        std::vector<double> want_fc, want_act;
    };
    // Day 36526 is Saturday 1 January 2000; period j is observation 40 + j of the table.
    const Case cases[] = {
        {"a series starting mid-week: period 1 a Wednesday", 36530 - 41, 0, 1, "SALES", fc,
         {10, 20, 30, 0, 0, 60, 70}, {100, 101, 102, 0, 0, 105, 106}},
        {"two leading zeros dropped and a break at 4: period 1 a Saturday", 36526 - 46, 2, 4, "SALES", fc,
         {0, 0, 30, 40, 50, 60, 70}, {0, 0, 102, 103, 104, 105, 106}},
        {"the same day numbers without them: period 1 a Monday", 36526 - 46, 0, 1, "SALES", fc,
         {10, 20, 30, 40, 50, 0, 0}, {100, 101, 102, 103, 104, 0, 0}},
        // The periods of an intermittent-demand model's event series are demands, not days.
        {"an event series", 36530 - 41, 0, 1, "INTERVAL", fc, fc, act},
        // A series not dated by its name has no weekdays.
        {"an undated series", -1, 0, 1, "SALES", fc, fc, act},
        // Rounding noise beside forecasts near 100: forecast and upper limit 0.
        {"small values", 36530 - 41, 0, 1, "SALES", {100, 5e-6, 200, 100, 100, 100, 100},
         {100, 0, 200, 0, 0, 100, 100}, {100, 101, 102, 0, 0, 105, 106}},
    };
    for (const Case& c : cases) {
        for (const int32_t print : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << c.what << (print ? ", printed" : ", not printed"));
            SetUp();
            DATSET.IPERD = 7;
            PROP0(1) = 7;
            IDAY0 = c.iday0;
            NDROPD = c.ndropd;
            CHOWRES.IBREAK = c.ibreak;
            DATSET.SERNAM(1) = c.first;
            ITRIGGER(SW_SATSUN) = 1;
            RUNCTL.IPRFO1 = print;
            Arrays a{c.fc, c.fc, c.fc, act};
            const auto lines = run(a);
            EXPECT_EQ(line_with(lines, "TOTAL").empty(), print == 0);
            EXPECT_EQ(a.fc, c.want_fc);
            EXPECT_EQ(a.act, c.want_act);
            std::vector<double> want_up = c.fc;
            if (want_up[1] < 1) want_up[1] = 0;  // the upper limit of the noise
            EXPECT_EQ(a.up, want_up);
        }
    }
}

TEST_F(ForecastReportTest, SmallForecastsAreZeroBesideTheLargestOnly) {
    struct Case {
        std::vector<double> fc, want;
    };
    const Case cases[] = {
        // Data in small units keep every forecast.
        {{1e-6, 2e-6, 3e-6}, {1e-6, 2e-6, 3e-6}},
        // Rounding noise beside forecasts near 100 prints and returns as 0.
        {{100, 5e-6, 200}, {100, 0, 200}},
    };
    for (const Case& c : cases) {
        Arrays a{c.fc, c.fc, c.fc, {}};
        run(a);
        EXPECT_EQ(a.fc, c.want);
        EXPECT_EQ(a.up, c.want);
    }
}

// Under a negative power the way back takes the upper limits of a random walk from the
// forecasts' size to 1e9-1e10 in the last period the transformed limit stays in the domain,
// and to the largest double (unbounded) after it. Neither the one nor the other is the size of
// the other upper limits: every limit keeps its value, none is made 0 below its forecast.
TEST_F(ForecastReportTest, WideUpperLimitsOfANegativePowerLeaveTheOthers) {
    const double unbounded = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        double fc;
        std::vector<double> up;
    };
    const Case cases[] = {
        // power_minus_quarter.csv (y^-0.25 a random walk, 90 % limits), periods 1, 14, 34, 35
        // and 36 as the engine forms them; numpy on the series (residual variance with divisor
        // n) gives 31.96346, 804.0925, 8.545e7, 9.864e9 and none (the transformed limit below
        // 0): y = np.loadtxt(...)[:, 2]; t = y**-.25; s = np.sqrt(np.mean(np.diff(t)**2));
        // (t[-1] - 1.6448536269514715 * s * np.sqrt(k))**-4.
        {"a quarter power", 15.318286302600004,
         {31.963292472531453, 804.0581445742657, 85350508.21942429, 9824626308.00495, unbounded}},
        // y^-0.5 a random walk about a forecast of 4 whose limit reaches 1e10 at period 8, by
        // numpy: s = (0.5 - 1e-5) / (z * np.sqrt(8)); (0.5 - z * s * np.sqrt(k))**-2, k = 1..9.
        {"a half power", 4.0,
         {9.57161378662046, 15.999360019199484, 26.619705308426205, 46.6229145823661, 91.18306921095953,
          222.79364153114656, 958.3768461515748, 9999999999.868975, unbounded}},
        // A random walk in x^-0.5 whose limit leaves the domain at period 3 (numpy: 1.3197 at
        // period 1).
        {"unbounded at once", 0.9665, {1.3197, 21.91, unbounded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::vector<double> fc(c.up.size(), c.fc), low(c.up.size(), 0.5 * c.fc);
        Arrays a{fc, low, c.up, {}};
        run(a);
        EXPECT_EQ(a.fc, fc);
        EXPECT_EQ(a.up, c.up);
    }
}

TEST_F(ForecastReportTest, OnePeriodHasNoTotal) {
    Arrays a{{100}, {90}, {110}, {}};
    const auto lines = run(a);
    EXPECT_EQ(a.multi, 0);
    // The residual variance itself, so that its square root is a standard deviation.
    EXPECT_EQ(a.vartot, 4.0);
    EXPECT_EQ(line_with(lines, "TOTAL"), "");
    EXPECT_FALSE(line_with(lines, "2023/  5").empty());
}

// The earlier build checks its copy of the critical-value request "LIMITVAL.XXX" on every row
// of the output's table (the current build leaves that file alone): the first crossing marks
// its row with "**" in columns 45-46, is recorded, and removes the copy, so the next row,
// which crosses too, is not checked.
TEST_F(ForecastReportTest, CopiedCriticalValueRequestByBuild) {
    // The current build checks "LIMITVAL.KVP" under its switch, the earlier build its copy
    // "LIMITVAL.XXX"; both only on the table in the series' own metric: under a power
    // transform the first table (call 4) is in the transformed metric, and the second (call 5),
    // taken back, carries the same metric code.
    struct Case {
        int32_t kmet, icall;
        bool checked;
    } cases[] = {{1, 4, true}, {2, 4, false}, {2, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icall * 10 + c.kmet);
        std::filesystem::remove(file("EXCEED.CSV"));
        // CONF 95 and U - F = 19.6 at 1.96: the bound is F + 18.81 against 150.
        testing::write_file(file("LIMITVAL.XXX"), "95\n150\n");
        testing::write_file(file("LIMITVAL.KVP"), "95\n150\n");
        ITRIGGER(SW_LIMITVAL) = 1;
        Arrays a{{120, 140, 160}, {100.4, 120.4, 140.4}, {139.6, 159.6, 179.6}, {}};
        const auto lines = run(a, c.kmet, c.icall);
        const char* rows[] = {"2023/  5", "2023/  6", "2023/  7"};
        const std::vector<std::string> marks =
            c.checked ? std::vector<std::string>{"20", "**", "60"} : std::vector<std::string>{"20", "40", "60"};
        for (int j = 0; j < 3; ++j) EXPECT_EQ(cols(line_with(lines, rows[j]), 45, 46), marks[j]) << rows[j];
        // A crossing answers the request; the current build never touches the copy.
        EXPECT_EQ(std::filesystem::exists(file("LIMITVAL.KVP")), !c.checked);
        EXPECT_EQ(std::filesystem::exists(file("LIMITVAL.XXX")), !(c.checked && kEarlierBuild));
        const auto alerts = testing::file_lines(file("EXCEED.CSV"));
        if (c.checked) {
            ASSERT_EQ(alerts.size(), 3u);
            EXPECT_EQ(alerts[2].substr(0, 21), "SALES         ,  42 ,");
            if (kEarlierBuild) {
                EXPECT_EQ(alerts[2].substr(21, 9), "2023/  6,");
            }
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
}

// The earlier build starts the output's one-period report with the elasticity step: with
// "ELASTIC.KVP", one forecast, no retained values and one future value per input, the first
// table stores its forecast as the base and the next writes the table line. Any other setting,
// the table in the transformed metric (which a power transform adds before the series' own)
// and the current build leave the elasticity files alone.
TEST_F(ForecastReportTest, ElasticityStepByBuild) {
    struct Case {
        const char* what;
        bool earlier;
        int32_t nf, isnu, iwnu, kmet, icall;
        bool step;
    } cases[] = {
        {"one period", false, 1, 0, 1, 1, 4, false},
        {"one period", true, 1, 0, 1, 1, 4, true},
        {"two periods", true, 2, 0, 1, 1, 4, false},
        {"retained values", true, 1, 1, 1, 1, 4, false},
        {"no future input values", true, 1, 0, 0, 1, 4, false},
        // Under a power transform: the table in the transformed metric, then the one taken
        // back to the series' own metric, which carries the same metric code.
        {"transformed metric", true, 1, 0, 1, 2, 4, false},
        {"taken back from the transform", true, 1, 0, 1, 2, 5, true},
    };
    for (const Case& c : cases) {
        if (c.earlier != kEarlierBuild) continue;
        SCOPED_TRACE(c.what);
        for (const char* f : {"ELAST.PRO", "QUORBEX.ELA"}) std::filesystem::remove(file(f));
        testing::write_file(file("ELASTIC.KVP"), "0.1\n");
        DATSET.NF = c.nf;
        DATSET.ISNU = c.isnu;
        DATSET.IWNU = c.iwnu;
        DATSET.ISERNO(1) = 1;
        DATSET.ITYPE(1) = 1;  // series 1 stands for a delivered input
        Arrays base{{100}, {90}, {110}, {}};
        run(base, c.kmet, c.icall);
        EXPECT_EQ(std::filesystem::exists(file("ELAST.PRO")), c.step);
        Arrays promoted{{120}, {110}, {130}, {}};
        run(promoted, c.kmet, c.icall);
        EXPECT_EQ(std::filesystem::exists(file("QUORBEX.ELA")), c.step);
        if (c.step) {
            EXPECT_EQ(testing::file_lines(file("QUORBEX.ELA")).back(),
                      "SALES          100.000   120.000     0.200     0.100     2.000");
        }
    }
}

}  // namespace
}  // namespace qbx
