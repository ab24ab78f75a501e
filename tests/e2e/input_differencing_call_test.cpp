// An input carries the output's differencing, no more and no less: the transfer function relates
// the series as they are differenced alike. y = 50 + 1.5 x(t-b) + N with x = 10 + a random walk
// or an AR(1) of 0.5 (unit shocks) and N white, an AR(1) of 0.6 or a random walk (unit shocks);
// monthly (132 values), quarterly (100) and annual (70) data, delays 0-7, the input passed with
// 12 known future values (type 2) or without them (type 0, forecast from its own model). On the
// default road (seed 7, no simulation) the input's differencing must equal the output's in every
// case; and the weight at the true delay within 20 % of least squares on the true structure, the
// residual standard error within 1.25 times that of least squares, in all but a few cases.
// Before, an input whose own model was differenced kept its difference beside an output whose
// own model was not (a random walk input, an output taken as a stationary AR(1) of 0.9): the
// model fitted the output's level with the input's changes, a weight of 0.4-1.1 where least
// squares gives 1.5, at 1.3-1.4 times its error.
//
// The series come from the generator of input_call_support.h (splitmix64 uniforms, Box-Muller
// normals, 30 values of burn-in), so the cases need no data files. Least squares is of y on a constant and x(t-b),
// or, with a random-walk noise, of the differences of y on a constant and the differences of
// x(t-b). tests/fixtures/input_differencing/cases.py is the same generator with numpy's lstsq:
// "/usr/bin/python3 cases.py 12 4 walk white 1" gives weight 1.5511 and error 1.0366, and
// "cases.py 4 4 ar walk 15" 1.5950 and 0.9770, the values checked below; with a file name it
// writes the case's CSV for quorbex-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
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
using qbx::testing::weight_at;

constexpr int kFuture = 12;
constexpr double kWeight = 1.5;

struct DiffCase {
    int periodicity;  // 12, 4 or 1
    int delay;
    bool walk;        // the input is a random walk (else an AR(1) of 0.5)
    Noise noise;
    bool future;      // the input's 12 future values are passed
    uint64_t seed;
};

// x: the history and kFuture future values; y: the history.
InputSeries generate(const DiffCase& c) {
    return qbx::testing::level_input_series(c.periodicity, c.delay, kWeight, c.walk, c.noise, c.seed, kFuture);
}

// Least squares on the true structure: of y on a constant and x(t-b), with a random-walk noise
// of the differences.
LineFit least_squares(const InputSeries& d, const DiffCase& c) {
    return delay_least_squares(d.x, d.y, c.delay, c.noise == Noise::walk ? 1.0 : 0.0);
}

std::string label(const DiffCase& c) {
    static const char* const noise[] = {"white", "ar", "walk"};
    char buf[96];
    std::snprintf(buf, sizeof buf, "periodicity %d delay %d %s input, %s noise, %s, seed %llu", c.periodicity, c.delay,
                  c.walk ? "walk" : "ar", noise[static_cast<int>(c.noise)], c.future ? "future" : "no future",
                  static_cast<unsigned long long>(c.seed));
    return buf;
}

// 24 cases: each periodicity with random-walk and stationary inputs, the three noises, delays
// 0-7 and future values passed or not; random-walk inputs with white noise, the case of the fault,
// twice as often as the others.
constexpr bool W = true, A = false, F = true, N = false;
const std::vector<DiffCase> kCases = {
    {12, 4, W, Noise::white, F, 1},  {12, 2, W, Noise::white, N, 2},  {12, 7, W, Noise::white, F, 3},
    {12, 0, W, Noise::ar, N, 4},     {12, 5, W, Noise::walk, F, 5},   {12, 3, A, Noise::white, N, 6},
    {12, 6, A, Noise::ar, F, 7},     {12, 1, A, Noise::walk, N, 8},   {4, 3, W, Noise::white, F, 9},
    {4, 6, W, Noise::white, N, 10},  {4, 0, W, Noise::ar, F, 11},     {4, 5, W, Noise::walk, N, 12},
    {4, 2, A, Noise::white, F, 13},  {4, 7, A, Noise::ar, N, 14},     {4, 4, A, Noise::walk, F, 15},
    {1, 2, W, Noise::white, N, 16},  {1, 5, W, Noise::white, F, 17},  {1, 1, W, Noise::ar, N, 18},
    {1, 3, W, Noise::walk, F, 19},   {1, 0, A, Noise::white, N, 20},  {1, 6, A, Noise::ar, F, 21},
    {1, 4, A, Noise::walk, N, 22},   {12, 5, W, Noise::white, N, 23}, {4, 1, W, Noise::white, F, 24},
};

class InputDifferencingCall : public qbx::testing::CallTest {
protected:
    // The call as the command-line host makes it from a file of the two series: run mode 1,
    // automatic identification, 12 forecasts; the input of type 2 with its 12 future values, or
    // of type 0 without them; seed 7, no simulation. The working directory is emptied first.
    void run(const InputSeries& d, const DiffCase& c) {
        qbx::testing::prepare_case_directory(work, 7);
        qbx::testing::call_two_series(h, d, {.periodicity = c.periodicity, .future = c.future ? kFuture : 0});
    }
    HostCall h;
};

TEST_F(InputDifferencingCall, InputCarriesTheOutputsDifferencing) {
    // The generator and the least squares of the test, against numpy.
    {
        const LineFit a = least_squares(generate(kCases[0]), kCases[0]);
        EXPECT_NEAR(a.weight, 1.5511, 5e-4);
        EXPECT_NEAR(a.se, 1.0366, 5e-4);
        const LineFit b = least_squares(generate(kCases[14]), kCases[14]);
        EXPECT_NEAR(b.weight, 1.5950, 5e-4);
        EXPECT_NEAR(b.se, 0.9770, 5e-4);
    }
    int good = 0;
    std::string report;
    for (const DiffCase& c : kCases) {
        SCOPED_TRACE(label(c));
        const InputSeries d = generate(c);
        ASSERT_NO_FATAL_FAILURE(run(d, c));
        const LineFit ls = least_squares(d, c);
        const double se = h.statistics[1];
        const Model m = read_model(h);
        ASSERT_FALSE(m.slots.empty());
        const Slot* x = qbx::testing::slot_named(m, "X");
        const double w = x ? weight_at(*x, c.delay) : std::nan("");
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: output %s, input %s, weight %.3f (least squares %.3f), s.e. %.4f (least squares %.4f, "
                      "ratio %.2f)\n",
                      label(c).c_str(), dlags(m.slots[0].dlag).c_str(), x ? dlags(x->dlag).c_str() : "dropped", w,
                      ls.weight, se, ls.se, se / ls.se);
        report += line;
        if (x == nullptr) continue;
        EXPECT_EQ(x->dlag, m.slots[0].dlag) << "the input and the output are differenced apart: " << line;
        if (std::fabs(w - ls.weight) <= 0.2 * std::fabs(ls.weight) && se <= 1.25 * ls.se) ++good;
    }
    // Left: an annual random-walk input at delay 5 whose prewhitened cross-correlations point at
    // lag 0 (dropped), and an annual random-walk input with AR noise, both differenced, at 75 %
    // of the weight. The quarterly output at delay 6 whose own model took a seasonal difference
    // from a walk's persistence at lag 4 (both series so differenced, 1.28 times least squares'
    // error) is differenced regularly alone (1.04 times).
    EXPECT_GE(good, 21) << report;
}

}  // namespace
