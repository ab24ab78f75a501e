// Whole calls with one stochastic input acting after a known delay: the input stays in the final
// model at that delay, with its weight within 10 % of the generator's, and a monthly call leaves
// no seasonal correlation in its residuals. The series are tests/fixtures/tfdelay/ (make_series.py
// there): monthly y = 2.5 x(t-d) + 100 + noise for d = 0..3 (the same draws; the noise one
// difference of a seasonal moving average (0,1,1)12 with 0.5), annual y = 3 x(t-2) + 100 + AR(1)
// noise and annual y = 2 x(t-1) / (1 - 0.6B) + 100 + the same noise; x an AR(1) with 0.4.
//
// Monthly identification looks at the input's lags 0..3 only. A delay of 3 leaves one weight to
// the order search, which accepts no candidate on it: the input must keep that weight at lag 3.
// Put at lag 0 it is estimated near 0, the input drops out and the final model explains the
// delayed input by pulses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::Model;
using qbx::testing::read_model;
using qbx::testing::Slot;
using qbx::testing::write_file;

struct DelayCase {
    const char* label;
    int periodicity;  // 12 from 2000/1, 1 from 1850
    const char* x;    // tests/fixtures/tfdelay/<x>.txt
    const char* y;
    int delay;
    double weight;  // the generator's weight at the delay
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.label; }

// The input's numerator as "lag:value ..." for the failure messages.
std::string numerator(const Slot& s) {
    std::string text;
    char buf[40];
    for (size_t f = 0; f < s.num_lags.size(); ++f)
        for (size_t i = 0; i < s.num_lags[f].size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s%d:%.4g", text.empty() ? "" : " ", s.num_lags[f][i], s.num[f][i]);
            text += buf;
        }
    return text;
}

class TransferDelayCall : public qbx::testing::CallTest, public ::testing::WithParamInterface<DelayCase> {
protected:
    // The call as the command-line host makes it from a file of the two series: run mode 1,
    // automatic identification, the input of type 0, 12 forecasts; seed 7, no simulation.
    void run(const DelayCase& c) {
        const std::vector<double> x = qbx::testing::fixture_series("tfdelay", c.x);
        const std::vector<double> y = qbx::testing::fixture_series("tfdelay", c.y);
        ASSERT_EQ(x.size(), 150u);
        ASSERT_EQ(y.size(), 150u);
        nob = 150;
        write_file(work.file("SEED.KVP"), "7\n");
        write_file(work.file("NOSIM.KVP"), "");
        const int16_t props[QBX_DATAPROP_LEN] = {2, static_cast<int16_t>(c.periodicity),
                                                 static_cast<int16_t>(c.periodicity == 12 ? 2000 : 1850), 1,
                                                 static_cast<int16_t>(nob), 0, 0, 12};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        h.mode = 1;
        h.set_name(1, "X");
        h.set_name(2, "Y");
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(x.begin(), x.end(), h.histdata.begin());
        std::copy(y.begin(), y.end(), h.histdata.begin() + nob);
        ASSERT_EQ(h.call(), 0) << h.message();
    }
    // The autocorrelation of lag 12 of the residuals from the first non-zero one on.
    double residual_acf12() const {
        int first = 0;
        while (first < nob && h.residuals[static_cast<size_t>(first)] == 0.0) ++first;
        const int n = nob - first;
        if (n <= 12) return 1.0;
        double mean = 0.0;
        for (int t = first; t < nob; ++t) mean += h.residuals[static_cast<size_t>(t)] / n;
        double c0 = 0.0, c12 = 0.0;
        for (int t = first; t < nob; ++t) {
            const double d = h.residuals[static_cast<size_t>(t)] - mean;
            c0 += d * d;
            if (t + 12 < nob) c12 += d * (h.residuals[static_cast<size_t>(t + 12)] - mean);
        }
        return c12 / c0;
    }
    HostCall h;
    int nob = 0;
};

TEST_P(TransferDelayCall, InputKeepsItsDelayAndWeight) {
    const DelayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(run(c));
    const Model m = read_model(h);
    const auto x = std::find_if(m.slots.begin(), m.slots.end(), [](const Slot& s) { return s.name == "X"; });
    ASSERT_NE(x, m.slots.end()) << "the input is not in the final model";
    SCOPED_TRACE("X num(" + numerator(*x) + ")");
    // The first numerator lag is the delay; its weight is the generator's within 10 %.
    int first = 1000;
    double weight = 0.0;
    for (size_t f = 0; f < x->num_lags.size(); ++f)
        for (size_t i = 0; i < x->num_lags[f].size(); ++i)
            if (x->num_lags[f][i] < first) {
                first = x->num_lags[f][i];
                weight = x->num[f][i];
            }
    EXPECT_EQ(first, c.delay);
    EXPECT_NEAR(weight, c.weight, 0.1 * c.weight);
    if (c.periodicity != 12) return;
    EXPECT_LT(std::fabs(residual_acf12()), 0.2);
}

// Monthly1 has no parameter break: the constancy test compares sums of squares over the same
// observations, so its seasonal model's start-up after a candidate break is no reduction due to
// the break, and the whole sample is kept (cut at observation 91, the 46 residuals left gave a
// lag-12 autocorrelation of -0.21).
//
// Monthly3's input enters as 2.5 (1 - B) x(t-3) (the output is differenced, the input is not);
// identification sees only the weight at the delay, and the sufficiency check of model
// revision adds the one at lag 4.

INSTANTIATE_TEST_SUITE_P(Cases, TransferDelayCall,
                         ::testing::Values(DelayCase{"Monthly0", 12, "m_x", "m_lag0_y", 0, 2.5},
                                           DelayCase{"Monthly1", 12, "m_x", "m_lag1_y", 1, 2.5},
                                           DelayCase{"Monthly2", 12, "m_x", "m_lag2_y", 2, 2.5},
                                           DelayCase{"Monthly3", 12, "m_x", "m_lag3_y", 3, 2.5},
                                           DelayCase{"Annual2", 1, "a_x", "a_lag2_y", 2, 3.0},
                                           DelayCase{"AnnualDecay", 1, "a_x", "a_decay_y", 1, 2.0}),
                         [](const ::testing::TestParamInfo<DelayCase>& i) { return std::string(i.param.label); });

}  // namespace
