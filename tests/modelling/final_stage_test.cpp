// The last stages of a modelling run on prepared records: the entry of the second half of the
// stage and the finishing of the final model (the short road, the forecast units, the pulse
// at the last observation, recovered residuals), the final block (the closing estimation,
// the random walk of an input baseline, the constant removed on request) and the
// significance re-examination (the collapse of a model that explains nothing, the marks of
// large residuals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "estimation/estimation_stage.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "modelling/second_half.h"
#include "modelling/stage_run.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/hostargs.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

using testing::count_of;

constexpr int32_t SCRATCH_UNIT = 42;
constexpr int32_t FORECAST_UNIT = 43;
constexpr int32_t NO_SITE = -1;  // an estimation site no stage uses

class FinalStageTest : public testing::EngineTest {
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
        r.MAXIT = 4;
        r.PCTPAR = single(0.001f);
        r.IAUX = 1;
        MODE = 2;
        SERIESRUN.ESTPLIM = 100;
        NLAGS = 24;
        SERIESRUN.MAXREV = 5;
        series(60, {});
    }
    // A monthly output series SALES of NOB observations (a level with a wave) after inputs
    // with the given names, a constant-only model at the series' mean, and its residuals in
    // YW as the estimation leaves them.
    void series(int32_t nob, const std::vector<std::string>& inputs) {
        DatsetRecord& d = DATSET;
        const int32_t ns = static_cast<int32_t>(inputs.size()) + 1;
        d.NOB = nob;
        d.NSERIE = ns;
        d.ISERNO(0) = ns;
        d.ITYPE(0) = ns - 1;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.NF = 6;
        PROP0(1) = 12;
        for (int32_t k = 1; k <= ns; ++k) {
            d.SERNAM(k) = k < ns ? inputs[k - 1] : std::string("SALES");
            d.ISERNO(k) = k;
            // Interventions are inputs with their future values given, as detection adds them.
            d.ITYPE(k) = k < ns && inputs[k - 1].rfind("I~", 0) == 0 ? 1 : 0;
            for (int32_t t = 1; t <= nob; ++t) {
                const double v = 100.0 * k + 10.0 * std::sin(0.7 * t + k);
                DATVAL.X(t, k) = v;
                DATVAL.XRAW((k - 1) * nob + t) = v;
            }
        }
        IMMODEL.reset();
        for (int32_t k = 1; k <= ns; ++k) IMMODEL.IM_PWR(k, 1) = 1.0;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = mean_of_output();
        RSQOUT.NPMOD = 1;
        IAAPTR = 1;
        SERIESRUN.NRES = nob;
        for (int32_t t = 1; t <= nob; ++t) YW(t) = DATVAL.X(t, ns) - IMMODEL.CONVAL;
        RSQOUT.ASOS = 1.0;
    }
    double mean_of_output() const {
        double m = 0.0;
        for (int32_t t = 1; t <= DATSET.NOB; ++t) m += DATVAL.X(t, DATSET.NSERIE);
        return m / DATSET.NOB;
    }
    void bjm2(int32_t kind) {
        int32_t u1 = SCRATCH_UNIT, u2 = FORECAST_UNIT, issuf = 0, iexist = -1, e2 = 0, e1 = 0;
        BJM2(kind, u1, u2, issuf, iexist, e2, e1, HostVec<int16_t>(nullptr, 0));
        exist = iexist;
    }
    StageRun stage_run() {
        StageRun run;
        run.KIND = 3;
        run.IUSCR = &units[0];
        run.IUFORE = &units[1];
        return run;
    }
    // The run log written since the last look (the log starts again empty).
    std::string log() {
        io_close(UNITS.LOGU);
        const std::string text = read_file(file("QUORBEX.TXT"));
        io_remove("QUORBEX.TXT");
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        return text;
    }
    bool exists(const std::string& name) const { return io_exists(name); }
    int32_t units[2] = {SCRATCH_UNIT, FORECAST_UNIT};
    int32_t exist = -1;
};

// With the switch UCM no kind does anything and nothing is traced; otherwise the kinds that
// are not 6, 7 or 10 do the work of kind 1, and the entry's trace name carries the kind.
TEST_F(FinalStageTest, EntryDispatchesOnTheKind) {
    ASSERT_EQ(io_open(18, "SNOOPOUT.TXT"), IO_OK);
    UNITS.ISNOOP = 18;
    ITRIGGER(SW_UCM) = 1;
    for (int32_t kind : {1, 6, 7, 10}) bjm2(kind);
    EXPECT_EQ(log(), "");
    io_close(18);
    EXPECT_EQ(read_file(file("SNOOPOUT.TXT")), "");
    EXPECT_EQ(exist, -1);  // not even the existence flag is touched

    ITRIGGER(SW_UCM) = 0;
    struct Case {
        int32_t kind;
    };
    for (const Case& c : {Case{1}, Case{0}, Case{3}, Case{11}, Case{6}, Case{7}, Case{10}}) {
        SCOPED_TRACE(c.kind);
        log();
        NLAGS = 24;
        bjm2(c.kind);
        // The statistics of the output series (every kind but 6, 7 and 10) leave the lag count
        // of the report: 25 for 60 monthly observations.
        const bool statistics = c.kind != 6 && c.kind != 7 && c.kind != 10;
        EXPECT_EQ(NLAGS, statistics ? 25 : 24);
        // The forecast stage keeps the series count it starts with.
        EXPECT_EQ(NSERF, c.kind == 10 ? DATSET.NSERIE : 0);
        EXPECT_EQ(exist, 0);
    }
}

// Kind 6 tests the residual variance only for a noise model without a moving-average factor;
// when the test finds no change, or does not run (a moving-average factor, the test switched
// off), the power check follows; a transformed output switches both off.
TEST_F(FinalStageTest, AssumptionChecksByModel) {
    struct Case {
        const char* what;
        bool ma, transformed, notsay;
        bool variance_test, power_check;
    } const cases[] = {
        {"no moving-average factor, no change found", false, false, false, true, true},
        {"a moving-average factor", true, false, false, false, true},
        {"variance test switched off", false, false, true, false, true},
        {"transformed output", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        RUNCTL.IVARCH = 1;
        RUNCTL.IDEFRUN = 0;
        RUNCTL.CLVAR = 0.01;
        const int32_t ns = DATSET.NSERIE;
        if (c.ma) {
            IMMODEL.IM_NF(2, ns) = 1;
            IMMODEL.IM_NPF(1, ns) = 1;
            IMMODEL.IM_LAG(1, ns) = 1;
            IMMODEL.IM_PAR(1, ns) = 0.3;
        }
        if (c.transformed) IMMODEL.IM_PWR(ns, 1) = 0.0;
        ITRIGGER(SW_NOTSAY) = c.notsay ? 1 : 0;
        bjm2(6);
        io_close(RPTPAGE.IREPU);
        const std::string report = read_file(file("DETAILS.HTM"));
        io_remove("DETAILS.HTM");
        io_open(RPTPAGE.IREPU, "DETAILS.HTM");
        EXPECT_EQ(report.find("DIAGNOSTIC CHECK #5") != std::string::npos, c.variance_test);
        EXPECT_EQ(report.find(" EVALUATING POWER TRANSFORMATIONS VIA THE BOX-COX TEST.") != std::string::npos,
                  c.power_check);
        if (c.transformed) {
            EXPECT_EQ(RUNCTL.IVARCH, 0);
        }
    }
}

// A fit without residual variance (a sum of squares of 1e-26 or less for data near 100, in the
// square of the output's units), or a trial, takes the
// short road: no residual statistics or their tables, no autocorrelation report, histogram or
// plot; the fitted values are still written outside a trial.
TEST_F(FinalStageTest, ShortRoadWithoutResidualVariance) {
    struct Case {
        double asos;
        int32_t trial;
        bool analysis;
    };
    std::string all;  // the report of every case
    for (const Case& c : {Case{1e-26, 0, false}, Case{0.0, 0, false}, Case{1e-25, 0, true}, Case{1.0, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << c.asos << " trial " << c.trial);
        series(60, {});
        TSAYRES.GLSFLAG = 1;  // the statistics block leaves the sum of squares as set here
        const double units = output_units_ratio();
        RSQOUT.ASOS = c.asos * units * units;
        RUNCTL.IDEFRUN = c.trial;
        for (const char* f : {"FITTED.TXT", "FITRESID.123", ".ACF", "ENDHIST.TXT", "RESIDACF.TXT"}) io_remove(f);
        DCSTATE.R1RES = -9.0;
        log();
        bjm2(10);
        const std::string text = log();
        // The residual statistics (their lag-1 autocorrelation kept for the early-signal
        // report) and their table in the series' ".ACF" file.
        EXPECT_EQ(DCSTATE.R1RES != -9.0, c.analysis);
        EXPECT_EQ(exists(".ACF"), c.analysis);
        EXPECT_EQ(exists("RESIDACF.TXT"), c.analysis);
        // The residual histogram's file.
        EXPECT_EQ(exists("ENDHIST.TXT"), c.analysis);
        // The residual plot, and outside a trial the forecast stage's plot of the forecasts:
        // one top border each.
        io_close(RPTPAGE.IREPU);
        const std::string report = read_file(file("DETAILS.HTM"));
        io_remove("DETAILS.HTM");
        io_open(RPTPAGE.IREPU, "DETAILS.HTM");
        all += report;
        EXPECT_EQ(count_of(report, "  DATE   " + std::string(56, '+')), (c.analysis ? 1 : 0) + (c.trial ? 0 : 1));
        // The fitted values of all 60 observations and the residual file, outside a trial only.
        EXPECT_EQ(exists("FITTED.TXT"), !c.trial);
        EXPECT_EQ(exists("FITRESID.123"), !c.trial);
        if (!c.trial) {
            EXPECT_EQ(testing::file_lines(file("FITTED.TXT")).size(), 60u);
        }
        EXPECT_EQ(IER, 0);
    }
    // The plot's title once: for the one case on the residual-analysis road.
    EXPECT_EQ(count_of(all, " PLOT OF THE FINAL MODEL RESIDUALS"), 1);
}

// The residual statistics take no more lags than the residuals carry: a single residual
// leaves none, and the statistics are not asked for.
TEST_F(FinalStageTest, ResidualStatisticsNeedTwoResiduals) {
    for (int32_t nres : {2, 1}) {
        SCOPED_TRACE(nres);
        series(60, {});
        TSAYRES.GLSFLAG = 1;  // the statistics block leaves the residual count as set here
        SERIESRUN.NRES = nres;
        IAAPTR = 61 - nres;
        DCSTATE.R1RES = -9.0;
        io_remove(".ACF");
        bjm2(10);
        // Two residuals give the one lag they carry: r(1) of two values is always -1/2.
        EXPECT_NEAR(DCSTATE.R1RES, nres == 2 ? -0.5 : -9.0, 1e-12);
        EXPECT_EQ(exists(".ACF"), nres == 2);
    }
}

// Without forecasting the forecast file is closed and deleted and no forecasts are counted;
// with it both units go to the forecasting stage and are closed and kept after it.
TEST_F(FinalStageTest, ForecastUnits) {
    for (int32_t ifore : {0, 1}) {
        SCOPED_TRACE(ifore);
        ASSERT_EQ(io_open(SCRATCH_UNIT, "DATARET.123"), IO_OK);
        ASSERT_EQ(io_open(FORECAST_UNIT, "QB50PRO.123"), IO_OK);
        RUNCTL.IFORE = ifore;
        DATSET.NF = 6;
        ISTAGE = 5;
        bjm2(10);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(io_connected(SCRATCH_UNIT), ifore == 0);  // without forecasts the driver closes it
        EXPECT_FALSE(io_connected(FORECAST_UNIT));
        io_close(SCRATCH_UNIT);
        EXPECT_EQ(exists("QB50PRO.123"), ifore == 1);
        EXPECT_EQ(DATSET.NF, ifore == 1 ? 6 : 0);
        EXPECT_EQ(ISTAGE, ifore == 1 ? 7 : 5);
        EXPECT_EQ(DATSET.NOB, 60);
        EXPECT_EQ(IAAPFIN, IAAPTR);
    }
}

// A pulse intervention dated at the last observation leaves no residual there; one dated
// elsewhere, a level shift at the last observation or a transformed output change nothing.
TEST_F(FinalStageTest, PulseAtTheLastObservation) {
    struct Case {
        const char* input;
        double power;
        bool zeroed;
    };
    for (const Case& c : {Case{"I~P00060SALES", 1.0, true}, Case{"I~P00059SALES", 1.0, false},
                          Case{"I~L00060SALES", 1.0, false}, Case{"I~P00060SALES", 0.0, false},
                          Case{"I~Pabcde", 1.0, false}}) {
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.power));
        series(60, {c.input});
        IMMODEL.IM_PWR(2, 1) = c.power;
        ASSERT_NE(YW(60), 0.0);
        bjm2(10);
        EXPECT_EQ(IER, 0);
        // The forecasting recomputes the residuals of the history; the rule then clears the
        // last one or leaves it.
        if (c.zeroed)
            EXPECT_EQ(YW(60), 0.0);
        else
            EXPECT_NE(YW(60), 0.0);
    }
}

// "RECOVER.TXT" replaces the residuals after all reports; a file short of NOB values leaves
// them as they were.
TEST_F(FinalStageTest, RecoveredResiduals) {
    std::string whole, part;
    for (int32_t t = 1; t <= 60; ++t) whole += std::to_string(t * 0.5) + "\n";
    for (int32_t t = 1; t <= 59; ++t) part += std::to_string(t * 0.5) + "\n";
    for (const std::string* text : {&whole, &part}) {
        series(60, {});
        write_file(file("RECOVER.TXT"), *text);
        const double first = YW(1);
        bjm2(10);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(exist, 1);
        EXPECT_EQ(YW(1), text == &whole ? 0.5 : first);
        EXPECT_EQ(YW(60), text == &whole ? 30.0 : DATVAL.X(60, 1) - IMMODEL.CONVAL);
        EXPECT_EQ(io_unit_of("RECOVER.TXT"), 0);
    }
    EXPECT_EQ(count_of(log(), "RECOVER.TXT DOES NOT HOLD NOB VALUES"), 1);
}

// "MINUS.KVP" asks for the hold-out comparison on the first rolling pass only, with the
// report sent to "MINUS.TXT" meanwhile; the final model's residual variance stays what the
// host receives.
TEST_F(FinalStageTest, HoldOutComparison) {
    struct Case {
        const char* what;
        int32_t pass;
        bool sparse;  // the intermittent-demand data are in use
        bool runs;
    };
    for (const Case& c : {Case{"first pass", 0, false, true}, Case{"later pass", 1, false, false},
                          Case{"intermittent demand", 0, true, false}}) {
        SCOPED_TRACE(c.what);
        // The final model's residual variance as the statistics block leaves it, from a
        // finishing without the comparison.
        series(60, {});
        std::remove(file("MINUS.KVP").c_str());
        bjm2(10);
        const double varres = RSQOUT.VARRES;
        ASSERT_GT(varres, 0.0);
        series(60, {});
        write_file(file("MINUS.KVP"), "   1\n");
        write_file(file("FAST.DAT"), "data\n");
        if (c.sparse) write_file(file("FAST.SPA"), "data\n");
        std::remove(file("MINUS.TXT").c_str());
        ROLLSET.IPASS = c.pass;
        const int32_t report = RPTPAGE.IREPU;
        log();
        bjm2(10);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(exists("MINUS.TXT"), c.runs);
        if (c.runs) {
            EXPECT_EQ(count_of(read_file(file("MINUS.TXT")), "*** SHOWING FULL MODEL"), 1);
        }
        EXPECT_EQ(io_unit_of("MINUS.TXT"), 0);
        EXPECT_EQ(io_unit_of("MINUS.KVP"), 0);
        EXPECT_EQ(RPTPAGE.IREPU, report);
        EXPECT_EQ(RSQOUT.VARRES, varres);
        std::remove(file("FAST.SPA").c_str());
    }
}

// The summary step clears the errors of the reports before it, but never a user stop; more
// residuals than observations is an internal failure found before any report reads them.
TEST_F(FinalStageTest, ErrorsTheFinishingKeeps) {
    RUNCTL.IFORE = 0;
    IER = 21;
    bjm2(10);
    EXPECT_EQ(IER, 21);

    // The fitted-values report never reads the residuals of the failed finishing; with a
    // sound residual count the same finishing writes it.
    for (int32_t nres : {61, 60}) {
        SCOPED_TRACE(nres);
        for (const char* f : {"FITTED.TXT", "FITRESID.123"}) io_remove(f);
        IER = 0;
        SERIESRUN.NRES = nres;
        bjm2(10);
        EXPECT_EQ(IER, nres == 61 ? 2402 : 0);
        EXPECT_EQ(exists("FITTED.TXT"), nres == 60);
        EXPECT_EQ(exists("FITRESID.123"), nres == 60);
    }
}

// A seasonal walk at lag 12 (a season of amplitude 20, each value the one a year before plus
// a small swing), the part of an output that makes a root at lag 12 with or without its last
// observation.
double seasonal_walk(int32_t t) {
    double v = 20.0 * std::sin(0.5235987755982988 * t);
    for (int32_t u = t; u > 0; u -= 12) v += std::sin(1.7 * u);
    return v;
}

// After a tournament the unit-root repair takes out a lone series' explosive factor and
// differences the series at its lag instead only when the factor's lag is not 1, or INVERT
// is on, and the output has fewer than two differencing factors; not for a factor inside the
// unit circle, with a start model from a file, under NODIF, with three factors, or while the
// model is estimated once more as it stands (no tournament). The output is a seasonal walk,
// whose root at lag 12 stands without its last observation; on a sinusoid that makes no root
// at lag 2 (a lag that is no period of the data) the factor goes and the series is not
// differenced.
TEST_F(FinalStageTest, UnitRootRepairConditions) {
    struct Case {
        const char* what;
        int32_t lag;
        double par;
        bool enters;
        int32_t invert = 0, nodif = 0, nd = 0, factors = 1;
        const char* start_model = nullptr;
        double fblim = 9.0;
        bool walk = true;
    };
    const std::vector<Case> cases = {
        {"seasonal lag", 12, 1.05, true},
        {"lag 2, no root without the last observation", 2, 1.05, false, 0, 0, 0, 1, nullptr, 9.0, false},
        {"lag 1", 1, 1.05, false},
        {"lag 1 under INVERT", 1, 1.05, true, 1},
        {"inside the unit circle", 12, 0.95, false},
        {"NODIF", 12, 1.05, false, 0, 1},
        {"two differencing factors", 12, 1.05, false, 0, 0, 2},
        {"three factors", 12, 1.05, false, 0, 0, 0, 3},
        {"STARTMOD.ASD", 12, 1.05, false, 0, 0, 0, 1, "STARTMOD.ASD"},
        {"STARTMOD.123", 12, 1.05, false, 0, 0, 0, 1, "STARTMOD.123"},
        {"no tournament", 12, 1.05, false, 0, 0, 0, 1, nullptr, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        series(60, {});
        if (c.walk)
            for (int32_t t = 1; t <= 60; ++t) DATVAL.X(t, 1) = DATVAL.XRAW(t) = 100.0 + seasonal_walk(t);
        FBLIM = c.fblim;
        ITRIGGER(SW_INVERT) = c.invert;
        ITRIGGER(SW_NODIF) = c.nodif;
        if (c.start_model) write_file(file(c.start_model), "model\n");
        ImmodelRecord& m = IMMODEL;
        m.IM_NF(1, 1) = c.factors;
        for (int32_t f = 1; f <= c.factors; ++f) {
            m.IM_NPF(f, 1) = 1;
            m.IM_LAG(f, 1) = f == 1 ? c.lag : 12 * f;
            m.IM_PAR(f, 1) = f == 1 ? c.par : 0.2;
        }
        m.IM_ND(1) = c.nd;
        for (int32_t d = 1; d <= c.nd; ++d) m.IM_DLAG(d, 1) = 1;
        StageRun run = stage_run();
        log();
        final_block(run);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(m.IM_ND(1) > c.nd, c.enters);
        if (c.enters || !c.walk) {
            EXPECT_EQ(m.IM_NF(1, 1) + m.IM_NF(2, 1), c.factors - 1);
        }
        if (c.start_model) std::remove(file(c.start_model).c_str());
        ITRIGGER(SW_INVERT) = ITRIGGER(SW_NODIF) = 0;
    }
}

// The unit-root repair of a transfer-function model leaves every input with the output's
// differencing: a pulse, a level shift and a user's input differenced once more than the
// output would act as a pulse and its reverse, a pulse, and a change. Under INVERT an output
// already differenced keeps its one difference, so the inputs keep theirs too (before, each
// input got a second one: the forecasts of a yearly model took a pulse's effect away twice).
// Without INVERT, or from an undifferenced output, every series gains the same factor.
TEST_F(FinalStageTest, UnitRootRepairKeepsTheInputsWithTheOutput) {
    struct Case {
        const char* what;
        int32_t periodicity, lag, invert;
        std::vector<int32_t> before;  // differencing lags of every series before the repair
        std::vector<int32_t> after;   // those of the output after it
    };
    const std::vector<Case> cases = {
        {"annual, differenced, INVERT", 1, 1, 1, {1}, {1}},
        {"quarterly at lag 4, differenced, INVERT", 4, 4, 1, {1}, {1}},
        {"annual, undifferenced, INVERT", 1, 1, 1, {}, {1}},
        {"monthly at lag 12, differenced", 12, 12, 0, {1}, {1, 12}},
    };
    const std::vector<std::string> inputs = {"I~P00020SALES", "I~L00040SALES", "PRICE"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        series(60, inputs);
        DATSET.IPERD = PROP0(1) = c.periodicity;
        DATSET.ITYPE(3) = 1;  // the price's future values are given
        const int32_t ns = DATSET.NSERIE;
        // A growing output with the pulse's, the shift's and the price's effects, and every
        // input column carried into the forecast rows.
        for (int32_t t = 1; t <= 66; ++t) {
            DATVAL.X(t, 1) = t == 20 ? 1.0 : 0.0;
            DATVAL.X(t, 2) = t >= 40 ? 1.0 : 0.0;
            DATVAL.X(t, 3) = 10.0 + std::sin(0.9 * t);
            DATVAL.X(t, ns) = 100.0 + 2.0 * t + 0.05 * t * t + 30.0 * DATVAL.X(t, 1) + 50.0 * DATVAL.X(t, 2) +
                              8.0 * DATVAL.X(t, 3) + std::cos(1.3 * t) + seasonal_walk(t);
        }
        for (int32_t k = 1; k <= ns; ++k)
            for (int32_t t = 1; t <= 60; ++t) DATVAL.XRAW((k - 1) * 60 + t) = DATVAL.X(t, k);
        ImmodelRecord& m = IMMODEL;
        for (int32_t k = 1; k <= ns; ++k) {
            m.IM_ND(k) = static_cast<int32_t>(c.before.size());
            for (size_t d = 0; d < c.before.size(); ++d) m.IM_DLAG(static_cast<int32_t>(d) + 1, k) = c.before[d];
            if (k == ns) continue;
            m.IM_NF(2, k) = 1;
            m.IM_NPF(1, k) = 1;
            m.IM_PAR(1, k) = k == 1 ? 30.0 : k == 2 ? 50.0 : 8.0;
        }
        m.IM_NF(1, ns) = 1;
        m.IM_NPF(1, ns) = 1;
        m.IM_LAG(1, ns) = c.lag;
        m.IM_PAR(1, ns) = 1.05;
        FBLIM = 9.0;
        ITRIGGER(SW_INVERT) = c.invert;
        StageRun run = stage_run();
        log();
        final_block(run);
        EXPECT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, ns);  // every input kept its effect
        ASSERT_EQ(m.IM_ND(ns), static_cast<int32_t>(c.after.size()));
        for (size_t d = 0; d < c.after.size(); ++d) EXPECT_EQ(m.IM_DLAG(static_cast<int32_t>(d) + 1, ns), c.after[d]);
        for (int32_t k = 1; k < ns; ++k) {
            SCOPED_TRACE(inputs[static_cast<size_t>(k - 1)]);
            EXPECT_EQ(m.IM_ND(k), m.IM_ND(ns));
            for (int32_t d = 1; d <= std::min(m.IM_ND(k), m.IM_ND(ns)); ++d) EXPECT_EQ(m.IM_DLAG(d, k), m.IM_DLAG(d, ns));
        }
        ITRIGGER(SW_INVERT) = 0;
    }
}

// The final block of a lone series estimates the model once more before it hands over (no
// tournament has run: the bound is 0), a series modelled on its own included, which keeps its
// levels; only a baseline whose noise model leaves the stationary region becomes a random walk
// with drift. "NOCONSTA.KVP" takes the constant out; after a tournament a model without unit
// root is handed over as it stands.
TEST_F(FinalStageTest, FinalBlockEstimatesTheLoneSeries) {
    struct Case {
        const char* what;
        double fblim;
        int32_t baseline;
        bool noconsta;
        int32_t site;  // the last estimation's site
        int32_t nd;    // differencing factors of the output
        int32_t iconst;
        double ar = 0.0;  // an autoregressive coefficient at lag 1 of the output (0: none)
    };
    const std::vector<Case> cases = {
        {"lone series", 0.0, 0, false, 73, 0, 1},
        {"bound 3", 3.0, 0, false, 73, 0, 1},
        {"after a tournament", 9.0, 0, false, NO_SITE, 0, 1},
        {"stationary baseline", 0.0, 1, false, 73, 0, 1},
        {"explosive baseline", 0.0, 1, false, 72, 1, 1, 1.2},
        {"no constant", 0.0, 0, true, 74, 0, 0},
        {"no constant after a tournament", 9.0, 0, true, 74, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        series(60, {});
        IMMODEL.CONVAL = 1.0;  // far from the mean: an estimation moves it
        if (c.ar != 0.0) {
            IMMODEL.IM_NF(1, 1) = 1;
            IMMODEL.IM_NPF(1, 1) = 1;
            IMMODEL.IM_LAG(1, 1) = 1;
            IMMODEL.IM_PAR(1, 1) = c.ar;
        }
        FBLIM = c.fblim;
        RUNCTL.DOITAFLAG = c.baseline;
        ITRIGGER(SW_NOCONSTA) = c.noconsta ? 1 : 0;
        SERIESRUN.ESTCALL = NO_SITE;
        DATSET.IPERD = 4;  // the final block puts the run's periodicity back
        StageRun run = stage_run();
        log();
        const int32_t stages = NFSTAGE;
        final_block(run);
        const std::string text = log();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(SERIESRUN.ESTCALL, c.site);
        EXPECT_EQ(IMMODEL.ICONST, c.iconst);
        EXPECT_EQ(IMMODEL.IM_ND(1), c.nd);
        if (c.site == 73) {
            EXPECT_NEAR(IMMODEL.CONVAL, mean_of_output(), 1e-6);
        }
        EXPECT_EQ(DATSET.IPERD, 12);
        EXPECT_EQ(NFSTAGE - stages, 1);  // handed over to forecasting
    }
}

// The guard at the series' end: the final block drops a pulse at the last observation that
// any road brought, whatever the differencing of the output (0, 1 or 2 regular differences);
// one at the next-to-last observation stays unless the output is differenced twice.
TEST_F(FinalStageTest, FinalBlockDropsAPulseAtTheLastObservation) {
    struct Case {
        int32_t differences;
        const char* pulse;
        bool kept;
    };
    const Case cases[] = {
        {0, "I~P00060SALES", false}, {1, "I~P00060SALES", false}, {2, "I~P00060SALES", false},
        {0, "I~P00059SALES", true},  {1, "I~P00059SALES", true},  {2, "I~P00059SALES", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pulse << " under " << c.differences << " differences");
        series(60, {c.pulse});
        const int32_t obs = std::stoi(std::string(c.pulse).substr(3, 5));
        for (int32_t t = 1; t <= 60; ++t) {
            DATVAL.X(t, 1) = t == obs ? 1.0 : 0.0;
            DATVAL.XRAW(t) = DATVAL.X(t, 1);
        }
        DATVAL.X(obs, 2) += 8.0;
        DATVAL.XRAW(60 + obs) = DATVAL.X(obs, 2);
        // The pulse's effect: one numerator coefficient at lag 0; input and output differenced
        // alike.
        IMMODEL.IM_NF(2, 1) = 1;
        IMMODEL.IM_NPF(1, 1) = 1;
        IMMODEL.IM_LAG(1, 1) = 0;
        IMMODEL.IM_PAR(1, 1) = 8.0;
        for (int32_t k = 1; k <= 2; ++k) {
            IMMODEL.IM_ND(k) = c.differences;
            for (int32_t i = 1; i <= c.differences; ++i) IMMODEL.IM_DLAG(i, k) = 1;
        }
        RSQOUT.NPMOD = 2;
        FBLIM = 9.0;
        StageRun run = stage_run();
        final_block(run);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, c.kept ? 2 : 1);
        if (c.kept) {
            EXPECT_EQ(DATSET.SERNAM(1).str().substr(0, 8), "I~P00059");
        }
        IER = 0;
    }
}

// Sets of interventions that act on the last observation (60, monthly) alone: the final block
// drops the member that acts there and keeps the rest; a seasonal pulse from 48 alone (acting
// at 48 and 60), or beside a pulse elsewhere, stays.
TEST_F(FinalStageTest, FinalBlockDropsASetActingOnTheLastObservationAlone) {
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> kept;  // name columns 1-8, in slot order
    };
    const std::vector<Case> cases = {
        {{"I~S00048SALES", "I~P00048SALES"}, {"I~P00048"}},
        {{"I~L00010SALES", "I~S00048SALES", "I~P00048SALES"}, {"I~L00010", "I~P00048"}},
        {{"I~L00059SALES", "I~P00059SALES"}, {"I~P00059"}},
        {{"I~S00048SALES"}, {"I~S00048"}},
        {{"I~S00048SALES", "I~P00047SALES"}, {"I~S00048", "I~P00047"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs[0] + " and " + std::to_string(c.inputs.size() - 1) + " more");
        series(60, c.inputs);
        const int32_t ns = DATSET.NSERIE;
        for (int32_t k = 1; k < ns; ++k) {
            const InterventionKind* kind = kind_of_name(DATSET.SERNAM(k).str());
            const int32_t from = observation_in_name(DATSET.SERNAM(k).str());
            for (int32_t t = 1; t <= 60; ++t) {
                DATVAL.X(t, k) = kind->value(t, from, 12);
                DATVAL.XRAW((k - 1) * 60 + t) = DATVAL.X(t, k);
            }
            IMMODEL.IM_NF(2, k) = 1;
            IMMODEL.IM_NPF(1, k) = 1;
            IMMODEL.IM_LAG(1, k) = 0;
            IMMODEL.IM_PAR(1, k) = 2.0;
        }
        RSQOUT.NPMOD = ns;
        FBLIM = 9.0;
        StageRun run = stage_run();
        final_block(run);
        EXPECT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, static_cast<int32_t>(c.kept.size()) + 1);
        for (size_t k = 0; k < c.kept.size(); ++k)
            EXPECT_EQ(DATSET.SERNAM(static_cast<int32_t>(k) + 1).str().substr(0, 8), c.kept[k]);
        IER = 0;
    }
}

// Late pulses past the level-shift search's reach (NST 10 of 60: starts after 51) become a
// level shift only where the observations after the level's start stand at it: each nearer
// the level the pulses reached than the level before, and with one or two of them after the
// start, at that level within twice their error and out of the old one. A spike that has
// ended, one followed by a value back at the old level, one that fades, and a last value at
// half the pulse's level or beyond it by more than its error keep their pulses. The output: 50 and a small wave (sd 0.45), +8 where
// the case says; the model a constant and the pulses at their effects.
TEST_F(FinalStageTest, FinalBlockMakesALevelOfLatePulsesOnlyWhereTheLevelStands) {
    struct Case {
        const char* what;
        std::vector<int32_t> pulses;
        std::vector<double> after;  // added to the values after the run, to the end
        const char* level;          // the level shift expected (name columns 1-8), or none
    };
    const std::vector<Case> cases = {
        {"level from 55", {55, 56}, {8, 8, 8, 8}, "I~L00055"},
        {"level from 57, three after its start", {57, 58}, {8, 8}, "I~L00057"},
        {"spike at 55 and 56 ended", {55, 56}, {0, 0, 0, 0}, nullptr},
        {"the last three values at the level", {58, 59}, {8}, "I~L00058"},
        {"the last two values at the level", {59}, {8}, "I~L00059"},
        {"the last value at half the pulse's level", {59}, {4}, nullptr},
        {"the last value beyond the pulse's level by more than its error", {59}, {12}, nullptr},
        {"one value back at the old level", {55}, {8, 8, 0.5, 8, 8}, nullptr},
        {"a bump that fades", {55}, {6, 5, 3.5, 3, 2.5}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (int32_t t : c.pulses) names.push_back("I~P000" + std::to_string(t) + "SALES");
        series(60, names);
        const int32_t ns = DATSET.NSERIE, last = c.pulses.back();
        for (int32_t t = 1; t <= 60; ++t) {
            double y = 50.0 + 0.5 * std::sin(1.7 * t) + 0.3 * std::cos(0.9 * t);
            if (std::find(c.pulses.begin(), c.pulses.end(), t) != c.pulses.end()) y += 8.0;
            if (t > last) y += c.after[static_cast<size_t>(t - last - 1)];
            DATVAL.X(t, ns) = y;
            DATVAL.XRAW((ns - 1) * 60 + t) = y;
        }
        for (int32_t k = 1; k < ns; ++k) {
            for (int32_t t = 1; t <= 60; ++t) {
                DATVAL.X(t, k) = t == c.pulses[static_cast<size_t>(k - 1)] ? 1.0 : 0.0;
                DATVAL.XRAW((k - 1) * 60 + t) = DATVAL.X(t, k);
            }
            IMMODEL.IM_NF(2, k) = 1;
            IMMODEL.IM_NPF(1, k) = 1;
            IMMODEL.IM_LAG(1, k) = 0;
            IMMODEL.IM_PAR(1, k) = 8.0;
        }
        IMMODEL.CONVAL = 50.0;
        RSQOUT.NPMOD = ns;
        RUNCTL.NST = 10;
        RUNCTL.CLDS = 0.05;
        FBLIM = 9.0;
        StageRun run = stage_run();
        final_block(run);
        EXPECT_EQ(IER, 0);
        int32_t levels = 0, pulses = 0;
        for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
            const std::string name(DATSET.SERNAM(k).str().substr(0, 8));
            if (name.rfind("I~L", 0) == 0) {
                ++levels;
                if (c.level != nullptr) {
                    EXPECT_EQ(name, c.level);
                }
            }
            if (name.rfind("I~P", 0) == 0) ++pulses;
        }
        EXPECT_EQ(levels, c.level != nullptr ? 1 : 0);
        if (c.level == nullptr) {
            EXPECT_EQ(pulses, static_cast<int32_t>(c.pulses.size()));
        }
        IER = 0;
    }
}

// A model with inputs that explains nothing is cut to the output alone, a constant only,
// estimated; with the constancy test on, or a fit, the inputs stay.
TEST_F(FinalStageTest, UselessTransferFunctionModelCollapses) {
    struct Case {
        double r;
        int32_t ipcon;
        bool collapse;
    };
    for (const Case& c : {Case{0.0, 0, true}, Case{1e-6, 0, true}, Case{0.2, 0, false}, Case{0.0, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.ipcon));
        series(60, {"PRICE"});
        std::vector<double> y(61);
        for (int32_t t = 1; t <= 60; ++t) y[t] = DATVAL.X(t, 2);
        RSQOUT.R = c.r;
        RUNCTL.IPCON = c.ipcon;
        IMMODEL.CONVAL = 1.0;
        ITRIGGER(SW_NOPULSE) = 1;  // no pulse re-examination after it
        StageRun run = stage_run();
        EXPECT_EQ(significance_reexamination(run), StageNext::FinalBlock);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, c.collapse ? 1 : 2);
        if (!c.collapse) continue;
        EXPECT_EQ(DATSET.SERNAM(1), "SALES");
        EXPECT_EQ(DATSET.ITYPE(0), 0);
        for (int32_t t : {1, 30, 60}) {
            EXPECT_EQ(DATVAL.X(t, 1), y[t]);
            EXPECT_EQ(DATVAL.XRAW(t), y[t]);
        }
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_NEAR(IMMODEL.CONVAL, mean_of_output(), 1e-6);
        EXPECT_EQ(SERIESRUN.ESTCALL, 62);
    }
}

// Only a user's stop ends the significance re-examination and the final block: a stepdown
// that fails otherwise leaves the run on its way to the final block, whose estimation ends
// the run only on a stop. The stepdown deletes an input whose one coefficient is far from
// significant: the user's stop file stops it (21); a refused deletion ("CONSTRAN.KVP" lists
// the input) leaves the run on its way.
TEST_F(FinalStageTest, OnlyAStopEndsTheLastStages) {
    for (int32_t code : {0, 21}) {
        SCOPED_TRACE(code);
        series(66, {"PRICE"});
        stop_file_reset();
        if (code == 21) {
            write_file(file("KILLFREE.KVP"), "");
        } else {
            ITRIGGER(SW_CONSTRAN) = 1;
            write_file(file("CONSTRAN.KVP"), "PRICE\n");
        }
        IMMODEL.IM_NF(2, 1) = 1;
        IMMODEL.IM_NPF(1, 1) = 1;
        IMMODEL.IM_LAG(1, 1) = 0;
        IMMODEL.IM_PAR(1, 1) = 0.01;
        IMMODEL.IM_SE(1, 1) = 1.0;
        CRITVALS.CRITT = single(1.96f);
        for (int32_t t = 1; t <= 66; ++t) YW(t) = t == 10 ? 20.0 : (t % 2 ? 1.0 : -1.0);  // one residual marked
        RSQOUT.R = 0.5;
        RUNCTL.MAXOUT = 0;
        SERIESRUN.ESTCALL = NO_SITE;
        StageRun run = stage_run();
        EXPECT_EQ(significance_reexamination(run), code == 21 ? StageNext::Return : StageNext::FinalBlock);
        EXPECT_EQ(IER, code == 21 ? 21 : 0);
        EXPECT_EQ(SERIESRUN.ESTCALL, code == 21 ? NO_SITE : 65);  // the final stepdowns' estimation
        std::remove(file("KILLFREE.KVP").c_str());
        std::remove(file("CONSTRAN.KVP").c_str());
        ITRIGGER(SW_CONSTRAN) = 0;
        stop_file_reset();
    }

    // A stop met by the final block's estimation: nothing is handed over to forecasting.
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        series(60, {});
        stop_file_reset();
        if (stop) write_file(file("KILLFREE.KVP"), "");
        StageRun run = stage_run();
        log();
        const int32_t stages = NFSTAGE;
        final_block(run);
        EXPECT_EQ(IER, stop ? 21 : 0);
        EXPECT_EQ(SERIESRUN.ESTCALL, 73);
        EXPECT_EQ(NFSTAGE - stages, stop ? 0 : 1);
        std::remove(file("KILLFREE.KVP").c_str());
        stop_file_reset();
    }
}

// The largest residuals are marked for the pulse re-examination above 1.9 standard
// deviations for a lone series, 2.3 with inputs, and 2.0 for every series of 65
// observations or fewer; an observation that already carries a pulse is not marked.
TEST_F(FinalStageTest, LargeResidualsMarkedForPulses) {
    struct Case {
        int32_t nob;
        std::vector<std::string> inputs;
        double z;  // the standardised size of the residual at observation 10
        bool marked;
    };
    const std::vector<Case> cases = {
        {66, {}, 1.95, true},         {65, {}, 1.95, false},         {65, {}, 2.05, true},
        {66, {"PRICE"}, 2.25, false}, {65, {"PRICE"}, 2.05, true},   {66, {"PRICE"}, 2.35, true},
        {66, {"I~P00010SALES"}, 5.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nob) + " " + std::to_string(c.inputs.size()) + " " + std::to_string(c.z));
        series(c.nob, c.inputs);
        // Residuals +-1 from observation 3 on (the two before the first residual hold values
        // that must not count) and one residual s at observation 10 of z standard deviations,
        // the variance being the mean square of the residuals about zero:
        // z^2 ((m - 1) + s^2) / m = s^2 with m residuals.
        const int32_t n = c.nob, m = n - 2;
        IAAPTR = 3;
        SERIESRUN.NRES = m;
        const double s = c.z * std::sqrt((m - 1.0) / (m - c.z * c.z));
        for (int32_t t = 3, i = 1; t <= n; ++t) YW(t) = t == 10 ? s : (i++ % 2 ? 1.0 : -1.0);
        YW(1) = YW(2) = 50.0;
        RSQOUT.R = 0.5;
        RUNCTL.MAXOUT = 0;
        SERIESRUN.ESTCALL = NO_SITE;
        StageRun run = stage_run();
        EXPECT_EQ(significance_reexamination(run), StageNext::FinalBlock);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(PULSEMARK(10), c.marked ? 1 : 0);
        const bool pulse = c.inputs.size() == 1 && c.inputs[0] == "I~P00010SALES";
        EXPECT_NEAR(DATVAL.YWORK(10), pulse ? 0.0 : c.z, 1e-9);
        // Marked residuals lead to the final stepdowns and their estimation.
        EXPECT_EQ(SERIESRUN.ESTCALL, c.marked ? 65 : NO_SITE);
    }
}

// A lone monthly series of 72 values about 100 (uniform noise of half-width 1 from a fixed
// generator) whose model holds an autoregressive factor at lag 3, a lag the periodicity does not
// name. Two dips of -20 three apart, the earlier (69) taken by a pulse, the later at the last
// observation (which takes no pulse), stand for the models the dips left with such a factor,
// near a unit root (0.95) or part of the way (0.6, which still brought the last dip back at
// 0.6, 0.36, ... of its size every third period): on observations 1-71 the factor is near 0,
// so it goes. A quarterly pattern of amplitude 3 makes the factor on every sample (above 0.85
// on all 72, about 0.93 on the first 71): it stays.
TEST_F(FinalStageTest, FinalBlockDropsACycleOfTheLastValue) {
    struct Case {
        const char* what;
        double dip, pattern;
        double ar;  // the factor's coefficient (0: as estimated on all observations)
        bool kept;
    };
    const Case cases[] = {
        {"dips, near a unit root", -20.0, 0.0, 0.95, false},
        {"dips, part of the way", -20.0, 0.0, 0.6, false},
        {"a quarterly pattern", 0.0, 3.0, 0.0, true},
    };
    constexpr int32_t n = 72;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool dips = c.dip != 0.0;
        series(n, dips ? std::vector<std::string>{"I~P00069SALES"} : std::vector<std::string>{});
        const int32_t ns = DATSET.NSERIE;
        ImmodelRecord& m = IMMODEL;
        uint32_t s = 2024u;
        for (int32_t t = 1; t <= n; ++t) {
            s = s * 1103515245u + 12345u;
            const double u = static_cast<double>((s >> 8) & 0xFFFFu) / 32767.5 - 1.0;
            const double season = t % 3 == 0 ? c.pattern : -0.5 * c.pattern;
            const double dip = t == n || t == n - 3 ? c.dip : 0.0;
            DATVAL.X(t, ns) = DATVAL.XRAW((ns - 1) * n + t) = 100.0 + u + season + dip;
            if (dips) DATVAL.X(t, 1) = DATVAL.XRAW(t) = t == n - 3 ? 1.0 : 0.0;
        }
        if (dips) {
            m.IM_NF(2, 1) = 1;
            m.IM_NPF(1, 1) = 1;
            m.IM_LAG(1, 1) = 0;
            m.IM_PAR(1, 1) = c.dip;
        }
        m.IM_NF(1, ns) = 1;
        m.IM_NPF(1, ns) = 1;
        m.IM_LAG(1, ns) = 3;
        m.IM_PAR(1, ns) = c.ar == 0.0 ? 0.5 : c.ar;
        CNTPAR();
        if (c.ar == 0.0) {
            BJES(0, SERIESRUN.NRES, 5, SERIESRUN.IAGAIN);
            ASSERT_EQ(IER, 0);
            EXPECT_GT(m.IM_PAR(1, ns), 0.85);
        }
        FBLIM = 9.0;  // the model goes to the final block as it stands
        StageRun run = stage_run();
        run.NSERIE_SETUP = 1;
        final_block(run);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(m.IM_NF(1, DATSET.NSERIE), c.kept ? 1 : 0);
        IER = 0;
    }
}
}  // namespace
}  // namespace qbx
