// Whole calls whose series are first modelled on their own, each alone, before the transfer
// function: a stationary series keeps its levels in its own model. So a stationary output
// with a stationary input is not differenced (its own model, read back as the output's
// differencing, used to difference output and input alike, the noise then absorbing the
// difference with a moving average near 1), and an input that is often 0 and ends at 0 is
// forecast near its mean (its own model, a random walk with drift, carried the last 0 to every
// horizon: the output was forecast about 24 below its mean).
//
// The series come from the generator below (mt19937_64 with fixed seeds, normal draws by
// Box-Muller): monthly x = 20 + an AR(1) of 0.5 with unit shocks, y = 10 + w x(t-b) + N(0, 1),
// 120 values; quarterly x = 0 with probability P else N(M, S) (independent draws, the last one
// 0), y = 30 + 1.5 x + N(0, 1), 80 values. Calls run under the first-forecast profile, where
// the fault showed as on the default road. R's auto.arima (package forecast) given x(t-b) as
// the regressor takes no difference for such series.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;

class Draws {
public:
    explicit Draws(uint64_t seed) : gen_(seed) {}
    double uniform() { return (static_cast<double>(gen_() >> 11) + 0.5) * 0x1.0p-53; }
    double normal() {
        const double u = uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::mt19937_64 gen_;
};

class OwnModelCall : public qbx::testing::CallTest {
protected:
    // One call of input X and output Y (no future values: X is forecast from its own model).
    HostCall call(const std::string& tag, int16_t periodicity, const std::vector<double>& x,
                  const std::vector<double>& y, int16_t nf) {
        const std::string dir = work.file(tag);
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        qbx::testing::write_first_forecast_profile(dir, "OWN MODEL CHECK", false);
        const auto n = static_cast<int16_t>(y.size());
        HostCall h;
        const int16_t props[QBX_DATAPROP_LEN] = {2, periodicity, 2000, 1, n, 0, 0, nf};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        h.mode = 0;
        h.set_name(1, "X");
        h.set_name(2, "Y");
        h.datatype[0] = 0;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(x.begin(), x.end(), h.histdata.begin());
        std::copy(y.begin(), y.end(), h.histdata.begin() + n);
        h.call();
        return h;
    }
};

// Stationary output and input, the delay within the monthly identification window: neither
// series is differenced, and the input keeps its weight at its delay.
TEST_F(OwnModelCall, StationaryOutputAndInputKeepTheirLevels) {
    struct Case {
        uint64_t seed;
        double w;
        int b;
    };
    for (const Case& c : {Case{101, 3.0, 1}, Case{202, 0.5, 2}, Case{303, -2.0, 0}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " w " + std::to_string(c.w) + " b " + std::to_string(c.b));
        constexpr int kN = 120, kBurn = 50;
        Draws r(c.seed);
        std::vector<double> a(kN + kBurn, 0.0);
        for (size_t t = 1; t < a.size(); ++t) a[t] = 0.5 * a[t - 1] + r.normal();
        std::vector<double> x(kN), y(kN);
        for (int t = 0; t < kN; ++t) {
            x[t] = 20.0 + a[static_cast<size_t>(kBurn + t)];
            y[t] = 10.0 + c.w * (20.0 + a[static_cast<size_t>(kBurn + t - c.b)]) + r.normal();
        }
        const HostCall h = call("m" + std::to_string(c.seed), 12, x, y, 12);
        ASSERT_EQ(h.iresult, 0) << h.message();
        const qbx::testing::Model m = qbx::testing::read_model(h);
        ASSERT_EQ(m.slots.size(), 2u);
        EXPECT_TRUE(m.slots[0].dlag.empty()) << "the output is differenced";
        EXPECT_TRUE(m.slots[1].dlag.empty()) << "the input is differenced";
        ASSERT_EQ(m.slots[1].num_lags.size(), 1u);
        EXPECT_EQ(m.slots[1].num_lags[0].at(0), c.b);
        EXPECT_NEAR(m.slots[1].num[0].at(0), c.w, 0.2);  // about 2.5 standard errors
    }
}

// An input that is 0 in a fifth (or three tenths) of the periods, independently, and whose
// last value is 0: every forecast of the output lies near 30 + 1.5 times the input's mean.
TEST_F(OwnModelCall, ZeroHeavyInputIsForecastNearItsMean) {
    struct Case {
        uint64_t seed;
        double p, mean, sd;
    };
    for (const Case& c : {Case{11, 0.2, 20.0, 4.0}, Case{12, 0.2, 20.0, 4.0}, Case{13, 0.3, 10.0, 2.0}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        constexpr int kN = 80;
        constexpr int16_t kNf = 8;
        Draws r(c.seed);
        std::vector<double> x(kN), y(kN);
        for (int t = 0; t < kN; ++t) {
            const bool zero = r.uniform() < c.p || t == kN - 1;
            const double v = c.mean + c.sd * r.normal();
            x[t] = zero ? 0.0 : v;
            y[t] = 30.0 + 1.5 * x[t] + r.normal();
        }
        const double xbar = std::accumulate(x.begin(), x.end(), 0.0) / kN;
        const HostCall h = call("q" + std::to_string(c.seed), 4, x, y, kNf);
        ASSERT_EQ(h.iresult, 0) << h.message();
        // Within half the input's effect at its mean (the input's own model may give the first
        // steps some of the last 0): the last 0 carried forward misses by all of it.
        for (int q = 0; q < kNf; ++q) {
            SCOPED_TRACE(q + 1);
            EXPECT_NEAR(h.forecasts[static_cast<size_t>(q)], 30.0 + 1.5 * xbar, 0.5 * 1.5 * xbar);
        }
    }
}

}  // namespace
