// Whole calls on what the host receives from the simulated limits and the forecast report: the
// point forecasts do not move when the limits are simulated; whole-number data get whole-number
// forecasts and limits, floored at zero only when the data are non-negative; the accuracy over
// retained values reaches "SUMMAPE.CSV" and the report alike; a critical value is tested on the
// normal-theory limit without simulation and on the simulated percentile with it; and future
// pulses enter the bootstrap's residual pool only when asked for.
//
// The series are U-AR (an AR(1) with uniform innovations, 144 values) and G-OUT seed 1 (normal
// noise with pulses at 30 and 100) of tests/fixtures/detection/. Two tables of generated
// series: outliers of many sizes on the default road (the forecast inside its simulated
// limits), and whole numbers under POSITIVE (the model's own limits floored at 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "normals.h"
#include "records/runctl.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// R 4.2: qnorm(0.97) -- the one-sided quantile of a 95 percent critical-value request.
constexpr double kZ97 = 1.880793608;

std::string rtrim(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class ForecastLimitsCall : public qbx::testing::CallTest {
protected:
    // A call in mode 0 with the switch files FILES (name, content); the isolation profile
    // keeps the model out of the way of what is tested.
    int16_t call(const std::vector<double>& y, const std::vector<std::pair<const char*, const char*>>& files,
                 bool isolation = true, int retained = 0, int forecasts = 0) {
        for (const char* f : {"NOSIM.KVP", "KVP2SIP.KVP", "SEED.KVP", "SIPLIM.TXT", "LIMITVAL.KVP", "LIMITDBM.KVP",
                              "EXCEED.CSV", "SUMMAPE.CSV"})
            std::filesystem::remove(work.file(f));
        if (isolation) {
            write_file(work.file("STEPUPDE.KVP"), "0\n");
            write_file(work.file("NOPARCON.KVP"), "");
            write_file(work.file("NOVARCON.KVP"), "");
            write_file(work.file("KVP2SIP.KVP"), "500\n0\n");
        }
        for (const auto& [name, text] : files) write_file(work.file(name), text);
        const int nob = static_cast<int>(y.size()) - retained;
        h = qbx::testing::monthly_host(std::vector<double>(y.begin(), y.begin() + nob));
        h.mode = 0;
        h.set_name(1, "UAR");
        if (retained > 0) {
            h.dataprop[6] = static_cast<int16_t>(retained);
            h.dataprop[7] = static_cast<int16_t>(forecasts > 0 ? forecasts : retained);
            for (int t = 0; t < retained; ++t) h.retdata[static_cast<size_t>(t)] = y[static_cast<size_t>(nob + t)];
        }
        return h.call();
    }
    int nf() const { return h.modelp[0]; }
    double F(int j) const { return h.forecasts[static_cast<size_t>(j - 1)]; }
    double L(int j) const { return h.forecasts[static_cast<size_t>(nf() + j - 1)]; }
    double U(int j) const { return h.forecasts[static_cast<size_t>(2 * nf() + j - 1)]; }
    std::vector<double> all() const { return {h.forecasts.begin(), h.forecasts.begin() + 3 * nf()}; }
    std::string report() const { return read_file(work.file("DETAILS.HTM")); }
    HostCall h;
};

std::vector<double> uar_shifted(double shift) {
    std::vector<double> y = qbx::testing::detection_fixture("uar");
    for (double& v : y) v += shift;
    return y;
}

// A host of the one series Y of periodicity PER from 2001, with NF forecasts, in run mode 2.
HostCall series_host(const std::vector<double>& y, int per, int nf) {
    HostCall h = qbx::testing::monthly_host(y);
    h.dataprop[1] = static_cast<int16_t>(per);
    h.dataprop[2] = 2001;
    h.dataprop[7] = static_cast<int16_t>(nf);
    h.set_name(1, "Y");
    return h;
}

// The model's symmetric limits from its psi weights, as the forecast stage leaves them in
// "REGLIM.TXT" (period, lower, upper, forecast in "(I4,3F25.10)") beside the simulated ones.
std::vector<std::pair<double, double>> model_limits(const std::string& path) {
    std::vector<std::pair<double, double>> v;
    for (const std::string& l : file_lines(path)) v.emplace_back(std::stod(l.substr(4, 25)), std::stod(l.substr(29, 25)));
    return v;
}

// Empties the working directory between the problems of a table.
void clear_directory(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
}

// The point forecasts the host receives are those of the same call without simulation (both
// pass through the three decimals of the forecast file), on the isolation profile and on the
// default road; only the limits move.
TEST_F(ForecastLimitsCall, SimulationLeavesTheForecastsAndMovesTheLimits) {
    const std::vector<double> y = uar_shifted(100.0);
    for (const bool isolation : {true, false}) {
        SCOPED_TRACE(isolation ? "isolation profile" : "default road");
        ASSERT_EQ(call(y, {{"SEED.KVP", "12345\n"}}, isolation), 0) << h.message();
        EXPECT_NE(report().find(" PROCEEDING WITH SIMULATION:  500"), std::string::npos);
        const std::vector<double> simulated = all();
        ASSERT_EQ(call(y, {{"SEED.KVP", "12345\n"}, {"NOSIM.KVP", ""}}, isolation), 0) << h.message();
        EXPECT_EQ(report().find(" PROCEEDING WITH SIMULATION:"), std::string::npos);
        ASSERT_EQ(simulated.size(), all().size());
        for (int j = 1; j <= nf(); ++j) {
            EXPECT_EQ(simulated[static_cast<size_t>(j - 1)], F(j)) << "period " << j;
            EXPECT_NE(simulated[static_cast<size_t>(nf() + j - 1)], L(j)) << "period " << j;
        }
    }
}

// Whole-number data: forecasts and limits are whole numbers; non-negative data keep them at
// zero or above (also a count series declining towards zero, whose forecasts fall below 0
// before the floor); data with negative values keep negative limits and L < F < U.
TEST_F(ForecastLimitsCall, WholeNumberDataWithAndWithoutNegativeValues) {
    const std::vector<double> u = qbx::testing::detection_fixture("uar");
    struct Case {
        const char* name;
        std::vector<double> y;
        bool nonnegative;
    };
    std::vector<Case> cases(3);
    cases[0].name = "counts around 10";
    cases[1].name = "counts declining to 0";
    cases[2].name = "whole numbers around 0";
    double mean = 0.0;
    for (const double v : u) mean += v / static_cast<double>(u.size());
    for (size_t t = 0; t < u.size(); ++t) {
        const double d = static_cast<double>(t);
        cases[0].y.push_back(std::round(10.0 + 2.0 * u[t]));
        cases[1].y.push_back(std::max(0.0, std::round(60.0 - 0.5 * d + 2.0 * u[t])));
        cases[2].y.push_back(std::round(3.0 * (u[t] - mean)));
    }
    cases[0].nonnegative = cases[1].nonnegative = true;
    cases[2].nonnegative = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(call(c.y, {{"SEED.KVP", "12345\n"}}), 0) << h.message();
        ASSERT_EQ(file_lines(work.file("SIPLIM.TXT")).size(), static_cast<size_t>(6 * nf() + 6));
        bool negative_lower = false;
        for (int j = 1; j <= nf(); ++j) {
            SCOPED_TRACE(j);
            for (const double v : {F(j), L(j), U(j)}) EXPECT_EQ(v, std::round(v));
            EXPECT_LE(L(j), F(j));
            EXPECT_LE(F(j), U(j));
            if (c.nonnegative) {
                EXPECT_GE(L(j), 0.0);
                EXPECT_GE(F(j), 0.0);
            } else {
                EXPECT_LT(L(j), F(j));
                EXPECT_LT(F(j), U(j));
            }
            negative_lower = negative_lower || L(j) < 0.0;
        }
        if (!c.nonnegative) {
            EXPECT_TRUE(negative_lower) << "the case must reach a negative lower limit";
        }
    }
}

// Twelve retained values: "SUMMAPE.CSV" holds its header and one line whose weighted error is
// 100 sum|A - F| / sum A over the retained values and the forecasts returned, as the report's
// weighted line shows.
TEST_F(ForecastLimitsCall, AccuracyOverRetainedValues) {
    const std::vector<double> y = uar_shifted(100.0);
    ASSERT_EQ(call(y, {{"NOSIM.KVP", ""}}, true, 12), 0) << h.message();
    ASSERT_EQ(nf(), 12);
    double err = 0.0, act = 0.0;
    for (int j = 1; j <= 12; ++j) {
        const double a = y[static_cast<size_t>(132 + j - 1)];
        err += std::fabs(a - F(j));
        act += a;
    }
    const double wmape = 100.0 * err / act;
    const std::vector<std::string> s = file_lines(work.file("SUMMAPE.CSV"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].substr(0, 3), "UAR");
    EXPECT_NEAR(std::stod(s[1].substr(25, 8)), wmape, 0.0051);
    const std::string r = report();
    const size_t at = r.find(" WEIGHTED MEAN ABSOLUTE PERCENT ERROR =");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(r.substr(at + 40, 12)), wmape, 0.0051);
}

// With retained values MODELP(8) counts every value FORECASTS holds from the call: three blocks,
// or the point forecasts alone with the limit blocks at their presets.
TEST_F(ForecastLimitsCall, RetainedValuesCountEveryForecastWritten) {
    const std::vector<double> y = uar_shifted(100.0);
    for (const int retained : {12, 6}) {
        SCOPED_TRACE(retained);
        ASSERT_EQ(call(y, {{"NOSIM.KVP", ""}}, true, retained, 12), 0) << h.message();
        ASSERT_EQ(nf(), 12);
        const int written = h.modelp[7];
        EXPECT_TRUE(written == 12 || written == 36) << written;
        for (int i = 0; i < QBX_FORECASTS_LEN; ++i)
            EXPECT_EQ(h.forecasts[static_cast<size_t>(i)] != -999.999, i < written) << i + 1;
    }
}

// A critical value v for UAR at 95 percent. Without simulation the first period whose
// one-sided limit F + zc (U - F) / z exceeds v is recorded in "EXCEED.CSV" (period NOB + j and
// the limit), its report row is marked "**" and the request file is gone. With simulation the
// 475th smallest of the period's 500 simulated values is tested, and the request file stays;
// a lower-limit request tests the 26th smallest.
//
// The earlier build checks its copy of the request, "LIMITVAL.XXX", on the report's rows
// instead: the same bound without simulation; with it, the bound F + zc (U - F) / z of the
// simulated upper limit U that the host receives, as a second record beside the simulated
// road's. Its crossing removes the copy and "LIMITVAL.KVP" with it.
TEST_F(ForecastLimitsCall, CriticalValueOnBothRoads) {
    const std::vector<double> y = uar_shifted(100.0);
    // The limits first, without a request.
    ASSERT_EQ(call(y, {{"NOSIM.KVP", ""}}), 0) << h.message();
    const double z = qbx::RUNCTL.ZFORE;
    std::vector<double> one_sided, point;
    for (int j = 1; j <= nf(); ++j) one_sided.push_back(F(j) + kZ97 * (U(j) - F(j)) / z);
    for (int j = 1; j <= nf(); ++j) point.push_back(F(j));
    // The earlier build's record on the report's rows of a simulated call: the first period
    // whose bound crosses c (upward for c > 0, below |c| otherwise), with that bound.
    const auto copy_check = [&](double c, std::vector<std::pair<int, double>>& records) {
        if (!qbx::kEarlierBuild) return;
        for (int j = 1; j <= nf(); ++j) {
            const double s = (U(j) - point[static_cast<size_t>(j - 1)]) / z;
            const double b = c > 0.0 ? point[static_cast<size_t>(j - 1)] + kZ97 * s
                                     : point[static_cast<size_t>(j - 1)] - kZ97 * s;
            if (c > 0.0 ? b > c : b < std::fabs(c)) {
                records.push_back({144 + j, b});
                return;
            }
        }
    };
    // The crossing records of "EXCEED.CSV" (after its title and heading), in period order,
    // against the expected ones, each limit within TOL.
    const auto expect_records = [&](std::vector<std::pair<int, double>> want, double tol) {
        const std::vector<std::string> e = file_lines(work.file("EXCEED.CSV"));
        std::vector<std::pair<int, double>> got;
        for (size_t i = 2; i < e.size(); ++i) got.push_back({std::stoi(e[i].substr(15, 4)), std::stod(e[i].substr(30, 23))});
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got.size(), want.size());
        if (!e.empty()) {
            EXPECT_EQ(e.size(), want.size() + 2);
        }
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, want[i].first);
            EXPECT_NEAR(got[i].second, want[i].second, tol);
        }
    };
    std::vector<double> sorted = one_sided;
    std::sort(sorted.begin(), sorted.end());
    const double v = 0.5 * (sorted[5] + sorted[6]);
    const int expected = static_cast<int>(std::find_if(one_sided.begin(), one_sided.end(),
                                                       [v](double l) { return l > v; }) - one_sided.begin()) + 1;
    char request[64];
    std::snprintf(request, sizeof request, "95\n%.6f\n", v);
    char table[64];
    std::snprintf(table, sizeof table, "\"UAR\",%.6f\n", v);

    ASSERT_EQ(call(y, {{"NOSIM.KVP", ""}, {"LIMITVAL.KVP", request}, {"LIMITDBM.KVP", table}}), 0) << h.message();
    std::vector<std::string> e = file_lines(work.file("EXCEED.CSV"));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].substr(19, 34), "95% FORECAST VERSUS CRITICAL VALUE");
    EXPECT_EQ(rtrim(e[2].substr(0, 14)), "UAR");
    EXPECT_EQ(std::stoi(e[2].substr(15, 4)), 144 + expected);
    EXPECT_NEAR(std::stod(e[2].substr(30, 23)), one_sided[static_cast<size_t>(expected - 1)], 5e-3);
    // The crossing answers the request: neither it nor the earlier build's copy is left.
    EXPECT_FALSE(exists("LIMITVAL.KVP"));
    EXPECT_FALSE(exists("LIMITVAL.XXX"));
    // The forecast rows are dated 1961/ 1 to 1961/12; only the crossing's is marked.
    std::vector<int> marked;
    for (const std::string& l : file_lines(work.file("DETAILS.HTM")))
        if (l.rfind("  1961/", 0) == 0 && l.size() > 46 && l.substr(44, 2) == "**") marked.push_back(std::stoi(l.substr(7, 3)));
    EXPECT_EQ(marked, std::vector<int>{expected});

    ASSERT_EQ(call(y, {{"SEED.KVP", "12345\n"}, {"LIMITVAL.KVP", request}, {"LIMITDBM.KVP", table}}), 0)
        << h.message();
    std::vector<double> tested;
    const std::vector<std::string> fum = file_lines(work.file("UAR.FUM"));
    ASSERT_EQ(fum.size(), static_cast<size_t>(3 + 500 * nf()));
    int first = 0;
    for (int q = 1; q <= nf() && first == 0; ++q) {
        std::vector<double> p;
        for (int i = 0; i < 500; ++i) p.push_back(std::stod(fum[static_cast<size_t>(3 + (q - 1) * 500 + i)]));
        std::sort(p.begin(), p.end());
        if (p[474] > v) {
            first = q;
            tested.push_back(p[474]);
        }
    }
    std::vector<std::pair<int, double>> want;
    if (first != 0) want.push_back({144 + first, tested[0]});
    const std::size_t simulated = want.size();
    copy_check(v, want);
    // The simulated road's limit to 1e-6; a bound of the earlier build's check rests on the
    // point forecasts of the first call, which the host receives to three decimals.
    expect_records(want, qbx::kEarlierBuild ? 5e-3 : 1e-6);
    // The simulated road's own check keeps the request; the earlier build's check of its copy
    // removes it when it crosses.
    EXPECT_EQ(exists("LIMITVAL.KVP"), want.size() == simulated);

    // A lower limit (v <= 0 asks whether it falls below |v|) is tested on the 26th smallest
    // value, the 475th counted from the top.
    std::vector<double> low;
    for (int q = 1; q <= nf(); ++q) {
        std::vector<double> p;
        for (int i = 0; i < 500; ++i) p.push_back(std::stod(fum[static_cast<size_t>(3 + (q - 1) * 500 + i)]));
        std::sort(p.begin(), p.end());
        low.push_back(p[25]);
    }
    std::vector<double> low_sorted = low;
    std::sort(low_sorted.begin(), low_sorted.end());
    const double w = 0.5 * (low_sorted[5] + low_sorted[6]);
    const int crossing =
        static_cast<int>(std::find_if(low.begin(), low.end(), [w](double l) { return l < w; }) - low.begin()) + 1;
    std::snprintf(request, sizeof request, "95\n%.6f\n", -w);
    std::snprintf(table, sizeof table, "\"UAR\",%.6f\n", -w);
    std::filesystem::remove(work.file("EXCEED.CSV"));
    ASSERT_EQ(call(y, {{"SEED.KVP", "12345\n"}, {"LIMITVAL.KVP", request}, {"LIMITDBM.KVP", table}}), 0)
        << h.message();
    want = {{144 + crossing, low[static_cast<size_t>(crossing - 1)]}};
    copy_check(-w, want);
    expect_records(want, qbx::kEarlierBuild ? 5e-3 : 1e-6);
}

// The upper tail P(T > x) of Student's t with DF degrees of freedom, x >= 0: one half less the
// density integrated from 0 to x (Simpson's rule on 2000 intervals).
double t_upper_tail(double x, double df) {
    const double c = std::exp(std::lgamma((df + 1.0) / 2.0) - std::lgamma(df / 2.0)) / std::sqrt(df * std::numbers::pi);
    const auto f = [&](double u) { return c * std::pow(1.0 + u * u / df, -(df + 1.0) / 2.0); };
    const int n = 2000;
    const double h = x / n;
    double s = f(0.0) + f(x);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(i * h);
    return 0.5 - s * h / 3.0;
}

// A critical value passed as OBJECTIVES(3) in run modes 2 and above: every period of the
// series' forecast table "UAR.CSV" gives it and the chance in whole per cent that the actual
// passes it, from the t distribution of the residual degrees of freedom the host receives and
// the period's forecast and standard deviation in the same row. U-AR ends near 97.7 below
// its mean of 99.6, so the forecasts climb through the critical value 99 and the chances
// cover both sides of it; with and without simulated limits.
TEST_F(ForecastLimitsCall, CriticalValueOfTheObjectivesInTheForecastTable) {
    const std::vector<double> y = qbx::testing::detection_fixture("uar");
    struct Case {
        int16_t mode;
        bool simulated;
    };
    for (const Case& c : {Case{2, false}, Case{4, true}}) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove(work.file("UAR.CSV"));
        for (const char* f : {"NOSIM.KVP", "SEED.KVP"}) std::filesystem::remove(work.file(f));
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
        write_file(work.file("NOVARCON.KVP"), "");
        write_file(work.file(c.simulated ? "SEED.KVP" : "NOSIM.KVP"), c.simulated ? "7\n" : "");
        h = qbx::testing::monthly_host(y);
        h.mode = c.mode;
        h.set_name(1, "UAR");
        h.objectives[1] = 1;
        h.objectives[2] = 99;
        ASSERT_EQ(h.call(), 0) << h.message();
        const double df = h.statistics[9];
        ASSERT_GT(df, 0.0);

        const std::vector<std::string> rows = file_lines(work.file("UAR.CSV"));
        ASSERT_EQ(static_cast<int>(rows.size()), 1 + nf());
        ASSERT_GT(nf(), 0);
        bool below = false, above = false;
        for (int k = 1; k <= nf(); ++k) {
            SCOPED_TRACE(k);
            std::vector<std::string> field;
            std::stringstream in(rows[static_cast<size_t>(k)]);
            for (std::string f; std::getline(in, f, ',');) field.push_back(f.substr(1, f.size() - 2));
            ASSERT_EQ(field.size(), 9u);
            EXPECT_NEAR(std::stod(field[1]), F(k), 1e-3);
            EXPECT_NEAR(std::stod(field[6]), 99.0, 1e-9);
            const double f = std::stod(field[1]), sd = std::stod(field[4]);
            ASSERT_GT(sd, 0.0);
            const std::string chance = field[7].substr(0, field[7].find('%'));
            ASSERT_NE(chance.find_first_not_of(' '), std::string::npos) << "no chance given";
            const double tail = 100.0 * t_upper_tail(std::fabs(99.0 - f) / sd, df);
            const double want = 99.0 > f ? tail : 100.0 - tail;
            // The whole part, with the slack of the three decimals the row shows.
            EXPECT_NEAR(std::stod(chance), std::floor(want), 1.0) << want;
            (99.0 > f ? below : above) = true;
        }
        EXPECT_TRUE(below);
        EXPECT_TRUE(above);
    }
}

// Future pulses: on G-OUT seed 1, whose model keeps the pulse at 100, the bootstrap's pool lists
// at the pulse's position its residual (scaled as every residual of the pool) plus the pulse
// coefficient of the model lines when future pulses are drawn ("KVP2SIP.KVP" 500 1), and the
// scaled residual alone when they are not (500 0).
TEST_F(ForecastLimitsCall, FuturePulsesEnterThePool) {
    const std::vector<double> y = qbx::testing::fixture_series("detection", "gout01");
    for (const char* pulses : {"500\n1\n", "500\n0\n"}) {
        SCOPED_TRACE(pulses);
        ASSERT_EQ(call(y, {{"SEED.KVP", "12345\n"}, {"KVP2SIP.KVP", pulses}}, false), 0) << h.message();
        // The pulse coefficient from the model lines (96-character records, the file's lines in
        // characters 1-60): the name, the power, the counts, the coefficient counts, the lags,
        // then the coefficients.
        double b = NAN;
        std::vector<std::string> lines;
        for (int j = 0; j < h.modelp[1]; ++j) lines.emplace_back(h.modlines.data() + j * 96, 60);
        for (size_t j = 0; j + 5 < lines.size(); ++j)
            if (lines[j].rfind("I~P00100", 0) == 0) {
                std::istringstream counts(lines[j + 2]);
                int nden = 0, nd = 0;
                counts >> nden >> nd;
                std::string par = lines[j + 3 + (nd > 0 ? 1 : 0) + 2].substr(0, 12);
                std::replace(par.begin(), par.end(), 'D', 'E');
                b = std::stod(par);
            }
        ASSERT_FALSE(std::isnan(b)) << "the model keeps no pulse at 100";
        int first = 1;
        while (first <= 144 && h.residuals[static_cast<size_t>(first - 1)] == 0.0) ++first;
        // The pool's residuals are scaled to the error variance of the weight-based limits:
        // times sqrt(n / (n - parameters)); the pulse's effect goes back unscaled.
        const double n = 144 - first + 1, parameters = h.statistics[10];
        const double expected = std::sqrt(n / (n - parameters)) * h.residuals[99] + (pulses[4] == '1' ? b : 0.0);
        // The first period's pool as the run log lists it.
        const std::vector<std::string> log = file_lines(work.file("QUORBEX.TXT"));
        auto at = std::find_if(log.begin(), log.end(),
                               [](const std::string& l) { return l.find(" AFTER POSSIBLE AUGMENTATION ") != std::string::npos; });
        ASSERT_NE(at, log.end());
        const int position = 100 - (first - 1);
        std::istringstream entry(*(at + position));
        int i = 0;
        double value = NAN;
        entry >> i >> value;
        EXPECT_EQ(i, position);
        EXPECT_NEAR(value, expected, 1e-3 * std::fabs(expected));
    }
}

}  // namespace

// The forecast's own standard deviation, not a limit's distance from the forecast: on a
// positive random walk near 2 (method code 7, a random walk with a constant, run mode 2) the
// lower limits are floored at 0, and the forecast table once gave (forecast - lower) / z for
// the standard deviation (1.000 for period 1 where the model gives 0.924) and a chance of 0 %
// of passing the critical value 5 of OBJECTIVES(3) in every period. "Y.CSV", the forecast
// file "QB50PRO.123" and the combined table "Y.TRA" give the model's standard deviation of
// each period, with or without simulated limits (which once gave the lower half-width of the
// simulated interval), and the chance comes from it.
// Reference: /usr/bin/python3 tests/fixtures/forecast_spread/positive_walk.py (numpy).
TEST_F(ForecastLimitsCall, ForecastOwnStandardDeviation) {
    const std::vector<double> y = {
        2.000, 1.348, 1.173, 2.837, 3.496, 1.855, 1.850, 1.226, 1.375, 0.233, 0.475, 0.710, 2.286, 2.603, 3.113,
        1.620, 3.873, 1.957, 3.059, 2.729, 1.848, 1.192, 0.520, 0.900, 0.790, 2.273, 0.443, 0.440, 0.452, 1.228,
        0.890, 0.547, 0.757, 0.727, 1.713, 1.891, 2.898, 3.857, 2.878, 2.080, 1.876, 2.624, 3.475, 2.766, 2.159,
        1.361, 0.776, 0.539, 0.407, 2.465, 1.958, 1.670, 2.128, 1.175, 0.807, 0.820, 1.594, 0.278, 1.650, 1.297};
    constexpr double kConstant = -0.011915254237288134, kSd = 0.923892781660662;
    for (const bool simulated : {false, true}) {
        SCOPED_TRACE(simulated ? "simulated limits" : "limits from the weights");
        for (const char* f : {"NOSIM.KVP", "SEED.KVP", "Y.CSV", "Y.TRA"}) std::filesystem::remove(work.file(f));
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
        write_file(work.file("NOVARCON.KVP"), "");
        write_file(work.file(simulated ? "SEED.KVP" : "NOSIM.KVP"), simulated ? "7\n" : "");
        h = qbx::testing::monthly_host(y);
        h.mode = 2;
        h.set_name(1, "Y");
        h.objectives[0] = 7;
        h.objectives[1] = 1;
        h.objectives[2] = 5;
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(nf(), 12);
        const double df = h.statistics[9];
        ASSERT_EQ(df, 58.0);
        const std::vector<std::string> csv = file_lines(work.file("Y.CSV"));
        const std::vector<std::string> pro = file_lines(work.file("QB50PRO.123"));
        std::vector<std::string> tra;
        for (const std::string& l : file_lines(work.file("Y.TRA")))
            if (l.size() >= 179 && l.substr(6, 8) == "FORECAST") tra.push_back(l);
        ASSERT_EQ(csv.size(), 13u);
        ASSERT_EQ(pro.size(), 13u);
        ASSERT_EQ(tra.size(), 12u);
        bool floored = false, chance_above_zero = false;
        for (int k = 1; k <= 12; ++k) {
            SCOPED_TRACE(k);
            const double sd = kSd * std::sqrt(static_cast<double>(k));
            EXPECT_NEAR(F(k), 1.297 + k * kConstant, 2e-3);
            floored = floored || L(k) == 0.0;
            std::vector<std::string> field;
            std::stringstream in(csv[static_cast<size_t>(k)]);
            for (std::string f; std::getline(in, f, ',');) field.push_back(f.substr(1, f.size() - 2));
            ASSERT_EQ(field.size(), 9u);
            EXPECT_NEAR(std::stod(field[4]), sd, 2e-3) << "CSV";
            EXPECT_NEAR(std::stod(pro[static_cast<size_t>(k)].substr(92, 25)), sd, 2e-3) << "QB50PRO.123";
            EXPECT_NEAR(std::stod(tra[static_cast<size_t>(k - 1)].substr(169, 10)), sd, 2e-3) << "Y.TRA";
            const std::string chance = field[7].substr(0, field[7].find('%'));
            ASSERT_NE(chance.find_first_not_of(' '), std::string::npos) << "no chance given";
            const double want = 100.0 * t_upper_tail((5.0 - F(k)) / sd, df);
            EXPECT_NEAR(std::stod(chance), std::floor(want), 1.0) << want;
            chance_above_zero = chance_above_zero || std::stod(chance) > 0.0;
        }
        EXPECT_TRUE(floored) << "the case floors a lower limit at 0";
        EXPECT_TRUE(chance_above_zero);
    }
}

// Non-negative data falling toward 0 (60 monthly values, 100 less 1 a month and unit noise; no
// switch: the data alone floor the forecasts at 0), 60 forecasts, with and without simulation.
// Where the model's forecasts fall below 0 the floored forecast is 0 and its limits keep a
// width: the upper limit lies the model's distance above it. Before, every period whose
// model interval lay below 0 got 0 [0, 0] from the weights though its forecast variance is
// not 0 (falling_series_floor.csv: periods 53 to 60).
TEST_F(ForecastLimitsCall, FlooredForecastsKeepLimitsOfNonZeroWidth) {
    qbx::testing::Normals z(8602);
    std::vector<double> y(60);
    for (size_t t = 0; t < y.size(); ++t) y[t] = 100.0 - static_cast<double>(t + 1) + z.next();
    for (const bool simulated : {false, true}) {
        SCOPED_TRACE(simulated ? "simulated limits" : "psi-weight limits");
        clear_directory(work.path());
        write_file(work.file("SEED.KVP"), "12345\n");
        if (!simulated) write_file(work.file("NOSIM.KVP"), "");
        h = series_host(y, 12, 60);
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(nf(), 60);
        int floored = 0;
        for (int j = 1; j <= nf(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_GE(F(j), 0.0);
            EXPECT_GT(U(j), L(j)) << "limits of zero width";
            EXPECT_LE(L(j), F(j));
            EXPECT_GE(U(j), F(j));
            if (F(j) == 0.0) ++floored;
        }
        EXPECT_GE(floored, 10) << "the case floors forecasts at 0";
    }
}

// An upper limit the way back through a negative power cannot bound (the transformed lower
// limit at or below 0 under a power of -0.25, fixed by the settings file, on a walk in
// y^-0.25 with one difference, method code 6): FORECASTS holds the largest finite number, and
// the files write it in exponent form as a number a reader takes in, never asterisks:
// "0.179769E+309" in the forecast table and "QB50PRO.123", "0.18E+309" in the combined table
// and "0.180E+309" in the report (rounded up, both read as an overflow).
TEST_F(ForecastLimitsCall, AnUnboundedUpperLimitIsWrittenAsTheLargestNumber) {
    std::vector<double> y;
    double t = 1.0;
    for (int k = 0; k < 48; ++k) {
        y.push_back(std::pow(t, -4.0));
        t += 0.15 * (((k * 37) % 11) - 5) / 5.0;
    }
    write_file(work.file("ENGINE.KVP"), qbx::testing::settings_file("  90", {{30, "   1"}, {31, "-.25"}, {32, "   1"}}));
    write_file(work.file("STEPUPDE.KVP"), "0\n");
    write_file(work.file("NOPARCON.KVP"), "");
    h = qbx::testing::monthly_host(y);
    h.mode = 1;
    h.objectives[0] = 6;
    h.dataprop[7] = 24;
    h.set_name(1, "WALK");
    ASSERT_EQ(h.call(), 0) << h.message();
    ASSERT_EQ(nf(), 24);
    int unbounded = 0;
    for (int k = 1; k <= 24; ++k)
        if (U(k) == std::numeric_limits<double>::max()) ++unbounded;
    ASSERT_GT(unbounded, 0);
    const auto count = [&](const char* file, const std::string& text) {
        const std::string all = read_file(work.file(file));
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("WALK.CSV", "\"     0.179769E+309          \""), unbounded);
    EXPECT_EQ(count("QB50PRO.123", " 0.179769E+309 "), unbounded);
    EXPECT_EQ(count("WALK.TRA", ",   0.18E+309 ,"), unbounded);
    EXPECT_EQ(count("DETAILS.HTM", "  0.180E+309 "), unbounded);
    EXPECT_EQ(count("WALK.CSV", "***"), 0);
    // The forecast table's field reads back as a finite number, the largest but for rounding.
    EXPECT_EQ(std::stod("0.179769E+309"), 1.79769e308);
}

// Limits under a power transform whose transformed lower limit leaves the power's domain: the
// squares of a series rising from 30 to 115 (a settings file fixing the power at 2, limits at
// 99 %), whose lower limits in the squared metric fall below 0 from period 6 on. Each limit is
// taken back through the power where it can be: upper = sqrt(F^2 + z sd2) and lower =
// sqrt(F^2 - z sd2), sd2 the standard deviation of the squared metric, 2 F sd by the slope of
// the square root (sd the forecast file's column); a lower limit below 0 in the squared
// metric becomes 0, the smallest value the square root gives. Before, one such limit held
// every lower limit back on the squared scale (13225 lower limits above forecasts of 115), the
// standard deviation column went negative and the TOTAL line showed the total alone; the
// TOTAL line now has limits about the total, between those of uncorrelated and of perfectly
// correlated periods.
// Reference series: /usr/bin/python3 tests/fixtures/forecast_spread/rising_series.py 2 (numpy).
TEST_F(ForecastLimitsCall, LimitsTakenBackThroughThePower) {
    const std::vector<double> y = {
        30.00,  32.93,  27.32,  23.02,  5.00,   16.64,  31.03,  27.78,  37.73,  41.77,  35.78,  48.17,  45.10,  41.82,
        32.97,  39.09,  38.56,  45.77,  39.14,  41.32,  31.28,  42.03,  44.95,  49.58,  55.16,  43.70,  53.75,  79.09,
        60.09,  40.00,  22.60,  33.36,  35.57,  49.17,  58.50,  61.68,  65.75,  64.37,  75.46,  62.56,  58.16,  61.73,
        84.01,  75.50,  63.21,  57.11,  69.40,  67.24,  83.79,  61.98,  76.19,  89.26,  72.90,  75.40,  90.65,  92.37,
        105.03, 134.18, 138.13, 135.43, 126.84, 135.27, 133.57, 132.09, 131.48, 139.94, 127.81, 110.11, 81.56,  96.61,
        98.15,  116.93, 117.49, 109.24, 115.64, 115.38, 100.99, 91.03,  112.89, 117.80, 123.46, 120.80, 113.18, 124.54,
        123.95, 115.50, 114.55, 104.34, 107.28, 121.50, 112.12, 129.93, 122.57, 125.08, 115.70, 113.69, 114.92, 110.37,
        102.59, 95.12,  85.92,  67.74,  65.25,  70.72,  82.28,  90.71,  120.86, 125.34, 120.53, 143.65, 131.74, 144.02,
        133.22, 138.13, 115.17, 126.62, 125.38, 114.43, 135.23, 145.08, 146.29, 138.00, 138.14, 136.83, 146.19, 156.43,
        149.08, 143.14, 137.42, 121.89, 115.45, 115.00};
    ASSERT_EQ(y.size(), 132u);
    // R 4.2: qnorm(0.995), the limits' quantile at the settings file's 99 %.
    constexpr double z = 2.5758293035489;
    write_file(work.file("ENGINE.KVP"), qbx::testing::settings_file("  99", {{30, "   1"}, {31, "   2"}, {32, "   1"}}));
    write_file(work.file("NOSIM.KVP"), "");
    h = qbx::testing::monthly_host(y);
    h.dataprop[2] = 2000;
    h.mode = 2;
    h.set_name(1, "Y");
    ASSERT_EQ(h.call(), 0) << h.message();
    ASSERT_EQ(nf(), 12);
    const std::vector<std::string> csv = file_lines(work.file("Y.CSV"));
    ASSERT_EQ(csv.size(), 13u);
    bool bounded = false, taken_back = false;
    double sum_sd = 0.0, sum_var = 0.0;
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::string> field;
        std::stringstream in(csv[static_cast<size_t>(k)]);
        for (std::string f; std::getline(in, f, ',');) field.push_back(f.substr(1, f.size() - 2));
        ASSERT_EQ(field.size(), 9u);
        const double sd = std::stod(field[4]);
        ASSERT_GT(sd, 0.0);
        sum_sd += sd;
        sum_var += sd * sd;
        const double f2 = F(k) * F(k), w2 = z * 2.0 * F(k) * sd;
        EXPECT_NEAR(U(k), std::sqrt(f2 + w2), 1e-4 * U(k));
        if (f2 > w2) {
            EXPECT_NEAR(L(k), std::sqrt(f2 - w2), 1e-3 * F(k));
            taken_back = true;
        } else {
            EXPECT_EQ(L(k), 0.0);
            bounded = true;
        }
        EXPECT_LE(L(k), F(k));
        EXPECT_LE(F(k), U(k));
    }
    EXPECT_TRUE(bounded);
    EXPECT_TRUE(taken_back);
    std::string total;
    for (const std::string& l : file_lines(work.file("DETAILS.HTM")))
        if (l.size() > 9 && l.substr(4, 5) == "TOTAL") total = l;
    ASSERT_GE(total.size(), 49u) << total;
    const double tlow = std::stod(total.substr(13, 12)), tup = std::stod(total.substr(25, 12));
    const double sum = std::stod(total.substr(37, 12));
    EXPECT_NEAR(sum, h.statistics[4], 0.1);
    EXPECT_NEAR(tup - sum, sum - tlow, 0.15);
    EXPECT_GE(tup - sum, z * std::sqrt(sum_var) - 0.1);
    EXPECT_LE(tup - sum, z * sum_sd + 0.1);
}

// A table of outlier series on the default road with simulated limits: 72 values at a level
// from 0.01 to 1e6 (either sign) with noise of 2 %, one value multiplied by 3 to 1000 or
// divided by 1000, early (5), in the middle (36), late (68) or last (72), periodicity 1, 4
// or 12. In every forecast period the forecast lies strictly inside its simulated limits
// (a series whose fit leaves no simulation, R-squared above 0.999999, is passed over: at
// most 5 of the 40). The pulse the detection takes goes back into the simulation's pool as a
// possible future event (one value in about 70, inside the tails of 2.5 %), and the
// simulated limits keep a width from 0.5 to 3 times that of the model's psi-weight limits,
// wherever those measure the noise put in (the model's residual standard error at most
// twice the noise's). Not so at the last value, where the final model takes no pulse (the
// outlier's residual widens the psi-weight limits, or a seasonal pulse and the pulses that
// cancel it put two events into the pool), nor on one quarterly series whose fit leaves a
// residual of the level's size at one value (width 0.11 times). The limits were once centred
// on the draws' mean, which a pulse of 10 times the level moved by 13 % of the level: the
// limits of spike_x10.csv lay below its forecast of 100.04 (82.70 and 90.14), and those of
// 255 of 480 such series missed their forecast.
TEST_F(ForecastLimitsCall, OutlierSeriesKeepTheirForecastsInsideTheSimulatedLimits) {
    const double levels[] = {0.01, 1.0, 100.0, 1e6};
    const double factors[] = {3.0, 10.0, 100.0, 1000.0, 0.001};
    const int periodicities[] = {1, 4, 12};
    const int positions[] = {5, 36, 68, 72};
    int simulated = 0, compared = 0;
    for (int i = 0; i < 40; ++i) {
        const double level = (i / 20 == 0 ? 1.0 : -1.0) * levels[i % 4];
        const double factor = factors[i % 5];
        const int per = periodicities[i % 3];
        const int at = positions[(i / 5) % 4];
        SCOPED_TRACE(::testing::Message() << "series " << i << ": level " << level << ", value " << at << " times "
                                          << factor << ", periodicity " << per);
        qbx::testing::Normals z(7100 + static_cast<uint64_t>(i));
        std::vector<double> y(72);
        for (double& v : y) v = level * (1.0 + 0.02 * z.next());
        y[static_cast<size_t>(at - 1)] *= factor;
        clear_directory(work.path());
        write_file(work.file("SEED.KVP"), "12345\n");
        h = series_host(y, per, 3);
        ASSERT_EQ(h.call(), 0) << h.message();
        if (report().find(" PROCEEDING WITH SIMULATION: 1000") == std::string::npos) continue;
        ++simulated;
        const std::vector<std::pair<double, double>> model = model_limits(work.file("REGLIM.TXT"));
        ASSERT_EQ(nf(), 3);
        ASSERT_EQ(model.size(), 3u);
        const bool yardstick = at != 72 && h.statistics[1] <= 2.0 * 0.02 * std::fabs(level);
        compared += yardstick ? 1 : 0;
        for (int j = 1; j <= 3; ++j) {
            SCOPED_TRACE(j);
            EXPECT_LT(L(j), F(j));
            EXPECT_LT(F(j), U(j));
            if (!yardstick) continue;
            const auto& [lo, up] = model[static_cast<size_t>(j - 1)];
            const double ratio = (U(j) - L(j)) / (up - lo);
            EXPECT_GT(ratio, 0.5);
            EXPECT_LT(ratio, 3.0);
        }
    }
    EXPECT_GE(simulated, 35);
    EXPECT_GE(compared, 25);
}

// POSITIVE on whole-number series that fall below 0, stay flat near 2 and rise, on the
// first-forecast profile with and without simulation: the forecasts and limits are the
// model's own (the same call with NOINT in place of POSITIVE: no floor, no rounding) floored
// at 0 and rounded as whole numbers are, halves up. The limits were once formed about the
// floored forecast: a forecast of -25 floored to 0 got limits 0 and 7 where the model's are
// -31.9 and -17.3 (falling_whole_numbers.csv). An upper limit below the floored forecast keeps
// the model's distance above its forecast, now above the floored one: the floor once left
// limits of zero width at 0 (0 [0, 0]) though the period's forecast variance is not 0.
TEST_F(ForecastLimitsCall, PositiveFloorsTheModelsOwnLimits) {
    struct Case {
        const char* name;
        double start, slope;
    };
    const Case cases[] = {{"falling", 100.0, -1.7}, {"flat", 2.0, 0.0}, {"rising", 10.0, 1.3}};
    const auto whole = [](double v) { return v > 0.0 ? std::floor(v + 0.5) : 0.0; };
    for (const Case& c : cases) {
        qbx::testing::Normals z(8601);
        std::vector<double> y(60);
        for (size_t t = 0; t < y.size(); ++t) y[t] = std::round(c.start + c.slope * static_cast<double>(t + 1) + 3.0 * z.next());
        for (const bool simulated : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (simulated ? ", simulated limits" : ", psi-weight limits"));
            std::vector<double> own;
            for (const char* rule : {"NOINT.KVP", "POSITIVE.KVP"}) {
                clear_directory(work.path());
                write_file(work.file("STEPUPDE.KVP"), "0\n");
                write_file(work.file("NOPARCON.KVP"), "");
                write_file(work.file("NOVARCON.KVP"), "");
                write_file(work.file("SEED.KVP"), "12345\n");
                if (!simulated) write_file(work.file("NOSIM.KVP"), "");
                write_file(work.file(rule), "");
                h = series_host(y, 1, 12);
                ASSERT_EQ(h.call(), 0) << h.message();
                if (own.empty()) {
                    own = all();
                    continue;
                }
                ASSERT_EQ(all().size(), own.size());
                bool below = false;
                for (int j = 1; j <= nf(); ++j) {
                    SCOPED_TRACE(j);
                    const double f = own[static_cast<size_t>(j - 1)], l = own[static_cast<size_t>(nf() + j - 1)],
                                 u = own[static_cast<size_t>(2 * nf() + j - 1)];
                    const double floored = std::max(0.0, f);
                    EXPECT_EQ(F(j), std::max(0.0, std::round(f)));
                    EXPECT_EQ(L(j), whole(l));
                    EXPECT_EQ(U(j), whole(u <= floored && u > f ? floored + (u - f) : u));
                    if (u <= floored && u - f >= 1.0) {
                        EXPECT_GT(U(j), L(j)) << "limits of zero width";
                    }
                    below = below || u < 0.0;
                }
                if (c.slope < 0.0) {
                    EXPECT_TRUE(below) << "the model's upper limit must fall below 0";
                }
            }
        }
    }
}
