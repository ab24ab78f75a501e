// The coefficient table file "EQUATION.CSV": its records read back at the template's columns
// (parameter and factor numbers over the whole model, lags less a lead, standard errors
// replaced in the model, P and T values, the labels of intervention inputs), the heading rows
// by the estimation-detail switch, and when no file is written.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "estimation/model_printing.h"
#include "foundation/build_flavour.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/coefficient_table.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using Coef = testing::FactorTerm;

// Columns a..b of a record, without surrounding blanks.
std::string cols(const std::string& line, std::size_t a, std::size_t b) {
    if (line.size() < a) return "";
    std::string s = line.substr(a - 1, b - a + 1);
    const auto i = s.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    return s.substr(i, s.find_last_not_of(' ') - i + 1);
}

// One parameter record as its fields read: parameter number, label text, factor number, lag,
// coefficient, standard error, P value, T value.
struct Record {
    std::string par, label, factor, lag, coef, se, p, t;
    bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Record& r) {
    return o << "[" << r.par << "|" << r.label << "|" << r.factor << "|" << r.lag << "|" << r.coef << "|" << r.se
             << "|" << r.p << "|" << r.t << "]";
}
Record fields(const std::string& l) {
    return {cols(l, 3, 5),   cols(l, 6, 28),  cols(l, 29, 31), cols(l, 32, 36),
            cols(l, 38, 47), cols(l, 49, 58), cols(l, 60, 66), cols(l, 67, 75)};
}

const std::string HEADER = "VARIABLE NAME,LAG,COEFFICIENT,STD ERR,P VALUE,T VALUE";
const std::string BLANK80(80, ' ');

class CoefficientTableTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NSERIE = 1;
        DATSET.NOB = 100;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2000;
        DATSET.IPER0 = 1;
        DATSET.SERNAM(1) = "SALES";
        RSQOUT.NPMOD = 98;  // two degrees of freedom: P = 1 - t / sqrt(t^2 + 2)
        MODE = 0;
        RUNCTL.IDEFRUN = 0;
        RUNCTL.DOITAFLAG = 0;
        RUNCTL.IPRES2 = 1;
        m = std::make_unique<ImmodelRecord>();
        m->reset();
        for (int32_t k = 1; k <= MAXSLOT; ++k) m->IM_PWR(k, 1) = 1.0;
    }
    void factor(int32_t k, int32_t kind, const std::vector<Coef>& cs) { testing::append_factor(*m, k, kind, cs); }
    void constant(double value, double se) {
        m->ICONST = 1;
        m->CONVAL = value;
        m->CONSE = se;
    }
    // The file's records after the stage's call (the tiny standard errors replaced first, when
    // the table is written); empty when the call wrote no file. The report unit is left as it
    // was.
    std::vector<std::string> table(int32_t kode = 0) {
        std::filesystem::remove(file("EQUATION.CSV"));
        write_coefficient_table(kode, DATSET.NSERIE, *m, 0);
        EXPECT_EQ(RPTPAGE.IREPU, 14);
        if (!std::filesystem::exists(file("EQUATION.CSV"))) return {};
        return testing::file_lines(file("EQUATION.CSV"));
    }
    std::unique_ptr<ImmodelRecord> m;
};

// A constant and one autoregressive coefficient: the header, the heading rows, the constant
// numbered 1, the coefficient numbered 2 with factor number 1, the closing blank record.
// t = 2 on two degrees of freedom gives P = 1 - 2 / sqrt(6) = 0.1835 (Student's t closed form).
TEST_F(CoefficientTableTest, ConstantAndOneAutoregressiveCoefficient) {
    constant(3.0, 1.5);
    factor(1, 1, {{1, 0.5, 0.25}});
    const std::vector<std::string> r = table();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], HEADER + std::string(80 - HEADER.size(), ' '));
    EXPECT_EQ(r[1], BLANK80);
    EXPECT_EQ(cols(r[2], 1, 80), "MODEL COMPONENT       LAG    COEFF     STANDARD      P       T");
    EXPECT_EQ(cols(r[3], 1, 80), "#                            (BOP)              ERROR      VALUE   VALUE");
    EXPECT_EQ(r[4], BLANK80);
    EXPECT_EQ(fields(r[5]), (Record{"1", "CONSTANT", "", "", "3.00", "1.50", "0.1835", "2.00"}));
    EXPECT_EQ(fields(r[6]), (Record{"2", "Autoregressive-Factor #", "1", "1", "0.500", "0.250", "0.1835", "2.00"}));
    EXPECT_EQ(r[5].size(), 75u);
    EXPECT_EQ(r[6].size(), 75u);
    EXPECT_EQ(r[7], BLANK80);
}

// Parameter and factor numbers run over the whole model; a factor's label is on its first
// record only, its number on all; an input is headed by its number and name; a lead comes
// off the input's numerator lags; a standard error of 0 (a coefficient no estimation
// produced) shows no standard error, "NA" for its P value and no T value, and stays 0 in the
// model; T values are coefficient over standard error (not reversed, not capped between
// -9999.99 and 10000; above, 9999.99; below, -9999.99, where F9.2 would fill the field to the
// P value's column or overflow to asterisks, and the record's blank-split fields would lose the
// standard error and the T value).
TEST_F(CoefficientTableTest, NumbersLagsAndStandardErrors) {
    DATSET.NSERIE = 2;
    DATSET.SERNAM(1) = "PRICE";
    SERNAM2(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    factor(2, 1, {{1, 0.5, 0.25}});
    factor(2, 2, {{1, 0.3, 0.0}, {2, 0.2, 0.1}, {12, -0.4, 0.2}});
    factor(1, 2, {{0, 20000.0, 1.0}, {1, 5.0, -1.0}, {2, -920000.0, 1.0}, {3, -9999.996, 1.0}});
    m->IM_LEAD(1) = 2;
    // The table alone shows the model as given and leaves it alone.
    PRTMOZ(0, DATSET.NSERIE, *m, 0);
    EXPECT_EQ(m->IM_SE(2, 2), 0.0) << "the coefficient table changed the model";
    const std::vector<std::string> r = table();
    const std::vector<Record> want = {
        {"1", "Autoregressive-Factor #", "1", "1", "0.500", "0.250", "0.1835", "2.00"},
        {"2", "Moving Average-Factor #", "2", "1", "0.300", "", "NA", ""},
        {"3", "", "2", "2", "0.200", "0.100", "0.1835", "2.00"},
        {"4", "", "2", "12", "-0.400", "0.200", "0.1835", "-2.00"},
        {"5", "Omega (input) -Factor #", "3", "-2", "0.200E+05", "1.00", "0.0000", "9999.99"},
        {"6", "", "3", "-1", "5.00", "-1.00", "0.0377", "-5.00"},
        {"7", "", "3", "0", "-0.920E+06", "1.00", "0.0000", "-9999.99"},
        {"8", "", "3", "1", "-0.100E+05", "1.00", "0.0000", "-9999.99"},
    };
    std::vector<Record> got;
    std::size_t head = r.size();
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::string par = cols(r[i], 3, 5);
        if (!par.empty() && std::isdigit(static_cast<unsigned char>(par.back()))) got.push_back(fields(r[i]));
        if (r[i].rfind("  INPUT SERIES X1  PRICE", 0) == 0) head = i;
    }
    EXPECT_EQ(got, want);
    ASSERT_LT(head + 2, r.size());
    EXPECT_EQ(r[head], "  INPUT SERIES X1  PRICE" + std::string(56, ' '));
    EXPECT_EQ(r[head - 1], BLANK80);
    EXPECT_EQ(r[head + 1], BLANK80);
    EXPECT_EQ(m->IM_SE(2, 2), 0.0);
    EXPECT_EQ(r.back(), BLANK80);
}

// The heading of an intervention input: from column 21 the first eight characters of its
// name, a blank, the date of its event (year and period; the position for annual data;
// blank for weekly data), four blanks and its kind word.
TEST_F(CoefficientTableTest, InterventionLabels) {
    struct Case {
        std::string name;
        int32_t iperd, k;
        std::string label;  // columns 20-60
    };
    const Case cases[] = {
        {"I~P00012SALES", 12, 1, " I~P00012 2000/ 12    PULSE"},
        {"I~L00029NILE", 1, 1, " I~L00029       29    LEVEL"},
        {"I~S00003SALES", 4, 1, " I~S00003 2000/  3    SEASP"},
        {"I~T00012SALES", 52, 1, " I~T00012             TIME"},
        {"I~D00012SALES", 12, 12, " I~D00012 2000/ 12    DYN P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->reset();
        DATSET.IPERD = c.iperd;
        DATSET.NSERIE = c.k + 1;
        for (int32_t k = 1; k <= c.k + 1; ++k) {
            m->IM_PWR(k, 1) = 1.0;
            SERNAM2(k) = "X" + std::to_string(k);
        }
        SERNAM2(c.k) = c.name;
        factor(c.k, 2, {{0, 5.0, 1.0}});
        const std::vector<std::string> r = table();
        const std::string head = c.k < 10 ? "  INPUT SERIES X" + std::to_string(c.k) : "  INPUT SERIES X 12";
        std::string line;
        for (const std::string& l : r)
            if (l.rfind(head, 0) == 0 && l.find("I~") != std::string::npos) line = l;
        ASSERT_EQ(line.size(), 80u);
        std::string want = c.label;
        want.resize(41, ' ');
        EXPECT_EQ(line.substr(19, 41), want);
    }
}

// Rows that depend on the model and the switches: a power replaces the record before it (the
// blank row under the headings, an input's bare "Lambda Value" row); one differencing record
// per factor; without the estimation details only the row before the headings is printed; a
// constant no estimation produced (standard error 0) has no standard error, "NA" for its P
// value and no T value; with more
// parameters than observations the P values show asterisks; a starting model (KODE 1) stops
// each record after the coefficient.
TEST_F(CoefficientTableTest, RowsByModelAndSwitches) {
    // Output logged and differenced at lags 1 and 12, input with power 0.5.
    DATSET.NSERIE = 2;
    SERNAM2(1) = "PRICE";
    m->IM_PWR(2, 1) = 0.0;
    m->IM_PWR(1, 1) = 0.5;
    m->IM_ND(2) = 2;
    m->IM_DLAG(1, 2) = 1;
    m->IM_DLAG(2, 2) = 12;
    factor(1, 2, {{0, 2.0, 1.0}});
    std::vector<std::string> r = table();
    ASSERT_GE(r.size(), 12u);
    EXPECT_EQ(r[4].substr(0, 17), "     Lambda Value");
    EXPECT_EQ(std::stod(cols(r[4], 38, 47)), 0.0);
    EXPECT_EQ(r[5].substr(0, 17), "     Differencing");
    EXPECT_EQ(cols(r[5], 32, 36), "1");
    EXPECT_EQ(r[6].substr(0, 17), "     Differencing");
    EXPECT_EQ(cols(r[6], 32, 36), "12");
    EXPECT_EQ(r[8].substr(0, 19), "  INPUT SERIES X1  ");
    EXPECT_EQ(r[10].substr(0, 17), "     Lambda Value");
    EXPECT_EQ(cols(r[10], 38, 47), "0.500");
    EXPECT_EQ(fields(r[11]), (Record{"1", "Omega (input) -Factor #", "1", "0", "2.00", "1.00", "0.1835", "2.00"}));

    m->reset();
    m->IM_PWR(1, 1) = m->IM_PWR(2, 1) = 1.0;
    DATSET.NSERIE = 1;
    constant(3.0, 0.0);
    factor(1, 1, {{1, 0.5, 0.25}});
    RUNCTL.IPRES2 = 0;
    RSQOUT.NPMOD = 100;
    r = table();
    ASSERT_EQ(r.size(), 5u);  // header, one heading row, two parameters, closing row
    EXPECT_EQ(r[1], BLANK80);
    EXPECT_EQ(fields(r[2]), (Record{"1", "CONSTANT", "", "", "3.00", "", "NA", ""}));
    EXPECT_EQ(r[2].size(), 70u);
    EXPECT_EQ(fields(r[3]), (Record{"2", "Autoregressive-Factor #", "1", "1", "0.500", "0.250", "*******", "2.00"}));

    r = table(1);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[2].size(), 47u);
    EXPECT_EQ(r[3].size(), 47u);
    EXPECT_EQ(cols(r[3], 38, 47), "0.500");
}

// No file with "TWEXO.KVP" (the model's standard errors untouched too), with the NOAUX, NOCSV
// or MUTE switch, in a trial run, in a run of an input series on its own, or above mode 4;
// writing the file leaves an error already in force.
TEST_F(CoefficientTableTest, WhenNoFileIsWritten) {
    struct Case {
        const char* what;
        bool twexo;
        int32_t sw, trial, subrun, mode;
        bool file;
    };
    const Case cases[] = {
        // The earlier build writes the table whatever "TWEXO.KVP" says.
        {"plain", false, 0, 0, 0, 4, true},   {"TWEXO", true, 0, 0, 0, 0, kEarlierBuild},
        {"NOAUX", false, 53, 0, 0, 0, false}, {"NOCSV", false, 22, 0, 0, 0, false},
        {"MUTE", false, 15, 0, 0, 0, false},  {"trial", false, 0, 1, 0, 0, false},
        {"subrun", false, 0, 0, 1, 0, false}, {"mode 5", false, 0, 0, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.twexo) testing::write_file(file("TWEXO.KVP"), "");
        if (c.sw) ITRIGGER(c.sw) = 1;
        RUNCTL.IDEFRUN = c.trial;
        RUNCTL.DOITAFLAG = c.subrun;
        MODE = c.mode;
        m->reset();
        m->IM_PWR(1, 1) = 1.0;
        factor(1, 1, {{1, 0.5, 0.0}});
        EXPECT_EQ(!table().empty(), c.file);
        if (c.twexo && !kEarlierBuild) {
            EXPECT_EQ(m->IM_SE(1, 1), 0.0);
        }
        std::filesystem::remove(file("TWEXO.KVP"));
        if (c.sw) ITRIGGER(c.sw) = 0;
    }
    // A user stop pending while the final model is reported stays in force.
    RUNCTL.IDEFRUN = RUNCTL.DOITAFLAG = MODE = 0;
    IER = 21;
    EXPECT_FALSE(table().empty());
    EXPECT_EQ(IER, 21);
    IER = 0;
}

}  // namespace
}  // namespace qbx
