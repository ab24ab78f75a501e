// The identification statistics of one series (IDUS) against R's acf and pacf, their table on
// the report and in the ".ACF" file (PRTUSS), the output series' statistics (BJMMM) with its
// rule for the number of lags, and the residual autocorrelations of the output's ".AC3" file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "estimation/identification_statistics.h"
#include "foundation/correlations.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;

// The test series: x(t) = (37 t mod 23) + t / 2, t = 1..40 (exact in binary).
std::vector<double> series40() {
    std::vector<double> x;
    for (int t = 1; t <= 40; ++t) x.push_back(static_cast<double>((t * 37) % 23) + 0.5 * t);
    return x;
}

// Reference statistics of series40() with 10 lags, from R 4.x:
//   t <- 1:40; x <- ((t*37) %% 23) + 0.5*t; n <- length(x)
//   r  <- acf(x, lag.max=10, plot=FALSE)$acf[2:11]
//   p  <- pacf(x, lag.max=10, plot=FALSE)$acf[1:10]
//   se <- sqrt((1 + 2*cumsum(c(0, r[1:9]^2)))/n)
//   cv <- acf(x, lag.max=10, type="covariance", plot=FALSE)$acf[1:11] * n/(n-1)
//   mean(x); sum((x-mean(x))^2); var(x)
//   raw <- sum(x^2); sapply(1:10, function(k) sum((x[1:(n-k)]-mean(x))*(x[(1+k):n]-mean(x)))/raw)
constexpr double REF_MEAN = 21.25, REF_SS = 2970.5, REF_VAR = 76.166666666666671;
constexpr double REF_R[10] = {0.16194664197946476, 0.33542332940582398, 0.44914576670594181,
                              0.066739606126914666, 0.63720333277226071, 0.020745665712842958,
                              0.096090725467093088, 0.32620770913987551, -0.081446726140380427,
                              0.32212590472984354};
constexpr double REF_PACF[10] = {0.16194664197946476, 0.31752423204880825, 0.41189234427186638,
                                 -0.11292251443477817, 0.52994958074982779, -0.37782274665890347,
                                 -0.094572291063576799, -0.068336333311609723, 0.044540045752192704,
                                 -0.031348993594758887};
constexpr double REF_SE[10] = {0.15811388300841897, 0.16220769322822284, 0.17870863504012793,
                               0.20499602977960099, 0.20553851458229877, 0.25009495265099146,
                               0.25013797087566519, 0.25105910827897626, 0.26144071856722895,
                               0.26207427913646603};
constexpr double REF_ACOV[11] = {76.166666666666671, 12.334935897435898, 25.548076923076923,
                                 34.209935897435898, 5.083333333333333,  48.533653846153847,
                                 1.5801282051282051, 7.3189102564102564, 24.846153846153847,
                                 -6.2035256410256414, 24.535256410256409};
constexpr double REF_RAW_SS = 21033.0;
constexpr double REF_RAW_R[10] = {0.022871796700423143, 0.047371986877763513, 0.063433057576189791,
                                  0.0094256644320829166, 0.089992511767222935, 0.0029299196500736937,
                                  0.013570936147957971, 0.046070460704607047, -0.011502757571435363,
                                  0.0454939856416108};

// Result arrays of IDUS with NLAG lags, preset to a marker so that untouched places show.
struct Stats {
    explicit Stats(int32_t nlag, double marker = -99.0)
        : r(nlag, marker), se(nlag + 1, marker), pacf(nlag, marker), acov(nlag + 1, marker), work(2 * nlag, 0.0) {}
    void run(const std::vector<double>& x, int32_t n, int32_t nlag, int32_t icent) {
        IDUS(FVec<const double>(x.data(), static_cast<long>(x.size())), n, nlag, icent, xbar, ss, var,
             FVec<double>(r.data(), nlag), FVec<double>(se.data(), nlag + 1), FVec<double>(pacf.data(), nlag),
             FVec<double>(acov.data(), nlag + 1), FVec<double>(work.data(), 2 * nlag));
    }
    std::vector<double> r, se, pacf, acov, work;
    double xbar = 0.0, ss = 0.0, var = 0.0;
};

class IdusTest : public testing::EngineTest {};

TEST_F(IdusTest, MatchesRAcfAndPacfWithBartlettErrors) {
    const std::vector<double> x = series40();
    RSQOUT.NPMOD = 1;
    Stats s(10);
    s.run(x, 40, 10, 1);
    EXPECT_EQ(IER, 0);
    EXPECT_NEAR(s.xbar, REF_MEAN, 1e-12);
    EXPECT_NEAR(s.ss, REF_SS, 1e-9);
    EXPECT_NEAR(s.var, REF_VAR, 1e-11);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NEAR(s.r[i], REF_R[i], 1e-13);
        EXPECT_NEAR(s.se[i], REF_SE[i], 1e-13);
        EXPECT_NEAR(s.pacf[i], REF_PACF[i], 1e-12);
    }
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(s.acov[i], REF_ACOV[i], 1e-10) << "lag " << i;
    EXPECT_EQ(s.se[10], -99.0);  // the spare place is written only for a series without variance
}

TEST_F(IdusTest, RawSumOfSquaresWithoutCentring) {
    const std::vector<double> x = series40();
    RSQOUT.NPMOD = 1;
    Stats s(10);
    s.run(x, 40, 10, 0);
    EXPECT_NEAR(s.xbar, REF_MEAN, 1e-12);
    EXPECT_NEAR(s.ss, REF_RAW_SS, 1e-9);
    EXPECT_NEAR(s.var, REF_RAW_SS / 39.0, 1e-10);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(s.r[i], REF_RAW_R[i], 1e-14) << "lag " << i + 1;
}

// With as many parameters as observations less one there are no partial autocorrelations
// or autocovariances to compute: both keep what they held; R and SE are still given.
TEST_F(IdusTest, TooManyParametersLeavesPacfAndAcovAlone) {
    const std::vector<double> x = series40();
    for (int32_t npmod : {39, 50}) {
        SCOPED_TRACE(npmod);
        RSQOUT.NPMOD = npmod;
        Stats s(10);
        s.run(x, 40, 10, 1);
        EXPECT_NEAR(s.r[0], REF_R[0], 1e-13);
        EXPECT_NEAR(s.se[9], REF_SE[9], 1e-13);
        for (double v : s.pacf) EXPECT_EQ(v, -99.0);
        for (double v : s.acov) EXPECT_EQ(v, -99.0);
    }
    RSQOUT.NPMOD = 38;  // one below: computed
    Stats s(10);
    s.run(x, 40, 10, 1);
    EXPECT_NEAR(s.pacf[4], REF_PACF[4], 1e-12);
}

// A constant series and a single value have no correlations: R keeps its contents and the
// standard errors are 1/sqrt(N) (the spare place too when the autocovariances are computed,
// here for the 100 values); the variance of one value is 0, not a division by zero.
TEST_F(IdusTest, SeriesWithoutVariance) {
    RSQOUT.NPMOD = 1;
    struct Case {
        std::vector<double> x;
        double var, se;
    };
    for (const Case& c : {Case{std::vector<double>(100, 3.5), 0.0, 0.1}, Case{{7.0}, 0.0, 1.0}}) {
        SCOPED_TRACE(c.x.size());
        Stats s(4);
        s.run(c.x, static_cast<int32_t>(c.x.size()), 4, 1);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(s.var, c.var);
        for (double v : s.r) EXPECT_EQ(v, -99.0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.se[i], c.se, 1e-15);
        EXPECT_EQ(s.se[4], c.x.size() > 1 ? c.se : -99.0);
        EXPECT_TRUE(std::isfinite(s.xbar));
    }
}

// A value beyond 1e100 stops the sums with IER 28 and no statistic is written.
TEST_F(IdusTest, HugeValueStopsWithError28) {
    std::vector<double> x = series40();
    x[5] = 2e100;
    RSQOUT.NPMOD = 1;
    Stats s(5);
    s.run(x, 40, 5, 1);
    EXPECT_EQ(IER, 28);
    for (double v : s.r) EXPECT_EQ(v, -99.0);
    for (double v : s.se) EXPECT_EQ(v, -99.0);
}

// The report and file side: the template, the report on unit 14 and the run log.
class ListingTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
        MODE = 2;
    }
    std::vector<std::string> report() {
        io_close(14);
        return file_lines(file("DETAILS.HTM"));
    }
};

// An 80-column line with the given texts placed from the given columns.
std::string line_with(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string s(80, ' ');
    for (const auto& [col, text] : parts) s.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return s;
}

class PrtussTest : public ListingTest {
protected:
    void list(int32_t nlag, int32_t n, int32_t npar) {
        PRTUSS(2, FVec<const double>(r.data(), nlag), FVec<const double>(se.data(), nlag),
               FVec<const double>(pacf.data(), nlag), nlag, n, npar);
    }
    std::vector<double> r{0.5, 0.2, -0.1, 0.7}, se{0.1, 0.0, 0.2, 0.3}, pacf{0.5, -0.05, 0.3, 0.1};
};

// Three lags of 50 observations, two parameters, NOB 100. By hand: Q(1) = 50 x 52 x 0.25/49
// = 13.27, Q(2) = Q(1) + 2600 x 0.04/48 = 15.43, Q(3) = Q(2) + 2600 x 0.01/47 = 15.99; lags 1
// and 2 have no degrees of freedom (NA in the middle of the probability field, columns 46-47),
// lag 3 one: P(chi2(1) > 15.98516) = 6.38e-05 (R: pchisq(15.98516, 1, lower.tail=FALSE)). The
// standard error of lag 2 is 0, so its t-ratio reads NA from column 27. S = 1/sqrt(100) =
// 0.1 and PACF/S = 5.00, -0.50, 3.00.
TEST_F(PrtussTest, TableColumnsAndNotAvailableCases) {
    DATSET.NOB = 100;
    list(3, 50, 2);
    const std::vector<std::string> lines = report();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], std::string(80, ' '));
    EXPECT_EQ(lines[1], line_with({{1, "      LAG   ACF    STND.     T-    CHI-SQUARE &    PACF    STND.     T-"}}));
    EXPECT_EQ(lines[2], line_with({{1, "           VALUE   ERROR   RATIO   PROBABILITY     VALUE   ERROR   RATIO"}}));
    EXPECT_EQ(lines[3], std::string(80, ' '));
    EXPECT_EQ(lines[4], line_with({{7, "  1"}, {11, "  0.500"}, {19, "  0.100"}, {27, "   5.00"}, {34, "     13.3"},
                                   {46, "NA"}, {51, "  0.500"}, {59, "  0.100"}, {67, "   5.00"}}));
    EXPECT_EQ(lines[5], line_with({{7, "  2"}, {11, "  0.200"}, {19, "  0.000"}, {27, "NA"}, {34, "     15.4"},
                                   {46, "NA"}, {51, " -0.050"}, {59, "  0.100"}, {67, "  -0.50"}}));
    EXPECT_EQ(lines[6], line_with({{7, "  3"}, {11, " -0.100"}, {19, "  0.200"}, {27, "  -0.50"}, {34, "     16.0"},
                                   {43, " 0.0001"}, {51, "  0.300"}, {59, "  0.100"}, {67, "   3.00"}}));
    EXPECT_EQ(lines[7], std::string(80, ' '));
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "");
}

// The ".ACF" file: a header, lag / ACF / SE records, a second header and lag / PACF /
// 1/sqrt(N) records (N the argument, single precision: 1/sqrt(50)).
TEST_F(PrtussTest, AcfFileLayout) {
    DATSET.NOB = 100;
    list(3, 50, 0);
    io_close(14);
    const std::vector<std::string> lines = file_lines(file("SALES.ACF"));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "           3          95    1.9600");
    EXPECT_EQ(lines[4], lines[0]);
    const float s = 1.0f / std::sqrt(50.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[1 + i], list_text({i + 1, r[i], se[i]}));
        EXPECT_EQ(lines[5 + i], list_text({i + 1, pacf[i], s}));
    }
    EXPECT_NE(lines[5], list_text({1, pacf[0], 1.0 / std::sqrt(50.0)}));  // the single-precision value
}

// Lags of N or more have no pair of observations: their lines show the lag alone instead of
// repeating the line before. NOB 0 leaves no standard error for the PACF: NA from column 67.
TEST_F(PrtussTest, LagsWithoutPairsAndNoPacfError) {
    DATSET.NOB = 0;
    list(4, 3, 0);
    const std::vector<std::string> lines = report();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4].substr(58, 16), "  0.000 NA      ");
    EXPECT_EQ(lines[5].substr(0, 17), line_with({{7, "  2"}, {11, "  0.200"}}).substr(0, 17));
    EXPECT_EQ(lines[6], line_with({{7, "  3"}}));
    EXPECT_EQ(lines[7], line_with({{7, "  4"}}));
}

// From run mode 4 the file is deleted when closed; a default run writes and prints nothing.
TEST_F(PrtussTest, RunModeAndDefaultRun) {
    DATSET.NOB = 100;
    MODE = 4;
    list(3, 50, 0);
    EXPECT_FALSE(io_exists("SALES.ACF"));
    EXPECT_EQ(report().size(), 10u);

    ASSERT_EQ(io_open(14, "DEFAULT.HTM"), IO_OK);
    MODE = 2;
    RUNCTL.IDEFRUN = 1;
    list(3, 50, 0);
    io_close(14);
    EXPECT_FALSE(io_exists("SALES.ACF"));
    EXPECT_EQ(read_file(file("DEFAULT.HTM")), "");
}

TEST(OutputStatisticsLags, RuleOfTheLagCount) {
    struct Case {
        int32_t nob, nserie, iperd, nf, nlag;
    };
    for (const Case& c : {
             Case{120, 1, 12, 12, 24},   // max(min(112, 116, 24), 12)
             Case{120, 1, 12, 0, 72},    // no forecasts: NOB - 4 IPERD
             Case{10, 1, 1, 5, 5},       // a = min(2, 6) = 2, b = 12, raised to NF
             Case{100, 1, 4, 6, 12},     // b raised to 12
             Case{100, 3, 1, 1, 12},
             Case{10000, 1, 200, 1, 400},  // b capped at 400
             Case{5, 1, 1, 1, 2},        // a negative: 2
             Case{8, 1, 1, 0, 4},        // a = 0 stands; NOB - 4 = 4
             Case{30, 25, 12, 0, 2},     // a = min(22, 2) = 2; NOB - 48 below it
         }) {
        SCOPED_TRACE(::testing::Message() << c.nob << " " << c.nserie << " " << c.iperd << " " << c.nf);
        EXPECT_EQ(output_statistics_lags(c.nob, c.nserie, c.iperd, c.nf), c.nlag);
    }
}

class BjmmmTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        // The output is the second of two series; the first block of XRAW is another series.
        const std::vector<double> x = series40();
        DATSET.NSERIE = 2;
        DATSET.NOB = 40;
        DATSET.IPERD = 12;
        DATSET.NF = 12;
        for (int t = 1; t <= 40; ++t) {
            DATVAL.XRAW(t) = 1000.0 + t * t;
            DATVAL.XRAW(40 + t) = x[t - 1];
        }
        RUNCTL.IEST = 1;
        RUNCTL.IFORE = 1;
    }
};

// The statistics of the output series as read stay at the start of the work area (R, then
// SE); the ".AC3" file is not written from them: it holds the residuals' autocorrelations.
TEST_F(BjmmmTest, StatisticsOfTheSeriesStayInTheWorkArea) {
    NEFF = 7;
    BJMMM();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(NEFF, 40);
    EXPECT_NEAR(RWORK(1), 0.16194664197946476, 1e-13);
    EXPECT_NEAR(RWORK(25), 0.15811388300841897, 1e-13);
    EXPECT_FALSE(io_exists("SALES.AC3"));
}

// The residuals of the model forecast into ".AC3": 24 lags (min(32, 35, 24), NF 12) when 40
// residuals carry them, the lag records against R (series40() taken as the residuals):
//   t <- 1:40; x <- ((t*37) %% 23) + 0.5*t; r <- acf(x, lag.max=24, plot=FALSE)$acf[2:25]
//   se <- sqrt((1 + 2*cumsum(c(0, r[1:23]^2)))/40); sprintf("%5d%25.10f%25.10f", l, r[l], se[l])
// A longer file left by an earlier call is replaced whole. With 20 residuals only 19 lags
// have a pair: the file announces 19, so that the forecast stage sees fewer autocorrelations
// than the horizon needs rather than lags without a value.
TEST_F(BjmmmTest, ResidualAutocorrelationsIntoTheAc3File) {
    testing::write_file(file("SALES.AC3"), std::string(40, 'x') + "\n" + std::string(60 * 30, '9') + "\n");
    const std::vector<double> x = series40();
    write_residual_autocorrelations(FVec<const double>(x.data(), 40), 40);
    EXPECT_EQ(IER, 0);
    std::vector<std::string> lines = file_lines(file("SALES.AC3"));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "          24          95    1.9600");
    EXPECT_EQ(lines[1], "    1             0.1619466420             0.1581138830");
    EXPECT_EQ(lines[2], "    2             0.3354233294             0.1622076932");
    EXPECT_EQ(lines[12], "   12            -0.0872748696             0.2722252088");
    EXPECT_EQ(lines[24], "   24            -0.2556808618             0.2997263198");
    // The first 20 residuals, their own mean and sums (python3):
    //   x = [((t*37) % 23) + 0.5*t for t in range(1, 21)]; m = sum(x)/20; d = [v - m for v in x]
    //   sum(d[i]*d[i+1] for i in range(19)) / sum(v*v for v in d)   # -0.12581101154822943
    write_residual_autocorrelations(FVec<const double>(x.data(), 40), 20);
    lines = file_lines(file("SALES.AC3"));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "          19          95    1.9600");
    EXPECT_EQ(lines[1].substr(0, 30), "    1            -0.1258110115");
    EXPECT_EQ(lines[19].substr(0, 5), "   19");
}

// Default and baseline runs write no residual autocorrelations, nor does a model with one
// residual.
TEST_F(BjmmmTest, NoResidualAutocorrelationsInDefaultOrBaselineRuns) {
    const std::vector<double> x = series40();
    struct Case {
        const char* what;
        int32_t idefrun, doitaflag, n;
    };
    for (const Case& c :
         {Case{"default run", 1, 0, 40}, Case{"baseline run", 0, 1, 40}, Case{"one residual", 0, 0, 1}}) {
        SCOPED_TRACE(c.what);
        RUNCTL.IDEFRUN = c.idefrun;
        RUNCTL.DOITAFLAG = c.doitaflag;
        write_residual_autocorrelations(FVec<const double>(x.data(), 40), c.n);
        EXPECT_EQ(IER, 0);
        EXPECT_FALSE(io_exists("SALES.AC3"));
    }
}

// Neither estimation nor forecasting: the history of the first block goes over the statistics.
TEST_F(BjmmmTest, HistoryCopiedWithoutEstimationAndForecasting) {
    RUNCTL.IEST = 0;
    RUNCTL.IFORE = 0;
    BJMMM();
    for (int t = 1; t <= 40; ++t) EXPECT_EQ(RWORK(t), 1000.0 + t * t) << t;
}

TEST_F(BjmmmTest, NothingDoneInDefaultOrBaselineRunsOrWithTooManyLags) {
    struct Case {
        const char* what;
        int32_t idefrun, doitaflag, nf;
        int32_t neff;  // NEFF afterwards
    };
    for (const Case& c : {Case{"default run", 1, 0, 12, 3}, Case{"baseline run", 0, 1, 12, 3},
                          Case{"lags reach NOB", 0, 0, 40, 40}}) {
        SCOPED_TRACE(c.what);
        RUNCTL.IDEFRUN = c.idefrun;
        RUNCTL.DOITAFLAG = c.doitaflag;
        DATSET.NF = c.nf;
        NEFF = 3;
        BJMMM();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(NEFF, c.neff);
        EXPECT_FALSE(io_exists("SALES.AC3"));
    }
}

}  // namespace
}  // namespace qbx
