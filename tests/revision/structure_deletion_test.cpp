// Deleting a coefficient or a factor from the packed model of one series: the counts, lags,
// coefficients and standard errors close the gap, the output's two lag-1 autoregressive
// factors become one of order 2, requests that name no coefficient change nothing, and no
// other slot is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/units.h"
#include "revision/structure_deletion.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class StructureDeletionTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        DATSET.NSERIE = 3;  // inputs in slots 1 and 2, the output in slot 3
    }
    std::string log() {
        io_close(UNITS.LOGU);
        const std::string text = testing::read_file(file("QUORBEX.TXT"));
        io_remove("QUORBEX.TXT");
        EXPECT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        return text;
    }
};

// One coefficient: lag, value, standard error.
struct Coef {
    int32_t lag;
    double par, se;
    bool operator==(const Coef&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Coef& c) { return o << "{" << c.lag << ", " << c.par << ", " << c.se << "}"; }

// A series' model: its denominator and numerator factor counts and the coefficients of each
// factor, denominator factors first.
struct Slot {
    int32_t nden, nnum;
    std::vector<std::vector<Coef>> factors;
};

void put(int32_t k, const Slot& s) {
    ImmodelRecord& m = IMMODEL;
    m.IM_NF(1, k) = s.nden;
    m.IM_NF(2, k) = s.nnum;
    int32_t pos = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, k) = 0;
    for (std::size_t f = 0; f < s.factors.size(); ++f) {
        m.IM_NPF(f + 1, k) = static_cast<int32_t>(s.factors[f].size());
        for (const Coef& c : s.factors[f]) {
            ++pos;
            m.IM_LAG(pos, k) = c.lag;
            m.IM_PAR(pos, k) = c.par;
            m.IM_SE(pos, k) = c.se;
        }
    }
}

// The slot as its counts describe it.
Slot get(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    Slot s{m.IM_NF(1, k), m.IM_NF(2, k), {}};
    int32_t pos = 0;
    for (int32_t f = 1; f <= s.nden + s.nnum; ++f) {
        s.factors.emplace_back();
        for (int32_t j = 1; j <= m.IM_NPF(f, k); ++j) {
            ++pos;
            s.factors.back().push_back({m.IM_LAG(pos, k), m.IM_PAR(pos, k), m.IM_SE(pos, k)});
        }
    }
    return s;
}

void expect_slot(const Slot& got, const Slot& want) {
    EXPECT_EQ(got.nden, want.nden);
    EXPECT_EQ(got.nnum, want.nnum);
    EXPECT_EQ(got.factors, want.factors);
}

void msdelm(int32_t kind, int32_t ipoly, int32_t ipar, int32_t k, int32_t icall = 68) {
    ImmodelRecord& m = IMMODEL;
    MSDELM(kind, ipoly, ipar, m.IM_NF.col(k), icall, m.IM_SE.col(k), m.IM_NPF.col(k), m.IM_LAG.col(k),
           m.IM_PAR.col(k), k, m.ICONST);
}

// Every model entry of every slot but K, and the constant, as one text.
std::string others(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    std::string s = std::to_string(m.ICONST) + " " + std::to_string(m.CONVAL);
    for (int32_t q = 1; q <= 4; ++q) {
        if (q == k) continue;
        s += " |" + std::to_string(m.IM_NF(1, q)) + std::to_string(m.IM_NF(2, q));
        for (int32_t f = 1; f <= MAXFAC; ++f) s += " " + std::to_string(m.IM_NPF(f, q));
        for (int32_t j = 1; j <= MAXNP; ++j)
            s += " " + std::to_string(m.IM_LAG(j, q)) + ":" + std::to_string(m.IM_PAR(j, q)) + ":" +
                 std::to_string(m.IM_SE(j, q));
    }
    return s;
}

// A slot of another series filled with values of its own, to see that they stay.
void fill_neighbours(int32_t k) {
    for (int32_t q = 1; q <= 4; ++q)
        if (q != k) put(q, {1, 1, {{{1, 0.1 * q, 0.01 * q}}, {{2, 0.2 * q, 0.02 * q}, {3, 0.3 * q, 0.03 * q}}}});
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 4.5;
}

const double AR_START_1 = static_cast<double>(0.3f);  // 0.30000001192092896
const double AR_START_2 = static_cast<double>(0.4f);  // 0.4000000059604645

TEST_F(StructureDeletionTest, DeletionsCloseTheGap) {
    struct Case {
        const char* what;
        int32_t k;  // 3 is the output series
        Slot before;
        int32_t kind, ipoly, ipar;
        Slot after;
    };
    const Coef ar1{1, 0.5, 0.05}, ar12{12, 0.25, 0.06}, ma1{1, -0.4, 0.07}, ma2{2, 0.1, 0.08}, ma3{3, 0.2, 0.09},
        sma12{12, 0.6, 0.11};
    const Coef d{1, 0.6, 0.1}, w0{0, 2.0, 0.2}, w1{1, 0.3, 0.3};
    const std::vector<Case> cases = {
        {"partial: the last coefficient of the list, nothing moves", 3, {1, 1, {{ar1}, {ma1, ma2}}}, 0, 2, 3,
         {1, 1, {{ar1}, {ma1}}}},
        {"partial: first of two numerator coefficients after a one-coefficient denominator", 1,
         {1, 1, {{d}, {w0, w1}}}, 0, 2, 2, {1, 1, {{d}, {w1}}}},
        {"partial: inside a factor, the later factor keeps lag, value and standard error", 3,
         {0, 2, {{ma1, ma2, ma3}, {sma12}}}, 0, 1, 2, {0, 2, {{ma1, ma3}, {sma12}}}},
        {"partial: position 0 is read as 1", 3, {0, 1, {{ma1, ma2}}}, 0, 1, 0, {0, 1, {{ma2}}}},
        {"partial: the last coefficient of a factor leaves it empty", 3, {1, 1, {{ar1}, {ma1}}}, 0, 1, 1,
         {1, 1, {{}, {ma1}}}},
        {"total: the autoregressive factor of an ARMA(1,1)", 3, {1, 1, {{ar1}, {ma1}}}, 1, 1, 1, {0, 1, {{ma1}}}},
        {"total: the moving-average factor of an ARMA(1,1)", 3, {1, 1, {{ar1}, {ma1}}}, 1, 2, 2, {1, 0, {{ar1}}}},
        {"total: the seasonal factor of moving-average factors at lags 1 and 12", 3, {0, 2, {{ma1}, {sma12}}}, 1,
         2, 2, {0, 1, {{ma1}}}},
        {"total: the first of two autoregressive factors", 3, {2, 1, {{ar1}, {ar12}, {ma1}}}, 1, 1, 1,
         {1, 1, {{ar12}, {ma1}}}},
        {"total: an input's denominator, the numerator moves to factor 1", 1, {1, 1, {{d}, {w0}}}, 1, 1, 1,
         {0, 1, {{w0}}}},
        {"total: the last factor of an input's numerator side", 2, {1, 1, {{d}, {w0}}}, 1, 2, 2, {1, 0, {{d}}}},
        {"total: an input's only factor, the input is left empty", 1, {0, 1, {{w0}}}, 1, 1, 1, {0, 0, {}}},
        {"total: a factor of two coefficients leaves with both", 3, {1, 1, {{ar1}, {ma1, ma2}}}, 1, 2, 2,
         {1, 0, {{ar1}}}},
        {"total: an emptied factor leaves without a coefficient", 3, {1, 1, {{}, {ma1}}}, 1, 1, 1,
         {0, 1, {{ma1}}}},
        {"merge: the output left with two lag-1 autoregressive factors", 3, {2, 1, {{ar1}, {{1, 0.7, 0.12}}, {ma1}}},
         1, 3, 3, {1, 0, {{{1, AR_START_1, 0.05}, {2, AR_START_2, 0.12}}}}},
        {"no merge for an input", 1, {2, 1, {{{1, 0.2, 0.1}}, {{1, 0.3, 0.2}}, {w0}}}, 1, 3, 3,
         {2, 0, {{{1, 0.2, 0.1}}, {{1, 0.3, 0.2}}}}},
        {"no merge when the two factors are not both at lag 1", 3, {2, 1, {{ar1}, {ar12}, {ma1}}}, 1, 3, 3,
         {2, 0, {{ar1}, {ar12}}}},
        // Requests that name no coefficient of the series.
        {"refused: a factor beyond the series' factors", 3, {1, 1, {{ar1}, {ma1}}}, 1, 3, 3,
         {1, 1, {{ar1}, {ma1}}}},
        {"refused: factor 0", 3, {1, 1, {{ar1}, {ma1}}}, 0, 0, 1, {1, 1, {{ar1}, {ma1}}}},
        {"refused: a position outside the factor", 3, {1, 1, {{ar1}, {ma1, ma2}}}, 0, 1, 2,
         {1, 1, {{ar1}, {ma1, ma2}}}},
        {"refused: a position beyond the list", 3, {1, 1, {{ar1}, {ma1, ma2}}}, 0, 2, 4,
         {1, 1, {{ar1}, {ma1, ma2}}}},
        {"refused: a total deletion at a position outside the factor", 3, {1, 1, {{ar1}, {ma1}}}, 1, 1, 2,
         {1, 1, {{ar1}, {ma1}}}},
        {"refused: a partial deletion in an empty factor", 3, {1, 1, {{}, {ma1}}}, 0, 1, 1, {1, 1, {{}, {ma1}}}},
        {"refused: a kind that is neither partial nor total", 3, {1, 1, {{ar1}, {ma1}}}, 2, 1, 1,
         {1, 1, {{ar1}, {ma1}}}},
        {"refused: a series without factors", 3, {0, 0, {}}, 1, 1, 1, {0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_neighbours(c.k);
        put(c.k, c.before);
        const std::string rest = others(c.k);
        log();
        msdelm(c.kind, c.ipoly, c.ipar, c.k);
        EXPECT_EQ(IER, 0);
        expect_slot(get(c.k), c.after);
        EXPECT_EQ(others(c.k), rest);
        const bool refused = std::string(c.what).rfind("refused", 0) == 0;
        EXPECT_EQ(testing::count_of(log(), "MSDELM: NO SUCH COEFFICIENT"), refused ? 1 : 0);
    }
}

// A model whose counts do not fit the slices (a corrupt slot) is left alone.
TEST_F(StructureDeletionTest, CountsBeyondTheSlotsChangeNothing) {
    struct Case {
        const char* what;
        int32_t nden, nnum, npf1;
    };
    const Case cases[] = {
        {"five factors", 3, 2, 1},
        {"a negative factor count", -1, 2, 1},
        {"a negative coefficient count", 1, 1, -1},
        {"more coefficients than a slot holds", 1, 1, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_neighbours(3);
        put(3, {1, 1, {{{1, 0.5, 0.05}}, {{1, 0.4, 0.04}}}});
        ImmodelRecord& m = IMMODEL;
        m.IM_NF(1, 3) = c.nden;
        m.IM_NF(2, 3) = c.nnum;
        m.IM_NPF(1, 3) = c.npf1;
        const std::string rest = others(3);
        msdelm(1, 1, 1, 3);
        EXPECT_EQ(m.IM_NF(1, 3), c.nden);
        EXPECT_EQ(m.IM_NF(2, 3), c.nnum);
        EXPECT_EQ(m.IM_NPF(1, 3), c.npf1);
        EXPECT_EQ(m.IM_NPF(2, 3), 1);
        EXPECT_EQ(m.IM_PAR(1, 3), 0.5);
        EXPECT_EQ(m.IM_PAR(2, 3), 0.4);
        EXPECT_EQ(others(3), rest);
    }
}

// A caller working on one factor passes the slices from that factor's first entry: factor and
// position count from there, the factor's group is still the right one, and nothing before
// the view or in another slot moves.
TEST_F(StructureDeletionTest, SlicesFromALaterFactor) {
    ImmodelRecord& m = IMMODEL;
    const Coef ar1{1, 0.5, 0.05}, ma1{1, -0.4, 0.07}, ma2{2, 0.1, 0.08}, sma12{12, 0.6, 0.11};
    const auto from_factor2 = [&](int32_t kind, int32_t ipoly, int32_t ipar) {
        MSDELM(kind, ipoly, ipar, m.IM_NF.col(3), 67, m.IM_SE.col(3).from(2), m.IM_NPF.col(3).from(2),
               m.IM_LAG.col(3).from(2), m.IM_PAR.col(3).from(2), 3, m.ICONST);
    };
    fill_neighbours(3);
    const std::string rest = others(3);

    put(3, {1, 2, {{ar1}, {ma1, ma2}, {sma12}}});
    from_factor2(0, 1, 2);  // coefficient 2 of the first moving-average factor
    expect_slot(get(3), {1, 2, {{ar1}, {ma1}, {sma12}}});

    put(3, {1, 2, {{ar1}, {ma1, ma2}, {sma12}}});
    from_factor2(1, 2, 3);  // the seasonal moving-average factor, a numerator factor
    expect_slot(get(3), {1, 1, {{ar1}, {ma1, ma2}}});

    put(3, {2, 0, {{ar1}, {{1, 0.7, 0.12}, {2, 0.1, 0.13}}}});
    from_factor2(0, 1, 2);  // two lag-1 factors remain, but a view of one factor merges nothing
    expect_slot(get(3), {2, 0, {{ar1}, {{1, 0.7, 0.12}}}});

    put(3, {1, 1, {{ar1}, {ma1}}});
    from_factor2(1, 2, 2);  // factor 3 of the series does not exist
    expect_slot(get(3), {1, 1, {{ar1}, {ma1}}});
    EXPECT_EQ(others(3), rest);
}

// The trace name carries the call site; with the debug switch the deletion is listed on the
// report unit, without it nothing is written there.
TEST_F(StructureDeletionTest, TraceNameAndDebugListing) {
    ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    RPTPAGE.IREPU = 14;
    for (int32_t debug : {0, 1}) {
        SCOPED_TRACE(debug);
        IDEBUG = debug;
        put(3, {0, 1, {{{1, 0.3, 0.1}, {2, 0.2, 0.1}}}});
        msdelm(0, 1, 2, 3, 61);
        expect_slot(get(3), {0, 1, {{{1, 0.3, 0.1}}}});
    }
    EXPECT_EQ(TRACESTK.ITDEP, 0);
    io_close(14);
    const std::vector<std::string> lines = testing::file_lines(file("DETAILS.HTM"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], " STEPDOWN (NECESSITY TESTING) IN PROGRESS");
    EXPECT_EQ(lines[1].rfind(" IN MSDELM LOOK ", 0), 0u);
    EXPECT_EQ(lines[2].substr(0, 40), " TYPE OF DELETION: PARTIAL    ISER:    3");
    EXPECT_EQ(lines[3].substr(0, 32), "*POLY #:    1 PARAMETER #:     2");
    EXPECT_EQ(testing::count_of(testing::read_file(file("DETAILS.HTM")), " PARTIAL DELETION "), 1);
}

}  // namespace
}  // namespace qbx
