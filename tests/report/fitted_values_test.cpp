// The fitted-values table and its files: the report rows with "NA" before the first residual,
// the mean absolute percent errors of a small series against a hand computation, the
// fixed-column record of "FITTED.CSV", "FITTED.TXT" and "FITRESID.123" read back free-format,
// residuals of a power-transformed series taken back to the original metric, daily dates, the
// series' copy of the table, and when the fitted-values entry writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/fitted_values.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// TEXT placed from column COL (1-based) of LINE, which grows with blanks as needed.
std::string& put(std::string& line, size_t col, const std::string& text) {
    if (line.size() < col - 1 + text.size()) line.resize(col - 1 + text.size(), ' ');
    line.replace(col - 1, text.size(), text);
    return line;
}

// The numbers of a free-format record.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The small series of the hand computation: six monthly values from January 2020, the first
// residual at observation 3, a zero actual at observation 4. Residuals 1 and 2 hold junk.
const std::vector<double> ACT6 = {10, 12, 11, 0, 15, 20};
const std::vector<double> RES6 = {99, -99, 1, 0.5, -3, 2};

class FittedValuesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        RPTPAGE.IREPU = 14;
        UNITS.LOGU = 17;
        MODE = 2;
        IDAY0 = -1;
        NDROPD = 0;
        CHOWRES.IBREAK = 1;
        RUNCTL.INTERM = 0;
        RUNCTL.IEST = 1;
        series("SALES", ACT6, RES6);
    }
    // The output series (alone) with its actual values and the residuals of its model.
    void series(const std::string& name, const std::vector<double>& act, const std::vector<double>& res) {
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = static_cast<int32_t>(act.size());
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.SERNAM(1) = name;
        d.CURNAM = name;
        d.LCURNM = static_cast<int32_t>(name.size());
        IMMODEL.IM_PWR(1, 1) = 1.0;
        A.assign(MAXROW, 0.0);
        W.assign(MAXROW, 1.0);
        for (size_t t = 0; t < act.size(); ++t) {
            A[t] = act[t];
            DATVAL.XRAW(static_cast<long>(t) + 1) = act[t];
            YW(static_cast<int32_t>(t) + 1) = res[t];
        }
    }
    void open_units() {
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
    }
    void close_units() {
        io_close(14);
        io_close(17);
        report = file_lines(file("DETAILS.HTM"));
        for (std::string& l : report) l = rtrim(l);
        log = read_file(file("QUORBEX.TXT"));
        std::filesystem::remove(file("DETAILS.HTM"));
        std::filesystem::remove(file("QUORBEX.TXT"));
    }
    void prtfat(int32_t ifirst, int32_t kmet = 1) {
        open_units();
        PRTFAT(kmet, YW.view(), FVec<const double>(A.data(), MAXROW), FVec<const double>(W.data(), MAXROW),
               ifirst);
        close_units();
    }
    void fitty(int32_t nres, int32_t kmet = 1) {
        open_units();
        FITTY(1, nres, kmet);
        close_units();
    }
    // Report row of observation t: the rows follow the two heading rows and a blank row.
    std::string row(int32_t t) const {
        for (size_t i = 0; i < report.size(); ++i)
            if (report[i].rfind("  (T)            STABILIZE", 0) == 0 && i + 1 + t < report.size())
                return report[i + 1 + t];
        return "";
    }
    // The value of the report line that starts with prefix (columns 35-54).
    double line_value(const std::string& prefix) const {
        for (const std::string& l : report)
            if (l.rfind(prefix, 0) == 0 && l.size() >= 54) return std::stod(l.substr(34, 20));
        ADD_FAILURE() << "no line " << prefix;
        return NAN;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    std::vector<double> A, W;
    std::vector<std::string> report;
    std::string log;
};

// Rows before the first residual show "NA" in the fit, residual and percent columns; a zero
// actual has a blank percent; the others show fit, residual and the percent error.
TEST_F(FittedValuesTest, ReportRowsByColumn) {
    prtfat(3);
    std::string r1;
    put(put(put(put(put(put(put(r1, 2, "    1"), 9, "2020/  1"), 18, "   1.00"), 26, "        10.000"), 49, "NA"), 64,
            "NA"),
        78, "NA");
    EXPECT_EQ(row(1), r1);
    EXPECT_EQ(row(2).substr(48, 2), "NA");
    std::string r3;
    put(put(put(put(put(put(put(r3, 2, "    3"), 9, "2020/  3"), 18, "   1.00"), 26, "        11.000"), 41,
                "        10.000"),
            56, "         1.000"),
        70, "    9.09");
    EXPECT_EQ(row(3), r3);
    const std::string r4 = row(4);
    EXPECT_EQ(r4.substr(40, 14), "        -0.500");
    EXPECT_EQ(r4.substr(55, 14), "         0.500");
    EXPECT_EQ(r4.size(), 69u) << "the percent of a zero actual stays blank";
    EXPECT_EQ(row(5).substr(69, 8), "  -20.00");
    EXPECT_EQ(row(6).substr(69, 8), "   10.00");
    EXPECT_EQ(RUNCTL.IPREST, 1);
    EXPECT_EQ(RUNCTL.IPRES4, 1);
    // Percent errors beyond 999.99 in magnitude print clipped, in the report and the table.
    series("SALES", {0.01, 0.01}, {1, -1});
    prtfat(1);
    EXPECT_EQ(row(1).substr(69, 8), "  999.99");
    EXPECT_EQ(row(2).substr(69, 8), " -999.99");
    EXPECT_EQ(file_lines(file("FITTED.CSV"))[2].substr(125, 8), " -999.99");
}

// Hand computation over the counted observations 3, 5 and 6 (S = 11 + 15 + 20 = 46; the
// observations before the first residual and the zero actual are left out of every sum):
// model 100 (1 + 3 + 2) / 46; random walk 100 (1 + 15 + 5) / 46, the changes into the counted
// observations; average 100 (1/3 + 11/3 + 26/3) / 46 about the mean 68/6 of all six.
TEST_F(FittedValuesTest, MeanAbsolutePercentErrorsByHand) {
    prtfat(3);
    EXPECT_NEAR(line_value(" MODEL MEAN ABS PCT ERROR  = "), 600.0 / 46.0, 1e-6);
    EXPECT_NEAR(line_value(" RANDOM WALK MEAN ABS PCT ERROR  = "), 2100.0 / 46.0, 1e-6);
    EXPECT_NEAR(line_value(" AVERAGE MEAN ABS PCT ERROR  = "), 3800.0 / 3.0 / 46.0, 1e-6);
    bool based = false;
    for (const std::string& l : report) based = based || l == " BASED UPON    6  ESTIMATES";
    EXPECT_TRUE(based);
    // A series with a zero mean prints all three as 0.
    series("SALES", {-1, 1, -1, 1}, {0.1, 0.1, 0.1, 0.1});
    prtfat(1);
    EXPECT_EQ(line_value(" MODEL MEAN ABS PCT ERROR  = "), 0.0);
    EXPECT_EQ(line_value(" RANDOM WALK MEAN ABS PCT ERROR  = "), 0.0);
    EXPECT_EQ(line_value(" AVERAGE MEAN ABS PCT ERROR  = "), 0.0);
}

// The bounds on the mean and the sum of the actuals (and on an actual with no percent error)
// go with the actuals' scale: the hand computation's series in other units gives the same
// three percentages and the same count of estimates.
TEST_F(FittedValuesTest, PercentErrorsAreTheSameInOtherUnits) {
    for (const double scale : {1e-8, 1e8}) {
        SCOPED_TRACE(scale);
        std::vector<double> act = ACT6, res = RES6;
        for (double& v : act) v *= scale;
        for (double& v : res) v *= scale;
        series("SALES", act, res);
        prtfat(3);
        EXPECT_NEAR(line_value(" MODEL MEAN ABS PCT ERROR  = "), 600.0 / 46.0, 1e-6);
        EXPECT_NEAR(line_value(" RANDOM WALK MEAN ABS PCT ERROR  = "), 2100.0 / 46.0, 1e-6);
        EXPECT_NEAR(line_value(" AVERAGE MEAN ABS PCT ERROR  = "), 3800.0 / 3.0 / 46.0, 1e-6);
        EXPECT_NE(std::find(report.begin(), report.end(), " BASED UPON    6  ESTIMATES"), report.end());
    }
}

// "FITTED.TXT" holds one record (fitted value, residual) per observation from the first
// residual on; "FITTED.CSV" a header and one fixed-column record per observation.
TEST_F(FittedValuesTest, FittedFilesReadBack) {
    prtfat(3);
    const std::vector<std::string> txt = file_lines(file("FITTED.TXT"));
    const std::vector<std::vector<double>> want = {{10, 1}, {-0.5, 0.5}, {18, -3}, {18, 2}};
    ASSERT_EQ(txt.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(numbers(txt[i]), want[i]) << txt[i];

    const std::vector<std::string> csv = file_lines(file("FITTED.CSV"));
    ASSERT_EQ(csv.size(), 7u);
    // The header's last field, the series name, is the current build's.
    EXPECT_EQ(rtrim(csv[0]), kEarlierBuild ? "TIME,DATE,WEIGHTS TO STABILIZE,ACTUAL,FIT,RESIDUAL,% ERROR"
                                           : "TIME,DATE,WEIGHTS TO STABILIZE,ACTUAL,FIT,RESIDUAL,% ERROR,SERIES NAME");
    const std::string sep = "\",\"";
    std::string r3;
    put(r3, 1, "\"     3");
    put(put(put(put(put(put(r3, 8, sep), 11, "  2020/  3"), 21, sep), 24, "    1.00"), 32, sep), 36,
        "            11.0000000000");
    put(put(put(put(r3, 63, sep), 66, "            10.0000000000"), 93, sep), 96, "             1.0000000000");
    put(put(put(put(r3, 123, sep), 126, "    9.09"), 135, sep), 141, "SALES");
    put(put(r3, 162, "\""), 164, " ");
    EXPECT_EQ(csv[3], r3);
    // Before the first residual: the fit, the residual and the percent cells hold "NA" alone
    // (a CSV reader takes a padded "   NA" for text), closed up against column 134; the
    // actual value's cell runs on in blanks, and the columns before and after stay.
    std::string r1;
    put(r1, 1, "\"     1");
    put(put(put(put(put(put(r1, 8, sep), 11, "  2020/  1"), 21, sep), 24, "    1.00"), 32, sep), 36,
        "            10.0000000000");
    put(put(put(put(put(r1, 120, "\",\"NA\",\"NA\",\"NA\",\""), 138, "   SALES"), 162, "\""), 164, " "), 61,
        std::string(59, ' '));
    EXPECT_EQ(csv[1], r1);
    // A zero actual: the percent is blank and the separator after it stays.
    EXPECT_EQ(csv[4].substr(125, 9), std::string(9, ' '));
    EXPECT_EQ(csv[4].substr(134, 3), sep);
    // A name of the full 22 characters is kept whole, the closing quote after it.
    series("ABCDEFGHIJKLMNOPQRSTUV", ACT6, RES6);
    prtfat(3);
    const std::string last = file_lines(file("FITTED.CSV")).back();
    EXPECT_EQ(last.substr(140, 23), "ABCDEFGHIJKLMNOPQRSTUV\"");
}

// "FITRESID.123": NOB and NRES, then NOB fitted values and NOB residuals, one per record; the
// fitted value before the first residual is the actual less what the residual array holds.
TEST_F(FittedValuesTest, FitresidLayout) {
    fitty(4);
    const std::vector<std::string> lines = file_lines(file("FITRESID.123"));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(numbers(lines[0]), (std::vector<double>{6, 4}));
    for (size_t t = 0; t < 6; ++t) {
        EXPECT_EQ(numbers(lines[1 + t]), std::vector<double>{ACT6[t] - RES6[t]});
        EXPECT_EQ(numbers(lines[7 + t]), std::vector<double>{RES6[t]});
    }
    EXPECT_EQ(file_lines(file("FITTED.TXT")).size(), 4u);
    EXPECT_TRUE(exists("PASS2MOD.123"));
}

// When the fitted-values entry writes nothing, and when it skips the model file only.
TEST_F(FittedValuesTest, FittyConditions) {
    struct Case {
        const char* what;
        int32_t rolling, savemod, iest, subrun, trial, ier, interm;
        bool table, model_file;
    } cases[] = {
        {"plain", 0, 0, 1, 0, 0, 0, 0, true, true},
        {"rolling review", 1, 0, 1, 0, 0, 0, 0, false, false},
        {"saved model without estimation", 0, 1, 0, 0, 0, 0, 0, false, false},
        {"saved model with estimation", 0, 1, 1, 0, 0, 0, 0, true, true},
        {"baseline run", 0, 0, 1, 1, 0, 0, 0, false, false},
        {"trial run", 0, 0, 1, 0, 1, 0, 0, false, false},
        {"pending error", 0, 0, 1, 0, 0, 2190, 0, false, false},
        {"intermittent demand model", 0, 0, 1, 0, 0, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"FITTED.TXT", "FITTED.CSV", "FITRESID.123", "PASS2MOD.123"})
            std::filesystem::remove(file(f));
        ITRIGGER(SW_ROLLING) = c.rolling;
        ITRIGGER(SW_SAVEMOD) = c.savemod;
        RUNCTL.IEST = c.iest;
        RUNCTL.DOITAFLAG = c.subrun;
        RUNCTL.IDEFRUN = c.trial;
        RUNCTL.INTERM = c.interm;
        IER = c.ier;
        fitty(4);
        EXPECT_EQ(IER, c.ier);
        IER = 0;
        EXPECT_EQ(exists("FITTED.TXT"), c.table);
        EXPECT_EQ(exists("FITTED.CSV"), c.table);
        EXPECT_EQ(exists("FITRESID.123"), c.table);
        EXPECT_EQ(exists("PASS2MOD.123"), c.model_file);
    }
}

// The intermittent-demand road (series 1 named "INTERVAL...") and the rolling review write
// neither the table nor any of its files.
TEST_F(FittedValuesTest, IntervalSeriesWritesNothing) {
    series("INTERVAL", ACT6, RES6);
    MODE = 4;
    prtfat(1);
    EXPECT_FALSE(exists("FITTED.TXT"));
    EXPECT_FALSE(exists("FITTED.CSV"));
    EXPECT_FALSE(exists("INTERVAL-AFF.CSV"));
    EXPECT_TRUE(report.empty());
}

// Residuals of a log-transformed series (KMET 2) belong to the logarithms: the fitted value is
// exp(ln ACT - e) and the residual ACT less it (100 exp(-0.1) = 90.48374180359595). Residuals
// in the original metric (KMET 1) are taken as they are. A zero actual whose estimate is not
// zero is left out of the estimates counted under a transform.
TEST_F(FittedValuesTest, PowerTransformedResidualsTakenBack) {
    struct Case {
        int32_t kmet;
        double fit, resid;
    } cases[] = {{2, 90.48374180359595, 9.516258196404053}, {1, 99.9, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmet);
        series("SALES", {100, 0}, {0.1, 0.5});
        IMMODEL.IM_PWR(1, 1) = 0.0;
        prtfat(1, c.kmet);
        const std::vector<std::string> txt = file_lines(file("FITTED.TXT"));
        ASSERT_EQ(txt.size(), 2u);
        const std::vector<double> v = numbers(txt[0]);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_NEAR(v[0], c.fit, 1e-9);
        EXPECT_NEAR(v[1], c.resid, 1e-9);
        EXPECT_NEAR(line_value(" MODEL MEAN ABS PCT ERROR  = "), c.resid, 1e-6);
        bool based = false;
        for (const std::string& l : report) based = based || l == " BASED UPON    1  ESTIMATES";
        EXPECT_TRUE(based);
    }
}

// A fitted value the transform cannot take back (1/2 - 1 has no inverse under the power -1)
// falls back to ACT - RESID rather than 0 (which would make the whole actual a residual), and
// the run log says once how many observations did so.
TEST_F(FittedValuesTest, FittedValueThatCannotComeBackKeepsActualLessResidual) {
    series("SALES", {2, 4, 8}, {1, 0.05, 1});
    IMMODEL.IM_PWR(1, 1) = -1.0;
    prtfat(1, 2);
    const std::vector<std::string> txt = file_lines(file("FITTED.TXT"));
    ASSERT_EQ(txt.size(), 3u);
    const std::vector<std::vector<double>> want = {{1.0, 1.0}, {5.0, -1.0}, {7.0, 1.0}};
    for (size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t + 1);
        const std::vector<double> v = numbers(txt[t]);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_NEAR(v[0], want[t][0], 1e-9);
        EXPECT_NEAR(v[1], want[t][1], 1e-9);
    }
    EXPECT_EQ(count_of(log, " FITTED VALUES:      2 OBSERVATIONS NOT TAKEN BACK FROM THE TRANSFORM"), 1);
}

// Daily data: month/day/two-digit year in columns 9-16, also for years before 2000.
// Day serial 36160 is 31 December 1998 (serial 2 is 1 January 1900).
TEST_F(FittedValuesTest, DailyDates) {
    series("SALES", {5, 6, 7}, {0, 0, 0});
    DATSET.IPERD = 7;
    IDAY0 = 36159;
    prtfat(1);
    EXPECT_EQ(row(1).substr(8, 10), "12/31/98  ");
    EXPECT_EQ(row(2).substr(8, 8), "01/01/99");
    EXPECT_EQ(file_lines(file("FITTED.CSV"))[2].substr(10, 10), "  01/01/99");
}

// The series' copy "<series>-AFF.CSV" (name at full length) in run modes above 3, of whatever
// "FITTED.CSV" holds: a table left in the directory is copied also when no table is written
// ("NOCSV.KVP", "MUTE.KVP"); without any table there is no copy. The comparison line only in
// run mode 4, and not without CSV files.
TEST_F(FittedValuesTest, SeriesCopyOfTheTable) {
    const std::string name = "MONTHLY_SALES_EUROPE";  // 20 characters
    const std::string copy = name + "-AFF.CSV";
    struct Case {
        const char* what;
        int32_t mode, nocsv, mute;
        bool maxcombo, stale, copied;
        int mapc;  // 1: "MAPECOMP.CSV" gets the line
    } cases[] = {
        {"run mode 4", 4, 0, 0, false, false, true, 1},
        {"run mode 6", 6, 0, 0, false, false, true, 0},
        {"run mode 2", 2, 0, 0, false, false, false, 0},
        {"restricted models", 4, 0, 0, true, false, false, 1},
        {"no CSV, a table left", 4, 1, 0, false, true, true, 0},
        {"mute, a table left", 6, 0, 1, false, true, true, 0},
        {"no CSV, no table", 4, 1, 0, false, false, false, 0},
        {"no CSV, a table left, run mode 3", 3, 1, 0, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : {std::string("FITTED.CSV"), copy, std::string("MAXCOMBO.KVP"), std::string("MAPECOMP.CSV")})
            std::filesystem::remove(file(f));
        series(name, ACT6, RES6);
        MODE = c.mode;
        ITRIGGER(SW_NOCSV) = c.nocsv;
        ITRIGGER(SW_MUTE) = c.mute;
        if (c.maxcombo) write_file(file("MAXCOMBO.KVP"), "1\n");
        if (c.stale) write_file(file("FITTED.CSV"), "an earlier table\n");
        prtfat(3);
        EXPECT_EQ(exists(copy), c.copied);
        if (c.copied) {
            // The copy holds the table's records, trailing blanks aside.
            std::vector<std::string> table = file_lines(file("FITTED.CSV")), copied = file_lines(file(copy));
            for (std::string& l : table) l = rtrim(l);
            for (std::string& l : copied) l = rtrim(l);
            EXPECT_EQ(copied, table);
            EXPECT_EQ(copied.size(), c.stale ? 1u : 7u);
        }
        if (c.stale) {
            EXPECT_EQ(read_file(file("FITTED.CSV")), "an earlier table\n");
        }
        // The comparison file: its header and this series' line.
        EXPECT_EQ(exists("MAPECOMP.CSV") ? file_lines(file("MAPECOMP.CSV")).size() : 0u, c.mapc ? 2u : 0u);
    }
}

// A series name that is no plain file name gets no copy of the table: one line in the run
// log, and no file outside the working directory.
TEST_F(FittedValuesTest, SeriesNameThatIsNoFileNameGetsNoCopy) {
    series("../SALES", ACT6, RES6);
    MODE = 4;
    prtfat(3);
    EXPECT_TRUE(exists("FITTED.CSV"));
    EXPECT_FALSE(std::filesystem::exists(file("../SALES-AFF.CSV")));
    EXPECT_EQ(count_of(log, "FITTED.CSV NOT COPIED: THE SERIES NAME IS NOT A PLAIN FILE NAME"), 1);
    EXPECT_EQ(count_of(log, "REFUSED FILE NAME"), 0);
    EXPECT_EQ(count_of(log, "KVPOPEN"), 0);
}

}  // namespace
}  // namespace qbx
