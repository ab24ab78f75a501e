// Adding ARMA terms to the packed model of one series: new factors on either side, further
// coefficients inside a factor with the lags kept ascending, standard errors that stay with
// their coefficients, and the refusals that leave the model and the parameter count untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "revision/sufficiency_addition.h"
#include "test_support.h"

namespace qbx {
namespace {

class SufficiencyAdditionTest : public testing::EngineTest {};

using testing::ModelFactor;

// The structure of one slot as text: "NF d,n | NPF a,b,c,d | lag:par ...", over the
// coefficients its counts make meaningful.
std::string slot_text(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    std::string s = "NF " + std::to_string(m.IM_NF(1, k)) + "," + std::to_string(m.IM_NF(2, k)) + " | NPF";
    int32_t n = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) {
        s += (f == 1 ? " " : ",") + std::to_string(m.IM_NPF(f, k));
        if (f <= m.IM_NF(1, k) + m.IM_NF(2, k)) n += m.IM_NPF(f, k);
    }
    s += " |";
    for (int32_t j = 1; j <= n; ++j) {
        char buf[40];
        std::snprintf(buf, sizeof buf, " %d:%.2f", m.IM_LAG(j, k), m.IM_PAR(j, k));
        s += buf;
    }
    return s;
}

struct AddCase {
    const char* what;
    std::vector<ModelFactor> den, num;  // the slot before the addition
    int32_t npmod;
    int32_t iadd, iside, ipoly, nadd;
    std::vector<int32_t> lags;
    std::vector<double> pars;
    int32_t npcap;
    // Expected: IFULL, IPOLY out, the slot afterwards ("" = unchanged), NPMOD afterwards.
    int32_t ifull, ipoly_out;
    std::string slot;
    int32_t npmod_out;
};

// clang-format off
const AddCase ADD_CASES[] = {
    {"capacity: 149 parameters and 2 more refused", {{{1}, {0.5}}}, {}, 149, 1, 2, 0, 2, {1, 2}, {0.1, 0.2}, 150,
     1, 0, "", 149},
    {"capacity: 148 parameters and 2 more reach the cap exactly", {{{1}, {0.5}}}, {}, 148, 1, 2, 0, 2, {1, 2},
     {0.1, 0.2}, 150, 0, 2, "NF 1,1 | NPF 1,2,0,0 | 1:0.50 1:0.10 2:0.20", 150},
    {"empty model, new numerator factor at lag 12", {}, {}, 0, 1, 2, 0, 1, {12}, {0.3}, 150,
     0, 1, "NF 0,1 | NPF 1,0,0,0 | 12:0.30", 1},
    {"empty model, new denominator factor of two coefficients", {}, {}, 1, 1, 1, 0, 2, {1, 2}, {0.6, -0.2}, 150,
     0, 1, "NF 1,0 | NPF 2,0,0,0 | 1:0.60 2:-0.20", 3},
    {"lag 2 into a numerator factor of lags 1 and 3", {}, {{{1, 3}, {0.4, 0.2}}}, 2, 0, 2, 1, 1, {2}, {0.7}, 150,
     0, 1, "NF 0,1 | NPF 3,0,0,0 | 1:0.40 2:0.70 3:0.20", 3},
    {"a lag below the factor's first goes first", {}, {{{2, 3}, {0.4, 0.2}}}, 2, 0, 2, 1, 1, {1}, {0.7}, 150,
     0, 1, "NF 0,1 | NPF 3,0,0,0 | 1:0.70 2:0.40 3:0.20", 3},
    {"a lag beyond the factor's last goes last", {}, {{{1, 3}, {0.4, 0.2}}}, 2, 0, 2, 1, 1, {4}, {0.7}, 150,
     0, 1, "NF 0,1 | NPF 3,0,0,0 | 1:0.40 3:0.20 4:0.70", 3},
    {"a lag equal to one of the factor's goes after it", {}, {{{1, 3}, {0.4, 0.2}}}, 2, 0, 2, 1, 1, {1}, {0.7}, 150,
     0, 1, "NF 0,1 | NPF 3,0,0,0 | 1:0.40 1:0.70 3:0.20", 3},
    {"coefficients into the first of two factors move the second's", {{{1}, {0.5}}}, {{{12}, {0.3}}}, 2, 0, 1, 1, 2,
     {2, 3}, {0.1, 0.2}, 150, 0, 1, "NF 1,1 | NPF 3,1,0,0 | 1:0.50 2:0.10 3:0.20 12:0.30", 4},
    {"coefficients into the second factor", {{{1}, {0.5}}}, {{{1}, {0.3}}}, 2, 0, 2, 2, 1, {12}, {0.2}, 150,
     0, 2, "NF 1,1 | NPF 1,2,0,0 | 1:0.50 1:0.30 12:0.20", 3},
    {"new denominator factor before a numerator factor", {{{1}, {0.5}}}, {{{1, 2}, {0.3, 0.1}}}, 3, 1, 1, 0, 1, {12},
     {0.4}, 150, 0, 2, "NF 2,1 | NPF 1,1,2,0 | 1:0.50 12:0.40 1:0.30 2:0.10", 4},
    {"new denominator factor before two numerator factors", {}, {{{1}, {0.3}}, {{12}, {0.2}}}, 2, 1, 1, 0, 1, {1},
     {0.6}, 150, 0, 1, "NF 1,2 | NPF 1,1,1,0 | 1:0.60 1:0.30 12:0.20", 3},
    {"new numerator factor after the others", {{{1}, {0.5}}}, {{{1}, {0.3}}}, 2, 1, 2, 0, 1, {12}, {0.2}, 150,
     0, 3, "NF 1,2 | NPF 1,1,1,0 | 1:0.50 1:0.30 12:0.20", 3},
    // What the slices cannot hold is refused with nothing changed.
    {"a fifth factor", {{{1}, {0.5}}, {{2}, {0.4}}}, {{{1}, {0.3}}, {{12}, {0.2}}}, 4, 1, 2, 0, 1, {24}, {0.1}, 150,
     1, 0, "", 4},
    {"a factor the series does not have", {{{1}, {0.5}}}, {{{1}, {0.3}}}, 2, 0, 2, 3, 1, {2}, {0.1}, 150,
     1, 3, "", 2},
    {"factor number 0", {{{1}, {0.5}}}, {}, 1, 0, 1, 0, 1, {2}, {0.1}, 150, 1, 0, "", 1},
    {"a side other than 1 or 2", {}, {}, 0, 1, 3, 0, 1, {1}, {0.1}, 150, 1, 0, "", 0},
    {"no coefficient to add", {}, {}, 0, 1, 2, 0, 0, {1}, {0.1}, 150, 1, 0, "", 0},
    {"more coefficients than the lags given", {}, {}, 0, 1, 2, 0, 2, {1}, {0.1}, 150, 1, 0, "", 0},
};
// clang-format on

TEST_F(SufficiencyAdditionTest, AddsFactorsAndCoefficientsOrRefusesWithNothingChanged) {
    constexpr int32_t k = 2;
    for (const AddCase& c : ADD_CASES) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        DATSET.NSERIE = 2;
        testing::set_model_slot(1, {}, {{{1}, {0.9}}}, {{{0, 1}, {2.0, 1.0}}});
        testing::set_model_slot(k, {1}, c.den, c.num);
        RSQOUT.NPMOD = c.npmod;
        // Every coefficient's standard error is its value + 10, so that it can be followed.
        for (int32_t j = 1; j <= MAXNP; ++j) IMMODEL.IM_SE(j, k) = IMMODEL.IM_PAR(j, k) + 10.0;
        const std::string before = slot_text(k);
        const std::string other = slot_text(1);
        int32_t ipoly = c.ipoly;
        int32_t ifull = -1;
        MSADDM(c.iadd, c.iside, ipoly, c.nadd, FVec<const int32_t>(c.lags.data(), static_cast<long>(c.lags.size())),
               FVec<const double>(c.pars.data(), static_cast<long>(c.pars.size())), IMMODEL.IM_NF.col(k),
               IMMODEL.IM_NPF.col(k), IMMODEL.IM_LAG.col(k), IMMODEL.IM_PAR.col(k), c.npcap, ifull, 7,
               IMMODEL.IM_SE.col(k));
        EXPECT_EQ(IER, 0);
        // The standard errors moved with their coefficients; the added ones have none yet.
        int32_t ncoef = 0, fresh = 0;
        for (int32_t f = 1; f <= IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k); ++f) ncoef += IMMODEL.IM_NPF(f, k);
        for (int32_t j = 1; j <= ncoef; ++j) {
            if (IMMODEL.IM_SE(j, k) == 0.0) {
                ++fresh;
            } else {
                EXPECT_EQ(IMMODEL.IM_SE(j, k), IMMODEL.IM_PAR(j, k) + 10.0) << "coefficient " << j;
            }
        }
        EXPECT_EQ(fresh, c.ifull == 0 ? c.nadd : 0);
        EXPECT_EQ(ifull, c.ifull);
        EXPECT_EQ(ipoly, c.ipoly_out);
        EXPECT_EQ(slot_text(k), c.slot[0] ? std::string(c.slot) : before);
        EXPECT_EQ(RSQOUT.NPMOD, c.npmod_out);
        EXPECT_EQ(slot_text(1), other) << "another series' slot changed";
        EXPECT_EQ(IMMODEL.IM_ND(k), 1);
    }
}

// A series whose list is full to the last coefficient its slices hold takes no more.
TEST_F(SufficiencyAdditionTest, RefusesCoefficientsBeyondTheSlotsLength) {
    DATSET.NSERIE = 1;
    std::vector<int32_t> lags(MAXNP - 1);
    std::vector<double> pars(MAXNP - 1, 0.01);
    for (int32_t i = 0; i < MAXNP - 1; ++i) lags[i] = i + 1;
    testing::set_model_slot(1, {}, {{lags, pars}}, {});
    RSQOUT.NPMOD = MAXNP - 1;
    const int32_t add_lags[] = {60, 61};
    const double add_pars[] = {0.1, 0.2};
    int32_t ipoly = 1, ifull = 0;
    MSADDM(0, 1, ipoly, 2, FVec<const int32_t>(add_lags, 2), FVec<const double>(add_pars, 2), IMMODEL.IM_NF.col(1),
           IMMODEL.IM_NPF.col(1), IMMODEL.IM_LAG.col(1), IMMODEL.IM_PAR.col(1), 150, ifull, 7);
    EXPECT_EQ(ifull, 1);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), MAXNP - 1);
    EXPECT_EQ(RSQOUT.NPMOD, MAXNP - 1);

    MSADDM(0, 1, ipoly, 1, FVec<const int32_t>(add_lags, 1), FVec<const double>(add_pars, 1), IMMODEL.IM_NF.col(1),
           IMMODEL.IM_NPF.col(1), IMMODEL.IM_LAG.col(1), IMMODEL.IM_PAR.col(1), 150, ifull, 7);
    EXPECT_EQ(ifull, 0);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), MAXNP);
    EXPECT_EQ(IMMODEL.IM_LAG(MAXNP, 1), 60);
    EXPECT_EQ(RSQOUT.NPMOD, MAXNP);
}

// Without the standard errors the call leaves them alone; a standard-error list shorter than
// the coefficient list after the addition refuses the addition.
TEST_F(SufficiencyAdditionTest, StandardErrorsOptionalButNeverOverrun) {
    DATSET.NSERIE = 1;
    testing::set_model_slot(1, {}, {{{1}, {0.5}}}, {{{1}, {0.3}}});
    IMMODEL.IM_SE(1, 1) = 0.11;
    IMMODEL.IM_SE(2, 1) = 0.22;
    RSQOUT.NPMOD = 2;
    const int32_t add_lag[] = {12};
    const double add_par[] = {0.4};
    int32_t ipoly = 0, ifull = -1;
    double short_se[2] = {0.11, 0.22};
    MSADDM(1, 1, ipoly, 1, FVec<const int32_t>(add_lag, 1), FVec<const double>(add_par, 1), IMMODEL.IM_NF.col(1),
           IMMODEL.IM_NPF.col(1), IMMODEL.IM_LAG.col(1), IMMODEL.IM_PAR.col(1), 150, ifull, 7, FVec<double>(short_se, 2));
    EXPECT_EQ(ifull, 1);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1), 1);
    EXPECT_EQ(RSQOUT.NPMOD, 2);

    MSADDM(1, 1, ipoly, 1, FVec<const int32_t>(add_lag, 1), FVec<const double>(add_par, 1), IMMODEL.IM_NF.col(1),
           IMMODEL.IM_NPF.col(1), IMMODEL.IM_LAG.col(1), IMMODEL.IM_PAR.col(1), 150, ifull, 7);
    EXPECT_EQ(ifull, 0);
    EXPECT_EQ(IMMODEL.IM_LAG(2, 1), 12);
    EXPECT_EQ(IMMODEL.IM_PAR(3, 1), 0.3);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.11);
    EXPECT_EQ(IMMODEL.IM_SE(2, 1), 0.22);  // not moved: no standard errors were given
}

}  // namespace
}  // namespace qbx
