// The intervention results: the report lines of "INTRVENT.HTM" column by column, the host's
// intervention vector read from them (kind code, observation, the date of the observation from
// the saved data start, the effect to four significant digits), the counts in MODELP, annual
// dates by year, the sorted pulse list "<series>.OUT", the per-kind lists, and the calls that
// write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "report/intervention_list.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;

struct Input {
    std::string name;
    double effect;
    int32_t iserno = 0;  // 0: added by detection
};

// The numbers of a free-format record.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

class InterventionListTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        io_close_all();
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        h.bind(A);
        std::fill(h.xinterv.begin(), h.xinterv.end(), -1.0);
        for (int16_t& m : h.modelp) m = -1;
        CHOWRES.IBREAK = 1;
        // Monthly data from 1949/1 as imported; the data set's own start has been moved on
        // (a break, the forecast writer), and the list dates from the saved start.
        monthly(144);
    }
    void monthly(int32_t nob) {
        DATSET.NOB = nob;
        DATSET.IPERD = 12;
        PROP0(1) = 12;
        PROP0(2) = 1949;
        PROP0(3) = 1;
        DATSET.IYEAR0 = 1961;
        DATSET.IPER0 = 5;
    }
    // The inputs, then the output series "GOUT".
    void data_set(const std::vector<Input>& inputs) {
        const int32_t ns = static_cast<int32_t>(inputs.size()) + 1;
        DATSET.NSERIE = ns;
        DATSET.ISERNO(0) = ns;
        for (int32_t k = 1; k < ns; ++k) {
            DATSET.SERNAM(k) = inputs[k - 1].name;
            DATSET.ISERNO(k) = inputs[k - 1].iserno;
            IMMODEL.IM_PAR(1, k) = inputs[k - 1].effect;
        }
        DATSET.SERNAM(ns) = "GOUT";
        DATSET.ISERNO(ns) = 1;
        DATSET.CURNAM = "GOUT";
        DATSET.LCURNM = 4;
    }
    double xv(int i) const { return h.xinterv[static_cast<size_t>(i - 1)]; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    testing::HostCall h;
    HostArgsRecord A;
};

// Four interventions, one of a letter the engine does not make: each line holds the name, the
// date, the letter, the label and the effect in "(G18.4)" at their columns, 144 characters in
// all; the vector holds the five values of each in input order, the effect as the line shows
// it (an effect of 10000 or more in exponent form, rounded to four digits); MODELP(4) is 20 and
// MODELP(7) NOB; the dates come from the saved start and the data set's own start is left as
// it was (the results step puts it back).
TEST_F(InterventionListTest, ReportLinesAndHostVector) {
    data_set({{"I~P00100GOUT", -6.12345}, {"I~L00073GOUT", 12345.678}, {"I~S00030GOUT", 0.0123456},
              {"I~Q00012GOUT", 1.5}});
    EXPECT_TRUE(INTEV(2, A));
    const std::vector<std::string> lines = file_lines(file("INTRVENT.HTM"));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& l : lines) {
        ASSERT_EQ(l.size(), 144u);
        EXPECT_EQ(l.substr(23, 1), ",");
        EXPECT_EQ(l.substr(34, 1), ",");
        EXPECT_EQ(l.substr(40, 1), ",");
        EXPECT_EQ(l.substr(62, 1), ",");
        EXPECT_EQ(l.substr(140, 4), "<BR>");
    }
    struct Row {
        const char* date;   // columns 25-32
        char letter;        // column 34
        const char* label;  // columns 42-62
        const char* effect; // columns 66-83
        double xv[5];
    } rows[] = {
        {"1957/  4", 'P', "<B>   PULSE     </B> ", "        -6.123    ", {1, 100, 1957, 4, -6.123}},
        {"1955/  1", 'L', "<B>   LEVEL     </B> ", "        0.1235E+05", {2, 73, 1955, 1, 12350}},
        {"1951/  6", 'S', "<B>SEASONAL PULSE</B>", "        0.1235E-01", {3, 30, 1951, 6, 0.01235}},
        {"1949/ 12", 'Q', "                     ", "         1.500    ", {-9999, 12, 1949, 12, 1.5}},
    };
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r + 1);
        const std::string& l = lines[static_cast<size_t>(r)];
        EXPECT_EQ(l.substr(0, 22), std::string(DATSET.SERNAM(r + 1).str()));
        EXPECT_EQ(l.substr(24, 8), rows[r].date);
        EXPECT_EQ(l[33], rows[r].letter);
        EXPECT_EQ(l.substr(41, 21), rows[r].label);
        EXPECT_EQ(l.substr(65, 18), rows[r].effect);
        for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(xv(5 * r + i + 1), rows[r].xv[i]) << "value " << i + 1;
    }
    EXPECT_EQ(xv(21), -1.0) << "nothing beyond the listed interventions";
    EXPECT_EQ(h.modelp[3], 20);
    EXPECT_EQ(h.modelp[6], 144);
    EXPECT_EQ(DATSET.IYEAR0, 1961);
    EXPECT_EQ(DATSET.IPER0, 5);
}

// The date is that of observation n + IBREAK - 1 counted from the data start; annual data
// give the year alone in the line (column 29 on blank) and the year's one period, 1, to the
// host, as DATAPROP(4) holds it for annual data.
TEST_F(InterventionListTest, EventDates) {
    struct Case {
        int32_t iperd, year0, per0, ibreak;
        const char* name;
        const char* date;
        double year, period;
    } cases[] = {
        {12, 1949, 1, 1, "I~P00100GOUT", "1957/  4", 1957, 4},
        {12, 1949, 1, 13, "I~P00100GOUT", "1958/  4", 1958, 4},
        {4, 2016, 3, 1, "I~L00003GOUT", "2017/  1", 2017, 1},
        {1, 1871, 0, 1, "I~L00029NILE", "1899    ", 1899, 1},
        {1, 1871, 1, 1, "I~L00029NILE", "1899    ", 1899, 1},
        {1, 1700, 1, 123, "I~P00010SPOTS", "1831    ", 1831, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.iperd) + "/" + std::to_string(c.ibreak));
        SetUp();
        DATSET.IPERD = c.iperd;
        PROP0(1) = c.iperd;
        PROP0(2) = c.year0;
        PROP0(3) = c.per0;
        CHOWRES.IBREAK = c.ibreak;
        data_set({{c.name, -250.0}});
        INTEV(2, A);
        const std::vector<std::string> lines = file_lines(file("INTRVENT.HTM"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(24, 8), c.date);
        EXPECT_EQ(xv(3), c.year);
        EXPECT_EQ(xv(4), c.period);
        EXPECT_EQ(xv(5), -250.0);
    }
}

// "<series>.OUT" lists the pulses alone, ascending by effect, and every line carries the time
// of the pulse whose effect it shows (observation + IBREAK - 1); under "NOAUX.KVP" the list is
// not written while the report file and the vector are.
TEST_F(InterventionListTest, SortedPulseList) {
    CHOWRES.IBREAK = 3;
    data_set({{"I~P00050GOUT", 3.0}, {"I~L00060GOUT", -9.0}, {"I~P00010GOUT", -2.0}, {"I~P00030GOUT", 1.0}});
    INTEV(2, A);
    const std::vector<std::string> out = file_lines(file("GOUT.OUT"));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].substr(0, 64), "\"          PULSE OUTLIER \",\" TYPE \",\"TIME \",\"        SERIES NAME");
    EXPECT_EQ(out[0].substr(75, 1), "\"");
    const double expect[3][3] = {{-2.0, 1, 12}, {1.0, 1, 32}, {3.0, 1, 52}};
    for (int r = 0; r < 3; ++r) {
        const std::string& l = out[static_cast<size_t>(r + 1)];
        SCOPED_TRACE(l);
        ASSERT_EQ(l.size(), 80u);
        EXPECT_EQ(l.substr(0, 1), "\"");
        EXPECT_EQ(l.substr(25, 3), "\",\"");
        EXPECT_EQ(l.substr(34, 3), "\",\"");
        EXPECT_EQ(l.substr(42, 3), "\",\"");
        EXPECT_EQ(l.substr(54, 4), "GOUT");
        EXPECT_EQ(l.substr(75, 1), "\"");
        EXPECT_DOUBLE_EQ(std::stod(l.substr(1, 19)), expect[r][0]);
        EXPECT_EQ(std::stoi(l.substr(28, 2)), expect[r][1]);
        EXPECT_EQ(std::stoi(l.substr(37, 3)), expect[r][2]);
    }

    SetUp();
    ITRIGGER(SW_NOAUX) = 1;
    data_set({{"I~P00050GOUT", 3.0}});
    INTEV(2, A);
    EXPECT_FALSE(exists("GOUT.OUT"));
    EXPECT_EQ(file_lines(file("INTRVENT.HTM")).size(), 1u);
    EXPECT_EQ(h.modelp[3], 5);
}

// The list's effect fills columns 2-20 after the opening quote in every unit: fixed where it
// shows the effect, else the exponent form of that width. An effect that needs all twenty
// columns of F20.10 lost its sign to the quote (-12350000 read 12350000), one of 4e15 was
// asterisks, one of -4e-9 read -0.0000000044.
TEST_F(InterventionListTest, SortedPulseListHoldsEffectsOfEveryMagnitude) {
    data_set({{"I~P00010GOUT", 4.357e15}, {"I~P00020GOUT", -12345678.0}, {"I~P00030GOUT", 43.57},
              {"I~P00040GOUT", -4.357e-9}});
    INTEV(2, A);
    const std::vector<std::string> out = file_lines(file("GOUT.OUT"));
    ASSERT_EQ(out.size(), 5u);
    const char* expect[] = {"     -0.1235000E+08", "     -0.4357000E-08", "      43.5700000000",
                            "      0.4357000E+16"};
    for (size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(out[r + 1].substr(0, 20), std::string("\"") + expect[r]);
        EXPECT_EQ(out[r + 1].substr(20, 8), "     \",\"");
    }
}

// Modes 3, 4 and 5: the count of detected inputs of the kind (a pulse the host supplied is
// listed but not counted), then the effect and the observation as the host delivered the data
// (leading zeros dropped added back).
TEST_F(InterventionListTest, PerKindLists) {
    ITRIGGER(SW_ZEROS_DROPPED) = 2;
    data_set({{"I~P00010GOUT", 4.5}, {"I~L00020GOUT", -3.0}, {"I~P00030GOUT", 2.0, 1}, {"I~S00040GOUT", 1.25}});
    struct Case {
        int32_t mode;
        const char* file;
        std::vector<std::vector<double>> records;
    } cases[] = {
        {3, "GOUT.003", {{1}, {4.5, 12}, {2.0, 32}}},
        {4, "GOUT.004", {{1}, {-3.0, 22}}},
        {5, "GOUT.005", {{1}, {1.25, 42}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        INTEV(c.mode, A);
        const std::vector<std::string> lines = file_lines(file(c.file));
        ASSERT_EQ(lines.size(), c.records.size());
        for (size_t r = 0; r < lines.size(); ++r) EXPECT_EQ(numbers(lines[r]), c.records[r]) << lines[r];
    }
    EXPECT_FALSE(exists("INTRVENT.HTM"));
    EXPECT_EQ(h.modelp[3], -1) << "the lists fill no vector";
}

// Every mode says whether it dated the interventions: true when its file opened, false when
// the file cannot be opened (a directory holds its name), so that the caller puts the data
// set's start back only when the old lists would have; no mode moves the data set's start.
TEST_F(InterventionListTest, SaysWhetherItDatedTheInterventionsAndLeavesTheStart) {
    struct Case {
        int32_t mode;
        const char* file;
    } cases[] = {{2, "INTRVENT.HTM"}, {3, "GOUT.003"}, {4, "GOUT.004"}, {5, "GOUT.005"}};
    for (const Case& c : cases) {
        for (bool blocked : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (blocked ? " blocked" : ""));
            SetUp();
            data_set({{"I~P00010GOUT", 4.5}, {"I~L00020GOUT", -3.0}, {"I~S00040GOUT", 1.25}});
            if (blocked) std::filesystem::create_directory(file(c.file));
            EXPECT_EQ(INTEV(c.mode, A), !blocked);
            EXPECT_EQ(DATSET.IYEAR0, 1961);
            EXPECT_EQ(DATSET.IPER0, 5);
        }
    }
}

// Without an intervention input, or under "ROLLING.KVP", nothing is written and the vector,
// the counts and the data set's start stay as they were.
TEST_F(InterventionListTest, NothingToList) {
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        int32_t rolling;
    } cases[] = {
        {"no intervention input", {{"PRICE", 2.0, 1}}, 0},
        {"rolling review", {{"I~P00010GOUT", 2.0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ITRIGGER(SW_ROLLING) = c.rolling;
        data_set(c.inputs);
        for (int32_t mode = 2; mode <= 5; ++mode) EXPECT_FALSE(INTEV(mode, A)) << mode;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        EXPECT_EQ(xv(1), -1.0);
        EXPECT_EQ(h.modelp[3], -1);
        EXPECT_EQ(h.modelp[6], -1);
        EXPECT_EQ(DATSET.IYEAR0, 1961);
    }
}

}  // namespace
}  // namespace qbx
