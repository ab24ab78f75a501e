// The differencing decision (IDUDIF) on given statistics, and the univariate identification
// stage (BJUID) on generated monthly series: white noise, a random walk, a seasonal random
// walk, an AR(1), and the roads that stop it or leave the model alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "estimation/order_search.h"
#include "estimation/univariate_identification.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::read_file;

constexpr double CRIT = static_cast<double>(1.96f);

// ---------------------------------------------------------------------------------------------
// IDUDIF on statistics given lag by lag (R and PACF 0, SE 0.1 where not given).

struct DifCase {
    const char* what;
    int32_t p, nlag, nob;
    std::map<int, double> r, pacf, se;
    std::vector<int32_t> dlag_in;  // the list before
    int32_t lag;                   // the step returned
    std::vector<int32_t> dlag_out; // the list after
    bool noseasar = false;
};

void run_case(const DifCase& c) {
    SCOPED_TRACE(c.what);
    reset_switch_state();
    ITRIGGER(SW_NOSEASAR) = c.noseasar ? 1 : 0;
    std::vector<double> r(c.nlag, 0.0), se(c.nlag, 0.1), pacf(c.nlag, 0.0);
    for (const auto& [l, v] : c.r) r[l - 1] = v;
    for (const auto& [l, v] : c.se) se[l - 1] = v;
    for (const auto& [l, v] : c.pacf) pacf[l - 1] = v;
    int32_t dlag[3] = {-7, -7, -7};
    for (std::size_t i = 0; i < c.dlag_in.size(); ++i) dlag[i] = c.dlag_in[i];
    int32_t nd = static_cast<int32_t>(c.dlag_in.size());
    int32_t lag = -1;
    IDUDIF(c.p, CRIT, c.nlag, FVec<const double>(r.data(), c.nlag), FVec<const double>(se.data(), c.nlag),
           FVec<const double>(pacf.data(), c.nlag), 3, nd, FVec<int32_t>(dlag, 3), lag, c.nob);
    EXPECT_EQ(lag, c.lag);
    ASSERT_EQ(nd, static_cast<int32_t>(c.dlag_out.size()));
    for (int32_t i = 0; i < nd; ++i) EXPECT_EQ(dlag[i], c.dlag_out[i]) << "factor " << i + 1;
}

// A persistent decay R(1..4) = 0.95, 0.9, 0.8, 0.75 (each at least 0.9 times the square of
// the one before) over NOB 200 (depth L = 4, f = 0.89).
const std::map<int, double> DECAY{{1, 0.95}, {2, 0.9}, {3, 0.8}, {4, 0.75}};
std::map<int, double> with(std::map<int, double> m, std::map<int, double> more) {
    for (const auto& [l, v] : more) m[l] = v;
    return m;
}

TEST(Idudif, CasesOfTheDifferencingDecision) {
    const std::vector<DifCase> cases = {
        {"short series, R(1) 0.85: lag 1 whatever f", 12, 24, 36, {{1, 0.85}}, {}, {}, {}, 1, {1}},
        {"short series with three factors: no fourth", 12, 24, 36, {{1, 0.85}}, {}, {}, {1, 12, 12}, 0, {1, 12, 12}},
        {"persistent decay, PACF(1) 0.95: lag 1 (R(3) 0.8 is not above 0.8)", 12, 24, 200, DECAY,
         {{1, 0.95}, {3, 0.6}}, {}, {}, 1, {1}},
        {"same with PACF(1) 0.80 and a weak lag 12: nothing", 12, 24, 200, with(DECAY, {{12, 0.3}}), {{1, 0.8}},
         {}, {}, 0, {}},
        {"same with PACF(1) 0.80 and a strong lag 12: seasonal", 12, 24, 200,
         with(DECAY, {{12, 0.8}, {24, 0.6}}), {{1, 0.8}}, {}, {}, 12, {12}},
        {"seasonal step replaces a regular factor", 12, 24, 200, {{12, 0.8}, {24, 0.6}}, {}, {}, {1}, 12, {12}},
        {"second seasonal difference at period 12", 12, 24, 200, {{12, 0.8}, {24, 0.6}}, {}, {}, {12}, 12,
         {12, 12}},
        {"no third seasonal difference", 12, 24, 200, {{12, 0.8}, {24, 0.6}}, {}, {}, {12, 12}, 0, {12, 12}},
        {"quarterly: no second seasonal difference", 4, 8, 200, {{4, 0.9}, {8, 0.8}}, {}, {}, {4}, 0, {4}},
        {"quarterly first seasonal difference, fewer than 24 lags: entered", 4, 8, 200, {{4, 0.9}, {8, 0.8}},
         {}, {}, {}, 4, {4}},
        {"lag-24 decay too fast", 12, 24, 200, {{12, 0.8}, {24, 0.5}}, {}, {}, {}, 0, {}},
        {"lag 12 below g (0.74 at L 4)", 12, 24, 200, {{12, 0.73}, {24, 0.6}}, {}, {}, {}, 0, {}},
        {"lag 12 not significant", 12, 24, 200, {{12, 0.8}, {24, 0.6}}, {}, {{12, 0.5}}, {}, 0, {}},
        {"lag 12 standard error 0", 12, 24, 200, {{12, 0.8}, {24, 0.6}}, {}, {{12, 0.0}}, {}, 0, {}},
        {"seasonal lag beyond NLAG", 12, 11, 200, {{11, 0.9}}, {}, {}, {}, 0, {}},
        {"NOSEASAR: no seasonal step", 12, 24, 200, {{12, 0.8}, {24, 0.6}}, {}, {}, {}, 0, {}, true},
        {"persistent, SE(1) 0: nothing, not even the seasonal step", 12, 24, 200,
         with(DECAY, {{12, 0.8}, {24, 0.6}}), {{1, 0.95}}, {{1, 0.0}}, {}, 0, {}},
        {"monthly, R(3) 0.85 and PACF(3) 0.6: lag 3", 12, 24, 200, with(DECAY, {{3, 0.85}}),
         {{1, 0.95}, {3, 0.6}}, {}, {}, 3, {3}},
        {"hourly, R(24) 0.9 and PACF(24) 0.7: lag 24", 168, 24, 200, with(DECAY, {{24, 0.9}}),
         {{1, 0.95}, {24, 0.7}}, {}, {}, 24, {24}},
        {"full list: no fourth factor", 12, 24, 200, DECAY, {{1, 0.95}}, {}, {1, 1, 12}, 0, {1, 1, 12}},
        {"NLAG 1: never", 12, 1, 30, {{1, 0.99}}, {{1, 0.99}}, {}, {}, 0, {}},
        // The thresholds are single precision: at L = 3 (NOB 120) f = 0.87999999523, so R(1) =
        // 0.88 passes; at L = 4 (NOB 200) f = 0.89000004530, so R(1) = 0.89 does not.
        {"R(1) 0.88 at L 3 passes the single-precision f", 12, 24, 120, {{1, 0.88}, {2, 0.8}, {3, 0.7}},
         {{1, 0.9}}, {}, {}, 1, {1}},
        {"R(1) 0.89 at L 4 does not", 12, 24, 200, {{1, 0.89}, {2, 0.8}, {3, 0.7}, {4, 0.6}}, {{1, 0.9}}, {},
         {}, 0, {}},
        // Depth: 45 observations look at R(1) only, 51 at R(1) and R(2).
        {"depth 1 at 45 observations", 1, 10, 45, {{1, 0.875}}, {{1, 0.9}}, {}, {}, 1, {1}},
        {"depth 2 at 51 observations", 1, 10, 51, {{1, 0.875}}, {{1, 0.9}}, {}, {}, 0, {}},
    };
    for (const DifCase& c : cases) run_case(c);
}

// ---------------------------------------------------------------------------------------------
// BJUID on generated series.

// A small deterministic generator: a 64-bit linear congruential sequence (Knuth's MMIX
// constants) and Box-Muller normal deviates.
class Normal {
public:
    explicit Normal(uint64_t seed) : s_(seed) {}
    double operator()() {
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    double uniform() {
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(s_ >> 11) + 0.5) / 9007199254740992.0;
    }
    uint64_t s_;
};

enum class Kind { WhiteNoise, RandomWalk, SeasonalWalk, Ar1 };

std::vector<double> generate(Kind kind, uint64_t seed, int n = 144) {
    Normal e(seed);
    std::vector<double> y(n);
    for (int t = 0; t < n; ++t) {
        const double a = e();
        switch (kind) {
            case Kind::WhiteNoise: y[t] = 100.0 + a; break;
            case Kind::RandomWalk: y[t] = (t > 0 ? y[t - 1] : 100.0) + a; break;
            case Kind::Ar1: y[t] = 0.6 * (t > 0 ? y[t - 1] - 100.0 : 0.0) + 100.0 + a; break;
            case Kind::SeasonalWalk: y[t] = (t >= 12 ? y[t - 12] : 100.0) + a; break;
        }
    }
    return y;
}

class BjuidTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        MAKEBJ1B();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
        RUNCTL.ITFID = 1;
        RUNCTL.IEST = 1;
        ZCRIT = CRIT;
    }
    // One monthly series (or IPERD periods) of the given values as the whole data set.
    void data(const std::vector<double>& y, int32_t iperd = 12) {
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = static_cast<int32_t>(y.size());
        d.IPERD = iperd;
        d.ISERNO(0) = 1;
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.XRAW(t) = DATVAL.X(t, 1) = y[t - 1];
        IMMODEL.IM_PWR(1, 1) = 1.0;
        NLAGS = std::min(2 * iperd, d.NOB - 1);
        NEFF = d.NOB;
    }
    // The stage with the work partitions the driver lays out: the order search's work in two
    // parts of max(NOB, L + 1, 2 IPERD + 1) values.
    void bjuid(int32_t ident = 1) {
        const int32_t L = std::max(NLAGS, DATSET.IPERD);
        work.assign(2 * std::max({DATSET.NOB, L + 1, 2 * DATSET.IPERD + 1}), 0.0);
        r.assign(L + 1, 0.0), se.assign(L + 1, 0.0), pacf.assign(L + 1, 0.0), acov.assign(L + 1, 0.0);
        work2.assign(2 * L, 0.0);
        isig.assign(NLAGS, -1);
        BJUID(ident, RUNCTL.IEST, NLAGS, ZCRIT, NEFF, FVec<double>(work.data(), static_cast<long>(work.size())),
              FVec<double>(r.data(), L + 1), FVec<double>(se.data(), L + 1), FVec<double>(pacf.data(), L + 1),
              FVec<double>(acov.data(), L + 1), FVec<double>(work2.data(), 2 * L),
              FVec<int32_t>(isig.data(), NLAGS));
    }
    std::vector<int32_t> dlags() const {
        std::vector<int32_t> v;
        for (int32_t i = 1; i <= IMMODEL.IM_ND(1); ++i) v.push_back(IMMODEL.IM_DLAG(i, 1));
        return v;
    }
    std::string report() {
        io_close(14);
        return read_file(file("DETAILS.HTM"));
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
    std::vector<double> work, r, se, pacf, acov, work2;
    std::vector<int32_t> isig;
};

// The differencing the stage chooses for 144 monthly values of each kind (seeds fixed). A
// seasonal random walk gets one seasonal difference: that of seed 1, whose autocorrelation at
// lag 12 is above 0.8 before differencing, as well as that of seed 9, whose is not (the strong
// seasonal rule adds a seasonal difference only to a series that has none, so it cannot add a
// second one after the decision's).
TEST_F(BjuidTest, DifferencingOfGeneratedSeries) {
    struct Case {
        const char* what;
        Kind kind;
        uint64_t seed;
        std::vector<int32_t> dlag;
    };
    for (const Case& c : {Case{"white noise", Kind::WhiteNoise, 11, {}},
                          Case{"random walk", Kind::RandomWalk, 5, {1}},
                          Case{"seasonal random walk", Kind::SeasonalWalk, 9, {12}},
                          Case{"seasonal random walk", Kind::SeasonalWalk, 1, {12}}}) {
        SCOPED_TRACE(::testing::Message() << c.what << " seed " << c.seed);
        SetUp();
        const std::vector<double> y = generate(c.kind, c.seed);
        data(y);
        bjuid();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(dlags(), c.dlag);
        int32_t lost = 0;
        for (int32_t l : c.dlag) lost += l;
        EXPECT_EQ(NEFF, 144 - lost);
        const std::string text = report();
        EXPECT_EQ(count_of(text, "\n WE NOW DIFFERENCE THE DATA \n"), c.dlag.empty() ? 0 : 1);
        EXPECT_EQ(count_of(text, "\n ADDED ARIMA MODEL STRUCTURE\n"), 1);
        // The series the stage worked on is the history differenced by the chosen lags; the
        // data column is the history again.
        std::vector<double> z = y;
        for (int32_t l : c.dlag) {
            for (std::size_t t = z.size() - 1; t >= static_cast<std::size_t>(l); --t) z[t] -= z[t - l];
            z.erase(z.begin(), z.begin() + l);
        }
        for (int32_t t = 1; t <= NEFF; ++t) ASSERT_NEAR(YW(t), z[t - 1], 1e-9) << t;
        for (int32_t t = 1; t <= 144; ++t) ASSERT_EQ(DATVAL.X(t, 1), y[t - 1]) << t;
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_EQ(NSTGID, 1);
    }
}

// "NOARIMA.KVP": the statistics are cleared and nothing else happens.
TEST_F(BjuidTest, NoArimaClearsTheStatisticsOnly) {
    data(generate(Kind::RandomWalk, 5));
    ITRIGGER(SW_NOARIMA) = 1;
    IMMODEL.IM_NF(2, 1) = 1;
    IMMODEL.ICONST = 0;
    bjuid();
    for (int32_t j = 0; j < NLAGS; ++j) {
        EXPECT_EQ(r[j], 0.0);
        EXPECT_EQ(se[j], 0.0);
        EXPECT_EQ(pacf[j], 0.0);
    }
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_NF(2, 1), 0);  // identification clears the structure first
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    EXPECT_EQ(NEFF, 144);
    const std::string text = report();
    EXPECT_EQ(count_of(text, "ADDED ARIMA MODEL STRUCTURE"), 0);
    EXPECT_EQ(count_of(text, "WE NOW DIFFERENCE"), 0);
}

// Differencing that consumes the series stops the stage with IER 1 and the stopping notes.
TEST_F(BjuidTest, DifferencingLeavingNoObservationStops) {
    data(generate(Kind::WhiteNoise, 2, 30));
    IMMODEL.IM_ND(1) = 3;
    IMMODEL.IM_DLAG(1, 1) = IMMODEL.IM_DLAG(2, 1) = IMMODEL.IM_DLAG(3, 1) = 12;
    RUNCTL.IPREST = 1;  // the notes print while a report group is on
    bjuid();
    EXPECT_EQ(IER, 1);
    const std::string text = report();
    EXPECT_EQ(count_of(text, std::string(NOTETAB(4).str().substr(0, 30))), 1);
    EXPECT_EQ(count_of(text, "ADDED ARIMA MODEL STRUCTURE"), 0);
}

// With inputs the noise series lies in the last N places of YW and no differencing is
// decided; N outside 1..NOB is a stop. Lag 1 of 1, 2, 3, 4 by hand: 1.25 / 5 = 0.25.
TEST_F(BjuidTest, NoiseSeriesOfAModelWithInputs) {
    data(std::vector<double>(10, 0.0));
    DATSET.NSERIE = 2;
    DATSET.ISERNO(0) = 2;
    NLAGS = 2;
    for (int32_t t = 1; t <= 6; ++t) YW(t) = 1e6 * t;
    for (int32_t t = 7; t <= 10; ++t) YW(t) = t - 6;
    NEFF = 4;
    IMMODEL.IM_ND(2) = 0;
    bjuid();
    EXPECT_EQ(IER, 0);
    EXPECT_NEAR(r[0], 0.25, 1e-15);
    EXPECT_EQ(NEFF, 4);
    EXPECT_EQ(IMMODEL.IM_ND(2), 0);

    for (int32_t n : {0, 11}) {
        SCOPED_TRACE(n);
        IER = 0;
        NEFF = n;
        bjuid();
        EXPECT_EQ(IER, 1);
    }
}

// The flags of significant lags: |R/SE| at least 0.6 times the critical value, which is 1 for
// 20 observations or fewer and halved at the seasonal lags (4, 8 ...) of a data set read with
// the output series alone. The 20 values of seed 9 give the ratios 0.671, -0.493, 0.539,
// 1.051, 0.089, -0.690 at lags 1 to 6 (period 4), so the thresholds 1.176, 0.588 and 0.6
// flag different lags. (Noise series of a model with inputs; NOB counts the data set's rows.)
TEST_F(BjuidTest, SignificantLagFlags) {
    struct Case {
        int32_t nob, iserno0;
        std::vector<int32_t> isig;
    };
    for (const Case& c : {Case{21, 2, {0, 0, 0, 0, 0, 0}}, Case{21, 1, {0, 0, 0, 1, 0, 0}},
                          Case{20, 2, {1, 0, 0, 1, 0, 1}}}) {
        SCOPED_TRACE(::testing::Message() << "NOB " << c.nob << " ISERNO(0) " << c.iserno0);
        SetUp();
        data(std::vector<double>(c.nob, 0.0), 4);
        DATSET.NSERIE = 2;
        DATSET.ISERNO(0) = c.iserno0;
        NLAGS = 6;
        Normal e(9);
        for (int32_t t = c.nob - 19; t <= c.nob; ++t) YW(t) = e();
        NEFF = 20;
        bjuid();
        EXPECT_EQ(IER, 0);
        EXPECT_NEAR(r[3] / se[3], 1.051, 5e-4);
        EXPECT_EQ(isig, c.isig);
    }
}

// One lag, significant, no differencing: one moving-average coefficient 0.05 at lag 1 and the
// constant's start value the mean of the raw history (not of its logarithms).
TEST_F(BjuidTest, SingleLagGetsOneMovingAverageCoefficient) {
    Normal e(7);
    std::vector<double> y(40);
    double prev = e();
    for (double& v : y) {
        const double a = e();
        v = 50.0 + a + 0.9 * prev;
        prev = a;
    }
    data(y, 1);
    NLAGS = 1;
    IMMODEL.IM_PWR(1, 1) = 0.0;  // logarithms
    bjuid();
    EXPECT_EQ(IER, 0);
    ASSERT_EQ(isig[0], 1);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
    EXPECT_EQ(IMMODEL.IM_NF(2, 1), 1);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 1);
    EXPECT_EQ(IMMODEL.IM_LAG(1, 1), 1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), static_cast<double>(0.05f));
    double mean = 0.0;
    for (double v : y) mean += v;
    mean /= 40.0;
    EXPECT_NEAR(IMMODEL.CONVAL, mean, 1e-12);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(count_of(log(), "NOT BUILT: IDF"), 0);
}

// An AR(1) with coefficient 0.6 (seed 1) is not differenced; the order search writes one
// autoregressive factor at lag 1 into the output slot, its start value the moment estimate
// R(1), and the constant starts where that model puts the series' mean: the mean times
// (1 - R(1)), as the model carries its constant in intercept form.
TEST_F(BjuidTest, Ar1GetsOneAutoregressiveFactor) {
    const std::vector<double> y = generate(Kind::Ar1, 1);
    data(y);
    bjuid();
    EXPECT_EQ(IER, 0);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_ND(1), 0);
    EXPECT_EQ(m.IM_NF(1, 1), 1);
    EXPECT_EQ(m.IM_NF(2, 1), 0);
    EXPECT_EQ(m.IM_NPF(1, 1), 1);
    EXPECT_EQ(m.IM_LAG(1, 1), 1);
    EXPECT_NEAR(m.IM_PAR(1, 1), r[0], 1e-8);  // the search keeps 8 decimals
    EXPECT_NEAR(m.IM_PAR(1, 1), 0.5625, 5e-5);
    double mean = 0.0;
    for (double v : y) mean += v;
    EXPECT_NEAR(m.CONVAL, mean / 144.0 * (1.0 - m.IM_PAR(1, 1)), 1e-9);
    EXPECT_EQ(m.ICONST, 1);
    EXPECT_EQ(NOBSAV, 144);
    EXPECT_EQ(isig[0], 1);
    for (int32_t t = 1; t <= 144; ++t) ASSERT_EQ(DATVAL.X(t, 1), y[t - 1]) << t;
}

// The banner with the stage count, printed in debug runs only.
TEST_F(BjuidTest, BannerInDebugRuns) {
    data(generate(Kind::WhiteNoise, 11));
    NSTGID = 2;
    IDEBUG = 1;
    bjuid();
    EXPECT_EQ(NSTGID, 3);
    EXPECT_EQ(count_of(report(), "MODEL STAGE:        3 IDEN\n"), 1);
}

// A short quarterly series with a moderate lag-4 autocorrelation (about 0.6: below what the
// decision asks for, above the quarterly rule's 0.4) gets one seasonal difference at lag 4.
TEST_F(BjuidTest, ShortQuarterlySeriesGetsLagFour) {
    Normal e(4);
    std::vector<double> y(40);
    const double pattern[4] = {1.8, 0.0, -1.8, 0.0};
    for (int t = 0; t < 40; ++t) y[t] = 20.0 + pattern[t % 4] + e();
    data(y, 4);
    bjuid(0);  // the statistics of the series without a differencing decision
    EXPECT_GT(r[3], 0.4);
    EXPECT_LT(r[3], static_cast<double>(0.71f));  // g at 40 observations
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    SetUp();
    data(y, 4);
    bjuid();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(dlags(), std::vector<int32_t>{4});
    EXPECT_EQ(NEFF, 36);
    EXPECT_EQ(count_of(report(), "\n WE NOW DIFFERENCE THE DATA \n"), 1);
}

// A seasonal sine whose amplitude grows with t squared keeps a strong lag-12 autocorrelation
// after (1 - B**12)**2 (1 - B**2): the strong-seasonal rule would add a fourth factor, which
// the slot cannot hold; the list stays as it is and no step is made.
TEST_F(BjuidTest, StrongSeasonalRuleKeepsThreeFactors) {
    Normal e(6);
    std::vector<double> y(144);
    for (int t = 0; t < 144; ++t) y[t] = 1000.0 + (t + 1.0) * (t + 1.0) * std::sin(6.283185307179586 * t / 12.0) + e();
    data(y);
    IMMODEL.IM_ND(1) = 3;
    IMMODEL.IM_DLAG(1, 1) = 12, IMMODEL.IM_DLAG(2, 1) = 12, IMMODEL.IM_DLAG(3, 1) = 2;
    bjuid();
    EXPECT_EQ(IER, 0);
    EXPECT_GT(r[11], 0.8);
    EXPECT_EQ(dlags(), (std::vector<int32_t>{12, 12, 2}));
    EXPECT_EQ(NEFF, 144 - 26);
    EXPECT_EQ(count_of(report(), "WE NOW DIFFERENCE"), 0);
}

// ---------------------------------------------------------------------------------------------
// Short series: the pattern the order search gets, and what a differencing step leaves.

// The sample autocorrelations of x at lags 1..nlag (0 where no pair of values is left), by
// their definition: sum over t of (x(t) - m)(x(t + k) - m), divided by the sum of squares.
std::vector<double> acf(const std::vector<double>& x, int32_t nlag) {
    const std::size_t n = x.size();
    double m = 0.0;
    for (double v : x) m += v;
    m /= static_cast<double>(n);
    double c0 = 0.0;
    for (double v : x) c0 += (v - m) * (v - m);
    std::vector<double> r(nlag, 0.0);
    for (int32_t k = 1; k <= nlag; ++k)
        for (std::size_t t = 0; t + k < n; ++t) r[k - 1] += (x[t] - m) * (x[t + k] - m) / c0;
    return r;
}

// y differenced by the lags of the list, oldest first (what the stage's series is).
std::vector<double> differenced(std::vector<double> z, const std::vector<int32_t>& dlag) {
    for (int32_t l : dlag) {
        for (std::size_t t = z.size() - 1; t >= static_cast<std::size_t>(l); --t) z[t] -= z[t - l];
        z.erase(z.begin(), z.begin() + l);
    }
    return z;
}

// 52 weekly values of an AR(1) with phi 0.7 (seed 3), one year, 51 lags (the lag rule's
// count): the series is shorter than two periods, yet the order search receives the whole
// pattern, the autocovariances of lags 0..51, and chooses an autoregression of order 2
// started at its Yule-Walker values, instead of no search and the default AR(1) 0.1.
TEST_F(BjuidTest, ShortWeeklySeriesKeepsItsWholePattern) {
    Normal e(3);
    std::vector<double> y(52);
    double u = 0.0;
    for (double& v : y) {
        u = 0.7 * u + e();
        v = 100.0 + u;
    }
    data(y, 52);
    NLAGS = 51;
    bjuid();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IDFWORK.INVWTZ, 52);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_ND(1), 0);
    ASSERT_EQ(m.IM_NF(1, 1), 1);
    EXPECT_EQ(m.IM_NF(2, 1), 0);
    ASSERT_EQ(m.IM_NPF(1, 1), 2);
    EXPECT_EQ(m.IM_LAG(1, 1), 1);
    EXPECT_EQ(m.IM_LAG(2, 1), 2);
    // Yule-Walker of order 2 from r1, r2 (closed form); the search keeps 8 decimals.
    const double r1 = r[0], r2 = r[1];
    EXPECT_NEAR(m.IM_PAR(1, 1), r1 * (1.0 - r2) / (1.0 - r1 * r1), 1e-8);
    EXPECT_NEAR(m.IM_PAR(2, 1), (r2 - r1 * r1) / (1.0 - r1 * r1), 1e-8);
    EXPECT_NEAR(m.IM_PAR(1, 1), 0.8114, 5e-5);
}

// Short quarterly series (a fixed pattern and noise) get one seasonal difference, which
// leaves N = NOB - 4 values, no more than the 8 lags: the lags from N on have no pair of
// values. Their autocorrelations and autocovariances read 0 instead of the undifferenced
// series' values, they are not flagged, and the search's pattern ends with the series'
// (autocovariances of lags 0..N-1). Every lag's autocorrelation is the differenced series'
// own. (Of these, 11 values of seed 1 used to give a lag-4 AR of -0.31 from stale lags.)
TEST_F(BjuidTest, LagsBeyondTheDifferencedSeriesReadZero) {
    const double pattern[4] = {3.1, -1.7, 0.4, -1.8};
    for (int32_t nob : {9, 11, 12})
        for (uint64_t seed : {1u, 3u}) {
            SCOPED_TRACE(::testing::Message() << nob << " values, seed " << seed);
            SetUp();
            Normal e(seed);
            std::vector<double> y(nob);
            for (int32_t t = 0; t < nob; ++t) y[t] = 50.0 + pattern[t % 4] + 0.5 * e();
            data(y, 4);
            ASSERT_EQ(NLAGS, 8);
            bjuid();
            EXPECT_EQ(IER, 0);
            ASSERT_EQ(dlags(), std::vector<int32_t>{4});
            const int32_t N = NEFF;
            ASSERT_EQ(N, nob - 4);
            const std::vector<double> fresh = acf(differenced(y, {4}), 8);
            bool any = false;
            for (int32_t k = 1; k <= 8; ++k) {
                SCOPED_TRACE(k);
                EXPECT_NEAR(r[k - 1], fresh[k - 1], 1e-12);
                any = any || isig[k - 1] == 1;
                if (k < N) continue;
                EXPECT_EQ(r[k - 1], 0.0);
                EXPECT_EQ(acov[k], 0.0);  // lag k
                EXPECT_EQ(isig[k - 1], 0);
            }
            if (any) {
                EXPECT_EQ(IDFWORK.INVWTZ, N);
            }
        }
}

// The seasonal period the search is offered (IDFWORK.ISIUZZ), on a fixed monthly pattern and
// noise taken once seasonally differenced (an over-difference: R(12) near -0.5, flagged).
// It is 1 when one seasonal difference leaves fewer than the periodicity's square over 2
// observations (71 of them), or when |PACF(12)| is below 0.3; 12 otherwise.
TEST_F(BjuidTest, SeasonalPeriodOfTheSearch) {
    struct Case {
        const char* what;
        int32_t nob;
        uint64_t seed;
        bool weak;  // |PACF(12)| below 0.3
        int32_t period;
    };
    for (const Case& c : {Case{"72 values, |PACF(12)| 0.47", 72, 1, false, 12},
                          Case{"71 values: too few years for the seasonal difference", 71, 1, false, 1},
                          Case{"72 values, |PACF(12)| 0.17", 72, 2, true, 1},
                          Case{"72 values, |PACF(12)| 0.29", 72, 3, true, 1},
                          Case{"72 values, |PACF(12)| 0.35", 72, 5, false, 12}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        Normal e(c.seed);
        std::vector<double> y(c.nob);
        for (int32_t t = 0; t < c.nob; ++t)
            y[t] = 100.0 + 5.0 * std::sin(t * 0.5236) + 2.0 * std::cos(t * 1.0472) + e();
        data(y);
        IMMODEL.IM_ND(1) = 1;
        IMMODEL.IM_DLAG(1, 1) = 12;
        bjuid();
        EXPECT_EQ(IER, 0);
        ASSERT_EQ(dlags(), std::vector<int32_t>{12});
        ASSERT_EQ(isig[11], 1);  // the search itself would drop an unflagged period
        EXPECT_EQ(std::fabs(pacf[11]) < 0.3, c.weak) << pacf[11];
        EXPECT_EQ(IDFWORK.ISIUZZ, c.period);
    }
}

// The second decision, on the series differenced by the first step: a seasonal random walk
// whose innovations are a near-unit AR(1) (phi 0.97), 144 months. Seed 2: the first decision
// is seasonal (12), the second adds a regular difference (12, 1). Seed 1: the first is
// regular (1), the second's seasonal difference replaces it (12). Seed 3: the first is regular
// and the strong-seasonal rule adds 12 (R(12) 0.803; the series had no seasonal difference);
// the second makes no step. After a step of the second decision the series is rebuilt from
// the list, its statistics are taken anew and listed with the identification table again.
// The constant starts at the differenced series' mean times the gain of the autoregressive
// factors the search chose.
TEST_F(BjuidTest, SecondDifferencingStep) {
    struct Case {
        uint64_t seed;
        std::vector<int32_t> dlag;
        bool second;  // the second decision made a step
    };
    for (const Case& c : {Case{2, {12, 1}, true}, Case{1, {12}, true}, Case{3, {1, 12}, false}}) {
        SCOPED_TRACE(c.seed);
        SetUp();
        Normal e(c.seed);
        std::vector<double> y(144);
        double u = 0.0;
        for (int32_t t = 0; t < 144; ++t) {
            u = 0.97 * u + e();
            y[t] = (t >= 12 ? y[t - 12] : 100.0 + 5.0 * std::sin(t * 0.5236)) + u;
        }
        data(y);
        // The routines called are traced on a snoop file of their own.
        ASSERT_EQ(io_open(18, "SNOOP.TXT"), IO_OK);
        UNITS.ISNOOP = 18;
        bjuid();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(dlags(), c.dlag);
        const std::vector<double> z = differenced(y, c.dlag);
        ASSERT_EQ(NEFF, static_cast<int32_t>(z.size()));
        for (int32_t t = 1; t <= NEFF; ++t) ASSERT_NEAR(YW(t), z[t - 1], 1e-9) << t;
        const std::vector<double> fresh = acf(z, NLAGS);
        for (int32_t k = 1; k <= NLAGS; ++k) EXPECT_NEAR(r[k - 1], fresh[k - 1], 1e-12) << k;
        double mean = 0.0;
        for (double v : z) mean += v;
        double gain = 1.0;
        for (int32_t f = 1, i = 0; f <= IMMODEL.IM_NF(1, 1); ++f) {
            double sum = 0.0;
            for (int32_t j = 1; j <= IMMODEL.IM_NPF(f, 1); ++j) sum += IMMODEL.IM_PAR(++i, 1);
            gain *= 1.0 - sum;
        }
        EXPECT_NEAR(IMMODEL.CONVAL, mean / static_cast<double>(z.size()) * gain, 1e-9);
        EXPECT_EQ(count_of(report(), "\n WE NOW DIFFERENCE THE DATA \n"), 1);
        // The identification table is listed at the start and again after a step of the second
        // decision (the stage keeps its report switch off, so the table prints nothing).
        io_close(18);
        UNITS.ISNOOP = 0;
        EXPECT_EQ(count_of(read_file(file("SNOOP.TXT")), "PRTIH"), c.second ? 2 : 1);
        EXPECT_EQ(count_of(report(), "Number of Effective Observations"), 0);
    }
}


// The models of a call's series on their own (the prewhitening filters, whose differencing the
// transfer-function model takes; marked by DOITAFLAG) read a strong lag-period autocorrelation
// after a regular step as a season only where it stands above the lag before it. A quarterly
// random walk of 100 values (seeds 14 and 5: R(1) 0.978 and 0.953, R(3) 0.936 and 0.879, R(4)
// 0.912 and 0.852, falling from lag to lag) gets the regular difference alone there, where the
// strong seasonal rule added (1-B**4) to it; the output's own model then differenced both sides
// of the transfer function seasonally. The univariate road keeps the rule as it was. A monthly
// seasonal walk (SecondDifferencingStep's seed 3: regular, then 12 from the rule, R(12) 0.803)
// keeps its season in its own model too: its lag-12 autocorrelation before differencing is no
// peak, but the second decision, on the differenced series, finds the season, and its seasonal
// difference replaces the regular one.
TEST_F(BjuidTest, WalkPersistenceIsNoSeasonInTheSeriesOwnModels) {
    struct Case {
        const char* what;
        uint64_t seed;
        int32_t iperd;
        std::vector<int32_t> univariate, own;
    };
    for (const Case& c : {Case{"quarterly walk", 14, 4, {1, 4}, {1}}, Case{"quarterly walk", 5, 4, {1, 4}, {1}},
                          Case{"monthly seasonal walk", 3, 12, {1, 12}, {12}}}) {
        for (const int32_t own : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << c.what << " seed " << c.seed << (own ? " own model" : " univariate"));
            SetUp();
            std::vector<double> y;
            if (c.iperd == 4) {
                y = generate(Kind::RandomWalk, c.seed, 100);
            } else {
                Normal e(c.seed);
                y.assign(144, 0.0);
                double u = 0.0;
                for (int32_t t = 0; t < 144; ++t) {
                    u = 0.97 * u + e();
                    y[t] = (t >= 12 ? y[t - 12] : 100.0 + 5.0 * std::sin(t * 0.5236)) + u;
                }
            }
            data(y, c.iperd);
            RUNCTL.DOITAFLAG = own;
            bjuid();
            RUNCTL.DOITAFLAG = 0;
            EXPECT_EQ(IER, 0);
            EXPECT_EQ(dlags(), own ? c.own : c.univariate);
            EXPECT_EQ(NEFF, static_cast<int32_t>(differenced(y, dlags()).size()));
        }
    }
}

}  // namespace
}  // namespace qbx
