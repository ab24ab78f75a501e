// The statistics of the output series before identification: the lag counts, the ".AC1" and
// ".AC2" files, the report lines, the constant-only residuals and the state the work leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/notes.h"
#include "foundation/trace.h"
#include "modelling/second_half.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::file_lines;
using testing::read_file;

// Each row pins the lag counts M and L that dependent_series_lags returns for an observation
// count, a series count, a period, a forecast count and the two-season flag. The tests below show
// how they are used: ".AC2" holds L - 1 lags and ".AC1" M - 2, so 144 monthly values (M = L = 25)
// give 24 and 23 lags.
TEST(DependentSeriesLags, CountsFollowThePeriodTheDataAndTheForecasts) {
    struct Case {
        const char* name;
        int32_t nob, nserie, iperd, nf;
        bool two_season;
        int32_t m, l;
    };
    // Rows differ in one argument at a time where they can, so a change that moves one boundary
    // fails only the rows named after it; the daily rows with 30, 31 and 32 forecasts show L
    // following the forecast count up to 31 and falling to 28 at 32.
    const Case cases[] = {
        {"monthly, 120 observations", 120, 1, 12, 12, false, 25, 25},
        {"monthly, 144 observations", 144, 1, 12, 12, false, 25, 25},
        {"monthly, 30 observations: half of them", 30, 1, 12, 12, false, 16, 16},
        {"monthly, many inputs: no more than the data carry", 40, 30, 12, 6, false, 10, 10},
        {"quarterly: raised to 12", 40, 1, 4, 8, false, 13, 13},
        {"annual, 10 observations", 10, 1, 1, 5, false, 6, 6},
        {"period 5: four periods", 30, 1, 5, 5, false, 16, 16},
        {"period 5 over a long series", 200, 1, 5, 5, false, 21, 21},
        {"period 200: at most 400", 10000, 1, 200, 12, false, 401, 401},
        {"period 250: at most 400", 10000, 1, 250, 12, false, 401, 401},
        {"daily, 100 observations, 30 forecasts", 100, 1, 7, 30, false, 29, 30},
        {"daily, 31 forecasts", 100, 1, 7, 31, false, 29, 31},
        {"daily, 32 forecasts", 100, 1, 7, 32, false, 29, 28},
        {"daily, 7 forecasts", 100, 1, 7, 7, false, 29, 28},
        {"daily, two seasons", 100, 1, 7, 7, true, 29, 29},
        {"daily, forecasts not below the observations", 30, 1, 7, 30, false, 16, 28},
        {"one observation: at least one lag", 1, 1, 12, 0, false, 0, 1},
        {"a negative count becomes 2", 2, 3, 12, 0, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DependentLags got = dependent_series_lags(c.nob, c.nserie, c.iperd, c.nf, c.two_season);
        EXPECT_EQ(got.M, c.m);
        EXPECT_EQ(got.L, c.l);
    }
}

// One record of an .AC file: a header (count, 0, 1.96) or a lag record (lag, value, error).
struct AcRecord {
    // The three numbers of a line in file order; a header reads (lag count, 0, 1.96) and a lag
    // record (lag, value, standard error).
    double a = 0.0, b = 0.0, c = 0.0;
};
// Parses every line of the file, headers included, so index 0 is the first header and a block's
// lag k sits at k after it.
std::vector<AcRecord> ac_records(const std::string& path) {
    std::vector<AcRecord> out;
    for (const std::string& line : file_lines(path)) {
        std::istringstream in(line);
        AcRecord r;
        in >> r.a >> r.b >> r.c;
        out.push_back(r);
    }
    return out;
}

// Each test starts from the 144 airline values as the output SALES with the log and report units
// open, one estimation group and run mode 2, under which the ".AC" files stay.
class DependentStatisticsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        // Called after both units are open.
        MAKEBJ1B();
        RUNCTL.IEST2 = 1;
        MODE = 2;
        // A nonzero model parameter count, which the statistics reset to 0 for the constant-only
        // model.
        RSQOUT.NPMOD = 3;
        monthly(testing::read_airline());
    }
    // The output series SALES, monthly from January 1949, after one input.
    void monthly(const std::vector<double>& y) {
        DatsetRecord& d = DATSET;
        const int32_t nob = static_cast<int32_t>(y.size());
        d.NOB = nob;
        d.NSERIE = 2;
        d.ISERNO(0) = 2;
        d.ITYPE(0) = 1;
        // Tests that want daily data set IPERD after this call, since it always sets 12.
        d.IPERD = 12;
        d.IYEAR0 = 1949;
        d.IPER0 = 1;
        d.NF = 12;
        d.CURNAM = "SALES";
        d.LCURNM = 5;
        d.SERNAM(1) = "PRICE";
        d.SERNAM(2) = "SALES";
        for (int32_t k = 1; k <= 2; ++k) {
            d.ISERNO(k) = k;
            for (int32_t t = 1; t <= nob; ++t) {
                const double v = k == 2 ? y[t - 1] : 50.0 + t;
                DATVAL.X(t, k) = v;
                DATVAL.XRAW((k - 1) * nob + t) = v;
            }
        }
    }
    // The report written since the last look (the report starts again empty).
    std::string report() {
        // Closing the unit first makes the file hold everything written so far; removing and
        // reopening it lets the next call count only its own lines.
        io_close(RPTPAGE.IREPU);
        const std::string text = read_file(file("DETAILS.HTM"));
        io_remove("DETAILS.HTM");
        io_open(RPTPAGE.IREPU, "DETAILS.HTM");
        return text;
    }
    bool exists(const std::string& name) const { return io_exists(name); }
};

// 144 monthly values: L = M = 25, so ".AC2" holds lags 1..24 and ".AC1" lags 1..23 in each of
// its two blocks, the autocorrelations and partial autocorrelations those of R.
TEST_F(DependentStatisticsTest, FilesHoldTheAutocorrelationsOfTheOutputSeries) {
    dependent_series_statistics();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(TRACESTK.ITDEP, 0);
    ASSERT_TRUE(exists("SALES.AC2"));
    ASSERT_TRUE(exists("SALES.AC1"));

    const std::vector<std::string> ac2 = file_lines(file("SALES.AC2"));
    const std::vector<std::string> ac1 = file_lines(file("SALES.AC1"));
    // Two blocks, each a header and one record per lag: 2 * (1 + 24) = 50 and 2 * (1 + 23) = 48
    // lines.
    ASSERT_EQ(ac2.size(), 2u * (1 + 24));
    ASSERT_EQ(ac1.size(), 2u * (1 + 23));
    EXPECT_EQ(ac2[0], "          24           0     1.960");
    EXPECT_EQ(ac2[25], "          24           0     1.960");
    EXPECT_EQ(ac1[0], "          23           0     1.960");
    EXPECT_EQ(ac1[24], "          23           0     1.960");

    // Rscript -e 'x<-as.vector(AirPassengers); r<-acf(x,plot=F,lag.max=24)$acf[2:25];
    //   p<-pacf(x,plot=F,lag.max=24)$acf[,1,1]; print(r,digits=15); print(p,digits=15);
    //   print(sqrt((1+2*cumsum(c(0,r[1:23]^2)))/144),digits=15)'
    // (the fixture airline.csv holds the same 144 values)
    const double acf[24] = {0.948047340752492, 0.875574835125350, 0.806681155496500, 0.752625417388308,
                            0.713769972651965, 0.681733603331004, 0.662904386368450, 0.655610484325087,
                            0.670948327924505, 0.702719920909072, 0.743240189006933, 0.760395042262556,
                            0.712660870403824, 0.646342279267753, 0.585923423863450, 0.537955190781562,
                            0.499747525985180, 0.468734012915087, 0.449870664976662, 0.441628795746046,
                            0.457223757114159, 0.482482029514439, 0.517126988389118, 0.532189830465802};
    const double pacf[24] = {0.948047340752492,  -0.229421874117177, 0.038147780503991,  0.093785438151741,
                             0.073606697894160,  0.007727602590501,  0.125597130176117,  0.089951343164267,
                             0.232488542208562,  0.166051259804356,  0.171274419743056,  -0.135431102278015,
                             -0.539691241907120, -0.026610140069523, 0.090764981938823,  0.024955559165498,
                             0.032515570006784,  0.073432640501125,  0.048442114810552,  -0.045541680123359,
                             0.045752935204032,  -0.100178880361295, 0.052434943588178,  0.048014127438390};
    // The Bartlett errors: the first is sqrt(1 / 144) = 1 / 12, each later one adds twice the
    // squared earlier autocorrelations.
    const double bartlett[24] = {0.083333333333333, 0.139383252635986, 0.173422455141766, 0.197770895048827,
                                 0.216750130005880, 0.232500661038616, 0.245990990053921, 0.258098685448607,
                                 0.269415524024242, 0.280779466369051, 0.292738201112588, 0.305561711685779,
                                 0.318431348675255, 0.329321255496795, 0.338015811044394, 0.344996856503067,
                                 0.350773740367726, 0.355683754837874, 0.359947889431860, 0.363831508601146,
                                 0.367535304277454, 0.371464293860809, 0.375791033557826, 0.380700764437137};
    const std::vector<AcRecord> two = ac_records(file("SALES.AC2"));
    const std::vector<AcRecord> one = ac_records(file("SALES.AC1"));
    for (int k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        const AcRecord& a = two[k];
        // The partial autocorrelations' block starts after the first block's 25 lines, so its lag
        // k is at 25 + k.
        const AcRecord& p = two[25 + k];
        EXPECT_EQ(a.a, k);
        EXPECT_NEAR(a.b, acf[k - 1], 1e-6);
        EXPECT_NEAR(a.c, bartlett[k - 1], 1e-6);
        EXPECT_EQ(p.a, k);
        EXPECT_NEAR(p.b, pacf[k - 1], 1e-6);
        // The partial autocorrelations carry the constant error 1 / sqrt(144).
        EXPECT_NEAR(p.c, 1.0 / 12.0, 1e-12);
        if (k <= 23) {
            // ".AC1" holds the same records, one lag fewer.
            EXPECT_EQ(ac1[k], ac2[k]);
            // In ".AC1" the second header is at 24, so lag k of that block is at 24 + k.
            EXPECT_EQ(ac1[24 + k], ac2[25 + k]);
        }
    }
}

TEST_F(DependentStatisticsTest, LeavesTheStateOfAConstantOnlyModel) {
    const std::vector<double> y = testing::read_airline();
    double mean = 0.0;
    for (double v : y) mean += v;
    mean /= 144.0;
    // A value past the 144 residuals, which the call leaves as it is.
    YW(145) = 77.0;
    dependent_series_statistics();
    EXPECT_EQ(RSQOUT.NPMOD, 0);
    EXPECT_EQ(SERIESRUN.NRES, 144);
    // NLAGS equals M (25) for 144 monthly values.
    EXPECT_EQ(NLAGS, 25);
    // With the model a constant, the residuals are the output less its mean.
    for (int32_t t = 1; t <= 144; ++t) ASSERT_NEAR(YW(t), y[t - 1] - mean, 1e-9) << t;
    EXPECT_EQ(YW(145), 77.0);
    // The plot runs on the output alone; the data set is whole again afterwards.
    EXPECT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(2), "SALES");
    EXPECT_EQ(DATSET.IYEAR0, 1949);
    EXPECT_EQ(DATSET.IPER0, 1);

    const std::string text = report();
    // The heading comes once, padded with exactly 17 blanks.
    EXPECT_EQ(count_of(text, std::string(" AUTOCORRELATION OF DEPENDENT SERIES.SALES") + std::string(17, ' ') + "\n"),
              1);
    EXPECT_EQ(count_of(text, "GLOBAL ESTIMATION"), 0);  // one estimation group
    // The closing notes, in their order.
    const std::size_t a = text.find("Science is the search for the patterns that repeat themselves;");
    const std::size_t b = text.find("an anomaly is a value that does not follow the pattern.");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(RUNCTL.IPRTA, 1);
    EXPECT_EQ(RUNCTL.IPRTB, 1);
}

TEST_F(DependentStatisticsTest, DailyDataReportFewerLagsThanTheFilesHold) {
    // Daily, 100 observations, 30 forecasts: statistics of L = 30 lags, ".AC2" 29 of them,
    // ".AC1" M - 2 = 27, the report and later stages 29.
    std::vector<double> y(100);
    // A weekly sine wave on a slow trend, so the daily series has a seasonal pattern at period 7.
    for (int t = 0; t < 100; ++t) y[t] = 20.0 + 5.0 * std::sin(2.0 * M_PI * t / 7.0) + 0.1 * t;
    monthly(y);
    DATSET.IPERD = 7;
    DATSET.NF = 30;
    dependent_series_statistics();
    // NLAGS follows M = 29, not L = 30.
    EXPECT_EQ(NLAGS, 29);
    const std::vector<std::string> ac2 = file_lines(file("SALES.AC2"));
    const std::vector<std::string> ac1 = file_lines(file("SALES.AC1"));
    EXPECT_EQ(ac2.size(), 2u * (1 + 29));
    // 29 = L - 1 lags in ".AC2" and 27 = M - 2 in ".AC1".
    EXPECT_EQ(ac1.size(), 2u * (1 + 27));
}

TEST_F(DependentStatisticsTest, PoolAndRunModeDecideWhetherTheFilesStay) {
    struct Case {
        int32_t mode;
        bool pool;
        bool kept;
    };
    // The files stay only under modes 0, 2 and 3; modes 1, 4 and 5 remove them, and the pool
    // switch removes them even under mode 2.
    for (const Case c : {Case{0, false, true}, Case{2, false, true}, Case{3, false, true}, Case{1, false, false},
                         Case{4, false, false}, Case{5, false, false}, Case{2, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " pool " << c.pool);
        io_remove("SALES.AC1");
        io_remove("SALES.AC2");
        MODE = c.mode;
        ITRIGGER(SW_POOL) = c.pool ? 1 : 0;
        // Empties the report so the count below sees this call's heading alone.
        report();
        dependent_series_statistics();
        EXPECT_EQ(exists("SALES.AC1"), c.kept);
        EXPECT_EQ(exists("SALES.AC2"), c.kept);
        // Units 95 and 96 are left closed whether the files stay or not.
        EXPECT_FALSE(io_connected(95));
        EXPECT_FALSE(io_connected(96));
        // The report and the residuals come regardless.
        EXPECT_EQ(count_of(report(), " AUTOCORRELATION OF DEPENDENT SERIES.SALES"), 1);
        EXPECT_EQ(SERIESRUN.NRES, 144);
    }
}

TEST_F(DependentStatisticsTest, AnOpenAc2FileIsClosedAndWrittenAfresh) {
    // A longer ".AC2" of an earlier run, still open on another unit.
    ASSERT_EQ(io_open(70, "SALES.AC2"), IO_OK);
    // Eighty lines, more than the 50 a fresh ".AC2" holds, so leftover lines would show in the
    // count below.
    for (int i = 0; i < 80; ++i) uwrite(70, "(A)", {"stale"});
    dependent_series_statistics();
    // The call closes the other unit's connection to the file.
    EXPECT_FALSE(io_connected(70));
    const std::string text = read_file(file("SALES.AC2"));
    EXPECT_EQ(count_of(text, "stale"), 0);
    // Exactly the 2 * (1 + 24) lines of this run.
    EXPECT_EQ(file_lines(file("SALES.AC2")).size(), 50u);
}

TEST_F(DependentStatisticsTest, SeveralGroupsAnnounceTheGlobalEstimation) {
    RUNCTL.IEST2 = 3;
    dependent_series_statistics();
    const std::string text = report();
    const std::string line =
        " QUORBEX IS PERFORMING A GLOBAL ESTIMATION OF PARAMETERS ACROSS THE  3 GROUPS" + std::string(3, ' ');
    // The group count is written in two columns (" 3") and the line, with three trailing blanks,
    // sits between blank lines.
    EXPECT_EQ(count_of(text, "\n\n" + line + "\n\n"), 1);
}

TEST_F(DependentStatisticsTest, AShortSeriesHasNoStaleValuesAtLagsItCannotCarry) {
    // Daily data of 20 observations: M = 11 but L = 28 lags, 19 of them with pairs. The
    // autocorrelations beyond read 0, not what an earlier stage left in the work area.
    std::vector<double> y(20);
    // Irregular values with a slight trend, so the autocorrelations at the lags that have pairs
    // are not zero.
    for (int t = 0; t < 20; ++t) y[t] = (t * 7 % 11) + 0.5 * t;
    monthly(y);
    DATSET.IPERD = 7;
    DATSET.NF = 7;
    // Fills the work area with 99 so a lag the statistics do not set would show 99 in the file.
    for (int32_t i = 1; i <= 200; ++i) RWORK(i) = 99.0;
    rwork_reserve(200);
    dependent_series_statistics();
    const std::vector<AcRecord> two = ac_records(file("SALES.AC2"));
    ASSERT_EQ(two.size(), 2u * (1 + 27));
    for (int k = 1; k <= 27; ++k) {
        EXPECT_EQ(two[k].a, k);
        // With 20 observations, lag 20 and beyond have no pairs of values, so their
        // autocorrelation must read 0.
        if (k >= 20) {
            EXPECT_EQ(two[k].b, 0.0) << k;
        }
        // Every autocorrelation written lies strictly between -1 and 1, which also rules out the
        // 99 left in the work area.
        EXPECT_LT(std::fabs(two[k].b), 1.0) << k;
    }
    // ".AC1" holds M - 2 = 9 lags in each block.
    EXPECT_EQ(file_lines(file("SALES.AC1")).size(), 2u * (1 + 9));
}

}  // namespace
}  // namespace qbx
