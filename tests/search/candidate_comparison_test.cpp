// The comparison of a tournament candidate with the best so far: near ties, the rescaling to
// the winner's residual count, the special cases, and the F tests at 0.20 where the parameter
// counts differ, with the p-values checked against R.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "foundation/trace.h"
#include "search/candidate_comparison.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/model.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class CandidateComparisonTest : public testing::EngineTest {};

// Every case runs with an output series of 40 values at 100 x UNITS and sums of squares and
// variances times UNITS^2: the same series in other units gets the same verdict (units of
// 1e-7 once made every sum of squares "zero", of 1e-4 every variance a perfect fit, of 1e6
// two sums of squares no longer "the same", of 1e16 the first candidate compared lose to
// the tournament's no-best marker).
// Unless a case says otherwise: ICOUNT 2, NOBWIN 0, NRES 100, best values B 100 with 3
// parameters and variance 100/97, the candidate's variance S / (NRES - NP), NOBR 50.
// p-values from R 4.x:
//   pf(1/(101/98), 1, 98, lower.tail=FALSE)    = 0.327031832112466
//   pf(3.5/(100/97), 1, 97, lower.tail=FALSE)  = 0.0684488423484991
//   pf(1.5/(100/97), 1, 97, lower.tail=FALSE)  = 0.230661178657577
//   pf(1.25/(97.5/95), 2, 95, lower.tail=FALSE) = 0.300413362040621
//   pf(2/(96/95), 2, 95, lower.tail=FALSE)     = 0.14384129004154
TEST_F(CandidateComparisonTest, VerdictsOfTheTable) {
    struct Case {
        const char* what;
        double S;
        int32_t np;
        int32_t winner;           // the flag after the call (-1: left as the caller set it)
        double p = -1.0;          // the F test's p-value, when one is made
        double B = 100.0;
        int32_t icount = 2, nobwin = 0, nres = 100, nobr = 50;
        const char* pulse = "";   // name of an input, when the model has one
        double best_after = -1.0; // best sum of squares after the call (default: S when won, else B)
        bool marker = false;      // the best is the tournament's no-best marker 1e30, in no units
    };
    const std::vector<Case> cases = {
        {"within 1 per cent: untouched", 100.5, 2, -1},
        {"rescaled to the winner's count, 20 per cent better", 80.0, 3, 1, -1.0, 120.0, 2, 100, 80, 50, "", 100.0},
        {"first trial", 500.0, 9, 1, -1.0, 100.0, 1},
        {"one fewer, smaller variance, not significant", 101.0, 2, 1, 0.327031832112466},
        {"one fewer, larger variance, significant increase", 103.5, 2, 0, 0.0684488423484991},
        {"one fewer, larger variance, slight increase", 101.5, 2, 1, 0.230661178657577},
        {"two more, not significant", 97.5, 5, 0, 0.300413362040621},
        {"two more, significant", 96.0, 5, 1, 0.14384129004154},
        {"two more without degrees of freedom", 96.0, 5, 0, -1.0, 100.0, 2, 0, 100, 0},
        {"same count, same sum of squares, a pulse input", 0.0395, 3, 1, -1.0, 0.04, 2, 0, 100, 50, "I~P00012SALES"},
        {"same count, same sum of squares, a level shift", 0.0395, 3, 0, -1.0, 0.04, 2, 0, 100, 50, "I~L00012SALES"},
        {"more sum of squares and one parameter more", 120.0, 4, 0},
        // A series in large units: a best above 1e29 is a best all the same (its parameter
        // count is not replaced by the no-best marker 100).
        {"large units: more sum of squares, same count", 1.2e40, 3, 0, -1.0, 1e40, 2, 100, 100},
        // No best yet (the first candidate compared after one that is not): a best of 100
        // parameters that any fit beats, whatever its units.
        {"no best yet", 500.0, 9, 1, -1.0, 100.0, 2, 0, 100, 50, "", -1.0, true},
    };
    for (const double units : {1.0, 1e-7, 1e-4, 1e6, 1e16})
    for (const Case& c : cases) {
        std::ostringstream what;
        what << c.what << ", units " << units;
        SCOPED_TRACE(what.str());
        const double sq = units * units;
        // Before the first winner (NOBWIN 0) a tournament's best is its marker: a best above
        // 1e29 without a winner's count is no case of its own.
        if (c.nobwin == 0 && !c.marker && c.B * sq > 1e29) continue;
        SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        IDEBUG = 1;
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = *c.pulse ? c.pulse : "PRICE";
        DATSET.SERNAM(2) = "SALES";
        DATSET.NOB = 40;
        for (int32_t t = 1; t <= DATSET.NOB; ++t) DATVAL.X(t, 2) = 100.0 * units * (t % 2 == 0 ? 1.1 : 0.9);
        IMMODEL.IM_PWR(2, 1) = 1.0;
        TOURNEY.ICAND = 2;
        TOURNEY.NOBWIN = c.nobwin;
        SERIESRUN.NRES = c.nres;
        DETECT.NOBR = c.nobr;
        int32_t icount = c.icount, np = c.np, bestnp = 3, flag = 7;
        double asos = c.S * sq, varres = c.S * sq / (c.nres - c.np), bestss = c.marker ? 1e30 : c.B * sq, bestvar = sq * 100.0 / 97.0;
        NASH(icount, asos, np, varres, bestss, bestnp, bestvar, DATSET.SERNAM.view(), flag);
        EXPECT_EQ(IER, 0);
        const double rescaled = (c.nobwin > 0 ? c.S * c.nobwin / c.nres : c.S) * sq;
        if (c.winner < 0) {
            EXPECT_EQ(flag, 7);
            EXPECT_EQ(asos, c.S * sq);
        } else {
            EXPECT_EQ(flag, c.winner);
            EXPECT_DOUBLE_EQ(asos, rescaled);
        }
        const double best = c.best_after >= 0 ? c.best_after * sq : (c.winner == 1 ? rescaled : c.B * sq);
        EXPECT_DOUBLE_EQ(bestss, best);
        EXPECT_EQ(bestnp, c.winner == 1 ? c.np : 3);
        EXPECT_EQ(TOURNEY.NOBWIN, c.winner == 1 ? c.nres : c.nobwin);
        io_close(UNITS.LOGU);
        const std::string log = testing::read_file(file("QUORBEX.TXT"));
        const auto at = log.find(" F, P, LEVEL");
        if (c.p < 0) {
            EXPECT_EQ(at, std::string::npos) << log;
        } else {
            ASSERT_NE(at, std::string::npos) << log;
            char* end = nullptr;
            const double f = std::strtod(log.c_str() + at + 12, &end);
            const double p = std::strtod(end, nullptr);
            EXPECT_GT(f, 0.0);
            EXPECT_NEAR(p, c.p, 1e-6) << log;  // the F tail is within 7.7e-7 relative at 100 df
        }
        if (c.winner >= 0) {
            EXPECT_NE(log.find(c.winner == 1 ? "A NEW TOP DOG" : "ANOTHER LOSER"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qbx
