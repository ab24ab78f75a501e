// Whole calls on one input acting at lag 1 (and, for the wide-window cases, again at a far lag)
// plus white noise: y = 10 + w1 x(t-l1) [+ w2 x(t-l2)] + e, x = 20 + an AR(1) of phi (unit
// shocks), e ~ N(0, 1), the generator of tests/e2e/normals.h (splitmix64, Box-Muller, 50 values
// of burn-in, the output from the tenth value on). Default road, seed 7, no simulation: the call
// the command-line host makes.
//
// Identification gives an input's numerator the strong lags of the window past the lags the order
// search chose. With a t-ratio above 3 at every one of up to seven lags looked at, a chance
// correlation of pure noise became a weight: the four chance cases below (found among 3000 such
// series, 7 of which got a chance lag there) ended with a weight at lag 5, 6 or 8 beside the
// true one at lag 1 (0.26 against 1.06, 0.18 against 1.92, 0.29 against 0.95, 0.16 against 0.33).
// The strongest of several lags must now pass the t-ratio at which one lag of chance passes as
// rarely as one lag passes 3, so these keep lag 1 alone, while a strong second lag far out in the
// window (what the rule is for: quarterly lags 1 and 6, annual 1 and 7, monthly with MAXLAG.KVP
// at 12 lags 2 and 9, t-ratios 4.1 to 5.8) still gets its own weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input_call_support.h"
#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::InputSeries;
using qbx::testing::Model;
using qbx::testing::read_model;
using qbx::testing::Slot;
using qbx::testing::Term;
using qbx::testing::write_file;

struct LagCase {
    const char* what;
    int periodicity;
    int n;
    double phi;
    uint64_t seed;
    std::vector<Term> terms;
    bool maxlag_file;            // "MAXLAG.KVP" holding 12
    std::vector<int> want_lags;  // the input's numerator lags the model must hold
};

InputSeries generate(const LagCase& c) { return qbx::testing::lagged_input_series(c.n, c.phi, c.terms, c.seed); }

const std::vector<LagCase> kCases = {
    // Chance lags of pure noise: lag 1 alone, no denominator.
    {"quarterly 184, chance lag 6 (t 3.12)", 4, 184, 0.0, 937, {{1, 1.0}}, false, {1}},
    {"quarterly 148, chance lag 5 (t 3.53)", 4, 148, 0.0, 1279, {{1, 2.0}}, false, {1}},
    {"annual 120, AR 0.5, chance lag 8 (t 3.06)", 1, 120, 0.5, 2532, {{1, -1.0}}, false, {1}},
    {"quarterly 199, chance lag 8 (t 3.28)", 4, 199, 0.0, 2980, {{1, -0.5}}, false, {1}},
    // Chance lags of the order search kept through detection: pulses fitted to the residuals of
    // the over-long numerator raised their t-ratios past the stepdown's (a stepdown after
    // detection alone left lags 1, 2 and 3 at t -2.35 and 2.86; lag 2 at t 2.88; lags 2 and 4
    // beside a denominator). They are stepped down before detection, as with detection off.
    {"annual 120, AR 0.5, chance lags 2 and 3", 1, 120, 0.5, 4007, {{1, 1.0}}, false, {1}},
    {"annual 120, AR 0.5, chance lag 2", 1, 120, 0.5, 4061, {{1, 1.0}}, false, {1}},
    {"quarterly 120, chance lags 2 and 4 and a denominator", 4, 120, 0.0, 5043, {{1, 1.0}}, false, {1}},
    // A strong second lag far out in the window keeps its weight.
    {"quarterly 100, lags 1 and 6 (t 4.14)", 4, 100, 0.5, 501, {{1, 3.0}, {6, 2.0}}, false, {1, 6}},
    {"annual 80, lags 1 and 7 (t 4.77)", 1, 80, 0.5, 601, {{1, 3.0}, {7, 2.0}}, false, {1, 7}},
    {"monthly 120 with MAXLAG.KVP, lags 2 and 9 (t 5.79)", 12, 120, 0.5, 702, {{2, 3.0}, {9, 2.0}}, true, {2, 9}},
};

class InputWindowLagCall : public qbx::testing::CallTest {
protected:
    void run(const InputSeries& s, const LagCase& c) {
        qbx::testing::prepare_case_directory(work, 7);
        if (c.maxlag_file) write_file(work.file("MAXLAG.KVP"), "12\n");
        qbx::testing::call_two_series(h, s, {.periodicity = c.periodicity, .start_year = 2000});
    }
    HostCall h;
};

TEST_F(InputWindowLagCall, ChanceLagsStayOutAndStrongFarLagsComeIn) {
    for (const LagCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(run(generate(c), c));
        const Model m = read_model(h);
        const Slot* x = qbx::testing::slot_named(m, "X");
        ASSERT_NE(x, nullptr) << "the input is deleted";
        std::vector<int> lags;
        for (const std::vector<int>& f : x->num_lags) lags.insert(lags.end(), f.begin(), f.end());
        std::sort(lags.begin(), lags.end());
        EXPECT_EQ(lags, c.want_lags);
        EXPECT_TRUE(x->den_lags.empty()) << "a denominator";
    }
}

}  // namespace
