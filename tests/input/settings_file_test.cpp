// The settings reader READKVP on fixture working directories: every line's value, the values
// the reader rewrites, the code of every line that cannot be read, which lines are read when,
// the end rules, a file that ends early, the lambda line with "BOX-COX.TXT", "ALLIN.KVP"
// and the clock seed.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/configuration.h"
#include "input/settings_file.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

constexpr int kLines = 45;

// The single-precision factor that turns a percentage into a fraction.
constexpr double kPercent = 0.009999999776482582;

// A complete settings file whose values differ from the configuration defaults, so that every
// field shows whether its line was read: columns 52-55 of each line (line 31: columns 52-91).
std::array<std::string, kLines + 1> complete_values() {
    std::array<std::string, kLines + 1> v;
    v[1] = "HEAD";
    v[2] = "   1";  // ISIM
    v[3] = " 2.5";  // VARNOI
    v[4] = "  45";  // seed
    v[5] = "----";
    v[6] = "  -1";  // INTERM (one series only)
    v[7] = "----";
    v[8] = "   3";   // MAXLED (several series only)
    v[9] = "   0";   // IDIFTF
    v[10] = "   0";  // ICAUS
    v[11] = "   1";  // IEST
    v[12] = "   2";  // IEST2
    v[13] = "----";
    v[14] = "   5";  // PCTSS
    v[15] = "   2";  // PCTPAR
    v[16] = "  50";  // MAXIT
    v[17] = "   1";  // INEC
    v[18] = "  90";  // CLNEC
    v[19] = "   1";  // ISSUF
    v[20] = "  80";  // CLSS
    v[21] = "   1";  // IDSUF
    v[22] = "  85";  // CLDS
    v[23] = "  10";  // MAXOUT
    v[24] = "   1";  // IPULSE
    v[25] = "   1";  // ISTEP
    v[26] = "  12";  // NST
    v[27] = "   1";  // ISPULS
    v[28] = "   1";  // ITREND
    v[29] = "   0";  // IFIXUP
    v[30] = "   0";  // NLAMB
    v[31] = "----";
    v[32] = "   1";  // IVARCH
    v[33] = "  97";  // CLVAR
    v[34] = "   6";  // MINPOL
    v[35] = "   1";  // IPCON
    v[36] = "  98";  // ICLCON
    v[37] = "   1";  // ISTORE
    v[38] = "   0";  // IEXCEP
    v[39] = "   1";  // IFORE
    v[40] = "  12";  // number of forecasts, not used
    v[41] = "  90";  // CLFORE
    v[42] = "   1";  // IPOS
    v[43] = "   1";  // IINTEG
    v[44] = "   1";  // IPLSTP
    v[45] = "   1";  // IPLSPL
    return v;
}

// A label of 51 columns that holds digits, so that a label that were read would show.
std::string label(int line) {
    std::string s = "LINE " + std::to_string(line) + " 1234 5678 LABEL TEXT";
    s.resize(51, '.');
    return s;
}

// The name of a table row, for the test's name.
template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

class SettingsFileTest : public testing::EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        clock_fix(ClockTime{2020, 5, 6, 10, 30, 15});
        data_set(2, 1.0);
    }
    void TearDown() override {
        clock_release();
        EngineTest::TearDown();
    }

    // NSERIE series of 12 observations, the output series about LEVEL; 12 forecasts.
    static void data_set(int nserie, double level) {
        DATSET.NSERIE = nserie;
        DATSET.NOB = 12;
        DATSET.IPERD = 12;
        DATSET.NF = 12;
        for (int k = 1; k <= nserie; ++k)
            for (int t = 1; t <= 12; ++t) DATVAL.X(t, k) = k == nserie ? level + 0.01 * t : 100.0;
    }

    // Writes the first `lines` lines of the settings file from v.
    void write_settings(int lines = kLines) {
        std::string text;
        for (int n = 1; n <= lines; ++n) text += label(n) + v[n] + "\n";
        write_file(file("ENGINE.KVP"), text);
    }

    // A start model whose first record carries COUNT in columns 38-41, then the given records.
    void start_model(const std::string& count, const std::vector<std::string>& more = {}) {
        std::string text = std::string(37, ' ') + count + "\n";
        for (const std::string& r : more) text += r + "\n";
        write_file(file("STARTMOD.123"), text);
    }

    // The configuration defaults, then the file's first `lines` lines.
    void read(int lines = kLines) {
        write_settings(lines);
        GCONM(1, 1);
        READKVP();
    }

    // After every return the settings file is closed and kept, and no unit stays marked.
    void expect_file_released() {
        EXPECT_EQ(io_unit_of("ENGINE.KVP"), 0);
        EXPECT_TRUE(io_exists("ENGINE.KVP"));
        for (int i = 1; i <= 40; ++i) EXPECT_EQ(UNITS.IUSED(i), 0) << "unit " << 59 + i;
    }

    std::string text_of(const std::string& name) { return read_file(file(name)); }

    std::array<std::string, kLines + 1> v = complete_values();
};

TEST_F(SettingsFileTest, CompleteFileSetsEveryField) {
    start_model("   2");
    read();
    ASSERT_EQ(IER, 0);
    const RunctlRecord& r = RUNCTL;
    EXPECT_EQ(r.ISIM, 1);
    EXPECT_EQ(r.VARNOI, 2.5);
    EXPECT_EQ(r.ISEED, 45.0);
    EXPECT_EQ(r.INTERM, 1);  // line 6 is not read with several series: the default stays
    EXPECT_EQ(r.MAXLED, 3);
    EXPECT_EQ(r.IDIFTF, 0);
    EXPECT_EQ(r.ICAUS, 0);
    EXPECT_EQ(r.IEST, 1);
    EXPECT_EQ(r.IEST2, 2);
    EXPECT_EQ(r.PCTSS, 5 * kPercent);
    EXPECT_EQ(r.PCTPAR, 2 * kPercent);
    EXPECT_EQ(r.MAXIT, 50);
    EXPECT_EQ(r.INEC, 1);
    EXPECT_EQ(r.CLNEC, 90.0);
    EXPECT_EQ(r.ISSUF, 1);
    EXPECT_EQ(r.CLSS, 80.0);
    EXPECT_EQ(r.IDSUF, 1);
    EXPECT_EQ(r.CLDS, 85.0);
    EXPECT_EQ(r.MAXOUT, 10);
    EXPECT_EQ(r.IPULSE, 1);
    EXPECT_EQ(r.ISTEP, 1);
    EXPECT_EQ(r.NST, 12);
    EXPECT_EQ(r.NSTAUX, 36);
    EXPECT_EQ(r.ISPULS, 1);
    EXPECT_EQ(r.ITREND, 1);
    EXPECT_EQ(r.IFIXUP, 0);
    EXPECT_EQ(r.NLAMB, 0);
    EXPECT_EQ(r.ALAMB(1), 1.0);
    EXPECT_EQ(r.IVARCH, 1);
    EXPECT_EQ(r.CLVAR, 97.0);
    EXPECT_EQ(r.MINPOL, 6);
    EXPECT_EQ(r.IPCON, 1);
    EXPECT_EQ(r.IPCONS, 1);
    EXPECT_EQ(r.ICLCON, 98);
    EXPECT_EQ(r.ISTORE, 1);
    EXPECT_EQ(r.IEXCEP, 0);
    EXPECT_EQ(r.IFORE, 1);
    EXPECT_EQ(DATSET.NF, 12);  // line 40 is read and not used
    EXPECT_EQ(r.CLFORE, 90.0);
    EXPECT_NEAR(r.ZFORE, 1.6448536269514715, 2e-5);  // R: qnorm(0.95)
    EXPECT_EQ(r.IPOS, 1);
    EXPECT_EQ(r.IINTEG, 1);
    EXPECT_EQ(r.IPLSTP, 1);
    EXPECT_EQ(r.IPLSPL, 1);
    EXPECT_EQ(r.ITFID, 0);
    EXPECT_EQ(r.settings_report, 1);
    EXPECT_EQ(ITRIGGER(SW_NOTREND), 0);
    EXPECT_EQ(ITRIGGER(SW_NOLEVEL), 0);
    EXPECT_FALSE(io_exists("BOX-COX.TXT"));
    EXPECT_FALSE(io_exists("ALLIN.KVP"));
    expect_file_released();
}

// ----------------------------------------------------------------------------------------
// A line whose value cannot be used: the line's code, the file closed and kept

struct BadLine {
    int line;
    const char* text;
    int32_t code;
};

std::string bad_line_name(const ::testing::TestParamInfo<BadLine>& info) {
    std::string n = "Line" + std::to_string(info.param.line) + "_";
    for (const char* c = info.param.text; *c; ++c)
        n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n + "_" + std::to_string(info.index);
}

class BadLineTest : public SettingsFileTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadLineTest, StopsWithTheCodeOfTheLine) {
    const BadLine& c = GetParam();
    data_set(c.line == 6 ? 1 : 2, 1.0);    // line 6 is read with one series only
    if (c.line <= 4) start_model("   2");  // lines 2 to 4 only with a start model
    v[c.line] = c.text;
    if (c.line == 30) v[31] = "   1   1   1   1   1   1   1   1   1   1";
    read();
    EXPECT_EQ(IER, c.code);
    expect_file_released();
}

// A letter in every line that carries a number.
const BadLine kLetters[] = {
    {2, "  x ", 2066},  {3, "  x ", 2067},  {4, "  x ", 2068},  {6, "  x ", 2002},  {8, "  x ", 2015},
    {9, "  x ", 2018},  {10, "  x ", 2029}, {11, "  x ", 2020}, {12, "  x ", 2020}, {14, "  x ", 2024},
    {15, "  x ", 2025}, {16, "  x ", 2026}, {17, "  x ", 2027}, {18, "  x ", 2028}, {19, "  x ", 2030},
    {20, "  x ", 2031}, {21, "  x ", 2035}, {22, "  x ", 2037}, {23, "  x ", 2038}, {24, "  x ", 2039},
    {25, "  x ", 2041}, {26, "  x ", 2042}, {27, "  x ", 2043}, {28, "  x ", 2044}, {29, "  x ", 2047},
    {30, "  x ", 2050}, {32, "  x ", 2053}, {33, "  x ", 2054}, {34, "  x ", 2055}, {35, "  x ", 2056},
    {36, "  x ", 2057}, {37, "  x ", 2112}, {38, "  x ", 2121}, {39, "  x ", 2058}, {40, "  x ", 2060},
    {41, "  x ", 2061}, {42, "  x ", 2062}, {43, "  x ", 2063}, {44, "  x ", 2064}, {45, "  x ", 2065},
};
INSTANTIATE_TEST_SUITE_P(Letters, BadLineTest, ::testing::ValuesIn(kLetters), bad_line_name);

// Numbers the engine cannot use: not finite, a fraction in an integer line, a rounded level
// beyond the integers, a forecast confidence outside 0 to 100, more lambdas than the record
// holds. The last rows are the limits that stay valid.
const BadLine kUnusable[] = {
    {18, "nan ", 2028}, {22, "-inf", 2037}, {3, " inf", 2067},  {17, "1.5 ", 2027}, {36, "1e30", 2057},
    {41, "  -1", 2061}, {41, " 100", 2061}, {41, " 150", 2061}, {30, "  11", 2050}, {41, "   0", 0},
    {41, "99.9", 0},    {30, "  10", 0},    {8, "   5junk", 0},
    // Groups of the residual filter: none left for a negative count or one above NOB (12).
    {12, "  -3", 2020}, {12, "  13", 2020}, {12, "  12", 0},
};
INSTANTIATE_TEST_SUITE_P(Unusable, BadLineTest, ::testing::ValuesIn(kUnusable), bad_line_name);

// A number written wider than its field would be read cut (its four columns alone), so it is
// refused with the code of its line: every line's complete value with one more digit in
// column 56 ("   1" becomes 15, " 2.5" 2.55, "  12" 125). Text after a value that is no part
// of its number (a note after a blank, a letter) leaves the value as it is.
class WiderValueTest : public SettingsFileTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(WiderValueTest, IsRefusedNotCut) {
    const BadLine& c = GetParam();
    data_set(c.line == 6 ? 1 : 2, 1.0);
    if (c.line <= 4) start_model("   2");
    v[c.line] += c.text;
    read();
    EXPECT_EQ(IER, c.code);
    expect_file_released();
}

const BadLine kWider[] = {
    {2, "5", 2066},  {3, "5", 2067},  {4, "5", 2068},  {6, "5", 2002},  {8, "5", 2015},  {9, "5", 2018},
    {10, "5", 2029}, {11, "5", 2020}, {12, "5", 2020}, {14, "5", 2024}, {15, "5", 2025}, {16, "5", 2026},
    {17, "5", 2027}, {18, "5", 2028}, {19, "5", 2030}, {20, "5", 2031}, {21, "5", 2035}, {22, "5", 2037},
    {23, "5", 2038}, {24, "5", 2039}, {25, "5", 2041}, {26, "5", 2042}, {27, "5", 2043}, {28, "5", 2044},
    {29, "5", 2047}, {30, "5", 2050}, {32, "5", 2053}, {33, "5", 2054}, {34, "5", 2055}, {35, "5", 2056},
    {36, "5", 2057}, {37, "5", 2112}, {38, "5", 2121}, {39, "5", 2058}, {40, "5", 2060}, {41, "5", 2061},
    {42, "5", 2062}, {43, "5", 2063}, {44, "5", 2064}, {45, "5", 2065},
    // An exponent or a point is part of the number too.
    {41, ".5", 2061}, {16, "E1", 2026},
    // Not part of the number: the values stand.
    {41, " PERCENT", 0}, {41, "%", 0}, {16, "x", 0},
};
INSTANTIATE_TEST_SUITE_P(Lines, WiderValueTest, ::testing::ValuesIn(kWider), bad_line_name);

TEST_F(SettingsFileTest, LinesBeforeAFailureKeepTheirValuesTheRestTheirDefaults) {
    v[17] = "   0";  // INEC, read before the failure
    v[18] = "  x ";
    v[19] = "   0";  // ISSUF, after it
    read();
    EXPECT_EQ(IER, 2028);
    EXPECT_EQ(RUNCTL.INEC, 0);
    EXPECT_EQ(RUNCTL.MAXIT, 50);
    EXPECT_EQ(RUNCTL.CLNEC, 95.0);  // the default
    EXPECT_EQ(RUNCTL.ISSUF, 1);     // the default
    EXPECT_EQ(RUNCTL.CLFORE, 95.0);
}

// ----------------------------------------------------------------------------------------
// Values the reader rewrites after the read

struct Rule {
    const char* name;
    std::function<void(SettingsFileTest&)> prepare;
    std::function<void()> check;
};

class RuleTest : public SettingsFileTest, public ::testing::WithParamInterface<Rule> {};

TEST_P(RuleTest, AppliesTheRuleOfTheLine) {
    GetParam().prepare(*this);
    read();
    ASSERT_EQ(IER, 0);
    GetParam().check();
    expect_file_released();
}

const Rule kRules[] = {
    {"NoGroupsBecomesOneGroup", [](SettingsFileTest& t) { t.v[12] = "   0"; },
     [] { EXPECT_EQ(RUNCTL.IEST2, 1); }},
    {"ConvergenceFivePercent", [](SettingsFileTest& t) { t.v[14] = "   5"; },
     [] { EXPECT_DOUBLE_EQ(RUNCTL.PCTSS, 0.04999999888241291); }},  // 5 x 0.01 in single precision
    {"ConvergenceZeroPercent", [](SettingsFileTest& t) { t.v[15] = "   0"; },
     [] { EXPECT_EQ(RUNCTL.PCTPAR, 0.0); }},
    {"NecessityRightJustified95", [](SettingsFileTest& t) { t.v[18] = "  95"; },
     [] { EXPECT_EQ(RUNCTL.CLNEC, 95.0); }},
    {"NecessityDecimalPoint", [](SettingsFileTest& t) { t.v[18] = "95.5"; },
     [] { EXPECT_EQ(RUNCTL.CLNEC, 95.5); }},
    {"BlanksInAFieldIgnored", [](SettingsFileTest& t) { t.v[18] = " 9 5"; },
     [] { EXPECT_EQ(RUNCTL.CLNEC, 95.0); }},
    {"Sufficiency40Becomes95", [](SettingsFileTest& t) { t.v[20] = "  40"; },
     [] { EXPECT_EQ(RUNCTL.CLSS, 95.0); }},
    {"Sufficiency50Becomes95", [](SettingsFileTest& t) { t.v[20] = "  50"; },
     [] { EXPECT_EQ(RUNCTL.CLSS, 95.0); }},
    {"SufficiencyMinus50Becomes95", [](SettingsFileTest& t) { t.v[20] = " -50"; },
     [] { EXPECT_EQ(RUNCTL.CLSS, 95.0); }},
    {"Sufficiency51Stays", [](SettingsFileTest& t) { t.v[20] = "  51"; },
     [] { EXPECT_EQ(RUNCTL.CLSS, 51.0); }},
    {"SufficiencyMinus60Stays", [](SettingsFileTest& t) { t.v[20] = " -60"; },
     [] { EXPECT_EQ(RUNCTL.CLSS, -60.0); }},
    {"ConstancyOffCopied", [](SettingsFileTest& t) { t.v[35] = "   0"; },
     [] {
         EXPECT_EQ(RUNCTL.IPCON, 0);
         EXPECT_EQ(RUNCTL.IPCONS, 0);
     }},
    {"ConstancyTwoNotCopied", [](SettingsFileTest& t) { t.v[35] = "   2"; },
     [] {
         EXPECT_EQ(RUNCTL.IPCON, 2);
         EXPECT_EQ(RUNCTL.IPCONS, 1);  // as the defaults left it
     }},
    {"ConstancyLevel97_5RoundsTo98", [](SettingsFileTest& t) { t.v[36] = "97.5"; },
     [] { EXPECT_EQ(RUNCTL.ICLCON, 98); }},
    {"ConstancyLevel97_4RoundsTo97", [](SettingsFileTest& t) { t.v[36] = "97.4"; },
     [] { EXPECT_EQ(RUNCTL.ICLCON, 97); }},
    {"ForecastConfidence95", [](SettingsFileTest& t) { t.v[41] = "  95"; },
     [] { EXPECT_NEAR(RUNCTL.ZFORE, 1.9599639845400536, 2e-5); }},  // R: qnorm(0.975)
    {"ForecastConfidence0MeansNoLimits", [](SettingsFileTest& t) { t.v[41] = "   0"; },
     [] { EXPECT_EQ(RUNCTL.ZFORE, 0.0); }},
    {"NoForecastingNoForecasts", [](SettingsFileTest& t) { t.v[39] = "   0"; },
     [] {
         EXPECT_EQ(RUNCTL.IFORE, 0);
         EXPECT_EQ(DATSET.NF, 0);
     }},
    {"NoForecastsNoForecasting", [](SettingsFileTest&) { DATSET.NF = 0; },
     [] {
         EXPECT_EQ(RUNCTL.IFORE, 0);
         EXPECT_EQ(DATSET.NF, 0);
     }},
    {"NoVarianceTestNoLambdas",
     [](SettingsFileTest& t) {
         t.v[30] = "   2";
         t.v[31] = "  .5   0";
         t.v[32] = "   0";
     },
     [] {
         EXPECT_EQ(RUNCTL.IVARCH, 0);
         EXPECT_EQ(RUNCTL.NLAMB, 0);
         EXPECT_EQ(RUNCTL.ALAMB(1), 1.0);
     }},
    {"NegativeLambdaCount",
     [](SettingsFileTest& t) {
         t.v[30] = "  -2";
         t.v[31] = "not read";
     },
     [] {
         EXPECT_EQ(RUNCTL.NLAMB, 0);
         EXPECT_EQ(RUNCTL.ALAMB(1), 1.0);
     }},
    {"NoSimulationUnderTheRollingReview",
     [](SettingsFileTest& t) {
         t.start_model("   2");
         ITRIGGER(SW_ROLLING) = 1;
     },
     [] { EXPECT_EQ(RUNCTL.ISIM, 0); }},
    {"SeedZeroFromTheClock",  // 10:30:15: 15 x 20 x 30 / 10
     [](SettingsFileTest& t) {
         t.start_model("   2");
         t.v[4] = "   0";
     },
     [] { EXPECT_EQ(RUNCTL.ISEED, 900.0); }},
    {"SeedZeroAtHalfPastMidnight",  // 00:30:15 counts the hour as 24: 15 x 20 x 30 / 24
     [](SettingsFileTest& t) {
         t.start_model("   2");
         t.v[4] = "   0";
         clock_fix(ClockTime{2020, 5, 6, 0, 30, 15});
     },
     [] { EXPECT_EQ(RUNCTL.ISEED, 375.0); }},
    {"CausalConstraintWritesAllin", [](SettingsFileTest& t) { t.v[10] = "   1"; },
     [] {
         EXPECT_EQ(ITRIGGER(SW_ALLIN), 1);
         int32_t one = 0;
         const std::string text = testing::read_file(io_path("ALLIN.KVP"));
         EXPECT_EQ(text.find('\n'), text.size() - 1);  // one record
         EXPECT_EQ(read_list_internal(text.substr(0, text.size() - 1), {one}), IO_OK);
         EXPECT_EQ(one, 1);
     }},
};
INSTANTIATE_TEST_SUITE_P(Lines, RuleTest, ::testing::ValuesIn(kRules), case_name<Rule>);

TEST_F(SettingsFileTest, NoAllinWithoutTheCausalConstraint) {
    v[10] = "   0";
    read();
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(io_exists("ALLIN.KVP"));
    EXPECT_EQ(ITRIGGER(SW_ALLIN), 0);
}

// ----------------------------------------------------------------------------------------
// Which lines are read: lines 2 to 4 only with a start model, line 6 with one series, lines 8
// to 10 with several; the start model's series count stands for the data set's. A line that
// is not read holds a letter and does no harm.

struct ReadWhen {
    const char* name;
    int nserie;
    std::vector<std::string> start_model;  // records; none: no start model
    std::vector<int> garbage;              // lines holding a letter
    int32_t interm;                        // INTERM after the read (default 1, line 6: -1)
    int32_t maxled;                        // MAXLED after the read (default 2, line 8: 3)
    int32_t itfid;
};

class ReadWhenTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadWhen> {};

TEST_P(ReadWhenTest, ReadsTheLinesOfTheRun) {
    const ReadWhen& c = GetParam();
    data_set(c.nserie, 1.0);
    if (!c.start_model.empty()) {
        std::string text;
        for (const std::string& r : c.start_model) text += r + "\n";
        write_file(file("STARTMOD.123"), text);
    }
    for (int line : c.garbage) v[line] = "  x ";
    ITRIGGER(SW_STARTMOD) = 1;
    read();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.INTERM, c.interm);
    EXPECT_EQ(RUNCTL.MAXLED, c.maxled);
    EXPECT_EQ(RUNCTL.ITFID, c.itfid);
    EXPECT_EQ(ITRIGGER(SW_STARTMOD), c.start_model.empty() ? 0 : 1);
    if (c.start_model.empty()) {  // lines 2 to 4 keep the defaults
        EXPECT_EQ(RUNCTL.ISIM, 0);
        EXPECT_EQ(RUNCTL.VARNOI, 0.10000000149011612);
        EXPECT_EQ(RUNCTL.ISEED, 0.0);
    } else {
        EXPECT_EQ(RUNCTL.ISIM, 1);
        EXPECT_EQ(RUNCTL.ISEED, 45.0);
    }
    EXPECT_EQ(io_unit_of("STARTMOD.123"), 0);
    expect_file_released();
}

const std::string kCountOne = std::string(37, ' ') + "   1";
const std::string kCountTwo = std::string(37, ' ') + "   2";
const std::string kNoCount = std::string(37, ' ') + "    ";
const std::string kTextCount = std::string(37, ' ') + "  ab";

const ReadWhen kReadWhen[] = {
    {"OneSeriesNoStartModel", 1, {}, {2, 3, 4, 8, 9, 10}, -1, 2, 1},
    {"TwoSeriesNoStartModel", 2, {}, {2, 3, 4, 6}, 1, 3, 1},
    {"StartModelOfOneSeriesWithTwoInTheData", 2, {kCountOne, " A", "BC"}, {8, 9, 10}, -1, 2, 0},
    {"StartModelWithAnInterventionInput", 2, {kCountOne, " A", "I~P00012OUT"}, {6}, 1, 3, 0},
    {"StartModelOfTwoSeriesWithOneInTheData", 1, {kCountTwo}, {6}, 1, 3, 0},
    {"StartModelWithoutCountOneSeries", 1, {kNoCount}, {8, 9, 10}, -1, 2, 0},
    {"StartModelWithTextCountTwoSeries", 2, {kTextCount}, {6}, 1, 3, 0},
    {"EmptyStartModelOneSeries", 1, {""}, {8, 9, 10}, -1, 2, 0},
};
INSTANTIATE_TEST_SUITE_P(Lines, ReadWhenTest, ::testing::ValuesIn(kReadWhen), case_name<ReadWhen>);

// ----------------------------------------------------------------------------------------
// The rules of the detection lines and the end rules

struct EndRule {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;
    int32_t ier;
    std::function<void()> check;
};

class EndRuleTest : public SettingsFileTest, public ::testing::WithParamInterface<EndRule> {};

TEST_P(EndRuleTest, LeavesTheSwitchesConsistent) {
    for (const auto& [line, text] : GetParam().lines) v[line] = text;
    read();
    EXPECT_EQ(IER, GetParam().ier);
    GetParam().check();
    expect_file_released();
}

const EndRule kEndRules[] = {
    {"NoEstimationNoTestsNoDetection",
     {{11, "   0"}, {29, "   1"}},
     0,
     [] {
         const RunctlRecord& r = RUNCTL;
         for (int32_t f : {r.INEC, r.ISSUF, r.IDSUF, r.IFIXUP, r.IAID, r.IVARCH, r.IVARCH2, r.IPCON, r.IPCONS,
                           r.IEXCEP, r.IPULSE, r.ISTEP, r.ISPULS, r.ITREND})
             EXPECT_EQ(f, 0);
         EXPECT_EQ(r.IEST, 0);
         EXPECT_EQ(r.IFORE, 1);
     }},
    {"NoDetectionNoInterventionKinds",
     {{21, "   0"}},
     0,
     [] {
         const RunctlRecord& r = RUNCTL;
         for (int32_t f : {r.IPULSE, r.ISTEP, r.ISPULS, r.ITREND}) EXPECT_EQ(f, 0);
         EXPECT_EQ(r.INEC, 1);
         EXPECT_EQ(r.IAID, 1);
         EXPECT_EQ(r.IVARCH, 1);
     }},
    {"NoInterventionsNoDetection",
     {{23, "   0"}},
     0,
     [] {
         EXPECT_EQ(RUNCTL.IDSUF, 0);
         EXPECT_EQ(RUNCTL.IPULSE, 0);
         EXPECT_EQ(RUNCTL.ITREND, 0);
         EXPECT_EQ(ITRIGGER(SW_NOTREND), 1);  // ITREND 1 with fewer than 2 interventions
     }},
    {"NoGroupsWithDetectionStops",
     {{26, "   0"}, {27, "   0"}},
     2301,
     [] {
         EXPECT_EQ(RUNCTL.IDSUF, 0);
         EXPECT_EQ(RUNCTL.NST, 0);
         EXPECT_EQ(RUNCTL.ISPULS, 1);  // the default: line 27 not read
     }},
    {"NoGroupsWithoutDetection",
     {{21, "   0"}, {26, "  -2"}, {25, "   1"}, {28, "   1"}},
     0,
     [] {
         EXPECT_EQ(RUNCTL.NSTAUX, -6);
         EXPECT_EQ(RUNCTL.ISTEP, 0);
         EXPECT_EQ(RUNCTL.ITREND, 0);
         EXPECT_EQ(ITRIGGER(SW_NOTREND), 1);
         EXPECT_EQ(ITRIGGER(SW_NOLEVEL), 1);
     }},
    {"TrendNeedsTwoInterventions",
     {{23, "   1"}, {28, "   1"}},
     0,
     [] {
         EXPECT_EQ(RUNCTL.ITREND, 0);
         EXPECT_EQ(ITRIGGER(SW_NOTREND), 1);
         EXPECT_EQ(RUNCTL.IDSUF, 1);
     }},
    {"TrendWithTwoInterventions",
     {{23, "   2"}, {28, "   1"}},
     0,
     [] {
         EXPECT_EQ(RUNCTL.ITREND, 1);
         EXPECT_EQ(ITRIGGER(SW_NOTREND), 0);
     }},
    {"NoTrendSetsNotrend", {{28, "   0"}}, 0, [] { EXPECT_EQ(ITRIGGER(SW_NOTREND), 1); }},
    {"NoStepSetsNolevel",
     {{25, "   0"}},
     0,
     [] {
         EXPECT_EQ(ITRIGGER(SW_NOLEVEL), 1);
         EXPECT_EQ(ITRIGGER(SW_NOTREND), 0);
     }},
};
INSTANTIATE_TEST_SUITE_P(Rules, EndRuleTest, ::testing::ValuesIn(kEndRules), case_name<EndRule>);

// ----------------------------------------------------------------------------------------
// A file that ends early fails at the first line it cannot supply; a line that is only passed
// over fails at the next line that is read.

struct ShortFile {
    const char* name;
    int lines;  // lines present
    int nserie;
    bool start_model;
    const char* nlamb;  // line 30
    int32_t ier;
};

class ShortFileTest : public SettingsFileTest, public ::testing::WithParamInterface<ShortFile> {};

TEST_P(ShortFileTest, StopsWithTheCodeOfTheMissingLine) {
    const ShortFile& c = GetParam();
    data_set(c.nserie, 1.0);
    if (c.start_model) start_model("   2");
    v[30] = c.nlamb;
    v[31] = "   1   0";
    read(c.lines);
    EXPECT_EQ(IER, c.ier);
    expect_file_released();
}

const ShortFile kShortFiles[] = {
    {"EmptyOneSeries", 0, 1, false, "   0", 2002},
    {"EmptyTwoSeries", 0, 2, false, "   0", 2015},
    {"EmptyWithStartModel", 0, 2, true, "   0", 2066},
    {"AfterLine1WithStartModel", 1, 2, true, "   0", 2066},
    {"AfterLine3WithStartModel", 3, 2, true, "   0", 2068},
    {"AfterLine4OneSeries", 4, 1, false, "   0", 2002},
    {"AfterLine12", 12, 2, false, "   0", 2024},
    {"AfterLine13", 13, 2, false, "   0", 2024},
    {"AfterLine25", 25, 2, false, "   0", 2042},
    {"AfterLine30NoLambdas", 30, 2, false, "   0", 2051},
    {"AfterLine30TwoLambdas", 30, 2, false, "   2", 2052},
    {"AfterLine31", 31, 2, false, "   2", 2053},
    {"AfterLine44", 44, 2, false, "   0", 2065},
    {"Complete", 45, 2, false, "   2", 0},
};
INSTANTIATE_TEST_SUITE_P(Ends, ShortFileTest, ::testing::ValuesIn(kShortFiles), case_name<ShortFile>);

TEST_F(SettingsFileTest, ShortFileKeepsWhatItRead) {
    read(20);
    EXPECT_EQ(IER, 2035);
    EXPECT_EQ(RUNCTL.CLSS, 80.0);  // line 20, read
    EXPECT_EQ(RUNCTL.IDSUF, 1);    // the default
    EXPECT_EQ(RUNCTL.CLDS, 88.0);  // the default for 12 observations
    EXPECT_EQ(RUNCTL.MAXOUT, 2);   // the default for 12 observations
}

// ----------------------------------------------------------------------------------------
// The lambda line and "BOX-COX.TXT"

TEST_F(SettingsFileTest, LambdasThroughTheScratchFile) {
    v[30] = "   3";
    v[31] = "   1  .5   0   7";
    RUNCTL.ALAMB(4) = 0.25;
    read();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.NLAMB, 3);
    EXPECT_EQ(RUNCTL.ALAMB(1), 1.0);
    EXPECT_EQ(RUNCTL.ALAMB(2), 0.5);
    EXPECT_EQ(RUNCTL.ALAMB(3), 0.0);
    EXPECT_EQ(RUNCTL.ALAMB(4), 0.25);  // beyond the count: untouched
    EXPECT_EQ(text_of("BOX-COX.TXT"), " 3\n   1\n  .5\n   0\n");
    EXPECT_EQ(io_unit_of("BOX-COX.TXT"), 0);
    expect_file_released();
}

TEST_F(SettingsFileTest, LambdaAdviceForDataAboveTen) {
    data_set(2, 10.5);
    v[30] = "   2";
    v[31] = "   1  .5";
    read();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(text_of("BOX-COX.TXT"),
              " QUORBEX SUGGESTS CODING YOUR DATA. DUE TO POSSIBLE NUMERICAL ISSUES\n"
              " QUORBEX SUGGESTS A 0 TO 1 RANGE.\n"
              " 2\n   1\n  .5\n");
    EXPECT_EQ(RUNCTL.ALAMB(2), 0.5);
}

// The ends of the powers a model file holds are taken.
TEST_F(SettingsFileTest, LambdasAtTheEndsOfTheRange) {
    v[30] = "   3";
    v[31] = "   2  -2 1.5";
    read();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.ALAMB(1), 2.0);
    EXPECT_EQ(RUNCTL.ALAMB(2), -2.0);
    EXPECT_EQ(RUNCTL.ALAMB(3), 1.5);
}

TEST_F(SettingsFileTest, TenLambdas) {
    v[30] = "  10";
    v[31] = "   1  .9  .8  .7  .6  .5  .4  .3  .2  .1";
    read();
    ASSERT_EQ(IER, 0);
    for (int i = 1; i <= 10; ++i) EXPECT_DOUBLE_EQ(RUNCTL.ALAMB(i), (11 - i) / 10.0) << i;
}

struct LambdaLine {
    const char* name;
    const char* count;
    const char* fields;
};

class BadLambdaTest : public SettingsFileTest, public ::testing::WithParamInterface<LambdaLine> {};

// A lambda field without a number among those asked for, or with a power beyond those a
// model file holds (-2 to 2), stops with the lambda line's code; the lambdas keep their
// defaults.
TEST_P(BadLambdaTest, StopsWithTheLambdaCode) {
    v[30] = GetParam().count;
    v[31] = GetParam().fields;
    read();
    EXPECT_EQ(IER, 2052);
    EXPECT_EQ(RUNCTL.ALAMB(1), 1.0);
    EXPECT_EQ(RUNCTL.ALAMB(2), 0.0);
    EXPECT_EQ(io_unit_of("BOX-COX.TXT"), 0);
    expect_file_released();
}

const LambdaLine kBadLambdas[] = {
    {"Letter", "   3", "   1   a   0"}, {"BlankField", "   3", "   1       0"}, {"ShortLine", "   3", "   1"},
    {"NotFinite", "   2", "   1 nan"},  {"Slash", "   2", "   1 /  "},
    {"AboveTwo", "   2", "   1 2.1"},    {"BelowMinusTwo", "   3", "   1  -3   0"},
};
INSTANTIATE_TEST_SUITE_P(Fields, BadLambdaTest, ::testing::ValuesIn(kBadLambdas), case_name<LambdaLine>);

// A lambda written wider than its four columns is refused, never read cut: "-0.25" would be
// -0.2 (and a power of -0.2 modelled), the second of "-0.5-1.25" -1.2, the first of
// "-0.21 1" -0.2 with a second lambda of 1. Full fields side by side ("1.000.50", two
// lambdas written in four columns each) and a sign that starts the next field are read as
// they stand.
TEST_F(SettingsFileTest, LambdaWiderThanItsFieldIsRefused) {
    const struct {
        const char* count;
        const char* fields;
        int32_t code;
        double first, second;
    } cases[] = {
        {"   1", "-0.25", 2052, 1.0, 0.0},    {"   2", "-0.5-1.25", 2052, 1.0, 0.0},
        {"   2", "-0.21 1", 2052, 1.0, 0.0},  {"   2", "1.000.50", 0, 1.0, 0.5},
        {"   2", " 0.5-0.5", 0, 0.5, -0.5},   {"   1", "-.25", 0, -0.25, 0.0},
        // A whole-number lambda beside one that fills its own field: two lambdas.
        {"   2", "   1.333", 0, 1.0, 0.333},  {"   2", "  -10.25", 0, -1.0, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        SetUp();
        v[30] = c.count;
        v[31] = c.fields;
        read();
        EXPECT_EQ(IER, c.code);
        EXPECT_EQ(RUNCTL.ALAMB(1), c.first);
        EXPECT_EQ(RUNCTL.ALAMB(2), c.second);
        expect_file_released();
    }
}

// ----------------------------------------------------------------------------------------
// The clock seed at every hour of the day (minute 30, second 15: 9000 / hour, the hour after
// midnight counted as 24).

TEST(ClockSeed, DefinedAtEveryHour) {
    const int32_t expected[24] = {375, 9000, 4500, 3000, 2250, 1800, 1500, 1285, 1125, 1000, 900, 818,
                                  750, 692,  642,  600,  562,  529,  500,  473,  450,  428,  409, 391};
    for (int32_t h = 0; h < 24; ++h) {
        clock_fix(ClockTime{2020, 5, 6, h, 30, 15});
        EXPECT_EQ(clock_seed(), expected[h]) << "hour " << h;
        clock_fix(ClockTime{2020, 5, 6, h, 59, 59});
        EXPECT_GT(clock_seed(), 0) << "hour " << h;
    }
    clock_fix(ClockTime{2020, 5, 6, 0, 0, 0});
    EXPECT_EQ(clock_seed(), 0);
    clock_release();
}

}  // namespace
}  // namespace qbx
