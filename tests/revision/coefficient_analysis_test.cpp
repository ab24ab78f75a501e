// The choice of the deletion candidate of a stepdown pass: the constant of a differenced
// output, the near-unit denominator and the small level shift taken directly, then the least
// |t| below the critical value, the output's (ARIMA) coefficients before the inputs', the
// later of equal values, and the coefficients out of reach.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "revision/coefficient_analysis.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class CoefficientAnalysisTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    }
    std::string log() {
        io_close(UNITS.LOGU);
        const std::string text = testing::read_file(file("QUORBEX.TXT"));
        io_remove("QUORBEX.TXT");
        EXPECT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        return text;
    }
};

// A coefficient by its value and standard error.
struct Coef {
    double par, se;
};

// One series of the model: its name, its number in the data file (0: made by the engine),
// its denominator factor count and its factors, denominator factors first.
struct Series {
    std::string name;
    int32_t iserno;
    int32_t nden;
    std::vector<std::vector<Coef>> factors;
};

// The data set and model of SERIES (the output series last); the constant is off.
void put(const std::vector<Series>& series) {
    DATSET.NSERIE = static_cast<int32_t>(series.size());
    ImmodelRecord& m = IMMODEL;
    m.ICONST = 0;
    for (std::size_t s = 0; s < series.size(); ++s) {
        const int32_t k = static_cast<int32_t>(s + 1);
        const Series& x = series[s];
        DATSET.SERNAM(k) = x.name;
        DATSET.ISERNO(k) = x.iserno;
        m.IM_NF(1, k) = x.nden;
        m.IM_NF(2, k) = static_cast<int32_t>(x.factors.size()) - x.nden;
        m.IM_ND(k) = 0;
        int32_t pos = 0;
        for (std::size_t f = 0; f < x.factors.size(); ++f) {
            m.IM_NPF(f + 1, k) = static_cast<int32_t>(x.factors[f].size());
            for (const Coef& c : x.factors[f]) {
                ++pos;
                m.IM_LAG(pos, k) = pos;
                m.IM_PAR(pos, k) = c.par;
                m.IM_SE(pos, k) = c.se;
            }
        }
    }
}

struct Choice {
    int32_t iser, ipoly, ipar, iret, iflag;
};

// ACAN on the current model with IRET 7 and ISER, IPOLY, IPAR 99 coming in, so that a value
// left as it came shows.
Choice acan(double tcrit, int32_t icaus = 0) {
    Choice c{99, 99, 99, 7, 99};
    ACAN(68, tcrit, c.iret, DATSET.SERNAM.view(), icaus, c.iser, c.ipoly, c.ipar, c.iflag);
    return c;
}

void expect_choice(const Choice& got, const Choice& want) {
    EXPECT_EQ(got.iser, want.iser);
    EXPECT_EQ(got.ipoly, want.ipoly);
    EXPECT_EQ(got.ipar, want.ipar);
    EXPECT_EQ(got.iret, want.iret);
    EXPECT_EQ(got.iflag, want.iflag);
}

// The constant of a differenced output leaves when its |t| is at most the critical value; a
// constant without standard error counts as 9999.99 in single precision (9999.990234375), so
// it stays under a critical value between that and 9999.99 itself. Without differencing the
// constant is not examined. Then the analysis goes on: here the one coefficient has |t| 50.
TEST_F(CoefficientAnalysisTest, ConstantOfADifferencedOutput) {
    struct Case {
        const char* what;
        int32_t nd;
        double conval, conse, tcrit;
        bool removed;
    };
    const Case cases[] = {
        {"|t| 1.5 below 1.96", 1, 1.5, 1.0, 1.96, true},
        {"|t| equal to the critical value", 1, -1.96, 1.0, 1.96, true},
        {"|t| 2.5 above 1.96", 1, 2.5, 1.0, 1.96, false},
        {"standard error 0: |t| 9999.99", 1, 0.001, 0.0, 1.96, false},
        {"standard error 1e-6: |t| 9999.99", 1, 0.001, 1e-6, 1.96, false},
        {"single-precision 9999.99 above the critical value 9999.9901", 1, 0.001, 0.0, 9999.9901, false},
        {"single-precision 9999.99 at the critical value 9999.9903", 1, 0.001, 0.0, 9999.9903, true},
        {"an undifferenced output", 0, 0.001, 1.0, 1.96, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put({{"SALES", 1, 1, {{{0.5, 0.01}}}}});
        ImmodelRecord& m = IMMODEL;
        m.IM_ND(1) = c.nd;
        m.ICONST = 1;
        m.CONVAL = c.conval;
        m.CONSE = c.conse;
        const Choice got = acan(c.tcrit);
        EXPECT_EQ(m.ICONST, c.removed ? 0 : 1);
        EXPECT_EQ(m.CONVAL, c.conval);
        if (c.removed)
            expect_choice(got, {99, 99, 99, 7, 1});  // the candidate is the constant alone
        else if (c.tcrit < 50.0)
            expect_choice(got, {-1, 0, 0, 0, 0});  // nothing below, no predictor coefficient
        else
            expect_choice(got, {1, 1, 1, 7, 0});  // the autoregressive |t| 50 is below
    }
}

// The ranking: the output's coefficients first when one is below the critical value, else the
// inputs'; strict comparisons; the later of equal values; standard errors of 1e-6 or less and
// protected series out of reach; local trends left out. IPAR is the place within the factor.
TEST_F(CoefficientAnalysisTest, LeastSignificantCoefficient) {
    struct Case {
        const char* what;
        std::vector<Series> model;
        int32_t icaus;
        Choice want;
    };
    const Series ar_strong{"SALES", 1, 1, {{{0.5, 0.05}}}};  // |t| 10
    const std::vector<Case> cases = {
        {"an ARIMA |t| 1.5 before a predictor |t| 0.2",
         {{"PRICE", 2, 0, {{{0.2, 1.0}}}}, {"SALES", 1, 1, {{{0.5, 0.05}}, {{0.3, 0.2}}}}},
         0,
         {2, 2, 1, 7, 0}},
        {"the predictor when every ARIMA |t| is above",
         {{"PRICE", 2, 1, {{{0.5, 0.1}}, {{2.0, 0.5}, {0.1, 1.0}}}}, ar_strong},
         0,
         {1, 2, 2, 7, 0}},
        {"the place within a later factor of the output",
         {{"SALES", 1, 1, {{{0.5, 0.05}}, {{0.4, 0.1}, {0.1, 0.1}, {0.9, 0.1}}}}},
         0,
         {1, 2, 2, 7, 0}},
        {"equal |t| of two inputs: the later input",
         {{"PRICE", 2, 0, {{{0.1, 1.0}}}}, {"COST", 3, 0, {{{0.2, 2.0}}}}, {"ADS", 4, 0, {{{0.3, 1.0}}}}, ar_strong},
         0,
         {2, 1, 1, 7, 0}},
        {"equal |t| in two factors of the output: the later factor",
         {{"SALES", 1, 2, {{{0.1, 1.0}}, {{0.2, 2.0}}}}},
         0,
         {1, 2, 1, 7, 0}},
        {"equal |t| within one factor: the later place",
         {{"PRICE", 2, 0, {{{0.1, 1.0}, {0.1, 1.0}, {3.0, 1.0}}}}, ar_strong},
         0,
         {1, 1, 2, 7, 0}},
        {"|t| equal to the critical value is no candidate",
         {{"PRICE", 2, 0, {{{1.96, 1.0}}}}, {"SALES", 1, 1, {{{1.96, 1.0}}}}},
         0,
         {-1, 0, 0, 7, 0}},
        {"a standard error of 1e-6 counts as |t| 9999.99",
         {{"PRICE", 2, 0, {{{0.001, 1e-6}}}}, {"SALES", 1, 1, {{{0.0, 0.0}}}}},
         0,
         {-1, 0, 0, 7, 0}},
        {"nothing below and no predictor coefficient: IRET 0", {ar_strong}, 0, {-1, 0, 0, 0, 0}},
        {"a |t| that is not a number hides no coefficient below",
         {{"PRICE", 2, 0, {{{0.5, std::nan("")}, {0.5, 1.0}, {std::nan(""), 1.0}}}}, ar_strong},
         0,
         {1, 1, 2, 7, 0}},
        {"an output without factors and no inputs: IRET 0", {{"SALES", 1, 0, {}}}, 0, {-1, 0, 0, 0, 0}},
        {"an output without factors: the predictor",
         {{"PRICE", 2, 0, {{{0.5, 1.0}}}}, {"SALES", 1, 0, {}}},
         0,
         {1, 1, 1, 7, 0}},
        {"a local trend is left out of the tables",
         {{"PRICE", 2, 0, {{{1.0, 1.0}}}}, {"I~T00050SALES", 0, 0, {{{0.01, 1.0}}}}, ar_strong},
         0,
         {1, 1, 1, 7, 0}},
        {"only a local trend: no predictor coefficient, IRET 0",
         {{"I~T00050SALES", 0, 0, {{{0.01, 1.0}}}}, ar_strong},
         0,
         {-1, 0, 0, 0, 0}},
        {"an input named INTERVAL is protected",
         {{"INTERVAL", 2, 0, {{{0.01, 1.0}}}}, {"PRICE", 3, 0, {{{1.5, 1.0}}}}, ar_strong},
         0,
         {2, 1, 1, 7, 0}},
        {"ICAUS 1: series of the data file out of reach, the output included",
         {{"PRICE", 2, 0, {{{0.01, 1.0}}}}, {"I~P00012SALES", 0, 0, {{{1.0, 1.0}}}}, {"SALES", 1, 1, {{{0.1, 1.0}}}}},
         1,
         {2, 1, 1, 7, 0}},
        {"ICAUS 1 with only series of the data file: no candidate",
         {{"PRICE", 2, 0, {{{0.01, 1.0}}}}, {"SALES", 1, 1, {{{0.1, 1.0}}}}},
         1,
         {-1, 0, 0, 7, 0}},
        {"ICAUS 0: the same model gives the output's coefficient",
         {{"PRICE", 2, 0, {{{0.01, 1.0}}}}, {"SALES", 1, 1, {{{0.1, 1.0}}}}},
         0,
         {2, 1, 1, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.model);
        expect_choice(acan(1.96, c.icaus), c.want);
    }
}

// An input's single denominator coefficient beyond +-0.95 is the candidate whatever its |t|,
// before any table; the output's autoregressive coefficient is not taken by this rule.
TEST_F(CoefficientAnalysisTest, NearUnitDenominatorOfAnInput) {
    struct Case {
        const char* what;
        std::vector<Series> model;
        Choice want;
    };
    const Series weak_ma{"SALES", 1, 0, {{{0.1, 1.0}}}};  // an ARIMA candidate if it came to that
    const std::vector<Case> cases = {
        {"d 0.97, |t| 97", {{"PRICE", 2, 1, {{{0.97, 0.01}}, {{2.0, 0.1}}}}, weak_ma}, {1, 1, 1, 1, 0}},
        {"d -0.96 of the second input",
         {{"PRICE", 2, 0, {{{2.0, 0.1}}}}, {"COST", 3, 1, {{{-0.96, 0.01}}, {{2.0, 0.1}}}}, weak_ma},
         {2, 1, 1, 1, 0}},
        {"d 0.95 exactly is not beyond", {{"PRICE", 2, 1, {{{0.95, 0.01}}, {{2.0, 0.1}}}}, weak_ma}, {2, 1, 1, 7, 0}},
        {"a denominator of two coefficients",
         {{"PRICE", 2, 1, {{{0.97, 0.01}, {0.01, 0.01}}, {{2.0, 0.1}}}}, weak_ma},
         {2, 1, 1, 7, 0}},
        {"the output's autoregressive 0.97", {{"PRICE", 2, 0, {{{2.0, 0.1}}}}, {"SALES", 1, 1, {{{0.97, 0.01}}}}},
         {-1, 0, 0, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.model);
        expect_choice(acan(1.96), c.want);
    }
}

// With "MINSTEP.KVP" a level-shift input smaller in size than the file's value is the
// candidate; a file without a number makes no minimum (and says so in the run log).
TEST_F(CoefficientAnalysisTest, SmallLevelShift) {
    struct Case {
        const char* what;
        int32_t sw;
        const char* text;  // nullptr: no file
        double size;
        Choice want;
        bool noted;
    };
    const Case cases[] = {
        {"0.5 below 1.0", 1, "1.0\n", 0.5, {2, 1, 1, 1, 0}, false},
        {"-0.5 below 1.0", 1, " 1.0 \n", -0.5, {2, 1, 1, 1, 0}, false},
        {"1.5 above 1.0", 1, "1.0\n", 1.5, {-1, 0, 0, 7, 0}, false},
        {"1.0 at 1.0", 1, "1.0\n", 1.0, {-1, 0, 0, 7, 0}, false},
        {"switch off", 0, "1.0\n", 0.5, {-1, 0, 0, 7, 0}, false},
        {"switch on, file gone", 1, nullptr, 0.5, {-1, 0, 0, 7, 0}, true},
        {"switch on, no number", 1, "ONE\n", 0.5, {-1, 0, 0, 7, 0}, true},
        {"switch on, empty file", 1, "", 0.5, {-1, 0, 0, 7, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(file("MINSTEP.KVP").c_str());
        if (c.text) testing::write_file(file("MINSTEP.KVP"), c.text);
        ITRIGGER(SW_MINSTEP) = c.sw;
        put({{"PRICE", 2, 0, {{{3.0, 1.0}}}}, {"I~L00037SALES", 0, 0, {{{c.size, 0.01}}}}, {"SALES", 1, 1, {{{0.5, 0.05}}}}});
        log();
        expect_choice(acan(1.96), c.want);
        EXPECT_EQ(testing::count_of(log(), "NO NUMBER IN MINSTEP.KVP"), c.noted ? 1 : 0);
        EXPECT_FALSE(io_connected(60));
    }
}

// The place within a factor turned into the place in the series' coefficient list.
TEST_F(CoefficientAnalysisTest, PositionInTheCoefficientList) {
    put({{"SALES", 1, 2, {{{0.1, 1.0}, {0.2, 1.0}}, {{0.3, 1.0}}, {{0.4, 1.0}, {0.5, 1.0}, {0.6, 1.0}}}}});
    EXPECT_EQ(coefficient_position(1, 1, 1), 1);
    EXPECT_EQ(coefficient_position(1, 1, 2), 2);
    EXPECT_EQ(coefficient_position(1, 2, 1), 3);
    EXPECT_EQ(coefficient_position(1, 3, 3), 6);
}

}  // namespace
}  // namespace qbx
