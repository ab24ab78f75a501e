// Diagnostic checking of the current model: the gates that end a call early, the repairs of
// noise factors that are not admissible, the residual sufficiency rules that add structure,
// the constant for a significant residual mean, and the stop of the ARMA(1,1)-to-trend rule
// while the local-trend input cannot be added.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "revision/diagnostic_checking.h"
#include "revision/simplification.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::ModelFactor;
using testing::set_model_slot;

// The arguments the stage driver keeps for DC across the calls of one run.
struct DcArgs {
    int32_t iccfadd = 0;
    int32_t nlags = 24;
    int32_t kccf = 12;
    int32_t nres = 0;
    int32_t npest = 0;
    int32_t iagain = -1;
    FArray<int32_t, 6> idcfirst{};
    int32_t kinddc = 2;
    int32_t icalldc = 3;
};

// Lays the work space out with PREBJDCS and calls DC with the partitions, as the driver does.
void call_dc(DcArgs& a) {
    FArray<int32_t, 20> P{};
    FArray<int32_t, 29> Q{};
    int32_t C = 0;
    NLAGS = a.nlags;  // the layout takes the lag count of the run
    PREBJDCS(a.kccf, P.view(), Q.view(), C);
    ASSERT_GT(P(20), 0) << "no layout: PREBJDCS runs only while ISSUF is 1";
    DC(a.iccfadd, a.nlags, a.kccf, a.nres, a.npest, a.iagain, a.idcfirst.view(), dc_work(P.view(), Q.view()), C,
       a.kinddc, a.icalldc);
}

// Standard normal draws from a fixed generator (so that every run sees the same residuals).
std::vector<double> normals(int32_t n, uint64_t seed) {
    std::vector<double> z(n);
    uint64_t x = seed;
    auto uniform = [&] {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return ((x >> 11) + 0.5) / 9007199254740992.0;
    };
    for (int32_t i = 0; i < n; ++i) z[i] = std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    return z;
}

// Residual patterns: e(t) = phi1 e(t-1) + phi2 e(t-2) + phi12 e(t-12) + z(t) + mean.
std::vector<double> residuals(int32_t n, double phi1, double phi12 = 0.0, double mean = 0.0, uint64_t seed = 7,
                              double phi2 = 0.0) {
    const std::vector<double> z = normals(n + 100, seed);
    std::vector<double> e(n + 100, 0.0);
    for (int32_t t = 0; t < n + 100; ++t) {
        e[t] = z[t];
        if (t >= 1) e[t] += phi1 * e[t - 1];
        if (t >= 2) e[t] += phi2 * e[t - 2];
        if (t >= 12) e[t] += phi12 * e[t - 12];
    }
    std::vector<double> out(e.end() - n, e.end());
    for (double& v : out) v += mean;
    return out;
}

class DiagnosticCheckingTest : public testing::EngineTest {
protected:
    // A lone output series of n observations at periodicity s, whose current model has the
    // given noise factors and differencing, with residuals e from observation 1.
    DcArgs lone_series(const std::vector<double>& e, int32_t s, std::vector<int32_t> dlags,
                       std::vector<ModelFactor> ar, std::vector<ModelFactor> ma) {
        const int32_t n = static_cast<int32_t>(e.size());
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = n;
        d.IPERD = s;
        d.SERNAM(1) = "SALES";
        d.ITYPE(0) = 0;
        d.ISERNO(0) = 1;
        double level = 100.0;
        for (int32_t t = 1; t <= n; ++t) {
            level += e[t - 1];
            DATVAL.X(t, 1) = level;
            YW(t) = e[t - 1];
        }
        set_model_slot(1, dlags, ar, ma);
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 5.0;
        for (int32_t j = 1; j <= MAXNP; ++j) IMMODEL.IM_SE(j, 1) = 0.05;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        RUNCTL.ISSUF = 1;
        RUNCTL.INEC = 1;
        RUNCTL.MAXIT = 20;
        RUNCTL.IARBND = 1;
        RSQOUT.R = 0.5;
        NOBSAV = n;  // as the identification of the output leaves it for the order search
        CNTPAR();
        DcArgs a;
        a.nres = n;
        a.npest = RSQOUT.NPMOD;
        return a;
    }

    // The same output series beside one input read from the data file (a numerator-only
    // transfer function of weight 0.5), the output's noise model as given, no constant.
    DcArgs with_input(const char* input, std::vector<ModelFactor> ar, std::vector<ModelFactor> ma) {
        DcArgs a = lone_series(residuals(120, 0.0), 12, {}, {}, {});
        DATSET.NSERIE = 2;
        DATSET.ISERNO(0) = 2;
        DATSET.ITYPE(0) = 1;
        DATSET.ITYPE(1) = 1;
        DATSET.SERNAM(1) = input;
        DATSET.SERNAM(2) = "SALES";
        for (int32_t t = 1; t <= 120; ++t) DATVAL.X(t, 2) = DATVAL.X(t, 1);
        set_model_slot(1, {}, {}, {{{0}, {0.5}}});
        set_model_slot(2, {}, ar, ma);
        for (int32_t j = 1; j <= MAXNP; ++j) IMMODEL.IM_SE(j, 2) = 0.05;
        IMMODEL.ICONST = 0;
        CNTPAR();
        a.npest = RSQOUT.NPMOD;
        return a;
    }
};

// The structure of the output's noise model as text: "D lags | AR lag:par ... | MA ...".
std::string noise_text() {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    std::string s = "D";
    for (int32_t d = 1; d <= m.IM_ND(ns); ++d) s += " " + std::to_string(m.IM_DLAG(d, ns));
    int32_t pos = 1;
    for (int32_t f = 1; f <= m.IM_NF(1, ns) + m.IM_NF(2, ns); ++f) {
        s += f <= m.IM_NF(1, ns) ? " | AR" : " | MA";
        for (int32_t i = 0; i < m.IM_NPF(f, ns); ++i, ++pos) {
            char buf[40];
            std::snprintf(buf, sizeof buf, " %d:%.4f", m.IM_LAG(pos, ns), m.IM_PAR(pos, ns));
            s += buf;
        }
    }
    return s;
}

// The gates of the entry: a perfect fit, a full parameter store, the count of full checks in
// this call of the engine, too few residuals and an input named TIME beside one differencing
// factor of the output.
TEST_F(DiagnosticCheckingTest, EntryGates) {
    struct Case {
        const char* what;
        double rsq;
        int32_t npmod_extra;  // coefficients beyond the AR(1)
        int32_t ndcpass;      // calls before this one
        int32_t nres;
        int32_t kinddc;
        int32_t issuf_after, kinddc_after;
        bool counted;         // DC2CNT grew: the call passed the gates to the stage line
    };
    // clang-format off
    const Case cases[] = {
        {"R within 1e-8 of 1: checking ends, kind 1", 1.0 - 5e-9, 0, 0, 120, 2, 0, 1, false},
        {"145 parameters: fewer than 6 free", 0.5, 143, 0, 120, 2, 0, 2, false},
        {"the 21st full check of the call", 0.5, 0, 20, 120, 2, 0, 2, false},
        {"the 20th full check goes on", 0.5, 0, 19, 120, 2, 1, 2, true},
        {"the 21st check of kind 1 goes on", 0.5, 0, 20, 120, 1, 1, 1, false},
        {"R above 0.999999 with full checking", 0.9999995, 0, 0, 120, 2, 0, 2, false},
        {"3 residuals: entry steps only", 0.5, 0, 0, 3, 2, 1, 2, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), 12, {}, {{{1}, {0.5}}}, {});
        RSQOUT.NPMOD += c.npmod_extra;
        RSQOUT.R = c.rsq;
        DCSTATE.NDCPASS = c.ndcpass;
        a.nres = c.nres;
        a.kinddc = c.kinddc;
        const std::string before = noise_text();
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.ISSUF, c.issuf_after);
        EXPECT_EQ(a.kinddc, c.kinddc_after);
        EXPECT_EQ(DCSTATE.NDCPASS, c.ndcpass + 1);
        EXPECT_EQ(DCSTATE.DC2CNT, c.counted ? 1 : 0);
        if (c.issuf_after == 0 || c.nres < 4) {
            EXPECT_EQ(a.iagain, 0);
            EXPECT_EQ(noise_text(), before);
        }
    }
}

// The lag count: 40 residuals at periodicity 12 give 2 x 12 + 2 = 26 lags for later calls.
TEST_F(DiagnosticCheckingTest, LagCountGrowsToTwoPeriodsAndTwo) {
    DcArgs a = lone_series(residuals(40, 0.0), 12, {}, {{{1}, {0.5}}}, {});
    a.nlags = 24;
    call_dc(a);
    EXPECT_EQ(a.nlags, 26);
    // 30 residuals (not above three periods): the count is only cut to the residuals.
    SetUp();
    a = lone_series(residuals(30, 0.0), 12, {}, {{{1}, {0.5}}}, {});
    a.nlags = 40;
    call_dc(a);
    EXPECT_EQ(a.nlags, 29);
}

// The random walk: an AR(1) below -1 becomes a lag-1 difference without constant and without
// transform, and checking ends.
TEST_F(DiagnosticCheckingTest, ExplosiveNegativeAr1BecomesRandomWalk) {
    DcArgs a = lone_series(residuals(120, 0.0), 12, {}, {{{1}, {-1.2}}}, {});
    IMMODEL.IM_PWR(1, 1) = 0.0;  // a logarithm
    IMMODEL.IM_PWR(1, 2) = 3.0;
    call_dc(a);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(noise_text(), "D 1");
    EXPECT_EQ(IMMODEL.ICONST, 0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 2), 0.0);
    EXPECT_EQ(RUNCTL.ISSUF, 0);
}

// A factor outside the admissible region (bound 0.98) under INVERT: differencing at its lag
// instead; with a lag-12 difference already there the airline model is installed, but a
// series without a season (periodicity 1) with a lag-1 difference gets a second one and no
// moving-average factors (two at lag 1 could not both be estimated). A moving-average factor
// flagged last goes; beside differencing the call goes on, and the request for the estimation
// of the changed model stays.
TEST_F(DiagnosticCheckingTest, NonStationaryFactorBecomesDifferencing) {
    struct Case {
        const char* what;
        std::vector<int32_t> dlags;
        std::vector<ModelFactor> ar;
        std::string after;
        int32_t iconst;
        double conval;
        int32_t maxout;
        int32_t iagain;  // -1: not checked
        std::vector<ModelFactor> ma = {};
        int32_t per = 12;
    };
    // clang-format off
    const Case cases[] = {
        {"AR(1) 0.99: lag-1 difference and the constant 0.1", {}, {{{1}, {0.99}}}, "D 1", 1, double(0.1f), 10, 2},
        {"annual AR(1) 0.99 beside a lag-1 difference: a second one, no airline model", {1}, {{{1}, {0.99}}},
         "D 1 1", 1, double(0.1f), 10, 2, {}, 1},
        {"AR(1) 0.97: admissible, nothing changes", {}, {{{1}, {0.97}}}, "D | AR 1:0.9700", 1, 5.0, 10, -1},
        {"AR(1) 0.99 beside a lag-12 difference: the airline model", {12}, {{{1}, {0.99}}},
         "D 12 1 | MA 1:0.1000 | MA 12:0.1000", 0, double(0.1f), 0, 2},
        {"three differencing factors already: nothing changes", {1, 12, 12}, {{{1}, {0.99}}},
         "D 1 12 12 | AR 1:0.9900", 1, 5.0, 10, -1},
        {"seasonal factor flagged: differencing at its last lag", {}, {{{1}, {0.3}}, {{12}, {0.99}}},
         "D 12", 1, double(0.1f), 10, 2},
        {"moving average flagged last: the moving-average factors go", {1}, {{{1}, {0.3}}},
         "D 1 | AR 1:0.3000", 1, 5.0, 10, 2, {{{1}, {1.05}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), c.per, c.dlags, c.ar, c.ma);
        ITRIGGER(SW_INVERT) = 1;
        RUNCTL.MAXOUT = 10;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(IMMODEL.ICONST, c.iconst);
        // A constant set anew starts at 0.1 for data near 100, in the output's units; one left
        // alone keeps the fixture's 5.
        EXPECT_EQ(IMMODEL.CONVAL, c.conval == 5.0 ? 5.0 : c.conval * output_units_ratio());
        EXPECT_EQ(RUNCTL.MAXOUT, c.maxout);
        if (c.iagain >= 0) {
            EXPECT_EQ(a.iagain, c.iagain);
        }
    }
}

// With an input read from the data file the admissibility check runs in the first two calls
// without INVERT: the non-stationary AR(1) becomes a lag-1 difference of every series, with the
// constant 0.1 - or none when a local-trend input carries the level.
TEST_F(DiagnosticCheckingTest, DifferencingReachesEveryInput) {
    struct Case {
        const char* input;
        int32_t icalldc;
        int32_t input_nd, output_nd, iconst;
    };
    const Case cases[] = {
        {"PRICE", 1, 1, 1, 1},
        {"I~T00001SALES", 2, 1, 1, 0},
        {"PRICE", 3, 0, 0, 0},  // the third call checks no more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " call " + std::to_string(c.icalldc));
        SetUp();
        DcArgs a = with_input(c.input, {{{1}, {0.99}}}, {});
        a.icalldc = c.icalldc;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.IM_ND(1), c.input_nd);
        EXPECT_EQ(IMMODEL.IM_ND(2), c.output_nd);
        EXPECT_EQ(IMMODEL.ICONST, c.iconst);
        if (c.output_nd == 1) {
            EXPECT_EQ(IMMODEL.IM_DLAG(1, 1), 1);
            EXPECT_EQ(IMMODEL.IM_NF(1, 2), 0);
            EXPECT_EQ(a.iagain, 2);
        }
    }
}

// The noise rules after the cross-correlations, each on a lone output series with white-noise
// residuals in the third call of the run (so that the near-unit rules stay out).
TEST_F(DiagnosticCheckingTest, NoiseRulesRepairMovingAverageFactors) {
    struct Case {
        const char* what;
        std::vector<ModelFactor> ar, ma;
        std::string after;
        int32_t iagain;
    };
    // clang-format off
    const Case cases[] = {
        {"MA(2) 0.5, 0.6: t1 + t2 >= 1, deleted, one series asks 1", {}, {{{1, 2}, {0.5, 0.6}}}, "D", 1},
        {"MA(2) -0.2, 0.9: t2 - t1 >= 1", {{{1}, {0.4}}}, {{{1, 2}, {-0.2, 0.9}}}, "D | AR 1:0.4000", 1},
        {"MA(2) 0.3, 0.4: invertible, kept", {}, {{{1, 2}, {0.3, 0.4}}}, "D | MA 1:0.3000 2:0.4000", -2},
        {"MA(1) 1.1 after an AR factor: deleted", {{{1}, {0.4}}}, {{{1}, {1.1}}}, "D | AR 1:0.4000", 2},
        {"MA(1) -1.1 alone: the moving-average factors go", {}, {{{1}, {-1.1}}}, "D", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), 12, {}, c.ar, c.ma);
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        if (c.iagain >= 0) {
            EXPECT_EQ(a.iagain, c.iagain);
        }
    }
}

// With inputs the bound of the moving-average rules is 0.95 (single precision): an MA(2) at
// lags 1 and 2 inside the invertibility region but near its edge loses its factor (the sum
// above the bound drops every moving-average factor).
TEST_F(DiagnosticCheckingTest, MovingAverageBoundWithInputs) {
    struct Case {
        const char* what;
        double t1, t2;
        std::string after;
    };
    // clang-format off
    const Case cases[] = {
        {"|t1 + t2| 0.97 above 0.95", 0.0, 0.97, "D | AR 1:0.3000"},
        {"|t2| 0.97 above 0.95", 0.05, -0.97, "D | AR 1:0.3000"},
        {"t2 - t1 0.98 above 0.95", -0.5, 0.48, "D | AR 1:0.3000"},
        {"all within 0.95: kept", 0.3, 0.4, "D | AR 1:0.3000 | MA 1:0.3000 2:0.4000"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = with_input("PRICE", {{{1}, {0.3}}}, {{{1, 2}, {c.t1, c.t2}}});
        RUNCTL.MAXIT = 0;  // no sufficiency addition after the rules
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.ARBOUND, double(0.95f));
        EXPECT_EQ(noise_text(), c.after);
        if (c.after.find("MA") == std::string::npos) {
            EXPECT_EQ(a.iagain, 2);
        }
    }
}

// A univariate MA(1) below -0.7 without differencing becomes a constant 0.1 plus white noise
// with every observation a residual; in a trial run the factor goes as well, and the change
// asks for an estimation in both.
TEST_F(DiagnosticCheckingTest, StrongNegativeMa1BecomesWhiteNoise) {
    for (int32_t trial : {0, 1}) {
        SCOPED_TRACE(trial);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), 12, {}, {}, {{{1}, {-0.75}}});
        a.icalldc = 1;
        a.nres = 119;
        RUNCTL.IDEFRUN = trial;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), "D");
        EXPECT_EQ(a.iagain, 2);
        EXPECT_EQ(a.nres, trial == 1 ? 119 : 120);
        EXPECT_EQ(IMMODEL.CONVAL, trial == 1 ? 5.0 : double(0.1f) * output_units_ratio());
    }
}

// A near-unit AR(2) (c1 + c2 above 1, c1 above 1) in the first call: a lag-1 difference
// replaces the factor, once per run; a second unit root of the same lag kind is left alone.
TEST_F(DiagnosticCheckingTest, NearUnitAutoregressionBecomesDifferencingOncePerRun) {
    DcArgs a = lone_series(residuals(120, 0.0), 12, {}, {{{1, 2}, {1.2, -0.1}}}, {});
    a.icalldc = 1;
    call_dc(a);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(noise_text(), "D 1");
    EXPECT_EQ(a.iagain, 2);
    EXPECT_EQ(RUNCTL.ISSUF, 1);
    EXPECT_EQ(a.idcfirst(5), 1);
    EXPECT_EQ(a.idcfirst(2), 1);

    SetUp();
    DcArgs b = lone_series(residuals(120, 0.0), 12, {}, {{{1, 2}, {1.2, -0.1}}}, {});
    b.icalldc = 1;
    b.idcfirst(5) = 1;  // the lag-1 kind was used earlier in the run
    call_dc(b);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(noise_text(), "D | AR 1:1.2000 2:-0.1000");
    EXPECT_EQ(b.idcfirst(2), 1);
}

// Over-differencing: with the unit-root switch off, a near-unit AR(2) of the first call and the
// lag-1 difference cancel, once per run; the changed model is estimated again.
TEST_F(DiagnosticCheckingTest, OverDifferencingCancelsOncePerRun) {
    struct Case {
        const char* what;
        std::vector<int32_t> dlags;
        int32_t used;  // IDCFIRST(3) on entry
        std::string after;
        int32_t iagain;
    };
    // clang-format off
    const Case cases[] = {
        {"lag-1 difference and AR(2) 1.2, -0.1: both go", {1}, 0, "D", 2},
        {"the lag-1 kind used before: nothing changes", {1}, 1, "D 1 | AR 1:1.2000 2:-0.1000", 0},
        {"no difference at the factor's lag: the factor stays", {12}, 0, "D 12 | AR 1:1.2000 2:-0.1000", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), 12, c.dlags, {{{1, 2}, {1.2, -0.1}}}, {});
        RUNCTL.IARBND = 0;
        RUNCTL.MAXIT = 0;  // no sufficiency addition after the rules
        a.icalldc = 1;
        a.idcfirst(3) = c.used;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(a.iagain, c.iagain);
        EXPECT_EQ(a.idcfirst(3), 1);
        EXPECT_EQ(a.idcfirst(2), 1);
    }
}

// Over-differencing without a difference at the marked factor's lag: the one-coefficient
// autoregressive factors at that lag are examined in turn, and the first whose value is close
// to 1 (|p - 1| / se(p) < 1.96, p > 0.8) leaves the model with the marked coefficient, even
// when an earlier one fails the test.
TEST_F(DiagnosticCheckingTest, OverDifferencingFindsAnyNearUnitAr1AtTheLag) {
    struct Case {
        const char* what;
        double first, second;  // the two AR(1) factors at lag 1 around the marked AR(2)
        std::string after;
        int32_t iagain;
    };
    // clang-format off
    const Case cases[] = {
        {"the first fails, the second passes", 0.5, 0.95, "D | AR 1:0.5000 | AR 2:-0.1000 | AR", 2},
        {"the first passes", 0.95, 0.5, "D | AR | AR 2:-0.1000 | AR 1:0.5000", 2},
        {"neither passes", 0.5, 0.6, "D | AR 1:0.5000 | AR 1:1.2000 2:-0.1000 | AR 1:0.6000", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), 12, {}, {{{1}, {c.first}}, {{1, 2}, {1.2, -0.1}}, {{1}, {c.second}}},
                               {});
        IMMODEL.IM_SE(1, 1) = 0.1;
        IMMODEL.IM_SE(4, 1) = 0.1;
        RUNCTL.IARBND = 0;
        RUNCTL.MAXIT = 0;  // no sufficiency addition after the rules
        a.icalldc = 1;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(a.iagain, c.iagain);
        EXPECT_EQ(a.idcfirst(3), 1);
    }
}

// Seasonal over-differencing with inputs: a near-unit seasonal MA(1) of the first call and the
// lag-12 difference of every series cancel; a moving-average factor releases the unit-root
// kinds for the rest of the run.
TEST_F(DiagnosticCheckingTest, SeasonalOverDifferencingReleasesUnitRootKinds) {
    DcArgs a = with_input("PRICE", {}, {{{12}, {0.97}}});
    for (int32_t k : {1, 2}) {
        IMMODEL.IM_ND(k) = 1;
        IMMODEL.IM_DLAG(1, k) = 12;
    }
    a.icalldc = 1;
    a.idcfirst(5) = 1;
    a.idcfirst(6) = 1;
    RUNCTL.MAXIT = 0;
    call_dc(a);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(noise_text(), "D");
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    EXPECT_EQ(a.iagain, 2);
    EXPECT_EQ(a.idcfirst(4), 1);
    EXPECT_EQ(a.idcfirst(1), 1);
    EXPECT_EQ(a.idcfirst(5), 0);
    EXPECT_EQ(a.idcfirst(6), 0);
}

// The ARMA(1,1) of two coefficients of at least 0.8 on a differenced output becomes a local
// trend: the pair goes, "I~T00001" plus the output's name comes in front of the output with
// start value 1.1, neither keeps differencing, and another estimation is asked for. Below 0.8,
// or once the three cancellations are used up, nothing happens.
TEST_F(DiagnosticCheckingTest, ArmaPairBecomesALocalTrend) {
    struct Case {
        const char* what;
        double phi, theta;
        int32_t nsimp3, issuf;
        bool cancelled, trend;
    };
    // clang-format off
    const Case cases[] = {
        {"0.85 and 0.9: trend", 0.85, 0.9, 0, 1, true, true},
        {"0.8 in single precision: trend", double(0.8f), 0.9, 2, 1, true, true},
        {"0.8 in double precision: below the bound", 0.8, 0.9, 0, 1, false, false},
        {"three cancellations used", 0.85, 0.9, 3, 1, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(120, 0.0), 12, {12}, {{{1}, {c.phi}}}, {{{1}, {c.theta}}});
        for (int32_t t = 1; t <= 120; ++t) DATVAL.XRAW(t) = DATVAL.X(t, 1);
        RUNCTL.ISSUF = c.issuf;
        NSIMP3 = c.nsimp3;
        const std::string before = noise_text();
        const double first = DATVAL.X(1, 1);
        const double units = output_units_ratio();
        call_dc(a);
        EXPECT_EQ(IER, 0);
        const int32_t out = c.trend ? 2 : 1;
        ASSERT_EQ(DATSET.NSERIE, out);
        EXPECT_EQ(DATSET.SERNAM(out), "SALES");
        EXPECT_EQ(IMMODEL.IM_NF(1, out) + IMMODEL.IM_NF(2, out), c.cancelled ? 0 : 2);
        if (!c.cancelled) {
            EXPECT_EQ(noise_text(), before);
        }
        EXPECT_EQ(IMMODEL.IM_ND(out), c.trend ? 0 : 1);
        if (c.trend) {
            EXPECT_EQ(DATSET.SERNAM(1), "I~T00001SALES");
            EXPECT_EQ(DATSET.ITYPE(1), 1);
            EXPECT_EQ(IMMODEL.IM_ND(1), 0);
            // The trend's slope starts at 1.1 for data near 100, in the output's units (taken
            // before the trend took slot 1).
            EXPECT_EQ(IMMODEL.IM_PAR(1, 1), double(1.1f) * units);
            EXPECT_EQ(DATVAL.X(1, 1), 1.0);
            EXPECT_EQ(DATVAL.X(120, 1), 120.0);
            EXPECT_EQ(DATVAL.X(1, 2), first);
            EXPECT_EQ(EVCAP, 1);
            EXPECT_EQ(a.iagain, 2);
        }
        IER = 0;
    }
}

// A significant residual mean adds the constant 0.1 when the model has none (t = |mean| /
// sqrt(SS / df / df) at least CRITR, 1.0).
TEST_F(DiagnosticCheckingTest, SignificantResidualMeanAddsConstant) {
    struct Case {
        const char* what;
        double mean;
        int32_t iconst;
        int32_t iagain;
    };
    const Case cases[] = {
        {"mean 0.5 sd: t about 5", 0.5, 1, 2},
        {"mean 0.05 sd: t about 0.5, below 1", 0.05, 0, 0},
        {"mean 0: no constant", 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<double> e = residuals(120, 0.0, 0.0, 0.0, 11);
        double sum = 0.0;
        for (double v : e) sum += v;
        for (double& v : e) v += c.mean - sum / 120.0;  // the sample mean is exactly c.mean
        DcArgs a = lone_series(e, 12, {1}, {{{1}, {0.3}}}, {});
        IMMODEL.ICONST = 0;
        IMMODEL.CONVAL = 0.0;
        RUNCTL.MAXIT = 0;  // the sufficiency rules go straight to the summary
        CNTPAR();
        a.npest = RSQOUT.NPMOD;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.ICONST, c.iconst);
        EXPECT_EQ(a.iagain, c.iagain);
        if (c.iconst == 1) {
            EXPECT_EQ(IMMODEL.CONVAL, double(0.1f) * output_units_ratio());
        }
    }
}

// The residual sufficiency rules on a lone monthly series of 144 residuals: structure left in
// the residuals is copied into an empty noise model or added one coefficient at a time beside
// existing factors; a significant lag-1 correlation beside a regular AR factor asks for a new
// estimation first; white residuals leave the model as it is, and a small lag-1
// autocorrelation with an insignificant seasonal lag ends checking.
TEST_F(DiagnosticCheckingTest, SufficiencyRulesAddStructure) {
    struct Case {
        const char* what;
        double phi1, phi2;
        uint64_t seed;
        std::vector<ModelFactor> ar;
        int32_t kinddc;
        std::string after;
        int32_t iagain, issuf;
        double conval;
    };
    // clang-format off
    const Case cases[] = {
        {"empty model, AR(1) residuals: the proposal is copied", 0.6, 0.0, 7, {}, 2, "D | AR 1:0.6266", 2, 1, 5.0},
        {"the same with checking of kind 1: reports only", 0.6, 0.0, 7, {}, 1, "D", 0, 1, 5.0},
        {"empty model, AR(2) residuals: the order search's AR(1) is copied", 0.4, 0.4, 17, {}, 2, "D | AR 1:0.7277",
         2, 1, 5.0},
        {"AR(1) model, AR(1) left in the residuals: estimated again before anything is added", 0.5, 0.0, 7,
         {{{1}, {0.6}}}, 2, "D | AR 1:0.6000", 1, 1, 5.0},
        {"seasonal AR model, AR(1) residuals: one lag-1 coefficient is added", 0.5, 0.0, 7, {{{12}, {0.5}}}, 2,
         "D | AR 12:0.5000 | AR 1:0.5306", 2, 1, 5.0},
        {"white residuals: sufficient, checking goes on", 0.0, 0.0, 7, {{{1}, {0.5}}}, 2, "D | AR 1:0.5000", 0, 1, 5.0},
        {"white residuals, a chance mark: checking ends", 0.0, 0.0, 3, {{{1}, {0.5}}}, 2, "D | AR 1:0.5000", 0, 0, 5.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(144, c.phi1, 0.0, 0.0, c.seed, c.phi2), 12, {}, c.ar, {});
        a.kinddc = c.kinddc;
        const int32_t np0 = RSQOUT.NPMOD;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(a.iagain, c.iagain);
        EXPECT_EQ(RUNCTL.ISSUF, c.issuf);
        EXPECT_EQ(IMMODEL.CONVAL, c.conval);
        // The count of parameters follows the model (the order search counts its own).
        int32_t np = 0;
        NPAZ(np, 1);
        EXPECT_EQ(RSQOUT.NPMOD, np);
        EXPECT_EQ(NOBSAV, 144) << "the order search's observation count is the identification's";
        if (c.after == "D | AR 1:0.5000") {
            EXPECT_EQ(RSQOUT.NPMOD, np0);
        }
    }
}

// A nearly perfect fit (R above 0.999999, yet not within 1e-8 of 1) skips the noise rules but
// runs the sufficiency rules even in a call of kind 1.
TEST_F(DiagnosticCheckingTest, NearlyPerfectFitGoesToSufficiencyRules) {
    DcArgs a = lone_series(residuals(144, 0.6), 12, {}, {}, {});
    a.kinddc = 1;
    RSQOUT.R = 0.9999995;
    call_dc(a);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(noise_text(), "D | AR 1:0.6266");
    EXPECT_EQ(a.iagain, 2);
    EXPECT_EQ(a.kinddc, 1);
    EXPECT_EQ(DCSTATE.DC2CNT, 0);
}

// An addition beside a seasonal factor: the output's coefficient at the seasonal lag clears
// the lag-1 flag, so the AR(2) replacement (which would overwrite the season count of the
// fixed-effect scheme) is not reached; the addition clears the saved parameter count, so the
// driver sees the change.
TEST_F(DiagnosticCheckingTest, AdditionLeavesSeasonCountWithoutLagOneFlag) {
    DcArgs a = lone_series(residuals(144, 0.5, 0.0, 0.0, 9), 12, {}, {{{12}, {0.5}}}, {});
    SEASDUM.NSEAS = 2;
    SERIESRUN.NPSAVE = 9;
    call_dc(a);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(noise_text(), "D | AR 12:0.5000 | AR 1:0.5304");
    EXPECT_EQ(SEASDUM.NSEAS, 2);
    EXPECT_EQ(SERIESRUN.NPSAVE, 0);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// A significant lag-1 correlation with short-lag structure proposed: the season count of the
// fixed-effect scheme becomes the number of autoregressive factors and the model is estimated
// again, unchanged, before anything is added (no difference in place of the AR(1)). An empty
// noise model, which a new estimation cannot change, takes the proposal at once.
TEST_F(DiagnosticCheckingTest, LagOneCorrelationAsksForEstimationFirst) {
    struct Case {
        const char* what;
        std::vector<ModelFactor> ar;
        std::string after;
        int32_t iagain, nseas, npsave;
    };
    // clang-format off
    const Case cases[] = {
        {"AR(1) 0.6", {{{1}, {0.6}}}, "D | AR 1:0.6000", 1, 1, 9},
        {"AR(1) 0.3", {{{1}, {0.3}}}, "D | AR 1:0.3000", 1, 1, 9},
        {"empty model: the proposal is copied", {}, "D | AR 1:0.5306", 2, 0, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(144, 0.5, 0.0, 0.0, 7), 12, {}, c.ar, {});
        SEASDUM.NSEAS = 7;
        SERIESRUN.NPSAVE = 9;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(a.iagain, c.iagain);
        EXPECT_EQ(RUNCTL.ISSUF, 1);
        EXPECT_EQ(SEASDUM.NSEAS, c.nseas);
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_EQ(IMMODEL.CONVAL, 5.0);
        EXPECT_EQ(SERIESRUN.NPSAVE, c.npsave);
    }
}

// The order search reads the observation count an identification leaves for it. A road that
// identifies nothing (a regression model given in advance) leaves none, and its residuals are
// searched all the same: the proposal is the one an identified model's residuals get, and the
// count is left as it was found.
TEST_F(DiagnosticCheckingTest, ResidualsAreSearchedWithoutAnIdentification) {
    for (const int32_t nobsav : {144, 0, 3}) {
        SCOPED_TRACE(nobsav);
        SetUp();
        DcArgs a = lone_series(residuals(144, 0.5, 0.0, 0.0, 7), 12, {}, {}, {});
        NOBSAV = nobsav;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), "D | AR 1:0.5306");
        EXPECT_EQ(a.iagain, 2);
        EXPECT_EQ(NOBSAV, nobsav);
    }
}

// A small single coefficient (|c| <= 0.25) proposed beside an existing noise model (the order
// search's modification) is added; proposed for an empty noise model it is dropped.
TEST_F(DiagnosticCheckingTest, SmallProposalKeptOnlyBesideExistingModel) {
    struct Case {
        const char* what;
        std::vector<ModelFactor> ar;
        std::string after;
        int32_t iagain;
    };
    // clang-format off
    const Case cases[] = {
        {"seasonal AR(1): the lag-1 coefficient 0.24 is added", {{{12}, {0.4}}}, "D | AR 12:0.4000 | AR 1:0.2371", 2},
        {"empty model: nothing is added", {}, "D", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DcArgs a = lone_series(residuals(144, 0.15, 0.0, 0.0, 2, 0.3), 12, {}, c.ar, {});
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(a.iagain, c.iagain);
        EXPECT_EQ(RUNCTL.ISSUF, 1);
    }
}

// At periodicity 1 the lag count of a long series is cut to 2 + 2 = 4 when the residual report
// is made; the rules of the call then read the first four lags only, as every later call
// does: a call laid out for 93 lags decides as one laid out for 4.
TEST_F(DiagnosticCheckingTest, CutLagCountHoldsForTheRestOfTheCall) {
    const std::vector<ModelFactor> models[] = {{}, {{{1}, {0.5}}}, {{{2}, {0.4}}}};
    int32_t changed = 0;
    for (const std::vector<ModelFactor>& ar : models) {
        for (double phi : {0.3, 0.5, 0.7}) {
            for (uint64_t seed = 1; seed <= 4; ++seed) {
                std::string after[2];
                int32_t iagain[2], issuf[2], nlags[2];
                for (int32_t v = 0; v < 2; ++v) {
                    SetUp();
                    DcArgs a = lone_series(residuals(100, phi, 0.0, 0.0, seed, -0.3), 1, {}, ar, {});
                    a.nlags = v == 0 ? 93 : 4;
                    call_dc(a);
                    EXPECT_EQ(IER, 0);
                    after[v] = noise_text();
                    iagain[v] = a.iagain;
                    issuf[v] = RUNCTL.ISSUF;
                    nlags[v] = a.nlags;
                    if (v == 0) {
                        for (int32_t k = 5; k <= 93; ++k) ASSERT_EQ(IWORK(4 + k), 0) << "lag " << k << " marked";
                    }
                }
                SCOPED_TRACE(after[1]);
                EXPECT_EQ(after[0], after[1]);
                EXPECT_EQ(iagain[0], iagain[1]);
                EXPECT_EQ(issuf[0], issuf[1]);
                EXPECT_EQ(nlags[0], 4);
                EXPECT_EQ(nlags[1], 4);
                if (iagain[1] != 0) ++changed;
            }
        }
    }
    EXPECT_GT(changed, 0) << "no case reached a change of the model";
}

// A new autoregressive factor goes before the moving-average coefficients: their standard
// errors move with them, the new coefficient has none yet.
TEST_F(DiagnosticCheckingTest, AddedFactorKeepsStandardErrorsInLine) {
    DcArgs a = lone_series(residuals(144, 0.5, 0.0, 0.0, 9), 12, {}, {{{12}, {0.5}}}, {{{24}, {0.3}}});
    IMMODEL.IM_SE(1, 1) = 0.11;
    IMMODEL.IM_SE(2, 1) = 0.22;
    call_dc(a);
    EXPECT_EQ(IER, 0);
    ASSERT_EQ(noise_text().substr(0, 24), "D | AR 12:0.5000 | AR 1:");
    EXPECT_EQ(noise_text().substr(noise_text().size() - 15), " | MA 24:0.3000");
    EXPECT_EQ(a.iagain, 2);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.11);
    EXPECT_EQ(IMMODEL.IM_SE(2, 1), 0.0);
    EXPECT_EQ(IMMODEL.IM_SE(3, 1), 0.22);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Lags 1 and 2 count as significant at the threshold of the run's lag count. On a monthly
// series the residual report raises that count to 26 while the call has statistics for 24
// lags; the threshold of lag 26 is 1.5, not the 0.5 of lag 24 (twice the period). A lag-1 t
// between 0.5 and 1.5 is no lag-1 signal: the model is not sent back to be estimated
// unchanged (which also overwrote the season count of the fixed-effect scheme), and the rules
// go on to what the residuals show.
TEST_F(DiagnosticCheckingTest, LagOneSignificanceAtTheThresholdOfTheLagCount) {
    struct Case {
        const char* what;
        double phi1, phi12;
        uint64_t seed;
        std::vector<ModelFactor> ar;
        std::string after;
        int32_t iagain, issuf;
    };
    // clang-format off
    const Case cases[] = {
        {"AR(1) residuals beside an AR(1): the unit-root rule makes it a difference", 0.1, 0.0, 1,
         {{{1}, {0.3}}}, "D 1", 2, 1},
        {"seasonal residuals beside an AR at lag 2: one lag-1 coefficient is added", 0.05, 0.5, 9,
         {{{2}, {0.3}}}, "D | AR 2:0.3000 | AR 1:0.1072", 2, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::vector<double> e = residuals(144, c.phi1, c.phi12, 0.0, c.seed);
        // The lag-1 t of the residuals: r(1) over its standard error 1/sqrt(144).
        double mean = 0.0, c0 = 0.0, c1 = 0.0;
        for (double v : e) mean += v / 144.0;
        for (size_t t = 0; t < e.size(); ++t) {
            c0 += (e[t] - mean) * (e[t] - mean);
            if (t > 0) c1 += (e[t] - mean) * (e[t - 1] - mean);
        }
        const double t1 = std::fabs(c1 / c0) * 12.0;
        ASSERT_GT(t1, 0.5);
        ASSERT_LE(t1, 1.5);
        DcArgs a = lone_series(e, 12, {}, c.ar, {});
        SEASDUM.NSEAS = 7;
        call_dc(a);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(a.nlags, 26);
        EXPECT_EQ(noise_text(), c.after);
        EXPECT_EQ(a.iagain, c.iagain);
        EXPECT_EQ(RUNCTL.ISSUF, c.issuf);
        EXPECT_EQ(SEASDUM.NSEAS, 7);
    }
}

}  // namespace
}  // namespace qbx
