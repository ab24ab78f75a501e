// Preliminary (method-of-moments) estimates of candidate structures of the order search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/preliminary_estimates.h"
#include "foundation/trace.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr double kStart = 0.10000000149011612;  // 0.1 in single precision

// One candidate structure: factors of side 1 (autoregressive or denominator) and side 2
// (moving-average or numerator), each a list of lags.
struct Structure {
    std::vector<std::vector<int32_t>> side1, side2;
};

struct Result {
    std::vector<double> par;
    int32_t ifail = -1;
};

Result estpsv(int32_t kind, const std::vector<double>& x, const Structure& s) {
    std::vector<int32_t> nf = {static_cast<int32_t>(s.side1.size()), static_cast<int32_t>(s.side2.size())};
    std::vector<int32_t> npf(4, 0), lag(51, 0);
    int32_t f = 0, pos = 0;
    for (const auto* side : {&s.side1, &s.side2})
        for (const auto& factor : *side) {
            npf[f++] = static_cast<int32_t>(factor.size());
            for (int32_t l : factor) lag[pos++] = l;
        }
    Result r;
    r.par.assign(51, -7.0);
    ESTPSV(kind, FVec<const double>(x.data(), static_cast<long>(x.size())), FVec<const int32_t>(nf.data(), 2),
           FVec<const int32_t>(npf.data(), 4), FVec<const int32_t>(lag.data(), 51), FVec<double>(r.par.data(), 51),
           r.ifail);
    r.par.resize(pos);
    return r;
}

// Autocorrelations r(0..n) of a theoretical ARMA process, from R's ARMAacf (R's moving-average
// signs are the opposite of the Box-Jenkins ones used here).
// Rscript -e 'options(digits=17); print(ARMAacf(ar=c(0.5,-0.2,0.1),lag.max=3));
//   print(ARMAacf(ma=c(-0.5,-0.2),lag.max=2)); print(ARMAacf(ar=0.6,ma=-0.3,lag.max=2));
//   print(ARMAacf(ar=0.7,ma=c(-0.4,-0.3),lag.max=3))'
const std::vector<double> kAr3 = {1.0, 0.421052631578947401, 0.052631578947368390, 0.042105263157894722};
const std::vector<double> kMa2 = {1.0, -0.31007751937984496, -0.15503875968992248};
const std::vector<double> kArma11 = {1.0, 0.33698630136986307, 0.20219178082191785};
const std::vector<double> kArma12 = {1.0, 0.256914893617021300, -0.091436170212765913, -0.064005319148936132};

class PreliminaryEstimatesTest : public testing::EngineTest {};

TEST_F(PreliminaryEstimatesTest, ArimaStructuresRecoverTheCoefficientsOfTheirAutocorrelations) {
    struct Case {
        const char* name;
        std::vector<double> r;
        Structure s;
        std::vector<double> want;
    };
    const Case cases[] = {
        // r(1) of an AR(1).
        {"ar1", {1.0, 0.6, 0.36}, {{{1}}, {}}, {0.6}},
        // Yule-Walker by hand: [1 .5; .5 1] phi = (.5, .4) gives (0.4, 0.2).
        {"ar2", {1.0, 0.5, 0.4}, {{{1, 2}}, {}}, {0.4, 0.2}},
        {"ar3", kAr3, {{{1, 2, 3}}, {}}, {0.5, -0.2, 0.1}},
        // r(1) = -theta / (1 + theta^2) = -0.4 for theta = 0.5 (the invertible root).
        {"ma1", {1.0, -0.4, 0.0}, {{}, {{1}}}, {0.5}},
        {"ma2", kMa2, {{}, {{1, 2}}}, {0.5, 0.2}},
        {"arma11", kArma11, {{{1}}, {{1}}}, {0.6, 0.3}},
        {"arma12", kArma12, {{{1}}, {{1, 2}}}, {0.7, 0.4, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = estpsv(1, c.r, c.s);
        EXPECT_EQ(got.ifail, 0);
        ASSERT_EQ(got.par.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(got.par[i], c.want[i], 1e-9) << i;
    }
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

// The order search passes autocovariances, whose scale is the series' own: the estimates must
// be those of the autocorrelations (a logged and differenced series has autocovariances of a
// few thousandths, where an absolute singularity test would lose the AR(3) candidate; an
// input in units of 1e-18, modelled on its own, has autocovariances near 1e-36, and one in
// units of 1e20 near 1e40).
TEST_F(PreliminaryEstimatesTest, AutocovariancesOfAnyScaleGiveTheEstimatesOfTheirAutocorrelations) {
    std::vector<double> seasonal(25, 0.0);
    seasonal[0] = 1.0;
    seasonal[1] = -0.4;
    seasonal[12] = 0.45;
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<double> r;
        Structure s;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"ar3", 1, kAr3, {{{1, 2, 3}}, {}}, {0.5, -0.2, 0.1}},
        {"ma2", 1, kMa2, {{}, {{1, 2}}}, {0.5, 0.2}},
        {"arma12", 1, kArma12, {{{1}}, {{1, 2}}}, {0.7, 0.4, 0.3}},
        {"seasonal AR with regular MA", 1, seasonal, {{{12}}, {{1}}}, {0.45, 0.5}},
        {"seasonal kind, ar2", 3, {1.0, 0.5, 0.4}, {{{1, 2}}, {}}, {0.5, 0.15}},
    };
    for (const Case& c : cases)
        for (double scale : {1.0, 0.01, 0.002, 1e-36, 1e40}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at scale " << scale);
            std::vector<double> x = c.r;
            for (double& v : x) v *= scale;
            const Result got = estpsv(c.kind, x, c.s);
            EXPECT_EQ(got.ifail, 0);
            ASSERT_EQ(got.par.size(), c.want.size());
            for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(got.par[i], c.want[i], 1e-9) << i;
        }
    // Weights keep their units: the denominator is a ratio of weights, the numerator scales
    // with them. (2 - 0.6B) / (1 - 0.5B) in hundredths: v = 0.02, 0.004, 0.002, ...
    const Result tf = estpsv(2, {0.02, 0.004, 0.002, 0.001}, {{{1}}, {{0, 1}}});
    EXPECT_EQ(tf.ifail, 0);
    ASSERT_EQ(tf.par.size(), 3u);
    EXPECT_NEAR(tf.par[0], 0.5, 1e-14);
    EXPECT_NEAR(tf.par[1], 0.02, 1e-16);
    EXPECT_NEAR(tf.par[2], 0.006, 1e-16);
    EXPECT_EQ(IER, 0);
}

// The weight equations of orders (P, Q) read v(0) .. v(P + Q - 1): P + Q weights suffice, one
// fewer does not.
TEST_F(PreliminaryEstimatesTest, TransferFunctionsNeedExactlyTheWeightsTheyRead) {
    struct Case {
        const char* name;
        std::vector<double> v;
        Structure s;
        int32_t ifail;
        std::vector<double> want;
    };
    const Case cases[] = {
        // (2 - 0.6B) / (1 - 0.5B) from v(0..2) = 2, 0.4, 0.2.
        {"denominator 1, numerator 2", {2.0, 0.4, 0.2}, {{{1}}, {{0, 1}}}, 0, {0.5, 2.0, 0.6}},
        {"one weight short", {2.0, 0.4}, {{{1}}, {{0, 1}}}, 1, {kStart, kStart, kStart}},
        {"numerator 2 alone", {2.0, 1.0}, {{}, {{0, 1}}}, 0, {2.0, -1.0}},
        {"numerator 2 alone, one weight short", {2.0}, {{}, {{0, 1}}}, 1, {kStart, kStart}},
        // 2 / (1 - 0.5B) from v(0..1) = 2, 1.
        {"denominator 1 over a constant", {2.0, 1.0}, {{{1}}, {{0}}}, 0, {0.5, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = estpsv(2, c.v, c.s);
        EXPECT_EQ(got.ifail, c.ifail);
        ASSERT_EQ(got.par.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(got.par[i], c.want[i], 1e-15) << i;
    }
    // The autocorrelation kinds read r(P + Q): P + Q values are one short.
    EXPECT_EQ(estpsv(1, {1.0, 0.5}, {{{1}}, {{1}}}).ifail, 1);
    EXPECT_EQ(estpsv(1, {1.0, 0.5, 0.3}, {{{1}}, {{1}}}).ifail, 0);
    EXPECT_EQ(IER, 0);
}

TEST_F(PreliminaryEstimatesTest, TransferFunctionStructuresSolveTheWeightEquations) {
    // (2 - 0.6B) / (1 - 0.5B): v = 2, 0.4, 0.2, 0.1, ... (v(1) = 0.5 * 2 - 0.6).
    const std::vector<double> v = {2.0, 0.4, 0.2, 0.1, 0.05};
    Result got = estpsv(2, v, {{{1}}, {{0, 1}}});
    EXPECT_EQ(got.ifail, 0);
    ASSERT_EQ(got.par.size(), 3u);
    EXPECT_NEAR(got.par[0], 0.5, 1e-15);
    EXPECT_NEAR(got.par[1], 2.0, 1e-15);
    EXPECT_NEAR(got.par[2], 0.6, 1e-15);
    // 2 / (1 - 0.5B): a one-coefficient numerator.
    got = estpsv(2, {2.0, 1.0, 0.5, 0.25}, {{{1}}, {{0}}});
    EXPECT_EQ(got.par, (std::vector<double>{0.5, 2.0}));
    // No denominator: the numerator is the weights with omega(j) = -v(j) for j >= 1.
    got = estpsv(2, {2.0, 1.0, 0.5}, {{}, {{0, 1}}});
    EXPECT_EQ(got.ifail, 0);
    EXPECT_EQ(got.par, (std::vector<double>{2.0, -1.0}));
}

TEST_F(PreliminaryEstimatesTest, SeasonalKindUsesTheTriangularDenominatorSystem) {
    // [r0 0; r1 r0] phi = (r1, r2): phi = (0.5, 0.4 - 0.25).
    const Result got = estpsv(3, {1.0, 0.5, 0.4}, {{{1, 2}}, {}});
    EXPECT_EQ(got.ifail, 0);
    EXPECT_NEAR(got.par[0], 0.5, 1e-15);
    EXPECT_NEAR(got.par[1], 0.15, 1e-15);
}

TEST_F(PreliminaryEstimatesTest, SeasonalFactorsAreEstimatedAtTheirOwnLagsAndKeepTheirPlace) {
    std::vector<double> r(25, 0.0);
    r[0] = 1.0;
    r[1] = -0.4;
    r[12] = 0.45;
    r[13] = 0.2;
    r[24] = 0.3;
    // A seasonal autoregressive factor at lag 12 alone: r(12) / r(0).
    Result got = estpsv(1, r, {{{12}}, {}});
    EXPECT_EQ(got.ifail, 0);
    EXPECT_EQ(got.par, std::vector<double>{0.45});
    // Seasonal AR at 12 (side 1) with a regular MA at lag 1 (side 2): the seasonal estimate
    // stays first and the moving average (theta 0.5 from r(1) = -0.4) goes second.
    got = estpsv(1, r, {{{12}}, {{1}}});
    EXPECT_EQ(got.ifail, 0);
    ASSERT_EQ(got.par.size(), 2u);
    EXPECT_EQ(got.par[0], 0.45);
    EXPECT_NEAR(got.par[1], 0.5, 1e-9);
    // A regular AR(1) before a seasonal MA at 12: the seasonal MA from r(0), r(12) by Newton
    // (r12 = -theta/(1+theta^2) = 0.45 ... theta = -(1 - sqrt(1 - 4 * 0.45^2)) / (2 * 0.45)).
    got = estpsv(1, r, {{{1}}, {{12}}});
    EXPECT_EQ(got.ifail, 0);
    EXPECT_EQ(got.par[0], -0.4);
    EXPECT_NEAR(got.par[1], -(1.0 - std::sqrt(1.0 - 4.0 * 0.45 * 0.45)) / (2.0 * 0.45), 1e-9);
    // Consecutive seasonal lags 12 and 13 form one system from r(0), r(12), r(13).
    got = estpsv(1, r, {{{12, 13}}, {}});
    EXPECT_EQ(got.ifail, 0);
    const double det = 1.0 - 0.45 * 0.45;
    EXPECT_NEAR(got.par[0], (0.45 - 0.45 * 0.2) / det, 1e-14);
    EXPECT_NEAR(got.par[1], (0.2 - 0.45 * 0.45) / det, 1e-14);
}

TEST_F(PreliminaryEstimatesTest, StructuresThatCannotBeEstimatedFailWithAllStartsAtOneTenth) {
    std::vector<double> r(30, 0.1);
    r[0] = 1.0;
    const std::vector<double> flat = {1.0, 1.0, 1.0, 1.0};
    struct Case {
        const char* name;
        std::vector<double> x;
        Structure s;
        std::size_t npar;
    };
    const Case cases[] = {
        {"seasonal lags 12 and 24", r, {{{1}}, {{12, 24}}}, 3},
        {"MA(3): a 4 x 4 Newton matrix", r, {{}, {{1, 2, 3}}}, 3},
        {"two regular factors on one side", r, {{{1}, {1, 2}}, {}}, 3},
        {"AR(4)", r, {{{1, 2, 3, 4}}, {}}, 4},
        {"singular Yule-Walker system", flat, {{{1, 2}}, {}}, 2},
        {"seasonal lag past the sequence", r, {{{36}}, {}}, 1},
        {"regular orders past the sequence", {1.0, 0.5}, {{{1}}, {{1}}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = estpsv(1, c.x, c.s);
        EXPECT_EQ(got.ifail, 1);
        EXPECT_EQ(got.par, std::vector<double>(c.npar, kStart));
        EXPECT_EQ(IER, 0);
    }
}

TEST_F(PreliminaryEstimatesTest, NewtonStopsAtAPassThatStartsConverged) {
    // White noise: c'(0) = 1, c'(1) = 0, so the first pass starts at f = 0 and its step gives
    // theta = 0 (not the 0.1 start); no further pass changes it.
    std::vector<double> phi(1, -7.0), theta(1, -7.0);
    const std::vector<double> r = {1.0, 0.0};
    int32_t ifail = -1;
    MSBJS1(1, 0, 1, FVec<const double>(r.data(), 2), FVec<double>(phi.data(), 1), FVec<double>(theta.data(), 1),
           ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(theta[0], 0.0);
    EXPECT_EQ(phi[0], -7.0);
    // A zero variance: tau(0) starts at 0.1 instead of a root of 0, and r(1) = 0 is then
    // matched by theta 0 while c'(0) is approached from there.
    const std::vector<double> z = {0.0, 0.0};
    MSBJS1(1, 0, 1, FVec<const double>(z.data(), 2), FVec<double>(phi.data(), 1), FVec<double>(theta.data(), 1),
           ifail);
    EXPECT_EQ(theta[0], 0.0);
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

}  // namespace
}  // namespace qbx
