// Whole calls whose identified model the revision changes, under the first-forecast profile
// (with "NOINT.KVP" and "CONVERGE.KVP"): white noise keeps its constant alone, and an AR(1)
// of 0.98 ends as a first difference without an autoregressive coefficient near 1. Adding
// the debug switch file "SNOOP.KVP", which turns report switches on, changes nothing the
// host receives. The series are those of tests/fixtures/identification/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::HostCall;
using qbx::testing::TempDir;
using qbx::testing::write_file;

// What the host receives, and the model the engine holds at the end of the call.
struct Result {
    int16_t iresult = -1;
    std::vector<double> forecasts, fit, residuals, statistics;
    std::vector<char> modlines;
    int nd = 0, nfactors = 0, iconst = 0;
    std::vector<int> dlag;
    std::vector<double> par;
};

class RevisionCall : public CallTest {
protected:
    // One call on series Y named NAME in directory DIR, with the debug switch when SNOOP.
    Result call(const std::vector<double>& y, const std::string& name, const TempDir& dir, bool snoop) {
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_first_forecast_profile(dir.path(), "REVISION CHECK", true);
        if (snoop) write_file(dir.file("SNOOP.KVP"), "");
        HostCall h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.set_name(1, name);
        Result r;
        r.iresult = h.call();
        const int n = static_cast<int>(y.size());
        r.forecasts.assign(h.forecasts.begin(), h.forecasts.begin() + 3 * h.modelp[0]);
        r.fit.assign(h.fit.begin(), h.fit.begin() + n);
        r.residuals.assign(h.residuals.begin(), h.residuals.begin() + n);
        r.statistics = h.statistics;
        r.modlines = h.modlines;
        const qbx::ImmodelRecord& m = qbx::IMMODEL;
        r.nd = m.IM_ND(1);
        for (int i = 1; i <= r.nd; ++i) r.dlag.push_back(m.IM_DLAG(i, 1));
        r.nfactors = m.IM_NF(1, 1) + m.IM_NF(2, 1);
        int np = 0;
        for (int f = 1; f <= r.nfactors; ++f) np += m.IM_NPF(f, 1);
        for (int i = 1; i <= np; ++i) r.par.push_back(m.IM_PAR(i, 1));
        r.iconst = m.ICONST;
        qbx::testing_hooks::set_call_directory(work.path());
        return r;
    }
    TempDir debug;
};

TEST_F(RevisionCall, RevisedModelsAndTheDebugSwitch) {
    for (const char* name : {"wn", "ar98", "air"}) {
        SCOPED_TRACE(name);
        const std::vector<double> y = qbx::testing::identification_fixture(name);
        ASSERT_EQ(y.size(), 144u);
        const Result plain = call(y, name, work, false);
        ASSERT_EQ(plain.iresult, 0);
        const Result snooped = call(y, name, debug, true);
        ASSERT_EQ(snooped.iresult, 0);
        // Bit for bit the same answer to the host.
        EXPECT_EQ(snooped.forecasts, plain.forecasts);
        EXPECT_EQ(snooped.fit, plain.fit);
        EXPECT_EQ(snooped.residuals, plain.residuals);
        EXPECT_EQ(snooped.statistics, plain.statistics);
        EXPECT_EQ(snooped.modlines, plain.modlines);
        EXPECT_EQ(snooped.dlag, plain.dlag);
        EXPECT_EQ(snooped.par, plain.par);

        if (std::string(name) == "wn") {
            // The coefficients identification found in white noise do not survive the
            // stepdown: the constant alone, at the mean.
            EXPECT_EQ(plain.nd, 0);
            EXPECT_EQ(plain.nfactors, 0);
            EXPECT_EQ(plain.iconst, 1);
            double mean = 0.0;
            for (double v : y) mean += v / 144.0;
            EXPECT_NEAR(plain.forecasts[0], mean, 1e-3);
        } else if (std::string(name) == "ar98") {
            // A first difference and no autoregressive coefficient near the unit root.
            EXPECT_EQ(plain.dlag, std::vector<int>{1});
            for (double p : plain.par) EXPECT_LT(std::fabs(p), 0.95);
        }
    }
}

}  // namespace
