// The forecasting engine: the psi weights of a model against an independent reference, the
// point forecasts against the model's difference equation, the weight files, and the
// one-step error variance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "forecast/forecast_engine.h"
#include "foundation/build_flavour.h"
#include "foundation/polynomial.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/format.h"
#include "xml_reader.h"

namespace qbx {
namespace {

using testing::Factor;
using testing::file_lines;
using testing::ModelSpec;

const ModelSpec kAr1{{}, {{{1, 0.6}}}, {}};
const ModelSpec kMa1{{}, {}, {{{1, 0.4}}}};
// (0,1,1)(0,1,1)12: (1 - B)(1 - B^12) y = (1 - 0.4 B)(1 - 0.6 B^12) a.
const ModelSpec kAirline{{1, 12}, {}, {{{1, 0.4}}, {{12, 0.6}}}};

class ForecastEngineTest : public testing::ForecastFixture {};

// psi(1), psi(2), ... of the three models from R 4.2.2 (stats::ARMAtoMA, the differencing
// expanded into the autoregressive side):
//   ARMAtoMA(ar = 0.6, lag.max = 10)
//   ARMAtoMA(ma = -0.4, lag.max = 5)
//   ARMAtoMA(ar = c(1, rep(0, 10), 1, -1), ma = c(-0.4, rep(0, 10), -0.6, 0.24), lag.max = 40)
TEST_F(ForecastEngineTest, PsiWeightsEqualTheReference) {
    struct Case {
        const char* name;
        ModelSpec model;
        std::vector<double> psi;  // from lag 1
    };
    std::vector<double> airline;
    for (double v : {0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 1.0, 0.84, 0.84, 0.84, 0.84, 0.84,
                     0.84, 0.84, 0.84, 0.84, 0.84, 0.84, 1.24, 1.08, 1.08, 1.08, 1.08, 1.08, 1.08, 1.08, 1.08,
                     1.08, 1.08, 1.08, 1.48, 1.32, 1.32, 1.32, 1.32})
        airline.push_back(v);
    const Case cases[] = {
        {"AR(1) 0.6",
         kAr1,
         {0.6, 0.36, 0.216, 0.1296, 0.07776, 0.046656, 0.0279936, 0.01679616, 0.010077696, 0.0060466176}},
        {"MA(1) 0.4", kMa1, {-0.4, 0.0, 0.0, 0.0, 0.0}},
        {"(0,1,1)(0,1,1)12", kAirline, airline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all_records();
        SetUp();
        data(testing::test_series(72, 100.0), 12);
        model(1, c.model);
        run_engine();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(PSI2(1, 1), 1.0);
        for (size_t j = 0; j < c.psi.size(); ++j)
            EXPECT_NEAR(PSI2(static_cast<long>(j) + 2, 1), c.psi[j], 1e-12) << "lag " << j + 1;
    }
}

// The output's forecasts solve its difference equation D(B) y(t) = c + T(B) a(t), with the
// residuals of the history from the same equation (none before the first full period) and
// no future shocks, written here as a plain recursion.
TEST_F(ForecastEngineTest, ForecastsFollowTheDifferenceEquation) {
    struct Case {
        const char* name;
        ModelSpec model;
        int32_t iconst;
        double c;
    };
    const Case cases[] = {
        {"AR(1) with constant", kAr1, 1, 40.0},
        {"MA(1) with constant", kMa1, 1, 100.0},
        {"(0,1,1)(0,1,1)12", kAirline, 0, 0.0},
        {"(0,1,1)(0,1,1)12 with constant", kAirline, 1, 0.05},
        // A constant value left by the estimation without a constant in the model is no drift.
        {"(0,1,1)(0,1,1)12, stray constant value", kAirline, 0, 7.0},
    };
    const int32_t nob = 72, nf = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all_records();
        SetUp();
        const std::vector<double> y = testing::test_series(nob, 100.0);
        data(y, nf);
        model(1, c.model, c.iconst, c.c);
        run_engine();
        ASSERT_EQ(IER, 0);

        const std::vector<double> D = testing::ar_side(c.model), T = testing::ma_side(c.model);
        const double constant = c.iconst == 1 ? c.c : 0.0;
        const auto nd = static_cast<int32_t>(D.size()), nt = static_cast<int32_t>(T.size());
        std::vector<double> w(y), a(static_cast<size_t>(nob + nf) + 1, 0.0);
        w.insert(w.begin(), 0.0);  // w[t], t from 1
        w.resize(static_cast<size_t>(nob + nf) + 1, 0.0);
        for (int32_t t = nd; t <= nob; ++t) {
            double e = -constant;
            for (int32_t i = 0; i < nd; ++i) e += D[static_cast<size_t>(i)] * w[static_cast<size_t>(t - i)];
            for (int32_t j = 1; j < nt && t - j >= 1; ++j) e -= T[static_cast<size_t>(j)] * a[static_cast<size_t>(t - j)];
            a[static_cast<size_t>(t)] = e;
        }
        for (int32_t t = nob + 1; t <= nob + nf; ++t) {
            double f = constant;
            for (int32_t i = 1; i < nd; ++i) f -= D[static_cast<size_t>(i)] * w[static_cast<size_t>(t - i)];
            for (int32_t j = 1; j < nt; ++j)
                if (t - j <= nob) f += T[static_cast<size_t>(j)] * a[static_cast<size_t>(t - j)];
            w[static_cast<size_t>(t)] = f;
        }
        for (int32_t h = 1; h <= nf; ++h) {
            const double want = w[static_cast<size_t>(nob + h)];
            EXPECT_NEAR(DATVAL.X(nob + h, 1), want, 1e-9 * std::fabs(want)) << "period " << h;
        }
    }
}

// The constant-only model: psi weights 1, 0, 0, ... so "THETA.RPT" holds NF records; the
// inverted-form weights in "PI.TXT" show the output's column one lag down under the note,
// the constant and the series names.
TEST_F(ForecastEngineTest, WeightFilesOfSmallModels) {
    data(testing::test_series(30, 50.0), 6);
    model(1, ModelSpec{}, 1, 50.0);
    run_engine();
    ASSERT_EQ(IER, 0);
    const auto theta = file_lines(file("THETA.RPT"));
    ASSERT_EQ(theta.size(), 6u);
    EXPECT_DOUBLE_EQ(std::stod(theta[0]), 1.0);
    for (size_t j = 1; j < theta.size(); ++j) EXPECT_DOUBLE_EQ(std::stod(theta[j]), 0.0) << j;

    reset_all_records();
    SetUp();
    data(testing::test_series(30, 50.0), 6);
    model(1, kAr1, 1, 20.0);
    run_engine();
    ASSERT_EQ(IER, 0);
    const auto pi = file_lines(file("PI.TXT"));
    const std::string constant_line = " RIGHT-HAND SIDE CONSTANT IS = " + std::string(12, ' ') + "20.0000000000";
    const auto at = std::find_if(pi.begin(), pi.end(), [&](const std::string& s) {
        return s.substr(0, s.find_last_not_of(' ') + 1) == constant_line;
    });
    ASSERT_NE(at, pi.end());
    ASSERT_GE(pi.end() - at, 5 + 30);
    EXPECT_EQ(at[3], "   LAG     SALES   ");
    EXPECT_EQ(at[6], "    0   0.000");
    EXPECT_EQ(at[7], "    1   1.000");
    EXPECT_EQ(at[8], "    2  -0.600");
    EXPECT_EQ(at[9], "    3   0.000");
    EXPECT_EQ(pi.end() - (at + 6), 30);  // one row per observation
    // The AR(1) weights 0.6^j down to 1e-6, never fewer than the forecasts.
    const auto theta_ar = file_lines(file("THETA.RPT"));
    ASSERT_GE(theta_ar.size(), 6u);
    EXPECT_NEAR(std::stod(theta_ar[2]), 0.36, 1e-12);
    EXPECT_GT(std::fabs(std::stod(theta_ar.back())), 1e-6);
}

// "THETA.RPT" lists the weights of the long division over the whole weight column (10600
// lags), down to the last one above 1e-6 but at least NF, one free-format record each,
// whether the weights die out (the stationary models, where the engine stops early) or not
// (the differenced one); the weights that the variances read are those of the division.
TEST_F(ForecastEngineTest, WeightFileHoldsTheWholeDivisionsWeights) {
    const ModelSpec seasonal{{}, {{{1, 0.6}}, {{12, 0.5}}}, {{{1, 0.4}}, {{12, 0.3}}}};
    const std::pair<const char*, ModelSpec> cases[] = {
        {"AR(1) 0.6", kAr1}, {"seasonal ARMA", seasonal}, {"(0,1,1)(0,1,1)12", kAirline}};
    const int32_t nf = 12;
    for (const auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        reset_all_records();
        SetUp();
        data(testing::test_series(72, 100.0), nf);
        model(1, spec);
        run_engine();
        ASSERT_EQ(IER, 0);
        // The division as the engine formed it before, over the whole column, from the
        // expansion the engine leaves behind.
        MsexoutRecord& x = MSEXOUT;
        std::vector<double> q(MAXPSI);
        RMPDIV(x.P0.view(), x.L0, FVec<double>(&x.P(1, 1), MAXTERM), x.LS(1), MAXPSI, FVec<double>(q.data(), MAXPSI));
        ASSERT_EQ(IER, 0);
        int32_t m = 0;
        for (int32_t j = MAXPSI; j >= 1 && m == 0; --j)
            if (std::fabs(q[static_cast<size_t>(j - 1)]) > 1e-6) m = j;
        m = std::max(m, nf);
        std::string want;
        for (int32_t j = 1; j <= m; ++j) want += list_text({q[static_cast<size_t>(j - 1)]}) + "\n";
        EXPECT_EQ(testing::read_file(file("THETA.RPT")), want);
        for (int32_t j = 1; j <= nf + 1; ++j) EXPECT_EQ(PSI2(j, 1), q[static_cast<size_t>(j - 1)]) << "lag " << j - 1;
    }
}

// An explosive model, y(t) = 1.1 y(t-1) + a(t): its psi weights 1.1**j pass 1e300 long
// before the 10600 lags that "THETA.RPT" lists when weights do not die out. The engine ends
// with its own code instead of the long division's, names the lag in the run log and leaves
// no weight file.
TEST_F(ForecastEngineTest, ExplosiveWeightsEndTheEngineWithTheirOwnCode) {
    int32_t lag = 0;
    for (double w = 1.0; std::fabs(w) <= 1e300; ++lag) w = 0.0 - w * -1.1;
    data(testing::test_series(200, 100.0), 12);
    model(1, ModelSpec{{}, {{{1, 1.1}}}, {}});
    run_engine();
    EXPECT_EQ(IER, 2414);
    EXPECT_FALSE(std::filesystem::exists(file("THETA.RPT")));
    io_close(17);
    FChar<44> line;
    write_internal(line, "(A,I6)", {" THE MODEL'S WEIGHTS PASS 1E300 AT LAG", lag});
    EXPECT_EQ(testing::count_of(testing::read_file(file("QUORBEX.TXT")), std::string(line.str()) + "\n"), 1)
        << line.str();
}

// "PMML.KVP" (switch 21): the earlier build exports the model as a regression whose intercept is
// the constant over the noise's moving-average polynomial at B = 1 (6 / (1 - 0.4) = 10 here).
// A moving-average factor with a unit root leaves no finite intercept: no document then, and
// a run-log line says why. The current build never writes one.
TEST_F(ForecastEngineTest, ModelExportNeedsAFiniteIntercept) {
    struct Case {
        double theta;
        bool document;
    };
    for (const Case c : {Case{0.4, kEarlierBuild}, Case{1.0, false}}) {
        SCOPED_TRACE(c.theta);
        reset_all_records();
        SetUp();
        testing::write_file(file("PMMLMOD.TXT"), "an older document\n");
        ITRIGGER(SW_PMML) = 1;
        data(testing::test_series(60, 10.0), 4);
        model(1, ModelSpec{{}, {}, {{{1, c.theta}}}}, 1, 6.0);
        run_engine();
        ASSERT_EQ(IER, 0);
        io_close(17);
        const bool refused = testing::count_of(testing::read_file(file("QUORBEX.TXT")),
                                               " PMMLMOD.TXT NOT WRITTEN: THE NOISE MODEL HAS A UNIT ROOT\n") == 1;
        if (!kEarlierBuild) {
            EXPECT_EQ(testing::read_file(file("PMMLMOD.TXT")), "an older document\n");
            EXPECT_FALSE(refused);
            continue;
        }
        EXPECT_EQ(refused, !c.document);
        ASSERT_EQ(std::filesystem::exists(file("PMMLMOD.TXT")), c.document);
        if (!c.document) continue;
        std::string error;
        const auto root = testing::parse_xml(testing::read_file(file("PMMLMOD.TXT")), error);
        ASSERT_TRUE(root) << error;
        EXPECT_NEAR(std::stod(root->all("RegressionTable").at(0)->attr("intercept")), 10.0, 1e-9);
    }
}

// The export's block of an input runs to its last weight above 0.001 for an input near 1 and
// an output near 100, a bound carried to the data's units: the transfer function
// w / (1 - 0.5 B) with the output x a, the input x b and w = a / b exports the same number of
// the input's weights w 0.5^j in any units.
TEST_F(ForecastEngineTest, ModelExportKeepsTheSameInputWeightsInOtherUnits) {
    if (!kEarlierBuild) GTEST_SKIP() << "the current build writes no export";
    const auto input_weights = [&](double a, double b) {
        reset_all_records();
        SetUp();
        ITRIGGER(SW_PMML) = 1;
        std::vector<double> y = testing::test_series(60, 10.0);
        for (double& v : y) v *= a;
        data(y, 4, 2);
        for (int32_t t = 1; t <= 64; ++t) DATVAL.X(t, 1) = b;
        for (int32_t t = 1; t <= 60; ++t) DATVAL.XRAW(t) = b;
        model(1, ModelSpec{{}, {{{1, 0.5}}}, {{{0, a / b}}}});
        model(2, ModelSpec{}, 1, 6.0 * a);
        run_engine();
        EXPECT_EQ(IER, 0);
        std::string error;
        const auto root = testing::parse_xml(testing::read_file(file("PMMLMOD.TXT")), error);
        EXPECT_TRUE(root) << error;
        int n = 0;
        if (root)
            for (const auto* e : root->all("NumericPredictor")) n += e->attr("name").starts_with("x01") ? 1 : 0;
        return n;
    };
    const int plain = input_weights(1.0, 1.0);
    EXPECT_GT(plain, 2);
    const struct {
        double a, b;
    } units[] = {{1e-8, 1.0}, {1.0, 1e8}, {1e8, 1e-8}};
    for (const auto& u : units) EXPECT_EQ(input_weights(u.a, u.b), plain) << "a " << u.a << ", b " << u.b;
}

// "PI.TXT" shows an input's weights in every unit: the transfer function 2 / (1 - 0.5 B) on an
// AR(1) output (0.6) with the output x a and the input x b has the inverted-form weights
// (a / b) 2 (1 - 0.6 B) / (1 - 0.5 B) = (a / b) (2, -0.2, -0.1, ...) (by hand: 2 (0.5 - 0.6),
// 2 (0.25 - 0.3)), the output's 1 and -0.6 one lag down. Where F8.3 shows them
// (units 1) the table is as ever; where it would print 0.000 (a / b = 1e-7, 1e-4) or
// asterisks (1e16) the input's column is thirteen columns wide and each weight is a blank and
// the twelve columns of F12.3's exponent form, the name's heading moving with the column; the
// output's weights (no units) keep their fields.
TEST_F(ForecastEngineTest, InvertedWeightsOfAnInputInEveryUnit) {
    struct Case {
        double a, b;
        const char* heading;
        const char* rows[3];  // lags 0 to 2
    } cases[] = {
        {1.0, 1.0, "   LAG     INPUT1  SALES   ", {"    0   2.000   0.000", "    1  -0.200   1.000", "    2  -0.100  -0.600"}},
        {1e-7, 1.0, "   LAG     INPUT1       SALES   ",
         {"    0   0.2000E-06   0.000", "    1  -0.2000E-07   1.000", "    2  -0.1000E-07  -0.600"}},
        {1.0, 1e4, "   LAG     INPUT1       SALES   ",
         {"    0   0.2000E-03   0.000", "    1  -0.2000E-04   1.000", "    2  -0.1000E-04  -0.600"}},
        {1e8, 1e-8, "   LAG     INPUT1       SALES   ",
         {"    0   0.2000E+17   0.000", "    1  -0.2000E+16   1.000", "    2  -0.1000E+16  -0.600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        reset_all_records();
        SetUp();
        std::vector<double> y = testing::test_series(60, 10.0);
        for (double& v : y) v *= c.a;
        data(y, 4, 2);
        for (int32_t t = 1; t <= 64; ++t) DATVAL.X(t, 1) = c.b;
        for (int32_t t = 1; t <= 60; ++t) DATVAL.XRAW(t) = c.b;
        model(1, ModelSpec{{}, {{{1, 0.5}}}, {{{0, 2.0 * c.a / c.b}}}});
        model(2, kAr1, 1, 6.0 * c.a);
        run_engine();
        ASSERT_EQ(IER, 0);
        const auto pi = file_lines(file("PI.TXT"));
        const auto at = std::find_if(pi.begin(), pi.end(), [](const std::string& l) { return l.rfind("   LAG", 0) == 0; });
        ASSERT_GE(pi.end() - at, 6);
        EXPECT_EQ(*at, c.heading);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(at[3 + j], c.rows[j]);
    }
}

// Sixty-one series: no "PI.TXT" (its rows hold at most sixty).
TEST_F(ForecastEngineTest, NoInvertedWeightsFileBeyondSixtySeries) {
    data(testing::test_series(30, 50.0), 4, 61);
    model(61, ModelSpec{}, 1, 50.0);
    run_engine();
    ASSERT_EQ(IER, 0);
    EXPECT_FALSE(std::filesystem::exists(file("PI.TXT")));
    EXPECT_FALSE(std::filesystem::exists(file("THETA.RPT")));  // a model with inputs
}

// The one-step error variance: the residuals' sum of squares over the residuals less the
// parameters; a model with no degrees of freedom left divides by the residual count instead
// of by zero or a negative number.
TEST_F(ForecastEngineTest, ErrorVarianceOfTheOutput) {
    struct Case {
        int32_t npmod;
        double want;  // 10 residuals of 2.0: sum of squares 40
    };
    for (const Case& c : {Case{2, 40.0 / 8}, Case{10, 4.0}, Case{12, 4.0}}) {
        SCOPED_TRACE(c.npmod);
        reset_all_records();
        SetUp();
        data(testing::test_series(10, 5.0), 2);
        model(1, ModelSpec{}, 1, 5.0);
        for (int32_t t = 1; t <= 10; ++t) YW(t) = 2.0;
        RSQOUT.NPMOD = c.npmod;
        IAAPTR = 1;
        // The residuals as the engine finds them on entry (the recomputation rewrites them).
        const ForecastLayout L = forecast_layout(1, 2, 0);
        clear_rwork();
        ASSERT_TRUE(rwork_reserve(L.extent));
        int32_t iu1 = 0, iu2 = FORECAST_UNIT;
        FVec<double> sig2(&RWORK(L.SIG2), 1);
        BJFOR(iu1, iu2, 2, FMat<double>(&RWORK(L.FCS), 2, 1, 2), FMat<double>(&RWORK(L.PSI1), MAXPSI, 1),
              FMat<double>(&RWORK(L.PSI2), MAXPSI, 1), sig2, FVec<double>(&RWORK(L.FVAR), 2),
              FVec<double>(&RWORK(L.FLOW), 2), FVec<double>(&RWORK(L.FUPP), 2));
        EXPECT_EQ(IER, 0);
        EXPECT_DOUBLE_EQ(sig2(1), c.want);
    }
}

}  // namespace
}  // namespace qbx
