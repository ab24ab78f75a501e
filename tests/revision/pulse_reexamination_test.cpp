// The pulse re-examination on small series: the pulse at the largest marked residual and its
// estimation, the call sites of every estimation (none the estimation stage skips), the run's
// estimation settings and power-transform count put back after the additions stop early, the
// check that removes exploding pulse estimates, and the calls that return at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "estimation/estimation_stage.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "revision/pulse_reexamination.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr int32_t NOB = 40;
constexpr int32_t OUTLIER_AT = 20;

// 40 values about 50 with noise of size SCALE (a fixed sequence, uniform on -1..1) and an
// outlier of +10 at observation 20.
std::vector<double> outlier_series(double scale) {
    std::vector<double> y(NOB);
    uint32_t s = 12345u;
    for (int32_t t = 1; t <= NOB; ++t) {
        s = s * 1103515245u + 12345u;
        const double u = static_cast<double>((s >> 8) & 0xFFFFu) / 32767.5 - 1.0;
        y[static_cast<size_t>(t - 1)] = 50.0 + scale * u + (t == OUTLIER_AT ? 10.0 : 0.0);
    }
    return y;
}

class PulseReexaminationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        MAKEBJ1B();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(REPORT_UNIT, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = REPORT_UNIT;
        RunctlRecord& r = RUNCTL;
        r.IEST = 1;
        r.IEST2 = 1;
        r.MAXIT = 100;
        r.PCTPAR = single(0.001f);
        r.IPREST = 1;
        r.NLAMB = 1;
        r.ALAMB(1) = 1.0;
        r.ALAMB(2) = 0.0;
        r.INEC = 1;
        r.IPULSE = 1;
        r.MAXOUT = 10;
        SERIESRUN.ESTPASS = 1;
        SERIESRUN.ESTPLIM = 100;
        SERIESRUN.DRVPASS = 1;
        EVCAP = 10;
        DETECT.NOBR = NOB;
    }

    // The lone series SALES with a constant-only model (constant START), estimated, and the
    // residual sizes and marks the stage driver hands over (marked above THRESHOLD).
    void prepare(const std::vector<double>& y, double start, double threshold) {
        DatsetRecord& d = DATSET;
        d.NOB = NOB;
        d.NSERIE = 1;
        d.ISERNO(0) = 1;
        d.ISERNO(1) = 1;
        d.ITYPE(0) = 0;
        d.IPERD = 12;
        d.NF = 6;
        d.SERNAM(1) = "SALES";
        SERNAM2(1) = "SALES";
        for (int32_t t = 1; t <= NOB; ++t) {
            DATVAL.X(t, 1) = y[static_cast<size_t>(t - 1)];
            DATVAL.XRAW(t) = y[static_cast<size_t>(t - 1)];
        }
        IMMODEL.reset();
        IMMODEL.IM_PWR(1, 1) = 1.0;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = start;
        CNTPAR();
        SERIESRUN.NRES = NOB;
        IAAPTR = 1;
        BJES(0, SERIESRUN.NRES, 5, SERIESRUN.IAGAIN);
        ASSERT_EQ(IER, 0);
        double ss = 0.0;
        for (int32_t t = 1; t <= NOB; ++t) ss += YW(t) * YW(t);
        const double sd = std::sqrt(ss / NOB);
        for (int32_t t = 1; t <= NOB; ++t) {
            DATVAL.YWORK(t) = std::fabs(YW(t) / sd);
            PULSEMARK(t) = DATVAL.YWORK(t) > threshold ? 1 : 0;
        }
        report();
    }

    // What the report received since the last look.
    std::string report() {
        io_close(REPORT_UNIT);
        const std::string text = testing::read_file(file("DETAILS.HTM"));
        io_remove("DETAILS.HTM");
        EXPECT_EQ(io_open(REPORT_UNIT, "DETAILS.HTM"), IO_OK);
        return text;
    }

    // The call sites of the estimations in TEXT, from the banners of the estimation stage
    // ("MODEL STAGE:" with the site in the banner's columns 13-16).
    static std::vector<int> sites(const std::string& text) {
        std::vector<int> s;
        for (size_t p = text.find("MODEL STAGE:"); p != std::string::npos; p = text.find("MODEL STAGE:", p + 1))
            s.push_back(std::stoi(text.substr(p + 12, 4)));
        return s;
    }
};

// The outlier is the only residual above 1.9 standard deviations: it gets a pulse in front of
// the output, estimated (site 451) as the outlier's distance from the mean of the other
// values, the stepdown finds nothing to remove (site 452) and the routine returns with the
// run's settings and the estimation count started afresh.
TEST_F(PulseReexaminationTest, PulseAtTheMarkedOutlier) {
    const std::vector<double> y = outlier_series(1.0);
    prepare(y, 50.0, 1.9);
    int32_t marked = 0;
    for (int32_t t = 1; t <= NOB; ++t) marked += PULSEMARK(t);
    ASSERT_EQ(marked, 1);
    RUNCTL.MAXIT = 37;  // (every estimation leaves 5 there without "CONVERGE.KVP")
    int32_t flag = 0;
    BJMAIN5(2, flag);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(1).sub(1, 8), "I~P00020");
    EXPECT_EQ(DATSET.SERNAM(2), "SALES");
    double others = 0.0;
    for (int32_t t = 1; t <= NOB; ++t)
        if (t != OUTLIER_AT) others += y[static_cast<size_t>(t - 1)] / (NOB - 1);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), y[OUTLIER_AT - 1] - others, 1e-4);
    EXPECT_NEAR(IMMODEL.CONVAL, others, 1e-4);
    const std::string text = report();
    EXPECT_EQ(testing::count_of(text, " WE WILL RE-EXAMINE THE NEED TO AUGMENT THE MODEL WITH PULSE INTERVENTIONS(B)."),
              1);
    EXPECT_EQ(sites(text), (std::vector<int>{451, 452}));
    // The changed model's estimations count afresh, as after detection.
    EXPECT_EQ(SERIESRUN.ESTPASS, 1);
    EXPECT_EQ(RUNCTL.MAXIT, 37);
    EXPECT_EQ(RUNCTL.NLAMB, 1);
}

// No room for a pulse (no intervention allowed): nothing is added, and the stepdown cycle still
// estimates the model at a site of its own (451), which the estimation stage does not pass
// over: the constant moves from its start value 0.1 to the mean.
TEST_F(PulseReexaminationTest, NothingAddedStillEstimates) {
    const std::vector<double> y = outlier_series(1.0);
    prepare(y, 50.0, 1.9);
    RUNCTL.MAXOUT = 0;
    IMMODEL.CONVAL = 0.1;
    int32_t flag = 0;
    BJMAIN5(1, flag);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 1);
    double mean = 0.0;
    for (double v : y) mean += v / NOB;
    EXPECT_NEAR(IMMODEL.CONVAL, mean, 1e-6);
    const std::string text = report();
    EXPECT_EQ(testing::count_of(text, "PULSE INTERVENTIONS(A)."), 1);
    EXPECT_EQ(sites(text), (std::vector<int>{451}));
}

// The pulse at the outlier of an otherwise nearly constant series fits perfectly, and the
// additions stop there (the other marked observations get none): the closing estimations run
// (the one after the read-back keeps site 451, then 77), and the iteration limit, both
// convergence criteria and the number of power-transform values are the run's again, although
// the additions held the power transform.
TEST_F(PulseReexaminationTest, SettingsComeBackAfterAnEarlyStop) {
    prepare(outlier_series(1e-4), 50.0, 1.9);
    PULSEMARK(5) = PULSEMARK(10) = 1;
    RunctlRecord& r = RUNCTL;
    r.NLAMB = 2;
    r.MAXIT = 37;
    r.PCTSS = 0.01;
    r.PCTPAR = 0.002;
    int32_t flag = 0;
    BJMAIN5(2, flag);
    ASSERT_EQ(IER, 0);
    EXPECT_GT(RSQOUT.R, 0.999999);
    ASSERT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(1).sub(1, 8), "I~P00020");
    EXPECT_EQ(sites(report()), (std::vector<int>{451, 451, 77}));
    EXPECT_EQ(r.NLAMB, 2);
    EXPECT_EQ(r.MAXIT, 37);
    EXPECT_EQ(r.PCTSS, 0.01);
    EXPECT_EQ(r.PCTPAR, 0.002);
}

// The calls that return at once, without the report line: an interval-demand data set, pulses
// switched off, a fit at 0.9999 (above the threshold held in single precision; 0.99989 is
// not), and a data set that already holds as many interventions as the cap allows.
TEST_F(PulseReexaminationTest, ReturnsAtOnce) {
    struct Case {
        const char* what;
        const char* first;
        int32_t ipulse;
        double r;
        int32_t evcap;
        bool runs;
    };
    for (const Case& c : {Case{"interval data", "INTERVAL", 1, 0.5, 10, false}, Case{"no pulses", "A", 0, 0.5, 10, false},
                          Case{"R 0.9999", "A", 1, 0.9999, 10, false}, Case{"R 0.99989", "A", 1, 0.99989, 10, true},
                          Case{"cap reached", "I~L00005SALES", 1, 0.5, 1, false},
                          Case{"room for one", "I~L00005SALES", 1, 0.5, 2, true}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        prepare(outlier_series(1.0), 50.0, 1.9);
        // An input before the output (a level shift from observation 5), named as the case says.
        DatsetRecord& d = DATSET;
        d.NSERIE = 2;
        d.ISERNO(0) = 2;
        d.ITYPE(0) = 1;
        d.SERNAM(2) = "SALES";
        d.SERNAM(1) = c.first;
        for (int32_t t = 1; t <= NOB; ++t) {
            DATVAL.X(t, 2) = DATVAL.X(t, 1);
            DATVAL.X(t, 1) = t >= 5 ? 1.0 : 0.0;
            DATVAL.XRAW(NOB + t) = DATVAL.X(t, 2);
            DATVAL.XRAW(t) = DATVAL.X(t, 1);
        }
        IMMODEL.IM_PWR(2, 1) = 1.0;
        testing::set_model_slot(1, {}, {}, {{{0}, {0.1}}});
        RUNCTL.MAXOUT = 0;
        RUNCTL.IPULSE = c.ipulse;
        RSQOUT.R = c.r;
        EVCAP = c.evcap;
        int32_t flag = 0;
        BJMAIN5(2, flag);
        EXPECT_EQ(IER, 0);
        if (!c.runs) {
            EXPECT_EQ(d.NSERIE, 2);  // (a run's stepdown removes the idle input)
        }
        EXPECT_EQ(testing::count_of(report(), "PULSE INTERVENTIONS(B)."), c.runs ? 1 : 0);
    }
}

// The check of the pulse estimates: every exploding coefficient of a pulse input goes, also
// when two follow each other (the second moves into the place of the first and is looked at
// again); a pulse of one coefficient that explodes goes whole and ends the additions.
TEST_F(PulseReexaminationTest, ExplodingPulseEstimates) {
    struct Case {
        const char* what;
        std::vector<double> par, se;
        std::vector<int> lags_left;  // empty: the input went
        int32_t iflag;
        bool stops;
    };
    const Case cases[] = {
        {"two in a row", {1.0, 1.0, 1.0}, {2e9, 3e9, 0.5}, {2}, 0, false},
        {"value beyond 1e31", {1e32, 2.0}, {1.0, 0.5}, {1}, 0, false},
        {"the last one", {1.0, 1.0}, {0.5, 2e9}, {0}, 1, false},
        {"none", {1.0, 1.0}, {0.5, 0.5}, {0, 1}, 0, false},
        {"a lone coefficient", {1.0}, {2e9}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DatsetRecord& d = DATSET;
        d.NOB = NOB;
        d.NSERIE = 2;
        d.ISERNO(0) = 1;
        d.ITYPE(0) = 1;
        d.SERNAM(1) = "I~P00020SALES";
        d.SERNAM(2) = "SALES";
        SERNAM2(1) = d.SERNAM(1);
        SERNAM2(2) = d.SERNAM(2);
        IMMODEL.reset();
        std::vector<int32_t> lags;
        for (size_t i = 0; i < c.par.size(); ++i) lags.push_back(static_cast<int32_t>(i));
        testing::set_model_slot(1, {}, {}, {{lags, c.par}});
        for (size_t i = 0; i < c.se.size(); ++i) IMMODEL.IM_SE(static_cast<long>(i + 1), 1) = c.se[i];
        int32_t flag = 5;
        EXPECT_EQ(check_pulse_estimates(flag), c.stops);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(flag, c.iflag);
        if (c.lags_left.empty()) {
            EXPECT_EQ(d.NSERIE, 1);
            EXPECT_EQ(testing::count_of(report(), " DELETING I~P00020SALES"), 1);
            continue;
        }
        ASSERT_EQ(d.NSERIE, 2);
        ASSERT_EQ(IMMODEL.IM_NPF(1, 1), static_cast<int32_t>(c.lags_left.size()));
        for (size_t i = 0; i < c.lags_left.size(); ++i) EXPECT_EQ(IMMODEL.IM_LAG(static_cast<long>(i + 1), 1), c.lags_left[i]);
    }
}

}  // namespace
}  // namespace qbx
