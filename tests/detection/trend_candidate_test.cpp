// The local-trend candidate: its fit against an independent regression with the event columns
// filled as the intervention inputs are, the data set and model handed back as they were, the
// candidates that are not estimated, and a failed estimation that makes the candidate lose
// without failing the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "detection/trend_candidate.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/work_areas.h"
#include "test_support.h"

namespace qbx {
namespace {

std::vector<double> utrend() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/detection/utrend.txt");
    std::vector<double> y;
    for (double v; in >> v;) y.push_back(v);
    return y;
}

class TrendCandidateTest : public testing::EngineTest {
protected:
    // The output "SALES" (utrend, 144 monthly values) in slot NINP + 1 after NINP inputs, with
    // a constant and an AR(1) noise model of its own.
    void data_set(int32_t ninp = 0) {
        y = utrend();
        DATSET.NOB = 144;
        DATSET.NSERIE = ninp + 1;
        DATSET.ITYPE(0) = ninp;
        DATSET.IPERD = 12;
        for (int32_t k = 1; k <= ninp; ++k) {
            DATSET.SERNAM(k) = "INPUT";
            DATSET.ITYPE(k) = 1;
            testing::set_model_slot(k, {}, {}, {{{0}, {0.1}}});
            for (int32_t t = 1; t <= 144; ++t) DATVAL.X(t, k) = 1.0;
        }
        const int32_t out = ninp + 1;
        DATSET.SERNAM(out) = "SALES";
        DATSET.ITYPE(out) = 0;
        for (int32_t t = 1; t <= 144; ++t) DATVAL.X(t, out) = y[t - 1];
        DATVAL.X(145, out) = -77.0;  // a row beyond the history, which the candidate leaves alone
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 40.0;
        testing::set_model_slot(out, {}, {{{1}, {0.5}}}, {});
        RSQOUT.NPMOD = 2 + ninp;
        RUNCTL.IEST2 = 1;
    }
    // The data set and model are those data_set() built.
    void expect_unchanged(int32_t ninp = 0) {
        const int32_t out = ninp + 1;
        EXPECT_EQ(DATSET.NOB, 144);
        EXPECT_EQ(DATSET.NSERIE, out);
        EXPECT_EQ(DATSET.ITYPE(0), ninp);
        EXPECT_EQ(DATSET.ITYPE(out), 0);
        EXPECT_EQ(DATSET.SERNAM(out).trim(), "SALES");
        for (int32_t t = 1; t <= 144; ++t) ASSERT_EQ(DATVAL.X(t, out), y[t - 1]) << t;
        EXPECT_EQ(DATVAL.X(145, out), -77.0);
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_EQ(IMMODEL.CONVAL, 40.0);
        EXPECT_EQ(IMMODEL.IM_NF(1, out), 1);
        EXPECT_EQ(IMMODEL.IM_NF(2, out), 0);
        EXPECT_EQ(IMMODEL.IM_PAR(1, out), 0.5);
        for (int32_t k = 1; k <= ninp; ++k) EXPECT_EQ(IMMODEL.IM_PAR(1, k), 0.1);
    }
    struct Events {
        std::vector<int32_t> pos, kind;
        std::vector<double> start;
    };
    // One candidate at P in FORM with the events EV; the results in b, r, c.
    void candidate(int32_t form, int32_t P, Events ev) {
        const auto nev = static_cast<int32_t>(ev.pos.size());
        ev.pos.resize(150);
        ev.kind.resize(150);
        ev.start.resize(150);
        int32_t kinds[4] = {1, 1, 1, 1};
        MODQ(144, form, P,
             CandidateEvents{.NEV = nev,
                             .EVPOS = FVec<int32_t>(ev.pos.data(), 150),
                             .EVKIND = FVec<int32_t>(ev.kind.data(), 150),
                             .EVVAL = FVec<double>(ev.start.data(), 150)},
             TrendFit{.B = b, .R = r, .C = c}, 100.0, refss, trstat, FVec<int32_t>(kinds, 4), DATSET.NSERIE - 1, 12,
             MAXTNP, param.view());
    }
    std::vector<double> y;
    double b = -1.0, r = -1.0, c = -1.0, refss = 2265.5448164198;
    int32_t trstat = 9;
    FArray<double, MAXTNP + 1> param;
};

// The fit of a candidate is the least-squares fit (the quick estimation's tolerances leave the
// coefficients within 1e-3 of it and the sum of squares within 1e-6 relative) of the output on
// a constant, the event columns and the trend columns, every column filled over the whole
// sample: a pulse 1 at its observation only, a level shift 1 from it on, a seasonal pulse 1 at
// it and every 12 observations after it (41, 53, ..., 137), a trend 1, 2, 3, ... from its
// start. R 4.2, with
// y <- scan("utrend.txt"); t <- 1:144:
//   form 0 (the pair: a trend from 1 and one from P = 103, after the events):
//   p30 <- as.numeric(t == 30); l60 <- as.numeric(t >= 60)
//   s41 <- as.numeric(t >= 41 & (t - 41) %% 12 == 0)
//   f <- lm(y ~ p30 + l60 + s41 + t + pmax(0, t - 102)): RSS 144.0322351063, coefficients
//   99.967982260659866 (constant), 0.293320947471936, -0.341751344034728, 0.008383976686216,
//   0.005899059728941, 0.317215136655750; residuals 1 and 144: 1.5880176796, 1.2349517429.
//   form 1 (the accepted pair as events, the candidate from P = 61):
//   g <- lm(y ~ t + pmax(0, t - 102) + pmax(0, t - 60)): RSS 133.4422366970, coefficients
//   100.60150377254926, -0.01709599231487, 0.28449896334858, 0.04193385507462.
TEST_F(TrendCandidateTest, FitsTheRegressionOnWholeColumns) {
    struct Case {
        int32_t form, P;
        Events ev;
        double rss;
        std::vector<double> coef;  // the constant, then the new columns in order
    };
    const std::vector<Case> cases = {
        {0, 103, {{30, 60, 41}, {KIND_PULSE, KIND_LEVEL, KIND_SEASONAL}, {0.5, -0.5, 0.5}}, 144.0322351063,
         {99.967982260659866, 0.293320947471936, -0.341751344034728, 0.008383976686216, 0.005899059728941,
          0.317215136655750}},
        {1, 61, {{1, 103}, {KIND_TREND, KIND_TREND}, {0.01, 0.3}}, 133.4422366970,
         {100.60150377254926, -0.01709599231487, 0.28449896334858, 0.04193385507462}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.form);
        SetUp();
        data_set();
        candidate(k.form, k.P, k.ev);
        ASSERT_EQ(IER, 0);
        EXPECT_NEAR(c, k.rss, 1e-6 * k.rss);
        EXPECT_NEAR(r, refss - k.rss, 1e-6 * k.rss);
        EXPECT_NEAR(b, k.coef.back(), 1e-4);
        for (size_t j = 0; j < k.coef.size(); ++j) EXPECT_NEAR(param(static_cast<long>(j) + 1), k.coef[j], 1e-3) << j;
        if (k.form == 0) {
            EXPECT_NEAR(YW(1), 1.5880176796, 1e-3);
            EXPECT_NEAR(YW(144), 1.2349517429, 1e-3);
            EXPECT_EQ(trstat, 0);  // cleared before an estimation with events
        }
        expect_unchanged();
        TearDown();
    }
}

// A candidate that is not estimated has no fit and cannot win, and changes nothing: a trend
// already among the events at its start, a candidate at observation 1 without events while
// level shifts are off, a failure already pending (which stays, with the results as the
// caller set them), and an event of no kind.
TEST_F(TrendCandidateTest, CandidatesWithoutAnEstimation) {
    data_set();
    candidate(1, 103, {{1, 103}, {KIND_TREND, KIND_TREND}, {0.0, 0.3}});
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(c, NO_TREND_FIT);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(r, 0.0);
    expect_unchanged();

    int32_t kinds[4] = {1, 0, 1, 1};
    int32_t none = 0;
    double zero = 0.0;
    c = -1.0;
    MODQ(144, 0, 1,
         CandidateEvents{.NEV = 0,
                         .EVPOS = FVec<int32_t>(&none, 1),
                         .EVKIND = FVec<int32_t>(&none, 1),
                         .EVVAL = FVec<double>(&zero, 1)},
         TrendFit{.B = b, .R = r, .C = c}, 100.0, refss, trstat, FVec<int32_t>(kinds, 4), 0, 12, MAXTNP, param.view());
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(c, NO_TREND_FIT);
    expect_unchanged();

    IER = 33;
    c = -1.0;
    b = r = -2.0;
    candidate(0, 103, {});
    EXPECT_EQ(IER, 33);
    EXPECT_EQ(c, -1.0);
    EXPECT_EQ(b, -2.0);
    expect_unchanged();

    // An event whose number no kind has gets no column (it never becomes a trend): the
    // caller's fault ends the run with an internal failure.
    IER = 0;
    candidate(1, 61, {{30}, {KIND_COUNT + 1}, {0.5}});
    EXPECT_EQ(IER, 2402);
    EXPECT_EQ(c, NO_TREND_FIT);
    expect_unchanged();
}

// An estimation that fails (here an input value beyond the range of the sums of squares) is
// the candidate's: it has no fit, the run has no error, and the data set and model are back.
TEST_F(TrendCandidateTest, FailedEstimationLosesWithoutFailingTheRun) {
    data_set(1);
    DATVAL.X(50, 1) = 1e103;
    candidate(0, 103, {});
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(c, NO_TREND_FIT);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(DATVAL.X(50, 1), 1e103);
    DATVAL.X(50, 1) = 1.0;
    expect_unchanged(1);
}

}  // namespace
}  // namespace qbx
