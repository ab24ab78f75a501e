// The airline model (0,1,1)(0,1,1)12 on log passengers: expansion plus filter against the
// factored recursion written out directly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/model_filter.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "records/runctl.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_airline;

class ModelFilterAirlineTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RUNCTL.IEST2 = 1;
        y = read_airline();
        ASSERT_EQ(y.size(), 144u);
        DATSET.NSERIE = 1;
        DATSET.NOB = 144;
        for (int t = 1; t <= 144; ++t) DATVAL.X(t, 1) = std::log(y[t - 1]);
        // (1 - B)(1 - B**12) log Y = (1 - 0.4 B)(1 - 0.6 B**12) a
        IMMODEL.IM_ND(1) = 2, IMMODEL.IM_DLAG(1, 1) = 1, IMMODEL.IM_DLAG(2, 1) = 12;
        IMMODEL.IM_NF(2, 1) = 2;
        IMMODEL.IM_NPF(1, 1) = 1, IMMODEL.IM_NPF(2, 1) = 1;
        IMMODEL.IM_LAG(1, 1) = 1, IMMODEL.IM_PAR(1, 1) = 0.4;
        IMMODEL.IM_LAG(2, 1) = 12, IMMODEL.IM_PAR(2, 1) = 0.6;
        int32_t kb = 0;
        MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, FVec<double>(), FVec<double>(), 1, 1, expansion_model(IMMODEL), kb,
             expansion_output(MSEXOUT), 1);
        ASSERT_EQ(IER, 0);
        a.assign(MAXROW, 0.0);
    }
    void filter(int32_t t1, int32_t t2, int32_t tlast) {
        MSFILT(1, 1, t1, t2, tlast, MSEXOUT.P0.view(), MSEXOUT.L0, MSEXOUT.P.flat(),
               MSEXOUT.LS.view(), 10000, 0.0, DATVAL.X.flat(), 10600,
               FVec<double>(a.data(), static_cast<long>(a.size())));
    }
    std::vector<double> y, a;
};

TEST_F(ModelFilterAirlineTest, ResidualsMatchTheFactoredRecursion) {
    ASSERT_EQ(MSEXOUT.MLOST, 13);
    const int t1 = MSEXOUT.MLOST + 1;
    filter(t1, 144, 144);
    ASSERT_EQ(IER, 0);

    // w = (1 - B)(1 - B**12) log y; v = w / (1 - 0.4 B); e = v / (1 - 0.6 B**12), with every
    // value before the first residual taken as 0.
    std::vector<double> ly(145), v(145, 0.0), e(145, 0.0);
    for (int t = 1; t <= 144; ++t) ly[t] = std::log(y[t - 1]);
    for (int t = t1; t <= 144; ++t) {
        const double w = ly[t] - ly[t - 1] - ly[t - 12] + ly[t - 13];
        v[t] = w + 0.4 * v[t - 1];
        e[t] = v[t] + 0.6 * e[t - 12];
    }
    for (int t = 1; t < t1; ++t) EXPECT_EQ(a[t - 1], 0.0) << t;
    double ss = 0.0;
    for (int t = t1; t <= 144; ++t) {
        EXPECT_NEAR(a[t - 1], e[t], 1e-12) << "t " << t;
        ss += e[t] * e[t];
    }
    EXPECT_GT(ss, 0.0);
}

TEST_F(ModelFilterAirlineTest, ForecastsFollowTheModelEquationWithZeroShocks) {
    // Fit on the first 132 months, forecast the last 12 in place.
    const int t1 = MSEXOUT.MLOST + 1;
    filter(t1, 144, 132);
    ASSERT_EQ(IER, 0);
    // Y(t) = Y(t-1) + Y(t-12) - Y(t-13) - 0.4 a(t-1) - 0.6 a(t-12) + 0.24 a(t-13), a = 0 ahead.
    std::vector<double> ly(145), e(145, 0.0);
    for (int t = 1; t <= 132; ++t) ly[t] = std::log(y[t - 1]), e[t] = a[t - 1];
    for (int t = 133; t <= 144; ++t) {
        ly[t] = ly[t - 1] + ly[t - 12] - ly[t - 13] - 0.4 * e[t - 1] - 0.6 * e[t - 12] +
                0.24 * e[t - 13];
        EXPECT_NEAR(DATVAL.X(t, 1), ly[t], 1e-12) << "t " << t;
        EXPECT_EQ(a[t - 1], 0.0);
    }
    // A sanity bound: a year ahead stays within 15% of what was observed.
    for (int t = 133; t <= 144; ++t) EXPECT_NEAR(std::exp(DATVAL.X(t, 1)) / y[t - 1], 1.0, 0.15);
}

}  // namespace
}  // namespace qbx
