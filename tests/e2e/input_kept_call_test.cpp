// A strong input stays in the model: the power-transform check and the estimation stage's
// not-estimable rule must not throw it away. y = 50 + w x(t-b) + N with x = 10 + a random walk
// or an AR(1) of 0.5 (unit shocks) and N white or an AR(1) of 0.6; annual (70 values),
// quarterly (100) and monthly (132) data, delays 0-7, weights 0.6 to 2, the input without
// future values (type 0), with and without intervention detection; seed 1, no simulation.
// Wherever least squares on the true structure gives the input |t| > 5 (every case here), the
// model must keep the input with a weight at the true delay within 20 % of least squares, and a
// residual standard error within 1.25 times that of least squares.
//
// Before, the power check let a transform win whose final estimation started from the
// trial's estimates in the trial's normalised metric (a logarithm's weights g times too large,
// g the geometric mean): it ended far from the fit that had won (R-squared 0), the revision
// then dropped the input and left a constant; and the estimation stage deleted a whole input
// for one term it could not estimate (a denominator of 0.009 at t 0.01 beside a weight at
// t 19), or for a t beyond 1e5 (an almost exact relation).
//
// The generated series are those of tests/fixtures/input_kept/cases.py (the generator of
// tests/e2e/normals.h) with numpy's lstsq: "/usr/bin/python3 cases.py 1 3 1.5 walk ar 7015"
// gives weight 1.4151, t 11.78 and error 1.1004, "cases.py 12 1 1.0 walk white 7079" 1.0007,
// 83.42 and 0.9965, the values checked below. Least squares is of y on a constant and x(t-b),
// with AR noise of y(t) - 0.6 y(t-1) on a constant and x(t-b) - 0.6 x(t-b-1). The three files of
// the fixture are the cases the faults were found on (numpy, seeds 51014, 24010 and 22); their
// least-squares references (weight, error) come from numpy's lstsq on y(t) and x(t-b), as
// cases.py computes them: 0.587859 and 0.953204 (delay 1), 1.962603 and 0.934235 (delay 1),
// 2.000003 and 9.07176e-05 (delay 0; R's lm gives the same weight, t 604140).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input_call_support.h"
#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::delay_least_squares;
using qbx::testing::HostCall;
using qbx::testing::InputSeries;
using qbx::testing::LineFit;
using qbx::testing::Model;
using qbx::testing::Noise;
using qbx::testing::read_model;
using qbx::testing::Slot;

constexpr int kForecasts = 10;

struct Series : InputSeries {
    int periodicity = 1, start_year = 2001, start_period = 1;
};

struct Generated {
    int periodicity;
    int delay;
    double weight;
    bool walk;       // the input is a random walk (else an AR(1) of 0.5)
    bool ar_noise;   // N is an AR(1) of 0.6 (else white)
    bool detection;  // intervention detection on (else STEPUPDE 0 and NOPARCON)
    uint64_t seed;
};

Series generate(const Generated& c) {
    Series s;
    static_cast<InputSeries&>(s) = qbx::testing::level_input_series(
        c.periodicity, c.delay, c.weight, c.walk, c.ar_noise ? Noise::ar : Noise::white, c.seed);
    s.periodicity = c.periodicity;
    return s;
}

// A fixture file: year, period, X, Y.
Series read_csv(const std::string& name) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/input_kept/" + name);
    Series s;
    std::string line;
    std::getline(in, line);
    int max_period = 1;
    for (bool first = true; std::getline(in, line); first = false) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream f(line);
        int year = 0, period = 0;
        double x = 0.0, y = 0.0;
        f >> year >> period >> x >> y;
        if (first) s.start_year = year, s.start_period = period;
        max_period = std::max(max_period, period);
        s.x.push_back(x);
        s.y.push_back(y);
    }
    s.periodicity = max_period;
    return s;
}

// Least squares of y(t) on a constant and x(t-b); with rho, of y(t) - rho y(t-1) on a constant
// and x(t-b) - rho x(t-b-1).
LineFit least_squares(const Series& d, int b, double rho) { return delay_least_squares(d.x, d.y, b, rho); }

// The effect of input slot S at lag L on the output's own scale (a numerator is
// c1 B^l1 - c2 B^l2 - ...; a weight on the logarithm of the output is carried to the output by
// the output's geometric mean G); NaN when the input has no weight there.
double weight_at(const Slot& s, int lag, bool log_output, double g) {
    for (size_t f = 0; f < s.num_lags.size(); ++f)
        for (size_t i = 0; i < s.num_lags[f].size(); ++i)
            if (s.num_lags[f][i] == lag) return (i == 0 ? s.num[f][i] : -s.num[f][i]) * (log_output ? g : 1.0);
    return std::nan("");
}

class InputKeptCall : public qbx::testing::CallTest {
protected:
    // The call as the command-line host makes it from a file of the two series: run mode 1,
    // automatic identification, 10 forecasts, the input of type 0; seed 1, no simulation, and
    // without detection "STEPUPDE.KVP" of 0 with "NOPARCON.KVP". The directory is emptied first.
    void run(const Series& d, bool detection) {
        qbx::testing::prepare_case_directory(work, 1, detection);
        qbx::testing::call_two_series(h, d,
                                      {.periodicity = d.periodicity,
                                       .start_year = d.start_year,
                                       .start_period = d.start_period,
                                       .forecasts = kForecasts});
    }

    // The input kept at delay b with its weight within 20 % of least squares, the residual
    // standard error within 1.25 times least squares'.
    void expect_kept(const Series& d, int b, const LineFit& ls, const std::string& what) {
        const Model m = read_model(h);
        ASSERT_FALSE(m.slots.empty());
        const Slot* x = qbx::testing::slot_named(m, "X");
        double lg = 0.0;
        for (double v : d.y) lg += std::log(v);
        const bool log_output = std::fabs(m.slots[0].power) < 1e-4;
        const double w = x ? weight_at(*x, b, log_output, std::exp(lg / static_cast<double>(d.y.size()))) : std::nan("");
        const double se = h.statistics[1];
        char line[200];
        std::snprintf(line, sizeof line, "%s: weight %.4f (least squares %.4f, t %.1f), s.e. %.4g (least squares %.4g)",
                      what.c_str(), w, ls.weight, ls.t, se, ls.se);
        ASSERT_NE(x, nullptr) << line;
        EXPECT_NEAR(w, ls.weight, 0.2 * std::fabs(ls.weight)) << line;
        EXPECT_LE(se, 1.25 * ls.se) << line;
    }
    HostCall h;
};

// Generated inputs: each periodicity, random-walk and stationary inputs, white and AR noise,
// delays 0-7, weights 0.6 to 2, with and without detection. The first is an input the
// not-estimable rule deleted whole for its denominator; the second one whose power check picks
// the logarithm in some estimations and gives it way in others.
const std::vector<Generated> kGenerated = {
    {1, 3, 1.5, true, true, false, 7015},   {4, 6, 1.5, true, true, false, 7038},
    {4, 4, 1.5, true, true, false, 7080},   {4, 7, 2.0, true, false, true, 7027},
    {1, 0, 0.6, true, false, true, 7025},   {12, 1, 1.0, true, false, true, 7079},
    {12, 7, 1.5, false, true, true, 7007},  {1, 5, 1.5, false, false, true, 7026},
    {12, 2, 2.0, false, false, true, 7054},
};

TEST_F(InputKeptCall, AStrongInputKeepsItsDelayAndWeight) {
    // The generator and the least squares of the test, against numpy.
    {
        const LineFit a = least_squares(generate(kGenerated[0]), 3, 0.6);
        EXPECT_NEAR(a.weight, 1.4151, 5e-4);
        EXPECT_NEAR(a.t, 11.78, 5e-3);
        EXPECT_NEAR(a.se, 1.1004, 5e-4);
        const LineFit b = least_squares(generate(kGenerated[5]), 1, 0.0);
        EXPECT_NEAR(b.weight, 1.0007, 5e-4);
        EXPECT_NEAR(b.t, 83.42, 5e-3);
        EXPECT_NEAR(b.se, 0.9965, 5e-4);
    }
    for (const Generated& c : kGenerated) {
        char what[120];
        std::snprintf(what, sizeof what, "periodicity %d delay %d weight %.1f %s input, %s noise, %s, seed %llu",
                      c.periodicity, c.delay, c.weight, c.walk ? "walk" : "ar", c.ar_noise ? "ar" : "white",
                      c.detection ? "detection" : "no detection", static_cast<unsigned long long>(c.seed));
        SCOPED_TRACE(what);
        const Series d = generate(c);
        const LineFit ls = least_squares(d, c.delay, c.ar_noise ? 0.6 : 0.0);
        ASSERT_GT(std::fabs(ls.t), 5.0);
        ASSERT_NO_FATAL_FAILURE(run(d, c.detection));
        expect_kept(d, c.delay, ls, what);
    }
}

// The cases the faults were found on: the power check's logarithm that ended with a constant
// alone (annual, no detection), a denominator of 0.009 beside a weight at t 19 (quarterly, no
// detection) and an almost exact relation, t 604140 (monthly, detection on).
TEST_F(InputKeptCall, TheFoundCasesKeepTheirInput) {
    struct Found {
        const char* file;
        int delay;
        bool detection;
        double weight, se;  // numpy's lstsq (see the top of the file)
    };
    for (const Found& f : {Found{"input_annual_dropped_by_power_check.csv", 1, false, 0.587859, 0.953204},
                           Found{"input_redundant_denominator.csv", 1, false, 1.962603, 0.934235},
                           Found{"input_near_exact_relation.csv", 0, true, 2.000003, 9.07176e-05}}) {
        SCOPED_TRACE(f.file);
        const Series d = read_csv(f.file);
        const LineFit ls = least_squares(d, f.delay, 0.0);
        EXPECT_NEAR(ls.weight, f.weight, 1e-6 * std::fabs(f.weight));
        EXPECT_NEAR(ls.se, f.se, 1e-5 * f.se);
        ASSERT_NO_FATAL_FAILURE(run(d, f.detection));
        expect_kept(d, f.delay, ls, f.file);
        EXPECT_GT(h.statistics[0], 0.9) << "R-squared";
    }
}

}  // namespace
