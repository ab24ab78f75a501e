// The all-inputs regression against R's lm.
#include <gtest/gtest.h>

#include <cmath>

#include "estimation/regression_fit.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/work_areas.h"
#include "test_support.h"

namespace qbx {
namespace {

// y = 2 + 3 sin(t) + 0.5 cos(3t), t = 1..20, on the input sin(t). Reference (R):
//   t <- 1:20; x <- sin(t); y <- 2 + 3*x + cos(3*t)*0.5; f <- lm(y ~ x); coef(f)
//   X <- cbind(1, x); se <- sqrt(diag(solve(t(X) %*% X)) * sum(resid(f)^2) / 20)
//   abs(coef(f) / se)
// The estimation's variance is SS / n, hence the divisor 20.
class RegressionFitTest : public testing::EngineTest {};

TEST_F(RegressionFitTest, TheRegressionMatchesLeastSquares) {
    DatsetRecord& d = DATSET;
    d.NOB = 20;
    d.NSERIE = 2;
    d.ITYPE(0) = 1;
    d.ITYPE(1) = 1;
    d.IPERD = 1;
    for (int32_t t = 1; t <= 20; ++t) {
        DATVAL.X(t, 1) = std::sin(t);
        DATVAL.X(t, 2) = 2.0 + 3.0 * std::sin(t) + 0.5 * std::cos(3.0 * t);
    }
    RUNCTL.IEST = 0;
    RUNCTL.IEST2 = 1;
    RUNCTL.PCTSS = 1e-10;
    RUNCTL.PCTPAR = 1e-10;
    // A structure the regression replaces: a second coefficient on the input.
    IMMODEL.IM_NF(2, 1) = 1;
    IMMODEL.IM_NPF(1, 1) = 2;
    IMMODEL.IM_LAG(2, 1) = 1;
    OLW();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.IEST, 1);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 1);
    EXPECT_NEAR(IMMODEL.CONVAL, 1.97722447606, 1e-6);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), 2.96193565138, 1e-6);
    EXPECT_NEAR(RWORK(RW_COV), 26.5553598205, 1e-3);
    EXPECT_NEAR(RWORK(RW_COV + 1), 28.5440017908, 1e-3);
}

}  // namespace
}  // namespace qbx
