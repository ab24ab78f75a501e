// The necessity stepdown: one deletion per call (the least significant coefficient below the
// critical value, chosen by the coefficient analysis), the structural rules of the inputs
// (near-unit denominator against differencing, a transfer function reduced to its gain, a
// gain or denominator that is not significant, the lag-1 difference hidden in a numerator),
// the constant rules, the removal of an input left without coefficients, the protections, and
// the passes of a model with fixed-effect inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "revision/necessity_stepdown.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class NecessityStepdownTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(REPORT_UNIT, "DETAILS.TXT"), IO_OK);
        RPTPAGE.IREPU = REPORT_UNIT;
        RUNCTL.IPRTA = 1;  // the note printer prints while a report group is on
        RSQOUT.R = 0.5;
    }
    std::string report() {
        io_close(REPORT_UNIT);
        const std::string text = testing::read_file(file("DETAILS.TXT"));
        io_remove("DETAILS.TXT");
        EXPECT_EQ(io_open(REPORT_UNIT, "DETAILS.TXT"), IO_OK);
        return text;
    }
};

// A coefficient: lag, value, standard error.
struct Coef {
    int32_t lag;
    double par, se;
};

// One series: name, number in the data file (0: made by the engine), differencing lags,
// denominator (autoregressive) factors, numerator (moving-average) factors.
struct Series {
    std::string name;
    int32_t iserno;
    std::vector<int32_t> dlags;
    std::vector<std::vector<Coef>> den, num;
};

// The data set and model of SERIES, the output series last; the constant as given (CONSE 0
// means none measured).
void put(const std::vector<Series>& series, int32_t iconst = 0, double conval = 0.0, double conse = 0.0) {
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    d.NSERIE = static_cast<int32_t>(series.size());
    d.ITYPE(0) = d.NSERIE - 1;
    d.ISERNO(0) = d.NSERIE;
    d.NOB = 30;
    m.ICONST = iconst;
    m.CONVAL = conval;
    m.CONSE = conse;
    for (std::size_t s = 0; s < series.size(); ++s) {
        const int32_t k = static_cast<int32_t>(s + 1);
        const Series& x = series[s];
        d.SERNAM(k) = x.name;
        SERNAM2(k) = x.name;
        d.ISERNO(k) = x.iserno;
        m.IM_ND(k) = static_cast<int32_t>(x.dlags.size());
        for (std::size_t j = 0; j < x.dlags.size(); ++j) m.IM_DLAG(j + 1, k) = x.dlags[j];
        m.IM_NF(1, k) = static_cast<int32_t>(x.den.size());
        m.IM_NF(2, k) = static_cast<int32_t>(x.num.size());
        int32_t f = 0, pos = 0;
        for (const auto* group : {&x.den, &x.num})
            for (const std::vector<Coef>& fac : *group) {
                m.IM_NPF(++f, k) = static_cast<int32_t>(fac.size());
                for (const Coef& c : fac) {
                    ++pos;
                    m.IM_LAG(pos, k) = c.lag;
                    m.IM_PAR(pos, k) = c.par;
                    m.IM_SE(pos, k) = c.se;
                }
            }
        for (++f; f <= MAXFAC; ++f) m.IM_NPF(f, k) = 0;
    }
}

// Slot k as text: "name D lags | NF d,n | NPF counts | lag:par:se ...".
std::string slot_text(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    std::string s = std::string(DATSET.SERNAM(k).trim()) + " D";
    for (int32_t d = 1; d <= m.IM_ND(k); ++d) s += " " + std::to_string(m.IM_DLAG(d, k));
    s += " | NF " + std::to_string(m.IM_NF(1, k)) + "," + std::to_string(m.IM_NF(2, k)) + " | NPF";
    int32_t n = 0;
    const int32_t nf = m.IM_NF(1, k) + m.IM_NF(2, k);
    for (int32_t f = 1; f <= nf; ++f) {
        s += (f == 1 ? " " : ",") + std::to_string(m.IM_NPF(f, k));
        n += m.IM_NPF(f, k);
    }
    s += " |";
    for (int32_t j = 1; j <= n; ++j) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %d:%.3f:%.2f", m.IM_LAG(j, k), m.IM_PAR(j, k), m.IM_SE(j, k));
        s += buf;
    }
    return s;
}

// Every slot of the model, separated by " / ", then the constant.
std::string model_text() {
    std::string s;
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) s += (k > 1 ? " / " : "") + slot_text(k);
    s += IMMODEL.ICONST == 1 ? " + C" : "";
    return s;
}

struct Outcome {
    int32_t inec, iret, mscall;
    double tcon;
};

// One stepdown with INEC coming in, IRET 7, TCON -1 and MSCALL 0, so that a value left as it
// came shows.
// The necessity switch is the run's own (RUNCTL.INEC), as the callers pass it: the
// simplification reads it there.
Outcome run(double tcrit, int32_t inec = 1, int32_t iprt = 1, int32_t icall = 3) {
    Outcome o{inec, 7, 0, -1.0};
    RUNCTL.INEC = inec;
    BJDCN(RUNCTL.INEC, iprt, tcrit, 0, o.iret, DATSET.SERNAM.view(), o.tcon, o.mscall, icall);
    o.inec = RUNCTL.INEC;
    return o;
}

const double CRIT = single(1.96f);

// Deletions in the model of the output series alone: the least |t| below the critical value
// goes (a partial deletion inside its factor, the whole factor when it holds one coefficient),
// nothing when every |t| passes (necessity switched off), the last coefficient of a first
// moving-average factor taken out in place with the later factor moving up, two lag-1
// autoregressive factors merged into an AR(2) after a third went, and a zero standard error
// that keeps a coefficient out of reach.
TEST_F(NecessityStepdownTest, OutputSeriesDeletions) {
    struct Case {
        const char* what;
        Series output;
        Outcome want;  // INEC, IRET, MSCALL (TCON 99.99 throughout: undifferenced, constant measured)
        const char* model;
    };
    const double tcon = single(99.99f);
    // clang-format off
    const Case cases[] = {
        {"AR lags 1, 2 with t 5 and 1: lag 2 goes",
         {"SALES", 1, {}, {{{1, 0.5, 0.1}, {2, 0.1, 0.1}}}, {}},
         {1, 2, 68, tcon}, "SALES D | NF 1,0 | NPF 1 | 1:0.500:0.10 + C"},
        {"every |t| passes: necessity off, nothing changes",
         {"SALES", 1, {}, {{{1, 0.5, 0.1}, {2, 0.4, 0.1}}}, {}},
         {0, 0, 0, -1.0}, "SALES D | NF 1,0 | NPF 2 | 1:0.500:0.10 2:0.400:0.10 + C"},
        {"t exactly at the critical value stays (strictly below goes)",
         {"SALES", 1, {}, {{{1, double(CRIT), 1.0}}}, {}},
         {0, 0, 0, -1.0}, "SALES D | NF 1,0 | NPF 1 | 1:1.960:1.00 + C"},
        {"a single weak AR coefficient: the factor goes, the model must be estimated again",
         {"SALES", 1, {}, {{{1, 0.1, 0.1}}}, {}},
         {1, 2, 68, tcon}, "SALES D | NF 0,0 | NPF | + C"},
        {"MA lags 1, 2 and 12, lag 2 weakest: taken out in place, lag 12 moves up",
         {"SALES", 1, {}, {}, {{{1, 0.5, 0.1}, {2, 0.1, 0.2}}, {{12, 0.6, 0.1}}}},
         {1, 2, 0, tcon}, "SALES D | NF 0,2 | NPF 1,1 | 1:0.500:0.10 12:0.600:0.10 + C"},
        {"MA lags 1, 2 and 12, lag 1 weakest: a partial deletion",
         {"SALES", 1, {}, {}, {{{1, 0.1, 0.2}, {2, 0.5, 0.1}}, {{12, 0.6, 0.1}}}},
         {1, 2, 68, tcon}, "SALES D | NF 0,2 | NPF 1,1 | 2:0.500:0.10 12:0.600:0.10 + C"},
        {"three lag-1 AR factors, the third weak: the other two merge into AR(2) 0.3, 0.4",
         {"SALES", 1, {}, {{{1, 0.5, 0.1}}, {{1, 0.6, 0.1}}, {{1, 0.05, 0.1}}}, {}},
         {1, 2, 68, tcon}, "SALES D | NF 1,0 | NPF 2 | 1:0.300:0.10 2:0.400:0.10 + C"},
        {"a zero standard error keeps a coefficient out of reach",
         {"SALES", 1, {}, {{{1, 0.01, 0.0}}}, {}},
         {0, 0, 0, -1.0}, "SALES D | NF 1,0 | NPF 1 | 1:0.010:0.00 + C"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put({c.output}, 1, 10.0, 1.0);
        const Outcome got = run(CRIT);
        EXPECT_EQ(got.inec, c.want.inec);
        EXPECT_EQ(got.iret, c.want.iret);
        EXPECT_EQ(got.mscall, c.want.mscall);
        EXPECT_EQ(got.tcon, c.want.tcon);
        EXPECT_EQ(model_text(), c.model);
    }
}

// The gates before any analysis: necessity off, a perfect fit (which switches necessity off
// and leaves only the rule for an exactly zero constant of a differenced output outside a
// tournament trial, tested on the value even when its standard error is 0), the interval
// pair, the no-stepdown switches.
TEST_F(NecessityStepdownTest, GatesChangeNothingButTheZeroConstant) {
    struct Case {
        const char* what;
        int32_t inec;
        double r;
        std::vector<int32_t> dlags;
        double conval, conse;
        int32_t switch_no;  // a switch file set, 0 none
        int32_t idefrun;
        Outcome want;
        int32_t iconst;
    };
    // clang-format off
    const Case cases[] = {
        {"INEC 0", 0, 0.5, {1}, 0.3, 1.0, 0, 0, {0, 0, 0, -1.0}, 1},
        {"INEC 0 with a zero constant: nothing", 0, 0.5, {1}, 0.0, 0.0, 0, 0, {0, 0, 0, -1.0}, 1},
        {"perfect fit, zero constant of a differenced output without standard error", 1, 0.9999995, {1}, 0.0, 0.0,
         0, 0, {0, 2, 0, -1.0}, 0},
        {"perfect fit, zero constant, in a tournament trial", 1, 0.9999995, {1}, 0.0, 0.0, 0, 1, {0, 0, 0, -1.0}, 1},
        {"perfect fit, zero constant of an undifferenced output", 1, 0.9999995, {}, 0.0, 1.0, 0, 0,
         {0, 0, 0, -1.0}, 1},
        {"perfect fit: necessity off", 1, 0.9999995, {1}, 0.3, 1.0, 0, 0, {0, 0, 0, -1.0}, 1},
        {"R 0.999999 is not perfect: the weak coefficient goes", 1, 0.999999, {}, 0.3, 0.01, 0, 0,
         {1, 2, 68, single(99.99f)}, 1},
        {"NOSTEPDN.KVP: nothing at all", 1, 0.5, {}, 0.3, 0.01, 34, 0, {1, 7, 0, -1.0}, 1},
        {"ZANTHORP.KVP without settings file: nothing at all", 1, 0.5, {}, 0.3, 0.01, 116, 0, {1, 7, 0, -1.0}, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ITRIGGER(SW_NOSTEPDN) = 0;
        ITRIGGER(SW_ZANTHORP) = 0;
        if (c.switch_no != 0) ITRIGGER(c.switch_no) = 1;
        RUNCTL.IDEFRUN = c.idefrun;
        RSQOUT.R = c.r;
        put({{"SALES", 1, c.dlags, {{{1, 0.1, 0.1}}}, {}}}, 1, c.conval, c.conse);
        const Outcome got = run(CRIT, c.inec);
        EXPECT_EQ(got.inec, c.want.inec);
        EXPECT_EQ(got.iret, c.want.iret);
        EXPECT_EQ(got.tcon, c.want.tcon);
        EXPECT_EQ(IMMODEL.ICONST, c.iconst);
        EXPECT_EQ(IMMODEL.IM_NF(1, 1), c.want.iret == 2 && c.iconst == 1 ? 0 : 1);
    }

    // Under the no-stepdown switches a restart request (IRET 2) that the diagnostic checking
    // made just before comes back unchanged, and so does MSCALL.
    for (const int32_t switch_no : {34, 116}) {
        SCOPED_TRACE(switch_no);
        ITRIGGER(SW_NOSTEPDN) = 0;
        ITRIGGER(SW_ZANTHORP) = 0;
        ITRIGGER(switch_no) = 1;
        RUNCTL.IDEFRUN = 0;
        RSQOUT.R = 0.5;
        put({{"SALES", 1, {}, {{{1, 0.1, 0.1}}}, {}}}, 1, 0.3, 0.01);
        int32_t iret = 2, mscall = 66;
        double tcon = -1.0;
        RUNCTL.INEC = 1;
        BJDCN(RUNCTL.INEC, 1, CRIT, 0, iret, DATSET.SERNAM.view(), tcon, mscall, 3);
        EXPECT_EQ(iret, 2);
        EXPECT_EQ(mscall, 66);
        EXPECT_EQ(RUNCTL.INEC, 1);
        EXPECT_EQ(model_text(), "SALES D | NF 1,0 | NPF 1 | 1:0.100:0.10 + C");
    }

    // Two series with an input named "INTERVAL": nothing is deleted.
    ITRIGGER(SW_NOSTEPDN) = 0;
    ITRIGGER(SW_ZANTHORP) = 0;
    RSQOUT.R = 0.5;
    put({{"INTERVAL", 1, {}, {}, {{{0, 0.01, 1.0}}}}, {"SALES", 2, {}, {{{1, 0.01, 1.0}}}, {}}});
    const std::string before = model_text();
    const Outcome got = run(CRIT);
    EXPECT_EQ(got.inec, 1);
    EXPECT_EQ(got.iret, 0);
    EXPECT_EQ(model_text(), before);
}

// The constant of a differenced output: at |t| <= TCRIT it goes before the analysis; above
// TCRIT the general deletion holds it to |t| 2.0 when the analysis found a candidate (so 1.98
// goes and the weak coefficient stays for the next call), to the pass's critical value while
// an input is modelled for its baseline; without a candidate a constant of |t| 1.98 stays.
// The 2.0 test is strict and does not follow TCRIT (a TCRIT of 1.372 still removes |t| 1.5
// there); in a tournament trial the first test is skipped and the coefficient analysis drops
// a constant at or below TCRIT itself.
TEST_F(NecessityStepdownTest, ConstantRules) {
    struct Case {
        const char* what;
        double conval;
        double coef_t;  // |t| of the output's one coefficient
        double tcrit;
        int32_t doitaflag, idefrun;
        int32_t iconst, iret, inec;
        const char* output;
        double tcon;
    };
    const double crit = CRIT;
    // clang-format off
    const Case cases[] = {
        {"|t| 1.5: removed before the analysis, coefficient kept", 1.5, 1.0, crit, 0, 0, 0, 2, 1,
         "SALES D 1 | NF 1,0 | NPF 1 | 1:0.100:0.10", -1.0},
        {"|t| 1.96 exactly: removed", crit, 1.0, crit, 0, 0, 0, 2, 1, "SALES D 1 | NF 1,0 | NPF 1 | 1:0.100:0.10", -1.0},
        {"|t| 1.98 with a candidate: removed at 2.0, coefficient kept", 1.98, 1.0, crit, 0, 0, 0, 2, 1,
         "SALES D 1 | NF 1,0 | NPF 1 | 1:0.100:0.10", 1.98},
        {"|t| 1.98 with a candidate in a baseline run: kept, coefficient removed", 1.98, 1.0, crit, 1, 0, 1, 2, 1,
         "SALES D 1 | NF 0,0 | NPF |", 1.98},
        {"|t| 1.98 without a candidate: kept, necessity off", 1.98, 5.0, crit, 0, 0, 1, 0, 0,
         "SALES D 1 | NF 1,0 | NPF 1 | 1:0.500:0.10", -1.0},
        {"|t| 2.5 with a candidate: kept, coefficient removed", 2.5, 1.0, crit, 0, 0, 1, 2, 1,
         "SALES D 1 | NF 0,0 | NPF |", 2.5},
        {"|t| 2.0 exactly with a candidate: kept (the 2.0 test is strict), coefficient removed", 2.0, 1.0, crit, 0, 0,
         1, 2, 1, "SALES D 1 | NF 0,0 | NPF |", 2.0},
        {"TCRIT 3.0: |t| 2.5 removed before the analysis, coefficient kept", 2.5, 1.0, 3.0, 0, 0, 0, 2, 1,
         "SALES D 1 | NF 1,0 | NPF 1 | 1:0.100:0.10", -1.0},
        {"TCRIT 0.7 x 1.96 = 1.372: |t| 1.5 passes it but goes at 2.0 beside a candidate of |t| 1", 1.5, 1.0,
         0.7 * crit, 0, 0, 0, 2, 1, "SALES D 1 | NF 1,0 | NPF 1 | 1:0.100:0.10", 1.5},
        {"tournament trial: |t| 1.5 skips the first test but the coefficient analysis drops it", 1.5, 1.0, crit, 0,
         1, 0, 2, 1, "SALES D 1 | NF 1,0 | NPF 1 | 1:0.100:0.10", -1.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RUNCTL.DOITAFLAG = c.doitaflag;
        RUNCTL.IDEFRUN = c.idefrun;
        put({{"SALES", 1, {1}, {{{1, 0.1 * c.coef_t, 0.1}}}, {}}}, 1, c.conval, 1.0);
        const Outcome got = run(c.tcrit);
        EXPECT_EQ(IMMODEL.ICONST, c.iconst);
        EXPECT_EQ(got.iret, c.iret);
        EXPECT_EQ(got.inec, c.inec);
        EXPECT_EQ(slot_text(1), c.output);
        EXPECT_DOUBLE_EQ(got.tcon, c.tcon);
    }
}

// The rules of an input candidate (input PRICE, output SALES with a strong AR(1)): the
// near-unit denominator that cancels the input's lag-1 differencing, the transfer function
// reduced to its gain, a gain that is not significant (the input leaves the model; both t
// values 0 without standard errors), a denominator that is not significant, and the general
// deletion of an input coefficient, which removes an input left without coefficients with the
// deletion line M3.
TEST_F(NecessityStepdownTest, InputRules) {
    struct Case {
        const char* what;
        Series input;
        int32_t iret, mscall, issuf, nserie;
        const char* model;
        bool m3;
    };
    const Series output{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};
    // clang-format off
    const Case cases[] = {
        {"d 0.97 with lag-1 differencing: both go",
         {"PRICE", 1, {1}, {{{1, 0.97, 0.01}}}, {{{0, 2.0, 0.1}}}}, 2, 61, 1, 2,
         "PRICE D | NF 0,1 | NPF 1 | 0:2.000:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
        {"w0 1.005, w1 0.3, d -0.2: reduced to the gain",
         {"PRICE", 1, {}, {{{1, -0.2, 0.1}}}, {{{0, 1.005, 0.1}, {1, 0.3, 1.0}}}}, 2, 63, 0, 2,
         "PRICE D | NF 0,1 | NPF 1 | 0:1.005:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
        {"w0 1.02: not a gain, w1 goes by the general deletion",
         {"PRICE", 1, {}, {{{1, -0.2, 0.1}}}, {{{0, 1.02, 0.1}, {1, 0.3, 1.0}}}}, 2, 68, 0, 2,
         "PRICE D | NF 1,1 | NPF 1,1 | 1:-0.200:0.10 0:1.020:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
        {"gain t 1 below 1.96: the input leaves the model",
         {"PRICE", 1, {}, {{{1, 0.5, 0.1}}}, {{{0, 0.1, 0.1}}}}, 2, 65, 0, 1,
         "SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
        {"d 0.97 without standard errors: both t 0, the input leaves",
         {"PRICE", 1, {}, {{{1, 0.97, 0.0}}}, {{{0, 3.0, 0.0}}}}, 2, 65, 0, 1,
         "SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
        {"denominator t 1, gain t 20: the denominator goes",
         {"PRICE", 1, {}, {{{1, 0.3, 0.3}}}, {{{0, 2.0, 0.1}}}}, 2, 66, 0, 2,
         "PRICE D | NF 0,1 | NPF 1 | 0:2.000:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
        {"a lone weak numerator coefficient: the input is emptied and deleted (M3)",
         {"PRICE", 1, {}, {}, {{{0, 0.1, 0.1}}}}, 2, 68, 0, 1, "SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", true},
        {"numerator lags 0, 1 and 2, lag 2 weakest: taken out in place",
         {"PRICE", 1, {}, {}, {{{0, 2.0, 0.1}, {1, 1.5, 0.1}, {2, 0.1, 0.1}}}}, 2, 0, 0, 2,
         "PRICE D | NF 0,1 | NPF 2 | 0:2.000:0.10 1:1.500:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RUNCTL.ISSUF = 0;
        put({c.input, output});
        const Outcome got = run(CRIT);
        EXPECT_EQ(got.inec, 1);
        EXPECT_EQ(got.iret, c.iret);
        EXPECT_EQ(got.mscall, c.mscall);
        EXPECT_EQ(RUNCTL.ISSUF, c.issuf);
        EXPECT_EQ(DATSET.NSERIE, c.nserie);
        EXPECT_EQ(model_text(), c.model);
        const std::string text = report();
        EXPECT_EQ(testing::count_of(text, "\n\n (M3>DELETING PRICE" + std::string(17, ' ') + "\n\n\n"), c.m3 ? 1 : 0)
            << text;
    }
}

// A differenced output's constant without a standard error takes the stand-in 0.1 for data
// near 100, carried to the output's units: the constant 1 a of the output 100 a has |t| 10
// against it in any units and stays; 0.1 a (|t| 1, at most TCRIT) goes.
TEST_F(NecessityStepdownTest, ConstantStandInGoesWithTheUnits) {
    for (const double a : {1.0, 1e-8, 1e8}) {
        for (const double conval : {1.0, 0.1}) {
            SCOPED_TRACE(::testing::Message() << "a " << a << ", constant " << conval);
            put({{"SALES", 1, {1}, {{{1, 0.5, 0.05}}}, {}}}, 1, conval * a, 0.0);
            for (int32_t t = 1; t <= DATSET.NOB; ++t) DATVAL.X(t, 1) = 100.0 * a;
            IMMODEL.IM_PWR(1, 1) = 1.0;
            run(CRIT);
            EXPECT_EQ(IMMODEL.ICONST, conval > 0.5 ? 1 : 0);
            EXPECT_NEAR(IMMODEL.CONSE, 0.1 * a, 1e-12 * a);
        }
    }
}

// The gain rule's "w0 = 1" is a weight of 1 for an input near 1 and an output near 100: with
// the output (constant 100 a) and the input (constant b) in other units the weights are
// scaled by a / b, and the rule decides as in the original units.
TEST_F(NecessityStepdownTest, GainRuleGoesWithTheUnits) {
    const Series output{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};
    const struct {
        double a, b;
    } units[] = {{1.0, 1.0}, {1e-8, 1.0}, {1.0, 1e8}, {1e8, 1e-8}};
    for (const auto& u : units) {
        for (const double w0 : {1.005, 1.02}) {
            SCOPED_TRACE(::testing::Message() << "a " << u.a << ", b " << u.b << ", w0 " << w0);
            RUNCTL.ISSUF = 0;
            const double w = u.a / u.b;
            put({{"PRICE", 1, {}, {{{1, -0.2, 0.1}}}, {{{0, w0 * w, 0.1 * w}, {1, 0.3 * w, 1.0 * w}}}}, output});
            for (int32_t t = 1; t <= DATSET.NOB; ++t) {
                DATVAL.X(t, 1) = u.b;
                DATVAL.X(t, 2) = 100.0 * u.a;
            }
            IMMODEL.IM_PWR(1, 1) = IMMODEL.IM_PWR(2, 1) = 1.0;
            const Outcome got = run(CRIT);
            EXPECT_EQ(got.iret, 2);
            // Reduced to the gain (the second coefficient at call site 63), or not a gain and
            // the second coefficient left to the general deletion (68) with the denominator.
            EXPECT_EQ(got.mscall, w0 < 1.01 ? 63 : 68);
            EXPECT_EQ(IMMODEL.IM_NF(1, 1), w0 < 1.01 ? 0 : 1);
        }
    }
}

// An input keeps its coefficients when it is protected: a lone coefficient of a series from
// the data file under the causality constraint, a local time trend (never a candidate), and
// "CONSTRAN.KVP" listing series 1 (the report names it, necessity and sufficiency go off).
TEST_F(NecessityStepdownTest, ProtectedInputs) {
    const Series output{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};

    // A local time trend's coefficient is never the candidate.
    put({{"I~T00010SALES", 0, {}, {}, {{{0, 0.01, 1.0}}}}, output});
    std::string before = model_text();
    Outcome got = run(CRIT);
    EXPECT_EQ(got.inec, 0);
    EXPECT_EQ(got.iret, 0);
    EXPECT_EQ(model_text(), before);

    // The CONSTRAN bypass, with the name listed among others; a listed name that only begins
    // like it does not protect.
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        testing::write_file(file("CONSTRAN.KVP"), listed ? "OTHER\nPRICE\n" : "PRICES\nOTHER\n");
        ITRIGGER(SW_CONSTRAN) = 1;
        RUNCTL.ISSUF = 1;
        put({{"PRICE", 1, {}, {}, {{{0, 0.1, 0.1}}}}, output});
        before = model_text();
        got = run(CRIT);
        const std::string text = report();
        if (listed) {
            EXPECT_EQ(got.inec, 0);
            EXPECT_EQ(got.iret, 0);
            EXPECT_EQ(RUNCTL.ISSUF, 0);
            EXPECT_EQ(model_text(), before);
            EXPECT_EQ(testing::count_of(text, "\n\n BYPASSING THE DELETION OF PRICE" + std::string(17, ' ') + "\n\n\n"), 1)
                << text;
        } else {
            EXPECT_EQ(got.iret, 2);
            EXPECT_EQ(DATSET.NSERIE, 1);
            EXPECT_EQ(testing::count_of(text, "BYPASSING"), 0);
        }
        EXPECT_EQ(io_unit_of("CONSTRAN.KVP"), 0);
    }
    ITRIGGER(SW_CONSTRAN) = 0;

    // The causality constraint: a gain that is not significant stays with a series of the
    // data file, and so does the lone coefficient of an input.
    RUNCTL.ICAUS = 1;
    put({{"PRICE", 1, {}, {{{1, 0.97, 0.01}}}, {{{0, 0.1, 0.1}}}}, output});
    before = model_text();
    got = run(CRIT);
    EXPECT_EQ(got.iret, 0);
    EXPECT_EQ(model_text(), before);
    put({{"I~P00010SALES", 0, {}, {}, {{{0, 0.1, 0.1}}}}, output});
    before = model_text();
    got = run(CRIT);
    EXPECT_EQ(got.iret, 0);
    EXPECT_EQ(model_text(), before);
}

// The lag-1 difference hidden in an input's numerator of two nearly equal coefficients at
// consecutive lags: replaced by a lag-1 differencing factor and the first coefficient (with
// the constant turned on and the notes printed), as long as the output series has a
// moving-average factor; without one the weak coefficient goes by the general deletion.
TEST_F(NecessityStepdownTest, NumeratorDifferenceSimplified) {
    const Series input{"PRICE", 1, {}, {}, {{{0, 0.50, 0.1}, {1, 0.54, 0.5}}}};
    const Series with_ma{"SALES", 2, {}, {}, {{{1, 0.5, 0.05}}}};
    const Series without_ma{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};
    MAKEBJ1B();

    put({input, with_ma});
    Outcome got = run(CRIT);
    EXPECT_EQ(got.iret, 2);
    EXPECT_EQ(got.mscall, 67);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(model_text(), "PRICE D 1 | NF 0,1 | NPF 1 | 0:0.500:0.10 / SALES D | NF 0,1 | NPF 1 | 1:0.500:0.05 + C");
    std::string text = report();
    EXPECT_EQ(testing::count_of(text, "NOTE -> The program is SIMPLIFYING the model by replacing two numerator"), 1)
        << text;
    EXPECT_EQ(testing::count_of(text, "        coefficients by a DIFFERENCING OPERATOR or order 1 and one coefficient."), 1)
        << text;

    // The master report switch off: the same change without the notes.
    put({input, with_ma});
    got = run(CRIT, 1, 0);
    EXPECT_EQ(got.iret, 2);
    EXPECT_EQ(IMMODEL.IM_ND(1), 1);
    EXPECT_EQ(testing::count_of(report(), "SIMPLIFYING"), 0);

    put({input, without_ma});
    got = run(CRIT);
    EXPECT_EQ(got.iret, 2);
    EXPECT_EQ(got.mscall, 0);  // the last coefficient of the first factor, taken out in place
    EXPECT_EQ(IMMODEL.ICONST, 0);
    EXPECT_EQ(model_text(), "PRICE D | NF 0,1 | NPF 1 | 0:0.500:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05");
}

// An input with one denominator and two numerator factors whose denominator nearly cancels
// (|d + third coefficient| < 0.1) loses the denominator before anything else, even with
// necessity off; the numerator factors keep their coefficients, lags and standard errors.
TEST_F(NecessityStepdownTest, CancellingDenominatorDroppedAtEntry) {
    const Series output{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};
    for (const int32_t inec : {1, 0}) {
        SCOPED_TRACE(inec);
        put({{"PRICE", 1, {}, {{{1, 0.5, 0.1}}}, {{{0, 2.0, 0.2}}, {{1, -0.45, 0.3}}}}, output});
        const Outcome got = run(CRIT, inec);
        EXPECT_EQ(got.iret, 2);
        EXPECT_EQ(got.inec, inec);
        EXPECT_EQ(got.mscall, 0);  // no structure deletion of the stepdown: a restart stays
        EXPECT_EQ(slot_text(1), "PRICE D | NF 0,2 | NPF 1,1 | 0:2.000:0.20 1:-0.450:0.30");
    }
    // A call site coming in is left as it came.
    {
        put({{"PRICE", 1, {}, {{{1, 0.5, 0.1}}}, {{{0, 2.0, 0.2}}, {{1, -0.45, 0.3}}}}, output});
        int32_t iret = 7, mscall = 42;
        double tcon = -1.0;
        RUNCTL.INEC = 1;
        BJDCN(RUNCTL.INEC, 1, CRIT, 0, iret, DATSET.SERNAM.view(), tcon, mscall, 3);
        EXPECT_EQ(iret, 2);
        EXPECT_EQ(mscall, 42);
        EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
    }
    // |0.5 - 0.35| = 0.15: kept (and every |t| passes).
    put({{"PRICE", 1, {}, {{{1, 0.5, 0.1}}}, {{{0, 2.0, 0.2}}, {{1, -0.35, 0.1}}}}, output});
    const std::string before = model_text();
    const Outcome got = run(CRIT);
    EXPECT_EQ(got.iret, 0);
    EXPECT_EQ(model_text(), before);
}

// With a fixed-effect input the call makes up to 20 passes and the critical value of the gain
// rule is TCRIT on the first pass and 0.9 TCRIT on the second: a gain of |t| 1.8 goes on the
// first pass (1.96 > 1.8), one of |t| 1.9 no longer counts as not significant on the second
// (1.764), so only its weak numerator coefficient goes and its denominator stays; the third
// pass finds nothing below the critical value and switches necessity off, and the call still
// reports the changes of its earlier passes. Without fixed-effect inputs the same model loses
// only the first input.
TEST_F(NecessityStepdownTest, FixedEffectPasses) {
    const Series output{"SALES", 3, {}, {{{1, 0.5, 0.05}}}, {}};
    const Series a{"FIXED_EFF_M01", 1, {}, {{{1, 0.5, 0.1}}}, {{{0, 0.18, 0.1}}}};
    const Series b{"FIXED_EFF_M02", 2, {}, {{{1, 0.5, 0.1}}}, {{{0, 0.19, 0.1}}}};
    put({a, b, output});
    Outcome got = run(CRIT);
    EXPECT_EQ(got.iret, 2);
    EXPECT_EQ(got.inec, 0);
    EXPECT_EQ(model_text(),
              "FIXED_EFF_M02 D | NF 1,0 | NPF 1 | 1:0.500:0.10 / SALES D | NF 1,0 | NPF 1 | 1:0.500:0.05");

    Series a1 = a, b1 = b;
    a1.name = "PROMO";
    b1.name = "PRICE";
    put({a1, b1, output});
    got = run(CRIT);
    EXPECT_EQ(got.iret, 2);
    EXPECT_EQ(got.inec, 1);
    EXPECT_EQ(model_text(), "PRICE D | NF 1,1 | NPF 1,1 | 1:0.500:0.10 0:0.190:0.10 / SALES D | NF 1,0 | NPF 1 | "
                            "1:0.500:0.05");

    // "RETFIXED.KVP": the fixed-effect input as general candidate stops the stepdown.
    ITRIGGER(SW_RETFIXED) = 1;
    const Series out2{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};
    put({{"FIXED_EFF_M01", 1, {}, {}, {{{0, 0.1, 0.1}}}}, out2});
    const std::string before = model_text();
    got = run(CRIT);
    EXPECT_EQ(got.inec, 0);
    EXPECT_EQ(got.iret, 0);
    EXPECT_EQ(model_text(), before);
}

// The data kept before the intermittent-demand conversion ("FAST.SPA") come back when an
// input deleted by the gain rule leaves the output series alone: copied over "FAST.DAT" and
// read, the conversion switched off, the file deleted. The deletion of an emptied input (M3)
// leaves them where they are.
TEST_F(NecessityStepdownTest, SparseDataComeBackWhenTheOutputIsLeftAlone) {
    // The series before the conversion: 12 monthly demands.
    const double demand[12] = {0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 5};
    DatsetRecord& d = DATSET;
    d.NSERIE = 1;
    d.NOB = 12;
    d.NOBIMP = 12;
    d.NF = 4;
    d.IPERD = 12;
    d.IYEAR0 = 2000;
    d.IPER0 = 1;
    d.ITYPE(0) = 0;
    d.ISERNO(0) = 1;
    d.ISERNO(1) = 1;
    d.SERNAM(1) = "SALES";
    for (int32_t t = 1; t <= 16; ++t) DATVAL.X(t, 1) = t <= 12 ? demand[t - 1] : 0.0;
    for (int32_t t = 1; t <= 12; ++t) DATVAL.XRAW(t) = demand[t - 1];
    MAKD(1);
    ASSERT_EQ(IER, 0);
    FILECOPY("FAST.DAT", "FAST.SPA");
    ASSERT_EQ(IER, 0);

    const Series output{"SALES", 2, {}, {{{1, 0.5, 0.05}}}, {}};
    struct Case {
        const char* what;
        Series input;
        bool restored;
    };
    const Case cases[] = {
        {"gain not significant", {"INTERVAL_X", 1, {}, {{{1, 0.5, 0.1}}}, {{{0, 0.1, 0.1}}}}, true},
        {"emptied input (M3)", {"INTERVAL_X", 1, {}, {}, {{{0, 0.1, 0.1}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!file_exists("FAST.SPA")) FILECOPY("FAST.DAT", "FAST.SPA");
        put({c.input, output});
        d.NOB = 3;  // the converted series: three intervals
        RUNCTL.INTERM = 1;
        const Outcome got = run(CRIT);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(got.iret, 2);
        EXPECT_EQ(d.NSERIE, 1);
        EXPECT_EQ(file_exists("FAST.SPA"), !c.restored);
        EXPECT_EQ(RUNCTL.INTERM, c.restored ? 0 : 1);
        EXPECT_EQ(d.NOB, c.restored ? 12 : 3);
        if (c.restored) {
            for (int32_t t = 1; t <= 12; ++t) EXPECT_EQ(DATVAL.X(t, 1), demand[t - 1]) << t;
        }
    }
}

// The trace name carries the caller's call site, the run log gets the set-up records, and the
// debug line (with the snoop switch, outside a tournament trial) shows the counts.
TEST_F(NecessityStepdownTest, TraceAndDebugLines) {
    IDEBUG = 1;
    RSQOUT.R = 0.25;
    RSQOUT.ASOS = 12.5;
    put({{"SALES", 1, {}, {{{1, 0.5, 0.1}, {2, 0.4, 0.1}}}, {}}}, 1, 10.0, 1.0);
    run(CRIT, 1, 1, 7);
    const std::string text = report();
    // The values overwrite their columns of the template, the equals signs before NSERIE's and
    // ASOS's fields included; the debug line shows 2 in the place of MAXDEL, and NOBR is the
    // usable residuals (none here). The first 80 columns, between two blank lines.
    EXPECT_EQ(testing::count_of(text, "\n\n IDCN= 7 NC=1 MAXDEL= 2 NPMOD=   3 NSERIE   1  NOBR=   0 R=.25000 ASOS  12.5000 "
                                      "\n\n\n"),
              1)
        << text;
    io_close(UNITS.LOGU);
    const std::string log = testing::read_file(file("QUORBEX.TXT"));
    EXPECT_EQ(testing::count_of(log, " AFTER ACAN"), 1) << log;
}

}  // namespace
}  // namespace qbx
