// The stage driver: the set-up values (residual lags, cross-correlation lags, the intervention
// cap, the switches MAXOUT 0 turns off), the print-only evaluation, the pass loop and its
// limits, the user's stop file, the work-space limits, the trace name, and the scratch files
// every exit closes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "modelling/stage_driver.h"
#include "modelling/work_partitions.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/forecast_work.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "revision/simplification.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

using testing::count_of;

constexpr int32_t SCRATCH_UNIT = 42;
constexpr int32_t FORECAST_UNIT = 43;

class StageDriverTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        // An automatic run of one monthly series: identify, estimate and forecast.
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.MAXIT = 4;
        r.MAXOUT = 150;
        r.IDSUF = 1;
        r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 1;
        series(120, 1, 12);
    }
    // The injected faults live for the process: a test that sets them must
    // not hand them to the next one.
    void TearDown() override {
        testing_hooks::clear_injected_faults();
        EngineTest::TearDown();
    }
    // NSERIE series of NOB observations at periodicity IPERD, six forecasts.
    void series(int32_t nob, int32_t nserie, int32_t iperd) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NSERIE = nserie;
        d.ISERNO(0) = nserie;
        d.IPERD = iperd;
        d.NF = 6;
        for (int32_t k = 1; k <= nserie; ++k) {
            d.SERNAM(k) = "S" + std::to_string(k);
            for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = 100.0 + k + std::sin(0.7 * t);
        }
    }
    void run(int32_t kind = 3) {
        int32_t scratch = SCRATCH_UNIT;
        int32_t forecast = FORECAST_UNIT;
        int32_t work_unit = 0;
        int32_t work = 0;
        BJMAIN(scratch, forecast, work_unit, work, kind, HostVec<int16_t>(modelp, 9));
    }
    std::string log() {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }
    bool exists(const std::string& name) const { return io_exists(name); }
    int16_t modelp[9] = {};
};

TEST_F(StageDriverTest, SetUpLagsAndInterventionCap) {
    struct Case {
        const char* what;
        int32_t nob, nserie, iperd, maxout;
        const char* maxlag_file;  // "MAXLAG.KVP" with its switch, or none
        int32_t nlags, kccf, evcap;
    };
    const std::vector<Case> cases = {
        {"monthly 120", 120, 1, 12, 150, nullptr, 24, 0, 53},  // 0.45 x 120 = 53.99... kept as 53
        // 0.45 is the single-precision constant widened to double: 0.449999988 x 20 is below 9.
        {"monthly 20", 20, 1, 12, 150, nullptr, 19, 0, 8},
        {"monthly 12", 12, 1, 12, 150, nullptr, 11, 0, 5},
        {"monthly 500", 500, 1, 12, 150, nullptr, 24, 0, 150},
        {"annual 8", 8, 1, 1, 150, nullptr, 4, 0, 3},
        {"annual 5", 5, 1, 1, 150, nullptr, 2, 0, 2},
        {"annual 50", 50, 1, 1, 150, nullptr, 43, 0, 22},
        {"annual 1000", 1000, 1, 1, 150, nullptr, 400, 0, 150},
        // Nearly as many series as observations: at least one lag.
        {"annual 12, 10 series", 12, 10, 1, 150, nullptr, 1, 2, 5},
        {"weekly 100", 100, 1, 52, 150, nullptr, 99, 0, 44},
        {"intervention limit", 120, 1, 12, 7, nullptr, 24, 0, 7},
        // With inputs the first pass takes the cross-correlation lags from the set-up's 13
        // (periodicity 5 and above), 10 (annual) or 9, cut to a fifth of the observations.
        {"monthly 100, inputs", 100, 2, 12, 150, nullptr, 24, 13, 44},
        {"monthly 40, inputs", 40, 2, 12, 150, nullptr, 24, 8, 17},
        {"quarterly 100, inputs", 100, 3, 4, 150, nullptr, 8, 9, 44},
        {"annual 100, inputs", 100, 2, 1, 150, nullptr, 93, 10, 44},
        {"monthly 10, inputs", 10, 2, 12, 150, nullptr, 9, 2, 4},
        {"user lag", 100, 2, 12, 150, "30\n", 24, 30, 44},
        {"user lag above 0.4 NOB", 100, 2, 12, 150, "45\n", 24, 41, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(c.nob, c.nserie, c.iperd);
        RUNCTL.MAXOUT = c.maxout;
        // A given start model: neither identification nor detection moves the values the
        // set-up and the first pass left; without estimation the revision, which lays the
        // lags out again for diagnostic checking, does not run either.
        RUNCTL.ITFID = 0;
        RUNCTL.IEST = 0;
        if (c.maxlag_file) {
            write_file(file("MAXLAG.KVP"), c.maxlag_file);
            ITRIGGER(SW_MAXLAG) = 1;
        }
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(NLAGS, c.nlags);
        EXPECT_EQ(SERIESRUN.KCCF, c.kccf);
        EXPECT_EQ(EVCAP, c.evcap);
        if (c.maxlag_file) {
            EXPECT_EQ(MAXLAG, std::stoi(c.maxlag_file));
        }
        std::remove(file("MAXLAG.KVP").c_str());
    }
}

// The guards of diagnostic checking and simplification count within one run: a run starts
// with full checking however many checking calls and cancellations earlier runs of the call
// spent (each tournament candidate and the final run is a run of its own).
TEST_F(StageDriverTest, CheckingGuardsCountPerRun) {
    RUNCTL.ISSUF = 1;
    RUNCTL.INEC = 1;
    DCSTATE.NDCPASS = 40;
    NSIMP3 = 3;
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_LT(DCSTATE.NDCPASS, 21);  // counted from 0, not from the 40 before
    EXPECT_LT(NSIMP3, 3);
}

TEST_F(StageDriverTest, NoInterventionLimitSwitchesDetectionOff) {
    RunctlRecord& r = RUNCTL;
    r.IEARLY = 1;
    r.ITFID = 0;  // a given start model: no detection on the raw series
    for (int32_t maxout : {0, 5}) {
        r.MAXOUT = maxout;
        r.IDSUF = 1;
        r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 1;
        run();
        const int32_t on = maxout > 0 ? 1 : 0;
        EXPECT_EQ(r.IDSUF, on);
        for (int32_t kind : {r.IPULSE, r.ISTEP, r.ISPULS, r.ITREND}) EXPECT_EQ(kind, on);
        EXPECT_EQ(EVCAP, maxout);
        EXPECT_EQ(SERIESRUN.IDSUF0, on);
        EXPECT_EQ(r.IEARLY, 1);  // the driver works on its own copy
    }
}

// The single run with estimation and forecasting off only evaluates the given model: the
// residuals of a constant-only model are the deviations from the constant, or from the mean
// under method 97. Other kinds do not evaluate.
TEST_F(StageDriverTest, PrintOnlyRunEvaluatesTheGivenModel) {
    const std::vector<double> y = {3.0, 5.0, 4.0, 8.0, 6.0, 4.0};  // mean 5
    struct Case {
        int32_t kind, method;
        double level;  // the constant the residuals are taken from; NaN: not evaluated
    };
    for (const Case& c : {Case{3, 0, 2.5}, Case{3, 97, 5.0}, Case{6, 0, NAN}}) {
        SCOPED_TRACE(c.kind * 1000 + c.method);
        series(6, 1, 1);
        for (int32_t t = 1; t <= 6; ++t) DATVAL.X(t, 1) = y[t - 1];
        for (int32_t t = 1; t <= 6; ++t) YW(t) = 0.0;
        RSQOUT.ASOS = -1.0;
        RUNCTL.ITFID = 0;
        RUNCTL.IEST = 0;
        RUNCTL.IFORE = 0;
        METHOD = c.method;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 2.5;
        run(c.kind);
        EXPECT_EQ(IER, 0);
        // The statistics of the output series that follow the evaluation leave the residuals
        // of a constant-only model at the mean in RESID, evaluated or not.
        for (int32_t t = 1; t <= 6; ++t) EXPECT_NEAR(YW(t), y[t - 1] - 5.0, 1e-12) << t;
        if (std::isnan(c.level)) {
            EXPECT_EQ(RSQOUT.ASOS, -1.0);
            continue;
        }
        double ss = 0.0;
        for (int32_t t = 1; t <= 6; ++t) ss += (y[t - 1] - c.level) * (y[t - 1] - c.level);
        EXPECT_NEAR(RSQOUT.ASOS, ss, 1e-12);
        EXPECT_EQ(IMMODEL.CONVAL, c.level);
    }
}

// With every stage built, nothing in a plain run asks for another pass: the revision is left
// with nothing to do (necessity, sufficiency and detection off, a series with noise that no
// model fits exactly), so the run makes one full pass, identifies once and ends in the final
// block. (The pass limits themselves are 40 full passes and as many shortened passes as the run
// may estimate.)
TEST_F(StageDriverTest, PassLoopEnds) {
    uint32_t seed = 12345u;
    for (int32_t t = 1; t <= DATSET.NOB; ++t) {
        seed = seed * 1103515245u + 12345u;
        DATVAL.X(t, 1) += static_cast<double>((seed >> 16) & 0x7fff) / 32768.0 - 0.5;
        DATVAL.XRAW(t) = DATVAL.X(t, 1);  // the file copy identification restores from
    }
    RUNCTL.INEC = 0;
    RUNCTL.ISSUF = 0;
    RUNCTL.MAXOUT = 0;
    RUNCTL.IEST2 = 1;  // one group: the residuals of the whole sample
    RUNCTL.PCTPAR = static_cast<double>(0.001f);
    RUNCTL.IVARCH = 1;
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(NSTGID, 1);
    EXPECT_EQ(NFSTAGE, 1);
}

// The final block hands the model to the second half of the stage: the partial-residual
// plots only with inputs outside trials and baseline runs, then the finishing kind, which
// forecasts. (The constancy switch keeps a model with inputs that explains nothing from
// being cut to the output alone; it stays on because 44 monthly values, fewer than four
// seasons, are too short for the constancy test, which would switch it off.)
TEST_F(StageDriverTest, FinalBlockKinds) {
    struct Case {
        int32_t nserie, itourn, doita;
        int plots;
    };
    for (const Case& c : {Case{1, 0, 0, 0}, Case{2, 0, 0, 1}, Case{2, 1, 0, 0}, Case{2, 0, 1, 0}}) {
        SCOPED_TRACE(c.nserie * 100 + c.itourn * 10 + c.doita);
        SetUp();
        series(44, c.nserie, 12);
        RUNCTL.IDEFRUN = c.itourn;
        RUNCTL.DOITAFLAG = c.doita;
        RUNCTL.IPCON = 1;
        ITRIGGER(SW_YESPLOT) = 1;  // "YESPLOT.KVP": the plots are written to the report
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        std::remove(file(".AC2").c_str());
        run();
        log();
        io_close(RPTPAGE.IREPU);
        EXPECT_EQ(count_of(read_file(file("DETAILS.HTM")), " EVALUATING PARTIAL RESIDUALS "), c.plots);
        std::remove(file("DETAILS.HTM").c_str());
        EXPECT_EQ(NFSTAGE, 1);
        // The statistics of the output series come first, except in trials and baseline runs:
        // they leave the output's ".AC2" file (the series has no file-name stem here).
        EXPECT_EQ(exists(".AC2"), c.itourn == 0 && c.doita == 0);
        std::remove(file("QUORBEX.TXT").c_str());
    }
}

TEST_F(StageDriverTest, StopFileAtTheSetUpEndsTheRunWithItsScratchFilesClosed) {
    write_file(file("KILLFREE.KVP"), "");
    ASSERT_EQ(io_open(SCRATCH_UNIT, "DATARET.123"), IO_OK);
    ASSERT_EQ(io_open(FORECAST_UNIT, "QB50PRO.123"), IO_OK);
    run();
    EXPECT_EQ(IER, 21);
    EXPECT_FALSE(exists("DATARET.123"));
    EXPECT_TRUE(exists("QB50PRO.123"));
    EXPECT_FALSE(io_connected(FORECAST_UNIT));
    const std::string text = log();
    EXPECT_TRUE(exists(".AC2"));  // the statistics of the output series ran
    EXPECT_EQ(NSTGID, 0);  // the output's model is not identified
    EXPECT_EQ(NFSTAGE, 0);
}

// A failure of the statistics before identification returns at once, the scratch files left
// as they are: an output value beyond 1e100 stops the statistics with 28.
TEST_F(StageDriverTest, StatisticsFailureReturnsWithoutClosing) {
    DATVAL.X(7, 1) = 1e101;
    ASSERT_EQ(io_open(SCRATCH_UNIT, "DATARET.123"), IO_OK);
    run();
    EXPECT_EQ(IER, 28);
    EXPECT_TRUE(io_connected(SCRATCH_UNIT));
    EXPECT_EQ(NSTGID, 0);  // the output's model is not identified
}

TEST_F(StageDriverTest, ScratchFilesClosedByTheirRoleInTheRun) {
    struct Case {
        int32_t itourn;
        bool open;
        std::vector<std::string> gone, kept_closed, still_open;
    };
    const std::vector<std::string> all = {"KVPSCR.W1", "KVPSCR.W2", "DATARET.123", "QB50PRO.123"};
    const std::vector<Case> cases = {
        {1, true, {"KVPSCR.W1"}, {"KVPSCR.W2"}, {"DATARET.123", "QB50PRO.123"}},
        {0, true, {"DATARET.123"}, {"QB50PRO.123"}, {"KVPSCR.W1", "KVPSCR.W2"}},
        {1, false, {}, all, {}},
        {0, false, {}, all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.itourn) + (c.open ? " open" : " closed"));
        io_close_all();
        int32_t unit = 60;
        for (const std::string& name : all) {
            write_file(file(name), "x\n");
            if (c.open) {
                ASSERT_EQ(io_open(unit++, name), IO_OK);
            }
        }
        RUNCTL.IDEFRUN = c.itourn;
        DELSCR();
        for (const std::string& name : c.gone) EXPECT_FALSE(exists(name)) << name;
        for (const std::string& name : c.kept_closed) {
            EXPECT_TRUE(exists(name)) << name;
            EXPECT_EQ(io_unit_of(name), 0) << name;
        }
        for (const std::string& name : c.still_open) EXPECT_NE(io_unit_of(name), 0) << name;
    }
}

TEST_F(StageDriverTest, TraceNameCarriesTheCallKind) {
    ASSERT_EQ(io_open(18, "SNOOPOUT.TXT"), IO_OK);
    UNITS.ISNOOP = 18;
    TRACESTK.ITDEP = 1;
    TRACESTK.TRNAME(1) = "GAMBIT";
    run(6);
    run(3);
    io_close(18);
    const std::string snoop = "\n" + read_file(file("SNOOPOUT.TXT"));
    EXPECT_EQ(count_of(snoop, "\n   2BJMAIN 6 "), 1);
    EXPECT_EQ(count_of(snoop, "\n   2BJMAIN 3 "), 1);
}

// The work space that identification and diagnostic checking lay out must fit the real area
// (3,237,213 values) and the integer area (22,952 values), else the run ends with the stage's
// code; the limits are exact.
TEST(WorkPartitions, LimitsAreExact) {
    struct Case {
        const char* what;
        int which;  // 1 transfer-function identification, 2 univariate, 3 diagnostic checking
        int32_t a, b, c, d, e, f, g;
        int32_t ier;
    };
    const std::vector<Case> cases = {
        {"tf real fits", 1, 0, 0, 1618606, 0, 0, 0, 0, 0},
        {"tf real", 1, 0, 0, 1618607, 0, 0, 0, 0, 52},
        {"tf real with inputs", 1, 100, 13, 1616000, 0, 0, 0, 0, 52},
        {"tf index fits", 1, 1, 22951, 100, 0, 0, 0, 0, 0},
        {"tf index", 1, 1, 22952, 100, 0, 0, 0, 0, 62},
        {"univariate real fits", 2, 1, 643441, 0, 0, 0, 0, 0, 0},
        {"univariate real", 2, 1, 643442, 0, 0, 0, 0, 0, 53},
        {"univariate index fits", 2, 22952, 12, 0, 0, 0, 0, 0, 0},
        {"univariate index", 2, 22953, 12, 0, 0, 0, 0, 0, 63},
        {"checking real fits", 3, 0, 0, 0, 1613578, 0, 0, 0, 0},
        {"checking real", 3, 0, 0, 0, 1613579, 0, 0, 0, 54},
        // The index partition may fill the integer area but not pass it by one.
        {"checking index fits", 3, 0, 22945, 0, 100, 0, 0, 0, 0},
        {"checking index", 3, 0, 22946, 0, 100, 0, 0, 0, 64},
        {"checking index of events", 3, 0, 0, 0, 100, 5737, 0, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IER = 0;
        const bool fits = c.which == 1   ? tf_identification_fits(c.a, c.b, c.c)
                          : c.which == 2 ? univariate_identification_fits(c.a, c.b)
                                         : diagnostic_checking_fits(c.a, c.b, c.c, c.d, c.e, c.f, c.g);
        EXPECT_EQ(fits, c.ier == 0);
        EXPECT_EQ(IER, c.ier);
    }
}

}  // namespace
}  // namespace qbx
