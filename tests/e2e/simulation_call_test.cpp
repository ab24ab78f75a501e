// Whole calls with simulated limits on U-AR (an AR(1) with uniform innovations, 144 monthly
// values) under the isolation profile ("STEPUPDE.KVP" 0, "NOPARCON.KVP", "NOVARCON.KVP",
// "KVP2SIP.KVP" 500 paths without future pulses): the same seed repeats every result byte
// for byte, the clock's seed is the one "SEED.SFA" keeps, another seed moves the paths but not the limits, a
// period drawn from the advanced seed is the first period of a call started there, the
// limits are the stated order statistics of the path file (records 3 and 4 of the limits file
// the point forecast), the bootstrap follows the residuals' own distribution, and the files
// hold their stated counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "test_support.h"

namespace {

using qbx::testing::count_of;
using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// What one call leaves.
struct Outcome {
    int16_t code = -1;
    int nf = 0;
    std::vector<double> forecasts;  // FORECASTS(1..3NF)
    std::vector<double> residuals;
    std::string siplim, fum, xml, report, seed_file;
    std::vector<double> foremul;
};

std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        v.push_back(std::stod(text.substr(pos, end - pos)));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return v;
}

class SimulationCall : public qbx::testing::CallTest {
protected:
    // SEED 0: no seed file, the clock's seed.
    Outcome call(int seed, int16_t mode = 0, const char* paths = "500\n0\n", const char* foreconf = nullptr) {
        for (const char* f : {"SEED.KVP", "SEED.SFA", "SIPLIM.TXT", "UAR.FUM", "UAR.XML", "FORECONF.KVP"})
            std::filesystem::remove(work.file(f));
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
        write_file(work.file("NOVARCON.KVP"), "");
        write_file(work.file("KVP2SIP.KVP"), paths);
        if (seed != 0) write_file(work.file("SEED.KVP"), std::to_string(seed) + "\n");
        if (foreconf) write_file(work.file("FORECONF.KVP"), foreconf);
        HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uar"));
        h.mode = mode;
        h.set_name(1, "UAR");
        Outcome o;
        o.code = h.call();
        o.nf = h.modelp[0];
        o.forecasts.assign(h.forecasts.begin(), h.forecasts.begin() + 3 * o.nf);
        o.residuals.assign(h.residuals.begin(), h.residuals.begin() + 144);
        const auto text = [this](const char* f) { return exists(f) ? read_file(work.file(f)) : std::string(); };
        o.siplim = text("SIPLIM.TXT");
        o.fum = text("UAR.FUM");
        o.xml = text("UAR.XML");
        o.report = text("DETAILS.HTM");
        o.seed_file = text("SEED.SFA");
        o.foremul = numbers(text("FOREMUL.TXT"));
        return o;
    }
    // The NSIM values of period q in the path file, in path order.
    static std::vector<double> period(const Outcome& o, int q, int nsim) {
        const std::vector<std::string> l = file_lines_of(o.fum);
        std::vector<double> v;
        for (int i = 0; i < nsim; ++i) v.push_back(std::stod(l[static_cast<size_t>(3 + (q - 1) * nsim + i)]));
        return v;
    }
    static std::vector<std::string> file_lines_of(const std::string& text) {
        std::vector<std::string> l;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = text.find('\n', pos);
            l.push_back(text.substr(pos, end - pos));
            pos = end == std::string::npos ? text.size() : end + 1;
        }
        return l;
    }
    // Each period's limits are the LO-th and HI-th smallest of its values in the path file;
    // records 3 and 4 are the point forecast the host receives.
    static void limits_are_order_statistics(const Outcome& o, int nsim, int lo, int hi) {
        const std::vector<double> sip = numbers(o.siplim);
        ASSERT_EQ(static_cast<int>(sip.size()), 6 * o.nf + 6);
        ASSERT_EQ(static_cast<int>(file_lines_of(o.fum).size()), 3 + o.nf * nsim);
        for (int q = 1; q <= o.nf; ++q) {
            std::vector<double> v = period(o, q, nsim);
            std::sort(v.begin(), v.end());
            EXPECT_EQ(sip[static_cast<size_t>(6 * (q - 1))], v[static_cast<size_t>(lo - 1)]) << "period " << q;
            EXPECT_EQ(sip[static_cast<size_t>(6 * (q - 1) + 1)], v[static_cast<size_t>(hi - 1)]) << "period " << q;
            EXPECT_EQ(sip[static_cast<size_t>(6 * (q - 1) + 4)], v.front()) << "period " << q;
            EXPECT_EQ(sip[static_cast<size_t>(6 * (q - 1) + 5)], v.back()) << "period " << q;
            EXPECT_NEAR(sip[static_cast<size_t>(6 * (q - 1) + 3)], o.forecasts[static_cast<size_t>(q - 1)], 5e-4)
                << "period " << q;
        }
        EXPECT_EQ(count_of(o.xml, "<SIP name=\"Forecast"), o.nf);
        char count[32];
        std::snprintf(count, sizeof count, "count=\"%5d\"", nsim);
        EXPECT_EQ(count_of(o.xml, count), o.nf);
    }
};

TEST_F(SimulationCall, SeedsRepeatMoveAndAdvanceTheLimits) {
    const Outcome a = call(7743);
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.nf, 12);
    ASSERT_FALSE(a.siplim.empty());
    EXPECT_NE(a.report.find(" PROCEEDING WITH SIMULATION:  500"), std::string::npos);
    limits_are_order_statistics(a, 500, 13, 487);

    // The bootstrap follows the residuals' own distribution: each period's half-widths, in
    // units of the period's inflation factor, lie within 10 % of the 0.974 and 0.026 quantiles
    // of the residuals the call returns (from observation 2 on, after the AR(1)'s first),
    // centred on their mean within the limits' central 95 % as the shocks are. R 4.2 on those
    // residuals r (RESIDUALS(1..144) of this call):
    //   c <- r[2:144] - mean(r[2:144], trim = 0.025)
    //   c(quantile(c, 0.974), -quantile(c, 0.026), sd(c))
    // gives 1.6737557859 1.3951791150 0.9333083627. Uniform residuals give narrower limits
    // than the psi weights' normal ones.
    EXPECT_EQ(a.residuals[0], 0.0);
    double mean = 0.0, ss = 0.0;
    for (int t = 1; t < 144; ++t) mean += a.residuals[static_cast<size_t>(t)] / 143.0;
    for (int t = 1; t < 144; ++t) ss += std::pow(a.residuals[static_cast<size_t>(t)] - mean, 2);
    ASSERT_NEAR(std::sqrt(ss / 142.0), 0.9333083627, 1e-6) << "not the residuals the reference was taken from";
    const std::vector<double> s = numbers(a.siplim);
    for (int q = 1; q <= a.nf; ++q) {
        const double f = a.foremul[static_cast<size_t>(q - 1)], F = s[static_cast<size_t>(6 * (q - 1) + 3)];
        const double up = (s[static_cast<size_t>(6 * (q - 1) + 1)] - F) / f, down = (F - s[static_cast<size_t>(6 * (q - 1))]) / f;
        EXPECT_NEAR(up, 1.6737557859, 0.1 * 1.6737557859) << "period " << q;
        EXPECT_NEAR(down, 1.3951791150, 0.1 * 1.3951791150) << "period " << q;
    }

    // The same seed: every result byte for byte.
    const Outcome b = call(7743);
    EXPECT_EQ(b.forecasts, a.forecasts);
    EXPECT_EQ(b.siplim, a.siplim);
    EXPECT_EQ(b.fum, a.fum);
    EXPECT_EQ(b.xml, a.xml);

    // No seed file, the clock at 10:20:30: seed (20 x 30) / 10 + 30 + 7653 = 7743.
    qbx::clock_fix({2024, 5, 17, 10, 20, 30});
    const Outcome c = call(0);
    EXPECT_EQ(numbers(c.seed_file), std::vector<double>{7743.0});
    EXPECT_EQ(c.forecasts, a.forecasts);
    EXPECT_EQ(c.siplim, a.siplim);
    EXPECT_EQ(c.fum, a.fum);
    EXPECT_EQ(c.xml, a.xml);

    // Another seed moves the paths (their order), not the limits: each period's deviates are
    // the normal scores of their ranks, so the limits are the pool's percentiles. It is the seed
    // of a's second period: a's period-2 paths, less the point forecast and divided by the
    // period's inflation factor, are d's period-1 paths treated the same way, path by path.
    const Outcome d = call(7743 + 759);
    ASSERT_EQ(d.code, 0);
    EXPECT_NE(d.fum, a.fum);
    EXPECT_EQ(d.siplim, a.siplim);
    const std::vector<double> sa = numbers(a.siplim), sd = numbers(d.siplim);
    const std::vector<double> a2 = period(a, 2, 500), d1 = period(d, 1, 500);
    ASSERT_GE(a.foremul.size(), 2u);
    for (int i = 0; i < 500; ++i)
        EXPECT_NEAR((a2[static_cast<size_t>(i)] - sa[9]) / a.foremul[1], (d1[static_cast<size_t>(i)] - sd[3]) / d.foremul[0],
                    1e-3)
            << "path " << i + 1;
}

// Mode 1 with 1000 paths at 90 percent: ranks 50 and 950.
TEST_F(SimulationCall, ThousandPathsAtNinetyPercent) {
    const Outcome o = call(12345, 1, "1000\n0\n", "90\n");
    ASSERT_EQ(o.code, 0);
    ASSERT_FALSE(o.siplim.empty());
    limits_are_order_statistics(o, 1000, 50, 950);
}

}  // namespace
