// The detection stage and its passes with the search and the intervention inputs as they
// stand on this branch: the stage's early returns and its cap, the work-space checks of the
// pass selection, the quick re-estimation's respect for a pending error, and the tidy rules
// of an accepted event list.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "detection/quick_estimation.h"
#include "detection/stage.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class DetectionStageTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(REPORT_UNIT, "DETAILS.TXT"), IO_OK);
        RPTPAGE.IREPU = REPORT_UNIT;
        RSQOUT.R = 0.5;
    }
    std::string run_log() {
        io_close(UNITS.LOGU);
        return testing::read_file(file("QUORBEX.TXT"));
    }
    // A monthly output of NOB values with a constant and one AR coefficient.
    void one_series(int32_t nob) {
        DATSET.NOB = nob;
        DATSET.NSERIE = 1;
        DATSET.IPERD = 12;
        DATSET.SERNAM(1) = "SALES";
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, 1) = 100.0 + (t % 7);
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 100.0;
        testing::set_model_slot(1, {}, {{{1}, {0.5}}}, {});
    }
};

// The stage returns before detection when the sample is long and the usable residuals few:
// NOB 31 with NOBR 5 stops at once, NOB 30 goes on (here to the detection switch, which is off).
TEST_F(DetectionStageTest, FewUsableResidualsEndTheStageOnlyForLongSamples) {
    struct Case {
        int32_t nob;
        bool goes_on;
    };
    for (const Case c : {Case{31, false}, Case{30, true}}) {
        SCOPED_TRACE(c.nob);
        SetUp();
        one_series(c.nob);
        DETECT.NOBR = 5;
        RUNCTL.IDSUF = 0;
        EVCAP = 3;
        PREAID(1, 0);
        EXPECT_EQ(IER, 0);
        const std::string log = run_log();
        EXPECT_EQ(testing::count_of(log, " HERE AT A1 "), c.goes_on ? 1 : 0);
        EXPECT_EQ(testing::count_of(log, " HERE AT A4 "), 0);
        EXPECT_EQ(EVCAP, 3);
        TearDown();
    }
}

// The cap never rises and is the caller's again on return: 10 with 140 parameters is 5
// inside the stage and 10 after.
TEST_F(DetectionStageTest, CapIsLoweredByTheParametersAndRestored) {
    one_series(200);
    DATSET.NSERIE = 4;
    for (int32_t k = 1; k <= 3; ++k) {
        DATSET.SERNAM(k) = "INPUT";
        std::vector<int32_t> lags;
        std::vector<double> pars;
        for (int32_t i = 0; i < 46; ++i) {
            lags.push_back(i);
            pars.push_back(0.01);
        }
        testing::set_model_slot(k, {}, {}, {{lags, pars}});
    }
    DATSET.SERNAM(4) = "SALES";
    testing::set_model_slot(4, {}, {{{1}, {0.5}}}, {});
    RUNCTL.IDSUF = 0;
    DETECT.NOBR = 100;
    EVCAP = 10;
    PREAID(1, 0);
    EXPECT_EQ(EVCAP, 10);
    // The run log's line after " IN PREAID ": NOB, NOBR and the cap in force.
    const std::string log = run_log();
    const std::size_t at = log.find(" IN PREAID ");
    ASSERT_NE(at, std::string::npos);
    const std::string next = log.substr(log.find('\n', at) + 1);
    std::istringstream in(next);
    int32_t nob = 0, nobr = 0, cap = 0;
    in >> nob >> nobr >> cap;
    EXPECT_EQ(nob, 200);
    EXPECT_EQ(nobr, 100);
    EXPECT_EQ(cap, 5);
}

// The pass does not start when its event lists would not fit the shared work arrays: the
// index array first takes 6 MAXOUT + 6 entries (65), the real array 8 NOB + 4 MAXOUT + the
// estimation's fixed blocks (55).
TEST_F(DetectionStageTest, WorkSpaceChecksStopThePass) {
    struct Case {
        int32_t maxout;
        int32_t ier;
    };
    for (const Case c : {Case{4000, 65}, Case{500000, 55}}) {
        SCOPED_TRACE(c.maxout);
        SetUp();
        one_series(100);
        RUNCTL.IDSUF = 1;
        RUNCTL.MAXOUT = c.maxout;
        EVCAP = 5;
        AID(1, 1);
        EXPECT_EQ(IER, c.ier);
        TearDown();
    }
}

// A failure pending when the quick re-estimation is called stays, and nothing is estimated
// or renamed.
TEST_F(DetectionStageTest, QuickEstimationKeepsAPendingError) {
    one_series(50);
    IER = 28;
    int32_t n = -1, maxit = 5, irpt = 0;
    double tol1 = 0.0, tol2 = 0.001, r = 7.0, b = 8.0, s = 9.0;
    MODQ1(n, maxit, tol1, tol2, quick_arrays(RWORK.from(RW_BETA)), 1.0, QuickFit{.R = r, .BLAST = b, .S_OUT = s},
          irpt);
    EXPECT_EQ(IER, 28);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(r, 7.0);
    EXPECT_EQ(b, 8.0);
    EXPECT_EQ(s, 9.0);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "SALES");
}

// ---- The residual pass ----

// A monthly random walk of NOB values whose step at observation JUMP is 30 (the innovations
// have a single large value there), modelled as differenced once at lag 1 with no ARMA
// factor, and detection settings that search pulses, level shifts and local trends: a
// differenced output with local trends on gets a filter pass and then a trend-mode pass.
class ResidualPassTest : public DetectionStageTest {
protected:
    void random_walk_with_jump(int32_t nob, int32_t jump) {
        DATSET.NOB = nob;
        DATSET.NSERIE = 1;
        DATSET.IPERD = 12;
        DATSET.SERNAM(1) = "SALES";
        uint32_t seed = 12345u;
        double level = 100.0;
        for (int32_t t = 1; t <= nob; ++t) {
            seed = seed * 1664525u + 1013904223u;
            level += -1.0 + 2.0 * (seed >> 8) / 16777216.0 + (t == jump ? 30.0 : 0.0);
            DATVAL.X(t, 1) = level;
            DATVAL.XRAW(t) = level;
        }
        IMMODEL.ICONST = 0;
        testing::set_model_slot(1, {1}, {}, {});
        RUNCTL.IDSUF = 1;
        RUNCTL.IPULSE = 1;
        RUNCTL.ISTEP = 1;
        RUNCTL.ISPULS = 0;
        RUNCTL.ITREND = 1;
        RUNCTL.NST = 5;
        RUNCTL.NSTAUX = 15;
        RUNCTL.CLDS = 0.05;
        RUNCTL.IEST2 = 1;
        RUNCTL.MAXIT = 100;
        RUNCTL.MAXOUT = 3;
        EVCAP = 3;
    }
};

// The trend-mode pass that follows the filter pass of a differenced output is not adopted
// (no local trend can win it): the events of the filter pass are reported and added at their
// own observations, not at observation 0.
TEST_F(ResidualPassTest, FilterPassEventsSurviveAnUnadoptedTrendPass) {
    random_walk_with_jump(72, 40);
    AID(1, 1);
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "I~P00040SALES");
    EXPECT_EQ(DATSET.SERNAM(2).trim(), "SALES");
    EXPECT_EQ(DATVAL.X(40, 1), 1.0);
    EXPECT_EQ(DATVAL.X(39, 1) + DATVAL.X(41, 1), 0.0);
}

// With "SWISS.KVP" the search raises the cap to 25 during the filter pass: the trend-mode pass
// after it clears only the entries its event lists hold (the pass carved them for a cap of 3).
TEST_F(ResidualPassTest, RaisedCapOfTheSearchStaysWithinTheCarvedLists) {
    random_walk_with_jump(72, 40);
    std::ofstream(file("SWISS.KVP")) << "1\n";
    AID(1, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.MAXOUT, 25);
    ASSERT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "I~P00040SALES");
}

// A failure inside the pass that added nothing (here a residual beyond the range of the sums
// of squares, IER 28) ends the stage as a pass that found nothing: the model as it was and no
// error for the run.
TEST_F(ResidualPassTest, StageAbsorbsAFailedPassThatAddedNothing) {
    random_walk_with_jump(72, 40);
    for (int32_t t = 60; t <= 72; ++t) DATVAL.X(t, 1) = DATVAL.XRAW(t) = 1e101;
    PREAID(1, 1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 1);
}

// Before its search the residual pass plots the residuals of the current model on the report:
// the title line, the legend "A = PRE-INTERVENTION", a row per observation (dated from the
// series' start) holding the residual, and the output's own name kept in the data set.
TEST_F(ResidualPassTest, ResidualsArePlottedBeforeTheSearch) {
    random_walk_with_jump(72, 40);
    DATSET.IYEAR0 = 2001;
    DATSET.IPER0 = 1;
    for (int32_t t = 1; t <= 72; ++t) YW(t) = 0.25 * t - (t == 40 ? 30.0 : 0.0);
    AID(1, 1);
    ASSERT_EQ(IER, 0);
    io_close(REPORT_UNIT);
    const std::vector<std::string> lines = testing::file_lines(file("DETAILS.TXT"));
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind(" PLOT OF RESIDUALS PRIOR TO DETECTION", 0) != 0) ++at;
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at].size(), 43u);
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at + 1].substr(9, 20), "A = PRE-INTERVENTION");
    std::vector<std::string> rows;
    for (size_t i = at + 1; i < lines.size() && rows.size() < 72; ++i)
        if (lines[i].size() > 66 && lines[i][4] == '/') rows.push_back(lines[i]);
    ASSERT_EQ(rows.size(), 72u);
    struct Row {
        int32_t t;
        const char* date;
        double value;
    };
    for (const Row& r : {Row{1, "2001/  1", 0.25}, Row{40, "2004/  4", -20.0}, Row{72, "2006/ 12", 18.0}}) {
        SCOPED_TRACE(r.t);
        const std::string& row = rows[r.t - 1];
        EXPECT_EQ(row.substr(0, 8), r.date);
        EXPECT_DOUBLE_EQ(std::stod(row.substr(66, 12)), r.value);
    }
    EXPECT_EQ(testing::count_of(rows[39].substr(9, 56), "A"), 1);
    EXPECT_EQ(rows[39][9], 'A');  // the lowest residual in the band's first cell
    EXPECT_EQ(DATSET.SERNAM(DATSET.NSERIE).trim(), "SALES");
}

// The detection stage first plots the residuals of the model as it enters detection in
// "DETAILS.HTM" (unit 14), under its title padded to 72 characters and with the plot's own
// title over the border, rows labelled by observation; only for the reported model of the
// output series: not in a trial run, nor for an input modelled alone, nor without estimation
// or reports.
TEST_F(ResidualPassTest, ResidualsBeforeDetectionArePlottedForTheReportedModel) {
    struct Case {
        const char* what;
        int32_t RunctlRecord::*flag;
        int32_t value;
        bool plotted;
    };
    const Case cases[] = {
        {"the reported model", &RunctlRecord::IEST, 1, true},
        {"a trial run", &RunctlRecord::IDEFRUN, 1, false},
        {"an input modelled alone", &RunctlRecord::DOITAFLAG, 1, false},
        {"no estimation", &RunctlRecord::IEST, 0, false},
        {"no reports", &RunctlRecord::IPRTA, 0, false},
    };
    const std::string title = " PLOT OF THE MODEL RESIDUALS BEFORE INTERVENTION DETECTION";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        random_walk_with_jump(72, 40);
        DATSET.IYEAR0 = 2001;
        DATSET.IPER0 = 1;
        RUNCTL.IDEFRUN = 0;
        RUNCTL.DOITAFLAG = 0;
        RUNCTL.IEST = 1;
        RUNCTL.IPRTA = 1;
        RUNCTL.*c.flag = c.value;
        for (int32_t t = 1; t <= 72; ++t) YW(t) = 0.25 * t - (t == 40 ? 30.0 : 0.0);
        AID(1, 1);
        ASSERT_EQ(IER, 0);
        io_close(REPORT_UNIT);
        const std::vector<std::string> lines = testing::file_lines(file("DETAILS.TXT"));
        std::size_t at = 0;
        while (at < lines.size() && lines[at].rfind(title, 0) != 0) ++at;
        EXPECT_EQ(at < lines.size(), c.plotted);
        if (at < lines.size()) {
            EXPECT_EQ(lines[at], title + std::string(72 - title.size(), ' '));
            std::size_t border = at + 1;
            while (border < lines.size() && lines[border].rfind("  DATE  ", 0) != 0) ++border;
            ASSERT_LT(border, lines.size());
            EXPECT_EQ(lines[border].substr(13, 32), " PRIOR TO INTERVENTION DETECTION");
            ASSERT_LT(border + 40, lines.size());
            const std::string& row40 = lines[border + 40];
            EXPECT_EQ(row40.substr(0, 8), "2004/  4");
            EXPECT_DOUBLE_EQ(std::stod(row40.substr(66, 12)), -20.0);
        }
        TearDown();
    }
}

// The regression of an output with an input on its inputs (the raw-series pass, and the
// trend-mode residual pass) runs at most 5 iterations; the run's iteration limit is its own
// again when the pass ends.
TEST_F(ResidualPassTest, RegressionOnTheInputsLeavesTheIterationLimit) {
  for (int32_t pmode : {1, 2}) {
    SCOPED_TRACE(pmode);
    const int32_t nob = 60;
    DATSET.NOB = nob;
    DATSET.NSERIE = 2;
    DATSET.IPERD = 12;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    uint32_t seed = 777u;
    for (int32_t t = 1; t <= nob; ++t) {
        seed = seed * 1664525u + 1013904223u;
        const double x = 10.0 + (t % 9);
        DATVAL.X(t, 1) = x;
        DATVAL.X(t, 2) = 50.0 + 2.0 * x + (-1.0 + 2.0 * (seed >> 8) / 16777216.0);
        DATVAL.XRAW(t) = DATVAL.X(t, 1);
        DATVAL.XRAW(nob + t) = DATVAL.X(t, 2);
    }
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 50.0;
    testing::set_model_slot(1, {}, {}, {{{0}, {2.0}}});
    testing::set_model_slot(2, {}, {}, {});
    DATSET.ITYPE(0) = 1;
    DATSET.ITYPE(1) = 1;
    RUNCTL.IDSUF = 1;
    RUNCTL.IPULSE = 1;
    RUNCTL.ISTEP = 1;
    RUNCTL.ITREND = 1;
    RUNCTL.NST = 5;
    RUNCTL.NSTAUX = 15;
    RUNCTL.CLDS = 0.05;
    RUNCTL.IEST2 = 1;
    RUNCTL.MAXIT = 100;
    RUNCTL.MAXOUT = 3;
    EVCAP = 3;
    AID(pmode, 1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.MAXIT, 100);
  }
}

// ---- Tidy rules ----

struct Event {
    int32_t pos, kind;
};

struct TidyCase {
    const char* what;
    std::vector<Event> in;
    int32_t plstp, plspl, spuls;
    int32_t flag;
    std::vector<Event> out;  // observation, kind after every rule, first searched value 1
};

class TidyRules : public DetectionStageTest {};

TEST_F(TidyRules, AcceptedEventsAreTidiedAsReportedAndAdded) {
    const int32_t L = 120;
    const std::vector<TidyCase> cases = {
        {"pulse at the last observation becomes a level shift", {{120, KIND_PULSE}, {40, KIND_PULSE}}, 1, 0, 1, 0,
         {{120, KIND_LEVEL}, {40, KIND_PULSE}}},
        {"without the setting it stays a pulse", {{120, KIND_PULSE}}, 0, 0, 1, 0, {{120, KIND_PULSE}}},
        {"last-period events become seasonal pulses", {{115, KIND_PULSE}, {108, KIND_PULSE}, {110, KIND_LEVEL}},
         0, 1, 1, 0, {{115, KIND_SEASONAL}, {108, KIND_PULSE}, {110, KIND_SEASONAL}}},
        {"no seasonal pulses without the kind", {{115, KIND_PULSE}}, 0, 1, 0, 0, {{115, KIND_PULSE}}},
        {"trend then level shift at 2 reports a pulse at 1, the trend from 1",
         {{1, KIND_TREND}, {2, KIND_LEVEL}}, 0, 0, 1, 0, {{1, KIND_TREND}, {1, KIND_PULSE}}},
        {"trend-to-level flag turns the second trend into a level shift", {{1, KIND_TREND}, {60, KIND_TREND}}, 0, 0,
         1, 1, {{1, KIND_TREND}, {60, KIND_LEVEL}}},
        {"without the flag the pair stays", {{1, KIND_TREND}, {60, KIND_TREND}}, 0, 0, 1, 0,
         {{1, KIND_TREND}, {60, KIND_TREND}}},
    };
    for (const TidyCase& c : cases) {
        SCOPED_TRACE(c.what);
        DATSET.IPERD = 12;
        RUNCTL.IPLSTP = c.plstp;
        RUNCTL.IPLSPL = c.plspl;
        RUNCTL.ISPULS = c.spuls;
        FArray<int32_t, 8> pos, kind, cycle, obs;
        FArray<double, 8> coef, prob;
        int32_t n = static_cast<int32_t>(c.in.size());
        EventList ev{&n, pos.view(), kind.view(), coef.view(), prob.view(), cycle.view(), obs.view()};
        for (int32_t i = 1; i <= n; ++i) {
            pos(i) = c.in[i - 1].pos;
            kind(i) = c.in[i - 1].kind;
        }
        int32_t flag = c.flag;
        tidy_positions(ev, L);
        events_to_observations(ev, 1);
        trend_to_level(ev, flag);
        trend_level_pair_to_pulse(ev);
        trend_from_start(ev);
        EXPECT_EQ(flag, 0);
        ASSERT_EQ(n, static_cast<int32_t>(c.out.size()));
        for (int32_t i = 1; i <= n; ++i) {
            EXPECT_EQ(obs(i), c.out[i - 1].pos) << i;
            EXPECT_EQ(kind(i), c.out[i - 1].kind) << i;
            if (kind(i) == KIND_SEASONAL) {
                EXPECT_EQ(cycle(i), 12);
            }
        }
    }
}

// Observations count from the first residual: a pass that searched from observation 14 on
// reports position 1 as observation 14, and its last position L = NOB - 13 is the last
// observation.
TEST_F(TidyRules, ObservationsCountFromTheFirstResidual) {
    RUNCTL.IPLSTP = 1;
    FArray<int32_t, 4> pos, kind, cycle, obs;
    FArray<double, 4> coef, prob;
    int32_t n = 2;
    EventList ev{&n, pos.view(), kind.view(), coef.view(), prob.view(), cycle.view(), obs.view()};
    pos(1) = 1;
    kind(1) = KIND_PULSE;
    pos(2) = 107;
    kind(2) = KIND_PULSE;
    tidy_positions(ev, 107);
    events_to_observations(ev, 14);
    EXPECT_EQ(obs(1), 14);
    EXPECT_EQ(kind(1), KIND_PULSE);
    EXPECT_EQ(obs(2), 120);
    EXPECT_EQ(kind(2), KIND_LEVEL);
}

}  // namespace
}  // namespace qbx
