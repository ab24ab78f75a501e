// Deleting a series: every later series moves down one place with its data, names, types and
// both model slots; nothing else changes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "foundation/trace.h"
#include "record_probes.h"
#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class SeriesDeletionTest : public testing::EngineTest {};

// The per-series fields that move with their series (MSEXOUT.LS does not: the caller expands
// the model again).
const std::set<std::string> MOVING = {
    "ITYPE",  "ISERNO", "SERNAM",  "SERNAM2", "IM_LEAD", "IM_PWR",  "IM_ND",  "IM_DLAG",
    "IM_NF",  "IM_NPF", "IM_LAG",  "IM_PAR",  "IM_SE",   "IP_ICON", "IP_CONST", "IP_PWR",
    "IP_NF",  "IP_NPF", "IP_LAG",  "IP_PAR",  "IP_ND",   "IP_DLAG", "X",
};

// Each probed field must equal its value from before the deletion, except the counts and the slots
// from p upward. For example, with nserie 4 and p 2, series 2 and 3 take the values that series 3
// and 4 had, and series 4 keeps its own.
TEST_F(SeriesDeletionTest, LaterSeriesMoveDownWithTheirModels) {
    struct Case {
        const char* what;
        int32_t nserie, p;
    };
    const Case cases[] = {
        {"the output (last) series: nothing moves", 3, 3},
        {"the first of three", 3, 1},
        {"an input in the middle", 4, 2},
        {"the last input before the output", 5, 4},
        {"the first of five", 5, 1},
        {"the only series", 1, 1},
    };
    const auto probes = testing::record_probes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        const testing::StateShape shape{c.nserie, 8, 1, 1, 1, {2, 1, 0, 0}};
        testing::fill_state(1e6, shape);
        const auto before = testing::snapshot(probes);
        // Maps each probe label to its snapshot index, so a moving field of series k can be
        // checked against the same field of series k+1 by its label.
        std::map<std::string, std::size_t> at;
        for (std::size_t n = 0; n < probes.size(); ++n) at[probes[n].label()] = n;

        DEZ(c.p, DATSET.SERNAM.view(), 3);
        EXPECT_EQ(IER, 0);
        const auto after = testing::snapshot(probes);
        for (std::size_t n = 0; n < probes.size(); ++n) {
            const testing::Probe& pr = probes[n];
            std::string want = before[n];
            // NSERIE drops by one and ITYPE(0) becomes nserie-2: with 4 series it becomes 2.
            if (pr.field == "NSERIE") want = std::to_string(c.nserie - 1);
            if (pr.field == "ITYPE(0)") want = std::to_string(c.nserie - 2);
            // Only the slots p to nserie-1 are refilled from the slot above. Slot nserie is not
            // cleared, so it keeps its old value. For the only series (p 1, nserie 1) the range is
            // empty and no slot changes.
            if (MOVING.count(pr.field) && pr.k >= c.p && pr.k < c.nserie) {
                testing::Probe next = pr;
                next.k += 1;
                want = before[at.at(next.label())];
            }
            // XRAW holds the series one after another, in blocks of shape.nob values. With nob 8,
            // index 9 lies in block 2. If block 2 moves down, index 9 takes the value that index
            // 17 held, the same position one block later.
            if (pr.field == "XRAW") {
                const int32_t block = (pr.i - 1) / shape.nob + 1;
                if (block >= c.p && block < c.nserie)
                    want = before[at.at("XRAW(0," + std::to_string(pr.i + shape.nob) + ")")];
            }
            EXPECT_EQ(after[n], want) << pr.label();
        }
    }
}

// Filling every series at the largest sizes shows whether whole columns move: the first and last
// rows, both ends of each XRAW block, and the last parameter and lag slots.
TEST_F(SeriesDeletionTest, DeletingAtFullCapacityMovesTheLastColumnsWhole) {
    DATSET.NSERIE = MAXSER;
    DATSET.NOB = MAXNOB;
    for (int32_t k = 1; k <= MAXSER; ++k) {
        DATSET.SERNAM(k) = "S" + std::to_string(k);
        DATVAL.X(1, k) = k;
        DATVAL.X(MAXROW, k) = -k;  // the last future row moves too
        DATVAL.XRAW((k - 1) * MAXNOB + 1) = 10.0 * k;
        DATVAL.XRAW(k * MAXNOB) = 20.0 * k;
        IMMODEL.IM_PAR(MAXNP, k) = 0.5 * k;
        IMMODEL.IM_PWR(k, 2) = 0.25 * k;
        IPMODEL.IP_DLAG(MAXDIF, k) = k;
    }
    DEZ(1, DATSET.SERNAM.view(), 1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, MAXSER - 1);
    EXPECT_EQ(DATSET.ITYPE(0), MAXSER - 2);
    for (int32_t k : {1, 2, MAXSER - 1}) {
        EXPECT_EQ(DATSET.SERNAM(k), "S" + std::to_string(k + 1));
        EXPECT_EQ(DATVAL.X(1, k), k + 1.0);
        EXPECT_EQ(DATVAL.X(MAXROW, k), -(k + 1.0));
        EXPECT_EQ(DATVAL.XRAW((k - 1) * MAXNOB + 1), 10.0 * (k + 1));
        EXPECT_EQ(DATVAL.XRAW(k * MAXNOB), 20.0 * (k + 1));
        EXPECT_EQ(IMMODEL.IM_PAR(MAXNP, k), 0.5 * (k + 1));
        EXPECT_EQ(IMMODEL.IM_PWR(k, 2), 0.25 * (k + 1));
        EXPECT_EQ(IPMODEL.IP_DLAG(MAXDIF, k), k + 1);
    }
    // The former last slot is left as it was.
    EXPECT_EQ(DATSET.SERNAM(MAXSER), "S150");
    EXPECT_EQ(DATVAL.X(MAXROW, MAXSER), -150.0);
    EXPECT_EQ(DATVAL.XRAW(MAXSER * MAXNOB), 3000.0);
}

// Series 1 carries model counts and a constant is set, yet the deletion leaves NPMOD, ICONST and
// CONVAL exactly as they were.
TEST_F(SeriesDeletionTest, TheCountsAndTheConstantAreNotRecomputed) {
    DATSET.NSERIE = 3;
    DATSET.NOB = 4;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 2.5;
    RSQOUT.NPMOD = 9;
    IMMODEL.IM_NF(2, 1) = 1, IMMODEL.IM_NPF(1, 1) = 3;
    DEZ(1, DATSET.SERNAM.view(), 1);
    EXPECT_EQ(RSQOUT.NPMOD, 9);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 2.5);
}

// A position below 1, a position above NSERIE, or a name list shorter than NSERIE each set IER
// 2402 and leave every probed field unchanged. The log unit is opened first so the message can be
// checked after closing it.
TEST_F(SeriesDeletionTest, ASeriesThatDoesNotExistIsACallersFault) {
    ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    const auto probes = testing::record_probes();
    testing::fill_state(1e6, {3, 5, 0, 0, 0, {0, 0, 0, 0}});
    const auto before = testing::snapshot(probes);
    for (int32_t p : {0, -1, 4}) {
        SCOPED_TRACE(p);
        IER = 0;
        DEZ(p, DATSET.SERNAM.view(), 1);
        EXPECT_EQ(IER, 2402);
        EXPECT_EQ(testing::snapshot(probes), before);
    }
    IER = 0;
    DEZ(1, FVec<FChar<22>>(DATSET.SERNAM.data(), 2), 1);  // a name list shorter than NSERIE
    EXPECT_EQ(IER, 2402);
    EXPECT_EQ(testing::snapshot(probes), before);
    io_close(UNITS.LOGU);
    EXPECT_NE(testing::read_file(file("QUORBEX.TXT")).find(" DEZ: NO SUCH SERIES TO DELETE"),
              std::string::npos);
}

// The trace entry holds "DEZ", then the third argument right-aligned in two columns, then the
// series number: 7 gives "DEZ 7" and 45 gives "DEZ45".
TEST_F(SeriesDeletionTest, TheTraceNameCarriesTheCallSiteAndTheSeries) {
    DATSET.NSERIE = 3;
    DEZ(2, DATSET.SERNAM.view(), 7);
    EXPECT_EQ(TRACESTK.TRNAME(1).str(), "DEZ 7  2    ");
    DEZ(1, DATSET.SERNAM.view(), 45);
    EXPECT_EQ(TRACESTK.TRNAME(1).str(), "DEZ45  1    ");
}

}  // namespace
}  // namespace qbx
