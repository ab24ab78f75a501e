// The first half of a modelling pass, the start stage: the constant-only model of a lone
// series estimated at its mean, the over-parameterised fit, the user's stop, method 97, the
// detect-first start with the lead of an event input and the pulse rules, the paucity and
// capacity deletions, and the deletion lines themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "estimation/order_search.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "modelling/deletion_lines.h"
#include "modelling/stage_driver.h"
#include "modelling/stage_run.h"
#include "modelling/stage_support.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

using testing::count_of;

// A series name in its 22-character field.
std::string field(const std::string& name) { return name + std::string(22 - name.size(), ' '); }

// A small pseudo-random noise, the same on every run.
double noise(int32_t t) { return 0.01 * std::sin(1.3 * t * t + 0.4 * t); }

class StartStageTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        MAKEBJ1B();
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IEST2 = 1;
        r.IFORE = 1;
        r.MAXIT = 20;
        r.PCTPAR = static_cast<double>(0.001f);
        r.NLAMB = 1;
        r.ALAMB(1) = 1.0;
        r.MAXOUT = 150;
        r.IDSUF = 1;
        r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 1;
        CRITVALS.CRITT = 1.96;
        SERIESRUN.ESTPASS = 1;
        SERIESRUN.ESTPLIM = 100;
        MAXLAG = 3;
        NLAGS = 8;
    }
    // NSERIE series of NOB observations at periodicity IPERD from 2001/1; Y(t, k) gives the
    // values (row t of column k and the file copy).
    template <class F>
    void data(int32_t nob, int32_t nserie, int32_t iperd, F y) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NSERIE = nserie;
        d.ISERNO(0) = nserie;
        d.ITYPE(0) = nserie - 1;
        d.IPERD = iperd;
        d.IYEAR0 = 2001;
        d.IPER0 = 1;
        d.NF = 4;
        for (int32_t k = 1; k <= nserie; ++k) {
            if (d.SERNAM(k).trim().empty()) d.SERNAM(k) = k == nserie ? "OUT" : "IN" + std::to_string(k);
            SERNAM2(k) = d.SERNAM(k);
            IMMODEL.IM_PWR(k, 1) = 1.0;
            for (int32_t t = 1; t <= nob + 4; ++t) DATVAL.X(t, k) = t <= nob ? y(t, k) : 0.0;
            for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW((k - 1) * nob + t) = y(t, k);
        }
        SERIESRUN.NRES = nob;
    }
    // Input k as a plain regression term with start value 0.1.
    static void regression(int32_t k) {
        ImmodelRecord& m = IMMODEL;
        m.IM_NF(2, k) = 1;
        m.IM_NPF(1, k) = 1;
        m.IM_LAG(1, k) = 0;
        m.IM_PAR(1, k) = 0.1;
    }
    std::string report() {
        io_close(14);
        return read_file(file("DETAILS.HTM"));
    }
    // The deletion lines of the report.
    std::vector<std::string> deletions() {
        io_close(14);
        std::vector<std::string> lines;
        for (const std::string& l : file_lines(file("DETAILS.HTM")))
            if (l.find("DELETING") != std::string::npos) lines.push_back(l);
        return lines;
    }
    std::string log() {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }
    // A detect-first start with one event input EVENT of N observations, on at ON only, and
    // an output with a large value one period before it. The input's future values are 0 but
    // for FUTURE_ON rows after N.
    void event_start(int32_t n, int32_t on, int32_t future_on) {
        data(n, 2, 12, [&](int32_t t, int32_t k) {
            if (k == 1) return t == on ? 1.0 : 0.0;
            return 10.0 + 0.5 * std::sin(1.3 * t * t) + (t == on - 1 ? 5.0 : 0.0);
        });
        DATVAL.X(n + future_on, 1) = 1.0;
        DATSET.ITYPE(1) = 3;
        DATSET.SERNAM(1) = "EVENT";
        SERNAM2(1) = "EVENT";
        RUNCTL.ITFID = 0;
        RUNCTL.IEARLY = 1;
        SERIESRUN.KEARLY = 1;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        EVCAP = 5;
        RUNCTL.MAXOUT = 5;  // the limit of the interventions takes the cap from it
        run.IDFLAG = 0;
    }
    StageRun run;
};

// A lone series with identification still to come and no noise model wanted ("NOARIMA.KVP"):
// the constant is switched on and the estimation takes it to the mean of the series; the
// residuals are the deviations from it. No pulses ("NOPULSE.KVP"), which the final run's
// re-examination would add at the largest deviations.
TEST_F(StartStageTest, LoneSeriesEndsAsItsMean) {
    struct Case {
        const char* what;
        double level, scale;
    };
    for (const Case& c : {Case{"level 100", 100.0, 1.0}, Case{"level 0.5, mean near one sd", 0.5, 1.0},
                          Case{"large values", 2.5e6, 1e4}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int32_t n = 60;
        data(n, 1, 12,
             [&](int32_t t, int32_t) { return c.level + c.scale * std::sin(0.7 * t) + 100 * noise(t); });
        ITRIGGER(SW_NOARIMA) = 1;
        ITRIGGER(SW_NOPULSE) = 1;
        double mean = 0.0;
        for (int32_t t = 1; t <= n; ++t) mean += DATVAL.XRAW(t);
        mean /= n;
        int32_t iu = 42, iuf = 43, a = 0, b = 0, kind = 3;
        int16_t modelp[9] = {};
        MAXLAG = -1;
        BJMAIN(iu, iuf, a, b, kind, HostVec<int16_t>(modelp, 9));
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_EQ(IMMODEL.IM_NF(1, 1) + IMMODEL.IM_NF(2, 1), 0);
        EXPECT_NEAR(IMMODEL.CONVAL, mean, 1e-9 * std::fabs(mean));
        for (int32_t t = 1; t <= n; ++t)
            EXPECT_NEAR(YW(t), DATVAL.XRAW(t) - mean, 1e-9 * std::fabs(mean)) << t;
        EXPECT_EQ(SERIESRUN.lost_at_start, 0);
        // Identification ran once: the transfer functions (which set the monthly maximum
        // lag), then the output's model (its banner count).
        EXPECT_EQ(MAXLAG, 3);
        EXPECT_EQ(NSTGID, 1);
    }
}

// The answer of a lone series whose estimation failed: the constant-only model keeps the
// differencing the series was found to need, so a trend is answered by its drift (the mean of
// its differences), not by the mean of its levels, which would forecast it flat.
TEST_F(StartStageTest, ConstantFallbackKeepsTheDifferencing) {
    const int32_t n = 40;
    data(n, 1, 12, [](int32_t t, int32_t) { return 5.0 + 2.0 * t + 100 * noise(t); });
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(1) = 1;
    m.IM_DLAG(1, 1) = 1;
    m.IM_NF(1, 1) = 1;
    m.IM_NPF(1, 1) = 1;
    m.IM_LAG(1, 1) = 1;
    m.IM_PAR(1, 1) = 1.05;
    IER = 20;  // the failed estimation's error
    EXPECT_TRUE(constant_fallback(15));
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(m.ICONST, 1);
    EXPECT_EQ(m.IM_NF(1, 1) + m.IM_NF(2, 1), 0);
    ASSERT_EQ(m.IM_ND(1), 1);
    EXPECT_EQ(m.IM_DLAG(1, 1), 1);
    const double drift = (DATVAL.XRAW(n) - DATVAL.XRAW(1)) / (n - 1);
    EXPECT_NEAR(m.CONVAL, drift, 1e-6 * drift);
}

// A fit beyond 0.999999 after the first estimation: no revision, no simulated limits, and
// the line that says so, from column 1.
TEST_F(StartStageTest, OverParameterisedFitGoesToTheFinalBlock) {
    data(30, 2, 12, [](int32_t t, int32_t k) {
        const double x = std::sin(0.9 * t) + 0.1 * t;
        return k == 1 ? x : 5.0 + 2.0 * x;
    });
    RUNCTL.ITFID = 0;
    RUNCTL.INEC = RUNCTL.ISSUF = 1;
    SIMSET.set_limits(LimitMethod::simulation);
    write_file(file("SIPLIM.TXT"), "x\n");
    regression(1);
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 0.1;
    EXPECT_EQ(first_estimation(run), StageNext::FinalBlock);
    EXPECT_EQ(IER, 0);
    EXPECT_GT(RSQOUT.R, 0.999999);
    EXPECT_EQ(RUNCTL.INEC, 0);
    EXPECT_EQ(RUNCTL.ISSUF, 0);
    EXPECT_FALSE(SIMSET.simulated());
    EXPECT_FALSE(io_exists("SIPLIM.TXT"));
    const std::string line = "* SIMCAST DISABLED DUE TO MODEL OVER-PARAMETERIZATION .. HIGH RSQ ";
    ASSERT_EQ(line.size(), 66u);
    EXPECT_EQ(count_of("\n" + report(), "\n" + line + "\n"), 1);
}

// The user's stop file ends the first half of a full pass with 21; method 97 ends it right
// after the identification of the transfer functions, nothing estimated.
TEST_F(StartStageTest, StopFileAndMethod97EndThePass) {
    struct Case {
        bool stop;
        int32_t method;
        int32_t ier;
    };
    for (const Case& c : {Case{true, 0, 21}, Case{false, 97, 0}}) {
        SCOPED_TRACE(c.method);
        SetUp();
        stop_file_reset();
        if (c.stop) write_file(file("KILLFREE.KVP"), "");
        data(40, 1, 12, [](int32_t t, int32_t) { return 10.0 + noise(t); });
        METHOD = c.method;
        MAXLAG = -1;
        EXPECT_EQ(start_and_identification(run), StageNext::Return);
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(MAXLAG, c.stop ? -1 : 3);  // the transfer-function stage ran (monthly data)
        EXPECT_EQ(NSTGID, 0);  // the output's model is not identified
        EXPECT_EQ(SERIESRUN.ESTPASS, 1);  // nothing estimated
        if (!c.stop) {
            EXPECT_EQ(IMMODEL.ICONST, 1);
            // The constant starts at 0.1 for data near 100, in the output's units (about 0.01 here).
            EXPECT_EQ(IMMODEL.CONVAL, static_cast<double>(0.1f) * output_units_ratio());
        }
        std::remove(file("KILLFREE.KVP").c_str());
        stop_file_reset();
    }
}

// The detect-first start with an event input that is on one period after a large residual:
// the input is led one period (its values move one period earlier, in the data file too, and
// its future values with them), and detection is asked for one event fewer than the cap
// allows.
TEST_F(StartStageTest, DetectFirstStartLeadsAnEventInput) {
    const int32_t n = 40, on = 20;
    event_start(n, on, 2);
    EXPECT_EQ(start_and_identification(run), StageNext::Next);
    EXPECT_EQ(IER, 0);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_LEAD(1), 1);
    ASSERT_EQ(m.IM_NPF(1, 1), 2);
    EXPECT_EQ(m.IM_LAG(1, 1), 0);
    EXPECT_EQ(m.IM_LAG(2, 1), 1);
    for (int32_t t = 1; t <= n; ++t) {
        EXPECT_EQ(DATVAL.X(t, 1), t == on - 1 ? 1.0 : 0.0) << t;
        EXPECT_EQ(DATVAL.XRAW(t), t == on - 1 ? 1.0 : 0.0) << t;
    }
    // The future values moved with the history: the event planned for row n + 2 is now at
    // n + 1, and the first future value is not repeated.
    for (int32_t t = n + 1; t <= n + 4; ++t) EXPECT_EQ(DATVAL.X(t, 1), t == n + 1 ? 1.0 : 0.0) << t;
    // "FAST.DAT": header, type digits, two names, then the input's 40 values.
    const std::vector<std::string> lines = file_lines(file("FAST.DAT"));
    ASSERT_GE(lines.size(), 4u + n);
    EXPECT_EQ(lines[2], "EVENT");
    for (int32_t t = 1; t <= n; ++t) EXPECT_EQ(std::stod(lines[3 + t]), t == on - 1 ? 1.0 : 0.0) << t;
    EXPECT_EQ(EVCAP, std::min(static_cast<int32_t>(static_cast<double>(0.3f) * n), 5) - 1);
    EXPECT_EQ(SERIESRUN.IEDONE, 1);
    EXPECT_EQ(RUNCTL.IDSUF, 0);
    EXPECT_EQ(count_of(log(), " HERE AT A1 "), 1);  // the detection stage ran once
}

// With "LEAD&LAG.KVP" read, a record naming the input exactly sets its lead limit; a record
// whose name is only the start of the input's name does not.
TEST_F(StartStageTest, LeadLimitFromTheFileNamesTheInputExactly) {
    struct Case {
        const char* record;  // the file's record, or none
        int32_t lead;        // IM_LEAD afterwards
    };
    const auto record = [](const std::string& name, const char* lead) {
        return name + std::string(29 - name.size(), ' ') + lead + " 00\n";
    };
    const std::string none = record("EVENT", "00"), prefix = record("EVE", "00"), one = record("EVENT", "01");
    for (const Case& c : {Case{nullptr, 1}, Case{none.c_str(), 0}, Case{prefix.c_str(), 1}, Case{one.c_str(), 1}}) {
        SCOPED_TRACE(c.record ? c.record : "no file");
        SetUp();
        std::remove(file("LEAD&LAG.KVP").c_str());
        if (c.record) write_file(file("LEAD&LAG.KVP"), c.record);
        ITRIGGER(SW_PMML) = 1;
        event_start(40, 20, 2);
        EXPECT_EQ(start_and_identification(run), StageNext::Next);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.IM_LEAD(1), c.lead);
        EXPECT_EQ(DATVAL.X(19, 1), c.lead == 1 ? 1.0 : 0.0);
    }
}

// Only a user's stop (IER 21) from a stepdown ends the start: the preset model's stricter
// stepdown of fixed effects and the stepdown once the estimations are spent leave any other
// error behind them, and the pass goes on with the model as it was estimated. The stepdown
// deletes an input that explains nothing of the output: the user's stop file stops it (21);
// otherwise the deletion is refused ("RETFIXED.KVP" keeps the fixed effect, "CONSTRAN.KVP"
// the listed input), which the pass also goes past.
TEST_F(StartStageTest, OnlyAStopFromAStepdownEndsTheStart) {
    struct Case {
        const char* what;
        bool preset;  // else the estimations are spent
        int32_t code;
        StageNext next;
    };
    for (const Case& c : {Case{"preset, refused", true, 0, StageNext::Next}, Case{"preset, stop", true, 21, StageNext::Return},
                          Case{"spent, refused", false, 0, StageNext::Next}, Case{"spent, stop", false, 21, StageNext::Return}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        stop_file_reset();
        if (c.code == 21) {
            write_file(file("KILLFREE.KVP"), "");
        } else {
            ITRIGGER(SW_RETFIXED) = 1;  // "RETFIXED.KVP"
            ITRIGGER(SW_CONSTRAN) = 1;  // "CONSTRAN.KVP"
            write_file(file("CONSTRAN.KVP"), "IN1\n");
        }
        if (c.preset) {
            DATSET.SERNAM(1) = "FIXED_EFF_N1_001";
            data(40, 2, 12, [](int32_t t, int32_t k) {
                return k == 1 ? (t % 12 == 1 ? 1.0 : 0.0) : 10.0 + std::sin(0.7 * t) + noise(t);
            });
            IPRESET = 1;
            RUNCTL.ITFID = 0;
            SERIESRUN.KEARLY = 1;
            EVCAP = 0;
        } else {
            data(40, 2, 12, [](int32_t t, int32_t k) {
                return k == 1 ? (t % 12 == 1 ? 1.0 : 0.0) : 10.0 + std::sin(0.7 * t) + noise(t);
            });
            regression(1);
            RUNCTL.INEC = 1;
            CRITVALS.CRITT = single(1.96f);
            SERIESRUN.ESTPLIM = 0;  // every estimation is one too many
        }
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        run.IDFLAG = 0;
        EXPECT_EQ(c.preset ? start_and_identification(run) : first_estimation(run), c.next);
        EXPECT_EQ(IER, c.code == 21 ? 21 : 0);
        if (c.code != 21) {
            EXPECT_EQ(DATSET.NSERIE, 2);  // the input stays
        }
        IPRESET = 0;
        std::remove(file("KILLFREE.KVP").c_str());
        stop_file_reset();
    }
}

// The pulses that detection left in a detect-first start: a pulse at the periodicity in a
// series shorter than three seasons moves one season later when a seasonal pulse of that
// period exists; a pulse of the phase of a monthly fixed effect goes, and takes that fixed
// effect with it and no other; a pulse without such a partner goes alone.
TEST_F(StartStageTest, DetectFirstPulseRules) {
    struct Case {
        const char* what;
        int32_t nob, iperd;
        std::vector<std::string> inputs;
        std::vector<std::string> after;  // the inputs left
        std::vector<std::string> lines;  // deletion lines, in order
    };
    const std::vector<Case> cases = {
        {"moved", 10, 4, {"I~S00004OUT", "I~P00004OUT"}, {"I~S00004OUT", "I~P00008OUT"}, {}},
        {"partner", 30, 12, {"FIXED_EFF_N1_003", "FIXED_EFF_N1_005", "I~P00015OUT"}, {"FIXED_EFF_N1_005"},
         {" (B2>DELETING INPUT SERIES " + field("I~P00015OUT"),
          " (B3>DELETING INPUT SERIES " + field("FIXED_EFF_N1_003")}},
        // Marked by a seasonal pulse of its phase: no partner, so the pulse goes alone and the
        // fixed effect of another phase, which acts on the output, stays.
        {"no partner", 16, 4, {"FIXED_EFF_N1_002", "I~S00003OUT", "I~P00007OUT"},
         {"FIXED_EFF_N1_002", "I~S00003OUT"}, {" (B2>DELETING INPUT SERIES " + field("I~P00007OUT")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int32_t ns = static_cast<int32_t>(c.inputs.size()) + 1;
        for (int32_t k = 1; k < ns; ++k) DATSET.SERNAM(k) = c.inputs[k - 1];
        data(c.nob, ns, c.iperd, [&](int32_t t, int32_t k) {
            if (k == ns) {
                const bool effect = std::string(c.what) == "no partner" && t % c.iperd == 2;
                return 10.0 + noise(t) + 0.3 * std::sin(1.7 * t) + (effect ? 4.0 : 0.0);
            }
            const std::string name = c.inputs[k - 1];
            const int32_t p = std::stoi(name.substr(name[0] == 'I' ? 3 : 13, name[0] == 'I' ? 5 : 3));
            if (name.substr(0, 3) == "I~P") return t == p ? 1.0 : 0.0;
            return t % c.iperd == p % c.iperd ? 1.0 : 0.0;
        });
        RUNCTL.ITFID = 0;
        RUNCTL.ICAUS = 1;  // the fixed effects are kept by their own test
        SERIESRUN.KEARLY = 1;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        EVCAP = 5;
        run.IDFLAG = 0;
        start_and_identification(run);
        EXPECT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, static_cast<int32_t>(c.after.size()) + 1);
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(DATSET.SERNAM(static_cast<int32_t>(i) + 1).trim(), c.after[i]);
            EXPECT_EQ(SERNAM2(static_cast<int32_t>(i) + 1).trim(), c.after[i]);
        }
        if (std::string(c.what) == "moved") {
            EXPECT_EQ(DATVAL.X(4, 2), 0.0);
            EXPECT_EQ(DATVAL.X(8, 2), 1.0);
            EXPECT_EQ(DATVAL.XRAW(c.nob + 8), 1.0);
        }
        EXPECT_EQ(deletions(), c.lines);
    }
}

// Before identification: more series than observations lose the last inputs (B5, the name
// cut), a model beyond 150 parameters loses its last inputs (B6) and leaves no room for
// interventions; otherwise the intervention limit is cut to 80 per cent of the room left.
TEST_F(StartStageTest, PaucityAndCapacity) {
    struct Case {
        const char* what;
        int32_t nob, nserie, coefficients;  // coefficients of every input
        int32_t maxout;
        int32_t nserie_after, maxout_after;
        std::vector<std::string> lines;
        bool refuse = false;  // every input is protected from deletion
    };
    const std::vector<Case> cases = {
        {"room", 40, 3, 4, 150, 3, 112, {}},  // 0.8f x (150 - 9) = 112.8
        {"paucity", 3, 4, 1, 150, 2, 118,  // 0.8f x 148 = 118.4
         {" (B5>DELETING INPUT SERIES IN3 DUE TO A PAUCITY OF OBSERVATIONS. ",
          " (B5>DELETING INPUT SERIES IN2 DUE TO A PAUCITY OF OBSERVATIONS. "}},
        {"capacity", 200, 4, 51, 150, 3, 0, {" (B6>DELETING INPUT SERIES " + field("IN3")}},
        // A refused deletion leaves the input, and the rule goes on with the one before it.
        {"paucity, refused", 3, 4, 1, 150, 4, 116,  // 0.8f x 146 = 116.8
         {" (B5>DELETING INPUT SERIES IN3 DUE TO A PAUCITY OF OBSERVATIONS. ",
          " (B5>DELETING INPUT SERIES IN2 DUE TO A PAUCITY OF OBSERVATIONS. ",
          " (B5>DELETING INPUT SERIES IN1 DUE TO A PAUCITY OF OBSERVATIONS. "},
         true},
        {"capacity, refused", 200, 4, 51, 150, 4, 0,
         {" (B6>DELETING INPUT SERIES " + field("FIXED_EFF_3"), " (B6>DELETING INPUT SERIES " + field("FIXED_EFF_2"),
          " (B6>DELETING INPUT SERIES " + field("FIXED_EFF_1")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.refuse && c.coefficients == 1) {  // single-coefficient inputs listed
            ITRIGGER(SW_CONSTRAN) = 1;
            write_file(file("CONSTRAN.KVP"), "IN1\nIN2\nIN3\n");
        } else if (c.refuse) {  // fixed effects kept
            ITRIGGER(SW_RETFIXED) = 1;
            for (int32_t k = 1; k < c.nserie; ++k) DATSET.SERNAM(k) = "FIXED_EFF_" + std::to_string(k);
        }
        data(c.nob, c.nserie, 1, [](int32_t t, int32_t k) { return k + std::sin(0.3 * t * k); });
        RUNCTL.ITFID = 0;
        RUNCTL.MAXOUT = c.maxout;
        IMMODEL.ICONST = 1;
        for (int32_t k = 1; k < c.nserie; ++k) {
            IMMODEL.IM_NF(2, k) = 1;
            IMMODEL.IM_NPF(1, k) = c.coefficients;
            for (int32_t u = 1; u <= c.coefficients; ++u) IMMODEL.IM_LAG(u, k) = u - 1;
        }
        run.IDFLAG = 0;
        EXPECT_EQ(start_and_identification(run), StageNext::Next);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, c.nserie_after);
        EXPECT_EQ(RUNCTL.MAXOUT, c.maxout_after);
        EXPECT_EQ(deletions(), c.lines);
    }
}

// The deletion lines: two empty records, then the code's text with the name in its
// 22-character field (B5 cut at its last non-blank); B11 and B17 start in column 1. A name
// that holds markup is escaped on the HTML page.
TEST_F(StartStageTest, DeletionLines) {
    struct Case {
        int32_t code;
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {1, "FIXED_EFF_M3", " (B1>DELETING " + field("FIXED_EFF_M3") + "   NOT-SIGNIFICANT"},
        {2, "ABCDE", " (B2>DELETING INPUT SERIES " + field("ABCDE")},
        {5, "ABCDE", " (B5>DELETING INPUT SERIES ABCDE DUE TO A PAUCITY OF OBSERVATIONS. "},
        {11, "X", "(B11>DELETING OFFENDING SERIES(B)" + field("X")},
        {14, "X", " (B14>DELETING DETERMINISTIC SERIES(E) " + field("X")},
        {17, "X", "(B17>DELETING OFFENDING SERIES(G)" + field("X")},
        {9, "X", ""},  // no such row
    };
    for (const Case& c : cases) EXPECT_EQ(deletion_text(c.code, c.name), c.text) << c.code;

    write_deletion_line(2, "A<B");
    write_deletion_line(2, "C");
    io_close(14);
    const std::vector<std::string> expected = {"", "", " (B2>DELETING INPUT SERIES A&lt;B" + std::string(19, ' '),
                                               "", "", " (B2>DELETING INPUT SERIES " + field("C")};
    EXPECT_EQ(file_lines(file("DETAILS.HTM")), expected);
}

// The output's identification through the stage's own layout of the work area: 52 weekly
// values of an AR(1) with phi 0.7, one year and 51 lags. The order search's part of the area
// holds the whole pattern (the autocovariances of lags 0..51) and its own work after it, so
// the search runs and chooses an autoregression of order 2 instead of leaving the default
// AR(1) 0.1.
TEST_F(StartStageTest, ShortWeeklySeriesIdentifiedWithItsWholePattern) {
    uint64_t seed = 3;  // a 64-bit linear congruential sequence and Box-Muller deviates
    const auto uniform = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(seed >> 11) + 0.5) / 9007199254740992.0;
    };
    std::vector<double> y(52);
    double u = 0.0;
    for (double& v : y) {
        const double u1 = uniform(), u2 = uniform();
        u = 0.7 * u + std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
        v = 100.0 + u;
    }
    data(52, 1, 52, [&](int32_t t, int32_t) { return y[t - 1]; });
    RunctlRecord& r = RUNCTL;
    r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 0;
    r.IDSUF = 0;  // identification without the early detection
    NLAGS = 51;
    NEFF = 52;
    ZCRIT = static_cast<double>(1.96f);
    EXPECT_EQ(start_and_identification(run), StageNext::Next);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(NSTGID, 1);
    EXPECT_EQ(IDFWORK.INVWTZ, 52);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_ND(1), 0);
    ASSERT_EQ(m.IM_NF(1, 1), 1);
    EXPECT_EQ(m.IM_NF(2, 1), 0);
    ASSERT_EQ(m.IM_NPF(1, 1), 2);
    EXPECT_EQ(m.IM_LAG(1, 1), 1);
    EXPECT_EQ(m.IM_LAG(2, 1), 2);
    EXPECT_NEAR(m.IM_PAR(1, 1), 0.8114, 5e-5);
    EXPECT_NEAR(m.IM_PAR(2, 1), -0.0837, 5e-5);
    // The area declared: the search's two parts of max(52, 53, 105) values, then R, SE, PACF
    // and ACOV of 53 values each and 104 values of the partial autocorrelations' work.
    EXPECT_EQ(rwork_extent(), 2 * 105 + 4 * 53 + 104);
}

}  // namespace
}  // namespace qbx
