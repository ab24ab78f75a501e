// Fit statistics of a residual series: closed forms on a small hand-computed series, the
// degrees of freedom, the R-squared floors, the overflow stop, the fit the Akaike value goes
// to and the trace name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/fit_statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

FVec<const double> cvec(const std::vector<double>& v) {
    return FVec<const double>(v.data(), static_cast<long>(v.size()));
}

struct Out {
    double var = -1, ssr = -1, se = -1, varr = -1, meanr = -1, sst = -1;
};

Out rsq(const std::vector<double>& res, const std::vector<double>& y, int32_t k) {
    Out o;
    RSQ(static_cast<int32_t>(res.size()), k, o.var, o.ssr, o.se, o.varr, o.meanr, o.sst, cvec(res), cvec(y));
    return o;
}

class FitStatistics : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DATSET.NSERIE = 1;
        IMMODEL.IM_PWR(1, 1) = 1.0;
    }
};

// Residuals (1, -2, 3, -1, 2) of the series (10, 12, 15, 11, 17), by hand: SSR = 19, mean
// 0.6, SSR / (N - 1) = 4.75; the series' mean is 13 and SST = 9 + 1 + 4 + 4 + 16 = 34, so
// R-squared = 1 - 19/34 = 15/34. The residual variance and the mean's standard error depend on
// d = N - K; the standard error divides by a single-precision root of d (python3 with numpy:
// math.sqrt(19/d) / float(numpy.sqrt(numpy.float32(d)))).
TEST_F(FitStatistics, SmallSeriesByDegreesOfFreedom) {
    const std::vector<double> res{1, -2, 3, -1, 2}, y{10, 12, 15, 11, 17};
    const struct {
        int32_t k;
        double var, se;
    } cases[] = {
        {0, 3.8, 0.8717797759084844},  // in double precision it would be 0.8717797887081347
        {2, 19.0 / 3.0, 1.4529663405917341},
        {4, 19.0, 4.358898943540674},  // d = 1
        {5, 0.0, 0.0},                 // d = 0: no degrees of freedom left
        {7, 0.0, 0.0},                 // more parameters than residuals
    };
    for (const auto& c : cases) {
        RSQOUT.R = -5;
        const Out o = rsq(res, y, c.k);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(o.ssr, 19.0) << c.k;
        EXPECT_DOUBLE_EQ(o.meanr, 0.6) << c.k;
        EXPECT_EQ(o.varr, 4.75) << c.k;
        EXPECT_EQ(o.sst, 34.0) << c.k;
        EXPECT_DOUBLE_EQ(o.var, c.var) << c.k;
        EXPECT_DOUBLE_EQ(o.se, c.se) << c.k;
        EXPECT_DOUBLE_EQ(RSQOUT.VARRES, c.var) << c.k;
        EXPECT_EQ(RSQOUT.ASOS, 19.0) << c.k;
        EXPECT_DOUBLE_EQ(RSQOUT.R, 15.0 / 34.0) << c.k;  // the parameter count does not enter R
    }
}

// R-squared is 0 when the series is constant, when the residuals explain no more than the
// mean (never negative), and when it is at most 1e-5 in magnitude.
TEST_F(FitStatistics, RSquaredFloors) {
    const std::vector<double> base{1, -2, 3, -1, 2}, y{10, 12, 15, 11, 17};
    auto scaled = [&](double ssr) {
        std::vector<double> r = base;
        for (double& v : r) v *= std::sqrt(ssr / 19.0);
        return r;
    };
    const struct {
        const char* what;
        std::vector<double> res, y;
        double r;
    } cases[] = {
        {"constant series", base, {4, 4, 4, 4, 4}, 0.0},
        {"residuals larger than the series' spread", scaled(40), y, 0.0},
        {"residuals exactly the series' spread", {3, -1, 2, -2, 4}, y, 0.0},  // SSR = 34 = SST
        {"R-squared 5e-6", scaled(34 * (1 - 5e-6)), y, 0.0},
        {"R-squared 2e-5 is kept", scaled(34 * (1 - 2e-5)), y, 2e-5},
        {"perfect fit", {0, 0, 0, 0, 0}, y, 1.0},
    };
    for (const auto& c : cases) {
        RSQOUT.R = -5;
        rsq(c.res, c.y, 1);
        EXPECT_EQ(IER, 0) << c.what;
        EXPECT_NEAR(RSQOUT.R, c.r, 1e-12) << c.what;
        EXPECT_GE(RSQOUT.R, 0.0) << c.what;
    }
}

// A value beyond 1e100 stops with IER 28. Among the residuals: ASOS takes the sum of squares
// of the values before it, R and VARRES keep their values. In the series: the residual
// statistics are already stored, R keeps its value.
TEST_F(FitStatistics, OverflowStops) {
    RSQOUT.R = 0.5;
    RSQOUT.VARRES = 0.25;
    RSQOUT.ASOS = 99;
    rsq({1, 2, 1e101, 4}, {1, 2, 3, 4}, 1);
    EXPECT_EQ(IER, 28);
    EXPECT_EQ(RSQOUT.ASOS, 5.0);
    EXPECT_EQ(RSQOUT.R, 0.5);
    EXPECT_EQ(RSQOUT.VARRES, 0.25);

    IER = 0;
    RSQOUT.ASOS = 99;
    rsq({1, 2, 2, 4}, {1, -1e101, 3, 4}, 1);
    EXPECT_EQ(IER, 28);
    EXPECT_EQ(RSQOUT.ASOS, 25.0);
    EXPECT_EQ(RSQOUT.VARRES, 25.0 / 3.0);
    EXPECT_EQ(RSQOUT.R, 0.5);
}

// One residual keeps its square (over N - 1 = 0 it would read as a perfect fit); no
// residuals give zeros.
TEST_F(FitStatistics, OneOrNoResidual) {
    Out o = rsq({3}, {10}, 0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(o.ssr, 9.0);
    EXPECT_EQ(o.meanr, 3.0);
    EXPECT_EQ(o.varr, 0.0);
    EXPECT_EQ(o.var, 9.0);  // d = 1
    EXPECT_EQ(o.sst, 0.0);
    EXPECT_EQ(RSQOUT.ASOS, 9.0);
    EXPECT_EQ(RSQOUT.R, 0.0);

    o = rsq({}, {}, 0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(o.ssr, 0.0);
    EXPECT_EQ(o.varr, 0.0);
    EXPECT_EQ(o.var, 0.0);
    EXPECT_EQ(o.se, 0.0);
    EXPECT_EQ(RSQOUT.ASOS, 0.0);
    EXPECT_EQ(RSQOUT.R, 0.0);
}

// With a power transform on the output slot the series is copied into YWORK first; without
// one YWORK is not touched. The statistics are the same either way.
TEST_F(FitStatistics, TransformedOutputIsCopiedToTheWorkSeries) {
    const std::vector<double> res{1, -2, 3, -1, 2}, y{10, 12, 15, 11, 17};
    for (int32_t i = 1; i <= 6; ++i) DATVAL.YWORK(i) = -1;
    rsq(res, y, 2);
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(DATVAL.YWORK(i), -1) << i;

    IMMODEL.IM_PWR(1, 1) = 0.0;
    const Out o = rsq(res, y, 2);
    EXPECT_EQ(o.sst, 34.0);
    EXPECT_DOUBLE_EQ(RSQOUT.R, 15.0 / 34.0);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(DATVAL.YWORK(i), y[i - 1]) << i;
    EXPECT_EQ(DATVAL.YWORK(6), -1);

    IMMODEL.IM_PWR(1, 1) = 1.00005;  // within 1e-4 of 1: no transform
    DATVAL.YWORK(1) = -1;
    rsq(res, y, 2);
    EXPECT_EQ(DATVAL.YWORK(1), -1);
}

// FITSTAT returns the fit of the model it is given with the statistics of the residuals after
// the MLOST lost ones (the small series above, at t = 2..6) and writes no global: RSQOUT keeps
// what it held. Weighted residuals 2 e(t) under weights 2 give the statistics of e. Without
// degrees of freedom only IDFRES changes; without a residual nothing does.
TEST_F(FitStatistics, FitstatReturnsTheModelsFit) {
    MSEXOUT.MLOST = 1;
    const std::vector<double> e{99, 1, -2, 3, -1, 2}, twice{99, 2, -4, 6, -2, 4}, y{0, 10, 12, 15, 11, 17};
    for (int32_t t = 1; t <= 6; ++t) TSAYRES.WEIGHT(t) = 2.0;
    const Fit before{0.5, 0.25, 99.0, 7, 3};
    const struct {
        const char* what;
        int32_t n, npmod;
        const std::vector<double>& res;
        bool weighted;
        Fit fit;
    } cases[] = {
        {"two parameters", 6, 2, e, false, {15.0 / 34.0, 19.0 / 3.0, 19.0, 3, 2}},
        {"weighted", 6, 2, twice, true, {15.0 / 34.0, 19.0 / 3.0, 19.0, 3, 2}},
        {"no degrees of freedom", 6, 5, e, false, {0.5, 0.25, 99.0, 0, 5}},
        {"no residual", 1, 2, e, false, {0.5, 0.25, 99.0, 7, 2}},
    };
    for (const auto& c : cases) {
        RSQOUT.store(before);
        Fit model = before;
        model.NPMOD = c.npmod;
        const Fit f = FITSTAT(model, c.n, cvec(c.res), cvec(y), c.weighted);
        EXPECT_EQ(IER, 0) << c.what;
        EXPECT_DOUBLE_EQ(f.R, c.fit.R) << c.what;
        EXPECT_DOUBLE_EQ(f.VARRES, c.fit.VARRES) << c.what;
        EXPECT_EQ(f.ASOS, c.fit.ASOS) << c.what;
        EXPECT_EQ(f.IDFRES, c.fit.IDFRES) << c.what;
        EXPECT_EQ(f.NPMOD, c.fit.NPMOD) << c.what;
        const Fit kept = RSQOUT.value();
        EXPECT_EQ(kept.R, 0.5) << c.what;
        EXPECT_EQ(kept.VARRES, 0.25) << c.what;
        EXPECT_EQ(kept.ASOS, 99.0) << c.what;
        EXPECT_EQ(kept.IDFRES, 7) << c.what;
        EXPECT_EQ(kept.NPMOD, 3) << c.what;
    }
}

// store_fit_aic stores the Akaike value of the fit it is given, and the mark that one was
// stored, in that fit: the estimate of a model beside the current one (a report's estimate,
// the reduced model of a comparison) leaves RSQOUT's value and mark as they were. Without a
// fit it stores them in RSQOUT's. By hand, R ln(SOS / R) + 2 NPMOD + 2 with R = 5 (python3:
// 5 * math.log(19 / 5) + 4 and 5 * math.log(99 / 5) + 8).
TEST_F(FitStatistics, TheAkaikeValueGoesToTheFitItIsGiven) {
    const std::vector<double> e{1, -2, 3, -1, 2};
    RSQOUT.store(Fit{0.5, 0.25, 99.0, 2, 3, 123.25, 0});
    Fit side{0.0, 19.0 / 4.0, 19.0, 4, 1};
    store_fit_aic(5, cvec(e), side);
    EXPECT_NEAR(side.AICVAL, 10.6750053336617, 1e-12);
    EXPECT_EQ(side.IEHSET, 1);
    EXPECT_EQ(RSQOUT.AICVAL, 123.25);
    EXPECT_EQ(RSQOUT.IEHSET, 0);
    store_fit_aic(5, cvec(e));
    EXPECT_NEAR(RSQOUT.AICVAL, 22.928409688502448, 1e-12);
    EXPECT_EQ(RSQOUT.IEHSET, 1);
}

// The trace name carries a running count of the calls in columns 4-8, started afresh by
// every call of the engine.
TEST_F(FitStatistics, TraceNameCountsCalls) {
    const std::vector<double> res{1, 2}, y{1, 3};
    auto traced = [&](const char* snoop, int32_t calls) {
        ASSERT_EQ(io_open(18, snoop), IO_OK);
        UNITS.ISNOOP = 18;
        Trace caller("CALLER");
        for (int32_t i = 0; i < calls; ++i) rsq(res, y, 0);
    };
    traced("SNOOPOUT.TXT", 2);
    reset_all_records();  // a new call of the engine
    io_set_workdir(dir.path());
    traced("SNOOPOUT2.TXT", 1);
    io_close_all();
    EXPECT_EQ(testing::read_file(file("SNOOPOUT.TXT")),
              "   1           0    0  \n"
              "   2RSQ    1           0    0  \n"
              "   2RSQ    2           0    0  \n");
    EXPECT_EQ(testing::read_file(file("SNOOPOUT2.TXT")),
              "   1           0    0  \n"
              "   2RSQ    1           0    0  \n");
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

}  // namespace
}  // namespace qbx
