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

#include "records/datset.h"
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

// The standard errors of the final model are those of that model. An annual series of 63
// values (a collection's N2955) under "NOINT.KVP" and seed 12345 ends as a first difference
// with a constant and five pulses, after the stepdown deleted I~P00049 and I~P00037; the
// re-estimate of the smaller model starts at its own least sum of squares, and in units of 10
// it kept the larger model's standard errors (t of the constant -8.26 where its own is
// -7.94). Reference: numpy least squares of the differenced series on a constant and the
// differenced pulses, with sigma^2 = RSS / n (n = 62):
//   X = column_stack([ones(62)] + [diff(eye(63)[t - 1]) for t in (41, 53, 28, 7, 42)])
//   b = lstsq(X, diff(y))[0]; e = diff(y) - X @ b
//   sqrt(diag(e @ e / 62 * inv(X.T @ X)))  ->  6.21568377 39.96125566 34.60746257 ...
TEST_F(RevisionCall, FinalStandardErrorsAreThoseOfTheFinalModel) {
    const std::vector<double> y = {
        5765, 5703, 5742, 5700, 5650, 5592, 5683, 5555, 5502, 5512, 5488, 5432, 5381, 5303, 5236, 5189,
        5113, 5036, 4969, 4961, 4995, 4967, 4959, 4933, 4925, 4913, 4843, 4636, 4730, 4744, 4629, 4474,
        4348, 4248, 4194, 4162, 4010, 3983, 3883, 3874, 3994, 4082, 3975, 3897, 3784, 3803, 3693, 3661,
        3504, 3434, 3454, 3394, 3188, 3188, 3183, 3160, 3174, 3096, 3028, 2891, 2833, 2767, 2707};
    const double constant_se = 6.21568377;
    const struct {
        const char* name;
        double se;
    } pulses[] = {{"I~P00041VALUE", 39.96125566}, {"I~P00053VALUE", 34.60746257}, {"I~P00028VALUE", 34.60746257},
                  {"I~P00007VALUE", 34.60746257}, {"I~P00042VALUE", 39.96125566}};
    for (const double units : {1.0, 10.0}) {
        SCOPED_TRACE(units);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("NOINT.KVP"), "");
        write_file(dir.file("SEED.KVP"), "12345\n");
        std::vector<double> scaled = y;
        for (double& v : scaled) v *= units;
        HostCall h = qbx::testing::monthly_host(scaled);
        h.dataprop[1] = 1;  // annual, from year 1
        h.dataprop[2] = 1;
        h.set_name(1, "VALUE");
        h.mode = 1;
        ASSERT_EQ(h.call(), 0) << h.message();
        const qbx::ImmodelRecord& m = qbx::IMMODEL;
        const qbx::DatsetRecord& d = qbx::DATSET;
        ASSERT_EQ(d.NSERIE, 6);
        ASSERT_EQ(m.ICONST, 1);
        EXPECT_NEAR(m.CONSE, units * constant_se, 1e-5 * units * constant_se);
        for (const auto& p : pulses) {
            int k = 0;
            for (int j = 1; j < d.NSERIE; ++j)
                if (d.SERNAM(j).trim() == p.name) k = j;
            ASSERT_NE(k, 0) << p.name;
            EXPECT_NEAR(m.IM_SE(1, k), units * p.se, 1e-5 * units * p.se) << p.name;
        }
        qbx::testing_hooks::set_call_directory(work.path());
    }
}

}  // namespace
