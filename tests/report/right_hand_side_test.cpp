// The right-hand-side report: a prediction taken apart term by term ("RHSIDE.TXT") against
// an independent one-step prediction, the comma-separated term table, the terms left out
// (periods before the first observation, tiny coefficients and values), a model without a
// constant, a constant alone, the file name by run mode, and the conditions that silence it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/notes.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/right_hand_side.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Columns a..b of a line, without surrounding blanks.
std::string cols(const std::string& line, std::size_t a, std::size_t b) {
    if (line.size() < a) return "";
    std::string s = line.substr(a - 1, b - a + 1);
    const auto i = s.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    return s.substr(i, s.find_last_not_of(' ') - i + 1);
}

// A term line of "RHSIDE.TXT" read back at its columns.
struct Term {
    std::string source, lag, coef, kind, t, value, contribution, cumulative;
    bool operator==(const Term&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Term& r) {
    return o << "[" << r.source << "|" << r.lag << "|" << r.coef << "|" << r.kind << "|" << r.t << "|" << r.value
             << "|" << r.contribution << "|" << r.cumulative << "]";
}
Term term(const std::string& l) {
    return {cols(l, 1, 20),  cols(l, 21, 25), cols(l, 26, 45),  cols(l, 51, 52) + cols(l, 53, 57) + cols(l, 58, 60),
            cols(l, 53, 57), cols(l, 61, 80), cols(l, 81, 100), cols(l, 101, 120)};
}

const std::string HEADING =
    "   SOURCE              LAG         COEFFICIENT              OBSERVED VALUE               CONTRIBUTION"
    "         CUMULATIVE";

class RightHandSideTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1B();
        MODE = 2;
        DATSET.IYEAR0 = 2000;
        DATSET.IPER0 = 1;
        IMMODEL.IM_PWR(1, 1) = IMMODEL.IM_PWR(2, 1) = 1.0;
    }
    // Series S's history (XRAW block of NOB values) and its column of X (history and future).
    void series(int32_t s, const std::vector<double>& v) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto t = static_cast<int32_t>(i + 1);
            DATVAL.X(t, s) = v[i];
            if (t <= DATSET.NOB) DATVAL.XRAW(static_cast<long>(s - 1) * DATSET.NOB + t) = v[i];
        }
    }
    // PRTRST on the output in slot K with the output-side polynomial P0 and the per-series
    // polynomials COLS (column K the noise polynomial), four terms a column; what PRTRST returns.
    bool run(int32_t k, std::vector<double> p0, const std::vector<std::vector<double>>& columns) {
        constexpr int32_t LDP = 4;
        std::vector<double> p(LDP * columns.size(), 0.0);
        std::vector<int32_t> ls;
        for (std::size_t s = 0; s < columns.size(); ++s) {
            for (std::size_t j = 0; j < columns[s].size(); ++j) p[s * LDP + j] = columns[s][j];
            ls.push_back(static_cast<int32_t>(columns[s].size()));
        }
        const auto n0 = static_cast<int32_t>(p0.size());
        return PRTRST(k, FVec<const double>(p0.data(), n0), n0, FVec<const double>(p.data(), static_cast<long>(p.size())),
               FVec<const int32_t>(ls.data(), static_cast<long>(ls.size())), LDP, 0.0);
    }
    std::vector<std::string> lines(const std::string& name) const { return testing::file_lines(file(name)); }
    // The lines of "RHSIDE.TXT" after the heading, up to the empty pair before the net line.
    std::vector<Term> terms() const {
        const std::vector<std::string> l = lines("RHSIDE.TXT");
        std::vector<Term> out;
        std::size_t i = 0;
        while (i < l.size() && l[i] != HEADING) ++i;
        for (++i; i < l.size() && !rtrim(l[i]).empty(); ++i)
            if (l[i].rfind("CONSTANT", 0) != 0 && l[i].rfind("ERROR ADJUSTMENT", 0) != 0) out.push_back(term(l[i]));
        return out;
    }
    std::string net() const {
        const std::vector<std::string> l = lines("RHSIDE.TXT");
        return l.empty() ? "" : l.back();
    }
};

// An AR(1) model with a constant and one input with a lead of 2, taken apart for the first
// period after the data. R 4.x gives the same prediction from the same coefficients (the
// constant of the mixed form is the mean times 1 - phi; the input enters as x[t + 2]):
//   y <- c(10.2, 11.5, 9.8, 12.4, 13.1, 11.9, 12.8, 14.2, 13.5, 15.1)
//   x <- c(1.0, 1.5, 0.8, 2.1, 1.7, 2.4, 1.9, 2.8, 2.2, 3.0, 2.6, 3.3, 2.9)
//   fit <- arima(y, order = c(1, 0, 0), xreg = x[3:12], fixed = c(0.63, 4.7 / (1 - 0.63), 1.85),
//                transform.pars = FALSE)
//   sprintf("%.10f", predict(fit, n.ahead = 1, newxreg = x[13])$pred)   # "15.7318500000"
TEST_F(RightHandSideTest, PredictionOfAnInputWithALeadMatchesR) {
    DATSET.NSERIE = 2;
    DATSET.NOB = 10;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    series(1, {1.0, 1.5, 0.8, 2.1, 1.7, 2.4, 1.9, 2.8, 2.2, 3.0, 2.6, 3.3, 2.9});
    series(2, {10.2, 11.5, 9.8, 12.4, 13.1, 11.9, 12.8, 14.2, 13.5, 15.1});
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 4.7;
    IMMODEL.IM_LEAD(1) = 2;
    RUNCTL.IFORE = 1;
    RUNCTL.IPRTA = 1;  // the notes print
    const bool opened = run(2, {1.0, -0.63}, {{1.85, -0.63 * 1.85}, {1.0}});

    EXPECT_EQ(terms(), (std::vector<Term>{
                           {"Y", "1", "0.630000", "Y(10)=", "10", "15.100000", "9.513000", "14.213000"},
                           {"PRICE", "-2", "1.850000", "X(13)=", "13", "2.900000", "5.365000", "19.578000"},
                           {"PRICE", "-1", "-1.165500", "X(12)=", "12", "3.300000", "-3.846150", "15.731850"},
                       }));
    EXPECT_EQ(net(), std::string(30, ' ') + " NET PREDICTION FOR Y(   11)=" + std::string(21, ' ') + "           15.731850");

    // The text up to the table: the notes of the two forms, then the constant.
    std::vector<std::string> head;
    for (const std::string& l : lines("RHSIDE.TXT")) head.push_back(rtrim(l));
    std::vector<std::string> want = {"", "", "", ""};
    for (int r = 87; r <= 93; ++r) want.push_back(rtrim(std::string(NOTETAB(r).str())));
    want.insert(want.end(), {"                 =+PHI(B)*W(B)*X", "                 =+D(B)*THETA(B)*A", "", ""});
    for (int r = 94; r <= 100; ++r) want.push_back(rtrim(std::string(NOTETAB(r).str())));
    want.insert(want.end(), {"", ""});
    for (int r = 101; r <= 105; ++r) want.push_back(rtrim(std::string(NOTETAB(r).str())));
    want.insert(want.end(), {"", "", "", "", rtrim(HEADING),
                             "CONSTANT" + std::string(72, ' ') + "            4.700000            4.700000"});
    ASSERT_GE(head.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + static_cast<long>(want.size())), want);

    // The term table: start period and year, the constant, each output lag after its
    // coefficient alone, the input's terms.
    const std::vector<std::string> t = lines("SALES.RHS");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], "\"   1\",\"   2000\"");
    EXPECT_EQ(t[1], "\"CONSTANT             \",\" 0   \",\"               4.700\"");
    EXPECT_DOUBLE_EQ(std::stod(t[2]), 0.63);
    EXPECT_EQ(t[3], "\"Y                    \",\" 1   \",\"         0.630      \",\"Y(  10 )\","
                    "\"              15.100\",\"              9.513\"");
    EXPECT_EQ(t[4], "\"PRICE                \",\"-2   \",\"         1.850      \",\"X(  13 )\","
                    "\"               2.900\",\"              5.365\"");
    EXPECT_EQ(cols(t[5], 26, 27) + "|" + cols(t[5], 59, 62) + "|" + cols(t[5], 91, 109), "-1|12|-3.846");
    // The caller names the output's files after the series; the report leaves the record alone.
    EXPECT_TRUE(opened);
    EXPECT_EQ(DATSET.CURNAM.trim(), "");
    EXPECT_EQ(DATSET.LCURNM, 0);
}

// The term table in other units: the R case above with the output in units of a and the input
// in units of b (the input's coefficients in a / b). The values, contributions, the constant
// and the input's coefficients print as numbers in every unit (exponent form where the fixed
// field shows asterisks or fewer than three digits: 0.000 and asterisks before); the output's
// own coefficient has no units and keeps its field. The constant, the output's values and the
// contributions share the table's scale: where the largest of them is 1 or more each keeps its
// fixed field (a constant of 0.0083 beside values of 15.1 prints 0.008); below 1 each shows
// three significant digits of its own (in units of 1e-2 the constant 0.047 and a contribution
// of 0.05365 beside 0.151 in exponent form, not 0.047 and 0.054). Each figure is the units-1
// one times a, b or a / b.
TEST_F(RightHandSideTest, TermTableInOtherUnits) {
    struct Case {
        double a, b;
        double conval;                        // the constant in units of 1
        const char* constant;                 // columns 34-53
        const char* y_value;                  // columns 68-87 and 91-109 of the lag-1 record
        const char* y_contribution;
        const char* x_coef;                   // columns 34-47, 68-87, 91-109 of the lead-2 record
        const char* x_value;
        const char* x_contribution;
    } cases[] = {
        {1e-7, 1.0, 4.7, "       0.4700000E-06", "       0.1510000E-05", "      0.9513000E-06", "  0.185000E-06",
         "               2.900", "      0.5365000E-06"},
        {1e16, 1.0, 4.7, "       0.4700000E+17", "       0.1510000E+18", "      0.9513000E+17", "  0.185000E+17",
         "               2.900", "      0.5365000E+17"},
        {1.0, 1e-7, 4.7, "               4.700", "              15.100", "              9.513", "  18500000.000",
         "       0.2900000E-06", "              5.365"},
        {1.0, 1.0, 0.0083, "               0.008", "              15.100", "              9.513", "         1.850",
         "               2.900", "              5.365"},
        {1e-2, 1.0, 4.7, "       0.4700000E-01", "               0.151", "      0.9513000E-01", "  0.185000E-01",
         "               2.900", "      0.5365000E-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        SetUp();
        DATSET.NSERIE = 2;
        DATSET.NOB = 10;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "SALES";
        std::vector<double> x = {1.0, 1.5, 0.8, 2.1, 1.7, 2.4, 1.9, 2.8, 2.2, 3.0, 2.6, 3.3, 2.9};
        std::vector<double> y = {10.2, 11.5, 9.8, 12.4, 13.1, 11.9, 12.8, 14.2, 13.5, 15.1};
        for (double& v : x) v *= c.b;
        for (double& v : y) v *= c.a;
        series(1, x);
        series(2, y);
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = c.conval * c.a;
        IMMODEL.IM_LEAD(1) = 2;
        RUNCTL.IFORE = 1;
        run(2, {1.0, -0.63}, {{1.85 * c.a / c.b, -0.63 * 1.85 * c.a / c.b}, {1.0}});
        const std::vector<std::string> t = lines("SALES.RHS");
        ASSERT_EQ(t.size(), 6u);
        EXPECT_EQ(t[1].substr(33, 20), c.constant);
        EXPECT_EQ(t[3].substr(33, 14), "         0.630");
        EXPECT_EQ(t[3].substr(67, 20), c.y_value);
        EXPECT_EQ(t[3].substr(90, 19), c.y_contribution);
        EXPECT_EQ(t[4].substr(33, 14), c.x_coef);
        EXPECT_EQ(t[4].substr(67, 20), c.x_value);
        EXPECT_EQ(t[4].substr(90, 19), c.x_contribution);
    }
}

// Forecasting off: the last observation is taken apart. Without a constant the sum starts
// at 0. Output lags 3 and 4 and the error of lag 3 fall before the first observation and are
// left out (series 1's history, just before the output's, would otherwise be read as the
// output's); a zero output value is not printed but keeps its record; an error coefficient
// of at most 1e-4 is left out everywhere.
TEST_F(RightHandSideTest, NoConstantErrorsAndTermsBeforeTheFirstObservation) {
    DATSET.NSERIE = 2;
    DATSET.NOB = 3;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    series(1, {100.0, 200.0, 7.0});
    series(2, {0.0, 30.0, 40.0});
    YW(1) = 1.5;
    YW(2) = -2.0;
    YW(3) = 0.5;
    IMMODEL.ICONST = 0;
    IMMODEL.CONVAL = 99.0;  // not used without a constant
    RUNCTL.IFORE = 0;
    run(2, {1.0, -0.5, -0.2, -0.1, -0.05}, {{2.0}, {1.0, 0.4, 0.00005, 0.3}});

    // 0.5 x 30 + 0.2 x 0 + 2 x 7 + 0.4 x (-2) = 28.2
    EXPECT_EQ(terms(), (std::vector<Term>{
                           {"Y", "1", "0.500000", "Y(2)=", "2", "30.000000", "15.000000", "15.000000"},
                           {"PRICE", "0", "2.000000", "X(3)=", "3", "7.000000", "14.000000", "29.000000"},
                           {"ERROR", "1", "0.400000", "A(2)=", "2", "-2.000000", "-0.800000", "28.200000"},
                       }));
    EXPECT_EQ(cols(net(), 31, 59), "NET PREDICTION FOR Y(    3)=");
    EXPECT_EQ(cols(net(), 81, 100), "28.200000");
    const std::vector<std::string> text = lines("RHSIDE.TXT");
    std::vector<std::string> trimmed;
    for (const std::string& l : text) trimmed.push_back(rtrim(l));
    const auto h = std::find(text.begin(), text.end(), HEADING);
    ASSERT_NE(h, text.begin());
    EXPECT_EQ(*(h - 1), "   NO CONSTANT IN MODEL");
    EXPECT_EQ(std::count(trimmed.begin(), trimmed.end(), "ERROR ADJUSTMENT"), 1);

    const std::vector<std::string> t = lines("SALES.RHS");
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(cols(t[1], 34, 53), "0.000");
    // Lag 1 and lag 2 (value 0) of the output, the input, the error of lag 1.
    EXPECT_DOUBLE_EQ(std::stod(t[2]), 0.5);
    EXPECT_EQ(cols(t[3], 2, 22) + cols(t[3], 26, 27) + cols(t[3], 57, 64), "Y1Y(   2 )");
    EXPECT_DOUBLE_EQ(std::stod(t[4]), 0.2);
    EXPECT_EQ(cols(t[5], 2, 22) + cols(t[5], 26, 27) + cols(t[5], 57, 64) + cols(t[5], 68, 87), "Y2Y(   1 )0.000");
    EXPECT_EQ(cols(t[6], 2, 22) + cols(t[6], 26, 27) + cols(t[6], 57, 64), "PRICE0X(   3 )");
    EXPECT_DOUBLE_EQ(std::stod(t[7]), 0.4);
    EXPECT_EQ(cols(t[8], 2, 22) + cols(t[8], 26, 27) + cols(t[8], 57, 64), "ERROR1A(   2 )");
}

// A constant alone: its net prediction is the constant (0 when negative and forecasts must
// not be negative), its table the first two records; in run mode 0 the file name takes at
// most eight characters of the output's name.
TEST_F(RightHandSideTest, ConstantAloneAndTheFileName) {
    struct Case {
        int32_t mode, ipos;
        double conval;
        const char* table;
        const char* net;
    };
    const Case cases[] = {
        {0, 0, 12.5, "LONGSERI.RHS", "12.500000"},
        {2, 0, 12.5, "LONGSERIESNAME.RHS", "12.500000"},
        {2, 1, -3.0, "LONGSERIESNAME.RHS", "0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + std::string(" ") + c.net);
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        DATSET.NSERIE = 1;
        DATSET.NOB = 5;
        DATSET.SERNAM(1) = "LONGSERIESNAME";
        MODE = c.mode;
        RUNCTL.IPOS = c.ipos;
        RUNCTL.IFORE = 1;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = c.conval;
        run(1, {1.0}, {{1.0}});
        EXPECT_TRUE(terms().empty());
        EXPECT_EQ(cols(net(), 81, 100), c.net);
        const std::vector<std::string> t = lines(c.table);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(std::stod(cols(t[1], 34, 53)), c.conval);
    }
}

// Each call rewrites both files from their start: after a model with an output lag and an
// input, a constant alone on the same series leaves only its own lines.
TEST_F(RightHandSideTest, EachCallRewritesBothFiles) {
    DATSET.NSERIE = 2;
    DATSET.NOB = 3;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    series(1, {1.0, 2.0, 3.0, 4.0});
    series(2, {10.0, 20.0, 30.0});
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 5.0;
    RUNCTL.IFORE = 1;
    run(2, {1.0, -0.5}, {{2.0}, {1.0}});
    ASSERT_EQ(terms().size(), 2u);
    ASSERT_EQ(lines("SALES.RHS").size(), 5u);

    DATSET.NSERIE = 1;
    DATSET.SERNAM(1) = "SALES";
    run(1, {1.0}, {{1.0}});
    EXPECT_TRUE(terms().empty());
    const std::vector<std::string> text = lines("RHSIDE.TXT");
    EXPECT_EQ(std::count(text.begin(), text.end(), HEADING), 1);
    EXPECT_EQ(cols(net(), 81, 100), "5.000000");
    EXPECT_EQ(lines("SALES.RHS").size(), 2u);
}

TEST_F(RightHandSideTest, SilencedBySwitchesPowerAndIntervalSeries) {
    struct Case {
        const char* what;
        const char* file;
        int32_t trigger;
        double power;
        const char* first_name;
        bool written;
    };
    const Case cases[] = {
        // The earlier build writes the report whatever "TWEXO.KVP" says.
        {"TWEXO.KVP", "TWEXO.KVP", 0, 1.0, "SALES", kEarlierBuild},
        {"ROLLING", nullptr, 128, 1.0, "SALES", false},
        {"SETTREND", nullptr, 79, 1.0, "SALES", false},
        {"logarithms", nullptr, 0, 0.0, "SALES", false},
        {"square root", nullptr, 0, 0.5, "SALES", false},
        // A power within 1e-4 of 1 is none; one beyond it is a power.
        {"power 1.00005", nullptr, 0, 1.0 + 5e-5, "SALES", true},
        {"power 1.0000005", nullptr, 0, 1.0 + 5e-7, "SALES", true},
        {"power 1.0002", nullptr, 0, 1.0 + 2e-4, "SALES", false},
        {"interval series", nullptr, 0, 1.0, "INTERVAL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ITRIGGER(SW_ROLLING) = ITRIGGER(SW_SETTREND) = 0;
        if (c.trigger) ITRIGGER(c.trigger) = 1;
        if (c.file) testing::write_file(file(c.file), "");
        DATSET.NSERIE = 1;
        DATSET.NOB = 5;
        DATSET.SERNAM(1) = c.first_name;
        IMMODEL.IM_PWR(1, 1) = c.power;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 1.0;
        EXPECT_EQ(run(1, {1.0}, {{1.0}}), c.written);
        EXPECT_EQ(std::filesystem::exists(file("RHSIDE.TXT")), c.written);
        EXPECT_EQ(std::filesystem::exists(file(std::string(c.first_name) + ".RHS")), c.written);
        if (c.file) std::filesystem::remove(file(c.file));
        std::filesystem::remove(file("RHSIDE.TXT"));
        std::filesystem::remove(file(std::string(c.first_name) + ".RHS"));
    }
}

}  // namespace
}  // namespace qbx
