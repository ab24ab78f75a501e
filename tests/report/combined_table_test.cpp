// The combined history-and-forecast table "<series>.TRA", built from the files the fitted-value
// table and the forecast writer leave and the forecast writer's periods: the separators and
// fields of every line by column, the dates by periodicity, values of 100000 and more,
// observations without a fitted value, the cleansed column exactly when "ADJUSTED.TXT" exists
// (bounded by the observations), one time base for history and forecasts, forecasts as the
// forecast file shows them, the seasonal flag, and files that end early or are not this run's.
#include <gtest/gtest.h>

#include <cmath>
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
#include "records/units.h"
#include "report/combined_table.h"
#include "report/fitted_values.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

constexpr int32_t IU_FORECASTS = 40;

class CombinedTableTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        io_close_all();
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        MAKEBJ1A();
        RPTPAGE.IREPU = 14;
        UNITS.LOGU = 17;
        MODE = 2;
        IDAY0 = -1;
        NDROPD = 0;
        CHOWRES.IBREAK = 1;
        RUNCTL.CLFORE = 95.0;
        RUNCTL.ZFORE = 2.0;
        RSQOUT.IDFRES = 100;
        series(4, 2016, 3, {10, 12, 123456.7, 11, 15, 20}, {3, 5, 7});
    }
    // The output series "SALES" alone: its values, a residual of RESID_ (0.5) for every
    // observation and the forecasts with limits SPREAD_ (20) either side.
    void series(int32_t iperd, int32_t year0, int32_t per0, std::vector<double> act, std::vector<double> fc) {
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = static_cast<int32_t>(act.size());
        d.NF = static_cast<int32_t>(fc.size());
        d.IPERD = iperd;
        d.IYEAR0 = year0;
        d.IPER0 = per0;
        PROP0(1) = iperd;
        PROP0(2) = year0;
        PROP0(3) = per0;
        d.SERNAM(1) = "SALES";
        d.CURNAM = "SALES";
        d.LCURNM = 5;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        act_ = act;
        fc_ = fc;
    }
    // "FITTED.CSV" through the fitted-value table (the first fitted value at IFIRST) and
    // "SALES.CSV" through the forecast writer.
    void write_inputs(int32_t ifirst = 2) {
        const int32_t nob = DATSET.NOB, nf = DATSET.NF, ns = DATSET.NSERIE;
        IMMODEL.IM_PWR(ns, 1) = 1.0;
        std::vector<double> resid(MAXROW, resid_), w(MAXROW, 1.0), act(MAXROW, 0.0);
        std::copy(act_.begin(), act_.end(), act.begin());
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        PRTFAT(1, FVec<const double>(resid.data(), MAXROW), FVec<const double>(act.data(), MAXROW),
               FVec<const double>(w.data(), MAXROW), ifirst);
        std::vector<double> lo(static_cast<size_t>(nf)), hi(static_cast<size_t>(nf));
        for (int32_t k = 1; k <= nf; ++k) {
            DATVAL.X(nob + k, ns) = fc_[static_cast<size_t>(k - 1)];
            lo[static_cast<size_t>(k - 1)] = fc_[static_cast<size_t>(k - 1)] - spread_;
            hi[static_cast<size_t>(k - 1)] = fc_[static_cast<size_t>(k - 1)] + spread_;
        }
        ASSERT_EQ(io_open(IU_FORECASTS, "QB50PRO.123"), IO_OK);
        FCTABLE.FINAL_RUN = true;  // as the stage that hands the run the forecast file says
        WRF(1, FVec<const double>(lo.data(), nf), FVec<const double>(hi.data(), nf), IU_FORECASTS, nf, 0,
            DATSET.SERNAM(ns), 9);
        io_close(IU_FORECASTS);
    }
    std::vector<std::string> table() {
        TABL();
        io_close_all();
        log_ = read_file(file("QUORBEX.TXT"));
        return file_lines(file("SALES.TRA"));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // Columns a..b (from 1) of a line.
    static std::string col(const std::string& l, size_t a, size_t b) { return l.substr(a - 1, b - a + 1); }
    static double value(const std::string& l, size_t a) { return std::stod(col(l, a, a + 9)); }

    std::vector<double> act_, fc_;
    double resid_ = 0.5, spread_ = 20.0;
    std::string log_;
};

// Quarterly data from 2016/3: a header of 280 characters, six history lines of 280 and three
// forecast lines of 204 with the commas alone at their columns and the text fields quoted; the
// dates " 3/ 1/2016" on; the first observation without a fitted value shows "NA"; a value of
// 100000 or more takes three significant digits and an exponent in the same ten columns.
TEST_F(CombinedTableTest, LinesByColumn) {
    write_inputs();
    const std::vector<std::string> t = table();
    ASSERT_EQ(t.size(), 10u);
    const std::string& hd = t[0];
    ASSERT_EQ(hd.size(), 280u);
    EXPECT_EQ(col(hd, 1, 21), "\" HISTORY/FORECAST\",\"");
    EXPECT_EQ(col(hd, 22, 41), "SEASONAL?\",\" TIME\",\"");
    EXPECT_EQ(col(hd, 141, 154), " LOWER95 % \",\"");
    EXPECT_EQ(col(hd, 155, 168), " UPPER95 % \",\"");
    EXPECT_EQ(col(hd, 180, 192), "\",\" NAME     ");
    EXPECT_EQ(col(hd, 204, 204), "\"");
    EXPECT_EQ(col(hd, 113, 123), "           ") << "no cleansed column without ADJUSTED.TXT";

    const std::vector<size_t> commas = {20, 32, 40, 54, 68, 82, 96, 111, 125, 139, 153, 167, 181};
    const std::vector<size_t> quotes = {1, 19, 21, 31, 41, 53, 182, 204};
    for (size_t i = 1; i < t.size(); ++i) {
        const std::string& l = t[i];
        SCOPED_TRACE(l);
        ASSERT_EQ(l.size(), i <= 6 ? 280u : 204u);
        size_t n_commas = 0, n_quotes = 0;
        for (char c : l.substr(0, 204)) {
            n_commas += c == ',';
            n_quotes += c == '"';
        }
        EXPECT_EQ(n_commas, commas.size());
        EXPECT_EQ(n_quotes, quotes.size());
        for (size_t c : commas) EXPECT_EQ(l[c - 1], ',') << c;
        for (size_t c : quotes) EXPECT_EQ(l[c - 1], '"') << c;
        EXPECT_EQ(col(l, 2, 18), i <= 6 ? "      HISTORY    " : "     FORECAST    ");
        EXPECT_EQ(col(l, 25, 25), "N");
        EXPECT_EQ(col(l, 184, 188), "SALES");
    }
    // History: time, date, weight, actual, fitted, residual.
    EXPECT_EQ(col(t[1], 34, 38), "    1");
    EXPECT_EQ(col(t[1], 43, 52), " 3/ 1/2016");
    EXPECT_EQ(col(t[3], 43, 52), " 1/ 1/2017");
    EXPECT_EQ(col(t[6], 43, 52), " 4/ 1/2017");
    EXPECT_EQ(col(t[1], 58, 64), "   1.00");
    EXPECT_EQ(col(t[1], 71, 80), "    10.000");
    EXPECT_EQ(col(t[1], 85, 108), "        NA ,          NA");
    EXPECT_EQ(col(t[2], 71, 108), "    12.000 ,      11.500 ,       0.500");
    EXPECT_EQ(col(t[3], 71, 82), " 0.123E+06 ,");
    EXPECT_NEAR(value(t[3], 85), 123456.2, 1000.0);
    // Forecasts: time, date, forecast, limits and standard deviation (20 / ZFORE).
    EXPECT_EQ(col(t[7], 34, 38), "    7");
    EXPECT_EQ(col(t[9], 34, 38), "    9");
    EXPECT_EQ(col(t[7], 43, 52), " 1/ 1/2018");
    EXPECT_EQ(col(t[9], 43, 52), " 3/ 1/2018");
    EXPECT_EQ(col(t[8], 128, 179), "     5.000 ,     -15.000 ,      25.000 ,      10.000");
    EXPECT_EQ(col(t[8], 58, 123), std::string(66, ' ').replace(10, 1, ",").replace(24, 1, ",").replace(38, 1, ",").replace(53, 1, ","));
}

// The form is the series': where its largest actual value is 1 or more in magnitude, every
// value keeps three decimals, a residual or a limit that shows fewer among them too, as always
// (a value of 100000 or more, or one that three decimals round to -100000, in exponent form);
// below 1 (0.999, 0.622, 0.0995, a series in units of 1e-7 of either sign) every value but 0
// shows three significant digits in exponent form, not 0.000 or 0.003, and one whose exponent
// has three digits keeps the letter.
TEST_F(CombinedTableTest, SmallUnitsShowThreeSignificantDigits) {
    struct Case {
        const char* what;
        std::vector<double> act, fc;
        double resid, spread;
        const char* actual;    // history line 1, the actual value
        const char* error;     // history line 2, the residual
        const char* forecast;  // forecast line 2: forecast, limits, standard deviation
    } cases[] = {
        {"units of 1e-7", {10e-7, 12e-7, 14e-7, 11e-7, 15e-7, 20e-7}, {3e-7, 5e-7, 7e-7}, 0.5e-7, 20e-7, " 0.100E-05",
         " 0.500E-07", " 0.500E-06 ,  -0.150E-05 ,   0.250E-05 ,   0.100E-05"},
        {"units of -1e-7", {-10e-7, -12e-7, -14e-7, -11e-7, -15e-7, -20e-7}, {-3e-7, -5e-7, -7e-7}, 0.5e-7, 20e-7,
         "-0.100E-05", " 0.500E-07", "-0.500E-06 ,  -0.250E-05 ,   0.150E-05 ,   0.100E-05"},
        {"largest 0.0994", {0.05, 0.06, 0.0994, 0.07, 0.08, 0.09}, {0.03, 0.05, 0.07}, 0.005, 0.02, " 0.500E-01",
         " 0.500E-02", " 0.500E-01 ,   0.300E-01 ,   0.700E-01 ,   0.100E-01"},
        {"largest 0.0995", {0.05, 0.06, 0.0995, 0.07, 0.08, 0.09}, {0.03, 0.05, 0.07}, 0.005, 0.02, " 0.500E-01",
         " 0.500E-02", " 0.500E-01 ,   0.300E-01 ,   0.700E-01 ,   0.100E-01"},
        {"largest 0.622, residuals 0.0004", {0.112, 0.118, 0.622, 0.5, 0.6, 0.4}, {0.445, 0.419, 0.5}, 0.0004, 0.0183,
         " 0.112E+00", " 0.400E-03", " 0.419E+00 ,   0.401E+00 ,   0.437E+00 ,   0.915E-02"},
        {"largest -0.999", {-0.5, -0.6, -0.999, -0.7, -0.8, -0.9}, {-0.3, -0.5, -0.7}, -0.0004, 0.0002, "-0.500E+00",
         "-0.400E-03", "-0.500E+00 ,  -0.500E+00 ,  -0.500E+00 ,   0.100E-03"},
        {"largest 1", {0.5, 0.6, 1.0, 0.7, 0.8, 0.9}, {0.3, 0.5, 0.7}, 0.0004, 0.0002, "     0.500", "     0.000",
         "     0.500 ,       0.500 ,       0.500 ,       0.000"},
        {"hundreds, residuals and spread below 0.0005", {100, 120, 140, 110, 150, 200}, {30, 50, 70}, 0.0004, 0.0002,
         "   100.000", "     0.000", "    50.000 ,      50.000 ,      50.000 ,       0.000"},
        {"an actual three decimals round to -100000", {-99999.9996, -12, -14, -11, -15, -20}, {-3, -5, -7}, 0.5, 20,
         "-0.100E+06", "     0.500", "    -5.000 ,     -25.000 ,      15.000 ,      10.000"},
        {"three-digit exponents", {10e-7, 12e-7, 14e-7, 11e-7, 15e-7, 20e-7}, {3e-7, 5e-7, 7e-7}, -1.234e-101, 20e-7,
         " 0.100E-05", "-0.12E-100", " 0.500E-06 ,  -0.150E-05 ,   0.250E-05 ,   0.100E-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(4, 2016, 3, c.act, c.fc);
        resid_ = c.resid;
        spread_ = c.spread;
        write_inputs();
        const std::vector<std::string> t = table();
        ASSERT_EQ(t.size(), 10u);
        EXPECT_EQ(col(t[1], 71, 80), c.actual);
        EXPECT_EQ(col(t[2], 99, 108), c.error);
        EXPECT_EQ(col(t[8], 128, 179), c.forecast);
    }
}

// The dates of the other periodicities: annual lines read 01/01/year, monthly lines month/1/year.
TEST_F(CombinedTableTest, DatesByPeriodicity) {
    struct Case {
        int32_t iperd, year0, per0;
        const char* first;     // history line 1
        const char* forecast;  // forecast line 1
    } cases[] = {
        {1, 1871, 1, "01/01/1871", "01/01/1877"},
        {12, 1949, 11, "11/ 1/1949", " 5/ 1/1950"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iperd);
        SetUp();
        series(c.iperd, c.year0, c.per0, {1, 2, 3, 4, 5, 6}, {7, 8});
        write_inputs();
        const std::vector<std::string> t = table();
        ASSERT_EQ(t.size(), 9u);
        EXPECT_EQ(col(t[1], 43, 52), c.first);
        EXPECT_EQ(col(t[7], 43, 52), c.forecast);
    }
}

// The CLEANSED heading and column are there exactly when "ADJUSTED.TXT" exists; its values
// follow the observations, at most one per observation, and observations beyond a short file
// stay blank.
TEST_F(CombinedTableTest, CleansedColumnExactlyWithTheAdjustedFile) {
    const auto adjusted = [](int n) {
        std::string s = "2024-05-17 09:30:15   SALES    TABLE OF    6 ADJUSTED VALUES\n";
        for (int t = 1; t <= n; ++t) {
            char rec[400];
            std::snprintf(rec, sizeof rec, "2016/  %d%25.10f", t, 100.0 + t);
            s += std::string(rec) + std::string(52, ' ') + "SALES\n";
        }
        return s;
    };
    struct Case {
        const char* what;
        int records;  // -1: no file
        int filled;
    } cases[] = {{"no file", -1, 0}, {"one record per observation", 6, 6}, {"more records", 9, 6}, {"fewer records", 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        write_inputs();
        if (c.records >= 0) write_file(file("ADJUSTED.TXT"), adjusted(c.records));
        const std::vector<std::string> t = table();
        ASSERT_EQ(t.size(), 10u);
        EXPECT_EQ(col(t[0], 113, 123), c.records >= 0 ? "  CLEANSED " : "           ");
        for (int r = 1; r <= 6; ++r) {
            if (r <= c.filled)
                EXPECT_EQ(value(t[static_cast<size_t>(r)], 114), 100.0 + r) << r;
            else
                EXPECT_EQ(col(t[static_cast<size_t>(r)], 113, 123), "           ") << r;
        }
        EXPECT_EQ(log_.find("ADJUSTED.TXT HOLDS FEWER") != std::string::npos, c.records == 4);
    }
}

// After a break at observation 5 and two leading observations dropped, history times run
// 5..10 and the forecasts go on at 11 (one time base: the dropped observations count in
// neither).
TEST_F(CombinedTableTest, HistoryAndForecastTimesJoin) {
    CHOWRES.IBREAK = 5;
    NDROPD = 2;
    write_inputs();
    const std::vector<std::string> t = table();
    ASSERT_EQ(t.size(), 10u);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_EQ(std::stoi(col(t[i], 34, 38)), static_cast<int>(i) + 4) << t[i];
}

// A file that ends early or holds a value that cannot be read ends the table after its last
// complete line, with a line in the run log and no error; without the forecast file or
// "FITTED.CSV" no table is made.
TEST_F(CombinedTableTest, DamagedOrMissingFilesEndTheTable) {
    struct Case {
        const char* what;
        const char* file;
        int keep;           // records kept (-1: the file removed)
        const char* damage; // appended after them
        size_t lines;       // lines of the table (0: no table)
    } cases[] = {
        {"fitted values cut after three observations", "FITTED.CSV", 4, "", 4},
        {"a fitted value that is no number", "FITTED.CSV", 3, "\"    3\",\"  2017/  1\",\"   1.00\",\"  abc\"\n", 3},
        {"forecasts cut after one period", "SALES.CSV", 2, "", 8},
        {"no forecast file", "SALES.CSV", -1, "", 0},
        {"no fitted values", "FITTED.CSV", -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        write_inputs();
        if (c.keep < 0) {
            std::filesystem::remove(file(c.file));
        } else {
            const std::vector<std::string> lines = file_lines(file(c.file));
            std::string s;
            for (int r = 0; r < c.keep; ++r) s += lines[static_cast<size_t>(r)] + "\n";
            write_file(file(c.file), s + c.damage);
        }
        IER = 0;
        const std::vector<std::string> t = table();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(t.size(), c.lines);
        EXPECT_EQ(exists("SALES.TRA"), c.lines > 0);
        EXPECT_EQ(log_.find("THE TABLE ENDS THERE") != std::string::npos, c.keep >= 0);
    }
}

// The forecast lines take the forecast writer's periods, each value as the forecast file shows
// it: 123499.9996 is 123500.000 there, so 0.124E+06 here where G10.3 of the value itself reads
// 0.123E+06 (python3 -c "print('%.3f' % 123499.9996, '%.2E' % 123500.0)" gives 123500.000
// 1.24E+05). Limits of 1e15 +- 20, too wide for the file's 18 columns in fixed form (exponent
// form there), are printed in this table's ten; value columns of the file that hold no number are not read. A
// forecast file the periods do not stand behind (no table of this run went to "QB50PRO.123")
// ends the table after the history, with a line in the run log.
TEST_F(CombinedTableTest, ForecastsAsTheForecastFileShowsThem) {
    series(4, 2016, 3, {10, 12, 14, 11, 15, 20}, {123499.9996, 1e15, 5});
    write_inputs();
    std::vector<std::string> csv = file_lines(file("SALES.CSV"));
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(col(csv[2], 42, 59), "     0.1000000E+16");
    csv[3].replace(12, 25, "   xyz                   ");
    std::string s;
    for (const std::string& l : csv) s += l + "\n";
    write_file(file("SALES.CSV"), s);
    std::vector<std::string> t = table();
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(col(t[7], 128, 179), " 0.124E+06 ,   0.123E+06 ,   0.124E+06 ,      10.000");
    EXPECT_EQ(col(t[8], 128, 179), " 0.100E+16 ,   0.100E+16 ,   0.100E+16 ,      10.000");
    EXPECT_EQ(col(t[9], 43, 52), " 3/ 1/2018");
    EXPECT_EQ(col(t[9], 128, 179), "     5.000 ,     -15.000 ,      25.000 ,      10.000");
    EXPECT_EQ(log_.find("THE TABLE ENDS THERE"), std::string::npos);

    SetUp();
    write_inputs();
    FCTABLE.reset();
    t = table();
    EXPECT_EQ(t.size(), 7u);
    EXPECT_NE(log_.find("THE FORECAST FILE IS NOT THAT OF THE FORECASTS RETURNED"), std::string::npos);
}

// The seasonal flag: Y (and ISEASM 1) when the periodicity is not 1 and a differencing lag or
// a model lag of the output equals it, or some series is a seasonal pulse; N otherwise. The
// table leaves ISEASM to the results stage.
TEST_F(CombinedTableTest, SeasonalFlag) {
    struct Case {
        const char* what;
        int32_t iperd;
        std::vector<int32_t> dlags;
        std::vector<testing::ModelFactor> num;
        const char* input;  // an input series before the output, or none
        int32_t flag;
    } cases[] = {
        {"AR(1)", 12, {}, {{{1}, {0.6}}}, nullptr, 0},
        {"seasonal difference", 12, {1, 12}, {{{1}, {0.4}}}, nullptr, 1},
        {"airline MA factors", 12, {1}, {{{1}, {0.4}}, {{12}, {0.6}}}, nullptr, 1},
        {"seasonal AR lag in one factor", 4, {}, {{{1, 4}, {0.3, 0.2}}}, nullptr, 1},
        {"a lag that is another season's", 4, {}, {{{12}, {0.3}}}, nullptr, 0},
        {"seasonal pulse", 12, {}, {{{1}, {0.6}}}, "I~S00030SALES", 1},
        {"pulse", 12, {}, {{{1}, {0.6}}}, "I~P00030SALES", 0},
        {"annual data", 1, {1}, {{{1}, {0.6}}}, "I~S00030SALES", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool files : {true, false}) {
            SetUp();
            series(c.iperd, 2000, 1, {1, 2, 3, 4, 5, 6}, {7});
            int32_t out = 1;
            if (c.input != nullptr) {
                DATSET.NSERIE = 2;
                DATSET.SERNAM(1) = c.input;
                DATSET.SERNAM(2) = "SALES";
                out = 2;
            }
            testing::set_model_slot(out, c.dlags, {}, c.num);
            EXPECT_EQ(seasonal_model(), c.flag);
            if (files) write_inputs();
            ISEASM = 0;
            const std::vector<std::string> t = table();
            EXPECT_EQ(ISEASM, 0);
            ASSERT_EQ(t.size(), files ? 8u : 0u);
            for (size_t i = 1; i < t.size(); ++i) EXPECT_EQ(col(t[i], 25, 25), c.flag ? "Y" : "N");
        }
    }
}

}  // namespace
}  // namespace qbx
