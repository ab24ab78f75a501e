// The input series over the horizon: the readers of the supplied future values (the whole
// file read forward in slot order, one led input's block read with a shift), the rows an
// input with supplied values gets at the first and at later forecast origins, the stochastic
// inputs' own road, and the output's forecasts that carry the inputs' future values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "forecast/forecast_engine.h"
#include "forecast/input_forecasts.h"
#include "foundation/trace.h"
#include "input/future_values.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {
namespace {

using testing::file_lines;

// One block of a future-values file: the name record and its value records, written as
// given (so that a test can plant a value that cannot be read).
struct Block {
    std::string name;
    std::vector<std::string> values;
};

std::vector<std::string> numbers(std::initializer_list<double> v) {
    std::vector<std::string> out;
    for (double x : v) {
        std::ostringstream s;
        s << ' ' << x;
        out.push_back(s.str());
    }
    return out;
}
std::vector<std::string> sequence(double first, int32_t n) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(" " + std::to_string(first + i));
    return out;
}

class InputForecastTest : public testing::ForecastFixture {
protected:
    // Writes the blocks to NAME (closing the engine's forecast file first when it is the one).
    void write_file(const std::string& name, const std::vector<Block>& blocks) {
        if (name == "QB50PRO.123") io_close(FORECAST_UNIT);
        std::ofstream out(file(name));
        for (const Block& b : blocks) {
            out << b.name << '\n';
            for (const std::string& v : b.values) out << v << '\n';
        }
        out.close();
        if (name == "QB50PRO.123") {
            ASSERT_EQ(io_open(FORECAST_UNIT, name), 0);
        }
    }

    // Inputs 1..ns-1 named as given, each of type 1 with future values; nob observations.
    void inputs(int32_t nob, int32_t nf, const std::vector<std::string>& names) {
        const int32_t ns = static_cast<int32_t>(names.size()) + 1;
        data(testing::test_series(nob, 100.0), nf, ns);
        DatsetRecord& d = DATSET;
        for (int32_t k = 1; k < ns; ++k) {
            d.SERNAM(k) = names[static_cast<size_t>(k - 1)];
            d.ITYPE(k) = 1;
        }
        d.IWNU = nf;
        FUTVAL.IWNU0 = nf;
    }

    // The engine's state at origin o with r retained values left, on forecast arrays of its own.
    ForecastOrigin origin(int32_t o, int32_t r) {
        const int32_t nf = DATSET.NF, ns = DATSET.NSERIE;
        fcs.assign(static_cast<size_t>(nf * ns), 0.0);
        limits.assign(static_cast<size_t>(3 * nf), 0.0);
        weights.assign(static_cast<size_t>(2 * MAXPSI * ns + ns), 0.0);
        ForecastOrigin S;
        S.IU2 = FORECAST_UNIT;
        S.NF = nf;
        S.FCS = FMat<double>(fcs.data(), nf, ns, nf);
        S.PSI1 = FMat<double>(weights.data(), MAXPSI, ns);
        S.PSI2 = FMat<double>(weights.data() + MAXPSI * ns, MAXPSI, ns);
        S.SIG2 = FVec<double>(weights.data() + 2 * MAXPSI * ns, ns);
        S.FVAR = FVec<double>(limits.data(), nf);
        S.FLOW = FVec<double>(limits.data() + nf, nf);
        S.FUPP = FVec<double>(limits.data() + 2 * nf, nf);
        S.o = o;
        S.r = r;
        return S;
    }

    static std::vector<double> rows(int32_t k, int32_t from, int32_t n) {
        std::vector<double> v;
        for (int32_t t = from; t < from + n; ++t) v.push_back(DATVAL.X(t, k));
        return v;
    }
    static std::vector<double> work(int32_t n) {
        std::vector<double> v;
        for (int32_t i = 1; i <= n; ++i) v.push_back(DATVAL.YWORK(i));
        return v;
    }
    static std::vector<double> kept(const ForecastOrigin& S, int32_t k) {
        std::vector<double> v;
        for (int32_t i = 1; i <= S.NF; ++i) v.push_back(S.FCS(i, k));
        return v;
    }
    // A new case in the same directory: the records reset and the run log started again.
    void fresh() {
        TearDown();
        std::filesystem::remove(file("QUORBEX.TXT"));
        SetUp();
    }
    bool log_holds(const std::string& text) {
        io_close(17);
        for (const std::string& line : file_lines(file("QUORBEX.TXT")))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    bool report_holds(const std::string& text) {
        io_close(14);
        for (const std::string& line : file_lines(file("DETAILS.HTM")))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Input 1 ("PRICE") of type 0 with history x and the own model
    // (1 - B^dlag)(1 - phi B) x(t) = c + a(t); the output's history is the fixture's.
    void stochastic(const std::vector<double>& x, int32_t nf, double phi, double c, int32_t dlag = 0) {
        const int32_t nob = static_cast<int32_t>(x.size());
        inputs(nob, nf, {"PRICE"});
        DatsetRecord& d = DATSET;
        d.ITYPE(1) = 0;
        d.IWNU = 0;
        FUTVAL.IWNU0 = 0;
        for (int32_t t = 1; t <= nob + nf; ++t) DATVAL.X(t, 1) = t <= nob ? x[static_cast<size_t>(t - 1)] : 0.0;
        for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW(t) = x[static_cast<size_t>(t - 1)];
        IpmodelRecord& p = IPMODEL;
        p.IP_NF(1, 1) = phi != 0.0 ? 1 : 0;
        p.IP_NF(2, 1) = 0;
        p.IP_NPF(1, 1) = phi != 0.0 ? 1 : 0;
        p.IP_LAG(1, 1) = 1;
        p.IP_PAR(1, 1) = phi;
        p.IP_ND(1) = dlag > 0 ? 1 : 0;
        p.IP_DLAG(1, 1) = dlag;
        p.IP_ICON(1) = c != 0.0 ? 1 : 0;
        p.IP_CONST(1) = c;
        p.IP_PWR(1, 1) = 1.0;
        // The output's response to the input: one weight at lag 0.
        testing::set_model_slot(1, {}, {}, {{{0}, {1.0}}});
    }

    std::vector<double> fcs, limits, weights;
};

// An input series of n values: x(t) = c + phi x(t-1) + e(t), with the deterministic shocks
// e(t) = 0.8 sin(1.3 t) (the first value c + e(1)).
std::vector<double> ar_input(int32_t n, double phi, double c) {
    std::vector<double> x(static_cast<size_t>(n));
    double prev = 0.0;
    for (int32_t t = 1; t <= n; ++t) {
        prev = c + phi * prev + 0.8 * std::sin(1.3 * t);
        x[static_cast<size_t>(t - 1)] = prev;
    }
    return x;
}

// The whole file read forward, input after input in slot order: each block fills the rows
// after NOB of X and of XWORK; a block out of order is skipped and leaves its input without
// values; a file that ends, or a value that cannot be read, stops the reading cleanly with no
// extra rows kept; inputs without supplied values take no part.
TEST_F(InputForecastTest, FutureValuesReadInSlotOrderAndStopCleanly) {
    const Block time{"TIME", numbers({21, 22, 23, 24})};
    const Block dummy{"FIXED_EFF_N10204", numbers({0, 1, 0, 0})};
    const std::vector<double> untouched{1, 1, 1, 1};  // the fixture's rows
    struct Case {
        const char* name;
        std::vector<Block> file;
        int32_t iwnu;
        int32_t dummy_type;
        std::vector<double> time_rows, dummy_rows;
        int32_t nextra;
        const char* note;
    };
    const Case cases[] = {
        {"blocks in slot order", {time, dummy}, 4, 1, {21, 22, 23, 24}, {0, 1, 0, 0}, 7, nullptr},
        {"blocks in another order", {dummy, time}, 4, 1, {21, 22, 23, 24}, untouched, 0,
         " NO FUTURE VALUES FOUND FOR FIXED_EFF_N10204"},
        {"file ends inside a block", {{"TIME", numbers({21, 22})}}, 4, 1, {21, 22, 1, 1}, untouched, 0,
         " FUTURE VALUES END EARLY FOR TIME     2     4"},
        {"a value that cannot be read", {{"TIME", {" 21", " X", " 23", " 24"}}, dummy}, 4, 1, {21, 1, 1, 1},
         untouched, 0, " FUTURE VALUES END EARLY FOR TIME     1     4"},
        {"the host gave more values than the rows read",
         {{"TIME", numbers({21, 22, 23, 24, 25, 26})}, {"FIXED_EFF_N10204", numbers({0, 1, 0, 0, 9, 9})}}, 6, 1,
         {21, 22, 23, 24}, {0, 1, 0, 0}, 7, nullptr},
        {"a stochastic input takes no part", {time}, 4, 0, {21, 22, 23, 24}, untouched, 7, nullptr},
        {"no future values", {time, dummy}, 0, 1, untouched, untouched, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        inputs(20, 4, {"TIME", "FIXED_EFF_N10204"});
        DATSET.ITYPE(2) = c.dummy_type;
        DATSET.IWNU = c.iwnu;
        FUTVAL.NEXTRA = 7;
        XWORK(21, 1) = XWORK(21, 2) = -1.0;
        write_file("QB50PRO.123", c.file);
        int32_t iu = FORECAST_UNIT;
        GETWU9(iu);
        EXPECT_EQ(rows(1, 21, 4), c.time_rows);
        EXPECT_EQ(rows(2, 21, 4), c.dummy_rows);
        EXPECT_EQ(XWORK(21, 1), c.time_rows[0] == 1 ? -1.0 : c.time_rows[0]);
        EXPECT_EQ(XWORK(21, 2), c.dummy_rows == untouched ? -1.0 : c.dummy_rows[0]);
        EXPECT_EQ(FUTVAL.NEXTRA, c.nextra);
        if (c.note != nullptr) {
            EXPECT_TRUE(log_holds(c.note)) << c.note;
        }
    }
}

// Values per block: NF plus the retained values when they are not the future values
// themselves, but NF alone when the host gave no future values and an intervention is among
// the inputs (ISNU 3, IWNU 15, NF 12, as the set-up leaves them for generated inputs).
TEST_F(InputForecastTest, ValuesPerBlockFollowTheRetainedAndInterventionRule) {
    struct Case {
        const char* name;
        const char* second;  // the name of input 2, a stochastic input
        int32_t iwnu0;
        int32_t filled;
    };
    const Case cases[] = {
        {"no intervention", "PRICE", 0, 15},
        {"intervention, host gave no future values", "I~P00010", 0, 12},
        {"intervention, host gave future values", "I~P00010", 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        inputs(40, 12, {"TIME", c.second});
        DATSET.ITYPE(2) = 0;
        DATSET.ISNU = 3;
        DATSET.IWNU = 15;
        FUTVAL.IWNU0 = c.iwnu0;
        for (int32_t t = 41; t <= 55; ++t) DATVAL.X(t, 1) = 1.0;
        write_file("QB50PRO.123", {{"TIME", sequence(41, 15)}});
        int32_t iu = FORECAST_UNIT;
        GETWU9(iu);
        for (int32_t i = 1; i <= 15; ++i)
            EXPECT_EQ(DATVAL.X(40 + i, 1), i <= c.filled ? 40.0 + i : 1.0) << "row " << 40 + i;
    }
}

// Rows past the end of XWORK (10,000) or of X (10,600) are read but not stored: nothing
// spills into the next input's column, and the next block is still found in step.
TEST_F(InputForecastTest, FutureRowsStayWithinTheirColumns) {
    struct Case {
        int32_t nob, nf, isnu;
    };
    for (const Case& c : {Case{9995, 12, 0}, Case{10000, 600, 52}}) {
        SCOPED_TRACE(c.nob);
        fresh();
        inputs(c.nob, c.nf, {"A", "B"});
        const int32_t count = c.nf + c.isnu;
        DATSET.ISNU = c.isnu;
        DATSET.IWNU = count;
        FUTVAL.IWNU0 = count;
        for (int32_t t = 1; t <= 12; ++t) XWORK(t, 2) = XWORK(t, 3) = -1.0;
        write_file("QB50PRO.123", {{"A", sequence(100, count)}, {"B", sequence(1000, count)}});
        int32_t iu = FORECAST_UNIT;
        GETWU9(iu);
        const int32_t stored = std::min(count, MAXROW - c.nob);
        for (int32_t i = 1; i <= stored; ++i) {
            EXPECT_EQ(DATVAL.X(c.nob + i, 1), 99.0 + i);
            EXPECT_EQ(DATVAL.X(c.nob + i, 2), 999.0 + i);
        }
        for (int32_t i = 1; c.nob + i <= MAXXWORK; ++i) EXPECT_EQ(XWORK(c.nob + i, 2), 999.0 + i);
        for (int32_t t = 1; t <= 12; ++t) {
            EXPECT_EQ(XWORK(t, 2), -1.0) << "row " << t;
            EXPECT_EQ(XWORK(t, 3), -1.0) << "row " << t;
            EXPECT_EQ(DATVAL.X(t, 2), 1.0) << "row " << t;
        }
        EXPECT_FALSE(log_holds("FUTURE VALUES"));
    }
}

// One led input's block, wherever it stands in the file (the reader rewinds), moved back by
// the shift: with 15 values and a shift of 3, positions 1..12 hold values 4..15 and the last
// three keep values 13..15. A missing block leaves the work column as it was.
TEST_F(InputForecastTest, LedInputsBlockIsReadWithItsShift) {
    inputs(40, 12, {"PRICE", "PROMO"});
    DATSET.ISNU = 3;
    DATSET.IWNU = 15;
    write_file("DATAYOU.123", {{"PRICE", sequence(900, 15)}, {"PROMO", sequence(101, 15)}});
    ASSERT_EQ(io_open(60, "DATAYOU.123"), 0);
    std::string record;
    while (io_read_record(60, record) == 0) {}  // the unit stands at the end of the file
    RPTPAGE.IREPU = 17;

    GETWU5(2, 60, 3);
    std::vector<double> want;
    for (int32_t i = 4; i <= 15; ++i) want.push_back(100.0 + i);
    for (int32_t i = 13; i <= 15; ++i) want.push_back(100.0 + i);
    EXPECT_EQ(work(15), want);
    EXPECT_EQ(RPTPAGE.IREPU, 14);

    DATSET.SERNAM(2) = "ABSENT";
    GETWU5(2, 60, 3);
    EXPECT_EQ(work(15), want);
}

// Rows NOB + 1 .. NOB + 15 as a reader should leave them: N values from FIRST on, the rest
// still -1 (the mark put there before the read).
std::vector<double> filled(double first, int32_t n) {
    std::vector<double> v(15, -1.0);
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = first + i;
    return v;
}

// The two readers of every input's block from "DATAYOU.123": the one that opens the file and
// reads it forward once (blocks taken in slot order, unmatched records passed one at a time,
// names known by 12 characters under MODE 0) and the one that rewinds the caller's unit for
// every input (blocks in any order, whole names, a missing or short block clears NEXTRA).
// Both find a block by its name, whatever the blocks before it hold.
TEST_F(InputForecastTest, EveryInputsBlockReadForwardOrByRewinding) {
    const std::vector<double> none = filled(0, 0);
    const std::string north = "SALES_REGION_NORTH", south = "SALES_REGION_SOUTH";
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<Block> file;
        int32_t mode = 4, nf = 4, isnu = 0, iwnu = 4, iwnu0 = 4;
        int32_t deselected = 0;  // an input whose ISERNO is 0
        std::vector<std::vector<double>> forward, rewound;
        int32_t nextra;  // after the rewinding reader (7 before)
    };
    const Case cases[] = {
        {"blocks in another order than the data set", {"A", "B"},
         {{"B", sequence(201, 4)}, {"A", sequence(101, 4)}}, 4, 4, 0, 4, 4, 0,
         {filled(101, 4), none}, {filled(101, 4), filled(201, 4)}, 7},
        {"retained values: NF plus ISNU values a block", {"A", "PRICE"}, {{"A", sequence(101, 15)}},
         4, 12, 3, 15, 0, 0, {filled(101, 15), none}, {filled(101, 15), none}, 7},
        {"retained values with an intervention and no host values: NF alone", {"A", "I~P00010"},
         {{"A", sequence(101, 15)}}, 4, 12, 3, 15, 0, 0, {filled(101, 12), none},
         {filled(101, 12), none}, 7},
        {"MODE 0 knows names by their first 12 characters", {north, south},
         {{south, sequence(201, 4)}, {north, sequence(101, 4)}}, 0, 4, 0, 4, 4, 0,
         {filled(201, 4), filled(101, 4)}, {filled(101, 4), filled(201, 4)}, 7},
        {"other modes compare the whole names", {north, south},
         {{south, sequence(201, 4)}, {north, sequence(101, 4)}}, 4, 4, 0, 4, 4, 0,
         {filled(101, 4), none}, {filled(101, 4), filled(201, 4)}, 7},
        {"a short block at the end of the file", {"A", "B"},
         {{"A", sequence(101, 4)}, {"B", sequence(201, 2)}}, 4, 4, 0, 4, 4, 0,
         {filled(101, 4), filled(201, 2)}, {filled(101, 4), filled(201, 2)}, 0},
        {"a block missing from the file", {"A", "B"}, {{"A", sequence(101, 4)}}, 4, 4, 0, 4, 4, 0,
         {filled(101, 4), none}, {filled(101, 4), none}, 0},
        {"a value that cannot be read", {"A", "B"},
         {{"A", {" 101", " X", " 103", " 104"}}, {"B", sequence(201, 4)}}, 4, 4, 0, 4, 4, 0,
         {filled(101, 1), filled(201, 4)}, {filled(101, 1), filled(201, 4)}, 0},
        {"the host gave more values than the rows read", {"A", "B"},
         {{"A", sequence(101, 8)}, {"B", sequence(201, 8)}}, 4, 4, 0, 8, 8, 0,
         {filled(101, 4), filled(201, 4)}, {filled(101, 4), filled(201, 4)}, 7},
        {"an input deselected by its caller", {"A", "B"},
         {{"A", sequence(101, 4)}, {"B", sequence(201, 4)}}, 4, 4, 0, 4, 4, 1,
         {none, filled(201, 4)}, {none, filled(201, 4)}, 7},
    };
    const int32_t mode = MODE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool rewinding : {false, true}) {
            SCOPED_TRACE(rewinding ? "rewinding reader" : "forward reader");
            fresh();
            inputs(20, c.nf, c.inputs);
            DatsetRecord& d = DATSET;
            d.ISNU = c.isnu;
            d.IWNU = c.iwnu;
            FUTVAL.IWNU0 = c.iwnu0;
            FUTVAL.NEXTRA = 7;
            MODE = c.mode;
            if (c.inputs[1] == "PRICE" || c.inputs[1].starts_with("I~")) d.ITYPE(2) = 0;
            if (c.deselected != 0) d.ISERNO(c.deselected) = 0;
            for (int32_t k = 1; k <= 2; ++k)
                for (int32_t t = 21; t <= 35; ++t) DATVAL.X(t, k) = XWORK(t, k) = -1.0;
            write_file("DATAYOU.123", c.file);
            if (rewinding) {
                ASSERT_EQ(io_open(60, "DATAYOU.123"), 0);
                std::string record;
                while (io_read_record(60, record) == 0) {}  // the caller's unit may stand anywhere
                GETWU2(60);
                io_close(60);
            } else {
                GETWU4();
                EXPECT_FALSE(io_connected(60)) << "the file is closed again";
            }
            EXPECT_EQ(IER, 0);
            const auto& want = rewinding ? c.rewound : c.forward;
            for (int32_t k = 1; k <= 2; ++k) {
                EXPECT_EQ(rows(k, 21, 15), want[static_cast<size_t>(k - 1)]) << "input " << k;
                // Only the rewinding reader keeps the work copy.
                for (int32_t t = 21; t <= 35; ++t)
                    EXPECT_EQ(XWORK(t, k), rewinding ? DATVAL.X(t, k) : -1.0) << "input " << k << " row " << t;
            }
            EXPECT_EQ(FUTVAL.NEXTRA, rewinding ? c.nextra : 7);
        }
    }
    MODE = mode;
}

// Without "DATAYOU.123" the forward reader leaves every row as it was and sets no error; the
// rewinding reader does nothing when the host gave no future values.
TEST_F(InputForecastTest, NoFutureValuesFileOrNoFutureValues) {
    inputs(20, 4, {"A"});
    DATVAL.X(21, 1) = -1.0;
    GETWU4();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATVAL.X(21, 1), -1.0);

    write_file("DATAYOU.123", {{"A", sequence(101, 4)}});
    DATSET.IWNU = 0;
    ASSERT_EQ(io_open(60, "DATAYOU.123"), 0);
    GETWU2(60);
    io_close(60);
    EXPECT_EQ(DATVAL.X(21, 1), -1.0);
}

// An input with supplied future values at the first origin and at a later origin with
// retained values (4 retained, NF 4, so every block holds 8 values): the rows after NOB hold
// the file's values, and the values kept for the reports are those of the periods after the
// current origin, the periods the output's equation takes them for. Reading the file once
// for every input leaves the extra-row count alone.
TEST_F(InputForecastTest, SuppliedInputFollowsTheOrigin) {
    inputs(20, 4, {"TIME", "FIXED_EFF_N10104"});
    DatsetRecord& d = DATSET;
    d.ISNU = 4;
    d.IWNU = 8;
    ISNUC = 4;
    FUTVAL.NEXTRA = 4;
    write_file("QB50PRO.123", {{"TIME", sequence(21, 8)}, {"FIXED_EFF_N10104", numbers({1, 0, 0, 0, 1, 0, 0, 0})}});

    ForecastOrigin S = origin(20, 4);
    forecast_input_series(S, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(rows(1, 21, 8), (std::vector<double>{21, 22, 23, 24, 25, 26, 27, 28}));
    EXPECT_EQ(kept(S, 1), (std::vector<double>{21, 22, 23, 24}));
    EXPECT_EQ(work(4), (std::vector<double>{21, 22, 23, 24}));
    forecast_input_series(S, 2);
    EXPECT_EQ(rows(2, 21, 8), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(kept(S, 2), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(FUTVAL.NEXTRA, 4);

    // Two periods later: the engine has reloaded the retained values of the first periods.
    S.o = 22;
    S.r = 2;
    for (int32_t i = 1; i <= 4; ++i) S.FCS(i, 1) = S.FCS(i, 2) = -9.0;
    forecast_input_series(S, 1);
    forecast_input_series(S, 2);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(kept(S, 1), (std::vector<double>{23, 24, 25, 26}));
    EXPECT_EQ(kept(S, 2), (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(work(4), (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(rows(1, 21, 8), (std::vector<double>{21, 22, 23, 24, 25, 26, 27, 28}));
    EXPECT_EQ(FUTVAL.NEXTRA, 4);
}

// A led input (lead limit set, lead 1) takes its values from "DATAYOU.123", opened once for
// the origin, moved to the current origin: the first origin takes values 1..4, two periods
// later values 3..6. Its rows in X are not the reader's.
TEST_F(InputForecastTest, LedInputFollowsTheOrigin) {
    inputs(20, 4, {"PRICE"});
    DATSET.ISNU = 4;
    DATSET.IWNU = 8;
    ISNUC = 4;
    RUNCTL.MAXLED = 2;
    IMMODEL.IM_LEAD(1) = 1;
    write_file("DATAYOU.123", {{"PRICE", sequence(51, 8)}});

    ForecastOrigin S = origin(20, 4);
    forecast_input_series(S, 1);
    ASSERT_NE(S.IUFUT, 0);
    EXPECT_EQ(kept(S, 1), (std::vector<double>{51, 52, 53, 54}));
    const int32_t unit = S.IUFUT;
    S.o = 22;
    S.r = 2;
    forecast_input_series(S, 1);
    EXPECT_EQ(S.IUFUT, unit);
    EXPECT_EQ(kept(S, 1), (std::vector<double>{53, 54, 55, 56}));
    EXPECT_EQ(rows(1, 21, 4), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(IER, 0);
}

// After every input, whatever its type, the report switches of the forecast tables are on
// again; a stochastic input is forecast from its own model (white noise without a constant:
// 0), the other takes its supplied value.
TEST_F(InputForecastTest, EveryInputTurnsTheReportSwitchesBackOn) {
    for (const int32_t type : {0, 1}) {
        SCOPED_TRACE(type);
        fresh();
        inputs(20, 4, {"PRICE"});
        DATSET.ITYPE(1) = type;
        IPMODEL.IP_PWR(1, 1) = 1.0;
        write_file("QB50PRO.123", {{"PRICE", sequence(51, 4)}});
        RunctlRecord& rc = RUNCTL;
        rc.IPRFOX = rc.IPRFOR = rc.IPRFO1 = 0;
        ForecastOrigin S = origin(20, 0);
        forecast_input_series(S, 1);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(rc.IPRFOX, 1);
        EXPECT_EQ(rc.IPRFOR, 1);
        EXPECT_EQ(rc.IPRFO1, 1);
        EXPECT_EQ(DATVAL.X(21, 1), type == 0 ? 0.0 : 51.0);
    }
}

// A stochastic input through the whole engine: input x with own model
// (1 - 0.5B) x = 2 + a, output y = 10 + 2 B^2/(1 - 0.6B) x + e (white noise e). The input's
// forecasts follow its own equation; its error variance divides by its residuals less its
// own two coefficients (not the output model's count); its psi weights are 0.5^j; the output's
// response weights to it become those of 2 B^2 / ((1 - 0.6B)(1 - 0.5B)), in closed form
// u(j) = 2 (0.6^(m+1) - 0.5^(m+1)) / 0.1 with m = j - 2; and the output's forecast variance
// of period q is SIG2(y) + SIG2(x) * (u(0)^2 + ... + u(q-1)^2).
TEST_F(InputForecastTest, OwnModelForecastsAndTheVarianceTheOutputGetsFromTheInput) {
    const int32_t nob = 60, nf = 8;
    const double phi = 0.5, c = 2.0, omega = 2.0, delta = 0.6;
    const std::vector<double> x = ar_input(nob, phi, c);
    stochastic(x, nf, phi, c);
    testing::set_model_slot(1, {}, {{{1}, {delta}}}, {{{2}, {omega}}});
    model(2, testing::ModelSpec{}, 1, 10.0);
    RSQOUT.NPMOD = 6;  // the output model's count, which the input's variance must not use
    for (int32_t t = 1; t <= nob; ++t) YW(t) = 0.3 * std::cos(0.7 * t);
    run_engine();
    ASSERT_EQ(IER, 0);

    double last = x.back();
    for (int32_t h = 1; h <= nf; ++h) {
        last = c + phi * last;
        EXPECT_NEAR(DATVAL.X(nob + h, 1), last, 1e-9) << "period " << h;
    }
    double ss = 0.0;
    for (int32_t t = 2; t <= nob; ++t) ss += std::pow(0.8 * std::sin(1.3 * t), 2);
    const double sig2x = ss / (nob - 1 - 2);
    EXPECT_NEAR(SIG2(1), sig2x, 1e-12 * sig2x);

    double sum_u2 = 0.0;
    for (int32_t q = 1; q <= nf; ++q) {
        const int32_t m = q - 1 - 2;
        const double u = m < 0 ? 0.0 : omega * (std::pow(delta, m + 1) - std::pow(phi, m + 1)) / (delta - phi);
        EXPECT_NEAR(PSI1(q, 1), std::pow(phi, q - 1), 1e-12) << "lag " << q - 1;
        EXPECT_NEAR(PSI2(q, 1), u, 1e-9) << "lag " << q - 1;
        sum_u2 += u * u;
        EXPECT_NEAR(FVAR(q), SIG2(2) + sig2x * sum_u2, 1e-9 * FVAR(q)) << "period " << q;
    }
}

// The input's cumulative forecast variance comes from its own psi weights and the variances
// just formed, whatever an earlier series left: white noise gives NF * s2, a random walk
// s2 * n(n+1)(2n+1)/6 (the variance of the sum of n random-walk forecast errors).
TEST_F(InputForecastTest, CumulativeVarianceFromTheInputsOwnWeights) {
    struct Case {
        const char* name;
        int32_t dlag;
        double factor;  // of the error variance, for NF 4
    };
    const Case cases[] = {{"white noise", 0, 4.0}, {"random walk", 1, 4.0 * 5.0 * 9.0 / 6.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        stochastic(ar_input(30, 0.0, 1.0), 4, 0.0, 0.0, k.dlag);
        ForecastOrigin S = origin(30, 0);
        S.cumvar = 999.0;
        forecast_stochastic_input(S, 1);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(S.cumflag, 1);
        EXPECT_NEAR(S.cumvar, k.factor * S.SIG2(1), 1e-9 * S.cumvar);
    }
}

// The stored baseline forecasts of "PRICE.ORP" replace the model's (a random walk: the last
// value), the limits keep their half-widths about them, the report says so and carries the
// model's equation from "PRICE.QUE", and both files are gone. A file with a value that
// cannot be read leaves the model's forecasts, with a note, and is gone too. The input's own
// modelling run writes the file in its model's metric, so for an input modelled in square
// roots the stored values stand in that metric as they are (the output's equation reads
// them there), and only the limits come back on the input's own scale.
TEST_F(InputForecastTest, StoredForecastsReplaceTheModelsOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> values;
        bool used;
        double power;
    };
    const std::vector<std::string> readable{"               7.5000000000", "               8.2500000000",
                                            "               9.0000000000"};
    const Case cases[] = {
        {"readable", readable, true, 1.0},
        {"a value that cannot be read", {"               7.5000000000", "  X", "               9.0000000000"}, false,
         1.0},
        {"readable, the input modelled in square roots", readable, true, 0.5},
    };
    const std::vector<double> x = ar_input(30, 0.0, 1.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        stochastic(x, 3, 0.0, 0.0, 1);
        IMMODEL.IM_PWR(1, 1) = IPMODEL.IP_PWR(1, 1) = k.power;
        if (k.power != 1.0)
            for (int32_t t = 1; t <= 30; ++t) DATVAL.X(t, 1) = std::sqrt(x[static_cast<size_t>(t - 1)]);
        const auto own_scale = [&](double v) { return k.power == 1.0 ? v : v * v; };
        RUNCTL.predictor_report = 1;
        write_file("PRICE.ORP", {{"PRICE", k.values}});
        write_file("PRICE.QUE", {{" PRICE(T) = PRICE(T-1) + A(T)", {}}});
        ForecastOrigin S = origin(30, 0);
        forecast_input_series(S, 1);
        ASSERT_EQ(IER, 0);
        const std::vector<double> expected = k.used ? std::vector<double>{7.5, 8.25, 9.0}
                                                    : std::vector<double>(3, DATVAL.X(30, 1));
        for (int32_t h = 1; h <= 3; ++h) {
            const double e = expected[static_cast<size_t>(h - 1)];
            EXPECT_NEAR(DATVAL.X(30 + h, 1), e, 1e-12) << h;
            const double half = RUNCTL.ZFORE * std::sqrt(h * S.SIG2(1));
            EXPECT_NEAR(S.FUPP(h), own_scale(e + half), 1e-9) << h;
            EXPECT_NEAR(S.FLOW(h), own_scale(e - half), 1e-9) << h;
        }
        EXPECT_FALSE(std::filesystem::exists(file("PRICE.ORP")));
        EXPECT_FALSE(std::filesystem::exists(file("PRICE.QUE")));
        EXPECT_TRUE(report_holds(" WE WILL USE STORED FORECASTS FOR INPUT SERIES: PRICE"));
        EXPECT_TRUE(report_holds(" PRICE(T) = PRICE(T-1) + A(T)"));
        EXPECT_EQ(log_holds(" STORED FORECASTS UNREADABLE IN PRICE.ORP"), !k.used);
    }
}

// Values the transform could not take are not transformed back: retained values of an input
// modelled in logs that the log refuses (one is negative) keep their own values, and forecasts
// of an input modelled under a negative power that fall below 0 in its metric (so that they
// cannot be taken back) stay as they are in the rows the output's equation reads.
TEST_F(InputForecastTest, ValuesTheTransformRefusedAreNotTakenBack) {
    struct Case {
        const char* name;
        double power;
        double drift;  // the constant of the input's random walk, in its metric
        int32_t retained;
    };
    const Case cases[] = {
        {"retained values the log refuses", 0.0, 0.0, 2},
        {"forecasts below 0 under a negative power", -0.5, -0.6, 0},
    };
    const std::vector<double> x = ar_input(30, 0.0, 1.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        stochastic(x, 3, 0.0, k.drift, 1);
        IMMODEL.IM_PWR(1, 1) = IPMODEL.IP_PWR(1, 1) = k.power;
        for (int32_t t = 1; t <= 30; ++t) {
            const double v = x[static_cast<size_t>(t - 1)];
            DATVAL.X(t, 1) = k.power == 0.0 ? std::log(v) : std::pow(v, k.power);
        }
        ForecastOrigin S = origin(30, k.retained);
        if (k.retained > 0) {
            DATSET.ISNU = k.retained;
            DATSET.ISERNO(1) = 1;
            write_file("RETAINED.TXT", {{" -1.0", {" 4.0"}}});
            ASSERT_EQ(io_open(61, "RETAINED.TXT"), 0);
            S.IU1 = 61;
        }
        forecast_stochastic_input(S, 1);
        ASSERT_EQ(IER, 0);
        for (int32_t h = 1; h <= 3; ++h) EXPECT_NEAR(DATVAL.X(30 + h, 1), DATVAL.X(30, 1) + k.drift * h, 1e-12) << h;
        if (k.retained > 0) {
            EXPECT_EQ(S.FCS(1, 1), -1.0);
            EXPECT_EQ(S.FCS(2, 1), 4.0);
        }
    }
}

// The rules of the input's own road, each on its own case: the two models of the input must
// use one power; a model that loses the whole history repeats the last season; a season
// that never moved keeps its value; a random walk repeats the last value.
TEST_F(InputForecastTest, OwnRoadEdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int32_t ier;
        std::function<double(int32_t)> expected;  // of forecast period h
    };
    std::vector<double> months(48);
    for (int32_t t = 1; t <= 48; ++t) months[static_cast<size_t>(t - 1)] = t % 12 == 1 ? 5.0 : 0.1 * t;
    const std::vector<double> x20 = ar_input(20, 0.3, 1.0);
    const Case cases[] = {
        {"different powers", [&] { stochastic(x20, 4, 0.0, 0.0, 1); IMMODEL.IM_PWR(1, 1) = 0.5; }, 9,
         [](int32_t) { return 0.0; }},
        {"the model loses the history", [&] {
             stochastic(x20, 4, 0.5, 0.0, 12);
             IPMODEL.IP_LAG(1, 1) = 12;  // (1 - B^12)(1 - 0.5 B^12): 25 terms
         }, 0, [&](int32_t h) { return x20[static_cast<size_t>(20 + h - 12 - 1)]; }},
        {"every January 5", [&] { stochastic(months, 4, 0.0, 0.0); }, 0,
         [](int32_t h) { return h == 1 ? 5.0 : 0.0; }},
        {"random walk", [&] { stochastic(x20, 4, 0.0, 0.0, 1); }, 0, [&](int32_t) { return x20.back(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        k.prepare();
        const int32_t nob = DATSET.NOB;
        ForecastOrigin S = origin(nob, 0);
        forecast_stochastic_input(S, 1);
        EXPECT_EQ(IER, k.ier);
        for (int32_t h = 1; h <= 4; ++h) EXPECT_NEAR(DATVAL.X(nob + h, 1), k.expected(h), 1e-12) << h;
    }
}

// With retained values and supplied future values the engine forecasts again from later
// origins (3 retained, NF 2: origins 30 and 31), but not with a stochastic input, whose rows
// after the first origin hold its own forecasts rather than observations: the run log says
// why. With as many retained values as forecasts (2, beside 2 future values) no later origin
// is due, and the log says nothing.
TEST_F(InputForecastTest, NoLaterOriginsWithAStochasticInput) {
    struct Case {
        int32_t type, isnu, iwnu;
        bool refused, later;
    };
    for (const Case& c : {Case{0, 3, 3, true, false}, Case{1, 3, 3, false, true}, Case{0, 2, 4, false, false}}) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", retained " + std::to_string(c.isnu));
        fresh();
        stochastic(ar_input(30, 0.0, 1.0), 2, 0.0, 0.0, 1);
        DatsetRecord& d = DATSET;
        d.ITYPE(1) = c.type;
        d.ISNU = c.isnu;
        d.IWNU = c.iwnu;
        d.ISERNO(0) = 1;  // the retained values of the output alone: the origin steps on
        testing::set_model_slot(1, {}, {}, {{{0}, {1.0}}});
        model(2, testing::ModelSpec{}, 1, 10.0);
        for (int32_t t = 1; t <= 30; ++t) YW(t) = 0.3 * std::cos(0.7 * t);
        run_engine();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(log_holds(" LATER FORECAST ORIGINS NOT TAKEN"), c.refused);
        // A later origin writes the output's forecast of period 33 (origin 31, NF 2).
        EXPECT_EQ(DATVAL.X(33, 2) != 0.0, c.later);
    }
}

// The output's forecasts carry the inputs' supplied future values: y = 10 + 0.8 TIME + 6 D
// with white noise forecasts exactly 10 + 0.8 t + 6 d(t) over the horizon, with "TIME" and
// the quarterly dummy continued in the forecast file.
TEST_F(InputForecastTest, OutputForecastsCarryTheInputsFutureValues) {
    const int32_t nob = 20, nf = 4;
    inputs(nob, nf, {"TIME", "FIXED_EFF_N10104"});
    for (int32_t t = 1; t <= nob; ++t) {
        const double dummy = t % 4 == 1 ? 1.0 : 0.0;
        const double y = 10.0 + 0.8 * t + 6.0 * dummy + (t % 3 == 0 ? 0.5 : -0.25);
        DATVAL.X(t, 1) = DATVAL.XRAW(t) = t;
        DATVAL.X(t, 2) = DATVAL.XRAW(nob + t) = dummy;
        DATVAL.X(t, 3) = DATVAL.XRAW(2 * nob + t) = y;
    }
    testing::set_model_slot(1, {}, {}, {{{0}, {0.8}}});
    testing::set_model_slot(2, {}, {}, {{{0}, {6.0}}});
    model(3, testing::ModelSpec{}, 1, 10.0);
    write_file("QB50PRO.123", {{"TIME", sequence(21, 4)}, {"FIXED_EFF_N10104", numbers({1, 0, 0, 0})}});
    run_engine();
    ASSERT_EQ(IER, 0);
    for (int32_t h = 1; h <= nf; ++h) {
        const int32_t t = nob + h;
        EXPECT_NEAR(DATVAL.X(t, 3), 10.0 + 0.8 * t + (t % 4 == 1 ? 6.0 : 0.0), 1e-9) << "period " << t;
    }
}

}  // namespace
}  // namespace qbx
