// The pattern a candidate model implies, and the stationarity tests of low-order factors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "estimation/theoretical_acf.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/msexout.h"
#include "test_support.h"

namespace qbx {
namespace {

// One candidate in the factored form the order search hands over (Box-Jenkins signs).
struct Candidate {
    std::vector<int32_t> nf{0, 0};
    std::vector<int32_t> npf{0, 0, 0, 0};
    std::vector<int32_t> lag = std::vector<int32_t>(51, 0);
    std::vector<double> par = std::vector<double>(51, 0.0);
    std::vector<int32_t> dlag{0, 0, 0};
};

Candidate make(std::vector<std::vector<std::pair<int32_t, double>>> den,
               std::vector<std::vector<std::pair<int32_t, double>>> num) {
    Candidate c;
    c.nf = {static_cast<int32_t>(den.size()), static_cast<int32_t>(num.size())};
    if (den.size() + num.size() > c.npf.size()) c.npf.resize(den.size() + num.size(), 0);
    int32_t f = 0, pos = 0;
    for (const auto* list : {&den, &num})
        for (const auto& factor : *list) {
            c.npf[f++] = static_cast<int32_t>(factor.size());
            for (const auto& [lag, par] : factor) {
                c.lag[pos] = lag;
                c.par[pos++] = par;
            }
        }
    return c;
}

template <typename T>
FVec<const T> cv(const std::vector<T>& v) {
    return FVec<const T>(v.data(), static_cast<long>(v.size()));
}

std::vector<double> theorya(const Candidate& c, int32_t nlag, int32_t itypmi, int32_t iswap = 1,
                            double fill = -9.0) {
    std::vector<double> theo(nlag > 0 ? nlag : 1, fill);
    THEORYA(itypmi - 1, 0, 1, FVec<double>(theo.data(), static_cast<long>(theo.size())), nlag, itypmi, cv(c.nf), 0,
            cv(c.dlag), cv(c.npf), cv(c.lag), cv(c.par), iswap);
    return theo;
}

class TheoreticalAcfTest : public testing::EngineTest {};

TEST_F(TheoreticalAcfTest, ArimaCandidatesGiveTheAutocorrelationsOfTheTruncatedWeights) {
    MSEXOUT.L0 = 7;  // the current model's expansion length survives the candidate's
    // 1 / (1 - 0.5B): W = 1, .5, .25, .125, S0 = 1.328125 (below the infinite 0.5, .25, .125).
    const std::vector<double> ar1 = theorya(make({{{1, 0.5}}}, {}), 4, 1);
    const std::vector<double> want_ar1 = {1.0, 0.65625 / 1.328125, 0.3125 / 1.328125, 0.125 / 1.328125};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ar1[i], want_ar1[i], 1e-15) << i;
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(MSEXOUT.L0, 7);

    // 1 - 0.4B: W = 1, -0.4, 0, 0.
    const std::vector<double> ma1 = theorya(make({}, {{{1, 0.4}}}), 4, 3);
    EXPECT_DOUBLE_EQ(ma1[0], 1.0);
    EXPECT_NEAR(ma1[1], -0.4 / 1.16, 1e-15);
    EXPECT_EQ(ma1[2], 0.0);
    EXPECT_EQ(ma1[3], 0.0);

    // ARMA(1,1) and a product of a regular and a seasonal moving-average factor:
    // Rscript -e 'options(digits=15); w<-c(1,ARMAtoMA(ar=0.6,ma=-0.3,lag.max=7)); s0<-sum(w^2);
    //   print(sapply(0:7,function(k) sum(w[1:(8-k)]*w[(1+k):8])/s0))'
    // Rscript -e 'options(digits=15); ma<-c(-0.4,rep(0,10),-0.6,0.24);
    //   w<-c(1,ARMAtoMA(ar=0.5,ma=ma,lag.max=13)); s0<-sum(w^2);
    //   print(sapply(0:13,function(k) sum(w[1:(14-k)]*w[(1+k):14])/s0))'
    struct Case { Candidate c; std::vector<double> want; };
    const Case cases[] = {
        {make({{{1, 0.6}}}, {{{1, 0.3}}}),
         {1.0, 0.3368578240787381, 0.2019429207796216, 0.1208794630217376, 0.0720505287363170,
          0.0424350687805808, 0.0241356271663329, 0.0122723527964405}},
        {make({{{1, 0.5}}}, {{{1, 0.4}}, {{12, 0.6}}}),
         {1.0, 0.103561198210358973, 0.038645780448732223, 0.019188838889090756, 0.009326316773994672,
          0.004126953045895922, 0.000991065840745134, -0.001649288444033088, -0.005114286950827855,
          -0.011136428933036548, -0.022726785381763516, -0.045680534521372239, -0.440090882971909292,
          -0.043559309962698634}},
    };
    for (const Case& k : cases) {
        const std::vector<double> got = theorya(k.c, static_cast<int32_t>(k.want.size()), 1);
        EXPECT_EQ(IER, 0);
        for (std::size_t i = 0; i < k.want.size(); ++i) EXPECT_NEAR(got[i], k.want[i], 1e-12) << "lag " << i;
    }
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(TheoreticalAcfTest, TransferFunctionCandidatesGiveTheWeightsAndSwappingInvertsTheRatio) {
    EXPECT_EQ(theorya(make({{{1, 0.5}}}, {}), 4, 2), (std::vector<double>{1.0, 0.5, 0.25, 0.125}));
    // Swapped: the denominator over the numerator, so 1 - 0.4B gives the weights of
    // 1 / (1 - 0.4B), 1, .4, .16, .064, and their truncated autocorrelations (S0 = 1.189696).
    const std::vector<double> swapped = theorya(make({}, {{{1, 0.4}}}), 4, 1, 0);
    const std::vector<double> want = {1.0, 0.47424 / 1.189696, 0.1856 / 1.189696, 0.064 / 1.189696};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(swapped[i], want[i], 1e-15) << i;
    EXPECT_EQ(IER, 0);
}

TEST_F(TheoreticalAcfTest, OneLagLeavesThePatternAsTheCallerHadIt) {
    for (const Candidate& c : {make({{{1, 0.5}}}, {}), make({}, {{{1, 0.4}}}), make({{{1, 0.3}}}, {{{12, 0.2}}})}) {
        EXPECT_EQ(theorya(c, 1, 1, 1, 4.5), std::vector<double>{4.5});
        EXPECT_EQ(IER, 0);
    }
}

TEST_F(TheoreticalAcfTest, FailuresLeaveThePatternAndTheExpansionLength) {
    MSEXOUT.L0 = 3;
    // An explosive candidate (1 - 10B): its weights' sum of squares passes 1e30 by lag 16. It
    // fails instead of passing for a pattern it never computed.
    std::vector<double> got = theorya(make({{{1, 10.0}}}, {}), 20, 1);
    EXPECT_EQ(IER, 1);
    EXPECT_EQ(got, std::vector<double>(20, -9.0));
    EXPECT_EQ(MSEXOUT.L0, 3);

    // No pattern asked for: no weights.
    IER = 0;
    got = theorya(make({{{1, 0.5}}}, {}), 0, 1);
    EXPECT_EQ(IER, 1);
    EXPECT_EQ(MSEXOUT.L0, 3);

    // More factors than a slot holds: the expansion's error stands.
    IER = 0;
    Candidate five = make({{{1, 0.1}}, {{2, 0.1}}, {{3, 0.1}}}, {{{4, 0.1}}, {{5, 0.1}}});
    got = theorya(five, 4, 1);
    EXPECT_EQ(IER, 6);
    EXPECT_EQ(got, std::vector<double>(4, -9.0));
    EXPECT_EQ(MSEXOUT.L0, 3);
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(TheoreticalAcfTest, StationarityTestsAreStrictAtTheBoundary) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ARSTAT1(-1.0), 0);
    EXPECT_EQ(ARSTAT1(1.0), 0);
    EXPECT_EQ(ARSTAT1(1.0001), 1);
    EXPECT_EQ(ARSTAT1(-1.5), 1);
    EXPECT_EQ(ARSTAT1(nan), 0);

    struct Case2 { double a1, a2; int32_t want; };
    for (const Case2 c : {Case2{0.5, 0.5, 0}, Case2{0.6, 0.5, 1}, Case2{-0.5, 0.5, 0}, Case2{-0.6, 0.5, 1},
                          Case2{0.0, -1.0, 0}, Case2{0.0, -1.01, 1}, Case2{1.5, -0.7, 0}, Case2{nan, 0.5, 0}}) {
        EXPECT_EQ(ARSTAT2(c.a1, c.a2), c.want) << c.a1 << ", " << c.a2;
    }
    struct Case3 { double a1, a2, a3; int32_t want; };
    for (const Case3 c : {Case3{0.0, 0.0, -1.0001, 1}, Case3{0.0, 0.0, -1.0, 0}, Case3{0.3, 0.3, 0.39, 0},
                          Case3{0.3, 0.3, 0.41, 1}, Case3{-0.5, 0.3, 0.21, 0}, Case3{-0.5, 0.6, -0.05, 1}, Case3{0.9, -0.9, -0.9, 1},
                          Case3{0.5, -0.3, 0.2, 0}, Case3{-0.1, -0.4, 0.5, 0}, Case3{nan, nan, nan, 0}}) {
        EXPECT_EQ(ARSTAT3(c.a1, c.a2, c.a3), c.want) << c.a1 << ", " << c.a2 << ", " << c.a3;
    }
}

}  // namespace
}  // namespace qbx
