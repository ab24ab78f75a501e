// Whole calls of the two simulation roads.
//  - The simulation-only run ("VEZEDI.KVP", a histogram of two bins): result 9800, and
//    "VEZEDI.FUM" holds the 1000 draws of "KVP2SIP.KVP", which follow the histogram (the
//    share of each bin, and within each bin the uniform, by R's ks.test); the seed repeats
//    and moves the file; "NOSIM.KVP" leaves no draw.
//  - The simulation road (settings lines 2-4 and an AR(1) start model): "SIMDATA.TXT" holds
//    300 values of the model (lag-1 autocorrelation, mean and variance near 0.6, 10 and
//    1/(1 - 0.36)), "SIMDATA.ASC" the export layout under the output's simulation name, and
//    the seed of line 4 repeats and moves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::message_row;
using qbx::testing::read_file;
using qbx::testing::write_file;

// The Kolmogorov-Smirnov statistic of the sample v against the uniform on [lo, hi).
double ks_uniform(std::vector<double> v, double lo, double hi) {
    std::sort(v.begin(), v.end());
    const double n = static_cast<double>(v.size());
    double d = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double u = (v[i] - lo) / (hi - lo);
        d = std::max({d, (static_cast<double>(i) + 1.0) / n - u, u - static_cast<double>(i) / n});
    }
    return d;
}

class SeriesSimulationCall : public qbx::testing::CallTest {
protected:
    // One simulation-only call in mode 1 with the seed SEED; the text of "VEZEDI.FUM".
    std::string vezedi_call(int seed, bool nosim = false) {
        write_file(work.file("SEED.KVP"), std::to_string(seed) + "\n");
        write_file(work.file("KVP2SIP.KVP"), "1000\n1\n");
        write_file(work.file("VEZEDI.KVP"), "2\n0.3 0 10\n0.7 10 30\n");
        if (nosim) write_file(work.file("NOSIM.KVP"), "");
        HostCall h;
        h.mode = 1;
        EXPECT_EQ(h.call(), 9800);
        EXPECT_EQ(h.message(), message_row(9800).substr(0, 60));
        EXPECT_FALSE(exists("SIMDATA.TXT"));
        EXPECT_FALSE(exists("SIMDATA.ASC"));
        return read_file(work.file("VEZEDI.FUM"));
    }
};

TEST_F(SeriesSimulationCall, SimulationOnlyRunDrawsTheHistogram) {
    const std::string fum = vezedi_call(12345);
    const std::vector<std::string> l = file_lines(work.file("VEZEDI.FUM"));
    ASSERT_EQ(l.size(), 1003u);
    EXPECT_EQ(l[0], "VEZEDI");
    EXPECT_EQ(std::stoi(l[1]), 1000);
    EXPECT_EQ(l[2], "   1");
    std::vector<double> low, high;
    for (std::size_t i = 3; i < l.size(); ++i) {
        const double v = std::stod(l[i]);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 30.0);
        (v < 10.0 ? low : high).push_back(v);
    }
    EXPECT_NEAR(static_cast<double>(low.size()) / 1000.0, 0.3, 0.06);
    // Reference: tests/fixtures/simulation/vezedi_ks.R on the draws of this call:
    //   ks.test(x[x < 10], "punif", 0, 10); ks.test(x[x >= 10], "punif", 10, 30)
    // gives D and p for each bin; the draws pass both (p > 0.001), and the statistic
    // computed here is R's.
    //   n_low 313 D_low 0.0507617291586796 p_low 0.395408571489167
    //   n_high 687 D_high 0.0263493145019754 p_high 0.726766048805902
    const double r_d_low = 0.0507617291586796, r_p_low = 0.395408571489167;
    const double r_d_high = 0.0263493145019754, r_p_high = 0.726766048805902;
    EXPECT_EQ(low.size(), 313u);
    EXPECT_NEAR(ks_uniform(low, 0.0, 10.0), r_d_low, 1e-9);
    EXPECT_NEAR(ks_uniform(high, 10.0, 30.0), r_d_high, 1e-9);
    EXPECT_GT(r_p_low, 0.001);
    EXPECT_GT(r_p_high, 0.001);

    EXPECT_EQ(vezedi_call(12345), fum);
    EXPECT_NE(vezedi_call(54321), fum);
    // Without simulation paths nothing is drawn.
    vezedi_call(12345, true);
    const std::vector<std::string> none = file_lines(work.file("VEZEDI.FUM"));
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(std::stoi(none[1]), 0);
}

// A settings file whose lines 2 to 4 ask for the simulation with noise variance 1.0 and the
// seed SEED.
std::string simulation_settings(const std::string& seed) {
    return qbx::testing::settings_file("  95", {{2, "   1"}, {3, " 1.0"}, {4, seed}});
}

TEST_F(SeriesSimulationCall, SimulationRoadWritesTheSimulatedSeries) {
    const auto call = [this](const std::string& seed) {
        write_file(work.file("ENGINE.KVP"), simulation_settings(seed));
        // An AR(1) with coefficient 0.6 and constant 4 (mean 10).
        write_file(work.file("STARTMOD.123"), "UAR                   1949    1   12    1 \n     1\n  0.4000D+01\n"
                                              "  0.1000D+01  0.0000D+00\n     1     0     0\n     1\n     1\n"
                                              "  0.6000D+00\n");
        HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uar"));
        h.mode = 1;
        h.set_name(1, "UAR");
        EXPECT_EQ(h.call(), 0);
        return read_file(work.file("SIMDATA.ASC"));
    };
    const std::string asc = call("1234");
    const std::vector<std::string> l = file_lines(work.file("SIMDATA.ASC"));
    ASSERT_EQ(l.size(), 13u + 300u);
    const std::vector<std::string> head = {"   0", "   0", "   0", "   1", "  12", "1949", "   1",
                                           " 300", "   0", "   0", "  36", "SIM_UAR       ", "   0"};
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << "record " << i + 1;
    const std::vector<std::string> txt = file_lines(work.file("SIMDATA.TXT"));
    ASSERT_EQ(txt.size(), 300u);
    std::vector<double> y;
    for (std::size_t i = 0; i < txt.size(); ++i) {
        y.push_back(std::stod(txt[i]));
        EXPECT_EQ(std::stod(l[13 + i]), y.back());
    }
    // Reference: tests/fixtures/simulation/simdata_stats.R on this SIMDATA.TXT:
    //   mean(y); var(y); acf(y, plot = FALSE)$acf[2]
    //   n 300 mean 9.87863478638613 var 1.79858143760506 acf1 0.646906367348675
    // A case with a fixed seed, not an invariant: the values lie near the model's.
    constexpr double R_MEAN = 9.87863478638613, R_VAR = 1.79858143760506, R_ACF1 = 0.646906367348675;
    double mean = 0.0;
    for (double v : y) mean += v;
    mean /= 300.0;
    double c0 = 0.0, c1 = 0.0;
    for (std::size_t t = 0; t < y.size(); ++t) {
        c0 += (y[t] - mean) * (y[t] - mean);
        if (t > 0) c1 += (y[t] - mean) * (y[t - 1] - mean);
    }
    const double var = c0 / 299.0, acf1 = c1 / c0;
    EXPECT_NEAR(mean, R_MEAN, 1e-6);
    EXPECT_NEAR(var, R_VAR, 1e-6);
    EXPECT_NEAR(acf1, R_ACF1, 1e-9);
    EXPECT_NEAR(R_MEAN, 10.0, 0.5);
    EXPECT_NEAR(R_VAR, 1.5625, 0.35 * 1.5625);
    EXPECT_NEAR(R_ACF1, 0.6, 0.15);

    EXPECT_EQ(call("1234"), asc);
    EXPECT_NE(call("4321"), asc);
}

// Observations beyond the 300 simulated steps are not modelled: the series the road models is
// the simulation alone, never simulated values followed by the observed ones.
TEST_F(SeriesSimulationCall, SimulationRoadModelsNoObservedValues) {
    write_file(work.file("ENGINE.KVP"), simulation_settings("1234"));
    write_file(work.file("STARTMOD.123"), "UAR                   1949    1   12    1 \n     1\n  0.4000D+01\n"
                                          "  0.1000D+01  0.0000D+00\n     1     0     0\n     1\n     1\n"
                                          "  0.6000D+00\n");
    std::vector<double> observed(500);
    for (std::size_t t = 0; t < observed.size(); ++t) observed[t] = 1000.0 + static_cast<double>(t % 7);
    HostCall h = qbx::testing::monthly_host(observed);
    h.mode = 1;
    h.set_name(1, "UAR");
    ASSERT_EQ(h.call(), 0);
    // The data file the road modelled: 300 observations, every one simulated (near 10).
    const std::vector<std::string> fast = file_lines(work.file("FAST.DAT"));
    ASSERT_GE(fast.size(), 303u);
    EXPECT_EQ(std::stoi(fast[0]), 300);
    EXPECT_EQ(fast.size(), 303u);
    for (std::size_t i = 3; i < fast.size(); ++i) EXPECT_LT(std::stod(fast[i]), 100.0) << "record " << i + 1;
    // The run returns no model of the simulated series (no model lines): no statistics of one
    // either, where it once returned R-squared, the residual sum of squares and 297 degrees
    // of freedom of the 300 rows beside no model.
    EXPECT_EQ(h.iresult, 0);
    EXPECT_EQ(h.modelp[1], 0);
    for (int i : {1, 2, 9, 10, 11}) EXPECT_EQ(h.statistics[static_cast<size_t>(i - 1)], 0.0) << i;
}

}  // namespace
