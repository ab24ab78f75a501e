// The input screening's rules on prepared values and records: the score and delay of a
// candidate from its first correlations, the ranks (ties and a row of zeros included), the
// number of inputs that go, the deletion itself with an input protected by "CONSTRAN.KVP" and
// the future-values file written again for the inputs that stay, and the state the screening
// leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "input/datafile.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "search/input_screening.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

FVec<const double> view(const std::vector<double>& v) { return {v.data(), static_cast<long>(v.size())}; }

// The score is the largest correlation in magnitude over the lags handed in (only those: a
// larger one beyond them counts for nothing), its lag the delay; of equal largest values the
// earliest counts, and a row without any correlation scores 0 at delay 0. A signed maximum, a
// later tie or a lag read past the count moves the score or the delay.
TEST(InputScreeningRules, ScoreAndDelayOfOneInput) {
    struct Case {
        std::vector<double> ccf;
        int32_t kp;
        double score;
        int32_t delay;
    };
    const Case cases[] = {
        {{0.10, -0.52, 0.31, 0.20}, 4, 0.52, 1},
        {{0.05, 0.12, -0.40, 0.40}, 4, 0.40, 2},
        {{0.0, 0.0, 0.0, 0.0}, 4, 0.0, 0},
        {{0.10, 0.20, 0.15, 0.05, 0.90, 0.95, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 4, 0.20, 1},
        {{-0.30, 0.90}, 1, 0.30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccf.size());
        const ScreeningScore s = screening_score(view(c.ccf), c.kp);
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(s.delay, c.delay);
    }
}

// Every input gets a rank of its own, 1 the weakest: equal scores (the two zero rows, the two
// of 0.3) take consecutive ranks in series order, so that no input is left without a rank and
// a deletion count of 3 removes exactly three inputs.
TEST(InputScreeningRules, EveryInputHasARankOfItsOwn) {
    const std::vector<double> score = {0.3, 0.0, 0.3, 0.0, 0.2, 0.5};
    std::vector<int32_t> rank(score.size(), -1);
    screening_ranks(view(score), 6, FVec<int32_t>(rank.data(), 6));
    EXPECT_EQ(rank, (std::vector<int32_t>{4, 1, 5, 2, 3, 6}));
}

// D = int(NSERIE - 0.7 NOB), truncated towards zero: 30 inputs on 30 observations lose 10, 10
// on 10 lose 4, 60 on 50 lose 26, and a data set with room for its inputs loses none (D at or
// below 0). Rounding the product up, or counting the inputs without the output, moves D.
TEST(InputScreeningRules, HowManyInputsGo) {
    struct Case {
        int32_t nserie, nob, d;
    };
    for (const Case& c : {Case{31, 30, 10}, Case{11, 10, 4}, Case{61, 50, 26}, Case{22, 30, 1}, Case{20, 30, -1}}) {
        EXPECT_EQ(screening_deletions(c.nserie, c.nob), c.d) << c.nserie << " " << c.nob;
    }
}

class InputScreeningDeletion : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
    }
};

// Five inputs on 10 observations, three future values each for the inputs of type 1 and 2
// (the file lists their blocks in another order than the data set, plus one of a series that
// is not there). Ranks 2, 5, 1, 4, 3 with D = 3 delete X03, X05 and X01, but with the switch on
// X01 is protected by its record in "CONSTRAN.KVP" (the record "X0", a leading part of its
// name, protects nothing): X01, X02 and X04 stay, in that order, each with its history, its
// future rows and its model slot, and the file holds the blocks of X01 and X04 as they were
// written (X02 is stochastic and has none) and nothing else. Without the switch X01 goes as well. Deleting
// upwards, by position after a shift, or rewriting the blocks by position would keep or drop
// other inputs or hand one input another's values.
TEST_F(InputScreeningDeletion, WeakestGoUnlessProtectedAndFutureValuesFollowByName) {
    struct Case {
        int32_t constran;
        std::vector<int32_t> kept;  // the original slots that stay, the output's included
    };
    for (const Case& c : {Case{1, {1, 2, 4, 6}}, Case{0, {2, 4, 6}}}) {
        SCOPED_TRACE(c.constran);
        SetUp();
        DatsetRecord& d = DATSET;
        const int32_t nob = 10;
        d.NOB = nob;
        d.NSERIE = 6;
        d.NF = 3;
        d.IWNU = 3;
        FUTVAL.IWNU0 = 3;
        d.IPERD = 12;
        const int32_t types[] = {1, 0, 2, 2, 2, 0};
        for (int32_t k = 1; k <= 6; ++k) {
            d.SERNAM(k) = k < 6 ? "X0" + std::to_string(k) : std::string("SALES");
            SERNAM2(k) = d.SERNAM(k);
            d.ITYPE(k) = types[k - 1];
            d.ISERNO(k) = k;
            for (int32_t t = 1; t <= nob; ++t)
                DATVAL.XRAW(static_cast<long>(k - 1) * nob + t) = DATVAL.X(t, k) = 10.0 * k + t;
            IMMODEL.IM_NF(2, k) = k < 6 ? 1 : 0;
            IMMODEL.IM_NPF(1, k) = 1;
            IMMODEL.IM_LAG(1, k) = k;
            IMMODEL.IM_PAR(1, k) = 0.1;
        }
        d.ITYPE(0) = 5;
        d.ISERNO(0) = 6;
        write_file(file("DATAYOU.123"),
                   "X05\n 51.\n 52.\n 53.\nX04\n 41.\n 42.\n 43.\nOLD\n 1.\n 2.\n 3.\nX03\n 31.\n 32.\n 33.\n"
                   "X01\n 11.\n 12.\n 13.\n");
        write_file(file("CONSTRAN.KVP"), "X0\nX01\n");
        ITRIGGER(SW_CONSTRAN) = c.constran;

        const std::vector<int32_t> rank = {2, 5, 1, 4, 3};
        delete_weakest_inputs(FVec<const int32_t>(rank.data(), 5), 3);
        ASSERT_EQ(IER, 0);
        const int32_t n = static_cast<int32_t>(c.kept.size());
        ASSERT_EQ(d.NSERIE, n);
        std::vector<std::string> expected;
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t o = c.kept[static_cast<std::size_t>(k - 1)];
            SCOPED_TRACE(k);
            EXPECT_EQ(d.SERNAM(k).trim(), k < n ? "X0" + std::to_string(o) : std::string("SALES"));
            EXPECT_EQ(d.ITYPE(k), types[o - 1]);
            EXPECT_EQ(DATVAL.XRAW(static_cast<long>(k - 1) * nob + nob), 10.0 * o + nob);
            EXPECT_EQ(IMMODEL.IM_LAG(1, k), o);
            if (k == n || types[o - 1] == 0) continue;
            expected.push_back("X0" + std::to_string(o));
            for (int32_t i = 1; i <= 3; ++i) {
                EXPECT_EQ(DATVAL.X(nob + i, k), 10.0 * o + i);
                expected.push_back(" " + std::to_string(10 * o + i) + ".");
            }
        }
        std::vector<std::string> rewritten = file_lines(file("DATAYOU.123"));
        ASSERT_EQ(rewritten.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(rewritten[i].substr(0, rewritten[i].find_last_not_of(' ') + 1), expected[i]);
    }
}

class InputScreeningRun : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        HOSTARGS.OBJECTIVES = objectives;
        HOSTARGS.DATAPROP = dataprop;
        MODE = 2;
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.MAXOUT = 7;
    }
    // Eight inputs of the given types on 8 monthly observations, the output last, with the
    // data file written from them.
    void load(const std::vector<int32_t>& types) {
        DatsetRecord& d = DATSET;
        d.NSERIE = 9;
        d.NOB = 8;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.NF = 4;
        for (int32_t k = 1; k <= 9; ++k) {
            d.SERNAM(k) = k < 9 ? "IN" + std::to_string(k) : std::string("SALES");
            d.ITYPE(k) = k < 9 ? types[static_cast<std::size_t>(k - 1)] : 0;
            d.ISERNO(k) = k;
            for (int32_t t = 1; t <= 8; ++t)
                DATVAL.XRAW(static_cast<long>(k - 1) * 8 + t) = DATVAL.X(t, k) = 20.0 + k * std::sin(0.9 * t * k) + t;
        }
        d.ITYPE(0) = 8;
        d.ISERNO(0) = 9;
        MAKD(0);
        ASSERT_EQ(IER, 0);
    }
    int16_t objectives[3] = {0, 0, 0};
    int16_t dataprop[8] = {9, 12, 2020, 1, 8, 0, 0, 4};
};

// The screening switches simulation off and rolling passes off for the rest of the call: with
// "ROLLING.KVP" on and "NOSIM.KVP" off at entry, NOSIM is on and ROLLING off afterwards (with
// regression inputs alone nothing is screened and both stay as they were). The run settings
// come back (automatic identification among them, so the retained inputs are identified
// again) and the forecast count; a regression input is screened as a stochastic one but keeps
// its type. Eight inputs on 8 observations lose int(9 - 5.6) = 3. With regression inputs alone
// nothing is screened, but the baseline models' work files still go.
TEST_F(InputScreeningRun, SwitchesAndSettingsComeBack) {
    struct Case {
        std::vector<int32_t> types;
        int32_t nserie;
    };
    for (const Case& c : {Case{{1, 2, 0, 2, 2, 0, 2, 2}, 6}, Case{{1, 1, 1, 1, 1, 1, 1, 1}, 9}}) {
        SCOPED_TRACE(c.nserie);
        SetUp();
        for (const char* f : {"STARTMOD.123", "KITCSNK2.TXT"}) std::filesystem::remove(file(f));
        load(c.types);
        write_file(file("PW001.123"), "left by an earlier pass\n");
        ITRIGGER(SW_ROLLING) = 1;
        ITRIGGER(SW_NOSIM) = 0;
        KITCHSNK();
        ASSERT_EQ(IER, 0);
        const bool screened = c.nserie < 9;
        EXPECT_EQ(ITRIGGER(SW_ROLLING), screened ? 0 : 1);
        EXPECT_EQ(ITRIGGER(SW_NOSIM), screened ? 1 : 0);
        EXPECT_EQ(RUNCTL.ITFID, 1);
        EXPECT_EQ(RUNCTL.MAXOUT, 7);
        EXPECT_EQ(DATSET.NF, 4);
        EXPECT_FALSE(std::filesystem::exists(file("PW001.123")));
        ASSERT_EQ(DATSET.NSERIE, c.nserie);
        for (const char* f : {"STARTMOD.123", "KITCSNK2.TXT"})
            EXPECT_EQ(std::filesystem::exists(file(f)), c.nserie < 9) << f;
        for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
            const int32_t original = std::stoi(std::string(DATSET.SERNAM(k).trim().substr(2)));
            EXPECT_EQ(DATSET.ITYPE(k), c.types[static_cast<std::size_t>(original - 1)]) << k;
        }
    }
}

}  // namespace
}  // namespace qbx
