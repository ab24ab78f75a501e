// The operator expansion: factors multiplied out into the filter's polynomials, coefficient
// modes, lost observations, the stop file and the capacity errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/files.h"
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
             FVec<double>(S.data(), static_cast<long>(S.size())), ns, ns, 3, 4, 51, 10000,
             IMMODEL.ICONST, IMMODEL.CONVAL, IMMODEL.CONSE, IMMODEL.IM_NF.flat(),
             IMMODEL.IM_ND.view(), IMMODEL.IM_DLAG.flat(), IMMODEL.IM_NPF.flat(),
             IMMODEL.IM_LAG.flat(), IMMODEL.IM_PAR.flat(), IMMODEL.IM_SE.flat(), KB,
             MSEXOUT.P0.view(), MSEXOUT.P.flat(), MSEXOUT.L0, MSEXOUT.LS.view(), MSEXOUT.MLOST,
             MSEXOUT.W1.view(), MSEXOUT.W2.view(), icall);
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
    MSEXFAC(nfac, next, pos, 1, IMMODEL.IM_LAG.col(1), MSEXOUT.W1.view(), lw,
            IMMODEL.IM_PAR.col(1), IMMODEL.IM_SE.col(1), 0, kb, FVec<double>(), FVec<double>(),
            0, 51);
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
    // Input 2's univariate model: (1 - B)(1 - 0.6 B) x = (1 - 0.3 B) a, with a constant.
    IPMODEL.IP_ICON(2) = 1, IPMODEL.IP_CONST(2) = 0.8;
    IPMODEL.IP_ND(2) = 1, IPMODEL.IP_DLAG(1, 2) = 1;
    IPMODEL.IP_NF(1, 2) = 1, IPMODEL.IP_NF(2, 2) = 1;
    IPMODEL.IP_NPF(1, 2) = 1, IPMODEL.IP_NPF(2, 2) = 1;
    IPMODEL.IP_LAG(1, 2) = 1, IPMODEL.IP_PAR(1, 2) = 0.6;
    IPMODEL.IP_LAG(2, 2) = 1, IPMODEL.IP_PAR(2, 2) = 0.3;
    double conse = 0.0;
    MSEX(0, 0, FVec<double>(), FVec<double>(), 1, 1, 3, 4, 51, 10000, IPMODEL.IP_ICON(2),
         IPMODEL.IP_CONST(2), conse, IPMODEL.IP_NF.flat().from(3), IPMODEL.IP_ND.from(2),
         IPMODEL.IP_DLAG.flat().from(4), IPMODEL.IP_NPF.flat().from(5),
         IPMODEL.IP_LAG.flat().from(52), IPMODEL.IP_PAR.flat().from(52), FVec<double>(), KB,
         MSEXOUT.P0.view(), MSEXOUT.P.flat(), MSEXOUT.L0, MSEXOUT.LS.view(), MSEXOUT.MLOST,
         MSEXOUT.W1.view(), MSEXOUT.W2.view(), 16);
    EXPECT_EQ(IER, 0);
    expect_poly(p0(), {1.0, -1.6, 0.6});
    expect_poly(col(1), {1.0, -0.3});
    EXPECT_EQ(KB, 3);
    EXPECT_EQ(MSEXOUT.MLOST, 2);
    EXPECT_EQ(TRACESTK.TRNAME(1).str(), "MSEX16      ");

    // Vector to model (mode 3): the store has no standard errors, so only the values move.
    // The vector holds the constant first, then the coefficients in factor order.
    std::vector<double> b = {0.9, 0.5, 0.7}, s = {0.01, 0.02, 0.03};
    MSEX(0, 3, FVec<double>(b.data(), 3), FVec<double>(s.data(), 3), 1, 1, 3, 4, 51, 10000,
         IPMODEL.IP_ICON(2), IPMODEL.IP_CONST(2), conse, IPMODEL.IP_NF.flat().from(3),
         IPMODEL.IP_ND.from(2), IPMODEL.IP_DLAG.flat().from(4), IPMODEL.IP_NPF.flat().from(5),
         IPMODEL.IP_LAG.flat().from(52), IPMODEL.IP_PAR.flat().from(52), FVec<double>(), KB,
         MSEXOUT.P0.view(), MSEXOUT.P.flat(), MSEXOUT.L0, MSEXOUT.LS.view(), MSEXOUT.MLOST,
         MSEXOUT.W1.view(), MSEXOUT.W2.view(), 16);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IPMODEL.IP_CONST(2), 0.9);
    EXPECT_EQ(IPMODEL.IP_PAR(1, 2), 0.5);
    EXPECT_EQ(IPMODEL.IP_PAR(2, 2), 0.7);
    expect_poly(p0(), {1.0, -1.5, 0.5});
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

}  // namespace
}  // namespace qbx
