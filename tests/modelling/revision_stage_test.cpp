// The revision of a pass on prepared records, with the real estimation, stepdown and
// diagnostic checking: where the revision sends the driver (the final block without
// estimation or on a perfect fit, the end of a trial, a shortened pass after detection after
// revision, the work-space limits, the user's stop), the stepdown-then-check cycle, the
// constant test of a differenced output, the unit-root rules of a lone output series, the
// first pulse re-examination, the sufficiency loop that the NOARIMA switch skips, and the
// independence of every decision from the debug switch and the report switches it sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "modelling/stage_run.h"
#include "modelling/stage_support.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::read_file;
using testing::write_file;

constexpr int32_t SCRATCH_UNIT = 42;
constexpr int32_t FORECAST_UNIT = 43;

// A reproducible stream of standard normal shocks (sum of twelve uniforms of a 32-bit
// linear congruential generator, less 6).
class Shocks {
public:
    explicit Shocks(uint32_t seed) : s_(seed) {}
    double next() {
        double sum = 0.0;
        for (int i = 0; i < 12; ++i) {
            s_ = s_ * 1664525u + 1013904223u;
            sum += static_cast<double>(s_ >> 8) / 16777216.0;
        }
        return sum - 6.0;
    }

private:
    uint32_t s_;
};

class RevisionStageTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.IEST2 = 1;
        r.MAXIT = 100;
        r.PCTPAR = single(0.001f);
        r.INEC = 1;
        r.ISSUF = 0;
        r.IDSUF = 0;
        r.MAXOUT = 0;
        CRITVALS.CRITT = single(1.96f);
        MODE = 2;
        SeriesRunRecord& s = SERIESRUN;
        s.ESTPASS = 1;
        s.ESTPLIM = 100;
        s.MAXREV = 5;
        CHOWRES.IBREAK = 1;
        NLAGS = 24;
    }
    void TearDown() override {
        testing_hooks::clear_injected_faults();
        EngineTest::TearDown();
    }
    // A lone monthly series SALES of NOB values (in the data matrix and its file copy) and an
    // empty model with a constant at the series' mean.
    void series(const std::vector<double>& y) {
        DatsetRecord& d = DATSET;
        const int32_t nob = static_cast<int32_t>(y.size());
        d.NOB = nob;
        d.NSERIE = 1;
        d.ISERNO(0) = 1;
        d.ISERNO(1) = 1;
        d.ITYPE(0) = 0;
        d.IPERD = 12;
        d.IYEAR0 = 2000;
        d.IPER0 = 1;
        d.NF = 6;
        d.SERNAM(1) = "SALES";
        double mean = 0.0;
        for (int32_t t = 1; t <= nob; ++t) {
            DATVAL.X(t, 1) = y[t - 1];
            DATVAL.XRAW(t) = y[t - 1];
            mean += y[t - 1] / nob;
        }
        IMMODEL.reset();
        IMMODEL.IM_PWR(1, 1) = 1.0;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = mean;
        RSQOUT.NPMOD = 1;
        SERIESRUN.NRES = nob;
        SERIESRUN.lost_at_start = 0;
        IAAPTR = 1;
    }
    // An AR(1) series of 120 values about 50 with coefficient PHI (shocks of one unit).
    static std::vector<double> ar1(double phi, uint32_t seed) {
        Shocks e(seed);
        std::vector<double> y(120);
        double a = 0.0;
        for (int i = -50; i < 120; ++i) {
            a = phi * a + e.next();
            if (i >= 0) y[static_cast<std::size_t>(i)] = 50.0 + a;
        }
        return y;
    }
    // A random walk of 120 values from 100 with drift DRIFT per period (shocks of one unit).
    static std::vector<double> walk(double drift, uint32_t seed) {
        Shocks e(seed);
        std::vector<double> y(120);
        double v = 100.0;
        for (double& x : y) x = v += drift + e.next();
        return y;
    }
    // The stage state the driver hands the revision, as its set-up leaves it.
    StageRun stage_run() {
        StageRun run;
        run.KIND = 3;
        run.IUSCR = &units[0];
        run.IUFORE = &units[1];
        run.ISSUF0 = RUNCTL.ISSUF;
        run.IDSUF_SETUP = RUNCTL.IDSUF;
        run.INEC_SETUP = RUNCTL.INEC;
        run.IPULSE_SETUP = RUNCTL.IPULSE;
        run.NSERIE_SETUP = DATSET.NSERIE;
        SERIESRUN.IDSUF0 = RUNCTL.IDSUF;
        return run;
    }
    // Estimates the model as it stands, as the estimation of the pass leaves it.
    void estimated() {
        ASSERT_TRUE(estimate(12));
        SERIESRUN.lost_at_start = DATSET.NOB - SERIESRUN.NRES;
        SERIESRUN.ESTPASS = 1;
    }
    // Slot 1 with the given differencing lags, autoregressive and moving-average factors.
    static void model(std::vector<int32_t> dlags, std::vector<testing::ModelFactor> ar,
                      std::vector<testing::ModelFactor> ma) {
        testing::set_model_slot(1, std::move(dlags), std::move(ar), std::move(ma));
    }
    std::string log() {
        io_close(UNITS.LOGU);
        const std::string text = read_file(file("QUORBEX.TXT"));
        io_remove("QUORBEX.TXT");
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        return text;
    }
    std::string report() {
        io_close(RPTPAGE.IREPU);
        const std::string text = read_file(file("DETAILS.HTM"));
        io_open(RPTPAGE.IREPU, "DETAILS.HTM");
        return text;
    }
    int32_t output_factors() const { return IMMODEL.IM_NF(1, 1) + IMMODEL.IM_NF(2, 1); }
    int32_t units[2] = {SCRATCH_UNIT, FORECAST_UNIT};
};


// Without estimation the revision goes to the final block at once; a fit beyond the
// perfect-fit limit ends the revision: in the final block, or, in a tournament trial, with
// the end of the run.
TEST_F(RevisionStageTest, ExitsWithoutEstimationAndOnAPerfectFit) {
    std::vector<double> wave(120);
    for (int32_t t = 1; t <= 120; ++t) wave[t - 1] = 100.0 + 10.0 * std::sin(0.5 * t);
    struct Case {
        const char* what;
        int32_t iest, trial;
        StageNext next;
    };
    for (const Case& c : {Case{"no estimation", 0, 0, StageNext::FinalBlock},
                          Case{"perfect fit", 1, 0, StageNext::FinalBlock},
                          Case{"perfect fit in a trial", 1, 1, StageNext::Return}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(wave);
        model({}, {{{1, 2}, {1.5, -0.8}}}, {});
        estimated();
        // An exact AR(2): the sine wave obeys y(t) = 2 cos(0.5) y(t-1) - y(t-2) + constant.
        ASSERT_GT(RSQOUT.R, 0.9999);
        RUNCTL.IEST = c.iest;
        RUNCTL.IDEFRUN = c.trial;
        const int32_t before = SERIESRUN.ESTPASS;
        StageRun run = stage_run();
        EXPECT_EQ(revision_loop(run), c.next);
        EXPECT_EQ(IER, 0);
        if (c.iest == 0) {
            EXPECT_EQ(SERIESRUN.ESTPASS, before);  // nothing estimated
            EXPECT_EQ(run.ICALLDC, 0);
        }
    }
}

// The clean-up of a perfect fit takes out an input whose weight has a nil t value (0 over a real
// standard error) in any units of the output: a standard error of 1e-3 of the weight's units is
// real whether the output is near 100 or near 1e-6, and the input goes with line B11. A second
// numerator factor multiplies the first and has no units: its 1e-3 is real in any units too.
TEST_F(RevisionStageTest, PerfectFitCleanUpTakesANilWeightOutInAnyUnits) {
    for (const auto& [a, second_factor] : {std::pair{1.0, false}, std::pair{1e-8, false}, std::pair{1e8, true}}) {
        SCOPED_TRACE(a);
        SetUp();
        Shocks e(5u);
        std::vector<double> y(120);
        for (double& v : y) v = a * (100.0 + e.next());
        series(y);
        DatsetRecord& d = DATSET;
        d.NSERIE = 2;
        d.ISERNO(2) = 2;
        d.ITYPE(1) = 1;
        d.SERNAM(2) = "SALES";
        d.SERNAM(1) = "PRICE";
        for (int32_t t = 1; t <= d.NOB; ++t) {
            DATVAL.X(t, 2) = y[t - 1];
            DATVAL.X(t, 1) = 10.0 + e.next();
        }
        IMMODEL.IM_PWR(2, 1) = 1.0;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        testing::set_model_slot(2, {}, {}, {});
        if (second_factor) {
            testing::set_model_slot(1, {}, {}, {{{0}, {2.0}}, {{1}, {0.0}}});
            IMMODEL.IM_SE(1, 1) = 0.5 * input_coefficient_units(1);
            IMMODEL.IM_SE(2, 1) = 1e-3;
        } else {
            testing::set_model_slot(1, {}, {}, {{{0}, {0.0}}});
            IMMODEL.IM_SE(1, 1) = 1e-3 * input_coefficient_units(1);
        }
        log();
        EXPECT_TRUE(testing_hooks::overfit_cleanup());
        EXPECT_EQ(d.NSERIE, 1);
        EXPECT_EQ(d.SERNAM(1).trim(), "SALES");
        EXPECT_NE(report().find("(B11>DELETING OFFENDING SERIES(B)"), std::string::npos);
    }
}

// A fit beyond the perfect-fit limit reached by the estimation after the first stepdown ends
// the revision there, as after any other estimation of the loop: a sine wave with a little
// noise given a needless lag-3 factor loses it, and the re-estimated AR(2) fits it almost
// exactly; nothing is estimated after that (site 14 is the last estimation banner).
TEST_F(RevisionStageTest, PerfectFitAfterTheFirstStepdown) {
    std::vector<double> wave(120);
    Shocks e(11u);
    for (int32_t t = 1; t <= 120; ++t) wave[t - 1] = 100.0 + 10.0 * std::sin(0.5 * t) + 0.01 * e.next();
    series(wave);
    model({}, {{{1, 2, 3}, {1.5, -0.8, 0.01}}}, {});
    estimated();
    estimated();
    ASSERT_GT(RSQOUT.R, 0.9999);
    StageRun run = stage_run();
    report();
    io_close(RPTPAGE.IREPU);
    io_remove("DETAILS.HTM");
    io_open(RPTPAGE.IREPU, "DETAILS.HTM");
    EXPECT_EQ(revision_loop(run), StageNext::FinalBlock);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 2);
    std::vector<int32_t> sites;
    const std::string text = report();
    for (std::size_t at = text.find("MODEL STAGE:"); at != std::string::npos; at = text.find("MODEL STAGE:", at + 1)) {
        if (text.compare(at + 22, 3, "EST") != 0) continue;
        sites.push_back(std::stoi(text.substr(at + 12, 4)));
    }
    EXPECT_EQ(sites, std::vector<int32_t>{14});
}

// The stepdown-then-check cycle: white noise given an AR(1) model loses the coefficient that
// explains nothing and keeps its constant; the residuals are checked (the first check and the
// sufficiency loop), and with the NOARIMA switch they are not.
TEST_F(RevisionStageTest, StepdownThenCheck) {
    for (int32_t noarima : {0, 1}) {
        SCOPED_TRACE(noarima);
        SetUp();
        series(ar1(0.0, 7u));
        model({}, {{{1}, {0.5}}}, {});
        RUNCTL.ISSUF = 1;
        estimated();
        ASSERT_LT(std::fabs(IMMODEL.IM_PAR(1, 1)), 0.15);
        ITRIGGER(SW_NOARIMA) = noarima;
        StageRun run = stage_run();
        EXPECT_EQ(revision_loop(run), StageNext::Next);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(output_factors(), 0);
        EXPECT_EQ(IMMODEL.IM_ND(1), 0);
        EXPECT_EQ(IMMODEL.ICONST, 1);
        if (noarima == 1) {
            EXPECT_EQ(run.ICALLDC, 0);
        } else {
            EXPECT_GE(run.ICALLDC, 2);
        }
    }
}

// The constant of a differenced output stays only when its |t| reaches the critical value:
// a random walk without drift loses it, one with a drift of one shock keeps it. The stepdown is off
// ("NOSTEPDN.KVP"), so the constant test of the first check decides alone.
TEST_F(RevisionStageTest, ConstantOfADifferencedOutput) {
    struct Case {
        const char* what;
        double drift;
        bool kept;
    };
    for (const Case& c : {Case{"no drift", 0.0, false}, Case{"drift", 1.0, true}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(walk(c.drift, 11u));
        model({1}, {}, {});
        IMMODEL.CONVAL = 0.1;
        estimated();
        const double t = std::fabs(IMMODEL.CONVAL / IMMODEL.CONSE);
        ASSERT_EQ(t >= CRITVALS.CRITT, c.kept) << t;
        ITRIGGER(SW_NOSTEPDN) = 1;
        StageRun run = stage_run();
        EXPECT_EQ(revision_loop(run), StageNext::Next);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.ICONST, c.kept ? 1 : 0);
        EXPECT_EQ(IMMODEL.IM_ND(1), 1);
        ITRIGGER(SW_NOSTEPDN) = 0;
    }
}

// The unit-root rules of a lone output series, which run with detection after revision (here
// detection is on and a parameter break keeps detection itself from running): an estimated
// AR(1) coefficient above 0.85 at lag 1 becomes a first difference of the series, without
// the stepdown's say; NODIF keeps the factor; a moderate coefficient stays; an explosive one
// (below -1) leaves the output without noise factors. A moving-average coefficient above 0.85
// is no unit root and gets no difference, while one below -1 (not invertible) is dropped like
// an explosive autoregressive one. Without detection in the run the block, and the rules with
// it, are not reached. (Diagnostic checking is off, so the rules alone change the noise model.)
TEST_F(RevisionStageTest, UnitRootRules) {
    struct Case {
        const char* what;
        std::vector<double> y;
        bool ma;
        int32_t nodif;
        double low, high;  // the estimate the rules see lies in [low, high]
        int32_t nd, factors;
        int32_t idsuf = 1;
        std::vector<int32_t> dlags = {};
        double start = 0.0;  // a moving-average start value other than 0.8
    };
    // A random walk whose shocks are themselves e(t) + 1.2 e(t-1): its difference is a
    // moving average of coefficient -1.2 in the model's sign, which is not invertible.
    std::vector<double> walk_ma(120);
    {
        Shocks e(7u);
        double last = e.next(), level = 50.0;
        for (double& x : walk_ma) {
            const double now = e.next();
            x = level += now + 1.2 * last;
            last = now;
        }
    }
    std::vector<double> ma(120);
    {
        Shocks e(5u);
        double last = e.next();
        for (double& x : ma) {
            const double now = e.next();
            x = 50.0 + now - 0.9 * last;
            last = now;
        }
    }
    const std::vector<Case> cases = {
        // Least-squares AR(1) estimates of these series (the generator above, redone in
        // Python): 0.966 for phi 0.97 and seed 1, 0.5 +- 0.1 for phi 0.5 and seed 3, -1.012
        // (R-squared 0.9991, below the perfect fit) for phi -1.01 and seed 1.
        {"AR above 0.85", ar1(0.97, 1u), false, 0, 0.85, 1.0, 1, 0},
        {"NODIF", ar1(0.97, 1u), false, 1, 0.85, 1.0, 0, 1},
        {"moderate AR", ar1(0.5, 3u), false, 0, 0.3, 0.7, 0, 1},
        {"explosive AR", ar1(-1.01, 1u), false, 0, -1.1, -1.0, 0, 0},
        {"MA above 0.85", ma, true, 0, 0.85, 1.0, 0, 1},
        {"no detection in the run", ar1(0.97, 1u), false, 0, 0.85, 1.0, 0, 1, 0},
        {"explosive no detection", ar1(-1.01, 1u), false, 0, -1.1, -1.0, 0, 1, 0},
        // The series' own difference keeps diagnostic checking from taking the factor.
        {"MA below -1", walk_ma, true, 0, -2.0, -1.0, 1, 0, 1, {1}, -1.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(c.y);
        // Started at the sign of the truth, as identification would start them.
        if (c.ma)
            model(c.dlags, {}, {{{1}, {c.start != 0.0 ? c.start : 0.8}}});
        else
            model({}, {{{1}, {c.low > 0 ? 0.9 : c.low < -0.5 ? -0.9 : 0.5}}}, {});
        estimated();
        estimated();
        ASSERT_GE(IMMODEL.IM_PAR(1, 1), c.low);
        ASSERT_LE(IMMODEL.IM_PAR(1, 1), c.high);
        ITRIGGER(SW_NODIF) = c.nodif;
        RUNCTL.IDSUF = c.idsuf;
        CHOWRES.IBREAK = 5;
        StageRun run = stage_run();
        SERIESRUN.IEDONE = 0;
        const StageNext next = revision_loop(run);
        EXPECT_TRUE(next == StageNext::Next || next == StageNext::ShortRestartAlways) << static_cast<int>(next);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.IM_ND(1), c.nd);
        if (c.nd == 1) {
            EXPECT_EQ(IMMODEL.IM_DLAG(1, 1), 1);
        }
        EXPECT_EQ(output_factors(), c.factors);
        ITRIGGER(SW_NODIF) = 0;
    }
}

// A unit root differenced away by the unit-root rules is a new model: the revision starts
// again from its stepdowns with the estimations counted afresh and the models seen so far
// forgotten, so the new model is revised and the pass goes on. Before that, the pass had
// estimated the old model SPENT times; with detection switched on after the set-up, the block
// of detection after revision estimates the unchanged model once more before detection, and
// the estimation stage's guard against a recurring model would otherwise spend the count and
// send the revision of the differenced model straight to the final block.
TEST_F(RevisionStageTest, UnitRootStartsTheRevisionAfresh) {
    for (int32_t spent : {1, 3, 4})
        for (int32_t idsuf0 : {0, 1}) {
            SCOPED_TRACE(spent * 10 + idsuf0);
            SetUp();
            series(ar1(0.97, 1u));
            model({}, {{{1}, {0.9}}}, {});
            estimated();
            estimated();
            for (int32_t i = 1; i < spent; ++i) ASSERT_TRUE(estimate(12));
            RUNCTL.IDSUF = 1;
            CHOWRES.IBREAK = 5;  // detection itself does not run
            StageRun run = stage_run();
            SERIESRUN.IEDONE = 0;
            SERIESRUN.IDSUF0 = idsuf0;
            const StageNext next = revision_loop(run);
            EXPECT_EQ(IER, 0);
            EXPECT_EQ(next, StageNext::Next);
            EXPECT_LT(SERIESRUN.ESTPASS, 20);
            EXPECT_EQ(IMMODEL.IM_ND(1), 1);
            EXPECT_EQ(output_factors(), 0);
        }
}

// The debug switch turns report switches on through the model printer, and a tournament's
// quiet candidate turns them off; neither moves a decision of the revision. The same series
// and model give the same model, the same estimates to the last digit and the same way out
// under every combination of the debug switch and the report switches, with detection off
// (the unit root of the AR(1) of 0.97 is then left to the later stages) and with detection on
// (the unit-root rules difference it). A decision that read a report switch would difference
// the series under some combinations with detection off and not under others.
TEST_F(RevisionStageTest, DebugSwitchChangesNoDecision) {
    struct Outcome {
        StageNext next;
        int32_t nd, factors, iconst, np;
        double conval, par1;
    };
    for (int32_t idsuf : {0, 1}) {
        SCOPED_TRACE(idsuf);
        std::vector<Outcome> outcomes;
        for (int32_t debug : {0, 1})
            for (int32_t reports : {0, 1}) {
                SCOPED_TRACE(debug * 10 + reports);
                SetUp();
                series(ar1(0.97, 1u));
                model({}, {{{1, 2}, {0.9, 0.01}}}, {});
                RunctlRecord& r = RUNCTL;
                for (int32_t* flag : {&r.IPRTA, &r.IPRTB, &r.IPRSWA, &r.IPRSWB, &r.IPRSWC, &r.IPRSWD, &r.IPRSWF,
                                      &r.IPRSWG, &r.IPREST, &r.IPRES2, &r.IPRES3})
                    *flag = reports;
                IDEBUG = debug;
                estimated();
                r.ISSUF = 1;
                r.IDSUF = idsuf;
                CHOWRES.IBREAK = 5;  // detection itself does not run
                StageRun run = stage_run();
                SERIESRUN.IEDONE = 0;
                const StageNext next = revision_loop(run);
                EXPECT_EQ(IER, 0);
                const ImmodelRecord& m = IMMODEL;
                outcomes.push_back({next, m.IM_ND(1), output_factors(), m.ICONST, RSQOUT.NPMOD, m.CONVAL, m.IM_PAR(1, 1)});
                IDEBUG = 0;
            }
        // The AR(1) of 0.97 becomes a difference under every setting with detection on, and
        // stays undifferenced under every setting without.
        EXPECT_EQ(outcomes[0].nd, idsuf);
        for (std::size_t i = 1; i < outcomes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomes[i].next, outcomes[0].next);
            EXPECT_EQ(outcomes[i].nd, outcomes[0].nd);
            EXPECT_EQ(outcomes[i].factors, outcomes[0].factors);
            EXPECT_EQ(outcomes[i].iconst, outcomes[0].iconst);
            EXPECT_EQ(outcomes[i].np, outcomes[0].np);
            EXPECT_EQ(outcomes[i].conval, outcomes[0].conval);
            EXPECT_EQ(outcomes[i].par1, outcomes[0].par1);
        }
    }
}

// Detection after revision that leaves a re-run request: without necessity at the set-up the
// sufficiency loop is not entered and a shortened pass follows whatever the estimation count,
// with detection marked as done after revision (IDSUF 2); with necessity the revision starts
// again from its stepdowns and goes on. (A parameter break keeps detection itself from
// running, so nothing estimates the request away.)
TEST_F(RevisionStageTest, RequestAfterDetectionAfterRevision) {
    for (int32_t inec : {0, 1}) {
        SCOPED_TRACE(inec);
        SetUp();
        series(ar1(0.5, 9u));
        model({}, {{{1}, {0.5}}}, {});
        RUNCTL.INEC = inec;
        RUNCTL.IDSUF = 1;
        RUNCTL.MAXOUT = 10;
        estimated();
        CHOWRES.IBREAK = 5;
        StageRun run = stage_run();
        SERIESRUN.IEDONE = 0;
        SERIESRUN.ESTPASS = 100;
        const StageNext next = revision_loop(run);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(SERIESRUN.IEDONE, 1);
        if (inec == 0) {
            EXPECT_EQ(next, StageNext::ShortRestartAlways);
            EXPECT_EQ(RUNCTL.IDSUF, 2);
        } else {
            EXPECT_NE(next, StageNext::ShortRestartAlways);
            EXPECT_EQ(RUNCTL.IDSUF, 1);
        }
        CHOWRES.IBREAK = 1;
    }
}

// The work space of diagnostic checking: a real partition beyond 3,237,213 values ends the run
// with 54, an index partition beyond the 22,952 integers with 64; the user's stop file with 21.
TEST_F(RevisionStageTest, WorkSpaceLimitsAndStop) {
    struct Case {
        const char* what;
        int32_t evcap;
        bool stop;
        int32_t ier;
    };
    for (const Case& c : {Case{"real partition", 3300000, false, 54}, Case{"index partition", 6000, false, 64},
                          Case{"index partition fits", 5000, false, 0}, Case{"stop file", 10, true, 21}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(ar1(0.5, 9u));
        model({}, {{{1}, {0.5}}}, {});
        estimated();
        EVCAP = c.evcap;
        if (c.stop) {
            write_file(file("KILLFREE.KVP"), "");
            stop_file_reset();  // the file is asked for afresh
        }
        StageRun run = stage_run();
        const StageNext next = revision_loop(run);
        EXPECT_EQ(IER, c.ier);
        if (c.ier != 0) {
            EXPECT_EQ(next, StageNext::Return);
            EXPECT_EQ(run.ICALLDC, 0);
        }
        if (c.stop) {
            io_remove("KILLFREE.KVP");
            stop_file_reset();
        }
        IER = 0;
    }
}

// The first pulse re-examination of a constant-only model: the residuals above 0.4 standard
// deviations are marked and the scan runs once in the run (with the settings file, or after
// detection), asking the pulse check when "FAST.SPA" does not exist; a scan that adds
// nothing notes that the model may take further pulses (no room for an intervention here: the
// check re-estimates and steps down, and adds nothing). A trial skips it, and so does a run
// without the settings file in which detection has not run.
TEST_F(RevisionStageTest, FirstPulseReexamination) {
    struct Case {
        const char* what;
        int32_t engine, trial;
        bool spa;
        int scans, checks;
    };
    for (const Case& c : {Case{"settings file", 1, 0, false, 1, 1}, Case{"no settings file", 0, 0, false, 0, 0},
                          Case{"trial", 1, 1, false, 0, 0}, Case{"FAST.SPA", 1, 0, true, 1, 0}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(ar1(0.0, 21u));
        estimated();
        EVCAP = 10;
        RUNCTL.IPULSE = 1;
        IENGIN = c.engine;
        RUNCTL.IDEFRUN = c.trial;
        if (c.spa) write_file(file("FAST.SPA"), "");
        StageRun run = stage_run();
        log();
        report();
        revision_loop(run);
        EXPECT_EQ(IER, 0);
        const std::string text = report();
        EXPECT_EQ(count_of(text, "PULSE INTERVENTIONS(A)."), c.checks);
        EXPECT_EQ(count_of(text, "AUGMENT THE MODEL WITH ADDITIONAL PULSE INTERVENTIONS."), c.scans);
        EXPECT_EQ(DATSET.NSERIE, 1);
        EXPECT_EQ(run.pulses_scanned, c.scans == 1);
        if (c.scans == 1) {
            // Every residual above 0.4 standard deviations is marked, no other.
            const double sd = std::sqrt(residual_variance());
            int32_t marked = 0, expected = 0;
            for (int32_t t = 1; t <= DATSET.NOB; ++t) {
                marked += PULSEMARK(t);
                expected += std::fabs(YW(t)) / sd > 0.4 ? 1 : 0;
            }
            EXPECT_EQ(marked, expected);
            EXPECT_GT(marked, 50);
        }
        if (c.spa) io_remove("FAST.SPA");
        IENGIN = 0;
        RUNCTL.IDEFRUN = 0;
    }
}

// The order of the estimations, read from the banners the estimation stage writes (the call
// site in columns 13-16 of "MODEL STAGE:          EST"), with necessity and sufficiency off
// and no room for interventions: the skipped pulse re-examination estimates (33); with
// detection on (detection itself kept from running by a parameter break) the block of
// detection after revision follows, which estimates nothing of an unchanged model and leaves
// its re-run request for a shortened pass; a unit root found there is differenced away and
// estimated (40), and the revision starts again from its stepdowns, reaching the pulse step
// once more, but not detection after revision. Without detection in the run the block is
// not reached and the unit root stays.
TEST_F(RevisionStageTest, OrderOfTheEstimations) {
    struct Case {
        const char* what;
        std::vector<double> y;
        bool ar;
        double start;
        std::vector<int32_t> sites;
        StageNext next;
        int32_t idsuf = 1;
    };
    const std::vector<Case> cases = {
        {"constant alone", ar1(0.0, 21u), false, 0.0, {33}, StageNext::ShortRestartAlways},
        {"AR(1)", ar1(0.5, 3u), true, 0.5, {33}, StageNext::ShortRestartAlways},
        {"unit root", ar1(0.97, 1u), true, 0.9, {33, 40, 33}, StageNext::Next},
        {"unit root, no detection", ar1(0.97, 1u), true, 0.9, {33}, StageNext::Next, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(c.y);
        if (c.ar) model({}, {{{1}, {c.start}}}, {});
        estimated();
        estimated();
        RUNCTL.INEC = 0;
        RUNCTL.IDSUF = c.idsuf;
        CHOWRES.IBREAK = 5;  // detection itself does not run
        StageRun run = stage_run();
        SERIESRUN.IEDONE = 0;
        report();
        io_close(RPTPAGE.IREPU);
        io_remove("DETAILS.HTM");
        io_open(RPTPAGE.IREPU, "DETAILS.HTM");
        EXPECT_EQ(revision_loop(run), c.next);
        EXPECT_EQ(IER, 0);
        std::vector<int32_t> sites;
        const std::string text = report();
        for (std::size_t at = text.find("MODEL STAGE:"); at != std::string::npos;
             at = text.find("MODEL STAGE:", at + 1)) {
            if (text.compare(at + 22, 3, "EST") != 0) continue;
            sites.push_back(std::stoi(text.substr(at + 12, 4)));
        }
        EXPECT_EQ(sites, c.sites);
    }
}

}  // namespace
}  // namespace qbx
