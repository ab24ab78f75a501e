// The model equation in backshift notation: the lines of the report version and of
// "EQUATION.TXT" (banner, break and transformation lines, the layout of the left side and the
// terms, the signs and digits of the coefficients, the kind and dates of intervention inputs),
// and when nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "report/equation.h"
#include "report/model_section.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using Coef = testing::FactorTerm;

// TEXT padded with blanks to the 120 columns of an equation line.
std::string pad120(const std::string& text) { return text + std::string(120 - text.size(), ' '); }

// Columns a..b of a line (1-based), as they stand.
std::string at(const std::string& line, std::size_t a, std::size_t b) {
    std::string s = line.size() >= a ? line.substr(a - 1, b - a + 1) : "";
    s.resize(b - a + 1, ' ');
    return s;
}

class EquationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.TXT"), IO_OK);
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NSERIE = 1;
        DATSET.NOB = 144;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 1949;
        DATSET.IPER0 = 1;
        DATSET.SERNAM(1) = "SALES";
        VERSTAMP = "     VERSION: 10/30/2017 12:10";
        CHOWRES.IBREAK = 0;
        TSAYRES.GLSFLAG = 0;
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
    // Series slots: NAMES of the inputs, then the output "SALES".
    void series(const std::vector<std::string>& inputs) {
        DATSET.NSERIE = static_cast<int32_t>(inputs.size()) + 1;
        for (std::size_t i = 0; i < inputs.size(); ++i) DATSET.SERNAM(static_cast<int32_t>(i) + 1) = inputs[i];
        DATSET.SERNAM(DATSET.NSERIE) = "SALES";
    }
    // A factor of slot k: kind 1 denominator, 2 numerator (denominators are added first).
    void factor(int32_t k, int32_t kind, const std::vector<Coef>& cs) { testing::append_factor(*m, k, kind, cs); }
    void differencing(int32_t k, const std::vector<int32_t>& lags) {
        m->IM_ND(k) = static_cast<int32_t>(lags.size());
        for (std::size_t j = 0; j < lags.size(); ++j) m->IM_DLAG(static_cast<int32_t>(j) + 1, k) = lags[j];
    }
    void constant(double value) {
        m->ICONST = 1;
        m->CONVAL = value;
    }
    // The report version's lines (the report unit is closed and reopened empty).
    std::vector<std::string> report_version() {
        EQUA(100, 1, 0, *m, template_block_start(5) + 31, conscale);
        io_close(14);
        std::vector<std::string> lines = testing::file_lines(file("DETAILS.TXT"));
        std::filesystem::remove(file("DETAILS.TXT"));
        EXPECT_EQ(io_open(14, "DETAILS.TXT"), IO_OK);
        return lines;
    }
    // The file version's lines; none when the call wrote no file.
    std::vector<std::string> file_version(int32_t site = 100) {
        std::filesystem::remove(file("EQUATION.TXT"));
        EQUA(site, 1, 1, *m, 0, conscale);
        if (!std::filesystem::exists(file("EQUATION.TXT"))) return {};
        return testing::file_lines(file("EQUATION.TXT"));
    }
    // The equation lines: those after the blank line of 120 columns.
    static std::vector<std::string> equation(const std::vector<std::string>& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == std::string(120, ' ')) return {lines.begin() + static_cast<long>(i) + 1, lines.end()};
        ADD_FAILURE() << "no blank line of 120 columns";
        return {};
    }
    std::unique_ptr<ImmodelRecord> m;
    double conscale = 1.0;  // the factor the constant is shown multiplied by
};

// The file: a blank, three maker lines, the version text, a blank, then two empty lines, the
// output series' line, two empty lines and a blank line of 120 columns before the equation.
// A one-series AR(1) model with a constant is one line: the constant times the scale it is given in
// "(G11.5)", the noise term's plus sign, the factor "(1- 0.500B** 1)" as a denominator group
// and the white noise, the series name three columns after it. The report has the same lines
// from the empty lines on.
TEST_F(EquationTest, OneSeriesAutoregressiveModel) {
    constant(5.0);
    conscale = 2.0;
    factor(1, 1, {{1, 0.5}});
    const std::string eq = "Y(T) =  10.000      +     [(1- 0.500B** 1)]**-1  [A(T)]   SALES";
    const std::vector<std::string> body = {
        "", "", "MODELLING OUTPUT SERIES:SALES                 ", "", "", std::string(120, ' '), eq};
    const std::vector<std::string> f = file_version();
    ASSERT_EQ(f.size(), 6 + body.size());
    EXPECT_EQ(f[0], " ");
    EXPECT_EQ(f[1].size(), 30u);
    EXPECT_EQ(f[2].size(), 24u);
    EXPECT_EQ(f[3].size(), 22u);
    EXPECT_EQ(f[4], "     VERSION: 10/30/2017 12:10");
    EXPECT_EQ(f[5], " ");
    EXPECT_EQ(std::vector<std::string>(f.begin() + 6, f.end()), body);
    EXPECT_EQ(report_version(), body);
}

// The notes above the output series' line, file only: the break line with IBREAK in columns
// 74-77 (80 columns), then one transformation line: the weighted fit's before the logarithm's.
TEST_F(EquationTest, BreakAndTransformationLines) {
    const std::string brk =
        "                A SIGNIFICANT CHANGE IN PARAMETERS WAS FOUND AT PERIOD :   37   ";
    const std::string gls = "                           GENERALIZED LINEAR MODEL  ";
    const std::string log = "                           LOGARITHMIC TRANSFORMATION";
    struct Case {
        int32_t ibreak, gls;
        double power;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {0, 0, 1.0, {}},          {1, 0, 1.0, {}},         {37, 0, 1.0, {brk}},
        {0, 1, 1.0, {gls}},       {0, 0, 0.0, {log}},      {37, 1, 0.0, {brk, gls}},
        {0, 0, 0.5, {}},
        // Powers within 1e-4 of 0 are the logarithm, within 1e-4 of 1 none, as the transform has it.
        {0, 0, -5e-5, {log}},     {0, 0, 5e-7, {log}},     {0, 0, 1.0 + 5e-5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ibreak << " " << c.gls << " " << c.power);
        CHOWRES.IBREAK = c.ibreak;
        TSAYRES.GLSFLAG = c.gls;
        m->IM_PWR(1, 1) = c.power;
        const std::vector<std::string> f = file_version();
        ASSERT_GE(f.size(), 8 + c.notes.size());
        EXPECT_EQ(std::vector<std::string>(f.begin() + 6, f.begin() + 6 + static_cast<long>(c.notes.size())), c.notes);
        EXPECT_EQ(f[6 + c.notes.size()], "");
        const std::vector<std::string> r = report_version();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], "");  // no note in the report
    }
}

// The left side: the output's differencing factors, "Y(T)" and its power (the logarithm
// "0.", a positive power in four places, a negative one in five), " = ". A left side ending
// beyond column 24 takes its line alone; with inputs the terms then start in column 10 (with
// a constant an empty line of 120 columns comes first). The output name ends the noise term's
// line once, and without a constant the left side carries none (alone on its line it would
// read as the right-hand side); a one-series model's noise term then puts its plus sign right
// after the equals sign.
TEST_F(EquationTest, LeftSideAndWhereTermsStart) {
    const std::string blank120(120, ' ');
    struct Case {
        const char* what;
        std::vector<int32_t> dlags;
        double power;
        bool with_constant, with_input;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"log, lags 1 and 12, constant, input", {1, 12}, 0.0, true, true,
         {pad120("[(1-B**1)][(1-B**12)]Y(T)**0. =  10.000" + std::string(32, ' ') + "SALES"), blank120,
          "         +[X1(T)][(+ 2.0000)]   PRICE", "        +" + std::string(22, ' ') + "[A(T)]   SALES"}},
        {"no constant, input", {}, 1.0, false, true,
         {"Y(T) = +[X1(T)][(+ 2.0000)]   PRICE", "      +" + std::string(24, ' ') + "[A(T)]   SALES"}},
        {"no constant, one series, power 0.5", {1}, 0.5, false, false,
         {"[(1-B**1)]Y(T)**0.50 =+" + std::string(8, ' ') + "[A(T)]   SALES"}},
        {"power -0.5, one series", {}, -0.5, false, false,
         {"Y(T)**-0.50 =+" + std::string(17, ' ') + "[A(T)]   SALES"}},
        // A power within 1e-4 of 1 is none and one within 1e-4 of 0 the logarithm.
        {"power 1.00005, one series", {}, 1.0 + 5e-5, false, false,
         {"Y(T) =+" + std::string(24, ' ') + "[A(T)]   SALES"}},
        {"power 0.00005, one series", {}, 5e-5, false, false,
         {"Y(T)**0. =+" + std::string(20, ' ') + "[A(T)]   SALES"}},
        {"constant alone", {}, 1.0, true, false, {"Y(T) =  10.000      +          [A(T)]   SALES"}},
        {"lags 1 and 12 alone", {1, 12}, 1.0, false, false,
         {pad120("[(1-B**1)][(1-B**12)]Y(T) ="), std::string(31, ' ') + "[A(T)]   SALES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->reset();
        for (int32_t k = 1; k <= 2; ++k) m->IM_PWR(k, 1) = 1.0;
        if (c.with_input) {
            series({"PRICE"});
            factor(1, 2, {{0, 2.0}});
        } else {
            series({});
        }
        const int32_t out = DATSET.NSERIE;
        m->IM_PWR(out, 1) = c.power;
        differencing(out, c.dlags);
        if (c.with_constant) constant(10.0);
        EXPECT_EQ(equation(report_version()), c.want);
    }
}

// The terms: "+[X" k "(T)]" with the input number in as many digits as it needs, its power
// and differencing after the bracket; an input's numerator factor opens with "(" and shows
// its first coefficient with its own sign, the later ones with the opposite sign; output and
// denominator factors open with "(1" and show a positive coefficient with "-"; a coefficient
// of 0 has no sign; lag 0 shows no "B**". A lead is taken off the numerator's lags.
TEST_F(EquationTest, TermsAndSigns) {
    struct Case {
        const char* what;
        int32_t slot;  // of 13: inputs 1-12, the output 13
        int32_t kind;
        std::vector<Coef> coefs;
        int32_t lead;
        double power;
        std::vector<int32_t> dlags;
        std::string want;  // the term's text up to the series name
    };
    const Case cases[] = {
        {"numerator 2.0, 0.5", 12, 2, {{0, 2.0}, {1, 0.5}}, 0, 1.0, {}, "+[X12(T)][(+ 2.0000- 0.500B** 1)]"},
        {"numerator -2.0, -0.5", 3, 2, {{0, -2.0}, {1, -0.5}}, 0, 1.0, {}, "+[X3(T)][(- 2.0000+ 0.500B** 1)]"},
        {"denominator", 3, 1, {{1, 0.75}, {2, -0.25}}, 0, 1.0, {}, "+[X3(T)][(1- 0.750B** 1+ 0.250B** 2)]**-1"},
        {"zero coefficient", 3, 1, {{1, 0.0}}, 0, 1.0, {}, "+[X3(T)][(1 0.0000B** 1)]**-1"},
        {"lead 2", 3, 2, {{2, 1.5}, {3, 0.5}}, 2, 1.0, {}, "+[X3(T)][(+ 1.5000- 0.500B** 1)]"},
        {"lead 12", 3, 2, {{0, 1.5}}, 12, 1.0, {}, "+[X3(T)][(+ 1.5000B**-12)]"},
        {"logged input, differenced", 3, 2, {{0, 1.5}}, 0, 0.0, {1, 12}, "+[X3(T)]**0.[(1-B**1)][(1-B**12)][(+ 1.5000)]"},
        {"lag 100", 3, 2, {{100, 1.5}}, 0, 1.0, {}, "+[X3(T)][(+ 1.5000B** 100)]"},
        // A weight carries the output's units: one whose fixed text would show fewer than three
        // significant digits takes the E form (an output in small units keeps its weights); a
        // denominator factor has no units and keeps its fixed text. References: gfortran,
        // write(*,'(G11.5)') 4.35726d-6, 1.2d-3, 6.5d-4.
        {"small weight", 3, 2, {{0, -4.35726e-6}}, 0, 1.0, {}, "+[X3(T)][(- 0.43573E-05)]"},
        {"small weights, lag 1", 3, 2, {{0, 0.0012}, {1, 0.05}, {2, -6.5e-4}}, 0, 1.0, {},
         "+[X3(T)][(+ 0.12000E-02- 0.0500B** 1+ 0.65000E-03B** 2)]"},
        {"small denominator", 3, 1, {{1, 0.0012}}, 0, 1.0, {}, "+[X3(T)][(1- 0.0012B** 1)]**-1"},
    };
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("IN" + std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->reset();
        for (int32_t k = 1; k <= 13; ++k) m->IM_PWR(k, 1) = 1.0;
        series(names);
        factor(c.slot, c.kind, c.coefs);
        m->IM_LEAD(c.slot) = c.lead;
        m->IM_PWR(c.slot, 1) = c.power;
        differencing(c.slot, c.dlags);
        const std::vector<std::string> eq = equation(report_version());
        ASSERT_EQ(eq.size(), 13u);  // the left side with input 1, inputs 2-12, the noise term
        const std::string& line = eq[static_cast<std::size_t>(c.slot - 1)];
        EXPECT_EQ(line.substr(7), c.want + "   IN" + std::to_string(c.slot));
    }
}

// The magnitude of a coefficient takes the digits its size allows; output factors of the
// noise term: an autoregressive factor as a denominator group, a moving-average one as a
// numerator group, and without an autoregressive factor the "+ " in columns 28-29; a lag of
// two digits takes three places. A factor has no units: below 0.0001 it takes the E form
// rather than print 0.0000 (gfortran: write(*,'(G11.5)') 3.0d-5).
TEST_F(EquationTest, CoefficientDigitsAndNoiseFactors) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {0.05, "- 0.0500"}, {-0.5, "+ 0.500"}, {2.0, "- 2.0000"}, {12.5, "- 12.5000"}, {150.0, "-  150.00    "},
        {0.0012, "- 0.0012"}, {-3e-5, "+ 0.30000E-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        m->reset();
        m->IM_PWR(1, 1) = 1.0;
        factor(1, 1, {{1, c.value}});
        EXPECT_EQ(equation(report_version()),
                  std::vector<std::string>{"Y(T) =+     [(1" + c.text + "B** 1)]**-1  [A(T)]   SALES"});
    }
    m->reset();
    m->IM_PWR(1, 1) = 1.0;
    factor(1, 2, {{1, 0.3}, {12, -0.4}});
    EXPECT_EQ(equation(report_version()),
              std::vector<std::string>{"Y(T) =+" + std::string(20, ' ') + "+ [(1- 0.300B** 1+ 0.400B** 12)] [A(T)]   SALES"});
}

// A factor or coefficient that would start beyond column 55 starts a new line in the column
// the terms start in; the series name follows the term's last line.
TEST_F(EquationTest, LongFactorsWrap) {
    constant(1.0);
    std::vector<Coef> cs;
    for (int32_t j = 1; j <= 8; ++j) cs.push_back({j, 0.1 * j});
    factor(1, 1, cs);
    const std::vector<std::string> eq = equation(report_version());
    ASSERT_EQ(eq.size(), 3u);
    EXPECT_EQ(eq[0], pad120("Y(T) =  1.0000      +     [(1- 0.100B** 1- 0.200B** 2- 0.300B** 3"));
    EXPECT_EQ(eq[1], pad120("       - 0.400B** 4- 0.500B** 5- 0.600B** 6- 0.700B** 7"));
    EXPECT_EQ(eq[2], "       - 0.800B** 8)]**-1  [A(T)]   SALES");
}

// The file shows an intervention input's kind label in column 80 and its dates: monthly data
// the period date in 96-103 and the observation number (counting the break and the dropped
// leading values) in 106-109; annual data the year in 96-99; dated daily data the calendar
// date ("MM/DD/YY", two-digit year also before 2000) in 96-103, the period date in 106-113
// and the observation number in 116-119. The report shows none of them.
TEST_F(EquationTest, InterventionLabelsAndDates) {
    struct Case {
        std::string name;
        int32_t iperd, iyear0, iper0, iday0, ibreak, ndropd;
        std::string label, dates;  // columns 80-94, and 96 to the last before the name
    };
    // 15 March 1998 is day serial 35869 (30 December 1899 = 0); position 12 falls on it.
    const Case cases[] = {
        {"I~L00073SALES", 12, 1949, 1, -1, 0, 0, ":LEVEL SHIFT   ", "1955/  1    73"},
        {"I~P00012SALES", 12, 2015, 1, -1, 37, 2, ":PULSE         ", "2015/ 12    50"},
        {"I~S00012SALES", 4, 2015, 3, -1, 0, 0, ":SEASONAL PULSE", "2018/  2    12"},
        {"I~T00012SALES", 1, 2015, 1, -1, 0, 0, ":TIME TREND    ", "2026"},
        {"I~P00012SALES", 7, 1998, 1, 35869 - 12, 0, 0, ":PULSE         ", "03/15/98  1999/  5    12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.iperd));
        DATSET.IPERD = c.iperd;
        DATSET.IYEAR0 = c.iyear0;
        DATSET.IPER0 = c.iper0;
        IDAY0 = c.iday0;
        CHOWRES.IBREAK = c.ibreak;
        NDROPD = c.ndropd;
        m->reset();
        m->IM_PWR(1, 1) = m->IM_PWR(2, 1) = 1.0;
        series({c.name});
        factor(1, 2, {{0, 5.0}});
        const std::vector<std::string> eq = equation(file_version());
        ASSERT_EQ(eq.size(), 2u);
        EXPECT_EQ(at(eq[0], 1, 79), at("Y(T) = +[X1(T)][(+ 5.0000)]", 1, 79));
        EXPECT_EQ(at(eq[0], 80, 95), c.label + " ");
        EXPECT_EQ(eq[0].substr(95), c.dates + "   " + c.name);
        const std::vector<std::string> r = equation(report_version());
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], "Y(T) = +[X1(T)][(+ 5.0000)]   " + c.name);
    }
}

// Nothing is written at call sites other than 100 and 101, nor when the first series is an
// "INTERVAL" series; the file is left alone in a trial run and while an input series is
// modelled on its own (the report still gets the equation then).
TEST_F(EquationTest, WhenNothingIsWritten) {
    struct Case {
        int32_t site, trial, subrun;
        std::string first;
        bool report, file;
    };
    const Case cases[] = {
        {100, 0, 0, "SALES", true, true},     {101, 0, 0, "SALES", true, true},
        {78, 0, 0, "SALES", false, false},    {102, 0, 0, "SALES", false, false},
        {100, 0, 0, "INTERVAL", false, false}, {100, 0, 1, "SALES", true, false},
        {100, 1, 0, "SALES", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.site << " " << c.trial << " " << c.subrun << " " << c.first);
        series({c.first});
        factor(1, 2, {{0, 1.0}});
        RUNCTL.IDEFRUN = c.trial;
        RUNCTL.DOITAFLAG = c.subrun;
        EXPECT_EQ(!file_version(c.site).empty(), c.file);
        EQUA(c.site, 1, 0, *m, 0, conscale);
        io_close(14);
        EXPECT_EQ(!testing::file_lines(file("DETAILS.TXT")).empty(), c.report);
        std::filesystem::remove(file("DETAILS.TXT"));
        ASSERT_EQ(io_open(14, "DETAILS.TXT"), IO_OK);
        m->reset();
    }
    // Writing the file leaves an error already in force (a pending user stop).
    RUNCTL.IDEFRUN = RUNCTL.DOITAFLAG = 0;
    IER = 21;
    EXPECT_FALSE(file_version().empty());
    EXPECT_EQ(IER, 21);
    IER = 0;
}

// On an HTML report the series names from outside are escaped; the file keeps them as they
// are. Through the model printer at the final model's site, the constant is the model's
// level (constant_scale) and the file is written with the report.
TEST_F(EquationTest, ThroughTheModelPrinter) {
    io_close(14);
    ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    series({"A&B"});
    DATSET.SERNAM(2) = "S<1>";
    constant(5.0);
    factor(2, 1, {{1, 0.5}});
    factor(1, 2, {{0, 2.0}});
    m->IM_PWR(1, 1) = m->IM_PWR(2, 1) = 1.0;
    PRM(0, 2, *m, 100);
    io_close(14);
    const std::string page = testing::read_file(file("DETAILS.HTM"));
    EXPECT_NE(page.find("MODELLING OUTPUT SERIES:S&lt;1&gt;"), std::string::npos);
    EXPECT_NE(page.find("+[X1(T)][(+ 2.0000)]   A&amp;B\n"), std::string::npos);
    EXPECT_NE(page.find("Y(T) =  10.000" + std::string(32, ' ') + "S&lt;1&gt;"), std::string::npos);
    const std::string eqfile = testing::read_file(file("EQUATION.TXT"));
    EXPECT_NE(eqfile.find("+[X1(T)][(+ 2.0000)]   A&B\n"), std::string::npos);
    EXPECT_NE(eqfile.find("MODELLING OUTPUT SERIES:S<1>"), std::string::npos);
}

}  // namespace
}  // namespace qbx
