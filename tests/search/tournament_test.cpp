// The candidate tournament, run on prepared records in a fresh working directory with a
// recording stand-in for the candidate run: which candidates run with which detection
// settings, when the loop ends early, which candidate can never win, and the settings and the
// start model the final run gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/units.h"
#include "run/records.h"
#include "search/output_run.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;

// What one run saw when it started.
struct Seen {
    int32_t icand, idsuf, iearly, itrend, idefrun;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{cand " << s.icand << " idsuf " << s.idsuf << " early " << s.iearly << " trend " << s.itrend
             << " trial " << s.idefrun << "}";
}

class TournamentTest : public EngineTest {
protected:
    // A monthly data set of 48 observations from January 2020: the output series last, the
    // inputs before it with the given names and types; detection of every kind allowed, local
    // trends on.
    void prepare(const std::string& output, const std::vector<std::pair<std::string, int32_t>>& inputs = {}) {
        DatsetRecord& d = DATSET;
        const int32_t ns = static_cast<int32_t>(inputs.size()) + 1;
        d.NSERIE = ns;
        d.NOB = d.NOBIMP = 48;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.NF = 6;
        d.ISERNO(0) = ns;
        d.ITYPE(0) = ns - 1;
        for (int32_t k = 1; k <= ns; ++k) {
            d.ISERNO(k) = k;
            d.ITYPE(k) = k < ns ? inputs[k - 1].second : 0;
            d.SERNAM(k) = k < ns ? inputs[k - 1].first : output;
            for (int32_t t = 1; t <= d.NOB; ++t) {
                const double v = 100.0 + 10.0 * k + t % 7;
                DATVAL.X(t, k) = v;
                DATVAL.XRAW((k - 1) * d.NOB + t) = v;
            }
        }
        RunctlRecord& r = RUNCTL;
        r.IDEFRUN = 1;
        r.IDSUF = 1;
        r.MAXOUT = 10;
        r.IPULSE = r.ISTEP = r.ISPULS = 1;
        r.ITREND = 1;
        r.NST = 7;
        r.IEST = 1;
        r.IFORE = 1;
        r.INEC = 1;
        MODE = 2;
        CHOWRES.IBREAK = 1;
        entry.NF = entry.NF2 = 6;
        entry.IFORE = 1;
        entry.NSERIE = ns;
        entry.ITREND0 = r.ITREND;
    }

    // Runs the tournament; act, when given, acts for the run it is handed after its settings
    // were recorded (as a candidate run would: a failure, added series), then the run leaves a
    // fit.
    std::vector<Seen> run(const std::function<void(const Seen&)>& act = {}) {
        std::vector<Seen> seen;
        candidate_tournament(entry, HostVec<int16_t>(modelp, QBX_MODELP_LEN), [&](HostVec<int16_t>) {
            const RunctlRecord& r = RUNCTL;
            seen.push_back({TOURNEY.ICAND, r.IDSUF, r.IEARLY, r.ITREND, r.IDEFRUN});
            if (act) act(seen.back());
            RSQOUT.VARRES = 1.0;
            RSQOUT.ASOS = 40.0;
        });
        return seen;
    }

    // The records as in a fresh library, in this test's working directory.
    void fresh() {
        reset_all_records();
        io_set_workdir(dir.path());
    }

    RunEntry entry;
    int16_t modelp[QBX_MODELP_LEN] = {};
};

// The candidates of the table, and the final run after them (candidate 0, out of the trial).
TEST_F(TournamentTest, CandidatesByTheShapeOfTheDataSet) {
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::pair<std::string, int32_t>> inputs;
        std::vector<int32_t> candidates;
    } cases[] = {
        {"one series", "SALES", {}, {1, 2, 3, 4, 5}},
        {"one series named Close", "Close", {}, {1, 2, 3, 4, 5}},
        {"an input", "SALES", {{"PRICE", 0}}, {1, 2, 3, 4}},
        {"an input of type 1", "SALES", {{"PRICE", 1}}, {1, 3, 4}},
        {"output named Close", "Close_EU", {{"PRICE", 0}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        prepare(c.output, c.inputs);
        const std::vector<Seen> seen = run();
        ASSERT_EQ(seen.size(), c.candidates.size() + 1);
        for (std::size_t i = 0; i < c.candidates.size(); ++i) EXPECT_EQ(seen[i].icand, c.candidates[i]);
        EXPECT_EQ(seen.back().icand, 0);
        EXPECT_EQ(seen.back().idefrun, 0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(FBLIM, 9.0);
    }
}

// The detection settings of each candidate of a one-series run, with local trends as set up
// and without; candidate 1 runs without any detection.
TEST_F(TournamentTest, CandidateSettings) {
    for (int32_t trend0 : {1, 0}) {
        SCOPED_TRACE(trend0);
        fresh();
        prepare("SALES");
        RUNCTL.ITREND = entry.ITREND0 = trend0;
        const std::vector<Seen> seen = run();
        ASSERT_EQ(seen.size(), 6u);
        const int32_t t = trend0;
        EXPECT_EQ(seen[0], (Seen{1, 0, 0, 0, 1}));
        EXPECT_EQ(seen[1], (Seen{2, 1, 1, 0, 1}));
        EXPECT_EQ(seen[2], (Seen{3, 1, 0, 0, 1}));
        EXPECT_EQ(seen[3], (Seen{4, 1, 1, t, 1}));
        EXPECT_EQ(seen[4], (Seen{5, 1, 0, t, 1}));
    }
}

// No detection wanted: no candidate runs, the final run has no detection and the unit-root
// bound stays off; the user's stop file ends the tournament before any run.
TEST_F(TournamentTest, NoLoopAndUserStop) {
    prepare("SALES");
    RUNCTL.IDSUF = 0;
    std::vector<Seen> seen = run();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icand, 0);
    EXPECT_EQ(seen[0].idsuf, 0);
    EXPECT_EQ(FBLIM, 0.0);
    EXPECT_EQ(TOURNEY.WINFLD.str(), " 1");

    fresh();
    prepare("SALES");
    testing::write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    seen = run();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(IER, 21);
}

// An almost perfect fit ends the loop: no later candidate runs, the final run follows.
TEST_F(TournamentTest, PerfectFitEndsTheLoop) {
    prepare("SALES");
    const std::vector<Seen> seen = run([](const Seen& s) { RSQOUT.R = s.icand == 2 ? 0.9999995 : 0.5; });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].icand, 2);
    EXPECT_EQ(seen[2].icand, 0);
}

// A candidate with early detection that found three interventions dated in the last six
// observations is disqualified: never recorded, its sum of squares 1e120. With the same
// interventions dated earlier it is the recorded winner (candidate 1 failed).
TEST_F(TournamentTest, LateEarlyInterventionsDisqualify) {
    for (bool late : {true, false}) {
        SCOPED_TRACE(late);
        fresh();
        prepare("SALES", {{"PRICE", 0}});
        double asos_after_2 = 0.0;
        run([&](const Seen& s) {
            if (s.icand == 1) IER = 5;
            if (s.icand == 2) {
                DatsetRecord& d = DATSET;
                const char* names[] = {late ? "I~P00043" : "I~P00010", late ? "I~L00046" : "I~L00011",
                                       late ? "I~P00048" : "I~P00012"};
                for (int32_t k = 0; k < 3; ++k) d.SERNAM(2 + k) = names[k];
                d.SERNAM(5) = "SALES";
                d.NSERIE = 5;
            }
            if (s.icand == 3) asos_after_2 = RSQOUT.ASOS;
        });
        EXPECT_EQ(TOURNEY.WINFLD.str(), late ? " 3" : " 2");
        EXPECT_EQ(asos_after_2, late ? 1e120 : 40.0);
    }
}

// Every run identifies with the output's own baseline model in the output's slot of the
// prewhitening store (for a trending output a lag-1 difference, which identification adopts for
// the output), also after a candidate whose detection put an intervention in that slot: the
// later candidates and the final run, on the restored data set, must not lose the output's
// differencing.
TEST_F(TournamentTest, OutputBaselineModelSurvivesACandidatesInterventions) {
    prepare("SALES", {{"PRICE", 0}});
    for (int32_t t = 1; t <= DATSET.NOB; ++t) {
        const double v = 100.0 + 2.0 * t + t % 7;
        DATVAL.X(t, 2) = v;
        DATVAL.XRAW(DATSET.NOB + t) = v;
    }
    std::vector<std::pair<int32_t, int32_t>> seen;  // IP_ND and the first IP_DLAG of slot NSERIE
    run([&](const Seen& s) {
        const int32_t ns = DATSET.NSERIE;
        seen.emplace_back(IPMODEL.IP_ND(ns), IPMODEL.IP_DLAG(1, ns));
        if (s.icand != 2) return;
        // Detection adds a pulse in front of the output: slot 2 is now the pulse's.
        DatsetRecord& d = DATSET;
        d.SERNAM(2) = "I~P00043SALES";
        d.ITYPE(2) = 1;
        d.SERNAM(3) = "SALES";
        d.NSERIE = 3;
        IPMODEL.IP_ND(2) = 0;
        IPMODEL.IP_DLAG(1, 2) = 0;
    });
    ASSERT_EQ(seen.size(), 5u);  // candidates 1-4 and the final run
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], std::make_pair(1, 1));
    }
}

// With the trace file open each candidate is traced to a file of its own, closed after the
// candidate on every road (a disqualified one too); the call's trace file and depth come back.
TEST_F(TournamentTest, CandidateTraceFiles) {
    prepare("SALES", {{"PRICE", 0}});
    KVPOPEN(18, "SNOOPOUT.TXT");
    UNITS.ISNOOP = 18;
    const int32_t depth = TRACESTK.ITDEP;
    run([&](const Seen& s) {
        if (s.icand == 2) {
            DatsetRecord& d = DATSET;
            d.SERNAM(2) = "I~P00043";
            d.SERNAM(3) = "I~L00046";
            d.SERNAM(4) = "I~P00048";
            d.SERNAM(5) = "SALES";
            d.NSERIE = 5;
        }
    });
    EXPECT_EQ(UNITS.ISNOOP, 18);
    EXPECT_EQ(TRACESTK.ITDEP, depth);
    for (const char* f : {"TEMP001.PTH", "TEMP002.PTH", "TEMP004.PTH"}) {
        EXPECT_TRUE(std::filesystem::exists(file(f))) << f;
        EXPECT_EQ(io_unit_of(f), 0) << f;
    }
    EXPECT_NE(testing::read_file(file("TEMP002.PTH")).find("   2PRM0 411"), std::string::npos);
    io_close_all();
    // The call's own trace holds the baseline pass's model prints, never a candidate's.
    EXPECT_EQ(testing::read_file(file("SNOOPOUT.TXT")).find("PRM0 411"), std::string::npos);
}

// The bound of the unit-root repair is set by a candidate loop and lasts the call: the
// set-up's clear of the tournament state keeps it, a new call starts without it.
TEST_F(TournamentTest, UnitRootBoundLastsTheCall) {
    prepare("SALES");
    run();
    EXPECT_EQ(FBLIM, 9.0);
    TOURNEY.reset();
    EXPECT_EQ(FBLIM, 9.0);
    fresh();
    EXPECT_EQ(FBLIM, 0.0);
}

// The final run rewrites the data file; when that fails the run ends with the error instead
// of modelling a data set the file does not hold.
TEST_F(TournamentTest, DataFileFailureEndsTheFinalRun) {
    prepare("SALES");
    std::filesystem::create_directories(file("FAST.DAT/held"));
    const std::vector<Seen> seen = run();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.back().icand, 5);
    EXPECT_NE(IER, 0);
}

// The final run takes the recorded winner's settings (here the first candidate that did not
// fail); candidate 1 as the winner means no detection at all.
TEST_F(TournamentTest, FinalRunTakesTheWinnersSettings) {
    struct Case {
        int32_t winner;
        Seen final_run;
        int32_t ipulse;
    } cases[] = {
        {1, {0, 0, 0, 0, 0}, 0},
        {2, {0, 1, 1, 0, 0}, 1},
        {3, {0, 1, 0, 0, 0}, 1},
        {4, {0, 1, 1, 1, 0}, 1},
        {5, {0, 1, 0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winner);
        fresh();
        prepare("SALES");
        const std::vector<Seen> seen = run([&](const Seen& s) {
            if (s.icand != 0 && s.icand < c.winner) IER = 5;
        });
        EXPECT_EQ(TOURNEY.IWIN, c.winner);
        EXPECT_EQ(seen.back(), c.final_run);
        EXPECT_EQ(RUNCTL.IPULSE, c.ipulse);
        EXPECT_EQ(RUNCTL.IFORE, 1);
    }
}

// When every candidate fails, the final run starts from a plain model: the constant at the
// mean, each input one gain of 0.1, a distributed-lag input its start polynomial (the weights'
// starts those of an output near 100 and inputs near 1, in the data's units).
TEST_F(TournamentTest, NoCandidateRecordedGivesThePlainStartModel) {
    prepare("SALES", {{"PRICE", 0}, {"DYN_03", 0}});
    double mean = 0.0;
    for (int32_t t = 1; t <= 48; ++t) mean += DATVAL.X(t, 3);
    mean /= 48;
    run([&](const Seen& s) {
        if (s.icand != 0) {
            IER = 5;
            return;
        }
        EXPECT_EQ(RUNCTL.IEARLY, 0);
        EXPECT_EQ(RUNCTL.IARBND, 1);
    });
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(TOURNEY.WINREC, 0);
    EXPECT_EQ(m.ICONST, 1);
    EXPECT_NEAR(m.CONVAL, mean, 1e-12);
    EXPECT_EQ(m.IM_NF(2, 1), 1);
    EXPECT_EQ(m.IM_NPF(1, 1), 1);
    EXPECT_EQ(m.IM_LAG(1, 1), 0);
    EXPECT_EQ(m.IM_PAR(1, 1), static_cast<double>(0.1f) * input_coefficient_units(1));
    EXPECT_EQ(m.IM_NPF(1, 2), 4);
    EXPECT_EQ(m.IM_LAG(4, 2), 3);
    EXPECT_FLOAT_EQ(static_cast<float>(m.IM_PAR(4, 2) / input_coefficient_units(2)), 0.05f);
    EXPECT_EQ(m.IM_NF(1, 3) + m.IM_NF(2, 3) + m.IM_ND(3), 0);
}

}  // namespace
}  // namespace qbx
