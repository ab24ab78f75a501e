// Nonlinear least squares against independent fits: the airline model on the log passengers
// (R's conditional least squares), simulated AR(1) and transfer-function data (the true
// values within two standard errors), the set-up rules and the edge cases, and the mends:
// a singular normal matrix marks the dependent parameter's standard error, the covariance step does not depend on
// the scale of the data, an explosive trial is a failed trial.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/model_filter.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

using testing::read_airline;

// A fixed-seed generator of standard normal values (a linear congruential generator and the
// Box-Muller transform), so the simulated series are the same on every machine.
class Normal {
public:
    explicit Normal(uint32_t seed) : s_(seed) {}
    double operator()() {
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    double uniform() {
        s_ = s_ * 1664525u + 1013904223u;
        return (static_cast<double>(s_ >> 8) + 0.5) / 16777216.0;
    }
    uint32_t s_;
};

// What an estimation ends with, for comparing two ways of making it: its code, its iteration
// count and its results laid end to end (estimates, standard errors, covariances, ..., sums).
struct EstimationOutcome {
    std::vector<double> values;
    int32_t ier, m;
};

// FIRST must have iterated without error; SECOND must end with the same code, the same count
// and the same results to the last bit.
void expect_same_estimation(const EstimationOutcome& first, const EstimationOutcome& second) {
    ASSERT_EQ(first.ier, 0);
    EXPECT_GT(first.m, 1);  // it iterated
    EXPECT_EQ(second.ier, first.ier);
    EXPECT_EQ(second.m, first.m);
    ASSERT_EQ(second.values.size(), first.values.size());
    EXPECT_EQ(std::memcmp(second.values.data(), first.values.data(), first.values.size() * sizeof(double)), 0);
}

// The estimation as its callers make it: the start values copied out of the model with their
// residuals and sum of squares, then ESTNLS on the fixed places of RWORK with YW as the
// residual array.
class NlsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RUNCTL.IEST2 = 1;
        RUNCTL.IPREST = 1;
        MAKEBJ1B();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        weights.assign(MAXROW, 1.0);
    }

    // The start values into the vector, their residuals into YW, IAAPTR, SOS and VAR.
    void start(int32_t iwt = 0) {
        int32_t n = 0;
        EFFIT(2, RWORK.from(RW_BETA), RWORK.from(RW_SE), DATSET.NSERIE, YW.view(), n, np);
        ASSERT_EQ(IER, 0);
        IAAPTR = DATSET.NOB - n + 1;
        const int32_t count = DATSET.NOB - IAAPTR + 1;
        if (iwt)
            for (int t = 1; t <= DATSET.NOB; ++t) YW(t) *= weights[t - 1];
        double xm = 0.0;
        sos = 0.0;
        var = 0.0;
        if (count > 0)
            SUMSQ(FVec<const double>(YW.data() + IAAPTR - 1, count), 0, count, n, xm, sos, var);
        sos0 = sos;
        for (int k = 1; k <= np; ++k) start_values.push_back(beta(k));
    }
    void call(int32_t mode, int32_t iwt = 0) {
        ASSERT_TRUE(rwork_reserve(RW_PERTURB + static_cast<int64_t>(DATSET.NOB) * np));
        ESTNLS({.MODE = mode, .TOL1 = tol1, .TOL2 = tol2, .M = m, .NOB = DATSET.NOB, .NS = DATSET.NSERIE,
                .NP = np, .IAAPTR = IAAPTR, .E = YW.view(), .SOS = sos, .VAR = var, .work = rwork_arrays(),
                .W = FVec<double>(weights.data(), static_cast<long>(weights.size())), .IWT = iwt,
                .IRPT = report});
    }
    void estimate(int32_t mode, int32_t iwt = 0) {
        start(iwt);
        if (::testing::Test::HasFatalFailure()) return;
        call(mode, iwt);
    }
    // The estimation's arrays at their places in RWORK.
    static EstimationArrays rwork_arrays() {
        return {.B = RWORK.from(RW_BETA), .S = RWORK.from(RW_SE), .C = RWORK.from(RW_COV),
                .A = RWORK.from(RW_CORR), .D = RWORK.from(RW_SCALE), .G = RWORK.from(RW_GRAD),
                .H = RWORK.from(RW_STEP), .Z = RWORK.from(RW_PERTURB)};
    }
    static double beta(int k) { return RWORK(RW_BETA + k - 1); }
    static double se(int k) { return RWORK(RW_SE + k - 1); }
    double cov(int i, int j) const { return RWORK(RW_COV + (i - 1) + (j - 1) * np); }
    double corr(int i, int j) const { return RWORK(RW_CORR + (i - 1) + (j - 1) * np); }
    void expect_unit_correlations() const {
        for (int i = 1; i <= np; ++i) {
            EXPECT_EQ(corr(i, i), 1.0) << i;
            for (int j = 1; j <= np; ++j) {
                EXPECT_EQ(corr(i, j), corr(j, i));
                EXPECT_LE(std::fabs(corr(i, j)), 1.0);
            }
        }
    }
    // Nothing that a caller reads back is not a number.
    void expect_finite_results() const {
        EXPECT_TRUE(std::isfinite(sos));
        EXPECT_TRUE(std::isfinite(var));
        for (int k = 1; k <= np; ++k) {
            EXPECT_TRUE(std::isfinite(beta(k))) << k;
            EXPECT_TRUE(std::isfinite(se(k))) << k;
        }
        EXPECT_TRUE(std::isfinite(IMMODEL.CONVAL));
        EXPECT_TRUE(std::isfinite(IMMODEL.CONSE));
        for (long i = 0; i < MAXNP * MAXSLOT; ++i) {
            EXPECT_TRUE(std::isfinite(IMMODEL.IM_PAR.data()[i]));
            EXPECT_TRUE(std::isfinite(IMMODEL.IM_SE.data()[i]));
        }
    }
    void switch_file(int32_t k, const std::string& name, const std::string& text) {
        ITRIGGER(k) = 1;
        write_file(file(name), text);
    }

    // (1 - B)(1 - B**12) log y = (1 - theta B)(1 - Theta B**12) a, from theta = Theta = 0.1.
    void airline() {
        const std::vector<double> y = read_airline();
        ASSERT_EQ(y.size(), 144u);
        DATSET.NSERIE = 1;
        DATSET.NOB = 144;
        DATSET.IPERD = 12;
        for (int t = 1; t <= 144; ++t) DATVAL.X(t, 1) = std::log(y[t - 1]);
        ImmodelRecord& md = IMMODEL;
        md.IM_ND(1) = 2, md.IM_DLAG(1, 1) = 1, md.IM_DLAG(2, 1) = 12;
        md.IM_NF(2, 1) = 2, md.IM_NPF(1, 1) = 1, md.IM_NPF(2, 1) = 1;
        md.IM_LAG(1, 1) = 1, md.IM_PAR(1, 1) = 0.1;
        md.IM_LAG(2, 1) = 12, md.IM_PAR(2, 1) = 0.1;
    }

    double tol1 = 0.0, tol2 = static_cast<double>(0.001f);  // the configuration defaults
    int32_t m = 4;
    int32_t np = 0;
    int32_t report = 1;
    double sos = 0.0, var = 0.0, sos0 = 0.0;
    std::vector<double> weights;
    std::vector<double> start_values;
};

// Reference: R 4.x, arima(log(AirPassengers), order = c(0,1,1), seasonal = c(0,1,1),
// method = "CSS") gives ma1 = -0.3772 (s.e. 0.0879), sma1 = -0.5724 (s.e. 0.0700) and
// sigma^2 = 0.001389 over the 131 residuals (R writes moving-average coefficients with the
// opposite sign).
TEST_F(NlsTest, AirlineModelAgreesWithConditionalLeastSquares) {
    airline();
    estimate(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(np, 2);
    EXPECT_EQ(IAAPTR, 14);
    EXPECT_EQ(m, 5);  // the caller's settings are overwritten
    EXPECT_EQ(tol1, 0.0);
    EXPECT_EQ(tol2, static_cast<double>(0.001f));
    EXPECT_NEAR(beta(1), 0.3772, 0.02);
    EXPECT_NEAR(beta(2), 0.5724, 0.02);
    EXPECT_NEAR(se(1), 0.0879, 0.2 * 0.0879);
    EXPECT_NEAR(se(2), 0.0700, 0.2 * 0.0700);
    EXPECT_NEAR(var, 0.001389, 0.00002);
    EXPECT_DOUBLE_EQ(var, sos / 131.0);
    EXPECT_LT(sos, sos0);
    for (int k = 1; k <= 2; ++k) EXPECT_DOUBLE_EQ(cov(k, k), se(k) * se(k));
    expect_unit_correlations();
    EXPECT_EQ(report, 1);
    // The estimates and standard errors are in the model, the final residuals in YW.
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), beta(1));
    EXPECT_EQ(IMMODEL.IM_PAR(2, 1), beta(2));
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), se(1));
    EXPECT_EQ(IMMODEL.IM_SE(2, 1), se(2));
    double ss = 0.0;
    for (int t = 14; t <= 144; ++t) ss += YW(t) * YW(t);
    EXPECT_NEAR(ss, sos, 1e-15);
    for (int t = 1; t <= 13; ++t) EXPECT_EQ(YW(t), 0.0);
}


// Under the 2SEASON switch the iteration limit is 100 and both tolerances are 0, so the
// estimation goes on until the sum of squares no longer falls: closer still to the reference.
TEST_F(NlsTest, TwoSeasonSwitchIteratesToTheMinimum) {
    airline();
    ITRIGGER(SW_2SEASON) = 1;
    estimate(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(m, 100);
    EXPECT_EQ(tol1, 0.0);
    EXPECT_EQ(tol2, 0.0);
    EXPECT_NEAR(beta(1), 0.3772, 0.002);
    EXPECT_NEAR(beta(2), 0.5724, 0.002);
    EXPECT_NEAR(var, 0.001389, 0.000002);
}

// The iteration limit counts iterations, not steps: M = 1 and M = 2 both allow exactly one
// accepted step (so give the same estimates), M = 3 two, and M = 0 none.
TEST_F(NlsTest, IterationLimitCountsIterations) {
    std::vector<std::vector<double>> got;
    for (const char* limit : {"0", "1", "2", "3"}) {
        reset_all_records();
        io_set_workdir(dir.path());
        RUNCTL.IEST2 = 1;
        switch_file(31, "CONVERGE.KVP", std::string(limit) + "\n0\n0\n");
        start_values.clear();
        airline();
        estimate(1);
        ASSERT_EQ(IER, 0) << limit;
        got.push_back({beta(1), beta(2), sos});
    }
    EXPECT_EQ(got[0][0], 0.1);
    EXPECT_EQ(got[0][1], 0.1);
    EXPECT_LT(got[1][2], got[0][2]);
    EXPECT_EQ(got[1], got[2]);
    EXPECT_LT(got[3][2], got[2][2]);
}

// y(t) = 4 + 0.6 y(t-1) + a(t), a standard normal, 200 values after 100 of burn-in: the
// model (1 - phi B) y = c + a is linear in (c, phi), so its conditional least squares is
// the regression of y(t) on 1 and y(t-1), t = 2..200, written out below in closed form.
// y = 4 + 0.6 y(t-1) + a over 200 points; the model: an autoregression of order one with a
// constant, from 0.1 and 0.1.
void ar_one_problem() {
    Normal z(20240611u);
    double y = 10.0;
    for (int t = -99; t <= 200; ++t) {
        y = 4.0 + 0.6 * y + z();
        if (t >= 1) DATVAL.X(t, 1) = y;
    }
    DATSET.NSERIE = 1;
    DATSET.NOB = 200;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 0.1;
    IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
    IMMODEL.IM_LAG(1, 1) = 1, IMMODEL.IM_PAR(1, 1) = 0.1;
}

// y = (2 B**2 - 0.8 B**3) x + n, x and n autoregressions of order one, over 200 points; the
// model: the input's two coefficients over noise of order one, each from 0.1.
void transfer_problem() {
    Normal z(31337u);
    double x1 = 0, x2 = 0, x3 = 0, noise = 0;
    for (int t = -49; t <= 200; ++t) {
        const double x = 0.5 * x1 + z();
        noise = 0.7 * noise + z();
        const double y = 2.0 * x2 - 0.8 * x3 + noise;
        x3 = x2, x2 = x1, x1 = x;
        if (t >= 1) DATVAL.X(t, 1) = x, DATVAL.X(t, 2) = y;
    }
    DATSET.NSERIE = 2;
    DATSET.NOB = 200;
    DATSET.SERNAM(1) = "X";
    DATSET.SERNAM(2) = "Y";
    ImmodelRecord& md = IMMODEL;
    md.IM_NF(2, 1) = 1, md.IM_NPF(1, 1) = 2;
    md.IM_LAG(1, 1) = 2, md.IM_PAR(1, 1) = 0.1;
    md.IM_LAG(2, 1) = 3, md.IM_PAR(2, 1) = 0.1;
    md.IM_NF(1, 2) = 1, md.IM_NPF(1, 2) = 1;
    md.IM_LAG(1, 2) = 1, md.IM_PAR(1, 2) = 0.1;
}

class ArOneTest : public NlsTest {
protected:
    void SetUp() override {
        NlsTest::SetUp();
        ar_one_problem();

        double s1 = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
        for (int t = 2; t <= 200; ++t) {
            const double x = DATVAL.X(t - 1, 1), yy = DATVAL.X(t, 1);
            s1 += 1, sx += x, sxx += x * x, sy += yy, sxy += x * yy;
        }
        const double det = s1 * sxx - sx * sx;
        ols_c = (sxx * sy - sx * sxy) / det;
        ols_phi = (s1 * sxy - sx * sy) / det;
        inv_cc = sxx / det;
        inv_pp = s1 / det;
        inv_cp = -sx / det;
    }
    // Sum of squares of the regression residuals at (c, phi).
    static double ssr(double c, double phi) {
        double q = 0;
        for (int t = 2; t <= 200; ++t) {
            const double e = DATVAL.X(t, 1) - c - phi * DATVAL.X(t - 1, 1);
            q += e * e;
        }
        return q;
    }
    double ols_c = 0, ols_phi = 0, inv_cc = 0, inv_pp = 0, inv_cp = 0;
};

TEST_F(ArOneTest, EstimatesAgreeWithTheRegressionAndTheTruth) {
    estimate(1);
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(np, 2);
    EXPECT_EQ(IAAPTR, 2);
    EXPECT_EQ(m, 5);
    // Within two standard errors of the truth.
    EXPECT_GT(se(1), 0.0);
    EXPECT_GT(se(2), 0.0);
    EXPECT_NEAR(beta(1), 4.0, 2 * se(1));
    EXPECT_NEAR(beta(2), 0.6, 2 * se(2));
    // And at the regression's estimates, with its standard errors (sigma^2 = SOS / 199).
    EXPECT_NEAR(beta(1), ols_c, 0.01 * se(1));
    EXPECT_NEAR(beta(2), ols_phi, 0.01 * se(2));
    const double s2 = ssr(ols_c, ols_phi) / 199.0;
    EXPECT_NEAR(var, s2, 1e-6 * s2);
    EXPECT_NEAR(se(1), std::sqrt(s2 * inv_cc), 1e-4 * se(1));
    EXPECT_NEAR(se(2), std::sqrt(s2 * inv_pp), 1e-4 * se(2));
    EXPECT_NEAR(corr(1, 2), inv_cp / std::sqrt(inv_cc * inv_pp), 1e-6);
    expect_unit_correlations();
    EXPECT_EQ(IMMODEL.CONVAL, beta(1));
    EXPECT_EQ(IMMODEL.CONSE, se(1));
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), beta(2));
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), se(2));
}

// y(t) = 1.1 y(t-1) + a(t), 100 values from y(0) = 1: the unconstrained estimate of the AR(1)
// lies beyond 1. Kept admissible, the estimation from 0.9 still lowers the sum of squares but
// never steps past 1 (it ends just inside, where the sum of squares keeps falling toward the
// boundary); the setting is the caller's and does not outlive its estimation.
TEST_F(NlsTest, AdmissibleEstimationStaysInsideTheStationaryRegion) {
    Normal z(7u);
    double y = 1.0;
    for (int t = 1; t <= 100; ++t) {
        y = 1.1 * y + z();
        DATVAL.X(t, 1) = y;
    }
    DATSET.NSERIE = 1;
    DATSET.NOB = 100;
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "kept admissible" : "free");
        IMMODEL.ICONST = 0;
        IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
        IMMODEL.IM_LAG(1, 1) = 1, IMMODEL.IM_PAR(1, 1) = 0.9;
        start_values.clear();
        keep_noise_factors_admissible(inside);
        estimate(1);
        keep_noise_factors_admissible(false);
        ASSERT_EQ(IER, 0);
        EXPECT_LT(sos, sos0);
        if (inside) {
            EXPECT_LE(beta(1), 1.0);
            EXPECT_GT(beta(1), 0.99);
        } else {
            EXPECT_NEAR(beta(1), 1.1, 0.01);
        }
        EXPECT_EQ(IMMODEL.IM_PAR(1, 1), beta(1));
    }
}

// With every weight 2 the estimates are those of the unweighted fit, SOS is the weighted sum
// (four times), and the residuals handed back are unweighted.
TEST_F(ArOneTest, ConstantWeightsChangeOnlyTheSumOfSquares) {
    weights.assign(MAXROW, 2.0);
    estimate(1, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_NEAR(beta(1), ols_c, 0.01 * se(1));
    EXPECT_NEAR(beta(2), ols_phi, 0.01 * se(2));
    const double q = ssr(beta(1), beta(2));
    EXPECT_NEAR(sos, 4.0 * q, 1e-9 * q);
    double plain = 0;
    for (int t = 2; t <= 200; ++t) plain += YW(t) * YW(t);
    EXPECT_NEAR(plain, q, 1e-9 * q);
}

// No iteration (M = 0 from "CONVERGE.KVP", its tolerances read as single-precision reals):
// the standard errors of the start values, which for a model linear in its parameters are
// those of the regression with sigma^2 of the start values. A start coefficient of 0 is
// moved to 1e-4 before the derivatives are taken and stays so, in the vector and the model;
// the sum of squares and sigma^2 are those of the moved vector.
TEST_F(ArOneTest, NoIterationGivesStandardErrorsAtTheStartValues) {
    switch_file(31, "CONVERGE.KVP", "0\n0.05\n0.002\n");
    IMMODEL.CONVAL = 3.0;
    IMMODEL.IM_PAR(1, 1) = 0.0;
    estimate(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(tol1, static_cast<double>(0.05f));
    EXPECT_EQ(tol2, static_cast<double>(0.002f));
    EXPECT_EQ(beta(1), 3.0);
    EXPECT_EQ(beta(2), static_cast<double>(1e-4f));
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), static_cast<double>(1e-4f));
    EXPECT_EQ(sos0, ssr(3.0, 0.0));
    const double moved = ssr(3.0, static_cast<double>(1e-4f));
    EXPECT_NEAR(sos, moved, 1e-12 * moved);
    EXPECT_NEAR(var, moved / 199.0, 1e-12 * moved);
    EXPECT_NEAR(se(1), std::sqrt(var * inv_cc), 1e-6 * se(1));
    EXPECT_NEAR(se(2), std::sqrt(var * inv_pp), 1e-6 * se(2));
    EXPECT_EQ(IMMODEL.CONSE, se(1));
    expect_unit_correlations();
    EXPECT_TRUE(io_exists("CONVERGE.KVP"));  // the file stays
}

// A convergence file that does not hold three numbers keeps the values it cannot give, and
// the run log says so.
TEST_F(ArOneTest, UnreadableConvergenceFileKeepsTheSettings) {
    switch_file(31, "CONVERGE.KVP", "12\nfast\n");
    tol1 = 0.25;
    tol2 = 0.5;
    estimate(0);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(tol1, 0.25);
    EXPECT_EQ(tol2, 0.5);
    io_close(17);
    const std::string log = read_file(file("QUORBEX.TXT"));
    EXPECT_NE(log.find(" NO NUMBER FOR TOLERANCE 1 IN CONVERGE.KVP : KEPT"), std::string::npos);
    EXPECT_NE(log.find(" NO NUMBER FOR TOLERANCE 2 IN CONVERGE.KVP : KEPT"), std::string::npos);
}

// Mode 0 estimates only: the model keeps its start values and no standard error is made.
// Mode 2 takes the covariance from the derivatives of the last iteration (for this model,
// linear in its parameters, the same as mode 1's) and writes the estimates back.
TEST_F(ArOneTest, ModesZeroAndTwo) {
    estimate(0);
    ASSERT_EQ(IER, 0);
    EXPECT_NEAR(beta(2), ols_phi, 0.01);
    EXPECT_EQ(IMMODEL.CONVAL, 0.1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.1);
    EXPECT_EQ(IMMODEL.CONSE, 0.0);

    start_values.clear();
    estimate(2);
    ASSERT_EQ(IER, 0);
    EXPECT_NEAR(beta(2), ols_phi, 0.01 * se(2));
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), beta(2));
    EXPECT_NEAR(se(2), std::sqrt(var * inv_pp), 1e-4 * se(2));
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), se(2));
}

// With no iteration (M = 0) and mode 0 the estimation ends with the normal equations as it
// built them: the matrix of cross products of the difference quotients (in the place of the
// correlation matrix) and their products with the residuals (the gradient). Each must be the
// plain sum in the order of t, to the last bit, for every column count: the products are
// summed several columns at a time, and a column left out or paired with the wrong partner
// when the count is not a multiple of that shows here. A constant and an AR factor of 1 to 8
// lags give 2 to 9 parameters.
TEST_F(ArOneTest, NormalEquationsAreThePlainSumsForEveryParameterCount) {
    switch_file(31, "CONVERGE.KVP", "0\n0\n0\n");
    for (int p = 1; p <= 8; ++p) {
        SCOPED_TRACE(p);
        IER = 0;
        start_values.clear();
        IMMODEL.IM_NPF(1, 1) = p;
        for (int k = 1; k <= p; ++k) {
            IMMODEL.IM_LAG(k, 1) = k;
            IMMODEL.IM_PAR(k, 1) = 0.3 / k;
        }
        estimate(0);
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(np, p + 1);
        const int nob = DATSET.NOB;
        const auto z = [nob](int t, int j) { return RWORK(RW_PERTURB + (t - 1) + static_cast<long>(j - 1) * nob); };
        for (int j = 1; j <= np; ++j) {
            double g = 0.0;
            for (int t = IAAPTR; t <= nob; ++t) g += YW(t) * z(t, j);
            EXPECT_EQ(RWORK(RW_GRAD + j - 1), g) << j;
            for (int k = 1; k <= np; ++k) {
                double a = 0.0;
                for (int t = IAAPTR; t <= nob; ++t) a += z(t, j) * z(t, k);
                EXPECT_EQ(corr(j, k), a) << j << ", " << k;
            }
        }
    }
}

// The derivative columns hold the difference quotients (e(t) - e_j(t)) / (0.01 b_j), e_j the
// residuals with b_j moved by 0.01 b_j, to the last bit at every time point from the first
// residual on (an odd count of them: the last one too).
TEST_F(ArOneTest, DerivativeColumnsAreTheDifferenceQuotients) {
    switch_file(31, "CONVERGE.KVP", "0\n0\n0\n");
    estimate(0);
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(np, 2);
    const int nob = DATSET.NOB;
    ASSERT_EQ((nob - IAAPTR + 1) % 2, 1);
    const std::vector<double> e(YW.data(), YW.data() + nob);
    const double step = static_cast<double>(0.01f);
    for (int j = 1; j <= np; ++j) {
        std::vector<double> b = {beta(1), beta(2)}, ej(static_cast<std::size_t>(nob));
        const double bj = b[static_cast<std::size_t>(j - 1)];
        b[static_cast<std::size_t>(j - 1)] = bj + step * bj;
        int32_t n = 0, npx = 0;
        EFFIT(1, FVec<double>(b.data(), 2), FVec<double>(), 1, FVec<double>(ej.data(), nob), n, npx);
        ASSERT_EQ(IER, 0);
        for (int t = IAAPTR; t <= nob; ++t) {
            const std::size_t i = static_cast<std::size_t>(t - 1);
            const double want = (e[i] - ej[i]) / (step * bj);
            const double got = RWORK(RW_PERTURB + (t - 1) + static_cast<long>(j - 1) * nob);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << j << ", " << t;
        }
    }
}

// The set-up refusals: nothing is estimated, the model is unchanged, M is 5.
TEST_F(ArOneTest, SetUpRefusals) {
    start();
    ASSERT_EQ(IER, 0);

    IMMODEL.IM_ND(1) = 4;
    call(1);
    EXPECT_EQ(IER, 2221);
    EXPECT_EQ(m, 5);
    IMMODEL.IM_ND(1) = 0;
    IER = 0;

    ESTSKIP = 1;
    m = 9;
    call(1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(beta(1), 0.1);
    EXPECT_EQ(IMMODEL.CONSE, 0.0);
    ESTSKIP = 0;

    const int32_t real_np = np;
    np = 151;
    m = 9;
    call(1);
    EXPECT_EQ(IER, 66);
    EXPECT_EQ(m, 5);
    io_close(14);
    EXPECT_EQ(read_file(file("DETAILS.HTM")),
              "NOTE ->  The total number of parameters in the model exceeds MAXTNP.            \n"
              "NOTE -> Deleting model structure.                                               \n");
    IER = 0;

    // Work arrays shorter than the problem: a clear code, nothing written.
    np = real_np;
    std::vector<double> small(3, 0.0);
    const FVec<double> v(small.data(), 3);
    EstimationArrays work = rwork_arrays();
    work.C = v;
    ESTNLS({.MODE = 1, .TOL1 = tol1, .TOL2 = tol2, .M = m, .NOB = DATSET.NOB, .NS = 1, .NP = np,
            .IAAPTR = IAAPTR, .E = YW.view(), .SOS = sos, .VAR = var, .work = work,
            .W = FVec<double>(weights.data(), MAXROW), .IWT = 0, .IRPT = report});
    EXPECT_EQ(IER, 15);
    EXPECT_EQ(IMMODEL.CONVAL, 0.1);
}

// The stop file met while the derivatives are taken: IER 21, SOS 1e126, the start values
// kept in the vector and the model.
TEST_F(ArOneTest, StopFileEndsTheEstimation) {
    start();
    ASSERT_EQ(IER, 0);
    write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    call(1);
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(sos, 1e126);
    EXPECT_EQ(beta(1), 0.1);
    EXPECT_EQ(beta(2), 0.1);
    EXPECT_EQ(IMMODEL.CONVAL, 0.1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.1);
}

// The stop request also ends an estimation whose results are kept from an earlier one.
TEST_F(ArOneTest, StopFileEndsARepeatedEstimation) {
    const RepeatableEstimations repeatable;
    start();
    const double sos_start = sos;
    call(1);
    ASSERT_EQ(IER, 0);
    ar_one_problem();
    start();
    ASSERT_EQ(sos, sos_start);
    write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    const int32_t replays = testing_hooks::estimation_replays();
    call(1);
    EXPECT_EQ(testing_hooks::estimation_replays(), replays);
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(sos, 1e126);
    EXPECT_EQ(beta(1), 0.1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.1);
}

// y(t) = 2.0 x(t-2) - 0.8 x(t-3) + N(t), (1 - 0.7 B) N = a, x an AR(1) series with 0.5:
// the input's numerator 2.0 B**2 - 0.8 B**3 (a delay of 2) and the output's AR(1) factor,
// 200 values, estimated from 0.1 with the default limit of five iterations.
TEST_F(NlsTest, TransferFunctionWithDelayAndArNoise) {
    transfer_problem();
    estimate(1);
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(np, 3);
    EXPECT_EQ(IAAPTR, 5);  // the input polynomial (2 B**2 - 0.8 B**3)(1 - phi B) loses 4
    const double truth[] = {2.0, 0.8, 0.7};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_GT(se(k), 0.0) << k;
        EXPECT_NEAR(beta(k), truth[k - 1], 2 * se(k)) << k;
        EXPECT_LT(se(k), 0.1) << k;
    }
    expect_unit_correlations();
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), beta(1));
    EXPECT_EQ(IMMODEL.IM_PAR(2, 1), beta(2));
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), beta(3));
    EXPECT_EQ(IMMODEL.IM_SE(1, 2), se(3));
}

// Regression on K inputs, y = c + sum_j (0.5 + 0.1 j) x_j + a (c = 1 with a constant in the
// model, else 0), every value multiplied by SCALE; the model gives each input one numerator
// coefficient at lag 0, start values 0.1 (0.1 x SCALE for the constant).
void regression(int32_t inputs, int32_t nob, double scale, uint32_t seed, bool constant = true) {
    Normal z(seed);
    DATSET.NSERIE = inputs + 1;
    DATSET.NOB = nob;
    for (int t = 1; t <= nob; ++t) {
        double y = (constant ? 1.0 : 0.0) + z();
        for (int j = 1; j <= inputs; ++j) {
            const double x = z() + 0.3 * j;
            DATVAL.X(t, j) = scale * x;
            y += (0.5 + 0.1 * j) * x;
        }
        DATVAL.X(t, inputs + 1) = scale * y;
    }
    IMMODEL.ICONST = constant ? 1 : 0;
    IMMODEL.CONVAL = constant ? 0.1 * scale : 0.0;
    for (int j = 1; j <= inputs; ++j) {
        IMMODEL.IM_NF(2, j) = 1, IMMODEL.IM_NPF(1, j) = 1;
        IMMODEL.IM_LAG(1, j) = 0, IMMODEL.IM_PAR(1, j) = 0.1;
    }
}

// The covariance step does not depend on the scale of the data. Multiplying every series by
// k leaves the coefficients of the inputs and their standard errors as they are and
// multiplies the residual variance by k**2. With twelve inputs the normal matrix has a
// diagonal between 2e14 and 6e15 at k = 1e6 and near 2e-22 at k = 1e-12 (where an inversion
// stopped by the size of the determinant, as GJINV's, gives a wrong inverse or none). At
// k = 1e-12 the sums of squares are below the acceptance margin of 1e-11, so no step is
// ever accepted there: that scale is compared without iterations (M = 0), at the start
// values, where a model linear in its parameters has the standard errors of its regression.
TEST_F(NlsTest, CovarianceDoesNotDependOnTheScale) {
    struct Fit {
        std::vector<double> b, s;
        double var;
    };
    auto fit = [&](double scale, bool iterate) {
        reset_all_records();
        io_set_workdir(dir.path());
        RUNCTL.IEST2 = 1;
        ITRIGGER(SW_CONVERGE) = iterate ? 0 : 1;
        write_file(file("CONVERGE.KVP"), "0\n0\n0\n");
        regression(12, 200, scale, 4242u, false);
        start_values.clear();
        estimate(1);
        EXPECT_EQ(IER, 0) << scale;
        EXPECT_EQ(np, 12);
        Fit f{{}, {}, var};
        for (int k = 1; k <= np; ++k) f.b.push_back(beta(k)), f.s.push_back(se(k));
        expect_unit_correlations();
        return f;
    };
    for (bool iterate : {true, false}) {
        const Fit one = fit(1.0, iterate);
        for (double k : iterate ? std::vector<double>{1e6} : std::vector<double>{1e6, 1e-12}) {
            SCOPED_TRACE(::testing::Message() << "scale " << k << (iterate ? "" : ", no iteration"));
            const Fit f = fit(k, iterate);
            EXPECT_NEAR(f.var, k * k * one.var, 1e-9 * k * k * one.var);
            for (int j = 0; j < 12; ++j) {
                EXPECT_NEAR(f.s[j], one.s[j], 1e-6 * one.s[j]) << j;
                if (iterate) {
                    EXPECT_NEAR(f.b[j], one.b[j], 1e-6) << j;
                }
            }
        }
    }
}

// A singular normal matrix (two inputs with the same values, whose coefficients only their
// sum identifies) does not end the estimation: the estimates are written into the model,
// their sum is the regression's slope on the common input, and the parameter whose pivot
// fails (the second input's coefficient) gets the standard error SE_NOT_ESTIMABLE, so its t
// value is 0, with correlations 0; the others get finite standard errors; the run log
// counts the parameter.
TEST_F(NlsTest, SingularNormalMatrixMarksTheDependentStandardError) {
    regression(2, 100, 1.0, 99u);
    for (int t = 1; t <= 100; ++t) DATVAL.X(t, 2) = DATVAL.X(t, 1);  // two equal inputs
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int t = 1; t <= 100; ++t) {
        const double x = DATVAL.X(t, 1), y = DATVAL.X(t, 3);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (sxy - sx * sy / 100) / (sxx - sx * sx / 100);
    start_values.clear();
    report = 1;
    estimate(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(report, 1);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1) + IMMODEL.IM_PAR(1, 2), slope, 1e-3);
    EXPECT_EQ(IMMODEL.IM_SE(1, 2), SE_NOT_ESTIMABLE);
    EXPECT_LT(std::fabs(IMMODEL.IM_PAR(1, 2) / IMMODEL.IM_SE(1, 2)), 1e-10);
    for (const double s : {IMMODEL.IM_SE(1, 1), IMMODEL.CONSE}) {
        EXPECT_GT(s, 1e-3);
        EXPECT_LT(s, 1.0);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(corr(k, 3), k == 3 ? 1.0 : 0.0) << k;
    EXPECT_EQ(cov(3, 3), 0.0);
    expect_unit_correlations();
    expect_finite_results();
    EXPECT_LT(sos, sos0);
    io_close(17);
    EXPECT_EQ(testing::count_of(read_file(file("QUORBEX.TXT")), " SINGULAR NORMAL MATRIX: PARAMETERS WITHOUT STANDARD ERROR   1"), 1);
}

// An input of zeros has no measurable effect: its coefficient keeps its start value and is
// left out of the covariance step (standard error at the floor 1e-6, correlations 0), while
// the other parameters get their standard errors as without it.
TEST_F(NlsTest, ParameterWithoutEffectIsLeftOutOfTheCovariance) {
    regression(2, 100, 1.0, 99u);
    for (int t = 1; t <= 100; ++t) DATVAL.X(t, 2) = 0.0;
    report = 1;
    estimate(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(report, 0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), 0.1);
    EXPECT_EQ(IMMODEL.IM_SE(1, 2), 1e-6);
    EXPECT_GT(IMMODEL.IM_SE(1, 1), 1e-3);
    EXPECT_GT(IMMODEL.CONSE, 1e-3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(corr(k, 3), k == 3 ? 1.0 : 0.0) << k;
    expect_unit_correlations();
    expect_finite_results();
}

// Estimates that start at the least sum of squares (a model re-estimated after a deletion that
// leaves its optimum where it was): the gradient vanishes, no step is taken, and the
// estimation still ends with the covariance step, so the standard errors written into the
// model are those of these estimates and not those the model held before. The constant at the
// exact mean of 100 + (-2, -1, 0, 1, 2) repeated six times, in two units: by hand, sigma^2 =
// 60 / 30 = 2 and the standard error of the mean sqrt(sigma^2 / 30) = sqrt(1 / 15) =
// 0.2581988897471611, times the units.
TEST_F(NlsTest, EstimatesAtTheMinimumGetTheirOwnStandardErrors) {
    for (const double units : {1.0, 1e6}) {
        SCOPED_TRACE(units);
        reset_all_records();
        io_set_workdir(dir.path());
        RUNCTL.IEST2 = 1;
        DATSET.NSERIE = 1;
        DATSET.NOB = 30;
        for (int t = 1; t <= 30; ++t) DATVAL.X(t, 1) = units * (100.0 + ((t - 1) % 5 - 2));
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 100.0 * units;
        IMMODEL.CONSE = 99.0 * units;  // left by an earlier, larger model
        start_values.clear();
        estimate(1);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(beta(1), 100.0 * units);
        EXPECT_EQ(sos, 60.0 * units * units);
        EXPECT_NEAR(se(1), 0.2581988897471611 * units, 1e-12 * units);
        EXPECT_EQ(IMMODEL.CONSE, se(1));
        EXPECT_EQ(IMMODEL.CONVAL, 100.0 * units);
    }
}

// Y = 2 x / (1 - 0.95 B) + 0.5 a on 1000 values, from delta = 0.5 and omega = 1: the first
// Marquardt trial (worked out below from central differences) puts the denominator near
// 3.3, where the residual filter overflows (IER 29). That trial fails like any other: the
// step is halved or the damping raised, and the estimation reaches the truth.
TEST_F(NlsTest, ExplosiveTrialIsAFailedTrial) {
    Normal z(7u);
    DATSET.NSERIE = 2;
    DATSET.NOB = 1000;
    double v = 0, xp = 0;
    for (int t = 1; t <= 1000; ++t) {
        const double x = 0.5 * xp + z();
        v = 0.95 * v + 2.0 * x;
        DATVAL.X(t, 1) = x;
        DATVAL.X(t, 2) = v + 0.5 * z();
        xp = x;
    }
    ImmodelRecord& md = IMMODEL;
    md.IM_NF(1, 1) = 1, md.IM_NF(2, 1) = 1, md.IM_NPF(1, 1) = 1, md.IM_NPF(2, 1) = 1;
    md.IM_LAG(1, 1) = 1, md.IM_PAR(1, 1) = 0.5;
    md.IM_LAG(2, 1) = 0, md.IM_PAR(2, 1) = 1.0;

    // The first trial: the scaled Gauss-Newton system with the first damping 0.01.
    {
        std::vector<double> b{0.5, 1.0}, e0(MAXROW), ep(MAXROW), em(MAXROW), x[2];
        int32_t n = 0, k = 0;
        EFFIT(1, FVec<double>(b.data(), 2), FVec<double>(), 2, FVec<double>(e0.data(), MAXROW), n, k);
        for (int j = 0; j < 2; ++j) {
            const double h = 1e-6;
            std::vector<double> bp = b, bm = b;
            bp[j] += h, bm[j] -= h;
            EFFIT(1, FVec<double>(bp.data(), 2), FVec<double>(), 2, FVec<double>(ep.data(), MAXROW), n, k);
            EFFIT(1, FVec<double>(bm.data(), 2), FVec<double>(), 2, FVec<double>(em.data(), MAXROW), n, k);
            for (int t = 0; t < 1000; ++t) x[j].push_back(-(ep[t] - em[t]) / (2 * h));
        }
        ASSERT_EQ(IER, 0);
        double a11 = 0, a12 = 0, a22 = 0, g1 = 0, g2 = 0;
        for (int t = 1; t < 1000; ++t) {
            a11 += x[0][t] * x[0][t], a12 += x[0][t] * x[1][t], a22 += x[1][t] * x[1][t];
            g1 += e0[t] * x[0][t], g2 += e0[t] * x[1][t];
        }
        const double d1 = std::sqrt(a11), d2 = std::sqrt(a22), r = a12 / (d1 * d2);
        const double l = 1.0 + static_cast<double>(0.1f) / 10.0;
        const double det = l * l - r * r;
        const double h1 = (l * g1 / d1 - r * g2 / d2) / det, h2 = (l * g2 / d2 - r * g1 / d1) / det;
        std::vector<double> trial{0.5 + h1 / d1, 1.0 + h2 / d2};
        EXPECT_GT(trial[0], 3.0);
        EFFIT(1, FVec<double>(trial.data(), 2), FVec<double>(), 2, FVec<double>(ep.data(), MAXROW), n, k);
        EXPECT_EQ(IER, 29);
        IER = 0;
    }

    estimate(1);
    ASSERT_EQ(IER, 0);
    EXPECT_NEAR(beta(1), 0.95, 2 * se(1));
    EXPECT_NEAR(beta(2), 2.0, 2 * se(2));
    EXPECT_LT(se(1), 0.01);
    EXPECT_NEAR(var, 0.25, 0.05);
    expect_finite_results();
}

// Degenerate problems end with a code or a documented result, never with a figure that is
// not a number:
//  - a constant series under (1 - B) y = (1 - theta B) a: every residual is 0, so is every
//    derivative; the parameter has no measurable effect (report option cleared), the solved
//    step is 0 and the angle undefined, and the estimation ends with IER 0 and the start
//    values, whose standard error marks them as not estimable (SE_NOT_ESTIMABLE);
//  - a constant series under y = c + a: c goes to the level, the sum of squares to 0;
//  - one residual above the differencing (the airline model on 14 values): it does not
//    depend on either coefficient (the residuals they act on are the lost ones), so as for
//    the constant series: IER 0, report option cleared, start values and SOS kept;
//  - a start value whose residuals grow to about 1e80 (MA 1.2 on 1000 values): the solved
//    step is beyond every bound, IER 0 with the start values kept and the standard error of
//    the covariance step at them written with them;
//  - a start value whose perturbed residuals overflow while the derivatives are taken (MA
//    1.25): IER 29 and SOS 1e126, the start values kept.
TEST_F(NlsTest, DegenerateProblems) {
    auto set = [&](int nob) {
        reset_all_records();
        io_set_workdir(dir.path());
        RUNCTL.IEST2 = 1;
        DATSET.NSERIE = 1;
        DATSET.NOB = nob;
        start_values.clear();
        report = 1;
    };
    auto ma_one = [](double theta) {
        IMMODEL.IM_NF(2, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
        IMMODEL.IM_LAG(1, 1) = 1, IMMODEL.IM_PAR(1, 1) = theta;
    };
    {
        SCOPED_TRACE("constant series, differenced");
        set(30);
        for (int t = 1; t <= 30; ++t) DATVAL.X(t, 1) = 5.0;
        IMMODEL.IM_ND(1) = 1, IMMODEL.IM_DLAG(1, 1) = 1;
        ma_one(0.1);
        estimate(1);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(report, 0);
        EXPECT_EQ(sos, 0.0);
        EXPECT_EQ(beta(1), 0.1);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.1);
        EXPECT_EQ(IMMODEL.IM_SE(1, 1), SE_NOT_ESTIMABLE);
        expect_finite_results();
    }
    {
        SCOPED_TRACE("constant series, constant model");
        set(30);
        for (int t = 1; t <= 30; ++t) DATVAL.X(t, 1) = 5.0;
        IMMODEL.ICONST = 1, IMMODEL.CONVAL = 0.1;
        estimate(1);
        EXPECT_EQ(IER, 0);
        EXPECT_NEAR(beta(1), 5.0, 1e-3);
        EXPECT_EQ(IMMODEL.CONVAL, beta(1));
        EXPECT_LT(sos, 1e-3);
        expect_finite_results();
    }
    {
        SCOPED_TRACE("one residual");
        set(14);
        airline();
        DATSET.NOB = 14;
        estimate(1);
        EXPECT_EQ(IAAPTR, 14);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(report, 0);
        EXPECT_EQ(sos, sos0);
        EXPECT_GT(sos, 0.0);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.1);
        EXPECT_EQ(IMMODEL.IM_PAR(2, 1), 0.1);
        expect_finite_results();
    }
    for (double theta : {1.2, 1.25}) {
        SCOPED_TRACE(::testing::Message() << "explosive start " << theta);
        set(1000);
        Normal z(5u);
        for (int t = 1; t <= 1000; ++t) DATVAL.X(t, 1) = z();
        ma_one(theta);
        estimate(1);
        EXPECT_EQ(IER, theta < 1.21 ? 0 : 29);
        if (theta < 1.21) {
            EXPECT_GT(sos, 1e150);
        } else {
            EXPECT_EQ(sos, 1e126);
        }
        EXPECT_EQ(beta(1), theta);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 1), theta);
        EXPECT_EQ(IMMODEL.IM_SE(1, 1), theta < 1.21 ? se(1) : 0.0);
        EXPECT_TRUE(std::isfinite(var));
        for (int t = 1; t <= 1000; ++t) ASSERT_FALSE(std::isnan(YW(t))) << t;
    }
}


// The first derivative of an iteration re-expands only what the coefficients that differ from
// the last expansion reach (its own, and after a step no other): on a table of problems (the
// airline model, a transfer function over autoregressive noise, an autoregression with a
// constant, a regression on inputs with and without a constant) the estimation must end with
// the same estimates, standard errors, covariances, sums and residuals, to the last bit, as
// when that derivative expands the whole model.
TEST_F(NlsTest, MovedFirstDerivativeIsTheWholeExpansionBitForBit) {
    using Outcome = EstimationOutcome;  // estimates, standard errors, covariances, residuals, sums
    const std::vector<std::pair<const char*, std::function<void()>>> problems = {
        {"airline", [this] { airline(); }},
        {"transfer function over AR noise", transfer_problem},
        {"autoregression with a constant", ar_one_problem},
        {"regression with a constant", [] { regression(3, 120, 1.0, 7u); }},
        {"regression without a constant", [] { regression(2, 90, 1.0, 11u, false); }},
    };
    const auto run = [&](const std::function<void()>& problem, bool moved) {
        reset_all_records();
        RUNCTL.IEST2 = 1;
        RUNCTL.IPREST = 1;
        MAKEBJ1B();
        problem();
        start_values.clear();
        m = 4;
        testing_hooks::estimation_first_derivative_moved(moved);
        estimate(1);
        testing_hooks::estimation_first_derivative_moved(true);
        Outcome o{{}, IER, m};
        for (int k = 1; k <= np; ++k) o.values.insert(o.values.end(), {beta(k), se(k)});
        for (int i = 1; i <= np; ++i)
            for (int j = 1; j <= np; ++j) o.values.push_back(cov(i, j));
        for (int t = 1; t <= DATSET.NOB; ++t) o.values.push_back(YW(t));
        o.values.insert(o.values.end(), {sos, var, IMMODEL.CONVAL});
        IER = 0;
        return o;
    };
    for (const auto& [name, problem] : problems) {
        SCOPED_TRACE(name);
        const Outcome whole = run(problem, false);
        expect_same_estimation(whole, run(problem, true));
    }
}

// The callers filter the start residuals and estimate within one hold of the filter's inputs,
// so that the first iteration's derivatives take from that first run the residuals their
// coefficient does not reach. On a table of problems (the airline model, the airline model
// with two pulses, a transfer function over autoregressive noise, an autoregression with a
// constant, a regression on inputs, a weighted autoregression) the estimation must end with
// the same estimates, standard errors, covariances, derivatives, sums and residuals, to the
// last bit, as when the start residuals are filtered outside the estimation's hold.
TEST_F(NlsTest, StartResidualsFilteredWithinTheHoldGiveTheSameEstimationBitForBit) {
    const auto airline_with_pulses = [this] {
        airline();
        DATSET.NSERIE = 3;
        for (int t = 1; t <= 144; ++t) {
            DATVAL.X(t, 3) = DATVAL.X(t, 1) + (t == 60 ? 0.2 : t == 100 ? -0.1 : 0.0);
            DATVAL.X(t, 1) = t == 60 ? 1.0 : 0.0;
            DATVAL.X(t, 2) = t == 100 ? 1.0 : 0.0;
        }
        ImmodelRecord& md = IMMODEL;
        for (int32_t k = 1; k <= 2; ++k) {
            md.IM_ND(3) = md.IM_ND(1), md.IM_NF(2, 3) = md.IM_NF(2, 1);
            md.IM_NPF(k, 3) = 1, md.IM_DLAG(k, 3) = md.IM_DLAG(k, 1);
            md.IM_LAG(k, 3) = md.IM_LAG(k, 1), md.IM_PAR(k, 3) = md.IM_PAR(k, 1);
        }
        for (int32_t j = 1; j <= 2; ++j) {
            md.IM_ND(j) = 0, md.IM_NF(1, j) = 0, md.IM_NF(2, j) = 1, md.IM_NPF(1, j) = 1, md.IM_NPF(2, j) = 0;
            md.IM_LAG(1, j) = 0, md.IM_LAG(2, j) = 0, md.IM_PAR(1, j) = 0.1, md.IM_PAR(2, j) = 0.0;
        }
    };
    struct Problem {
        const char* name;
        std::function<void()> set_up;
        int32_t iwt;
    };
    const Problem problems[] = {
        {"airline", [this] { airline(); }, 0},
        {"airline with two pulses", airline_with_pulses, 0},
        {"transfer function over AR noise", transfer_problem, 0},
        {"autoregression with a constant", ar_one_problem, 0},
        {"regression with a constant", [] { regression(3, 120, 1.0, 7u); }, 0},
        {"weighted autoregression", ar_one_problem, 1},
    };
    using Outcome = EstimationOutcome;  // estimates, standard errors, covariances, derivatives, residuals, sums
    const auto run = [&](const Problem& p, bool held) {
        reset_all_records();
        RUNCTL.IEST2 = 1;
        RUNCTL.IPREST = 1;
        MAKEBJ1B();
        p.set_up();
        start_values.clear();
        m = 4;
        for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 + 0.01 * static_cast<double>(i % 7);
        std::optional<HeldFilterInputs> hold;
        if (held) hold.emplace();
        estimate(1, p.iwt);
        hold.reset();
        Outcome o{{}, IER, m};
        for (int k = 1; k <= np; ++k) o.values.insert(o.values.end(), {beta(k), se(k)});
        for (int i = 1; i <= np; ++i)
            for (int j = 1; j <= np; ++j) o.values.insert(o.values.end(), {cov(i, j), corr(i, j)});
        for (long i = 0; i < static_cast<long>(DATSET.NOB) * np; ++i)
            o.values.push_back(RWORK(RW_PERTURB + static_cast<int32_t>(i)));
        for (int t = 1; t <= DATSET.NOB; ++t) o.values.push_back(YW(t));
        o.values.insert(o.values.end(), {sos, var, IMMODEL.CONVAL});
        IER = 0;
        return o;
    };
    for (const Problem& p : problems) {
        SCOPED_TRACE(p.name);
        const Outcome apart = run(p, false);
        expect_same_estimation(apart, run(p, true));
    }
}

// An estimation with the inputs of one kept from before gives that one's results again without
// the iterations: every result, work array, model coefficient, expansion, trace text and run
// log line is, to the bit, what the iterations give. A change of one byte of any input makes
// the estimation iterate again (and give what the iterations give).
TEST_F(NlsTest, RepeatedEstimationGivesTheIteratedResultsBitForBit) {
    // Everything an estimation leaves behind that a later step can read.
    struct State {
        std::vector<double> values;
        std::vector<int32_t> counts;
        std::string text;
    };
    const auto state = [this] {
        State o;
        const long n = DATSET.NOB, k = np;
        for (const auto& [first, count] :
             std::vector<std::pair<int32_t, long>>{{RW_BETA, k}, {RW_SE, k}, {RW_COV, k * k}, {RW_CORR, k * k},
                                                  {RW_SCALE, k}, {RW_GRAD, k}, {RW_STEP, k}, {RW_PERTURB, n * k}})
            for (long i = 0; i < count; ++i) o.values.push_back(RWORK(first + static_cast<int32_t>(i)));
        for (int t = 1; t <= DATSET.NOB; ++t) o.values.push_back(YW(t));
        o.values.insert(o.values.end(), {sos, var, tol1, tol2, IMMODEL.CONVAL, IMMODEL.CONSE});
        for (int32_t j = 1; j <= DATSET.NSERIE; ++j)
            for (int32_t i = 1; i <= MAXNP; ++i) o.values.insert(o.values.end(), {IMMODEL.IM_PAR(i, j), IMMODEL.IM_SE(i, j)});
        const MsexoutRecord& x = MSEXOUT;
        for (int32_t i = 1; i <= x.L0; ++i) o.values.push_back(x.P0(i));
        for (int32_t j = 1; j <= DATSET.NSERIE; ++j)
            for (int32_t i = 1; i <= x.LS(j); ++i) o.values.push_back(x.P(i, j));
        o.counts = {IER, m, report, x.L0, x.MLOST, TRACESTK.ITDEP};
        for (int32_t j = 1; j <= DATSET.NSERIE; ++j) o.counts.push_back(x.LS(j));
        for (const auto& name : TRACESTK.TRNAME) o.text += name.str();
        o.text += std::string(TRACESTK.CNAME.str()) + std::string(LINBUF.str());
        return o;
    };
    const auto same = [](const State& a, const State& b) {
        return a.values.size() == b.values.size() && a.counts == b.counts && a.text == b.text &&
               std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0;
    };
    struct Problem {
        const char* name;
        std::function<void()> set_up;
        int32_t iwt;
    };
    const Problem problems[] = {
        {"two equal inputs (singular)",
         [] {
             regression(2, 100, 1.0, 99u);
             for (int t = 1; t <= 100; ++t) DATVAL.X(t, 2) = DATVAL.X(t, 1);
         },
         0},
        {"airline", [this] { airline(); }, 0},
        {"transfer function over AR noise", transfer_problem, 0},
        {"weighted autoregression", ar_one_problem, 1},
    };
    // One byte of one input changed after the start values are set (the weights are an input
    // of a weighted estimation only); and a name of the trace stack deeper than the estimation
    // reaches, which is no input and stays as it is.
    const auto byte = [](void* p, int i) { static_cast<unsigned char*>(p)[i] ^= 1; };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a residual", [&] { byte(&YW(DATSET.NOB - 3), 0); }},
        {"a start value", [&] { byte(&RWORK(RW_BETA + 1), 2); }},
        {"the sum of squares", [&] { byte(&sos, 0); }},
        {"a tolerance", [&] { byte(&tol2, 1); }},
        {"a value of the output", [&] { byte(&DATVAL.X(DATSET.NOB - 1, DATSET.NSERIE), 0); }},
        {"a value of the first series", [&] { byte(&DATVAL.X(DATSET.NOB / 2, 1), 0); }},
        {"a weight", [&] { byte(&weights[static_cast<std::size_t>(DATSET.NOB) - 5], 0); }},
        {"a lag", [&] { IMMODEL.IM_LAG(1, 1) += 1; }},
        {"a series name", [&] { DATSET.SERNAM(1).data()[0] ^= 1; }},
        {"a deep trace name", [&] { TRACESTK.TRNAME(MAXTRACE) = "DEEP"; }},
        {"the first derivative's expansion",
         [&] { testing_hooks::estimation_first_derivative_moved(false); }},
    };
    const auto run = [&](const Problem& p, bool keep, const std::function<void()>& change) {
        p.set_up();
        start_values.clear();
        tol1 = 0.0, tol2 = static_cast<double>(0.001f), m = 4, report = 1;
        for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 + 0.01 * static_cast<double>(i % 7);
        start(p.iwt);
        const FChar<22> name = DATSET.SERNAM(1);
        const FChar<12> deep = TRACESTK.TRNAME(MAXTRACE);
        if (change) change();
        testing_hooks::estimation_keep_results(keep);
        const RepeatableEstimations repeatable;
        call(1, p.iwt);
        testing_hooks::estimation_keep_results(true);
        testing_hooks::estimation_first_derivative_moved(true);
        const State o = state();
        DATSET.SERNAM(1) = name;
        TRACESTK.TRNAME(MAXTRACE) = deep;
        return o;
    };
    for (const Problem& p : problems) {
        SCOPED_TRACE(p.name);
        reset_all_records();
        io_set_workdir(dir.path());
        RUNCTL.IEST2 = 1;
        RUNCTL.IPREST = 1;
        MAKEBJ1B();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        const State iterated = run(p, false, nullptr);
        ASSERT_EQ(IER, 0);
        const int32_t replays = testing_hooks::estimation_replays();
        const State first = run(p, true, nullptr);
        EXPECT_EQ(testing_hooks::estimation_replays(), replays);
        const State again = run(p, true, nullptr);
        EXPECT_EQ(testing_hooks::estimation_replays(), replays + 1);
        EXPECT_TRUE(same(first, iterated));
        EXPECT_TRUE(same(again, iterated));
        if (&p == &problems[0]) {
            // The run log line of the singular problem: once for each estimation, the
            // repeated one included.
            io_close(17);
            EXPECT_EQ(testing::count_of(read_file(file("QUORBEX.TXT")),
                                        " SINGULAR NORMAL MATRIX: PARAMETERS WITHOUT STANDARD ERROR   1"),
                      3);
            ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        }
        int32_t expected = replays + 1;
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(what);
            const bool input = std::string(what) == "a weight" ? p.iwt != 0 : std::string(what) != "a deep trace name";
            const State changed = run(p, false, change);
            const State kept = run(p, true, change);
            expected += input ? 0 : 1;
            EXPECT_EQ(testing_hooks::estimation_replays(), expected);
            EXPECT_TRUE(same(kept, changed));
            // The estimation with the change is kept in its turn.
            EXPECT_TRUE(same(run(p, true, change), changed));
            const State back = run(p, true, nullptr);
            expected += 2;
            EXPECT_EQ(testing_hooks::estimation_replays(), expected);
            EXPECT_TRUE(same(back, iterated));
        }
    }
}

}  // namespace
}  // namespace qbx
