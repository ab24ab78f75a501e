// Inputs through the command-line host as a user runs it: a CSV whose last rows carry the
// input's future values with the output's cell empty, and a step input without future rows.
//
// Known future values: y = 10 + 3 x(t-b) + e, e ~ N(0, 1), x = 20 + an AR(1) of 0.5 or a random
// walk (unit shocks), 6 rows of x's future values after the output's last value; monthly (96
// values), quarterly (80) and annual (50) data, delays 0-3. The host passes such an input with
// its future values; it must stay at its true delay with a weight within 20 % of 3, and the
// residual standard error must be within 1.25 times that of least squares of y on a constant
// and x(t-b), in every row. Given one weight at lag 0 (the type the host passed before), an
// input acting later was deleted or left at lag 0, at 2 to 3 times least squares' error.
//
// The series come from the generator below (splitmix64 uniforms, Box-Muller normals, 50 values
// of burn-in); tests/fixtures/known_future/cases.py is the same generator with numpy's lstsq:
// "/usr/bin/python3 cases.py 4 3 0 431" gives 1.0137, the value checked below, and with a file
// name it writes the case's CSV.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"
#include "normals.h"
#include "test_support.h"

namespace {

using qbx::testing::Normals;
using qbx::testing::TempDir;
using qbx::testing::write_file;

const std::string kProgram = QBX_RUN_PROGRAM;
constexpr int kFuture = 6;

struct FutureCase {
    int periodicity;  // 12, 4 or 1
    int delay;
    bool walk;        // the input is a random walk (else an AR(1) of 0.5)
    uint64_t seed;
};

struct Data {
    std::vector<double> x;  // the history and kFuture future values
    std::vector<double> y;  // the history
};

Data generate(const FutureCase& c) {
    const int n = c.periodicity == 12 ? 96 : c.periodicity == 4 ? 80 : 50;
    constexpr int burn = 50, lead = 10;
    const int m = n + kFuture + burn + lead;
    Normals g(c.seed);
    std::vector<double> a(static_cast<size_t>(m), 0.0), y(static_cast<size_t>(m), 0.0);
    for (int t = 1; t < m; ++t) a[static_cast<size_t>(t)] = (c.walk ? 1.0 : 0.5) * a[static_cast<size_t>(t - 1)] + g.next();
    for (int t = lead; t < m; ++t) y[static_cast<size_t>(t)] = 10.0 + 3.0 * (20.0 + a[static_cast<size_t>(t - c.delay)]) + g.next();
    Data d;
    for (int t = m - n - kFuture; t < m; ++t) d.x.push_back(20.0 + a[static_cast<size_t>(t)]);
    d.y.assign(y.end() - n - kFuture, y.end() - kFuture);
    return d;
}

// The residual standard error of least squares of y on a constant and x(t-b).
double least_squares_se(const Data& d, int b) {
    const int n = static_cast<int>(d.y.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int k = n - b;
    for (int t = b; t < n; ++t) {
        const double x = d.x[static_cast<size_t>(t - b)], y = d.y[static_cast<size_t>(t)];
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (sxy - sx * sy / k) / (sxx - sx * sx / k);
    const double icpt = (sy - slope * sx) / k;
    double rss = 0;
    for (int t = b; t < n; ++t) {
        const double e = d.y[static_cast<size_t>(t)] - icpt - slope * d.x[static_cast<size_t>(t - b)];
        rss += e * e;
    }
    return std::sqrt(rss / (k - 2));
}

std::string csv_of(const Data& d, int periodicity) {
    std::ostringstream s;
    s.precision(17);
    s << "year,period,X,Y\n";
    for (size_t i = 0; i < d.x.size(); ++i) {
        s << 2000 + static_cast<int>(i) / periodicity << ',' << static_cast<int>(i) % periodicity + 1 << ',' << d.x[i]
          << ',';
        if (i < d.y.size()) s << d.y[i];
        s << '\n';
    }
    return s.str();
}

// Runs the host with ARGS; its standard output and error together.
std::string run_host(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return qbx::testing::run_argv(args).output;
}

// The number after LABEL on the host's first line that holds it; NaN without one.
double value_after(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + label.size()));
}

// Input X's numerator weights as the host's coefficient table lists them: per lag, the weight
// (the first coefficient of a factor as it stands, the later ones negated, as a numerator is
// c1 B^l1 - c2 B^l2 - ...).
std::vector<std::pair<int, double>> weights_of_x(const std::string& out) {
    std::vector<std::pair<int, double>> w;
    std::istringstream lines(out);
    int last_factor = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  X ", 0) != 0 || line.find("Omega") == std::string::npos) continue;
        std::istringstream f(line.substr(line.find('#') + 1));
        int factor = 0, lag = 0;
        double coef = 0;
        f >> factor >> lag >> coef;
        w.emplace_back(lag, factor == last_factor ? -coef : coef);
        last_factor = factor;
    }
    return w;
}

// Rows that pass the input's future values: at least one row of each periodicity and
// delay, stationary and random-walk inputs.
const std::vector<FutureCase> kCases = {
    {12, 0, true, 1202},  {12, 1, false, 1211}, {12, 2, true, 1222}, {12, 3, false, 1231}, {4, 1, true, 412},
    {4, 2, true, 422},    {4, 3, false, 431},   {1, 1, false, 111},  {1, 2, false, 121},
};

TEST(KnownFutureCall, InputWithFutureValuesKeepsItsDelay) {
    {
        const FutureCase& c = kCases[6];
        EXPECT_NEAR(least_squares_se(generate(c), c.delay), 1.0137, 5e-4);
    }
    for (const FutureCase& c : kCases) {
        char label[96];
        std::snprintf(label, sizeof label, "periodicity %d delay %d %s seed %llu", c.periodicity, c.delay,
                      c.walk ? "random walk" : "AR(1)", static_cast<unsigned long long>(c.seed));
        SCOPED_TRACE(label);
        TempDir work;
        const Data d = generate(c);
        const std::string csv = work.file("case.csv");
        write_file(csv, csv_of(d, c.periodicity));
        const std::string out = run_host({"--seed", "7", "--switch", "NOSIM", work.path(), csv});
        ASSERT_NE(out.find("result 0"), std::string::npos) << out;
        const auto w = weights_of_x(out);
        ASSERT_FALSE(w.empty()) << "X is deleted\n" << out;
        int delay = w.front().first;
        double weight = std::nan("");
        for (const auto& [lag, v] : w) {
            delay = std::min(delay, lag);
            if (lag == c.delay) weight = v;
        }
        EXPECT_EQ(delay, c.delay) << out;
        EXPECT_NEAR(weight, 3.0, 0.6) << out;
        const double se = value_after(out, "residual standard error");
        EXPECT_LE(se, 1.25 * least_squares_se(d, c.delay)) << out;
    }
}

// A 0/1 input without future rows is forecast by the engine from its own model. One that
// changes level at most twice (a step up, a step down, a step that returns) keeps its last
// level; one whose levels alternate (a scattered 0/1 input) stays at its mean. y = 100 + 6 s +
// 0.5 e, monthly, 96 values: every forecast must lie within 1.5 of 100 + 6 times the level s
// is forecast at (the mean put a step that holds at 1 at about 101.4).
TEST(KnownFutureCall, StepInputWithoutFutureValuesKeepsItsLastLevel) {
    struct StepCase {
        const char* name;
        int first, last;  // s is 1 on rows first..last (1-based), else 0; 0 0: scattered
    };
    for (const StepCase& c : {StepCase{"step up", 61, 96}, StepCase{"step down", 1, 55},
                              StepCase{"step that returns", 31, 70}, StepCase{"scattered", 0, 0}}) {
        SCOPED_TRACE(c.name);
        Normals g(7);
        std::vector<double> s(96);
        for (int t = 1; t <= 96; ++t)
            s[static_cast<size_t>(t - 1)] = c.first == 0 ? (g.next() > 0.25 ? 1.0 : 0.0) : (t >= c.first && t <= c.last);
        double mean = 0;
        for (double v : s) mean += v / 96;
        std::string csv = "year,period,S,Y\n";
        for (int t = 0; t < 96; ++t)
            csv += std::to_string(2001 + t / 12) + "," + std::to_string(t % 12 + 1) + "," +
                   std::to_string(static_cast<int>(s[static_cast<size_t>(t)])) + "," +
                   std::to_string(100.0 + 6.0 * s[static_cast<size_t>(t)] + 0.5 * g.next()) + "\n";
        TempDir work;
        write_file(work.file("step.csv"), csv);
        const std::string out =
            run_host({"--seed", "1", "--switch", "NOSIM", "--forecasts", "4", work.path(), work.file("step.csv")});
        ASSERT_NE(out.find("result 0"), std::string::npos) << out;
        const double level = 100.0 + 6.0 * (c.first == 0 ? mean : s.back());
        const size_t table = out.find("forecasts (4");
        ASSERT_NE(table, std::string::npos) << out;
        std::istringstream rows(out.substr(out.find('\n', out.find("upper", table)) + 1));
        for (int step = 1; step <= 4; ++step) {
            int n = 0;
            std::string period;
            double forecast = 0;
            rows >> n >> period >> forecast;
            rows.ignore(1 << 10, '\n');
            EXPECT_NEAR(forecast, level, 1.5) << "step " << step << "\n" << out;
        }
    }
}

}  // namespace
