// The lead search of event inputs: the trial count and the windows of the inputs, the scores
// that never compete, the stretched rows after the search, and whole searches on prepared
// daily data (a planted lead found, the rows and files left behind, the roads that search
// nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "foundation/build_flavour.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "model/model.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "search/lead_search.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::read_file;
using testing::write_file;

class LeadSearchTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        RunctlRecord& r = RUNCTL;
        r.IEST = 1;
        r.IEST2 = 1;
        r.MAXLED = 2;
        r.MAXIT = 20;
        r.PCTSS = 1e-10;
        r.PCTPAR = 1e-10;
        CRITVALS.CRITT = 2.0;
        MAXLAG = 12;
        DATSET.IPERD = 7;
    }

    // A data set of NOB history rows and NF future rows: the inputs (name, type, values over
    // NOB + NF rows), then the output "__010412" (NOB values); "FAST.DAT" written.
    struct Input {
        std::string name;
        int32_t type;
        std::vector<double> x;
    };
    static void data_set(int32_t nob, int32_t nf, const std::vector<Input>& inputs, const std::vector<double>& y) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.NSERIE = static_cast<int32_t>(inputs.size()) + 1;
        d.ITYPE(0) = d.NSERIE - 1;
        for (int32_t k = 1; k < d.NSERIE; ++k) {
            const Input& in = inputs[static_cast<std::size_t>(k - 1)];
            set_generated_slot(k, in.name, in.type, 0.1);
            for (int32_t t = 1; t <= nob + nf; ++t) DATVAL.X(t, k) = in.x[static_cast<std::size_t>(t - 1)];
        }
        const int32_t ns = d.NSERIE;
        d.SERNAM(ns) = "__010412";
        d.ITYPE(ns) = 0;
        clear_model_slot(ns);
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, ns) = y[static_cast<std::size_t>(t - 1)];
        for (int32_t k = 0; k <= ns; ++k) d.ISERNO(k) = k == 0 ? ns : k;
        for (int32_t k = 1; k <= ns; ++k) SERNAM2(k) = d.SERNAM(k);
        rebuild_xraw();
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 1.0;
        NPAZ(0);
        MAKD(0);
        ASSERT_EQ(IER, 0);
    }

    // Uniform noise in [-1, 1) from a fixed generator.
    static std::vector<double> noise(int32_t n, uint32_t seed) {
        std::mt19937 g(seed);
        std::vector<double> v;
        for (int32_t t = 1; t <= n; ++t) v.push_back(static_cast<double>(g() % 2000u) / 1000.0 - 1.0);
        return v;
    }
    // An event every EVERY rows from FIRST on, over N rows.
    static std::vector<double> events(int32_t n, int32_t first, int32_t every) {
        std::vector<double> v(static_cast<std::size_t>(n), 0.0);
        for (int32_t t = first; t <= n; t += every) v[static_cast<std::size_t>(t - 1)] = 1.0;
        return v;
    }
    // The output 50 + EFFECT x(t + LEAD) + 2 w(t) + noise, with W a plain input.
    static std::vector<double> output(const std::vector<double>& x, const std::vector<double>& w, int32_t nob,
                                      double effect, int32_t lead) {
        const std::vector<double> e = noise(nob, 3u);
        std::vector<double> y;
        for (int32_t t = 1; t <= nob; ++t)
            y.push_back(50.0 + effect * x[static_cast<std::size_t>(t + lead - 1)] + 2.0 * w[static_cast<std::size_t>(t - 1)] +
                        e[static_cast<std::size_t>(t - 1)]);
        return y;
    }
    std::string led() const { return read_file(file("__010412.LED")); }
};

// ---- The parts of a trial ----

// An input with fewer than three events gets the lead-0 trial only; the earlier build tries
// every lead of it.
TEST(LeadTrials, FewerThanThreeEventsGetTheLeadZeroTrialOnly) {
    const struct {
        std::vector<double> x;
        int32_t L, trials, trials_earlier;
    } cases[] = {
        {{0, 1, 0, 1, 0, 0}, 2, 1, 3},
        {{0, 1, 0, 1, 0, 1}, 2, 3, 3},
        {{0, 1, 0, 1, 0, 1}, 0, 1, 1},
        {{-1, 0, 2e-6, 0, 0, 0}, 3, 1, 4},    // two values beyond 1e-6
        {{-1, 1e-6, 2e-6, 0, 0, 9}, 1, 1, 2},  // 1e-6 itself does not count; row 6 is outside N
    };
    for (const auto& c : cases) {
        const int32_t n = c.x.size() == 6 && c.x[5] == 9 ? 5 : 6;
        EXPECT_EQ(lead_trial_count(c.L, FVec<const double>(c.x.data(), static_cast<long>(c.x.size())), n),
                  kEarlierBuild ? c.trials_earlier : c.trials);
    }
}

// Only a trial that was estimated and accepted competes: the fixed scores of rejected and
// unjudgeable trials never do, however they compare with the running minimum.
TEST(LeadTrials, FixedScoresNeverCompete) {
    const struct {
        double c;
        bool scored;
    } cases[] = {
        {1e30, false}, {static_cast<double>(99999.99f), false}, {1e100, false}, {NAN, false},
        {-99999.0, true},  // zero residual variance: a perfect fit is a score
        {99999.98, true},  {1234.5, true},  {-40.0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(lead_trial_scored(c.c), c.scored) << c.c;
}

// The windows of a trial: lead + 1, the daily holiday extras, two more for an event input of
// a small data set, one for a plain input, the caps by the observations per input and MAXLAG.
TEST_F(LeadSearchTest, TrialWindowsFollowTheNameTypeAndSizeRules) {
    const struct {
        const char* name;
        int32_t type, inputs, lead, n, maxlag;
        int32_t window, carried, maxlag_after;
    } cases[] = {
        {"HOL_A", 3, 6, 2, 400, 12, 3, 2, 12},
        {"CHRISTMAS", 3, 6, 0, 400, 12, 4, 0, 12},   // lead + 1 + 3 before the caps
        {"XMAS_EVE", 3, 6, 1, 400, 12, 5, 1, 12},
        {"goodfriday", 3, 6, 0, 400, 12, 4, 0, 12},
        {"New_Year", 3, 6, 0, 400, 12, 3, 0, 12},
        {"HOL_A", 3, 3, 1, 400, 12, 4, 1, 12},       // at most five series: two more
        {"PLAIN", 1, 6, 2, 400, 12, 1, 0, 12},        // a plain input: window 1, lead 0
        {"NYD_2020", 3, 6, 2, 400, 12, 1, 0, 12},     // "NYD": lead 0
        {"CHRISTMAS", 3, 6, 0, 400, 1, 2, 0, 1},     // MAXLAG + 1 + lead
        {"CHRISTMAS", 3, 6, 1, 50, 12, 3, 1, 12},    // r = 8: above int(2.4) becomes 2 + 1
        {"CHRISTMAS", 3, 6, 1, 20, 12, 1, 1, 1},     // r = 3: above int(0.9) becomes 1; MAXLAG 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " lead " + std::to_string(c.lead) + " n " + std::to_string(c.n));
        std::vector<Input> inputs;
        inputs.push_back({c.name, c.type, events(c.n + 10, 2, 9)});
        for (int32_t j = 2; j <= c.inputs; ++j) inputs.push_back({"W" + std::to_string(j), 1, events(c.n + 10, j, 5)});
        data_set(c.n, 10, inputs, noise(c.n, 5u));
        MAXLAG = c.maxlag;
        int32_t lead = c.lead;
        const int32_t w = lead_window(1, lead, c.n);
        EXPECT_EQ(lead, c.carried);
        EXPECT_EQ(MAXLAG, c.maxlag_after);
        EXPECT_EQ(w, c.window);
    }
}

// An input with fewer than three events in the shortened sample gets a window of 1.
TEST_F(LeadSearchTest, AnInputWithFewEventsGetsOneCoefficient) {
    std::vector<double> x(110, 0.0);
    x[9] = x[59] = 1.0;
    data_set(100, 10, {{"HOL_A", 3, x}, {"W", 1, events(110, 1, 3)}}, noise(100, 3u));
    int32_t lead = 2;
    EXPECT_EQ(lead_window(1, lead, 100), 1);
    EXPECT_EQ(lead, 2);
}

// After the final estimation the rows past the shortened sample of a shifted input take the
// rows a lead further on, the input's future rows among them, so no event stands twice; inputs
// without a lead, plain inputs and fixed-effect inputs keep their rows.
TEST_F(LeadSearchTest, StretchedRowsComeFromTheFutureRows) {
    std::vector<double> a(14), b(14), f(14), p(14);
    for (int32_t t = 1; t <= 14; ++t) {
        a[static_cast<std::size_t>(t - 1)] = t;
        b[static_cast<std::size_t>(t - 1)] = 100 + t;
        f[static_cast<std::size_t>(t - 1)] = 200 + t;
        p[static_cast<std::size_t>(t - 1)] = 300 + t;
    }
    data_set(10, 4, {{"HOL_A", 3, a}, {"HOL_B", 3, b}, {"FIXED_EFF_N10107", 3, f}, {"PLAIN", 1, p}},
             std::vector<double>(10, 1.0));
    IMMODEL.IM_LEAD(1) = 2;
    IMMODEL.IM_LEAD(2) = 0;
    IMMODEL.IM_LEAD(3) = 1;
    IMMODEL.IM_LEAD(4) = 1;
    // The shifted sample of 8 rows: rows 1..8 of HOL_A hold rows 3..10.
    for (int32_t t = 1; t <= 8; ++t) DATVAL.X(t, 1) = t + 2;
    fill_shifted_rows(8);
    for (int32_t t = 1; t <= 10; ++t) {
        EXPECT_EQ(DATVAL.X(t, 1), t + 2) << t;  // rows 9 and 10 from future rows 11 and 12
        EXPECT_EQ(DATVAL.X(t, 2), 100 + t) << t;
        EXPECT_EQ(DATVAL.X(t, 3), 200 + t) << t;
        EXPECT_EQ(DATVAL.X(t, 4), 300 + t) << t;
    }
}

// ---- Whole searches ----

// A daily output that rises 10 one day before each event: the search gives the event input
// lead 1 (the plain input lead 0), the model in IMMODEL carries lead + 1 coefficients at the
// chosen lead and its estimate near 10 sits at lag 0 of the shifted input; the data file and
// the backup hold the input shifted by one row over the whole history, the last row from the
// first future row; the estimation's group count IEST2 is untouched; the log is gone.
TEST_F(LeadSearchTest, FindsThePlantedLeadAndShiftsTheData) {
    const int32_t nob = 300, nf = 10;
    const std::vector<double> x = events(nob + nf, 4, 11);
    const std::vector<double> w = events(nob + nf, 2, 7);
    data_set(nob, nf, {{"HOL_A", 3, x}, {"W", 1, w}}, output(x, w, nob, 10.0, 1));
    FINDLEAD();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_LEAD(1), 1);
    EXPECT_EQ(IMMODEL.IM_LEAD(2), 0);
    EXPECT_EQ(RUNCTL.IEST2, 1);
    EXPECT_EQ(DATSET.NOB, nob);
    // Three series: the event input's window is lead + 1 + 2.
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 4);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), 10.0, 0.3);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 2), 2.0, 0.3);
    for (int32_t t = 1; t <= nob; ++t) {
        ASSERT_EQ(DATVAL.XRAW(t), x[static_cast<std::size_t>(t)]) << t;
        ASSERT_EQ(DATVAL.XRAW(nob + t), w[static_cast<std::size_t>(t - 1)]) << t;
    }
    EXPECT_EQ(x[static_cast<std::size_t>(nob)], 1.0);  // row 301 is an event: row 300 now holds it
    double sum = 0.0;
    for (int32_t t = 1; t <= nob; ++t) sum += DATVAL.XRAW(t);
    double events_after_row1 = 0.0;
    for (int32_t t = 2; t <= nob + 1; ++t) events_after_row1 += x[static_cast<std::size_t>(t - 1)];
    EXPECT_EQ(sum, events_after_row1);  // every event once
    // "FAST.DAT" holds the shifted column too: read back, row 300 of the input is 1.
    DATVAL.XRAW(nob) = -1.0;
    RDA2(0);
    EXPECT_EQ(DATVAL.XRAW(nob), 1.0);
    EXPECT_EQ(LEADSET.LEADFLAG, 1);
    EXPECT_FALSE(std::filesystem::exists(file("__010412.LED")));
}

// No trial that scores: every trial of the single input is rejected (its coefficient below
// the stepdown's critical value), so the lead stays 0, whatever the rejected trials' order.
// With the debug flag the log stays, holding every trial and the final estimation.
TEST_F(LeadSearchTest, NoScoredTrialKeepsLeadZero) {
    const int32_t nob = 200, nf = 10;
    const std::vector<double> x = events(nob + nf, 3, 13);
    const std::vector<double> none(nob + nf, 0.0);
    data_set(nob, nf, {{"HOL_A", 3, x}}, output(x, none, nob, 10.0, 2));
    CRITVALS.CRITT = 1e9;
    IDEBUG = 1;
    FINDLEAD();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_LEAD(1), 0);
    const std::string log = led();
    EXPECT_EQ(count_of(log, "LOOK AT ISW"), 4);  // leads 0, 1, 2 and the final estimation
    for (int32_t t = 1; t <= nob; ++t) ASSERT_EQ(DATVAL.XRAW(t), x[static_cast<std::size_t>(t - 1)]) << t;
}

// Two events in the history: one trial (lead 0) before the final estimation; the earlier build
// tries leads 0, 1 and 2.
TEST_F(LeadSearchTest, FewEventsAreTriedAtLeadZeroOnly) {
    const int32_t nob = 120, nf = 10;
    std::vector<double> x(nob + nf, 0.0);
    x[19] = x[79] = x[124] = 1.0;
    data_set(nob, nf, {{"HOL_A", 3, x}, {"W", 1, events(nob + nf, 2, 7)}}, noise(nob, 9u));
    IDEBUG = 1;
    FINDLEAD();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(count_of(led(), "LOOK AT ISW"), kEarlierBuild ? 4 : 2);
    EXPECT_EQ(IMMODEL.IM_LEAD(1), 0);
}

// A model of 148 parameters (147 inputs of one coefficient and the constant) is tried by the
// current build, which skips a trial from 150 parameters on, and not by the earlier build,
// which skips from 145 on: only the final estimation runs there.
TEST_F(LeadSearchTest, TrialsAreSkippedFromTheParameterLimitOn) {
    const int32_t nob = 200, nf = 5;
    std::vector<Input> inputs = {{"HOL_A", 3, events(nob + nf, 3, 9)}};
    for (int32_t k = 2; k <= 147; ++k) {
        std::vector<double> w = noise(nob + nf, static_cast<uint32_t>(k));
        inputs.push_back({"W" + std::to_string(k), 1, w});
    }
    data_set(nob, nf, inputs, noise(nob, 1u));
    ASSERT_EQ(RSQOUT.NPMOD, 148);
    RUNCTL.MAXLED = 1;
    IDEBUG = 1;
    FINDLEAD();
    EXPECT_EQ(count_of(led(), "LOOK AT ISW"), kEarlierBuild ? 1 : 3);  // two trials, then the final
}

// The trial model starts an event input's first coefficient at 0.02 raised by 0.1 x its slot
// (single precision), for an output near 100, in the output's units; the earlier build leaves
// it at 0.02. The user's stop file ends the first trial right after its set-up, so the start
// values stay in the model.
TEST_F(LeadSearchTest, EventInputsFirstStartValues) {
    const int32_t nob = 120, nf = 5;
    data_set(nob, nf,
             {{"HOL_A", 3, events(nob + nf, 3, 9)}, {"W", 1, events(nob + nf, 2, 7)}, {"HOL_B", 3, events(nob + nf, 5, 11)}},
             noise(nob, 4u));
    write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    const double units = output_units_ratio();  // the inputs are events, 0 and 1
    FINDLEAD();
    EXPECT_EQ(IER, 21);
    const struct {
        int32_t k;
        double current, earlier;
    } cases[] = {
        {1, static_cast<double>(0.02f + 0.1f), static_cast<double>(0.02f)},
        {2, static_cast<double>(0.02f), static_cast<double>(0.02f)},  // a plain input
        {3, static_cast<double>(0.02f + 0.3f), static_cast<double>(0.02f)},
    };
    for (const auto& c : cases) {
        const double want = (kEarlierBuild ? c.earlier : c.current) * units;
        EXPECT_NEAR(IMMODEL.IM_PAR(1, c.k), want, 1e-6 * want) << c.k;  // sums in single precision
    }
}

// Roads that search nothing: "NOLEAD.KVP", a lead limit of 0, no event input. Nothing is
// estimated, the data file stays as it was and the log is closed (deleted); without an event
// input the limit becomes 0.
TEST_F(LeadSearchTest, RoadsWithoutASearchLeaveTheDataAlone) {
    const struct {
        const char* what;
        bool nolead;
        int32_t maxled, type;
        int32_t maxled_after;
    } cases[] = {
        {"NOLEAD.KVP", true, 2, 3, 2},
        {"limit 0", false, 0, 3, 0},
        {"no event input", false, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t nob = 100;
        const std::vector<double> x = events(nob + 5, 2, 9);
        data_set(nob, 5, {{"HOL_A", c.type, x}}, output(x, std::vector<double>(nob, 0.0), nob, 10.0, 1));
        const std::string before = read_file(file("FAST.DAT"));
        ITRIGGER(SW_NOLEAD) = c.nolead ? 1 : 0;
        RUNCTL.MAXLED = c.maxled;
        FINDLEAD();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.MAXLED, c.maxled_after);
        EXPECT_EQ(IMMODEL.IM_LEAD(1), 0);
        EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 1);  // the generated slot as it was
        EXPECT_EQ(read_file(file("FAST.DAT")), before);
        EXPECT_FALSE(std::filesystem::exists(file("__010412.LED")));
        EXPECT_EQ(RPTPAGE.IREPU, 14);
        ITRIGGER(SW_NOLEAD) = 0;
    }
}

}  // namespace
}  // namespace qbx
