// Regression-only fits: the estimates and t-ratios against R's lm, the structure they give
// the model, the zero standard error that gives no ratio, and the printed variant's dummies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estimation/regression_fits.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr int32_t NOB = 30;

class RegressionFitTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        RUNCTL.IEST2 = 1;
        MAKEBJ1B();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
    }
    // Inputs X1 = sin t and X2 = 1 at every 7th row, output y (tests/fixtures/regression_fits/
    // make_reference.R), in X and in the raw copy; EXACT: y an exact combination of them.
    static void data(int32_t nob = NOB, bool exact = false) {
        DatsetRecord& d = DATSET;
        d.NSERIE = 3;
        d.NOB = nob;
        d.IPERD = 7;
        d.ITYPE(0) = 2;
        d.ITYPE(1) = 1;
        d.ITYPE(2) = 1;
        d.SERNAM(1) = "X1";
        d.SERNAM(2) = "X2";
        d.SERNAM(3) = "SALES";
        for (int32_t t = 1; t <= nob; ++t) {
            const double x1 = std::sin(t), x2 = t % 7 == 0 ? 1.0 : 0.0;
            DATVAL.X(t, 1) = x1;
            DATVAL.X(t, 2) = x2;
            DATVAL.X(t, 3) = exact ? 3.0 + 2.0 * x1 - 1.0 * x2 : 5 + 2 * x1 - 3 * x2 + 0.5 * std::cos(2.3 * t);
        }
        for (int32_t k = 1; k <= 3; ++k)
            for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW((k - 1) * nob + t) = DATVAL.X(t, k);
    }
};

TEST_F(RegressionFitTest, RatiosAgreeWithTheLinearModel) {
    data();
    // What an earlier stage left in the slots and the work areas does not count.
    IMMODEL.IM_NF(1, 1) = 1;
    IMMODEL.IM_NPF(1, 1) = 2;
    IMMODEL.IM_LAG(2, 1) = 3;
    IMMODEL.IM_PWR(1, 1) = 0.5;
    IWORK(7) = 9;
    OLW();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IWORK(7), 0);
    EXPECT_EQ(RUNCTL.IEST, 1);
    // Coefficients and |b/s| with s from sigma^2 = SS/n, by lm (make_reference.R).
    const double beta[] = {5.0099298545572468, 1.9893707435100825, -3.0773534174728909};
    const double tval[] = {71.779618017310497, 20.644044387890681, 15.085683082298781};
    for (int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(RWORK(RW_BETA + i - 1), beta[i - 1], 1e-6);
        EXPECT_NEAR(RWORK(RW_COV + i - 1), tval[i - 1], 1e-4 * tval[i - 1]);
    }
    // The estimates stand in the model too, each input a single lag-0 coefficient.
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_NEAR(IMMODEL.CONVAL, beta[0], 1e-6);
    for (int32_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(IMMODEL.IM_NF(1, k), 0);
        EXPECT_EQ(IMMODEL.IM_NF(2, k), 1);
        EXPECT_EQ(IMMODEL.IM_NPF(1, k), 1);
        EXPECT_EQ(IMMODEL.IM_LAG(1, k), 0);
        EXPECT_EQ(IMMODEL.IM_PWR(k, 1), 1.0);
        EXPECT_NEAR(IMMODEL.IM_PAR(1, k), beta[k], 1e-6);
        EXPECT_NEAR(std::fabs(IMMODEL.IM_PAR(1, k)) / IMMODEL.IM_SE(1, k), tval[k], 1e-4 * tval[k]);
    }
}

TEST_F(RegressionFitTest, OutputAloneGivesTheConstantOnly) {
    data();
    DATSET.NSERIE = 1;
    DATSET.ITYPE(0) = 0;
    for (int32_t t = 1; t <= NOB; ++t) DATVAL.X(t, 1) = DATVAL.X(t, 3);
    OLW();
    ASSERT_EQ(IER, 0);
    double mean = 0.0;
    for (int32_t t = 1; t <= NOB; ++t) mean += DATVAL.X(t, 1) / NOB;
    EXPECT_NEAR(RWORK(RW_BETA), mean, 1e-6);
    EXPECT_GT(RWORK(RW_COV), 0.0);
    EXPECT_EQ(RWORK(RW_COV + 1), 0.0);  // nothing beyond the one parameter
}

TEST(RegressionFitRatio, ZeroOrMissingStandardErrorGivesNoRatio) {
    // A standard error of 0 (no variance left, or no covariance step) or not a number gives
    // the ratio 0, never an infinite one that would keep a dummy on no evidence.
    struct Case {
        double b, s, want;
    };
    const Case cases[] = {{-3.0, 1.5, 2.0}, {2.0, 0.0, 0.0}, {0.0, 0.0, 0.0},
                          {2.0, std::nan(""), 0.0}, {1e300, 1e-300, 0.0}};
    for (const Case& c : cases) EXPECT_EQ(t_ratio(c.b, c.s), c.want) << c.b << " / " << c.s;
}

TEST_F(RegressionFitTest, PrintedFitAddsItsDummyAndRestoresTheData) {
    // Dummies over 10 observations: a pulse, a step and a periodic indicator; POS 0 adds none
    // and comes back as 1.
    struct Case {
        int32_t kind, pos;
        std::vector<int32_t> ones;
    };
    const Case cases[] = {{1, 4, {4}}, {2, 7, {7, 8, 9, 10}}, {3, 4, {4, 8}}, {1, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.pos);
        SetUp();
        data(10);
        const double y5 = DATVAL.X(5, 3);
        int32_t pos = c.pos;
        double t2 = -1.0, sos = 0.0;
        // Keep the dummy in view: no save and no restore under switch 86.
        ITRIGGER(SW_ECM) = 1;
        OLS(c.kind, pos, t2, sos);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(pos, c.pos == 0 ? 1 : c.pos);
        if (c.pos == 0) {
            EXPECT_EQ(DATSET.NSERIE, 3);
        } else {
            ASSERT_EQ(DATSET.NSERIE, 4);
            EXPECT_EQ(DATSET.ITYPE(3), 1);
            EXPECT_EQ(DATSET.ITYPE(4), 0);
            EXPECT_EQ(DATSET.SERNAM(4).trim(), "SALES");
            EXPECT_EQ(DATVAL.X(5, 4), y5);
            for (int32_t t = 1; t <= 10; ++t)
                EXPECT_EQ(DATVAL.X(t, 3), std::count(c.ones.begin(), c.ones.end(), t) ? 1.0 : 0.0) << t;
        }
        EXPECT_GT(sos, 0.0);
        EXPECT_LT(sos, 1e100);
        EXPECT_TRUE(std::isfinite(t2));
        EXPECT_GE(t2, 0.0);
        EXPECT_EQ(RUNCTL.MAXIT, 5);  // set to 100, then the estimation's own limit
        // With the data set saved it comes back without the dummy.
        SetUp();
        data(10);
        const double y5_saved = DATVAL.X(5, 3);
        pos = c.pos;
        OLS(c.kind, pos, t2, sos);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, 3);
        EXPECT_EQ(DATVAL.X(5, 3), y5_saved);
    }
}

TEST_F(RegressionFitTest, PrintedFitRefusesADummyBeyondTheSeriesCapacity) {
    data();
    DATSET.NSERIE = MAXSER;
    int32_t pos = 3;
    double t2 = -1.0, sos = 0.0;
    OLS(1, pos, t2, sos);
    EXPECT_EQ(IER, 1051);
    EXPECT_EQ(DATSET.NSERIE, MAXSER);
    EXPECT_EQ(t2, 0.0);
}

}  // namespace
}  // namespace qbx
