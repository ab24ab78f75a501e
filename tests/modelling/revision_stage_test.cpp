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

#include "detection/pending.h"
#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "modelling/pending.h"
#include "modelling/stage_support.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "revision/pending.h"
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
        testing_hooks::clear_placeholder_errors();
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
        NPMOD = 1;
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

// The stepdown-then-check cycle: white noise given an AR(1) model loses the coefficient that
// explains nothing and keeps its constant; the residuals are checked (the first check and the
// sufficiency loop), and with the NOARIMA switch they are not.
TEST_F(RevisionStageTest, StepdownThenCheck) {
    for (int32_t noarima : {0, 1}) {
        SCOPED_TRACE(noarima);
        series(ar1(0.0, 7u));
        model({}, {{{1}, {0.5}}}, {});
        RUNCTL.ISSUF = 1;
        estimated();
        ASSERT_LT(std::fabs(IMMODEL.IM_PAR(1, 1)), 0.15);
        ITRIGGER(33) = noarima;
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
        series(walk(c.drift, 11u));
        model({1}, {}, {});
        IMMODEL.CONVAL = 0.1;
        estimated();
        const double t = std::fabs(IMMODEL.CONVAL / IMMODEL.CONSE);
        ASSERT_EQ(t >= CRITVALS.CRITT, c.kept) << t;
        ITRIGGER(34) = 1;
        StageRun run = stage_run();
        EXPECT_EQ(revision_loop(run), StageNext::Next);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.ICONST, c.kept ? 1 : 0);
        EXPECT_EQ(IMMODEL.IM_ND(1), 1);
        ITRIGGER(34) = 0;
    }
}

}  // namespace
}  // namespace qbx
