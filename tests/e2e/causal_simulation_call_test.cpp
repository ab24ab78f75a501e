// Whole calls with simulated limits on a monthly output driven by an input X (144 values
// from 1949/1, tests/fixtures/inputs: y = 10 + 2 x(t - 2) + an AR(1) noise), under the
// isolation profile with the default simulation and a fixed seed: which input types let the
// simulation run and use the input's paths, and how a stochastic input's simulated paths
// move the output's paths against the same call with the input's future values supplied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::fixture_series;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

constexpr int kNob = 144, kNf = 12;

// What one call leaves.
struct Outcome {
    int16_t code = -1;
    std::string report;            // the output's run report and the run log together
    bool siplim = false;           // "SIPLIM.TXT" is left
    std::vector<std::string> fum;  // the output's path file "Y.FUM"
    std::vector<std::string> input_fum;  // the input's path file "X.FUM"
    int delay = -1;                // the input's first numerator lag and its coefficient,
    double omega0 = 0.0;           // as the engine holds them
};

class CausalSimulationCall : public qbx::testing::CallTest {
protected:
    // X of type XTYPE (its 12 future values supplied unless it is stochastic); with PROMOTION
    // also P of type 1 (effect +4 on y, 12 ones in the history and 2 in the future).
    Outcome call(int16_t xtype, bool promotion, bool gorvinme) {
        for (const char* f : {"GORVINME.KVP", "SIPLIM.TXT", "Y.FUM", "X.FUM"}) std::remove(work.file(f).c_str());
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
        write_file(work.file("NOVARCON.KVP"), "");
        write_file(work.file("NOINT.KVP"), "");
        write_file(work.file("CONVERGE.KVP"), "100\n1e-10\n1e-10\n");
        write_file(work.file("SEED.KVP"), "7743\n");
        if (gorvinme) write_file(work.file("GORVINME.KVP"), "");

        const std::vector<double> x = fixture_series("inputs", "x"), xf = fixture_series("inputs", "xf");
        const std::vector<double> y = fixture_series("inputs", promotion ? "yp" : "y");
        const std::vector<double> p = fixture_series("inputs", "p");
        HostCall h;
        const int16_t ns = promotion ? 3 : 2;
        const bool supplied = xtype != 0 || promotion;
        const int16_t props[QBX_DATAPROP_LEN] = {ns, 12, 1949, 1, kNob, static_cast<int16_t>(supplied ? kNf : 0), 0, kNf};
        std::memcpy(h.dataprop, props, sizeof props);
        h.mode = 0;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        int slot = 0;
        std::size_t fut = 0;
        const auto input = [&](const char* name, int16_t type, const std::vector<double>& hist, const double* future) {
            h.set_name(slot + 1, name);
            h.datatype[static_cast<std::size_t>(slot)] = type;
            std::copy(hist.begin(), hist.begin() + kNob, h.histdata.begin() + slot * kNob);
            if (type != 0)
                for (int t = 0; t < kNf; ++t) h.futdata[fut++] = future[t];
            ++slot;
        };
        input("X", xtype, x, xf.data());
        if (promotion) input("P", 1, p, p.data() + kNob);
        h.set_name(slot + 1, "Y");
        std::copy(y.begin(), y.end(), h.histdata.begin() + slot * kNob);

        Outcome o;
        o.code = h.call();
        o.report = read_file(work.file("DETAILS.HTM")) + read_file(work.file("QUORBEX.TXT"));
        o.siplim = exists("SIPLIM.TXT");
        o.fum = file_lines(work.file("Y.FUM"));
        o.input_fum = file_lines(work.file("X.FUM"));
        // X has no denominator: its first coefficient is the numerator's first.
        const qbx::testing::OutputModel m = qbx::testing::held_output_model(1);
        if (m.nden == 0 && !m.lag.empty()) {
            o.delay = m.lag[0];
            o.omega0 = m.par[0];
        }
        return o;
    }
};

// Which inputs let the simulation run and which move the output's paths: mixed stochastic
// and supplied inputs keep it off (only the switch file lets them mix), and a supplied input
// runs without its paths.
TEST_F(CausalSimulationCall, InputTypesDecideTheSimulationAndItsPredictors) {
    struct Case {
        const char* what;
        int16_t xtype;
        bool promotion, gorvinme;
        bool simulation, predictor;
    };
    for (const Case& c : std::vector<Case>{{"stochastic X", 0, false, false, true, true},
                                           {"stochastic X, supplied P", 0, true, false, false, false},
                                           {"the same with the switch file", 0, true, true, true, true},
                                           {"supplied X", 2, false, false, true, false}}) {
        SCOPED_TRACE(c.what);
        const Outcome o = call(c.xtype, c.promotion, c.gorvinme);
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(o.report.find(" PROCEEDING WITH SIMULATION:") != std::string::npos, c.simulation);
        EXPECT_EQ(o.report.find("* USING SIM PREDICTOR FOR X") != std::string::npos, c.predictor);
        EXPECT_EQ(o.siplim, c.simulation);
    }
}

// The output's paths with X stochastic less those with X's future values C supplied: 0 in
// the periods before the input's delay d reaches the horizon, and in period d + 1
// omega0 (x - C(1)) for the value x of X's path NSIM + 1 - i in period 1 and X's first
// numerator coefficient omega0. So the regression of those differences on x - C(1) (R's
// lm(d ~ u) computes the same sums) has slope omega0 and fits exactly. The later periods
// are left out: there the point forecasts carry X's forecast rows through the lagged output,
// which the paths' correction does not.
TEST_F(CausalSimulationCall, StochasticInputsPathsMoveTheOutputsPaths) {
    const Outcome sup = call(2, false, false);
    ASSERT_EQ(sup.code, 0);
    const Outcome sto = call(0, false, false);
    ASSERT_EQ(sto.code, 0);
    ASSERT_EQ(sup.delay, sto.delay) << "the same model either way";
    EXPECT_NEAR(sup.omega0, sto.omega0, 1e-12 * std::fabs(sto.omega0));
    const int d = sto.delay;
    ASSERT_GE(d, 0);
    ASSERT_LT(d, kNf);
    ASSERT_GE(sto.fum.size(), 3u);
    ASSERT_EQ(sto.fum.size(), sup.fum.size());
    const int nsim = std::stoi(sto.fum[1]);
    ASSERT_GE(nsim, 2);
    ASSERT_EQ(std::stoi(sto.fum[2]), kNf);
    ASSERT_EQ(static_cast<int>(sto.input_fum.size()), 3 + kNf * nsim);
    const double c = fixture_series("inputs", "xf")[0];
    const auto value = [nsim](const std::vector<std::string>& f, int q, int i) {
        return std::stod(f[static_cast<std::size_t>(3 + (q - 1) * nsim + i - 1)]);
    };
    for (int q = 1; q <= d; ++q)
        for (int i = 1; i <= nsim; ++i)
            ASSERT_EQ(value(sto.fum, q, i), value(sup.fum, q, i)) << "period " << q << " path " << i;

    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (int i = 1; i <= nsim; ++i) {
        const double u = value(sto.input_fum, 1, nsim + 1 - i) - c;
        const double v = value(sto.fum, d + 1, i) - value(sup.fum, d + 1, i);
        sx += u;
        sy += v;
        sxx += u * u;
        sxy += u * v;
        syy += v * v;
    }
    const double n = nsim;
    const double cxx = sxx - sx * sx / n, cxy = sxy - sx * sy / n, cyy = syy - sy * sy / n;
    EXPECT_NEAR(cxy / cxx, sto.omega0, 1e-9 * std::fabs(sto.omega0));
    EXPECT_LT(1.0 - cxy * cxy / (cxx * cyy), 1e-12);
}

}  // namespace
