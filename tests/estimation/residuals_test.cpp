// Residuals of the current model: the coefficient modes, the groups of the sample and the
// flags that make one group of them, the stop file, and the group count on the road the
// entry point takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "estimation/residuals.h"
#include "foundation/model_filter.h"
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

// An estimation holds its inputs and takes its derivatives one coefficient at a time
// (EFFIT_moved from the second on), then a step that moves them all: the filter then takes
// what it kept (the output part, the residuals before and, without noise terms, after what a
// moved input reaches) and forms the rest in its fast loops. Every call must give the
// residuals that the same vector gives in a call of its own, outside any estimation, to the
// last bit, on models of every shape the estimation meets, with each coefficient moved in
// turn at two points of an estimation.
TEST_F(ResidualsTest, HeldDerivativesAreTheResidualsOfACallOfTheirOwnBitForBit) {
    using testing::ModelFactor;
    struct Slot {
        std::vector<int32_t> dlags;
        std::vector<ModelFactor> den, num;
    };
    const struct {
        const char* what;
        std::vector<Slot> slots;  // the output slot last
    } models[] = {
        {"seasonal autoregression without noise terms, with interventions",
         {{{}, {}, {{{0}, {-43.5}}}},                        // a pulse
          {{}, {}, {{{0}, {15.3}}}},                         // a level shift
          {{}, {}, {{{0}, {4.2}}}},                          // a seasonal pulse
          {{1, 12}, {{{1}, {0.35}}, {{12}, {-0.2}}}, {}}}},  // the output
        {"multiplicative seasonal noise with interventions",
         {{{}, {}, {{{0}, {-43.5}}}},
          {{}, {}, {{{0}, {15.3}}}},
          {{}, {}, {{{0}, {4.2}}}},
          {{1, 12}, {{{1}, {0.3}}}, {{{1}, {0.4}}, {{12}, {0.6}}}}}},
        {"rational transfer functions",
         {{{}, {{{1}, {0.5}}}, {{{0, 1}, {3.0, 0.2}}}},          // the regressor
          {{}, {{{1, 2}, {0.6, -0.2}}}, {{{2, 3}, {1.5, -0.25}}}},  // a delayed pulse response
          {{}, {}, {{{0}, {2.0}}}},
          {{12}, {{{1}, {0.2}}}, {{{1}, {0.3}}}}}},
        {"rational transfer function without noise terms",
         {{{}, {{{1}, {0.5}}}, {{{0, 1}, {3.0, 0.2}}}},
          {{}, {}, {{{0}, {15.3}}}},
          {{}, {{{1}, {0.4}}}, {{{0}, {2.0}}}},
          {{1}, {{{1}, {0.45}}}, {}}}},
    };
    constexpr int32_t nob = 72;
    for (const auto& model : models) {
        for (const int32_t iconst : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << model.what << ", constant " << iconst);
            const int32_t ns = static_cast<int32_t>(model.slots.size());
            DATSET.NSERIE = ns;
            DATSET.NOB = nob;
            for (int32_t k = 1; k <= ns; ++k) {
                const Slot& s = model.slots[static_cast<std::size_t>(k - 1)];
                testing::set_model_slot(k, s.dlags, s.den, s.num);
            }
            IMMODEL.ICONST = iconst;
            IMMODEL.CONVAL = 1.5;
            for (int32_t t = 1; t <= nob; ++t) {
                DATVAL.X(t, 1) = t == 30 ? 1.0 : 0.0;                        // a pulse
                DATVAL.X(t, 2) = t >= 45 ? 1.0 : 0.0;                        // a level shift
                DATVAL.X(t, 3) = t >= 7 && (t - 7) % 12 == 0 ? 1.0 : 0.0;  // a seasonal pulse
                DATVAL.X(t, ns) = 100.0 + 0.8 * t + 9.0 * ((t * 5) % 12 < 4) + 0.3 * ((t * 7) % 11);
            }
            if (model.slots[0].den.size() > 0)
                for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, 1) = 2.0 + ((t * 3) % 7) * 0.5;  // a regressor
            std::vector<double> b(150, 0.0), s(150, 0.0);
            run(2, b, s);  // the model's coefficients into the vector
            ASSERT_EQ(IER, 0);
            const int32_t np_model = np;
            // The vectors of the calls: at each of two points, the point itself, then each
            // coefficient moved by 1 % in turn (0: the whole vector; j: coefficient j moved).
            std::vector<std::pair<int32_t, std::vector<double>>> calls;
            std::vector<double> point = b;
            for (int32_t round = 0; round < 2; ++round) {
                calls.emplace_back(0, point);
                for (int32_t j = 1; j <= np_model; ++j) {
                    std::vector<double> v = point;
                    v[static_cast<std::size_t>(j - 1)] *= 1.01;
                    calls.emplace_back(j, v);
                }
                for (int32_t j = 0; j < np_model; ++j) point[static_cast<std::size_t>(j)] *= 0.97;  // a step
            }
            // The residuals of each vector in a call of its own.
            std::vector<std::vector<double>> own;
            for (auto& [j, v] : calls) {
                run(1, v, s);
                ASSERT_EQ(IER, 0);
                own.push_back(e);
            }
            const HeldFilterInputs held;
            for (std::size_t c = 0; c < calls.size(); ++c) {
                auto& [j, v] = calls[c];
                SCOPED_TRACE(::testing::Message() << "call " << c << ", coefficient " << j);
                e.assign(MAXROW, -77.0);
                if (j <= 1)
                    run(1, v, s);
                else
                    EFFIT_moved(vec(v), j - 1, j, j > 2 ? 1 : 0, ns, vec(e), n, np);
                ASSERT_EQ(IER, 0);
                EXPECT_EQ(np, np_model);
                EXPECT_EQ(std::memcmp(e.data(), own[c].data(), nob * sizeof(double)), 0);
            }
        }
    }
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
