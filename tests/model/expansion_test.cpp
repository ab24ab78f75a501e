// The operator expansion: factors multiplied out into the filter's polynomials, coefficient
// modes, lost observations, the stop file and the capacity errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/files.h"
#include "foundation/polynomial.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::set_model_slot;

// A slot of a model: differencing lags, denominator factors, numerator factors.
using Slot = std::tuple<std::vector<int32_t>, std::vector<testing::ModelFactor>, std::vector<testing::ModelFactor>>;

// Models of several shapes, the output slot last.
std::vector<std::vector<Slot>> expansion_models() {
    return {
        // Multiplicative seasonal noise with two pulses.
        {Slot{{12}, {}, {{{0}, {-43.57}}}}, Slot{{12}, {}, {{{0}, {15.33}}}},
         Slot{{1, 12}, {{{1}, {0.836}}}, {{{1}, {0.4}}, {{12}, {0.61}}}}},
        // Rational transfer functions: a delayed input over two factors, one with lags 0, 1, 12.
        {Slot{{1}, {{{1, 2}, {1.2, -0.35}}, {{12}, {0.3}}}, {{{2, 3}, {1.5, -0.25}}}},
         Slot{{}, {{{1}, {0.5}}}, {{{0, 1, 12}, {3.0, 0.2, -0.0}}}},
         Slot{{12}, {{{1}, {0.2}}, {{4}, {1.0}}}, {{{1, 2}, {0.3, 0.0}}}}},
        // Several inputs, one without factors, and a long seasonal period.
        {Slot{{52}, {}, {{{0}, {2.5}}}}, Slot{{}, {}, {}}, Slot{{}, {{{52}, {0.9}}}, {{{0, 52}, {1e-300, 7.0}}}},
         Slot{{1, 52}, {{{1, 2, 3}, {0.1, 0.2, 0.3}}}, {{{52}, {0.7}}}}},
        // Factors of one and two terms last of their polynomials (a zero they make stays +0).
        {Slot{{1}, {}, {{{0}, {0.5}}}}, Slot{{}, {{{1}, {0.6}}}, {{{0, 1}, {2.0, 0.4}}}}, Slot{{2}, {}, {{{0}, {1.5}}}},
         Slot{{}, {}, {{{1}, {0.3}}}}},
        // A two-term numerator over a differenced input, its first coefficient -0 (the
        // product's first term is +0).
        {Slot{{1}, {}, {{{0, 1}, {-0.0, 0.5}}}}, Slot{{}, {}, {}}},
    };
}

void set_model(const std::vector<Slot>& model) {
    DATSET.NSERIE = static_cast<int32_t>(model.size());
    for (std::size_t k = 0; k < model.size(); ++k)
        testing::set_model_slot(static_cast<int32_t>(k + 1), std::get<0>(model[k]), std::get<1>(model[k]), std::get<2>(model[k]));
}

// Input 2's univariate model in the input models' store: (1 - B)(1 - 0.6 B) x = (1 - 0.3 B) a,
// with the constant 0.8.
void set_input_model_two() {
    IPMODEL.IP_ICON(2) = 1, IPMODEL.IP_CONST(2) = 0.8;
    IPMODEL.IP_ND(2) = 1, IPMODEL.IP_DLAG(1, 2) = 1;
    IPMODEL.IP_NF(1, 2) = 1, IPMODEL.IP_NF(2, 2) = 1;
    IPMODEL.IP_NPF(1, 2) = 1, IPMODEL.IP_NPF(2, 2) = 1;
    IPMODEL.IP_LAG(1, 2) = 1, IPMODEL.IP_PAR(1, 2) = 0.6;
    IPMODEL.IP_LAG(2, 2) = 1, IPMODEL.IP_PAR(2, 2) = 0.3;
}

class ExpansionTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        B.assign(150, -1.0);
        S.assign(150, -2.0);
    }
    // MSEX on the current model into MSEXOUT, with the engine's capacities.
    void expand(int32_t mode, int32_t numsgn = 0, int32_t icall = 1) {
        const int32_t ns = DATSET.NSERIE;
        MSEX(numsgn, mode, FVec<double>(B.data(), static_cast<long>(B.size())),
             FVec<double>(S.data(), static_cast<long>(S.size())), ns, ns, expansion_model(IMMODEL), KB,
             expansion_output(MSEXOUT), icall);
    }
    static std::vector<double> p0() {
        return std::vector<double>(MSEXOUT.P0.data(), MSEXOUT.P0.data() + MSEXOUT.L0);
    }
    static std::vector<double> col(int j) {
        return std::vector<double>(&MSEXOUT.P(1, j), &MSEXOUT.P(1, j) + MSEXOUT.LS(j));
    }
    std::string log() {
        io_close(UNITS.LOGU);
        return testing::read_file(file("QUORBEX.TXT"));
    }
    static void expect_poly(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << "B**" << i;
    }

    std::vector<double> B, S;
    int32_t KB = -9;
};

TEST_F(ExpansionTest, ModelWithoutFactorsIsOneEverywhere) {
    DATSET.NSERIE = 3;
    // An earlier model with terms in P0 and in column 2 beyond the lengths of the new one.
    set_model_slot(2, {1}, {}, {{{0, 1}, {2.0, 0.5}}});
    set_model_slot(3, {12}, {{{1}, {0.5}}}, {});
    expand(0);
    ASSERT_EQ(IER, 0);
    ASSERT_NE(MSEXOUT.P(2, 2), 0.0);
    for (int k = 2; k <= 3; ++k) testing::set_model_slot(k, {}, {}, {});
    expand(0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(p0(), std::vector<double>{1.0});
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(col(j), std::vector<double>{1.0});
    // Nothing of the earlier model is left beyond the lengths.
    for (int i = 2; i <= 20; ++i) {
        EXPECT_EQ(MSEXOUT.P0(i), 0.0) << i;
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(MSEXOUT.P(i, j), 0.0) << i << ", " << j;
    }
    EXPECT_EQ(KB, 0);
    EXPECT_EQ(MSEXOUT.MLOST, 0);
    EXPECT_EQ(TRACESTK.TRNAME(1).str(), "MSEX 1      ");
    EXPECT_EQ(TRACESTK.ITDEP, 0);
    // A negative differencing count is no differencing.
    IMMODEL.IM_ND(3) = -1;
    expand(0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(p0(), std::vector<double>{1.0});
}

TEST_F(ExpansionTest, DifferencingAndAutoregressionMultiplyOut) {
    DATSET.NSERIE = 1;
    set_model_slot(1, {1}, {{{1}, {0.5}}}, {});
    expand(0);
    EXPECT_EQ(IER, 0);
    expect_poly(p0(), {1.0, -1.5, 0.5});
    EXPECT_EQ(MSEXOUT.MLOST, 2);
    EXPECT_EQ(col(1), std::vector<double>{1.0});
}

TEST_F(ExpansionTest, TransferFunctionTakesEveryOtherSlotsDenominator) {
    // Input: (2.0 - 0.5 B) / (1 - 0.4 B); output AR(1) 0.7.
    DATSET.NSERIE = 2;
    set_model_slot(1, {}, {{{1}, {0.4}}}, {{{0, 1}, {2.0, 0.5}}});
    set_model_slot(2, {}, {{{1}, {0.7}}}, {});
    expand(0);
    EXPECT_EQ(IER, 0);
    expect_poly(p0(), {1.0, -1.1, 0.28});         // (1 - 0.4 B)(1 - 0.7 B)
    expect_poly(col(1), {2.0, -1.9, 0.35});       // (2.0 - 0.5 B)(1 - 0.7 B)
    expect_poly(col(2), {1.0, -0.4});             // PY
    EXPECT_EQ(MSEXOUT.MLOST, 2);
}

TEST_F(ExpansionTest, SeasonalModelWithTwoInputsAndInputDifferencing) {
    // Input 1: delay 2, differenced once: 1.5 B**2 (1 - B). Input 2: 3.0 - 0.2 B**12 over
    // (1 - 0.5 B). Output: (1 - B**12) Y = (1 - 0.3 B)(1 - 0.6 B**12) a / (1 - 0.2 B**1).
    DATSET.NSERIE = 3;
    set_model_slot(1, {1}, {}, {{{2}, {1.5}}});
    set_model_slot(2, {}, {{{1}, {0.5}}}, {{{0, 12}, {3.0, 0.2}}});
    set_model_slot(3, {12}, {{{1}, {0.2}}}, {{{1}, {0.3}}, {{12}, {0.6}}});
    expand(0);
    ASSERT_EQ(IER, 0);
    // P0 = (1 - B**12)(1 - 0.5 B)(1 - 0.2 B)
    std::vector<double> want0(15, 0.0);
    const double q[3] = {1.0, -0.7, 0.1};
    for (int i = 0; i < 3; ++i) want0[i] += q[i], want0[i + 12] -= q[i];
    expect_poly(p0(), want0);
    // P1 = 1.5 B**2 (1 - B)(1 - 0.5 B)(1 - 0.2 B)
    expect_poly(col(1), {0.0, 0.0, 1.5, -1.5 - 1.05, 1.05 + 0.15, -0.15});
    // P2 = (3 - 0.2 B**12)(1 - 0.2 B)
    std::vector<double> want2(14, 0.0);
    want2[0] = 3.0, want2[1] = -0.6, want2[12] = -0.2, want2[13] = 0.04;
    expect_poly(col(2), want2);
    // PY = (1 - 0.3 B)(1 - 0.6 B**12)(1 - 0.5 B)
    std::vector<double> wanty(15, 0.0);
    const double r[3] = {1.0, -0.8, 0.15};
    for (int i = 0; i < 3; ++i) wanty[i] += r[i], wanty[i + 12] -= 0.6 * r[i];
    expect_poly(col(3), wanty);
    EXPECT_EQ(MSEXOUT.MLOST, 14);
    EXPECT_EQ(KB, 7);
}

TEST_F(ExpansionTest, NumeratorSignOfTheOutputFollowsNumsgn) {
    DATSET.NSERIE = 1;
    set_model_slot(1, {}, {}, {{{1, 2}, {0.4, 0.1}}});
    expand(0, 0);
    expect_poly(col(1), {1.0, -0.4, -0.1});
    expand(0, 1);
    expect_poly(col(1), {0.0, 0.4, -0.1});
}

TEST_F(ExpansionTest, CoefficientModesMoveValuesBetweenModelAndVector) {
    DATSET.NSERIE = 2;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 4.0;
    IMMODEL.CONSE = 0.5;
    set_model_slot(1, {}, {}, {{{0}, {2.0}}});
    set_model_slot(2, {}, {{{1}, {0.7}}}, {});
    IMMODEL.IM_SE(1, 1) = 0.01, IMMODEL.IM_SE(1, 2) = 0.02;

    // Mode 0: the model's values; the vector is not touched.
    expand(0);
    EXPECT_EQ(KB, 3);
    EXPECT_EQ(B[0], -1.0);
    expect_poly(p0(), {1.0, -0.7});

    // Mode 2: model copied into the vector: constant first, then slot after slot.
    expand(2);
    EXPECT_EQ(KB, 3);
    EXPECT_EQ(B[0], 4.0);
    EXPECT_EQ(B[1], 2.0);
    EXPECT_EQ(B[2], 0.7);
    EXPECT_EQ(B[3], -1.0);

    // Mode 1: the vector's values; the model keeps its own.
    B[1] = 3.0, B[2] = 0.25;
    expand(1);
    expect_poly(col(1), {3.0, -0.75});
    expect_poly(p0(), {1.0, -0.25});
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 2.0);

    // Mode 3: vector and standard errors copied back into the model.
    S[0] = 0.9, S[1] = 0.8, S[2] = 0.7;
    expand(3);
    EXPECT_EQ(IMMODEL.CONVAL, 4.0);
    EXPECT_EQ(IMMODEL.CONSE, 0.9);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 3.0);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.8);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), 0.25);
    EXPECT_EQ(IMMODEL.IM_SE(1, 2), 0.7);
}

// Any constant flag other than 0 means the model has a constant, which takes the vector's
// first place and moves with the coefficient mode; 0 means none.
TEST_F(ExpansionTest, EveryNonZeroConstantFlagMeansAConstant) {
    for (const int32_t iconst : {1, 2, -1, 0}) {
        SCOPED_TRACE(iconst);
        IMMODEL.reset();
        DATSET.NSERIE = 1;
        IMMODEL.ICONST = iconst;
        IMMODEL.CONVAL = 4.0;
        set_model_slot(1, {}, {{{1}, {0.7}}}, {});
        B.assign(150, -1.0);
        expand(2);
        EXPECT_EQ(IER, 0);
        const bool has = iconst != 0;
        EXPECT_EQ(KB, has ? 2 : 1);
        EXPECT_EQ(B[0], has ? 4.0 : 0.7);
        EXPECT_EQ(B[1], has ? 0.7 : -1.0);

        // Vector to model: the constant and its standard error come from the first place.
        B[0] = 5.0, B[1] = 0.25, S[0] = 0.3, S[1] = 0.1;
        expand(3);
        EXPECT_EQ(IMMODEL.CONVAL, has ? 5.0 : 4.0);
        EXPECT_EQ(IMMODEL.CONSE, has ? 0.3 : 0.0);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 1), has ? 0.25 : 5.0);
        expect_poly(p0(), {1.0, has ? -0.25 : -5.0});
    }
}

TEST_F(ExpansionTest, LagsOutOfOrderUseNoCoefficient) {
    DATSET.NSERIE = 1;
    set_model_slot(1, {}, {{{12, 1}, {0.3, 0.6}}}, {});
    expand(2);
    EXPECT_EQ(IER, 0);
    expect_poly(p0(), {1.0, 0.0});  // length from the last lag; no coefficient met
    EXPECT_EQ(KB, 0);
    EXPECT_EQ(B[0], -1.0);

    // Once a lag fails to ascend (2 after 3), neither it nor any later coefficient is used.
    set_model_slot(1, {}, {{{1, 3, 2, 4}, {0.1, 0.2, 0.3, 0.4}}}, {});
    expand(2);
    expect_poly(p0(), {1.0, -0.1, 0.0, -0.2, 0.0});
    EXPECT_EQ(KB, 2);
    EXPECT_EQ(B[2], -1.0);
}

TEST_F(ExpansionTest, DynamicInputsDoNotRaiseTheLostObservations) {
    struct Case {
        const char* name;
        int32_t mlost;
    };
    // The input's polynomial has degree 3, the output side degree 1.
    const Case cases[] = {
        {"DYN_03", 1},    {"DYNX12", 1},    {"M_DYN_05", 1}, {"DYN  7", 1},
        {"DYN_00", 3},    {"DYN_3", 3},     {"DYN_003", 3},  {"M_DYN_5", 3},
        {"M_DYN_00", 3},  {"PRICE", 3},     {"XDYN_03", 3},
        // number characters that do not read as an integer: no dynamic form
        {"DYN_AB", 3},    {"DYN_3X", 3},    {"M_DYN_?1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IMMODEL.reset();
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = c.name;
        set_model_slot(1, {}, {}, {{{0, 3}, {1.0, 0.5}}});
        set_model_slot(2, {1}, {}, {});
        expand(0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(MSEXOUT.MLOST, c.mlost);
    }
}

TEST_F(ExpansionTest, OutputSideBeyondItsLengthHoldsNoEarlierTerms) {
    DATSET.NSERIE = 1;
    set_model_slot(1, {1, 12}, {{{1, 2}, {0.5, 0.2}}}, {});
    expand(0);
    ASSERT_EQ(MSEXOUT.L0, 16);
    set_model_slot(1, {}, {}, {});
    expand(0);
    EXPECT_EQ(MSEXOUT.L0, 1);
    for (int i = 2; i <= 20; ++i) EXPECT_EQ(MSEXOUT.P0(i), 0.0) << i;
}

TEST_F(ExpansionTest, StopFileEndsTheExpansionWithCode21) {
    DATSET.NSERIE = 1;
    set_model_slot(1, {1}, {}, {});
    MSEXOUT.L0 = 77;
    testing::write_file(file("KILLFREE.KVP"), "");
    expand(0, 0, 3);
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(MSEXOUT.L0, 77);  // nothing expanded
    EXPECT_EQ(log(), " SET IEXE=21 AT Q1 \n");
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(ExpansionTest, FactorRoutineMakesItsOwnStopTest) {
    // The factor routine makes its own test, so a stop file that appears while factors are
    // expanded is caught there.
    IMMODEL.IM_NPF(1, 1) = 1;
    IMMODEL.IM_LAG(1, 1) = 1;
    testing::write_file(file("KILLFREE.KVP"), "");
    int32_t nfac = 0, next = 0, pos = 0, lw = 0, kb = 0;
    MSEXFAC(nfac, next, pos, 1, SlotColumns{IMMODEL.IM_LAG.col(1), IMMODEL.IM_PAR.col(1), IMMODEL.IM_SE.col(1), 51},
            MSEXOUT.W1.view(), lw, CoefficientVector{EXPAND_FROM_MODEL, kb, FVec<double>(), FVec<double>()},
            FACTOR_FORM_PLAIN);
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(nfac, 0);
    EXPECT_EQ(pos, 0);
}

TEST_F(ExpansionTest, CapacityErrorsAreLoggedWithTheirCode) {
    struct Case {
        const char* what;
        void (*setup)();
        int32_t ier;
        const char* tag;
    };
    const Case cases[] = {
        {"52 coefficients in a denominator", [] {
             IMMODEL.IM_NF(1, 1) = 2, IMMODEL.IM_NPF(1, 1) = 30, IMMODEL.IM_NPF(2, 1) = 22;
             for (int i = 1; i <= 51; ++i) IMMODEL.IM_LAG(i, 1) = i;
         }, 6, " IEXE IS <> 0"},
        {"52 coefficients in a numerator", [] {
             IMMODEL.IM_NF(2, 1) = 2, IMMODEL.IM_NPF(1, 1) = 50, IMMODEL.IM_NPF(2, 1) = 2;
             for (int i = 1; i <= 51; ++i) IMMODEL.IM_LAG(i, 1) = i;
         }, 6, " IEXE IS <> 0    POINT 2"},
        {"five factors", [] { IMMODEL.IM_NF(1, 1) = 3, IMMODEL.IM_NF(2, 1) = 2; }, 6, " IEXE IS <> 0"},
        {"lag beyond the polynomial length", [] {
             IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1, IMMODEL.IM_LAG(1, 1) = 10000;
         }, 6, " IEXE IS <> 0"},
        {"four differencing factors", [] {
             IMMODEL.IM_ND(1) = 4;
             for (int m = 1; m <= 3; ++m) IMMODEL.IM_DLAG(m, 1) = 1;
         }, 2221, " IEXE IS <> 0"},
        {"differencing lag 0", [] { IMMODEL.IM_ND(1) = 1, IMMODEL.IM_DLAG(1, 1) = 0; }, 2221,
         " IEXE IS <> 0"},
        {"negative differencing lag after a valid one", [] {
             IMMODEL.IM_ND(1) = 2, IMMODEL.IM_DLAG(1, 1) = 1, IMMODEL.IM_DLAG(2, 1) = -12;
         }, 2221, " IEXE IS <> 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IER = 0;
        IMMODEL.reset();
        DATSET.NSERIE = 1;
        c.setup();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        expand(0);
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(log(), std::string(c.tag) + "\n" + list_text({c.ier}) + "\n");
        EXPECT_EQ(TRACESTK.ITDEP, 0);
    }
}

TEST_F(ExpansionTest, VectorShorterThanTheParametersIsRefused) {
    DATSET.NSERIE = 1;
    IMMODEL.ICONST = 1;
    set_model_slot(1, {}, {{{1, 2}, {0.5, 0.2}}}, {});
    B.assign(2, 0.0);
    expand(2);
    EXPECT_EQ(IER, 66);
    EXPECT_EQ(B[1], 0.5);  // what fitted was copied
    // The factor being formed holds its leading 1, the coefficient that fitted and zeros
    // after it, whatever its work space held before.
    std::fill(MSEXOUT.W1.data(), MSEXOUT.W1.data() + 20, 9.0);
    set_model_slot(1, {}, {{{1, 2, 12}, {0.5, 0.2, 0.3}}}, {});
    IER = 0;
    expand(2);
    EXPECT_EQ(IER, 66);
    std::vector<double> want(13, 0.0);
    want[0] = 1.0, want[1] = -0.5;
    EXPECT_EQ(std::vector<double>(MSEXOUT.W1.data(), MSEXOUT.W1.data() + 13), want);
}

TEST_F(ExpansionTest, FactorWithoutCoefficientsIsOne) {
    // A numerator factor whose count is 0 uses nothing, not the next factor's coefficients.
    DATSET.NSERIE = 2;
    IMMODEL.IM_NF(2, 1) = 2;
    IMMODEL.IM_NPF(1, 1) = 0, IMMODEL.IM_NPF(2, 1) = 1;
    IMMODEL.IM_LAG(1, 1) = 0, IMMODEL.IM_PAR(1, 1) = 2.5;
    expand(2);
    EXPECT_EQ(IER, 0);
    expect_poly(col(1), {2.5});
    EXPECT_EQ(KB, 1);
    EXPECT_EQ(B[0], 2.5);
}

TEST_F(ExpansionTest, ExpandsASingleSlotOfTheInputModelStore) {
    set_input_model_two();
    double conse = 0.0;
    // Slot 2 of the store from its first elements, with the store's leading dimensions; the
    // store has no standard errors.
    const ExpansionModel slot{.ICONST = IPMODEL.IP_ICON(2),
                              .CONVAL = IPMODEL.IP_CONST(2),
                              .CONSE = conse,
                              .IM_NF = IPMODEL.IP_NF.flat().from(3),
                              .IM_ND = IPMODEL.IP_ND.from(2),
                              .IM_DLAG = IPMODEL.IP_DLAG.flat().from(4),
                              .IM_NPF = IPMODEL.IP_NPF.flat().from(5),
                              .IM_LAG = IPMODEL.IP_LAG.flat().from(52),
                              .IM_PAR = IPMODEL.IP_PAR.flat().from(52),
                              .IM_SE = FVec<double>()};
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, FVec<double>(), FVec<double>(), 1, 1, slot, KB,
         expansion_output(MSEXOUT), 16);
    EXPECT_EQ(IER, 0);
    expect_poly(p0(), {1.0, -1.6, 0.6});
    expect_poly(col(1), {1.0, -0.3});
    EXPECT_EQ(KB, 3);
    EXPECT_EQ(MSEXOUT.MLOST, 2);
    EXPECT_EQ(TRACESTK.TRNAME(1).str(), "MSEX16      ");

    // Vector to model (mode 3): the store has no standard errors, so only the values move.
    // The vector holds the constant first, then the coefficients in factor order.
    std::vector<double> b = {0.9, 0.5, 0.7}, s = {0.01, 0.02, 0.03};
    MSEX(FACTOR_FORM_PLAIN, EXPAND_VECTOR_TO_MODEL, FVec<double>(b.data(), 3), FVec<double>(s.data(), 3), 1, 1, slot,
         KB, expansion_output(MSEXOUT), 16);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IPMODEL.IP_CONST(2), 0.9);
    EXPECT_EQ(IPMODEL.IP_PAR(1, 2), 0.5);
    EXPECT_EQ(IPMODEL.IP_PAR(2, 2), 0.7);
    expect_poly(p0(), {1.0, -1.5, 0.5});
}

// An input model's slot expands on its own, as the prewhitening and the input's own forecasts
// read it: its differencing and factors, whatever the other slots hold.
TEST_F(ExpansionTest, AnInputModelSlotExpandsOnItsOwn) {
    set_input_model_two();
    // Slot 3: (1 - B**4) x = (1 - 0.5 B)(1 - 0.2 B**4) a.
    IPMODEL.IP_ND(3) = 1, IPMODEL.IP_DLAG(1, 3) = 4;
    IPMODEL.IP_NF(2, 3) = 2;
    IPMODEL.IP_NPF(1, 3) = 1, IPMODEL.IP_NPF(2, 3) = 1;
    IPMODEL.IP_LAG(1, 3) = 1, IPMODEL.IP_PAR(1, 3) = 0.5;
    IPMODEL.IP_LAG(2, 3) = 4, IPMODEL.IP_PAR(2, 3) = 0.2;
    struct Case {
        int32_t slot;
        std::vector<double> p0, moving_average;
        int32_t lost;
    };
    const Case cases[] = {
        {2, {1.0, -1.6, 0.6}, {1.0, -0.3}, 2},
        {3, {1.0, 0.0, 0.0, 0.0, -1.0}, {1.0, -0.5, 0.0, 0.0, -0.2, 0.1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        expand_input_slot(c.slot, expansion_output(MSEXOUT), 64);
        ASSERT_EQ(IER, 0);
        expect_poly(p0(), c.p0);
        expect_poly(col(1), c.moving_average);
        EXPECT_EQ(MSEXOUT.MLOST, c.lost);
        EXPECT_EQ(TRACESTK.TRNAME(1).str(), "MSEX64      ");
    }
}

// The clearings of the record (between runs, and the reset at the start of a call) cost what
// the expansions wrote, and leave no term of any of them anywhere in the polynomials, however
// long the earlier models were: a long seasonal model over three slots, then a short one,
// then the clearings.
TEST_F(ExpansionTest, ClearingsLeaveNoTermOfAnyEarlierExpansion) {
    const auto all_zero = [](const double* p, std::size_t n) {
        return std::all_of(p, p + n, [](double v) { return v == 0.0; });
    };
    DATSET.NSERIE = 3;
    set_model_slot(1, {1}, {{{1}, {0.4}}}, {{{0, 52}, {1.5, 0.2}}});
    set_model_slot(2, {}, {}, {{{0, 3}, {2.0, 0.5}}});
    set_model_slot(3, {1, 52}, {{{1, 2}, {0.5, 0.1}}}, {{{52}, {0.6}}});
    expand(0);
    ASSERT_EQ(IER, 0);
    ASSERT_GT(MSEXOUT.L0, 50);
    set_model_slot(1, {}, {}, {});
    set_model_slot(2, {}, {}, {});
    set_model_slot(3, {1}, {}, {});
    expand(0);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(p0(), (std::vector<double>{1.0, -1.0}));
    EXPECT_TRUE(all_zero(&MSEXOUT.P0(3), MAXTERM - 2));
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(all_zero(&MSEXOUT.P(2, j), MAXTERM - 1)) << j;

    expand(0);
    MSEXOUT.clear_polynomials();
    EXPECT_TRUE(all_zero(MSEXOUT.P0.data(), MAXTERM));
    EXPECT_TRUE(all_zero(MSEXOUT.P.data(), static_cast<std::size_t>(MAXTERM) * MAXSLOT));
    EXPECT_EQ(MSEXOUT.L0, 2);  // the lengths stay

    set_model_slot(3, {12}, {{{1}, {0.5}}}, {});
    expand(0);
    MSEXOUT.reset();
    EXPECT_TRUE(all_zero(reinterpret_cast<const double*>(&MSEXOUT), offsetof(MsexoutRecord, L0) / sizeof(double)));
    EXPECT_TRUE(all_zero(MSEXOUT.P.data(), static_cast<std::size_t>(MAXTERM) * MAXSLOT));
    EXPECT_TRUE(all_zero(MSEXOUT.W1.data(), MAXTERM));
    EXPECT_TRUE(all_zero(MSEXOUT.W2.data(), MAXTERM));
    EXPECT_EQ(MSEXOUT.L0, 0);
    EXPECT_EQ(MSEXOUT.LS(3), 0);
    EXPECT_EQ(MSEXOUT.MLOST, 0);
}

// The products are formed in place, term by term, with the shapes of one or two terms taken
// apart: every term must be the one POLYMUL makes of the same factors in the same order, to
// the last bit, for every coefficient moved in turn as an estimation moves them (and for a
// coefficient that is 0, -0 or 1, and a factor that is a zero).
TEST_F(ExpansionTest, ProductsAreThoseOfPolymulBitForBit) {
    const std::vector<std::vector<Slot>> models = expansion_models();
    // One factor as MSEXFAC forms it (the input form: no leading 1, first coefficient as it is).
    const auto factor = [](const testing::ModelFactor& f, bool input_form) {
        std::vector<double> w(static_cast<std::size_t>(f.lags.back()) + 1, 0.0);
        if (!input_form) w[0] = 1.0;
        for (std::size_t i = 0; i < f.lags.size(); ++i)
            w[static_cast<std::size_t>(f.lags[i])] = input_form && i == 0 ? f.pars[i] : -f.pars[i];
        return w;
    };
    const auto times = [](std::vector<double> a, const std::vector<double>& b) {
        std::vector<double> c(a.size() + b.size() - 1);
        int32_t nc = 0;
        POLYMUL(FVec<double>(a.data(), static_cast<long>(a.size())), static_cast<int32_t>(a.size()),
                FVec<double>(const_cast<double*>(b.data()), static_cast<long>(b.size())),
                static_cast<int32_t>(b.size()), 10000, FVec<double>(c.data(), static_cast<long>(c.size())), nc);
        return c;
    };
    const auto same_bits = [](const std::vector<double>& got, const std::vector<double>& want) {
        return got.size() == want.size() && std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) == 0;
    };
    for (std::size_t m = 0; m < models.size(); ++m) {
        std::vector<Slot> model = models[m];
        const int32_t ns = static_cast<int32_t>(model.size());
        // Every coefficient in turn (each place of each factor), moved as a derivative moves
        // it, then set to 0, -0 and 1.
        std::vector<std::tuple<std::size_t, int, std::size_t, std::size_t>> coefficients;  // slot, part, factor, place
        for (std::size_t k = 0; k < model.size(); ++k)
            for (int part : {1, 2}) {
                const auto& facs = part == 1 ? std::get<1>(model[k]) : std::get<2>(model[k]);
                for (std::size_t f = 0; f < facs.size(); ++f)
                    for (std::size_t i = 0; i < facs[f].pars.size(); ++i) coefficients.push_back({k, part, f, i});
            }
        for (std::size_t c = 0; c <= coefficients.size(); ++c) {
            for (double move : {1e-4, -1.0, -2.0, 0.0}) {
                std::vector<Slot> moved = model;
                if (c < coefficients.size()) {
                    const auto& [k, part, f, i] = coefficients[c];
                    auto& facs = part == 1 ? std::get<1>(moved[k]) : std::get<2>(moved[k]);
                    double& v = facs[f].pars[i];
                    v = move == 1e-4 ? v + move * v : move == -1.0 ? 0.0 : move == -2.0 ? -0.0 : 1.0;
                }
                DATSET.NSERIE = ns;
                for (int32_t k = 1; k <= ns; ++k) {
                    const Slot& s = moved[static_cast<std::size_t>(k - 1)];
                    set_model_slot(k, std::get<0>(s), std::get<1>(s), std::get<2>(s));
                }
                expand(0);
                ASSERT_EQ(IER, 0);
                // The reference: the documented order of the factors, each product by POLYMUL.
                std::vector<std::vector<double>> want(static_cast<std::size_t>(ns) + 1, std::vector<double>{1.0});
                for (int32_t k = 1; k <= ns; ++k)
                    for (int32_t d : std::get<0>(moved[static_cast<std::size_t>(k - 1)])) {
                        std::vector<double> w(static_cast<std::size_t>(d) + 1, 0.0);
                        w[0] = 1.0, w.back() = -1.0;
                        auto& target = want[static_cast<std::size_t>(k < ns ? k : 0)];
                        target = times(target, w);
                    }
                for (int32_t h = 1; h <= ns; ++h) {
                    const Slot& s = moved[static_cast<std::size_t>(h - 1)];
                    for (const auto& f : std::get<1>(s))
                        for (int32_t t = 0; t <= ns; ++t)
                            if (t != h) want[static_cast<std::size_t>(t)] = times(want[static_cast<std::size_t>(t)], factor(f, false));
                    for (const auto& f : std::get<2>(s))
                        want[static_cast<std::size_t>(h)] = times(want[static_cast<std::size_t>(h)], factor(f, h < ns));
                }
                EXPECT_TRUE(same_bits(p0(), want[0])) << "model " << m << ", coefficient " << c << ", P0";
                for (int32_t j = 1; j <= ns; ++j)
                    EXPECT_TRUE(same_bits(col(j), want[static_cast<std::size_t>(j)]))
                        << "model " << m << ", coefficient " << c << ", column " << j;
            }
        }
    }
}

// The trace name carries the call site, written "(I2)": expansions from sites that follow one
// another in any order (the same one again, another, back) each show their own, the moved
// expansion as well.
TEST_F(ExpansionTest, TraceNameCarriesEachCallsOwnSite) {
    DATSET.NSERIE = 1;
    set_model_slot(1, {1}, {{{1}, {0.5}}}, {});
    const struct {
        int32_t icall;
        bool moved;
        const char* name;
    } calls[] = {{1, false, "MSEX 1      "}, {16, false, "MSEX16      "}, {16, false, "MSEX16      "},
                 {1, true, "MSEX 1      "},  {7, true, "MSEX 7      "},   {-3, false, "MSEX-3      "},
                 {123, false, "MSEX**      "}, {1, false, "MSEX 1      "}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.icall);
        expand(2, 0, c.moved ? 99 : c.icall);
        if (c.moved) MSEX_moved(FVec<double>(B.data(), static_cast<long>(B.size())), 1, 1, 0, 0, KB, c.icall);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(TRACESTK.TRNAME(1).str(), c.name);
    }
}

// A seasonal factor (two terms, zeros between) is multiplied in by its two terms alone only
// while every term it meets is a finite number and no other term lies between: over a term
// that is infinite or not a number its zero terms make products that are not zeros, and a
// third term anywhere between takes part, and P0 must still be POLYMUL's product to the last
// bit.
TEST_F(ExpansionTest, SeasonalFactorOverATermThatIsNotFiniteIsMultipliedInFull) {
    const double inf = HUGE_VAL;
    struct Case {
        double phi;
        int32_t middle;  // the lag of a third term of the seasonal factor (0: none)
    };
    std::vector<Case> cases;
    for (const double phi : {0.35, inf, -inf, std::nan(""), 1e308}) cases.push_back({phi, 0});
    for (int32_t middle = 1; middle <= 11; ++middle) cases.push_back({0.35, middle});
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.phi << ", third term at lag " << k.middle);
        DATSET.NSERIE = 1;
        std::vector<double> seasonal(13, 0.0);
        seasonal[0] = 1.0, seasonal[12] = -0.5;
        testing::ModelFactor season{{12}, {0.5}};
        if (k.middle > 0) {
            season = {{k.middle, 12}, {0.25, 0.5}};
            seasonal[static_cast<std::size_t>(k.middle)] = -0.25;
        }
        set_model_slot(1, {1}, {{{1}, {k.phi}}, season, {{1, 2}, {0.2, -0.1}}}, {});
        expand(0);
        ASSERT_EQ(IER, 0);
        std::vector<double> want = {1.0};
        for (const std::vector<double>& w : {std::vector<double>{1.0, -1.0}, std::vector<double>{1.0, -k.phi}, seasonal,
                                             std::vector<double>{1.0, -0.2, 0.1}}) {
            std::vector<double> c(want.size() + w.size() - 1);
            int32_t nc = 0;
            POLYMUL(FVec<double>(want.data(), static_cast<long>(want.size())), static_cast<int32_t>(want.size()),
                    FVec<double>(const_cast<double*>(w.data()), static_cast<long>(w.size())),
                    static_cast<int32_t>(w.size()), 10000, FVec<double>(c.data(), static_cast<long>(c.size())), nc);
            want = c;
        }
        const std::vector<double> got = p0();
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0);
    }
}

// An estimation's derivatives move one coefficient at a time: after the first, each expansion
// multiplies out again only what the coefficient moved before and the one moved now reach
// (and from the third on, forms again only the factors that hold them).
// Every one must leave MSEXOUT as the whole expansion of the same vector does, to the last bit,
// with and without a constant.
TEST_F(ExpansionTest, MovedExpansionIsTheWholeExpansionBitForBit) {
    struct State {
        std::vector<double> p0;
        std::vector<std::vector<double>> cols;
        std::vector<int32_t> ls;
        int32_t l0, mlost, kb;
    };
    const auto state = [&](int32_t ns) {
        State st{p0(), {}, {}, MSEXOUT.L0, MSEXOUT.MLOST, KB};
        for (int32_t j = 1; j <= ns; ++j) {
            st.cols.push_back(col(j));
            st.ls.push_back(MSEXOUT.LS(j));
        }
        return st;
    };
    // Bit for bit: a -0 in place of +0 is a difference.
    const auto same_bits = [](const State& a, const State& b) {
        if (!(a.ls == b.ls && a.l0 == b.l0 && a.mlost == b.mlost && a.kb == b.kb && a.cols.size() == b.cols.size()))
            return false;
        const auto bits = [](const std::vector<double>& x, const std::vector<double>& y) {
            return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
        };
        if (!bits(a.p0, b.p0)) return false;
        for (std::size_t j = 0; j < a.cols.size(); ++j)
            if (!bits(a.cols[j], b.cols[j])) return false;
        return true;
    };
    for (const auto& model : expansion_models()) {
        for (int32_t iconst : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "model of " << model.size() << " slots, constant " << iconst);
            set_model(model);
            const int32_t ns = DATSET.NSERIE;
            IMMODEL.ICONST = iconst;
            IMMODEL.CONVAL = 3.5;
            expand(2);  // the model's coefficients into B
            ASSERT_EQ(IER, 0);
            const int32_t np = KB;
            for (int32_t j = 1; j <= np; ++j) {
                const double b = B[static_cast<std::size_t>(j - 1)];
                B[static_cast<std::size_t>(j - 1)] = b + 0.001 * b;
                if (j == 1) {
                    expand(1);
                } else {
                    MSEX_moved(FVec<double>(B.data(), static_cast<long>(B.size())), ns, j - 1, j, j > 2 ? 1 : 0, KB, 1);
                }
                ASSERT_EQ(IER, 0) << j;
                const State moved = state(ns);
                expand(1);  // the whole expansion of the same vector (and the start of the next move)
                ASSERT_EQ(IER, 0) << j;
                EXPECT_TRUE(same_bits(moved, state(ns))) << "coefficient " << j << " of " << np;
                B[static_cast<std::size_t>(j - 1)] = b;
            }
        }
    }
}


// Into a caller's own arrays whose extents it notes, the expansion prepares only what earlier
// expansions and the caller wrote: over a sequence of models (longer and shorter, with more
// slots and fewer), each followed by the caller writing on past the first column's length as
// the differencing of one series does, both arrays must hold to the last bit, over their whole
// length, what an expansion that prepares them in full leaves.
TEST_F(ExpansionTest, NotedExtentsPrepareACallersArraysAsInFull) {
    constexpr int32_t ldp = 10000, cols = 4;
    struct Arrays {
        std::vector<double> p0 = std::vector<double>(ldp, 0.0);
        std::vector<double> p = std::vector<double>(static_cast<std::size_t>(ldp) * cols, 0.0);
        std::vector<int32_t> ls = std::vector<int32_t>(cols, 0);
        int32_t l0 = 0, mlost = 0;
    };
    Arrays full, noted;
    ExpansionExtents written;
    const auto run = [&](Arrays& a, int32_t ns, ExpansionExtents* extents) {
        double conval = 0.0, conse = 0.0;
        int32_t kb = 0;
        MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, FVec<double>(), FVec<double>(), ns, ns,
             ExpansionModel{.ICONST = 0,
                            .CONVAL = conval,
                            .CONSE = conse,
                            .IM_NF = IMMODEL.IM_NF.flat(),
                            .IM_ND = IMMODEL.IM_ND.view(),
                            .IM_DLAG = IMMODEL.IM_DLAG.flat(),
                            .IM_NPF = IMMODEL.IM_NPF.flat(),
                            .IM_LAG = IMMODEL.IM_LAG.flat(),
                            .IM_PAR = IMMODEL.IM_PAR.flat(),
                            .IM_SE = IMMODEL.IM_SE.flat()},
             kb,
             ExpansionOutput{.P0 = FVec<double>(a.p0.data(), ldp),
                             .P = FVec<double>(a.p.data(), static_cast<long>(a.p.size())),
                             .L0 = a.l0,
                             .LS = FVec<int32_t>(a.ls.data(), cols),
                             .MLOST = a.mlost,
                             .W1 = MSEXOUT.W1.view(),
                             .W2 = MSEXOUT.W2.view(),
                             .LDP = ldp},
             63, extents);
        ASSERT_EQ(IER, 0);
        // The caller's own terms past the first column's length.
        const int32_t end = a.ls[0] + 17 * ns;
        for (int32_t i = a.ls[0] + 1; i <= end; ++i) a.p[static_cast<std::size_t>(i - 1)] = 0.25 * i;
        if (extents) extents->p_rows = std::max(extents->p_rows, end);
    };
    const std::vector<std::vector<Slot>> models = expansion_models();
    const std::vector<Slot> one_slot = {Slot{{}, {}, {}}};  // after models of three and four
    for (const std::vector<Slot>& m : {models[2], models[0], one_slot, models[1], models[3], one_slot, models[4]}) {
        SCOPED_TRACE(::testing::Message() << "model of " << m.size() << " slots");
        set_model(m);
        const int32_t ns = DATSET.NSERIE;
        run(full, ns, nullptr);
        run(noted, ns, &written);
        EXPECT_EQ(noted.l0, full.l0);
        EXPECT_EQ(noted.ls, full.ls);
        EXPECT_EQ(std::memcmp(noted.p0.data(), full.p0.data(), full.p0.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(noted.p.data(), full.p.data(), full.p.size() * sizeof(double)), 0);
    }
}

}  // namespace
}  // namespace qbx
