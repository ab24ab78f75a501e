// The model statistics block: what it computes for the stages (R-squared and sums of squares,
// degrees of freedom, the Akaike value), when it prints, the printed values of a constant-only
// model checked against a hand computation, the Durbin-Watson line and its verdict from the
// bounds table, and the run log's Akaike lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/fit_statistics.h"
#include "foundation/notes.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "report/model_statistics.h"
#include "report/report_template.h"
#include "run/dwtab_values.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr double STALE_AIC = 123.25;  // an Akaike value left by an earlier model

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

struct Output {
    std::vector<std::string> report;  // trailing blanks removed
    std::vector<std::string> log;
    // The first report line that starts with prefix, or nullptr.
    const std::string* row(const std::string& prefix) const {
        for (const std::string& l : report)
            if (starts_with(l, prefix)) return &l;
        return nullptr;
    }
    bool has(const std::string& text) const {
        for (const std::string& l : report)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

class ModelStatisticsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        MAKEBJ1B();
        for (int32_t i = 1; i <= DW_SIZES; ++i)
            for (int32_t k = 1; k <= DW_REGRESSORS; ++k) {
                DWTAB.DL(i, k) = DW_LOWER_1PCT[i - 1][k - 1];
                DWTAB.DU(i, k) = DW_UPPER_1PCT[i - 1][k - 1];
            }
        RPTPAGE.IREPU = 14;
        UNITS.LOGU = 17;
        RUNCTL.IPREST = 1;
        RUNCTL.INTERM = 0;
        SERIESRUN.ESTCALL = 12;
        MSEXOUT.MLOST = 0;
        RSQOUT.NPMOD = 1;
        RSQOUT.store_aic(STALE_AIC, 0);
        series(1);
    }
    // A model of ISER series, the output last.
    void series(int32_t iser) {
        DATSET.NSERIE = iser;
        for (int32_t k = 1; k <= iser; ++k) {
            DATSET.SERNAM(k) = k == iser ? std::string("SALES") : "IN" + std::to_string(k);
            IMMODEL.IM_PWR(k, 1) = 1.0;
        }
    }
    // Runs the block for the residuals e and the output values y (observation t at index t-1)
    // and returns what it wrote on the report and the run log.
    // The stages store the fit's Akaike value before the block (store_fit_aic); STORE false
    // leaves the block alone with the statistics.
    Output run(const std::vector<double>& e, const std::vector<double>& y, int32_t iser = 1,
               int32_t kind = 1, bool store = true) {
        open_units();
        E.assign(MAXROW, 0.0);
        Y.assign(MAXROW, 0.0);
        std::copy(e.begin(), e.end(), E.begin());
        std::copy(y.begin(), y.end(), Y.begin());
        nres = -7;
        ifirst = -7;
        // The statistics as the estimation of these residuals leaves them (none under the
        // weights, which only the estimation itself can take out) and the Akaike value the
        // stage stores with them; the block prints them.
        if (TSAYRES.GLSFLAG != 1)
            RSQOUT.store(FITSTAT(RSQOUT.value(), static_cast<int32_t>(e.size()), FVec<double>(E.data(), MAXROW),
                                 FVec<double>(Y.data(), MAXROW), false));
        if (store) store_fit_aic(static_cast<int32_t>(e.size()), FVec<double>(E.data(), MAXROW));
        PRTEH(1, 0, iser, nres, static_cast<int32_t>(e.size()), 0, FVec<double>(E.data(), MAXROW),
              FVec<double>(Y.data(), MAXROW), ifirst, kind);
        io_close(14);
        io_close(17);
        Output o;
        for (const std::string& l : testing::file_lines(file("DETAILS.HTM"))) o.report.push_back(rtrim(l));
        o.log = testing::file_lines(file("QUORBEX.TXT"));
        std::filesystem::remove(file("DETAILS.HTM"));
        std::filesystem::remove(file("QUORBEX.TXT"));
        return o;
    }
    void open_units() {
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
    }
    std::vector<double> E, Y;
    int32_t nres = 0, ifirst = 0;
};

// Columns 57-61 (integers) and 57-70 (reals) of a block row.
int int_field(const std::string* l) {
    EXPECT_NE(l, nullptr);
    return l ? std::atoi(l->substr(56, 5).c_str()) : -1;
}
std::string real_text(const std::string* l) {
    EXPECT_NE(l, nullptr);
    if (!l || l->size() < 57) return "";
    return rtrim(l->substr(56, 14));
}
double real_field(const std::string* l) { return std::strtod(real_text(l).c_str(), nullptr); }

// The numbers of a free-format log line.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (std::string tok; in >> tok;) v.push_back(std::strtod(tok.c_str(), nullptr));
    return v;
}

// A constant-only model: the residuals are the deviations from the mean. Every printed value
// is computed here from its definition; the values lost at the start (MLOST) hold junk that no
// statistic may read.
TEST_F(ModelStatisticsTest, ConstantOnlyModelPrintsHandComputedStatistics) {
    const std::vector<double> y = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
    const int n = static_cast<int>(y.size());
    double mean = 0.0;
    for (double v : y) mean += v;
    mean /= n;
    std::vector<double> dev;
    double ss = 0.0, sabs = 0.0;
    for (double v : y) {
        dev.push_back(v - mean);
        ss += (v - mean) * (v - mean);
        sabs += std::fabs(v - mean);
    }
    double changes = 0.0;
    for (int t = 1; t < n; ++t) changes += (dev[t] - dev[t - 1]) * (dev[t] - dev[t - 1]);
    const double aic = n * std::log(ss / n) + 4.0;
    const double rmse = std::sqrt(ss / (n - 1));

    for (const int mlost : {0, 3}) {
        SCOPED_TRACE("values lost at the start: " + std::to_string(mlost));
        MSEXOUT.MLOST = mlost;
        std::vector<double> e(static_cast<std::size_t>(mlost), 1000.0), yy(static_cast<std::size_t>(mlost), -50.0);
        e.insert(e.end(), dev.begin(), dev.end());
        yy.insert(yy.end(), y.begin(), y.end());
        RSQOUT.store_aic(STALE_AIC, 0);
        const Output o = run(e, yy);

        EXPECT_EQ(nres, n);
        EXPECT_EQ(ifirst, mlost + 1);
        EXPECT_EQ(RSQOUT.IDFRES, n - 1);
        EXPECT_EQ(RSQOUT.IEHSET, 1);
        EXPECT_NEAR(RSQOUT.ASOS, ss, 1e-12 * ss);
        EXPECT_EQ(RSQOUT.R, 0.0);
        EXPECT_NEAR(RSQOUT.AICVAL, aic, 1e-12 * std::fabs(aic));

        ASSERT_FALSE(o.report.empty());
        EXPECT_EQ(o.report[0], "MODEL STATISTICS AND EQUATION FOR THE CURRENT EQUATION (DETAILS FOLLOW).");
        EXPECT_TRUE(o.has("Estimation/Diagnostic Checking for Variable Y    SALES"));
        EXPECT_EQ(int_field(o.row(" Number of Residuals (R)")), n);
        EXPECT_EQ(int_field(o.row(" Number of Degrees of Freedom")), n - 1);
        const struct {
            const char* row;
            double value;
        } reals[] = {
            {" Residual Mean", 0.0},
            {" Error/Residual Sum of Squares", ss},
            {" Variance ", ss / n},
            {" Adjusted Variance", ss / (n - 1)},
            {" Standard Deviation RMSE", rmse},
            {" Standard Error of the Mean", rmse / std::sqrt(n - 1.0)},
            {" Mean / its Standard Error", 0.0},
            {" Mean Absolute Deviation", sabs / n},
            {" AIC Value ( Uses var )", aic},
            {" R Square", 0.0},
            {" Durbin-Watson Statistic", changes / ss},
        };
        for (const auto& r : reals) {
            SCOPED_TRACE(r.row);
            // G13.6: six significant digits.
            EXPECT_NEAR(real_field(o.row(r.row)), r.value, 6e-6 * std::fabs(r.value) + 1e-12);
        }
        EXPECT_EQ(o.row(" Error/Residual Sum of Squares")->substr(33, 8), "Sum R**2");

        // The caveat follows the Akaike row between pairs of empty lines; the earlier build
        // keeps the empty lines and drops the caveat.
        std::size_t a = 0;
        while (a < o.report.size() && !starts_with(o.report[a], " AIC Value")) ++a;
        const std::vector<std::string> caveat = {
            "      You cannot compare AIC values between models with different",
            "      orders of differencing OR sample size OR transformation."};
        std::vector<std::string> after_aic = {"", ""};
        if (!kEarlierBuild) after_aic.insert(after_aic.end(), caveat.begin(), caveat.end());
        after_aic.insert(after_aic.end(), {"", ""});
        ASSERT_LT(a + after_aic.size() + 1, o.report.size());
        EXPECT_EQ(std::vector<std::string>(o.report.begin() + a + 1, o.report.begin() + a + 1 + after_aic.size()),
                  after_aic);
        EXPECT_EQ(o.has("You cannot compare AIC"), !kEarlierBuild);
        // A univariate model: no verdict; the validity notes close the block.
        EXPECT_FALSE(o.has("D-W STATISTIC"));
        EXPECT_TRUE(o.has(" IN THIS CASE THE TEST IS VALID."));
        ASSERT_GE(o.report.size(), 7u);
        EXPECT_EQ(o.report[o.report.size() - 7], " IN THIS CASE THE TEST IS VALID.");

        // The run log: "AIC STUFF", then (df, parameters, R), (SOS, VAR), (ln VAR), (2 NPMOD + 2),
        // (AIC); the earlier build logs none of it.
        if (kEarlierBuild) {
            EXPECT_TRUE(o.log.empty());
            continue;
        }
        ASSERT_EQ(o.log.size(), 6u);
        EXPECT_EQ(o.log[0], "AIC STUFF");
        EXPECT_EQ(numbers(o.log[1]), (std::vector<double>{n - 1.0, 1.0, double(n)}));
        const std::vector<double> sv = numbers(o.log[2]);
        ASSERT_EQ(sv.size(), 2u);
        EXPECT_NEAR(sv[0], ss, 1e-12 * ss);
        EXPECT_NEAR(sv[1], ss / n, 1e-12 * ss);
        ASSERT_EQ(numbers(o.log[3]).size(), 1u);
        EXPECT_NEAR(numbers(o.log[3])[0], std::log(ss / n), 1e-12);
        EXPECT_EQ(numbers(o.log[4]), std::vector<double>{4.0});
        ASSERT_EQ(numbers(o.log[5]).size(), 1u);
        EXPECT_NEAR(numbers(o.log[5])[0], aic, 1e-12 * std::fabs(aic));
    }
}

// The bounds of the verdict come from the column of the sample size N (15..40, then 45..100
// by 5, larger samples in the last) and the row of the number of inputs (at most 5): a marked
// cell of the table gives a verdict that no other cell gives.
TEST_F(ModelStatisticsTest, VerdictTakesBoundsOfSampleSizeAndInputCount) {
    struct Case {
        int32_t n, inputs, column, regressors;
    };
    const Case cases[] = {
        {43, 2, 26, 2}, {250, 2, 38, 2}, {40, 2, 26, 2}, {45, 2, 27, 2},
        {15, 1, 1, 1},  {99, 3, 37, 3},  {20, 7, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("N " + std::to_string(c.n) + ", inputs " + std::to_string(c.inputs));
        for (int32_t i = 1; i <= DW_SIZES; ++i)
            for (int32_t k = 1; k <= DW_REGRESSORS; ++k) {
                DWTAB.DL(i, k) = 0.1;
                DWTAB.DU(i, k) = 0.2;
            }
        DWTAB.DL(c.column, c.regressors) = 3.0;
        DWTAB.DU(c.column, c.regressors) = 3.5;
        series(c.inputs + 1);
        std::vector<double> e, y;
        for (int t = 1; t <= c.n; ++t) {
            e.push_back(std::sin(t));  // a statistic of about 0.9
            y.push_back(t);
        }
        const Output o = run(e, y, c.inputs + 1);
        EXPECT_TRUE(o.has("D-W STATISTIC SUGGESTS SIGNIFICANT POSITIVE AUTOCORRELATION for lag1."));
        EXPECT_FALSE(o.has("NO SIGNIFICANT"));
    }
}

// The verdicts on the printed 1% bounds for one input and 15 observations (dL 0.81, dU 1.07).
TEST_F(ModelStatisticsTest, VerdictOnThePrintedBounds) {
    EXPECT_EQ(DWTAB.DL(1, 1), static_cast<double>(0.81f));
    EXPECT_EQ(DWTAB.DU(1, 1), static_cast<double>(1.07f));
    struct Case {
        const char* what;
        double (*e)(int);
        const char* verdict;
    };
    const Case cases[] = {
        {"constant residuals, DW 0", [](int) { return 1.0; },
         "     D-W STATISTIC SUGGESTS SIGNIFICANT POSITIVE AUTOCORRELATION for lag1."},
        {"DW 0.91", [](int t) { return std::sin(1.05 * t); }, "     D-W STATISTIC IS INCONCLUSIVE."},
        {"DW 2", [](int t) { return double((t % 4 == 1) - (t % 4 == 3)); },
         "     D-W STATISTIC SUGGESTS NO SIGNIFICANT AUTOCORRELATION for lag1."},
        {"DW 2.95", [](int t) { return std::sin(2.15 * t); }, "     D-W STATISTIC IS INCONCLUSIVE."},
        {"alternating residuals, DW 3.73", [](int t) { return t % 2 ? -1.0 : 1.0; },
         "     D-W STATISTIC SUGGESTS SIGNIFICANT NEGATIVE AUTOCORRELATION for lag1."},
    };
    series(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> e, y;
        for (int t = 1; t <= 15; ++t) {
            e.push_back(c.e(t));
            y.push_back(10.0 * t);
        }
        const Output o = run(e, y, 2);
        const std::string* dw = o.row(" Durbin-Watson Statistic        =[A-A(T-1)]**2/A**2");
        ASSERT_NE(dw, nullptr);
        std::size_t i = static_cast<std::size_t>(dw - o.report.data());
        ASSERT_LT(i + 3, o.report.size());
        EXPECT_EQ(o.report[i + 1], "");
        EXPECT_EQ(o.report[i + 2], c.verdict);
        EXPECT_EQ(o.report[i + 3], "");
    }
}

// The Durbin-Watson line needs more than 14 observations, R-squared below 0.999999 and no
// intermittent-demand model; the validity notes are printed in every case.
TEST_F(ModelStatisticsTest, DurbinWatsonLineOnlyWhereItIsMeaningful) {
    struct Case {
        const char* what;
        int n;
        double e5;  // the one residual that is not 0 (observation 5)
        int32_t interm;
        int32_t noise_factors;
        bool dw_line;
    };
    // Outputs of +-500 on four observations: a sum of squares about the mean of exactly 1e6.
    const Case cases[] = {
        {"14 observations", 14, 1.25, 0, 0, false},
        {"15 observations", 15, 1.25, 0, 0, true},
        {"R-squared exactly 0.999999", 20, 1.0, 0, 0, false},
        {"R-squared 0.9999984375", 20, 1.25, 0, 1, true},
        {"intermittent demand", 20, 1.25, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RUNCTL.INTERM = c.interm;
        IMMODEL.IM_NF(1, 1) = c.noise_factors;
        std::vector<double> e(static_cast<std::size_t>(c.n), 0.0), y(static_cast<std::size_t>(c.n), 0.0);
        e[4] = c.e5;
        y[0] = 500.0;
        y[1] = -500.0;
        y[2] = 500.0;
        y[3] = -500.0;
        const Output o = run(e, y);
        EXPECT_EQ(o.row(" Durbin-Watson Statistic") != nullptr, c.dw_line);
        EXPECT_TRUE(o.has(" THE DURBIN-WATSON STATISTIC IS VALID ONLY FOR MODELS THAT HAVE A WHITE NOISE"));
        EXPECT_TRUE(o.has(" ERROR TERM AND NO LAGS OF THE Y SERIES. OTHERWISE IT IS INVALID."));
        EXPECT_TRUE(o.has(c.noise_factors ? " IN THIS CASE THE TEST IS INVALID." : " IN THIS CASE THE TEST IS VALID."));
    }
}

// Whether the block is printed depends on the stage's step marker and the report switches;
// the statistics are computed in every case.
TEST_F(ModelStatisticsTest, StepMarkerAndSwitchesDecidePrintingNotComputing) {
    struct Case {
        int32_t step, kind, iprest, ipres2, ipres3;
        bool printed;
    };
    const Case cases[] = {
        {12, 1, 1, 0, 0, true},  {7, 1, 1, 0, 0, true},   {33, 1, 1, 0, 0, true},
        {12, 1, 2, 0, 0, false}, {20, 1, 1, 0, 0, false}, {20, 1, 1, 1, 0, true},
        {20, 1, 1, 0, 1, true},  {20, 3, 1, 0, 0, true},  {20, 9, 1, 0, 0, true},
        {0, 3, 1, 1, 1, false},  {30, 3, 1, 1, 1, false}, {37, 3, 1, 1, 1, false},
        {38, 3, 1, 1, 1, true},  {141, 3, 1, 1, 1, false}, {180, 3, 1, 1, 1, false},
        {181, 3, 1, 1, 1, true}, {451, 3, 1, 1, 1, false}, {460, 3, 1, 1, 1, false},
        {461, 3, 1, 1, 1, true},
    };
    std::vector<double> e, y;
    for (int t = 1; t <= 30; ++t) {
        e.push_back(std::cos(2.0 * t));
        y.push_back(t);
    }
    double ss = 0.0;
    for (double v : e) ss += v * v;
    const double aic = 30.0 * std::log(ss / 30.0) + 4.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " kind " + std::to_string(c.kind) + " IPREST " +
                     std::to_string(c.iprest));
        SERIESRUN.ESTCALL = c.step;
        RUNCTL.IPREST = c.iprest;
        RUNCTL.IPRES2 = c.ipres2;
        RUNCTL.IPRES3 = c.ipres3;
        RSQOUT.store_aic(STALE_AIC, 0);
        RSQOUT.ASOS = -1.0;
        const Output o = run(e, y, 1, c.kind);
        EXPECT_EQ(!o.report.empty(), c.printed);
        EXPECT_NEAR(RSQOUT.AICVAL, aic, 1e-12 * std::fabs(aic));
        EXPECT_NEAR(RSQOUT.ASOS, ss, 1e-12 * ss);
        EXPECT_EQ(RSQOUT.IEHSET, 1);
        EXPECT_EQ(o.log.size(), kEarlierBuild ? 0u : 6u);
    }
}

// The block prints the Akaike value of the fit it shows and writes no record: without the
// stage's store the field keeps an earlier model's value, and its IEHSET stays 0.
TEST_F(ModelStatisticsTest, TheBlockPrintsTheAkaikeValueWithoutStoringIt) {
    std::vector<double> e, y;
    for (int t = 1; t <= 30; ++t) {
        e.push_back(std::cos(2.0 * t));
        y.push_back(t);
    }
    const Output printed_only = run(e, y, 1, 1, false);
    EXPECT_EQ(RSQOUT.AICVAL, STALE_AIC);
    EXPECT_EQ(RSQOUT.IEHSET, 0);
    const Output stored = run(e, y);
    EXPECT_NE(RSQOUT.AICVAL, STALE_AIC);
    EXPECT_EQ(RSQOUT.IEHSET, 1);
    // G13.6: six significant digits.
    const double aic = RSQOUT.AICVAL;
    EXPECT_NEAR(real_field(printed_only.row(" AIC Value ( Uses var )")), aic, 6e-6 * std::fabs(aic));
    EXPECT_EQ(printed_only.report, stored.report);
    EXPECT_EQ(printed_only.log, stored.log);
}

// Under the weighted estimation, and when there are no residuals or no degrees of freedom,
// nothing is printed and the model's statistics are not touched; a zero variance has no
// Akaike value and prints "NA" where a value would be stale.
TEST_F(ModelStatisticsTest, DegenerateFitsLeaveTheStatisticsAlone) {
    std::vector<double> e(20, 0.5), y;
    for (int t = 1; t <= 20; ++t) y.push_back(t);
    e[3] = -0.5;

    struct Case {
        const char* what;
        int32_t glsflag, mlost, npmod;
        int32_t nres, ifirst;  // returned (-7: untouched)
        bool computed;
    };
    const Case cases[] = {
        {"weighted estimation", 1, 0, 1, -7, -7, false},
        {"no residuals", 0, 20, 1, 0, 21, false},
        {"no degrees of freedom", 0, 15, 5, 5, 16, false},
        {"one degree of freedom", 0, 15, 4, 5, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSAYRES.GLSFLAG = c.glsflag;
        MSEXOUT.MLOST = c.mlost;
        RSQOUT.NPMOD = c.npmod;
        RSQOUT.store_aic(STALE_AIC, 0);
        RSQOUT.ASOS = -1.0;
        const Output o = run(e, y);
        EXPECT_EQ(nres, c.nres);
        EXPECT_EQ(ifirst, c.ifirst);
        EXPECT_EQ(RSQOUT.IEHSET, c.computed ? 1 : 0);
        EXPECT_EQ(RSQOUT.ASOS != -1.0, c.computed);
        EXPECT_EQ(RSQOUT.AICVAL != STALE_AIC, c.computed);
        EXPECT_EQ(!o.report.empty(), c.computed);
        EXPECT_EQ(!o.log.empty(), c.computed && !kEarlierBuild);  // the earlier build logs no Akaike lines
    }

    // A perfect fit.
    TSAYRES.GLSFLAG = 0;
    MSEXOUT.MLOST = 0;
    RSQOUT.NPMOD = 1;
    RSQOUT.store_aic(STALE_AIC, 0);
    const Output o = run(std::vector<double>(20, 0.0), y);
    EXPECT_EQ(RSQOUT.AICVAL, STALE_AIC);
    EXPECT_EQ(RSQOUT.IEHSET, 1);
    EXPECT_TRUE(o.log.empty());
    EXPECT_EQ(real_text(o.row(" AIC Value ( Uses var )")), "NA");
    EXPECT_EQ(real_text(o.row(" Standard Deviation RMSE")), "NA");
    EXPECT_EQ(real_text(o.row(" Mean / its Standard Error")), "NA");
    EXPECT_EQ(real_field(o.row(" R Square")), 1.0);
}

}  // namespace
}  // namespace qbx
