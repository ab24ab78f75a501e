// Residuals of the current model: the coefficient modes, the groups of the sample and the
// flags that make one group of them, the stop file, and the group count on the road the
// entry point takes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "estimation/residuals.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/configuration.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/msexout.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/work_areas.h"
#include "run/first_pass.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

FVec<double> vec(std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); }

// One output series with a constant, an AR(1) and an MA(1) factor:
//     (1 - phi B) Y(t) = c + (1 - theta B) a(t),
// so a(t) = Y(t) - phi Y(t-1) - c + theta a(t-1), one observation lost at the start.
class ResidualsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RUNCTL.IEST2 = 1;
        set_data(10);
        ImmodelRecord& m = IMMODEL;
        m.ICONST = 1;
        m.CONVAL = kC;
        m.IM_NF(1, 1) = 1, m.IM_NF(2, 1) = 1;
        m.IM_NPF(1, 1) = 1, m.IM_NPF(2, 1) = 1;
        m.IM_LAG(1, 1) = 1, m.IM_PAR(1, 1) = kPhi;
        m.IM_LAG(2, 1) = 1, m.IM_PAR(2, 1) = kTheta;
        e.assign(MAXROW, -77.0);
    }
    static void set_data(int32_t nob) {
        DATSET.NSERIE = 1;
        DATSET.NOB = nob;
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, 1) = 10.0 + 3.0 * ((7 * t) % 5) - 0.25 * t;
    }
    // The residuals written out directly: the recursion restarted at the start of every
    // range from a residual of 0 before it, and 0 outside the ranges.
    std::vector<double> expected(int32_t nob, const std::vector<std::pair<int, int>>& ranges,
                                 double phi = kPhi, double theta = kTheta, double c = kC) const {
        std::vector<double> want(nob + 1, 0.0);
        for (auto [t1, t2] : ranges) {
            for (int t = t1; t <= t2; ++t) {
                const double prev_y = t > 1 ? DATVAL.X(t - 1, 1) : 0.0;
                want[t] = DATVAL.X(t, 1) - phi * prev_y - c + theta * want[t - 1];
            }
        }
        return want;
    }
    void run(int32_t mode, std::vector<double>& b, std::vector<double>& s) {
        EFFIT(mode, vec(b), vec(s), DATSET.NSERIE, vec(e), n, np);
    }

    static constexpr double kPhi = 0.5, kTheta = 0.4, kC = 2.0;
    std::vector<double> e;
    int32_t n = -1, np = -1;
};

TEST_F(ResidualsTest, ModesExchangeTheVectorAndTheModel) {
    std::vector<double> b(150, 0.0), s(150, 0.0);

    // Mode 2: the model's coefficients into the vector (constant first) and used.
    run(2, b, s);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(np, 3);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(MSEXOUT.MLOST, 1);
    EXPECT_EQ(b[0], kC);
    EXPECT_EQ(b[1], kPhi);
    EXPECT_EQ(b[2], kTheta);
    std::vector<double> want = expected(10, {{2, 10}});
    for (int t = 1; t <= 10; ++t) EXPECT_NEAR(e[t - 1], want[t], 1e-13) << t;
    EXPECT_EQ(e[10], -77.0);  // nothing written beyond NOB
    EXPECT_EQ(TRACESTK.TRNAME(1), "EFFIT");
    EXPECT_EQ(TRACESTK.ITDEP, 0);

    // Mode 1: the vector's coefficients (the constant too); the model is left alone.
    b = {1.0, 0.2, -0.3};
    run(1, b, s);
    ASSERT_EQ(IER, 0);
    want = expected(10, {{2, 10}}, 0.2, -0.3, 1.0);
    for (int t = 1; t <= 10; ++t) EXPECT_NEAR(e[t - 1], want[t], 1e-13) << t;
    EXPECT_EQ(IMMODEL.CONVAL, kC);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), kPhi);

    // Mode 0: the model's coefficients, the vector untouched.
    run(0, b, s);
    want = expected(10, {{2, 10}});
    for (int t = 1; t <= 10; ++t) EXPECT_NEAR(e[t - 1], want[t], 1e-13) << t;
    EXPECT_EQ(b[0], 1.0);

    // Mode 3: vector and standard errors into the model, and used.
    s = {0.1, 0.02, 0.03};
    run(3, b, s);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.CONVAL, 1.0);
    EXPECT_EQ(IMMODEL.CONSE, 0.1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.2);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.02);
    EXPECT_EQ(IMMODEL.IM_PAR(2, 1), -0.3);
    EXPECT_EQ(IMMODEL.IM_SE(2, 1), 0.03);
    want = expected(10, {{2, 10}}, 0.2, -0.3, 1.0);
    for (int t = 1; t <= 10; ++t) EXPECT_NEAR(e[t - 1], want[t], 1e-13) << t;
}

// Groups of NOB / G observations, each losing MLOST = 1 at its start and filtered from a
// residual of 0 before it; the observations after the last group stay 0, yet n counts them.
// Either run flag gives the one-group result; no group at all filters nothing.
TEST_F(ResidualsTest, GroupsOfTheSample) {
    const struct {
        const char* what;
        int32_t nob, groups, idefrun, baseline;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {"one group", 10, 1, 0, 0, {{2, 10}}},
        {"three groups, one left over", 10, 3, 0, 0, {{2, 3}, {5, 6}, {8, 9}}},
        {"two groups", 10, 2, 0, 0, {{2, 5}, {7, 10}}},
        {"three groups, default run", 10, 3, 1, 0, {{2, 10}}},
        {"three groups, input baseline", 10, 3, 0, 1, {{2, 10}}},
        {"more groups than observations", 4, 5, 0, 0, {}},
        {"no group", 10, 0, 0, 0, {}},
    };
    std::vector<double> b, s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_data(c.nob);
        RUNCTL.IEST2 = c.groups;
        RUNCTL.IDEFRUN = c.idefrun;
        RUNCTL.DOITAFLAG = c.baseline;
        e.assign(MAXROW, -77.0);
        run(0, b, s);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(n, c.nob - 1);
        EXPECT_EQ(np, 3);
        const std::vector<double> want = expected(c.nob, c.ranges);
        for (int t = 1; t <= c.nob; ++t) EXPECT_NEAR(e[t - 1], want[t], 1e-13) << "t = " << t;
    }
}

// More observations lost than there are: n is not positive, and no residual enters a sum
// from IAAPTR = NOB - n + 1 onwards.
TEST_F(ResidualsTest, ObservationCountBelowTheLostOnes) {
    set_data(3);
    IMMODEL.IM_ND(1) = 1, IMMODEL.IM_DLAG(1, 1) = 4;  // (1 - B**4) (1 - 0.5 B): 5 lost
    std::vector<double> b, s;
    run(0, b, s);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(MSEXOUT.MLOST, 5);
    EXPECT_EQ(n, -2);
    EXPECT_GT(DATSET.NOB - n + 1, DATSET.NOB);
}

TEST_F(ResidualsTest, StopFileLeavesEverythingAsItWas) {
    testing::write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    std::vector<double> b, s;
    run(0, b, s);
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(np, -1);
    for (int t = 1; t <= 10; ++t) EXPECT_EQ(e[t - 1], -77.0);
}

// The group count on the entry point's road: the records reset at the call start (which
// clears the settings), the first-pass initialisation and the configuration defaults leave
// one group, so the residuals of the model are computed, not left at zero.
TEST(ResidualsOnTheRoad, TheGroupCountIsPresetAndResidualsAreComputed) {
    testing::TempDir dir;
    reset_all_records();
    io_set_workdir(dir.path());
    ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
    EXPECT_EQ(RUNCTL.IEST2, 0);  // cleared by the reset
    MODE = 1;
    MODEIN = 1;
    RUNCTL.IEST2 = 0;
    ESTSKIP = 1;
    INIT(HOSTARGS);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.IEST2, 1);
    EXPECT_EQ(ESTSKIP, 0);
    EXPECT_EQ(IAAPTR, 0);

    DATSET.NSERIE = 1;
    DATSET.NOB = 24;
    DATSET.IPERD = 12;
    for (int t = 1; t <= 24; ++t) DATVAL.X(t, 1) = 5.0 + (t % 3);
    RUNCTL.IEST2 = 0;
    GCONF(1, 1);  // no settings file: the defaults
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.IEST2, 1);

    IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
    IMMODEL.IM_LAG(1, 1) = 1, IMMODEL.IM_PAR(1, 1) = 0.3;
    std::vector<double> b, s, e(MAXROW, 0.0);
    int32_t n = 0, np = 0;
    EFFIT(0, vec(b), vec(s), 1, vec(e), n, np);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(n, 23);
    int nonzero = 0;
    for (int t = 2; t <= 24; ++t) nonzero += e[t - 1] != 0.0;
    EXPECT_EQ(nonzero, 23);
    io_close_all();
}

}  // namespace
}  // namespace qbx
