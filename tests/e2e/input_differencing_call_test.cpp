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
// The series come from the generator below (splitmix64 uniforms, Box-Muller normals, 30 values
// of burn-in), so the cases need no data files. Least squares is of y on a constant and x(t-b),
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
#include <filesystem>
#include <string>
#include <vector>

#include "model_lines.h"
#include "normals.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::Model;
using qbx::testing::Normals;
using qbx::testing::read_model;
using qbx::testing::Slot;
using qbx::testing::weight_at;
using qbx::testing::write_file;

constexpr int kFuture = 12, kBurn = 30;
constexpr double kWeight = 1.5;

enum class Noise { white, ar, walk };

struct DiffCase {
    int periodicity;  // 12, 4 or 1
    int delay;
    bool walk;        // the input is a random walk (else an AR(1) of 0.5)
    Noise noise;
    bool future;      // the input's 12 future values are passed
    uint64_t seed;
};

struct Data {
    std::vector<double> x;  // the history and kFuture future values
    std::vector<double> y;  // the history
};

int length(int periodicity) { return periodicity == 12 ? 132 : periodicity == 4 ? 100 : 70; }

Data generate(const DiffCase& c) {
    const int n = length(c.periodicity), m = kBurn + n + kFuture;
    Normals g(c.seed);
    std::vector<double> a(static_cast<size_t>(m), 0.0), e(static_cast<size_t>(m), 0.0), y(static_cast<size_t>(m), 0.0);
    for (size_t t = 1; t < a.size(); ++t) {
        a[t] = (c.walk ? 1.0 : 0.5) * a[t - 1] + g.next();
        const double u = g.next();
        e[t] = c.noise == Noise::white ? u : c.noise == Noise::ar ? 0.6 * e[t - 1] + u : e[t - 1] + u;
    }
    for (size_t t = static_cast<size_t>(c.delay); t < y.size(); ++t)
        y[t] = 50.0 + kWeight * (10.0 + a[t - static_cast<size_t>(c.delay)]) + e[t];
    Data d;
    for (size_t t = kBurn; t < a.size(); ++t) d.x.push_back(10.0 + a[t]);
    d.y.assign(y.begin() + kBurn, y.begin() + kBurn + n);
    return d;
}

// Least squares on the true structure: the slope and the residual standard error.
struct Fit {
    double weight = 0.0, se = 0.0;
};

Fit least_squares(const Data& d, const DiffCase& c) {
    const int n = static_cast<int>(d.y.size()), b = c.delay;
    std::vector<double> xs, ys;
    for (int t = b; t < n; ++t) {
        xs.push_back(d.x[static_cast<size_t>(t - b)]);
        ys.push_back(d.y[static_cast<size_t>(t)]);
    }
    if (c.noise == Noise::walk) {
        for (size_t i = xs.size() - 1; i >= 1; --i) {
            xs[i] -= xs[i - 1];
            ys[i] -= ys[i - 1];
        }
        xs.erase(xs.begin());
        ys.erase(ys.begin());
    }
    const double k = static_cast<double>(xs.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < xs.size(); ++i) sx += xs[i], sy += ys[i], sxx += xs[i] * xs[i], sxy += xs[i] * ys[i];
    Fit f;
    f.weight = (sxy - sx * sy / k) / (sxx - sx * sx / k);
    const double icpt = (sy - f.weight * sx) / k;
    double rss = 0;
    for (size_t i = 0; i < xs.size(); ++i) rss += std::pow(ys[i] - icpt - f.weight * xs[i], 2);
    f.se = std::sqrt(rss / (k - 2));
    return f;
}

std::string dlags(const std::vector<int>& d) {
    std::string s = "(";
    for (size_t i = 0; i < d.size(); ++i) s += (i ? "," : "") + std::to_string(d[i]);
    return s + ")";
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
    void run(const Data& d, const DiffCase& c) {
        for (const auto& entry : std::filesystem::directory_iterator(work.path())) std::filesystem::remove_all(entry);
        write_file(work.file("SEED.KVP"), "7\n");
        write_file(work.file("NOSIM.KVP"), "");
        h = HostCall{};
        const int nob = static_cast<int>(d.y.size());
        const int16_t props[QBX_DATAPROP_LEN] = {2, static_cast<int16_t>(c.periodicity), 2001, 1,
                                                 static_cast<int16_t>(nob), static_cast<int16_t>(c.future ? kFuture : 0),
                                                 0, kFuture};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        h.mode = 1;
        h.set_name(1, "X");
        h.set_name(2, "Y");
        h.datatype[0] = c.future ? 2 : 0;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(d.x.begin(), d.x.begin() + nob, h.histdata.begin());
        std::copy(d.y.begin(), d.y.end(), h.histdata.begin() + nob);
        if (c.future) std::copy(d.x.begin() + nob, d.x.end(), h.futdata.begin());
        ASSERT_EQ(h.call(), 0) << h.message();
    }
    HostCall h;
};

TEST_F(InputDifferencingCall, InputCarriesTheOutputsDifferencing) {
    // The generator and the least squares of the test, against numpy.
    {
        const Fit a = least_squares(generate(kCases[0]), kCases[0]);
        EXPECT_NEAR(a.weight, 1.5511, 5e-4);
        EXPECT_NEAR(a.se, 1.0366, 5e-4);
        const Fit b = least_squares(generate(kCases[14]), kCases[14]);
        EXPECT_NEAR(b.weight, 1.5950, 5e-4);
        EXPECT_NEAR(b.se, 0.9770, 5e-4);
    }
    int good = 0;
    std::string report;
    for (const DiffCase& c : kCases) {
        SCOPED_TRACE(label(c));
        const Data d = generate(c);
        ASSERT_NO_FATAL_FAILURE(run(d, c));
        const Fit ls = least_squares(d, c);
        const double se = h.statistics[1];
        const Model m = read_model(h);
        ASSERT_FALSE(m.slots.empty());
        const Slot* x = nullptr;
        for (const Slot& s : m.slots)
            if (s.name == "X") x = &s;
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
