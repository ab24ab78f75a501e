// The intervention input series: their data columns as every reader sees them, their names, the slots they
// take in front of the output series, and the room the data set leaves for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "foundation/trace.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/safesave.h"
#include "test_support.h"

namespace qbx {
namespace {

class InterventionInputsTest : public testing::EngineTest {
protected:
    static constexpr int32_t NOB = 40;

    // NSERIE series of NOB observations: inputs "IN1", "IN2", ... with two numerator
    // coefficients each, and the output named OUTPUT with a seasonal difference, an AR(1) and
    // a seasonal MA factor. X holds 100 k + t in every row of column k (the output's history
    // is 0.5 above its raw values, which XRAW holds); ISERNO(k) is 10 + k.
    void data(int32_t nserie, const std::string& output = "SALES", int32_t iperd = 12) {
        DATSET.NSERIE = nserie;
        DATSET.NOB = NOB;
        DATSET.IPERD = iperd;
        DATSET.ITYPE(0) = nserie - 1;
        for (int32_t k = 1; k <= nserie; ++k) {
            DATSET.SERNAM(k) = k == nserie ? output : "IN" + std::to_string(k);
            SERNAM2(k) = DATSET.SERNAM(k);
            DATSET.ITYPE(k) = k == nserie ? 0 : 2;
            DATSET.ISERNO(k) = 10 + k;
            for (int32_t t = 1; t <= MAXROW; ++t) DATVAL.X(t, k) = 100.0 * k + t;
            for (int32_t t = 1; t <= NOB; ++t) {
                DATVAL.XRAW((k - 1) * NOB + t) = DATVAL.X(t, k);
                if (k == nserie) DATVAL.X(t, k) += 0.5;
            }
            if (k < nserie) {
                testing::set_model_slot(k, {}, {}, {{{0, 1}, {0.1 * k, 0.2 * k}}});
            } else {
                testing::set_model_slot(k, {12}, {{{1}, {0.5}}}, {{{12}, {0.3}}});
                IMMODEL.IM_PWR(k, 1) = 0.0;
                IMMODEL.IM_PWR(k, 2) = 2.0;
            }
        }
    }

    // ADDDE in list mode; returns the count it reports.
    int32_t add(std::vector<int32_t> obs, std::vector<int32_t> kinds, std::vector<double> vals, int32_t nev) {
        std::vector<double> work(MAXNOB);
        obs.resize(8);
        kinds.resize(8);
        vals.resize(8);
        ADDDE(3, FVec<double>(work.data(), MAXNOB), DATSET.SERNAM.view(), 1, FVec<int32_t>(obs.data(), 8),
              FVec<int32_t>(kinds.data(), 8), FVec<double>(vals.data(), 8), nev);
        return nev;
    }

    // The last row any reader of an input column takes: the history at its longest, the
    // forecast rows, the future values an input may bring and room for a lead.
    static int32_t reach() {
        return std::min(MAXROW, std::max(DATSET.NOB, DATSET.NOBIMP) + MAXNF + QBX_MAX_FUTURE);
    }

    // Column K against PATTERN (the column as it would be written over all rows): equal up to
    // the readers' reach; after it each row is the pattern's value or zero, never a value the
    // slot held before.
    static void expect_column(int32_t k, const std::function<double(int32_t)>& pattern, int32_t last) {
        int32_t wrong = 0;
        for (int32_t r = 1; r <= MAXROW; ++r) {
            const double x = DATVAL.X(r, k);
            const bool ok = r <= last ? x == pattern(r) : x == 0.0 || x == pattern(r);
            if (!ok && wrong++ < 3) ADD_FAILURE() << "row " << r << " (reach " << last << "): " << x;
        }
    }
};

// The full pattern of each kind at row R for an event at OBS.
double pattern_of(int32_t kind, int32_t obs, int32_t period, int32_t r) {
    if (r < obs) return 0.0;
    switch (kind) {
        case KIND_LEVEL: return 1.0;
        case KIND_SEASONAL: return (r - obs) % period == 0 ? 1.0 : 0.0;
        case KIND_TREND: return r - obs + 1.0;
        default: return r == obs ? 1.0 : 0.0;
    }
}

// The data column of each kind over all 10600 rows, and the name: kind letter, observation in
// five digits, the first 14 characters of the output's name.
TEST_F(InterventionInputsTest, ColumnAndNameOfEachKind) {
    struct Case {
        const char* what;
        int32_t kind, obs;
        const char* output;
        const char* name;
        std::function<double(int32_t)> row;
    };
    const std::vector<Case> cases = {
        {"pulse", KIND_PULSE, 123, "DEMAND", "I~P00123DEMAND", [](int32_t r) { return r == 123 ? 1.0 : 0.0; }},
        {"level shift at 1: all ones", KIND_LEVEL, 1, "SALES", "I~L00001SALES", [](int32_t) { return 1.0; }},
        {"level shift at 10600: the last row alone", KIND_LEVEL, 10600, "SALES", "I~L10600SALES",
         [](int32_t r) { return r == 10600 ? 1.0 : 0.0; }},
        {"seasonal pulse at 5: every 12th row", KIND_SEASONAL, 5, "SALES", "I~S00005SALES",
         [](int32_t r) { return r >= 5 && (r - 5) % 12 == 0 ? 1.0 : 0.0; }},
        {"trend at 100", KIND_TREND, 100, "SALES", "I~T00100SALES",
         [](int32_t r) { return r < 100 ? 0.0 : r - 99.0; }},
        {"long output name cut at 14", KIND_LEVEL, 37, "ABCDEFGHIJKLMNOPQRSTUV", "I~L00037ABCDEFGHIJKLMN",
         [](int32_t r) { return r >= 37 ? 1.0 : 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        data(1, c.output);
        EXPECT_EQ(add({c.obs}, {c.kind}, {2.5}, 1), 1);
        EXPECT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, 2);
        EXPECT_EQ(DATSET.SERNAM(1), c.name);
        EXPECT_EQ(SERNAM2(1), c.name);
        EXPECT_EQ(DATSET.SERNAM(2), c.output);
        expect_column(1, c.row, reach());
        for (int32_t t = 1; t <= NOB; ++t) EXPECT_EQ(DATVAL.XRAW(t), c.row(t)) << t;
    }
    // The seasonal pulse's period is the data set's: quarterly data every 4th row.
    SetUp();
    data(1, "Q", 4);
    add({2}, {KIND_SEASONAL}, {1.0}, 1);
    for (int32_t r : {1, 2, 3, 5, 6, reach() - 2, reach() - 1, reach()})
        EXPECT_EQ(DATVAL.X(r, 1), r % 4 == 2 ? 1.0 : 0.0) << r;
}

// A level shift, seasonal pulse or local trend as the readers of its column see it: at the
// first, a middle and the last observation, when observations were dropped before (the count
// imported rules), near the capacity of the rows, and after observations are dropped from the
// front, which moves every row up while a reader may still count the rows from the history
// as it was.
TEST_F(InterventionInputsTest, ColumnsAsTheReadersSeeThem) {
    struct Case {
        const char* what;
        int32_t kind, nob, nobimp, obs, drop;
    };
    const std::vector<Case> cases = {
        {"level shift at the first row", KIND_LEVEL, 40, 0, 1, 0},
        {"level shift at the last observation", KIND_LEVEL, 40, 0, 40, 0},
        {"seasonal pulse in the middle", KIND_SEASONAL, 40, 0, 17, 0},
        {"trend at the last observation", KIND_TREND, 40, 0, 40, 0},
        {"trend, 1700 observations dropped before", KIND_TREND, 300, 2000, 150, 0},
        {"seasonal pulse, history shorter than imported", KIND_SEASONAL, 100, 1500, 99, 0},
        {"level shift near capacity", KIND_LEVEL, 9990, 0, 9990, 0},
        {"trend at capacity", KIND_TREND, MAXNOB, 0, 5000, 0},
        {"seasonal pulse at capacity", KIND_SEASONAL, MAXNOB, 0, 1, 0},
        {"level shift, all but one observation dropped from the front", KIND_LEVEL, 500, 0, 250, 499},
        {"seasonal pulse, 300 dropped from the front", KIND_SEASONAL, 500, 0, 7, 300},
        {"trend, all but one dropped from the front", KIND_TREND, 500, 0, 3, 499},
        {"trend near capacity, half dropped from the front", KIND_TREND, 9000, 0, 4000, 4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        data(1);
        DATSET.NOB = c.nob;
        DATSET.NOBIMP = c.nobimp;
        const int32_t last = reach();
        EXPECT_EQ(add({c.obs}, {c.kind}, {1.0}, 1), 1);
        ASSERT_EQ(DATSET.NSERIE, 2);
        if (c.drop > 0) {
            for (int32_t t = 1; t + c.drop <= MAXROW; ++t) DATVAL.X(t, 1) = DATVAL.X(t + c.drop, 1);
            DATSET.NOB -= c.drop;
        }
        // The rows the move cannot fill from below keep their values.
        const auto moved = [&c](int32_t r) {
            return pattern_of(c.kind, c.obs, 12, r + c.drop <= MAXROW ? r + c.drop : r);
        };
        expect_column(1, moved, last);
    }
}

// Three events added to a model with two inputs: the inputs stay in slots 1-2, the events take
// slots 3-5 in order, and the output moves to slot 6 with its model, name, raw history, future
// rows and file flag; the save area holds the moved output model.
TEST_F(InterventionInputsTest, EventsGoInFrontOfTheOutput) {
    data(3);
    IPMODEL.IP_NF(1, 3) = 2;  // a stale univariate model in the output's old slot
    EXPECT_EQ(add({7, 20, 33}, {KIND_PULSE, KIND_LEVEL, KIND_SEASONAL}, {4.0, -2.0, 1.5}, 3), 3);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 6);
    EXPECT_EQ(DATSET.ITYPE(0), 5);
    const std::vector<std::string> names = {"IN1", "IN2", "I~P00007SALES", "I~L00020SALES", "I~S00033SALES", "SALES"};
    for (int32_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(DATSET.SERNAM(k), names[k - 1]);
        EXPECT_EQ(SERNAM2(k), names[k - 1]);
        const ImmodelRecord& m = IMMODEL;
        if (k <= 2) {  // the inputs are untouched
            EXPECT_EQ(DATSET.ITYPE(k), 2);
            EXPECT_EQ(DATSET.ISERNO(k), 10 + k);
            EXPECT_EQ(m.IM_NPF(1, k), 2);
            EXPECT_EQ(m.IM_PAR(2, k), 0.2 * k);
            EXPECT_EQ(DATVAL.X(NOB + 5, k), 100.0 * k + NOB + 5);
        } else if (k <= 5) {  // the events: one coefficient at lag 0, the output's differencing
            EXPECT_EQ(DATSET.ITYPE(k), 1);
            EXPECT_EQ(DATSET.ISERNO(k), 0);
            EXPECT_EQ(m.IM_NF(1, k), 0);
            EXPECT_EQ(m.IM_NF(2, k), 1);
            EXPECT_EQ(m.IM_NPF(1, k), 1);
            EXPECT_EQ(m.IM_NPF(2, k), 0);
            EXPECT_EQ(m.IM_LAG(1, k), 0);
            EXPECT_EQ(m.IM_PAR(1, k), (std::vector<double>{4.0, -2.0, 1.5})[k - 3]);
            EXPECT_EQ(m.IM_ND(k), 1);
            EXPECT_EQ(m.IM_DLAG(1, k), 12);
            EXPECT_EQ(m.IM_PWR(k, 1), 1.0);
            EXPECT_EQ(m.IM_PWR(k, 2), 0.0);
            EXPECT_EQ(m.IM_LEAD(k), 0);
            EXPECT_EQ(IPMODEL.IP_NF(1, k), 0);
        } else {  // the output, model unchanged
            EXPECT_EQ(DATSET.ITYPE(k), 0);
            EXPECT_EQ(DATSET.ISERNO(k), 13);
            EXPECT_EQ(m.IM_ND(k), 1);
            EXPECT_EQ(m.IM_DLAG(1, k), 12);
            EXPECT_EQ(m.IM_NF(1, k), 1);
            EXPECT_EQ(m.IM_NF(2, k), 1);
            EXPECT_EQ(m.IM_PAR(1, k), 0.5);
            EXPECT_EQ(m.IM_LAG(2, k), 12);
            EXPECT_EQ(m.IM_PAR(2, k), 0.3);
            EXPECT_EQ(m.IM_PWR(k, 1), 0.0);
            EXPECT_EQ(m.IM_PWR(k, 2), 2.0);
            EXPECT_EQ(IPMODEL.IP_PWR(k, 2), 2.0);
            EXPECT_EQ(SAFESAVE.IM_NPF(2, k), 1);
            EXPECT_EQ(SAFESAVE.IM_LAG(2, k), 12);
            EXPECT_EQ(SAFESAVE.IM_PAR(1, k), 0.5);
            EXPECT_EQ(DATVAL.X(1, k), 301.0);  // the raw history, not the 0.5 above it
            EXPECT_EQ(DATVAL.X(NOB, k), 300.0 + NOB);
            EXPECT_EQ(DATVAL.X(NOB + 1, k), 301.0 + NOB);  // future rows travel with it
        }
        // XRAW holds every series' history in file order.
        for (int32_t t : {1, NOB})
            EXPECT_EQ(DATVAL.XRAW((k - 1) * NOB + t), DATVAL.X(t, k)) << t;
    }
    EXPECT_EQ(DATVAL.X(7, 3), 1.0);
    EXPECT_EQ(DATVAL.X(19, 4), 0.0);
    EXPECT_EQ(DATVAL.X(20, 4), 1.0);
}

// The trend that diagnostic checking asks for (mode 2): one trend at observation 1 with start
// value 1.1 (single precision), and the output loses its differencing, as does the trend.
TEST_F(InterventionInputsTest, TrendModeUndifferencesTheOutput) {
    data(2, "WIDGETS");
    std::vector<double> work(MAXNOB);
    int32_t one = 0, nev = 0;
    double none = 0.0;
    ADDDE(5, FVec<double>(work.data(), MAXNOB), DATSET.SERNAM.view(), 2, FVec<int32_t>(&one, 1),
          FVec<int32_t>(&one, 1), FVec<double>(&none, 1), nev);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(nev, 1);
    ASSERT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(DATSET.SERNAM(2), "I~T00001WIDGETS");
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), 1.100000023841858);
    EXPECT_EQ(IMMODEL.IM_ND(2), 0);
    EXPECT_EQ(IMMODEL.IM_ND(3), 0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 3), 0.5);  // the noise model stays
    for (int32_t r : {1, 2, reach()}) EXPECT_EQ(DATVAL.X(r, 2), static_cast<double>(r));
}

// The count is cut to the room the data set leaves (150 series in all), a negative count adds
// nothing, and a full data set adds nothing and leaves the caller's count and the output's
// differencing as they were.
TEST_F(InterventionInputsTest, CountCutToTheRoomLeft) {
    struct Case {
        const char* what;
        int32_t nserie, mode, nev;
        int32_t nev_after, nserie_after;
    };
    const std::vector<Case> cases = {
        {"two of five fit", 148, 1, 5, 2, 150},
        {"negative count", 5, 1, -3, 0, 5},
        {"full data set", 150, 1, 2, 2, 150},
        {"full data set, trend mode", 150, 2, 0, 0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        data(c.nserie);
        std::vector<double> work(MAXNOB);
        std::vector<int32_t> obs = {3, 4, 5, 6, 7}, kinds(5, KIND_PULSE);
        std::vector<double> vals(5, 1.0);
        int32_t nev = c.nev;
        ADDDE(1, FVec<double>(work.data(), MAXNOB), DATSET.SERNAM.view(), c.mode, FVec<int32_t>(obs.data(), 5),
              FVec<int32_t>(kinds.data(), 5), FVec<double>(vals.data(), 5), nev);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(nev, c.nev_after);
        EXPECT_EQ(DATSET.NSERIE, c.nserie_after);
        EXPECT_EQ(DATSET.SERNAM(c.nserie_after), "SALES");
        EXPECT_EQ(IMMODEL.IM_ND(c.nserie_after), 1);
        EXPECT_EQ(DATSET.ITYPE(0), c.nserie_after - 1);
    }
}

// An event the column cannot hold is refused whole: an internal failure, nothing added.
TEST_F(InterventionInputsTest, EventOutsideTheRowsIsRefused) {
    for (const auto& [obs, kind] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {10601, 2}, {5, 0}, {5, 5}}) {
        SCOPED_TRACE(obs * 10 + kind);
        SetUp();
        data(2);
        add({3, obs}, {KIND_PULSE, kind}, {1.0, 1.0}, 2);
        EXPECT_EQ(IER, 2402);
        EXPECT_EQ(DATSET.NSERIE, 2);
        EXPECT_EQ(DATSET.SERNAM(2), "SALES");
    }
}

// The pulse of the re-examination: slot N, the output moved up, the save area left alone.
TEST_F(InterventionInputsTest, OnePulseOfTheReexamination) {
    data(2, "DEMAND");
    std::vector<double> work(MAXNOB);
    BDDDE(2, FVec<double>(work.data(), MAXNOB), DATSET.SERNAM.view(), 12, -3.25);
    EXPECT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(DATSET.SERNAM(2), "I~P00012DEMAND");
    EXPECT_EQ(DATSET.SERNAM(3), "DEMAND");
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), -3.25);
    EXPECT_EQ(IMMODEL.IM_ND(2), 1);
    EXPECT_EQ(DATVAL.X(12, 2) + DATVAL.X(11, 2) + DATVAL.X(13, 2), 1.0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 3), 0.5);
    EXPECT_EQ(SAFESAVE.IM_NPF(1, 3), 0);
    EXPECT_EQ(DATSET.ISERNO(3), 12);
    // A full data set: nothing.
    data(MAXSER);
    BDDDE(2, FVec<double>(work.data(), MAXNOB), DATSET.SERNAM.view(), 12, 1.0);
    EXPECT_EQ(DATSET.NSERIE, MAXSER);
    EXPECT_EQ(DATSET.SERNAM(MAXSER), "SALES");
}

}  // namespace
}  // namespace qbx
