// Whole calls on data made to be easy: one strong stochastic input and an output that is a fixed
// filter of it plus white noise, y = 10 + 3 x(t-b) [+ w2 x(t-b-1)] + e with x = 20 + an AR(1)
// of 0.5 (unit shocks) and e ~ N(0, 1). Over monthly (120 values), quarterly (100) and annual
// (60) data, delays 0-5 and one- and two-weight inputs, the default road (seed 7, no
// simulation, the command-line host's call) must return a model as good as least squares on the
// true lags: a residual standard error within 1.25 times that of y on a constant and the true
// lags of x, in at least 30 of the 32 cases. The data are stationary, so a model whose output is
// differenced keeps its input's effect only when the input is differenced alike, or carries the
// difference in its numerator (weights that sum to nearly zero); a single weight on an
// undifferenced input beside a differenced output fits the output's changes with the input's
// level and loses about two thirds of the fit.
//
// The series come from the generator of input_call_support.h (splitmix64 uniforms, Box-Muller
// normals, 50 values of burn-in), so the cases need no data files; least squares is solved here
// from the normal equations. tests/fixtures/input_form/least_squares.py is the same generator with numpy's
// lstsq: "least_squares.py 12 0 0 101" gives 0.9534, the value checked below, and with a
// directory it writes the case's file for quorbex-run.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

struct FormCase {
    int periodicity;  // 12, 4 or 1
    int delay;
    double w2;        // the weight at delay + 1 (0: one weight)
    uint64_t seed;
};

// y = 10 + 3 x(t-b) + w2 x(t-b-1) + e, x = 20 + an AR(1) of 0.5.
InputSeries generate(const FormCase& c, int n) {
    return qbx::testing::lagged_input_series(n, 0.5, {{c.delay, 3.0}, {c.delay + 1, c.w2}}, c.seed);
}

// The residual standard error of least squares of y on a constant and the true lags of x, over
// the rows where every lag is observed.
double least_squares_se(const InputSeries& d, const FormCase& c) {
    const int n = static_cast<int>(d.y.size());
    const int p = c.w2 != 0.0 ? 3 : 2;
    const int first = c.delay + (p - 2);
    std::array<std::array<double, 4>, 3> a{};  // the normal equations, augmented
    auto row = [&](int t, int j) { return j == 0 ? 1.0 : d.x[static_cast<size_t>(t - c.delay - (j - 1))]; };
    for (int t = first; t < n; ++t)
        for (int i = 0; i < p; ++i) {
            for (int j = 0; j < p; ++j) a[i][j] += row(t, i) * row(t, j);
            a[i][3] += row(t, i) * d.y[static_cast<size_t>(t)];
        }
    for (int i = 0; i < p; ++i)
        for (int k = i + 1; k < p; ++k) {
            const double f = a[k][i] / a[i][i];
            for (int j = i; j < p; ++j) a[k][j] -= f * a[i][j];
            a[k][3] -= f * a[i][3];
        }
    std::array<double, 3> b{};
    for (int i = p - 1; i >= 0; --i) {
        double s = a[i][3];
        for (int j = i + 1; j < p; ++j) s -= a[i][j] * b[j];
        b[i] = s / a[i][i];
    }
    double rss = 0.0;
    for (int t = first; t < n; ++t) {
        double e = d.y[static_cast<size_t>(t)];
        for (int j = 0; j < p; ++j) e -= b[j] * row(t, j);
        rss += e * e;
    }
    return std::sqrt(rss / (n - first - p));
}

// The input's gain on its level: the first numerator weight less the others (an input numerator
// is c1 B^l1 - c2 B^l2 - ...), for every numerator factor multiplied together.
double numerator_gain(const Slot& s) {
    double gain = 1.0;
    for (const std::vector<double>& f : s.num) {
        double g = 0.0;
        for (size_t i = 0; i < f.size(); ++i) g += i == 0 ? f[i] : -f[i];
        gain *= g;
    }
    return gain;
}

std::string label(const FormCase& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "periodicity %d delay %d w2 %g seed %llu", c.periodicity, c.delay, c.w2,
                  static_cast<unsigned long long>(c.seed));
    return buf;
}

// 32 cases, each with a seed of its own: monthly delays 0-3 with one weight (two each) and
// two weights (w2 -1.5) at delays 3 (three) and 1; quarterly delays 0, 2, 4, 5 with one weight
// (two each) and two weights at delay 1 (two); annual delays 0, 1 (three), 3 and 5 (three) with
// one weight and two weights at delay 2 (two).
const std::vector<FormCase> kCases = {
    {12, 0, 0.0, 101}, {12, 0, 0.0, 102}, {12, 1, 0.0, 103}, {12, 1, 0.0, 104}, {12, 2, 0.0, 105},
    {12, 2, 0.0, 106}, {12, 3, 0.0, 107}, {12, 3, 0.0, 108}, {12, 3, -1.5, 109}, {12, 3, -1.5, 110},
    {12, 3, -1.5, 111}, {12, 1, -1.5, 112}, {4, 0, 0.0, 201},  {4, 0, 0.0, 202},  {4, 2, 0.0, 203},
    {4, 2, 0.0, 204},  {4, 4, 0.0, 205},  {4, 4, 0.0, 206},  {4, 5, 0.0, 207},  {4, 5, 0.0, 208},
    {4, 1, -1.5, 209}, {4, 1, -1.5, 210}, {1, 0, 0.0, 301},  {1, 1, 0.0, 302},  {1, 1, 0.0, 303},
    {1, 3, 0.0, 304},  {1, 5, 0.0, 305},  {1, 5, 0.0, 306},  {1, 5, 0.0, 307},  {1, 1, 0.0, 308},
    {1, 2, -1.5, 309}, {1, 2, -1.5, 310},
};

class InputFormCall : public qbx::testing::CallTest {
protected:
    // The call as the command-line host makes it from a file of the two series: run mode 1,
    // automatic identification, the input of type 0, 12 forecasts; seed 7, no simulation. The
    // working directory is emptied first, so that no file of the previous case is read.
    void run(const InputSeries& d, int periodicity) {
        qbx::testing::prepare_case_directory(work, 7);
        qbx::testing::call_two_series(h, d, {.periodicity = periodicity, .start_year = 2000});
    }
    HostCall h;
};

TEST_F(InputFormCall, FitsAsWellAsLeastSquaresOnTheTrueLags) {
    // The generator and the least squares of the test, against numpy on the first case's series.
    {
        const InputSeries d = generate(kCases[0], 120);
        EXPECT_NEAR(least_squares_se(d, kCases[0]), 0.9534, 5e-4);
    }
    int good = 0;
    std::string report;
    for (const FormCase& c : kCases) {
        SCOPED_TRACE(label(c));
        const int n = c.periodicity == 12 ? 120 : c.periodicity == 4 ? 100 : 60;
        const InputSeries d = generate(c, n);
        ASSERT_NO_FATAL_FAILURE(run(d, c.periodicity));
        const double ls = least_squares_se(d, c);
        const double se = h.statistics[1];
        const Model m = read_model(h);
        ASSERT_FALSE(m.slots.empty());
        const Slot* x = qbx::testing::slot_named(m, "X");
        char line[160];
        std::snprintf(line, sizeof line, "%s: s.e. %.4f, least squares %.4f, ratio %.2f%s\n", label(c).c_str(), se, ls,
                      se / ls, x ? "" : ", the input dropped");
        report += line;
        if (x != nullptr && se <= 1.25 * ls) ++good;
        // Differenced alike: an undifferenced input beside a differenced output carries the
        // difference in its numerator.
        if (x != nullptr && !m.slots[0].dlag.empty() && x->dlag != m.slots[0].dlag) {
            const double first = x->num.empty() || x->num[0].empty() ? 0.0 : std::fabs(x->num[0][0]);
            EXPECT_LT(std::fabs(numerator_gain(*x)), 0.1 * first)
                << "the output is differenced and its input is not: " << line;
        }
    }
    EXPECT_GE(good, 30) << report;
}

// The lowest numerator lag of an input: its delay.
int delay_of(const Slot& s) {
    int first = -1;
    for (const std::vector<int>& f : s.num_lags)
        for (int lag : f)
            if (first < 0 || lag < first) first = lag;
    return first;
}

// Monthly inputs acting 4 to 7 periods later, past the lags 0..3 that identification looks at
// first: twelve cases with one weight (three seeds a delay) and two with a second weight
// (w2 -1.5) one lag further. Looked at in the window alone, the input was searched at lag 0,
// where it does not act, and deleted. Each input must stay at its delay, and the fit must match
// least squares on the true lags (within 1.25 times its residual standard error) in at least 13
// of the 14 cases. least_squares.py gives 1.1080 for the first (12 4 0 401).
const std::vector<FormCase> kLateCases = {
    {12, 4, 0.0, 401}, {12, 4, 0.0, 402}, {12, 4, 0.0, 403}, {12, 5, 0.0, 404},  {12, 5, 0.0, 405},
    {12, 5, 0.0, 406}, {12, 6, 0.0, 407}, {12, 6, 0.0, 408}, {12, 6, 0.0, 409},  {12, 7, 0.0, 410},
    {12, 7, 0.0, 411}, {12, 7, 0.0, 412}, {12, 4, -1.5, 413}, {12, 5, -1.5, 414},
};

TEST_F(InputFormCall, MonthlyInputActingBeyondLagThreeKeepsItsDelay) {
    {
        const InputSeries d = generate(kLateCases[0], 120);
        EXPECT_NEAR(least_squares_se(d, kLateCases[0]), 1.1080, 5e-4);
    }
    int good = 0;
    std::string report;
    for (const FormCase& c : kLateCases) {
        SCOPED_TRACE(label(c));
        const InputSeries d = generate(c, 120);
        ASSERT_NO_FATAL_FAILURE(run(d, c.periodicity));
        const double ls = least_squares_se(d, c);
        const double se = h.statistics[1];
        const Model m = read_model(h);
        const Slot* x = qbx::testing::slot_named(m, "X");
        char line[160];
        std::snprintf(line, sizeof line, "%s: s.e. %.4f, least squares %.4f, ratio %.2f, delay %d\n", label(c).c_str(),
                      se, ls, se / ls, x ? delay_of(*x) : -1);
        report += line;
        if (x == nullptr) {
            ADD_FAILURE() << "the input is deleted: " << line;
            continue;
        }
        EXPECT_EQ(delay_of(*x), c.delay) << line;
        if (se <= 1.25 * ls) ++good;
    }
    EXPECT_GE(good, 13) << report;
}

}  // namespace
