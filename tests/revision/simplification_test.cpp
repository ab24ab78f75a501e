// Simplification of nearly redundant structure: the cancellation of a strong ARMA(1,1) pair
// of the output series (at most three mode-3 calls in one call of the engine) and the lag-1
// difference hidden in a moving-average factor of two nearly equal coefficients.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "revision/simplification.h"
#include "run/records.h"
#include "test_support.h"

namespace qbx {
namespace {

class SimplificationTest : public testing::EngineTest {};

using testing::ModelFactor;

// The structure of one slot as text: "D lags | NF d,n | NPF a,b,c,d | lag:par:se ...", over
// the entries its counts make meaningful.
std::string slot_text(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    std::string s = "D";
    for (int32_t d = 1; d <= m.IM_ND(k); ++d) s += " " + std::to_string(m.IM_DLAG(d, k));
    s += " | NF " + std::to_string(m.IM_NF(1, k)) + "," + std::to_string(m.IM_NF(2, k)) + " | NPF";
    int32_t n = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) {
        s += (f == 1 ? " " : ",") + std::to_string(m.IM_NPF(f, k));
        if (f <= m.IM_NF(1, k) + m.IM_NF(2, k)) n += m.IM_NPF(f, k);
    }
    s += " |";
    for (int32_t j = 1; j <= n; ++j) {
        char buf[60];
        std::snprintf(buf, sizeof buf, " %d:%.2f:%.2f", m.IM_LAG(j, k), m.IM_PAR(j, k), m.IM_SE(j, k));
        s += buf;
    }
    return s;
}

// Gives the coefficients of slot k the standard errors 0.01, 0.02, ... in list order.
void number_errors(int32_t k) {
    for (int32_t j = 1; j <= MAXNP; ++j) IMMODEL.IM_SE(j, k) = 0.01 * j;
}

struct Outcome {
    int32_t nfac, icoef, idone, icall;
};

Outcome call_simp(int32_t mode, int32_t iser, int32_t ifac, int32_t icall) {
    Outcome o{-7, -8, -9, icall};
    FArray<double, MAXNP> work{};
    FChar<22> name;
    name = "SALES";
    SIMP(mode, iser, ifac, o.nfac, name, o.icoef, o.idone, work.view(), o.icall);
    return o;
}

// Mode 3 on a lone output series whose model is one autoregressive and one moving-average
// factor: the pair goes only when both are single lag-1 coefficients of at least 0.8 (the
// single-precision 0.8, 0.800000012, so a double 0.80 stays).
TEST_F(SimplificationTest, Mode3CancelsOnlyAStrongLag1ArmaPair) {
    struct Case {
        const char* what;
        int32_t inec;
        std::vector<ModelFactor> ar, ma;
        bool done;
    };
    // clang-format off
    const Case cases[] = {
        {"AR 0.85, MA 0.8 in single precision: removed", 1, {{{1}, {0.85}}}, {{{1}, {double(0.8f)}}}, true},
        {"AR 0.95, MA 0.90: removed", 1, {{{1}, {0.95}}}, {{{1}, {0.90}}}, true},
        {"AR 0.85, MA 0.80 in double precision: below the single-precision bound", 1, {{{1}, {0.85}}},
         {{{1}, {0.80}}}, false},
        {"AR 0.85, MA 0.79: kept", 1, {{{1}, {0.85}}}, {{{1}, {0.79}}}, false},
        {"AR 0.79, MA 0.85: kept", 1, {{{1}, {0.79}}}, {{{1}, {0.85}}}, false},
        {"negative pair: kept", 1, {{{1}, {-0.9}}}, {{{1}, {-0.9}}}, false},
        {"necessity checking off: kept", 0, {{{1}, {0.9}}}, {{{1}, {0.9}}}, false},
        {"AR at lag 12: kept", 1, {{{12}, {0.9}}}, {{{1}, {0.9}}}, false},
        {"MA at lag 2: kept", 1, {{{1}, {0.9}}}, {{{2}, {0.9}}}, false},
        {"MA of two coefficients: kept", 1, {{{1}, {0.9}}}, {{{1, 2}, {0.9, 0.1}}}, false},
        {"two AR factors: kept", 1, {{{1}, {0.9}}, {{12}, {0.5}}}, {{{1}, {0.9}}}, false},
        {"AR only: kept", 1, {{{1}, {0.9}}}, {}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        DATSET.NSERIE = 1;
        RUNCTL.INEC = c.inec;
        testing::set_model_slot(1, {1}, c.ar, c.ma);
        number_errors(1);
        const std::string before = slot_text(1);
        // ISER, IFAC, NFAC and ICOEF play no part in mode 3.
        const Outcome o = call_simp(3, 99, 5, 40);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(o.idone, c.done ? 1 : 0);
        EXPECT_EQ(o.icall, c.done ? 40 : 51);
        EXPECT_EQ(o.nfac, -7);
        EXPECT_EQ(o.icoef, -8);
        EXPECT_EQ(slot_text(1), c.done ? "D 1 | NF 0,0 | NPF 0,0,0,0 |" : before);
    }
}

// Mode 3 works on the output series (the last slot), whichever series the caller names.
TEST_F(SimplificationTest, Mode3WorksOnTheOutputSeries) {
    DATSET.NSERIE = 3;
    RUNCTL.INEC = 1;
    for (int32_t k = 1; k <= 3; ++k) testing::set_model_slot(k, {}, {{{1}, {0.9}}}, {{{1}, {0.85}}});
    const std::string input1 = slot_text(1), input2 = slot_text(2);
    const Outcome o = call_simp(3, 1, 0, 40);
    EXPECT_EQ(o.idone, 1);
    EXPECT_EQ(slot_text(3), "D | NF 0,0 | NPF 0,0,0,0 |");
    EXPECT_EQ(slot_text(1), input1);
    EXPECT_EQ(slot_text(2), input2);
}

// Every mode-3 call counts, whether or not it cancels: the fourth does nothing. The count
// starts again with the records of the next call of the engine.
TEST_F(SimplificationTest, Mode3ActsInTheFirstThreeCallsOfAnEngineCall) {
    const auto strong_pair = [] {
        DATSET.NSERIE = 1;
        RUNCTL.INEC = 1;
        testing::set_model_slot(1, {}, {{{1}, {0.9}}}, {{{1}, {0.85}}});
    };
    strong_pair();
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        strong_pair();
        EXPECT_EQ(call_simp(3, 1, 0, 40).idone, 1);
    }
    strong_pair();
    EXPECT_EQ(call_simp(3, 1, 0, 40).idone, 0);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1), 1);

    // Calls that found nothing to cancel use up the count as well; calls with necessity
    // checking off do not reach it.
    reset_all_records();
    strong_pair();
    RUNCTL.INEC = 0;
    EXPECT_EQ(call_simp(3, 1, 0, 40).idone, 0);
    RUNCTL.INEC = 1;
    IMMODEL.IM_PAR(2, 1) = 0.5;
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(call_simp(3, 1, 0, 40).idone, 0);
    strong_pair();
    EXPECT_EQ(call_simp(3, 1, 0, 40).idone, 0);
    EXPECT_EQ(NSIMP3, 4);

    reset_all_records();
    EXPECT_EQ(NSIMP3, 0);
    strong_pair();
    EXPECT_EQ(call_simp(3, 1, 0, 40).idone, 1);
}

// Mode 4 on input 1 of a two-series set whose output has one moving-average factor.
TEST_F(SimplificationTest, Mode4TurnsNearlyEqualMaCoefficientsIntoALag1Difference) {
    struct Case {
        const char* what;
        int32_t inec, ifac, output_ma;   // necessity switch, factor index, output's MA factors
        std::vector<int32_t> dlags;      // the input's differencing before the call
        std::vector<ModelFactor> den, num;
        int32_t nfac, icoef, idone;      // expected (-7, -8: untouched)
        const char* after;               // the input's slot afterwards, "" unchanged
    };
    // clang-format off
    const Case cases[] = {
        {"0.50 and 0.54: |difference| 0.04 <= 0.054", 1, 0, 1, {}, {{{1}, {0.3}}}, {{{0, 1}, {0.50, 0.54}}},
         2, 2, 1, "D 1 | NF 1,1 | NPF 1,1,0,0 | 1:0.30:0.01 0:0.50:0.02"},
        {"no denominator: the factor is the first", 1, 0, 1, {12}, {}, {{{2, 3}, {1.0, 0.95}}},
         1, 1, 1, "D 12 1 | NF 0,1 | NPF 1,0,0,0 | 2:1.00:0.01"},
        {"equal coefficients", 1, 0, 2, {}, {}, {{{0, 1}, {0.7, 0.7}}},
         1, 1, 1, "D 1 | NF 0,1 | NPF 1,0,0,0 | 0:0.70:0.01"},
        {"0.50 and 0.56: |difference| 0.06 > 0.056", 1, 0, 1, {}, {{{1}, {0.3}}}, {{{0, 1}, {0.50, 0.56}}},
         2, 2, 0, ""},
        {"first coefficient negative", 1, 0, 1, {}, {{{1}, {0.3}}}, {{{0, 1}, {-0.50, -0.50}}}, 2, 2, 0, ""},
        {"lags not consecutive", 1, 0, 1, {}, {{{1}, {0.3}}}, {{{0, 2}, {0.50, 0.50}}}, -7, -8, 0, ""},
        {"three coefficients", 1, 0, 1, {}, {}, {{{0, 1, 2}, {0.5, 0.5, 0.5}}}, -7, -8, 0, ""},
        {"two numerator factors", 1, 0, 1, {}, {}, {{{0}, {0.5}}, {{1, 2}, {0.5, 0.5}}}, -7, -8, 0, ""},
        {"IFAC not below the output's MA factors", 1, 1, 1, {}, {}, {{{0, 1}, {0.5, 0.5}}}, -7, -8, 0, ""},
        {"an output without MA factors", 1, 0, 0, {}, {}, {{{0, 1}, {0.5, 0.5}}}, -7, -8, 0, ""},
        {"necessity checking off", 0, 0, 1, {}, {}, {{{0, 1}, {0.5, 0.5}}}, -7, -8, 0, ""},
        {"three differencing factors already", 1, 0, 1, {1, 4, 12}, {}, {{{0, 1}, {0.5, 0.5}}}, 1, 1, 0, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        DATSET.NSERIE = 2;
        RUNCTL.INEC = c.inec;
        testing::set_model_slot(1, c.dlags, c.den, c.num);
        number_errors(1);
        std::vector<ModelFactor> ma;
        for (int32_t f = 0; f < c.output_ma; ++f) ma.push_back({{12 * f + 1}, {0.4}});
        testing::set_model_slot(2, {}, {{{1}, {0.5}}}, ma);
        const std::string before = slot_text(1), output = slot_text(2);
        const Outcome o = call_simp(4, 1, c.ifac, 67);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(o.idone, c.idone);
        EXPECT_EQ(o.nfac, c.nfac);
        EXPECT_EQ(o.icoef, c.icoef);
        EXPECT_EQ(o.icall, c.idone ? 67 : 51);
        EXPECT_EQ(slot_text(1), c.after[0] ? std::string(c.after) : before);
        EXPECT_EQ(slot_text(2), output);
    }
}

// Mode 4 has no counter, and a series outside the data set is left alone.
TEST_F(SimplificationTest, Mode4HasNoCountAndStaysWithinTheDataSet) {
    DATSET.NSERIE = 2;
    RUNCTL.INEC = 1;
    testing::set_model_slot(2, {}, {}, {{{1}, {0.4}}});
    for (int32_t n = 1; n <= 5; ++n) {
        testing::set_model_slot(1, {}, {}, {{{0, 1}, {0.5, 0.5}}});
        EXPECT_EQ(call_simp(4, 1, 0, 67).idone, 1);
    }
    EXPECT_EQ(NSIMP3, 0);
    for (const int32_t k : {0, 3, -1}) {
        SCOPED_TRACE(k);
        const Outcome o = call_simp(4, k, 0, 67);
        EXPECT_EQ(o.idone, 0);
        EXPECT_EQ(o.icall, 51);
    }
}

}  // namespace
}  // namespace qbx
