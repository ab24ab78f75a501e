// The model section of the report: the parameter table read back at the template's columns,
// the input headers, the lines it leaves out by stage, the report switches later stages rely
// on, the standard errors the stages replace before it prints and the constant's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "estimation/model_printing.h"
#include "foundation/distributions.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/model_section.h"
#include "report/report_template.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using Coef = testing::FactorTerm;

// Columns a..b of a printed line, without surrounding blanks.
std::string cols(const std::string& line, std::size_t a, std::size_t b) {
    if (line.size() < a) return "";
    std::string s = line.substr(a - 1, b - a + 1);
    const auto i = s.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    return s.substr(i, s.find_last_not_of(' ') - i + 1);
}

// The value positions of the model table: parameter number, factor number, lag, value,
// standard error, P value, and the T value after them.
std::string par_no(const std::string& l) { return cols(l, 3, 5); }
std::string factor_no(const std::string& l) { return cols(l, 29, 31); }
std::string lag_of(const std::string& l) { return cols(l, 32, 36); }
std::string value_of(const std::string& l) { return cols(l, 38, 47); }
std::string se_of(const std::string& l) { return cols(l, 49, 58); }
std::string p_of(const std::string& l) { return cols(l, 60, 66); }
std::string t_of(const std::string& l) { return cols(l, 67, 75); }

class ModelSectionTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NSERIE = 1;
        DATSET.NOB = 100;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2015;
        DATSET.IPER0 = 1;
        DATSET.SERNAM(1) = "SALES";
        CHOWRES.IBREAK = 1;
        NDROPD = 0;
        IDAY0 = -1;
        RSQOUT.NPMOD = 1;
        SERIESRUN.ESTCALL = 1;
        RUNCTL.IDEFRUN = 0;
        RUNCTL.DOITAFLAG = 0;
        m = std::make_unique<ImmodelRecord>();
        m->reset();
        for (int32_t k = 1; k <= MAXSLOT; ++k) m->IM_PWR(k, 1) = 1.0;
    }
    // The report's lines so far; the unit is closed and the file removed.
    std::vector<std::string> report() {
        io_close(14);
        std::vector<std::string> lines = testing::file_lines(file("DETAILS.HTM"));
        std::filesystem::remove(file("DETAILS.HTM"));
        EXPECT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        return lines;
    }
    std::string run_log() {
        io_close(UNITS.LOGU);
        return testing::read_file(file("QUORBEX.TXT"));
    }
    // A factor of slot k: kind 1 denominator, 2 numerator (denominators are added first).
    void factor(int32_t k, int32_t kind, const std::vector<Coef>& cs) { testing::append_factor(*m, k, kind, cs); }
    void constant(double value, double se) {
        m->ICONST = 1;
        m->CONVAL = value;
        m->CONSE = se;
    }
    // The first line holding text (a failure and an empty line when none does).
    static std::string line_with(const std::vector<std::string>& lines, const std::string& text,
                                 std::size_t from = 0) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return lines[i];
        ADD_FAILURE() << "no line holds \"" << text << "\"";
        return "";
    }
    static std::size_t index_of(const std::vector<std::string>& lines, const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        ADD_FAILURE() << "no line holds \"" << text << "\"";
        return lines.size();
    }
    std::unique_ptr<ImmodelRecord> m;
};

// The stages print a model through print_model_section, which replaces standard errors up to
// 1e-5 (held in single precision) by 0.1 (held in single precision) in the model it was given,
// whether or not anything prints, and the table shows the replaced value; a standard error of
// exactly 0 (no estimation produced it) stays 0 and shows none; the constant's standard error
// is left alone. "TWEXO.KVP" silences the section: no line, no change. The model
// section itself (PRM) prints the model as it is given and leaves it so.
TEST_F(ModelSectionTest, TinyStandardErrorsAreReplacedInTheCallersModel) {
    struct Case {
        double se;
        bool twexo;
        int32_t step;  // the stage marker: 150 prints nothing
        double want;
        const char* shown;  // the standard error's column when the table prints
    };
    const Case cases[] = {
        {0.0, false, 1, 0.0, ""},
        {-5.0e-6, false, 150, 0.10000000149011612, ""},
        {9.999999747378752e-06, false, 1, 0.10000000149011612, "0.100"},
        {1.0e-5, false, 1, 1.0e-5, "0.100E-04"},  // just above the single-precision threshold
        {0.0, true, 1, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "se " << c.se << " twexo " << c.twexo);
        if (c.twexo) testing::write_file(file("TWEXO.KVP"), "");
        m->reset();
        m->IM_PWR(1, 1) = 1.0;
        constant(5.0, 0.0);
        factor(1, 1, {{1, 0.5, c.se}});
        SERIESRUN.ESTCALL = 150;
        PRM(0, 1, *m, 78);
        EXPECT_EQ(m->IM_SE(1, 1), c.se) << "the model section changed the model";
        report();
        RUNCTL.IPREST = 0;
        SERIESRUN.ESTCALL = c.step;
        print_model_section(0, 1, *m, 78);
        EXPECT_EQ(m->IM_SE(1, 1), c.want);
        EXPECT_EQ(m->CONSE, 0.0);
        EXPECT_EQ(RUNCTL.IPREST, c.twexo ? 0 : 1);
        const std::vector<std::string> lines = report();
        if (c.twexo) {
            EXPECT_TRUE(lines.empty());
        } else if (*c.shown) {
            EXPECT_EQ(se_of(line_with(lines, "Autoregressive-Factor #")), c.shown);
        } else if (c.se == 0.0) {
            // No standard error: its column blank, "NA" for the P and T values.
            const std::string row = line_with(lines, "Autoregressive-Factor #");
            EXPECT_EQ(se_of(row), "");
            EXPECT_EQ(p_of(row), "NA") << row;
            EXPECT_EQ(t_of(row), "NA") << row;
        }
        std::filesystem::remove(file("TWEXO.KVP"));
    }
    // The final model's call, even with the snoop switch, leaves the identification and
    // estimation switches alone: the stage that shows the model turns them on.
    RUNCTL.IPRTA = RUNCTL.IPRES2 = RUNCTL.IPRSWC = RUNCTL.IPRSWA = 0;
    IDEBUG = 1;
    PRM(3, 1, *m, 100);
    IDEBUG = 0;
    EXPECT_EQ(RUNCTL.IPRTA, 0);
    EXPECT_EQ(RUNCTL.IPRES2, 0);
    EXPECT_EQ(RUNCTL.IPRSWC, 0);
    EXPECT_EQ(RUNCTL.IPRSWA, 0);
}

// Parameter numbers run over the whole table, the constant first; factor numbers count the
// factors of one series over both kinds and show on a factor's first line only; the T value
// of a moving-average coefficient after its factor's first shows with the sign reversed.
TEST_F(ModelSectionTest, ParameterAndFactorNumbers) {
    constant(10.0, 2.0);
    factor(1, 1, {{1, 0.5, 0.1}});
    factor(1, 2, {{1, 0.3, 0.1}, {12, 0.4, 0.1}});
    PRM(0, 1, *m, 78);
    const std::vector<std::string> lines = report();
    const std::size_t ar = index_of(lines, "Autoregressive-Factor #");
    const std::size_t ma = index_of(lines, "Moving Average-Factor #");
    ASSERT_LT(ma + 1, lines.size());
    struct Row {
        std::string line, par, factor, lag, t;
    };
    const Row rows[] = {
        {line_with(lines, "CONSTANT"), "1", "", "", "5.00"},
        {lines[ar], "2", "1", "1", "5.00"},
        {lines[ma], "3", "2", "1", "3.00"},
        {lines[ma + 1], "4", "", "12", "-4.00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(par_no(r.line), r.par);
        EXPECT_EQ(factor_no(r.line), r.factor);
        EXPECT_EQ(lag_of(r.line), r.lag);
        EXPECT_EQ(t_of(r.line), r.t);
    }
    EXPECT_EQ(cols(lines[ma + 1], 6, 31), "");  // the factor's text only on its first line
}

// An input with a lead of 2 shows its numerator lags less the lead (a stored lag 2 prints as
// 0), its denominator lags as stored, unless the run models an input on its own.
TEST_F(ModelSectionTest, LagsOfAnInputWithALead) {
    DATSET.NSERIE = 2;
    DATSET.SERNAM(1) = "PROMO";
    DATSET.SERNAM(2) = "SALES";
    struct Case {
        int32_t subrun;
        std::string delta_lag, omega_lag;
    };
    const Case cases[] = {{0, "1", "0"}, {1, "1", "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subrun);
        m->reset();
        m->IM_PWR(1, 1) = m->IM_PWR(2, 1) = 1.0;
        m->IM_LEAD(1) = 2;
        factor(1, 1, {{1, 0.4, 0.1}});
        factor(1, 2, {{2, 1.5, 0.5}});
        RUNCTL.DOITAFLAG = c.subrun;
        PRM(0, 2, *m, 78);
        const std::vector<std::string> lines = report();
        EXPECT_EQ(lag_of(line_with(lines, "Delta (output)-Factor #")), c.delta_lag);
        EXPECT_EQ(lag_of(line_with(lines, "Omega (input) -Factor #")), c.omega_lag);
    }
}

// A T value above 100 prints as 99.99 for a coefficient and as 9999.99 for the constant; a
// negative one is not limited.
TEST_F(ModelSectionTest, LargeTValuesAreCapped) {
    constant(500.0, 1.0);
    factor(1, 1, {{1, 0.9, 0.001}, {2, -0.9, 0.001}});
    PRM(0, 1, *m, 78);
    const std::vector<std::string> lines = report();
    const std::size_t ar = index_of(lines, "Autoregressive-Factor #");
    ASSERT_LT(ar + 1, lines.size());
    EXPECT_EQ(t_of(line_with(lines, "CONSTANT")), "9999.99");
    EXPECT_EQ(t_of(lines[ar]), "99.99");
    EXPECT_EQ(t_of(lines[ar + 1]), "-900.00");
}

// The constant's row of a constant-only model: value, standard error, T = value / SE and the
// two-sided P value of that T. With 2 degrees of freedom P = 1 - t / sqrt(t^2 + 2) (the
// closed form of Student's t with 2 degrees of freedom): t = 2 gives 0.183503. Without
// degrees of freedom the P value is "NA"; without a standard error so is the T value.
TEST_F(ModelSectionTest, ConstantOnlyRow) {
    struct Case {
        int32_t nob;
        double value, se;
        std::string want_se, want_p, want_t;
    };
    const Case cases[] = {
        {3, 3.0, 1.5, "1.50", "0.1835", "2.00"},
        {1, 3.0, 1.5, "1.50", "NA", "2.00"},
        {3, 3.0, 1.0e-6, "0.100E-05", "NA", "NA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want_se + " " + c.want_p);
        DATSET.NOB = c.nob;
        m->reset();
        m->IM_PWR(1, 1) = 1.0;
        constant(c.value, c.se);
        PRM(0, 1, *m, 78);
        const std::vector<std::string> lines = report();
        const std::string row = line_with(lines, "CONSTANT");
        EXPECT_EQ(par_no(row), "1");
        EXPECT_EQ(value_of(row), "3.00");
        EXPECT_EQ(se_of(row), c.want_se);
        EXPECT_EQ(p_of(row), c.want_p);
        EXPECT_EQ(t_of(row), c.want_t);
        EXPECT_EQ(row.size(), 75u);
    }
    // A starting model shows the value column only.
    PRM(3, 1, *m, 76);
    const std::string row = line_with(report(), "CONSTANT");
    EXPECT_EQ(row.size(), 47u);
    EXPECT_EQ(value_of(row), "3.00");
}

// The stage marker decides whether the table prints: at 141-180 (and 451-460, and in the
// necessity loop 30-39 while necessity testing is on) only the lost-values note, the equation
// and the trailing blank line are written; site 2 always prints.
TEST_F(ModelSectionTest, StageMarkerDecidesWhatPrints) {
    NDROPD = 3;
    constant(10.0, 1.0);
    const std::vector<std::string> note = {
        "", "", "   3  VALUES HAVE BEEN LOST DUE TO STARTING ZEROES",
        " INTERVENTION SERIES NAMES REFLECT THE TRUNCATION ", "", ""};
    struct Case {
        int32_t step, inec, site;
        bool table;
    };
    const Case cases[] = {
        {141, 0, 100, false}, {180, 0, 100, false}, {150, 0, 2, true}, {35, 1, 78, false},
        {35, 0, 78, true},    {455, 0, 78, false},  {461, 0, 78, true}, {140, 1, 78, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << c.step << " site " << c.site);
        SERIESRUN.ESTCALL = c.step;
        RUNCTL.INEC = c.inec;
        PRM(0, 1, *m, c.site);
        const std::vector<std::string> lines = report();
        bool has_table = false;
        for (const std::string& l : lines) has_table = has_table || l.find("CONSTANT") != std::string::npos;
        EXPECT_EQ(has_table, c.table);
        // Only the final model's site has the equation written into the report.
        bool has_equation = false;
        for (const std::string& l : lines)
            has_equation = has_equation || l.rfind("MODELLING OUTPUT SERIES:SALES", 0) == 0;
        EXPECT_EQ(has_equation, c.site == 100);
        if (c.table) continue;
        ASSERT_GE(lines.size(), note.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), note);
        EXPECT_EQ(lines.back(), std::string(80, ' '));
    }
    // The final model's site also has "EQUATION.TXT" written.
    const std::vector<std::string> eq = testing::file_lines(file("EQUATION.TXT"));
    EXPECT_NE(std::find(eq.begin(), eq.end(), "MODELLING OUTPUT SERIES:SALES                 "), eq.end());
}

// A transformed series' lambda line takes the place of the record written before it: for the
// output series the blank row under the headings, for an input its bare "Lambda Value" row.
// Each differencing factor has its own line with its lag.
TEST_F(ModelSectionTest, LambdaLinesAndDifferencing) {
    DATSET.NSERIE = 2;
    DATSET.SERNAM(1) = "PRICE";
    m->IM_PWR(2, 1) = 0.5;
    m->IM_ND(2) = 2;
    m->IM_DLAG(1, 2) = 1;
    m->IM_DLAG(2, 2) = 12;
    m->IM_PWR(1, 1) = 0.0;
    factor(1, 2, {{0, 2.0, 0.5}});
    PRM(3, 2, *m, 76);
    const std::vector<std::string> lines = report();
    const std::size_t head = index_of(lines, "(BOP)");
    ASSERT_LT(head + 3, lines.size());
    EXPECT_EQ(lines[head + 1].substr(0, 17), "     Lambda Value");
    EXPECT_EQ(value_of(lines[head + 1]), "0.500");
    EXPECT_EQ(lag_of(lines[head + 2]), "1");
    EXPECT_EQ(lag_of(lines[head + 3]), "12");
    EXPECT_EQ(lines[head + 2].substr(0, 17), "     Differencing");
    EXPECT_EQ(lines[head + 3].substr(0, 17), "     Differencing");
    int32_t lambdas = 0;
    for (const std::string& l : lines)
        if (l.find("Lambda Value") != std::string::npos) {
            ++lambdas;
            EXPECT_NE(value_of(l), "") << l;
        }
    EXPECT_EQ(lambdas, 2);
    const std::size_t input = index_of(lines, "INPUT SERIES X1");
    ASSERT_LT(input + 2, lines.size());
    EXPECT_EQ(std::stod(value_of(lines[input + 2])), 0.0);
    EXPECT_NE(line_with(lines, "SQUARE ROOT TRANSFORMATION"), "");
}

// The output's lambda line and the transformation lines follow the transform the power is:
// none within 1e-4 of 1 (no lambda line, the blank row under the headings stays), the
// logarithm within 1e-4 of 0, the square root within 1e-4 of 0.5.
TEST_F(ModelSectionTest, LambdaLineFollowsTheTransform) {
    struct Case {
        double power;
        bool lambda_line;
        const char* transformation;  // the transformation line above the table, if any
    };
    const Case cases[] = {
        {1.0, false, nullptr},       {1.0 + 5e-5, false, nullptr}, {1.0 - 5e-5, false, nullptr},
        {1.0 + 5e-7, false, nullptr}, {1.0 + 2e-4, true, nullptr},  {5e-5, true, "LOGARITHMIC TRANSFORMATION"},
        {0.5 + 5e-5, true, "SQUARE ROOT TRANSFORMATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "power " << c.power);
        m->reset();
        m->IM_PWR(1, 1) = c.power;
        factor(1, 1, {{1, 0.5, 0.1}});
        PRM(3, 1, *m, 76);
        const std::vector<std::string> lines = report();
        int32_t lambdas = 0;
        bool log = false, root = false;
        for (const std::string& l : lines) {
            lambdas += l.find("Lambda Value") != std::string::npos;
            log = log || l.find("LOGARITHMIC TRANSFORMATION") != std::string::npos;
            root = root || l.find("SQUARE ROOT TRANSFORMATION") != std::string::npos;
        }
        EXPECT_EQ(lambdas, c.lambda_line ? 1 : 0);
        const std::string t = c.transformation ? c.transformation : "";
        EXPECT_EQ(log, t == "LOGARITHMIC TRANSFORMATION");
        EXPECT_EQ(root, t == "SQUARE ROOT TRANSFORMATION");
    }
}

// The header of an input: its number and name; an intervention input ("I~", kind letter,
// observation number) also its kind word, the period date of the observation and, for dated
// daily data, its calendar date with a two-digit year. A name from outside is escaped in an
// HTML report.
TEST_F(ModelSectionTest, InputHeaderLabels) {
    struct Case {
        std::string name;
        int32_t iperd, iyear0, iper0, iday0;
        std::string kind, period, date, shown;  // shown: columns 20 on of the name part
        std::string first = "";                 // the data set's first name, when not the input's
        std::size_t width = 37;                 // the header's length for a plain name of 18 or more
    };
    // 15 March 1998 is day serial 35869 (30 December 1899 = 0); observation 12 falls on it.
    const Case cases[] = {
        {"I~P00012SALES", 12, 2015, 1, -1, "PULSE", "2015/ 12", "", "I~P00012"},
        {"I~L00012SALES", 1, 2015, 1, -1, "LEVEL", "2026", "", "I~L00012"},
        {"I~S00012SALES", 7, 1998, 1, 35869 - 12, "SEASP", "1999/  5", "03/15/98", "I~S00012"},
        {"PRICE&<AD>", 12, 2015, 1, -1, "", "", "", "PRICE&amp;&lt;AD&gt;"},
        // The last column the header shows of a plain name (its 18th character).
        {"ABCDEFGHIJKLMNOPQ\"", 12, 2015, 1, -1, "", "", "", "ABCDEFGHIJKLMNOPQ&quot;"},
        {"PRICE", 12, 2015, 1, -1, "", "", "", "PRICE"},
        // A fixed-day name shows all 21 characters.
        {"FIXED_DAY_ABCDEFGHIJ>", 12, 2015, 1, -1, "", "", "", "FIXED_DAY_ABCDEFGHIJ&gt;", "", 46},
        // Interval data (the first series the interval input) count intervals, not days.
        {"I~S00012SALES", 7, 1998, 1, 35869 - 12, "SEASP", "1999/  5", "", "I~S00012", "INTERVAL"},
    };
    DATSET.NSERIE = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DATSET.IPERD = c.iperd;
        DATSET.IYEAR0 = c.iyear0;
        DATSET.IPER0 = c.iper0;
        IDAY0 = c.iday0;
        SERNAM2(1) = "";
        DATSET.SERNAM(1) = "";
        (c.name[0] == 'I' ? SERNAM2(1) : DATSET.SERNAM(1)) = c.name;
        if (!c.first.empty()) DATSET.SERNAM(1) = c.first;
        m->reset();
        m->IM_PWR(1, 1) = m->IM_PWR(2, 1) = 1.0;
        factor(1, 2, {{0, 2.0, 0.5}});
        PRM(0, 2, *m, 78);
        const std::string head = line_with(report(), "INPUT SERIES X1");
        EXPECT_EQ(head.substr(0, 19), "  INPUT SERIES X1  ");
        EXPECT_EQ(cols(head, 20, 19 + c.shown.size()), c.shown);
        if (c.name[0] != 'I') {
            EXPECT_EQ(head.size(), c.width + c.shown.size() - c.name.size());
            continue;
        }
        EXPECT_EQ(head.size(), 80u);
        EXPECT_EQ(cols(head, 41, 50), c.kind);
        EXPECT_EQ(cols(head, 51, 58), c.period);
        EXPECT_EQ(cols(head, 29, 38), c.date);
        EXPECT_EQ(cols(head, 60, 69), c.date);
    }
}

// The constant's scale for the equation: 1 over the product of (1 - sum of coefficients) of
// the output's autoregressive factors when the output is not differenced, and of each input's
// denominator factors; a product near zero divides as 0.1 (single precision) for an input as
// for the output. The final model's equation shows the constant (10) times it.
TEST_F(ModelSectionTest, ConstantScale) {
    struct Case {
        const char* what;
        std::vector<Coef> out_ar1, out_ar2, in_delta;
        int32_t nd;
        double want;
        const char* shown;  // the constant in the equation, "(G11.5)"
    };
    const double stand_in = 1.0 / 0.10000000149011612;
    const Case cases[] = {
        {"one AR factor", {{1, 0.5, 0.1}}, {}, {}, 0, 2.0, " 20.000"},
        {"differenced", {{1, 0.5, 0.1}}, {}, {}, 1, 1.0, " 10.000"},
        {"two AR factors", {{1, 0.5, 0.1}}, {{12, 0.2, 0.1}}, {}, 0, 2.5, " 25.000"},
        {"input denominator", {{1, 0.5, 0.1}}, {}, {{1, 0.75, 0.1}}, 0, 8.0, " 80.000"},
        {"unit root in the output", {{1, 0.6, 0.1}, {2, 0.4, 0.1}}, {}, {}, 0, stand_in, " 100.00"},
        {"unit root in an input", {}, {}, {{1, 1.0, 0.1}}, 0, stand_in, " 100.00"},
    };
    DATSET.NSERIE = 2;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->reset();
        m->IM_PWR(1, 1) = m->IM_PWR(2, 1) = 1.0;
        constant(10.0, 1.0);
        m->IM_ND(2) = c.nd;
        m->IM_DLAG(1, 2) = 1;
        if (!c.out_ar1.empty()) factor(2, 1, c.out_ar1);
        if (!c.out_ar2.empty()) factor(2, 1, c.out_ar2);
        if (!c.in_delta.empty()) factor(1, 1, c.in_delta);
        factor(1, 2, {{0, 2.0, 0.5}});
        EXPECT_DOUBLE_EQ(constant_scale(*m, 2), c.want);
        std::filesystem::remove(file("EQUATION.TXT"));
        PRM(0, 2, *m, prm_site::FINAL_MODEL);
        report();
        EXPECT_NE(testing::read_file(file("EQUATION.TXT")).find(std::string("Y(T) = ") + c.shown),
                  std::string::npos);
    }
}

// An input's first numerator factor (the intervention's effect, in the output's units) is
// judged against 1e-5 carried to the output's units (data near 1e4: 1e-3); every other
// position of every slot, the unused ones included, against plain 1e-5. A standard error of
// 5e-4 lies between the two: it is replaced exactly at the factor's positions.
TEST_F(ModelSectionTest, TinyStandardErrorsOfAnInputsEffectAreJudgedInTheOutputsUnits) {
    struct Case {
        const char* what;
        std::vector<int32_t> npf;  // coefficients per factor of the input
        int32_t nden, nnum;
        int32_t first, last;       // the positions judged in the output's units
    };
    const Case cases[] = {
        {"denominator of two, then numerators of two and one", {2, 2, 1}, 1, 2, 3, 4},
        {"numerator first", {3, 1}, 0, 2, 1, 3},
        {"effect up to the last position", {1, MAXNP - 1}, 1, 1, 2, MAXNP},
        {"no numerator: nothing in units", {2}, 1, 0, 1, 0},
        {"empty first numerator", {2, 0, 4}, 1, 2, 3, 2},
        {"negative count: positions before the slot", {-3, 2}, 1, 1, -2, -1},
    };
    DATSET.NSERIE = 2;
    DATSET.NOB = 5;
    for (int32_t t = 1; t <= 5; ++t) DATVAL.X(t, 2) = 1e4 + t;
    IMMODEL.IM_PWR(2, 1) = 1.0;  // the output's units are those of its data
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->reset();
        for (int32_t k = 1; k <= 2; ++k) m->IM_PWR(k, 1) = 1.0;
        m->IM_NF(1, 1) = c.nden;
        m->IM_NF(2, 1) = c.nnum;
        for (std::size_t f = 0; f < c.npf.size(); ++f) m->IM_NPF(static_cast<int32_t>(f) + 1, 1) = c.npf[f];
        for (int32_t k = 1; k <= 2; ++k)
            for (int32_t j = 1; j <= MAXNP; ++j) m->IM_SE(j, k) = j == 7 ? 0.0 : 5e-4;
        replace_tiny_standard_errors(2, *m);
        for (int32_t j = 1; j <= MAXNP; ++j) {
            const bool in_units = j >= c.first && j <= c.last;
            const double want = j == 7 ? 0.0 : in_units ? static_cast<double>(0.1f) : 5e-4;
            EXPECT_EQ(m->IM_SE(j, 1), want) << "input position " << j;
            EXPECT_EQ(m->IM_SE(j, 2), j == 7 ? 0.0 : 5e-4) << "output position " << j;
        }
    }
}

// A label kept from an earlier header is the label made afresh, byte for byte: over a sequence
// of names and datings where the same name comes back under another dating (start, periodicity,
// day serial, first name, break, dropped observations) and names share a start.
TEST_F(ModelSectionTest, KeptInputLabelsAreTheLabelsMadeAfresh) {
    struct Dating {
        int32_t iperd, iyear0, iper0, iday0, ibreak, ndropd;
        const char* first;
    };
    // Each dating differs from the one before it in one respect.
    const Dating datings[] = {
        {12, 2015, 1, -1, 1, 0, "SALES"},       {12, 2015, 3, -1, 1, 0, "SALES"},
        {4, 2015, 3, -1, 1, 0, "SALES"},        {4, 1990, 3, -1, 1, 0, "SALES"},
        {1, 1990, 3, -1, 1, 0, "SALES"},        {7, 1998, 1, 35857, 1, 0, "SALES"},
        {7, 1998, 1, 35800, 1, 0, "SALES"},     {7, 1998, 1, 35800, 5, 0, "SALES"},
        {7, 1998, 1, 35800, 5, 3, "SALES"},     {7, 1998, 1, 35800, 5, 3, "INTERVAL"},
    };
    const char* const names[] = {"I~P00012SALES", "I~L00012SALES", "I~P00012OTHER", "I~S00130SALES",
                                 "I~T00001SALES", "I~PABCDESALES", "I~P00012",      "I~P0001",
                                 "PRICE",         "I~D00099SALES", "I~P00013SALES"};
    for (int pass = 0; pass < 2; ++pass) {
        for (const Dating& d : datings) {
            DATSET.IPERD = d.iperd;
            DATSET.IYEAR0 = d.iyear0;
            DATSET.IPER0 = d.iper0;
            IDAY0 = d.iday0;
            CHOWRES.IBREAK = d.ibreak;
            NDROPD = d.ndropd;
            DATSET.SERNAM(1) = d.first;
            for (const char* name : names) {
                SCOPED_TRACE(std::string(name) + " " + d.first + " " + std::to_string(d.iperd) +
                             " " + std::to_string(d.iday0) + " pass " + std::to_string(pass));
                FChar<50> fresh, kept, again;
                build_label(fresh, name);
                input_label(kept, name);
                input_label(again, name);
                EXPECT_EQ(kept.str(), fresh.str());
                EXPECT_EQ(again.str(), fresh.str());
            }
        }
    }
}

// The kept P values are FPROBU's, bit for bit: over values that come back, values that differ
// in their last bit or only in the degrees of freedom, more distinct values than the table
// holds, and values FPROBU passes through (0, infinity, negative, not a number). A call that
// reports an error reports it again.
TEST_F(ModelSectionTest, KeptPValuesAreTheComputedOnes) {
    const auto bits = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // First, while the table has empty slots.
    for (int round = 0; round < 2; ++round) {
        for (const double tt : {4.0, 0.0}) {
            IER = 0;
            const double expected = FPROBU(tt, 1.0, 0.0);
            const int32_t ier = IER;
            IER = 0;
            EXPECT_EQ(bits(t_square_p_value(tt, 0)), bits(expected)) << tt;
            EXPECT_EQ(IER, ier) << tt;
            IER = 0;
        }
    }
    std::vector<std::pair<double, int32_t>> calls;
    const double specials[] = {0.0, 4.0, std::nextafter(4.0, 5.0), 1e-300, 1e300, -1.0,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (const double tt : specials)
        for (const int32_t df : {1, 2, 121, 122}) calls.emplace_back(tt, df);
    for (int32_t i = 0; i < 3000; ++i) calls.emplace_back(0.37 * (i % 1500), 100 + i % 7);
    const std::size_t n = calls.size();
    for (std::size_t i = 0; i < n; ++i) calls.push_back(calls[n - 1 - i]);  // all of them again
    for (const auto& [tt, df] : calls) {
        IER = 0;
        const double expected = FPROBU(tt, 1.0, static_cast<double>(df));
        ASSERT_EQ(IER, 0);
        const double kept = t_square_p_value(tt, df);
        ASSERT_EQ(bits(kept), bits(expected)) << tt << " " << df;
        ASSERT_EQ(IER, 0);
    }
}

}  // namespace
}  // namespace qbx
