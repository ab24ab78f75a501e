// Whole calls on one input at its delay: y = 50 + w x(t-b) + e, e white with unit variance,
// x = 10 + a random walk or an AR(1) of 0.5 (unit shocks), 70 annual, 100 quarterly or 132
// monthly values, delays 0-7, weights 0.6 to 2, on the default road (seed 7, no simulation) and
// with detection off ("STEPUPDE.KVP" 0 and "NOPARCON.KVP"). Every input here has a least-squares
// t-ratio above 5 at its delay, so the model must keep it at that delay with its weight within
// 20 % of least squares, the residual standard error within 1.25 times that of least squares,
// and the output differenced as the output alone would be: regularly at most beside a random-walk
// input, not at all beside a stationary one, never seasonally.
//
// Before, three of these lost: an annual walk acting 5 periods later, whose prewhitened
// cross-correlation peaked at its delay below the delay threshold, was searched from lag 0 (a
// walk's current level standing in for its past, weight 0.13 at lag 0); and quarterly walks whose
// output's own model took (1-B**4) beside (1-B) from the strong seasonal rule (a walk's
// autocorrelation at lag 4 is above 0.8 with no season), so both sides of the transfer function
// were differenced seasonally (1.21 times least squares' error; at delay 7 the input was put at
// lag 3 with a denominator, 2.6 times).
//
// The series come from tests/fixtures/input_delay/cases.py (splitmix64 uniforms, Box-Muller
// normals, 30 values of burn-in, as tests/e2e/normals.h), which also gives numpy's least squares:
// "/usr/bin/python3 cases.py 1 5 0.6 walk 104" prints weight 0.4969, t 8.29 and error 1.0888,
// "cases.py 4 7 2.0 walk 119" 1.9931, 85.90 and 0.9966, "cases.py 12 0 0.6 ar 133" 0.6143, 9.99
// and 0.8700, the values checked below.
//
// The monthly price and promotion case (tests/fixtures/input_delay/price_promo.csv, 120 months
// of SALES on PRICE and a 0/1 PROMO, both with 12 known future values) is a call of the default
// road: PRICE acts at once (numpy's lstsq of SALES on a constant, PRICE and PROMO: -4.878,
// t -17.5, error 1.479), but its prewhitened cross-correlation at lag 0 was 1.93 beside the
// strong promotion, and a chance t of 3.09 at lag 9, among the nine lags past the monthly window,
// made the delay; estimated at lags 9 and 10, PRICE was deleted and nine interventions and an
// AR(1) of 0.74 stood in for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "input_call_support.h"
#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::delay_least_squares;
using qbx::testing::dlags;
using qbx::testing::HostCall;
using qbx::testing::InputSeries;
using qbx::testing::LineFit;
using qbx::testing::Model;
using qbx::testing::Noise;
using qbx::testing::read_model;
using qbx::testing::Slot;
using qbx::testing::slot_named;
using qbx::testing::weight_at;

struct DelayCase {
    int periodicity;  // 1, 4 or 12
    int delay;
    double weight;
    bool walk;       // the input is a random walk (else an AR(1) of 0.5)
    uint64_t seed;
    bool detection;  // the default road (else detection off)
};

// The output's noise is white.
InputSeries generate(const DelayCase& c) {
    return qbx::testing::level_input_series(c.periodicity, c.delay, c.weight, c.walk, Noise::white, c.seed);
}

// Least squares of y on a constant and x(t-b): the weight, its t-ratio and the residual
// standard error.
LineFit least_squares(const InputSeries& d, int b) { return delay_least_squares(d.x, d.y, b); }

std::string label(const DelayCase& c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "periodicity %d delay %d weight %.1f %s input, seed %llu, %s", c.periodicity,
                  c.delay, c.weight, c.walk ? "walk" : "ar", static_cast<unsigned long long>(c.seed),
                  c.detection ? "default road" : "detection off");
    return buf;
}

constexpr bool W = true, A = false, D = true, N = false;
const std::vector<DelayCase> kCases = {
    {1, 5, 0.6, W, 104, D},  {1, 6, 1.0, W, 102, N},  {1, 6, 2.0, A, 109, N},  {1, 1, 1.5, A, 112, D},
    {4, 2, 2.0, W, 116, D},  {4, 7, 2.0, W, 119, D},  {4, 3, 1.5, W, 118, N},  {4, 7, 2.0, A, 121, N},
    {4, 6, 1.0, A, 124, D},  {12, 4, 2.0, W, 128, D}, {12, 7, 1.5, W, 126, N}, {12, 0, 0.6, A, 133, N},
    {12, 2, 1.0, A, 135, D},
};

class InputDelayCall : public qbx::testing::CallTest {
protected:
    // The call as the command-line host makes it from a file of the two series: the input
    // without future values (type 0), 12 forecasts.
    void run(const InputSeries& d, const DelayCase& c) {
        qbx::testing::prepare_case_directory(work, 7, c.detection);
        qbx::testing::call_two_series(h, d, {.periodicity = c.periodicity});
    }
    HostCall h;
};

TEST_F(InputDelayCall, InputKeptAtItsDelayWithTheOutputsOwnDifferencing) {
    // The generator and the least squares of the test, against numpy.
    for (const auto& [i, w, t, se] : {std::tuple{0, 0.4969, 8.29, 1.0888}, std::tuple{5, 1.9931, 85.90, 0.9966},
                                      std::tuple{11, 0.6143, 9.99, 0.8700}}) {
        const LineFit f = least_squares(generate(kCases[i]), kCases[i].delay);
        EXPECT_NEAR(f.weight, w, 5e-4);
        EXPECT_NEAR(f.t, t, 5e-3);
        EXPECT_NEAR(f.se, se, 5e-4);
    }
    for (const DelayCase& c : kCases) {
        SCOPED_TRACE(label(c));
        const InputSeries d = generate(c);
        const LineFit ls = least_squares(d, c.delay);
        ASSERT_GT(std::fabs(ls.t), 5.0);
        ASSERT_NO_FATAL_FAILURE(run(d, c));
        const double se = h.statistics[1];
        const Model m = read_model(h);
        ASSERT_FALSE(m.slots.empty());
        const Slot* x = slot_named(m, "X");
        const double w = x ? weight_at(*x, c.delay) : std::nan("");
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: output %s, weight %.3f (least squares %.3f), s.e. %.4f (least squares %.4f, ratio %.2f)\n",
                      label(c).c_str(), dlags(m.slots[0].dlag).c_str(), w, ls.weight, se, ls.se, se / ls.se);
        ASSERT_NE(x, nullptr) << "the input is deleted: " << line;
        EXPECT_EQ(m.slots[0].power, 1.0) << line;
        EXPECT_NEAR(w, ls.weight, 0.2 * std::fabs(ls.weight)) << line;
        EXPECT_LE(se, 1.25 * ls.se) << line;
        const std::vector<int> none, regular{1};
        if (c.walk)
            EXPECT_TRUE(m.slots[0].dlag == none || m.slots[0].dlag == regular) << line;
        else
            EXPECT_EQ(m.slots[0].dlag, none) << line;
    }
}

// The monthly price and promotion case on the default road: PRICE kept at lag 0 near least
// squares' weight, PROMO beside it.
TEST_F(InputDelayCall, PriceBesideAStrongPromotionIsKept) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/input_delay/price_promo.csv");
    ASSERT_TRUE(in.good());
    std::string row;
    std::getline(in, row);
    std::vector<double> price, promo, sales;
    while (std::getline(in, row)) {
        std::stringstream s(row);
        std::string year, period, p, q, y;
        std::getline(s, year, ',');
        std::getline(s, period, ',');
        std::getline(s, p, ',');
        std::getline(s, q, ',');
        std::getline(s, y, ',');
        price.push_back(std::stod(p));
        promo.push_back(std::stod(q));
        if (!y.empty()) sales.push_back(std::stod(y));
    }
    const int nob = static_cast<int>(sales.size()), future = static_cast<int>(price.size()) - nob;
    ASSERT_EQ(nob, 120);
    ASSERT_EQ(future, 12);
    qbx::testing::prepare_case_directory(work, 7);
    h = HostCall{};
    h.mode = 1;
    const int16_t props[QBX_DATAPROP_LEN] = {3, 12, 1990, 1, static_cast<int16_t>(nob), 12, 0, 12};
    std::copy(std::begin(props), std::end(props), h.dataprop);
    h.set_name(1, "PRICE");
    h.set_name(2, "PROMO");
    h.set_name(3, "SALES");
    h.datatype[0] = h.datatype[1] = 2;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    std::copy(price.begin(), price.begin() + nob, h.histdata.begin());
    std::copy(promo.begin(), promo.begin() + nob, h.histdata.begin() + nob);
    std::copy(sales.begin(), sales.end(), h.histdata.begin() + 2 * nob);
    std::copy(price.begin() + nob, price.end(), h.futdata.begin());
    std::copy(promo.begin() + nob, promo.end(), h.futdata.begin() + future);
    ASSERT_EQ(h.call(), 0) << h.message();
    const Model m = read_model(h);
    const Slot* p = slot_named(m, "PRICE");
    ASSERT_NE(p, nullptr) << "PRICE is deleted";
    EXPECT_NEAR(weight_at(*p, 0), -4.878, 0.2 * 4.878);
    const Slot* q = slot_named(m, "PROMO");
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR(weight_at(*q, 0), 8.398, 0.2 * 8.398);
    EXPECT_LE(h.statistics[1], 1.25 * 1.479);
}

}  // namespace
