// Forecast variance and symmetric limits from psi weights, the limits and autocorrelation
// files beside them, and the variances of the cumulative forecasts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/forecast_variance.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr long LD = 40;  // rows of the test's weight columns

// The weights of lags 0..LD-1 of the three models of the tables, in Box-Jenkins signs.
std::vector<double> white_noise() {
    std::vector<double> p(LD, 0.0);
    p[0] = 1.0;
    return p;
}
std::vector<double> ar1(double phi) {  // (1 - phi B) y = a: psi(j) = phi^j
    std::vector<double> p(LD);
    for (long j = 0; j < LD; ++j) p[j] = std::pow(phi, static_cast<double>(j));
    return p;
}
std::vector<double> ma1(double theta) {  // y = (1 - theta B) a: psi = 1, -theta, 0, ...
    std::vector<double> p(LD, 0.0);
    p[0] = 1.0;
    p[1] = -theta;
    return p;
}
std::vector<double> random_walk() { return std::vector<double>(LD, 1.0); }

class ForecastVarianceTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
    }
    // Slot k carries one factor, so its weights are taken as given.
    static void stochastic_slot(int32_t k) { IMMODEL.IM_NF(1, k) = 1; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // An ".AC3" file of the series announcing `announced` lags and holding `held` of them,
    // lag i having the autocorrelation 0.01 i.
    void write_ac3(int announced, int held) {
        std::FILE* f = std::fopen(file("SALES.AC3").c_str(), "w");
        std::fprintf(f, "%12d%12d%10.4f\n", announced, 0, 0.0);
        for (int i = 1; i <= held; ++i) std::fprintf(f, "%5d%25.10f%25.10f\n", i, 0.01 * i, 0.0);
        std::fclose(f);
    }
    // Runs SSFVAR on one series with the given weights and forecasts 100 + k.
    void run_one(std::vector<double> psi, double sig2, double z, int32_t nf) {
        DATSET.NF = nf;
        psi_ = std::move(psi);
        sig2_ = {sig2};
        fc_.assign(nf, 0.0);
        for (int32_t k = 0; k < nf; ++k) fc_[k] = 100.0 + k;
        fvar_.assign(nf, -1.0);
        flow_.assign(nf, -7.0);
        fupp_.assign(nf, 7.0);
        SSFVAR(1, FMat<double>(psi_.data(), LD, 1), FVec<double>(sig2_.data(), 1), FVec<const int32_t>(),
               z, FVec<const double>(fc_.data(), nf), FVec<double>(fvar_.data(), nf),
               FVec<double>(flow_.data(), nf), FVec<double>(fupp_.data(), nf), 2.5);
    }
    std::vector<double> psi_, sig2_, fc_, fvar_, flow_, fupp_;
};

// Forecast variances from closed forms: white noise sigma^2; AR(1) sigma^2 (1 - phi^2k) /
// (1 - phi^2); MA(1) sigma^2, then sigma^2 (1 + theta^2); random walk k sigma^2. The limits
// are the forecast -/+ z sqrt(variance), and "REGLIM.TXT" carries them period by period, to the
// last digit.
TEST_F(ForecastVarianceTest, VariancesAndLimitsFollowTheClosedForms) {
    const double sig2 = 4.0, z = 1.96;
    struct Case {
        const char* name;
        std::vector<double> psi;
        bool has_factor;
        double (*var)(int k);
    };
    const Case cases[] = {
        {"white noise", white_noise(), false, [](int) { return 4.0; }},
        {"AR(1) 0.5", ar1(0.5), true, [](int k) { return 4.0 * (1 - std::pow(0.25, k)) / 0.75; }},
        {"MA(1) 0.6", ma1(0.6), true, [](int k) { return k == 1 ? 4.0 : 4.0 * 1.36; }},
        {"random walk", random_walk(), true, [](int k) { return 4.0 * k; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IMMODEL.IM_NF(1, 1) = c.has_factor ? 1 : 0;
        IMMODEL.IM_ND(1) = 0;
        run_one(c.psi, sig2, z, 12);
        ASSERT_EQ(IER, 0);
        const auto lines = testing::file_lines(file("REGLIM.TXT"));
        ASSERT_EQ(lines.size(), 12u);
        for (int k = 1; k <= 12; ++k) {
            const double v = c.var(k), e = z * std::sqrt(v);
            EXPECT_NEAR(fvar_[k - 1], v, 1e-12) << k;
            EXPECT_NEAR(flow_[k - 1], 100.0 + k - 1 - e, 1e-12) << k;
            EXPECT_NEAR(fupp_[k - 1], 100.0 + k - 1 + e, 1e-12) << k;
            // Each value reads back through the record's descriptor as it is.
            int32_t period = 0;
            double lo = 0.0, up = 0.0, f = 0.0;
            ASSERT_EQ(read_internal(lines[k - 1], "(I4,3F25.10)", {period, lo, up, f}), IO_OK) << lines[k - 1];
            EXPECT_EQ(period, k);
            EXPECT_EQ(lo, flow_[k - 1]) << lines[k - 1];
            EXPECT_EQ(up, fupp_[k - 1]) << lines[k - 1];
            EXPECT_EQ(f, fc_[k - 1]) << lines[k - 1];
        }
        EXPECT_FALSE(exists("CANWE.TXT"));  // no autocorrelations of the residuals
    }
}

// A slot without factors or differencing gets the weights 1, 0, 0, ... whatever it was given;
// a vanishing error variance is replaced; a random-walk slot (differencing only) keeps its
// weights.
TEST_F(ForecastVarianceTest, WhiteNoiseSlotAndVanishingVariance) {
    run_one(random_walk(), 0.0, 2.0, 6);
    EXPECT_EQ(sig2_[0], 2.5);
    EXPECT_EQ(psi_[0], 1.0);
    for (int j = 1; j < 6; ++j) EXPECT_EQ(psi_[j], 0.0);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(fvar_[k], 2.5);

    IMMODEL.IM_ND(1) = 1;
    run_one(random_walk(), 1.0, 2.0, 6);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(fvar_[k], k + 1.0);
}

// Without limits (z = 0) the variance is still filled, the limits keep what they held, and
// the limits file carries those values. A negative summed variance gives limits equal to the
// forecast.
TEST_F(ForecastVarianceTest, NoLimitsAndNegativeVariance) {
    stochastic_slot(1);
    run_one(ar1(0.5), 4.0, 0.0, 3);
    EXPECT_DOUBLE_EQ(fvar_[0], 4.0);
    EXPECT_DOUBLE_EQ(fvar_[2], 4.0 * (1 + 0.25 + 0.0625));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(flow_[k], -7.0);
        EXPECT_EQ(fupp_[k], 7.0);
    }
    EXPECT_EQ(testing::file_lines(file("REGLIM.TXT"))[0],
              "   1            -7.0000000000             7.0000000000           100.0000000000");

    run_one(ar1(0.5), -3.0, 1.96, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fvar_[k], 0.0);
        EXPECT_EQ(flow_[k], fc_[k]);
        EXPECT_EQ(fupp_[k], fc_[k]);
    }
}

// Two stochastic inputs and the output: each adds its own variance times its summed squared
// weights; an input whose flag is not 0 adds nothing.
TEST_F(ForecastVarianceTest, StochasticInputsAddTheirVariance) {
    const int32_t nf = 5;
    DATSET.NF = nf;
    for (int k = 1; k <= 4; ++k) stochastic_slot(k);
    std::vector<double> psi;
    for (const auto& col : {ar1(0.5), random_walk(), ma1(0.6), ar1(0.8)}) psi.insert(psi.end(), col.begin(), col.end());
    std::vector<double> sig2 = {1.0, 100.0, 2.0, 3.0};
    const std::vector<int32_t> flags = {0, 1, 0};  // the second input is deterministic
    std::vector<double> fc(nf, 0.0), fvar(nf), flow(nf), fupp(nf);
    SSFVAR(4, FMat<double>(psi.data(), LD, 4), FVec<double>(sig2.data(), 4),
           FVec<const int32_t>(flags.data(), 3), 1.0, FVec<const double>(fc.data(), nf),
           FVec<double>(fvar.data(), nf), FVec<double>(flow.data(), nf), FVec<double>(fupp.data(), nf), 1.0);
    for (int k = 1; k <= nf; ++k) {
        const double want = 1.0 * (1 - std::pow(0.25, k)) / 0.75 + 2.0 * (k == 1 ? 1.0 : 1.36) +
                            3.0 * (1 - std::pow(0.64, k)) / 0.36;
        EXPECT_NEAR(fvar[k - 1], want, 1e-12) << k;
    }
}

// "CANWE.TXT" pairs forecast, variance and the residual autocorrelation of the same lag; it
// is kept only when the autocorrelations cover every period and the run is not a predictor
// run nor a rolling one. A file that announces lags it does not hold counts only those read.
TEST_F(ForecastVarianceTest, AutocorrelationFileKeptOnlyWhenItCoversEveryPeriod) {
    struct Case {
        const char* name;
        int announced, held, nf;
        int32_t predictor, rolling;
        bool kept;
    };
    const Case cases[] = {
        {"12 lags, 12 periods", 12, 12, 12, 0, 0, true},
        {"12 lags, 13 periods", 12, 12, 13, 0, 0, false},
        {"predictor run", 12, 12, 12, 1, 0, false},
        {"rolling run", 12, 12, 12, 0, 1, false},
        {"12 announced, 5 held", 12, 5, 12, 0, 0, false},
        {"more than the table holds", MAXACF + 5, 3, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_ac3(c.announced, c.held);
        RUNCTL.DOITAFLAG = c.predictor;
        ITRIGGER(SW_ROLLING) = c.rolling;
        stochastic_slot(1);
        run_one(ar1(0.5), 1.0, 1.96, c.nf);
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(exists("CANWE.TXT"), c.kept);
        if (!c.kept) continue;
        const auto lines = testing::file_lines(file("CANWE.TXT"));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.nf));
        for (int k = 1; k <= c.nf; ++k) {
            int32_t period = 0;
            double f = 0.0, v = 0.0, r = 0.0;
            ASSERT_EQ(read_internal(lines[k - 1], "(I4,3F25.10)", {period, f, v, r}), IO_OK) << lines[k - 1];
            EXPECT_EQ(period, k);
            EXPECT_EQ(f, fc_[k - 1]) << lines[k - 1];
            EXPECT_EQ(v, fvar_[k - 1]) << lines[k - 1];
            EXPECT_NEAR(r, 0.01 * k, 1e-15) << lines[k - 1];
        }
    }
}

// The report says once that the symmetric limits come from the weights when simulated limits
// were wanted, but not in a predictor run.
TEST_F(ForecastVarianceTest, SymmetricLimitsLineOnTheReport) {
    SIMSET.set_limits(LimitMethod::simulation);
    for (int32_t predictor : {0, 1}) {
        RUNCTL.DOITAFLAG = predictor;
        ASSERT_EQ(io_open(14, "REPORT.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        run_one(ar1(0.5), 1.0, 1.96, 4);
        io_close(14);
        const std::string report = testing::read_file(file("REPORT.TXT"));
        EXPECT_EQ(report == " SYMMETRIC NOSIM LIMITS ARE BASED ON MODEL PSI WGTS & ERROR VARIANCE \n",
                  predictor == 0)
            << report;
        std::filesystem::remove(file("REPORT.TXT"));
    }
}

// The cumulative forecast's variance equals sigma^2 times the sum over m = 1..n of the squared
// partial sums of the weights psi(0) + ... + psi(m-1) (the sum of the forecast errors written
// in the shocks), given the per-period variances sigma^2 A(h).
TEST_F(ForecastVarianceTest, CumulativeVarianceMatchesTheSumOfErrors) {
    const double sig2 = 2.0;
    struct Case {
        const char* name;
        std::vector<double> psi;
        double (*closed)(int n);  // per unit variance
    };
    const Case cases[] = {
        {"white noise", white_noise(), [](int n) { return 1.0 * n; }},
        {"AR(1) 0.5", ar1(0.5),
         [](int n) {
             double s = 0;
             for (int m = 1; m <= n; ++m) s += std::pow((1 - std::pow(0.5, m)) / 0.5, 2);
             return s;
         }},
        {"MA(1) 0.6", ma1(0.6), [](int n) { return 1.0 + (n - 1) * 0.16; }},
        {"random walk", random_walk(), [](int n) { return n * (n + 1) * (2.0 * n + 1) / 6.0; }},
    };
    for (const Case& c : cases) {
        for (int n : {1, 2, 7, 24}) {
            SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n));
            std::vector<double> v(n);
            double a = 0;
            for (int h = 0; h < n; ++h) v[h] = sig2 * (a += c.psi[h] * c.psi[h]);
            double result = -1;
            SSAVAR(n, FVec<const double>(v.data(), n), FVec<const double>(c.psi.data(), LD), result);
            EXPECT_NEAR(result, sig2 * c.closed(n), 1e-9 * sig2 * c.closed(n));
        }
    }
}

// The variances of the sums over the first L periods, for every L, that the forecast total
// and the safety-stock table share: the airline example's model, an AR(1) of 0.836 on the
// seasonal differences (period 12) with residual standard error 9.148, against numpy:
//   a = np.polymul([1, -0.836], [1] + [0]*11 + [-1]); p = psi weights of 1 / a (24 lags);
//   c = np.cumsum(p[:12]); np.sqrt(9.148**2 * np.cumsum(c * c))
// gives 9.148, 19.12543811, ..., 64.47159345, ..., 128.20542561 for L = 1, 2, ..., 6, ..., 12.
// The sum of the period variances alone (uncorrelated errors) would give 51.95 for L = 12.
TEST_F(ForecastVarianceTest, VariancesOfTheSumsOverEachLeadTime) {
    std::vector<double> psi(LD, 0.0);  // psi(j) = 0.836 psi(j-1) + psi(j-12) - 0.836 psi(j-13)
    for (long j = 0; j < LD; ++j) {
        psi[j] = (j == 0 ? 1.0 : 0.836 * psi[j - 1]) + (j >= 12 ? psi[j - 12] : 0.0) -
                 (j >= 13 ? 0.836 * psi[j - 13] : 0.0);
    }
    const double s2 = 9.148 * 9.148;
    std::vector<double> v(12);
    double a = 0;
    for (int h = 0; h < 12; ++h) v[h] = s2 * (a += psi[h] * psi[h]);
    std::vector<double> t(12, -1.0);
    double total = -1;
    EXPECT_EQ(SSAVAR(12, FVec<const double>(v.data(), 12), FVec<const double>(psi.data(), LD), total,
                     FVec<double>(t.data(), 12)),
              12);
    const struct {
        int L;
        double sd;
    } want[] = {{1, 9.148}, {2, 19.12543811}, {6, 64.47159345}, {12, 128.20542561}};
    for (const auto& w : want) EXPECT_NEAR(std::sqrt(t[w.L - 1]), w.sd, 1e-7) << "L = " << w.L;
    EXPECT_EQ(total, t[11]);

    // Not formed (an exploding variance): the sums read 0 and the count is 0.
    v[5] = 1e20;
    EXPECT_EQ(SSAVAR(12, FVec<const double>(v.data(), 12), FVec<const double>(psi.data(), LD), total,
                     FVec<double>(t.data(), 12)),
              0);
    EXPECT_EQ(t, std::vector<double>(12, 0.0));
}

// An exploding per-period variance, a count without weights for every lag, or no periods
// give no cumulative variance (0).
TEST_F(ForecastVarianceTest, CumulativeVarianceNotAvailable) {
    const auto psi = ar1(0.5);
    std::vector<double> v = {1.0, 1e11, 2.0};
    double result = -1;
    SSAVAR(3, FVec<const double>(v.data(), 3), FVec<const double>(psi.data(), LD), result);
    EXPECT_EQ(result, 0.0);
    v = {1.0, 1.25, 1.3125};
    result = -1;
    SSAVAR(3, FVec<const double>(v.data(), 3), FVec<const double>(psi.data(), 2), result);
    EXPECT_EQ(result, 0.0);
    result = -1;
    SSAVAR(0, FVec<const double>(v.data(), 3), FVec<const double>(psi.data(), LD), result);
    EXPECT_EQ(result, 0.0);
}

}  // namespace
}  // namespace qbx
