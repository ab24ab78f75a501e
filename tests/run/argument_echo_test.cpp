// The argument echo "PARAMIN.TXT" and the model restrictions "MAXCOMBO.KVP" reads from the
// eighth character of the output series' name, on prepared host arguments in a fresh working
// directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "run/argument_echo.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::file_lines;
using testing::HostCall;
using testing::write_file;

constexpr int kNoArima = 33, kNoPulse = 68, kNoFixed = 92, kNoDif = 105;
const char* const kSwitchFiles[] = {"NOFIXED.KVP", "NOARIMA.KVP", "NOPULSE.KVP", "NODIF.KVP"};

// The numbers of a free record.
std::vector<double> numbers(const std::string& record) {
    std::istringstream in(record);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

class ArgumentEcho : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        h.bind(A);
    }
    std::vector<std::string> echo() const { return file_lines(file("PARAMIN.TXT")); }
    HostCall h;
    HostArgsRecord A;
};

// Two series of three observations, two future values of the input and one retained value
// each: every section, with the counts formed from the host's counts, the names character by
// character (a NUL after a name shows as code 0) and the values as the host passed them.
TEST_F(ArgumentEcho, EchoesEveryArgumentAsPassed) {
    MODE = 2;
    MODEIN = 99;
    RUNCTL.ITFID = 1;
    RUNCTL.IEST = 1;
    RUNCTL.ISSUF = 0;
    RUNCTL.INEC = 1;
    const int16_t props[8] = {2, 12, 2016, 7, 3, 2, 1, 2};
    std::copy(props, props + 8, h.dataprop);
    h.objectives[0] = 97;
    h.set_name(1, "PRICE");
    h.set_name(2, std::string("SALES\0", 6));
    h.datatype[0] = 3;
    for (int i = 1; i <= 6; ++i) h.histdata[i - 1] = 10.5 * i;
    h.futdata[0] = 7.0;
    h.futdata[1] = 8.0;
    h.retdata[0] = -1.0;
    h.retdata[1] = -2.0;
    WRPARAM(A);

    const std::vector<std::string> r = echo();
    ASSERT_GE(r.size(), 15u);
    EXPECT_EQ(numbers(r[0]), (std::vector<double>{1, 1, 0, 1}));
    EXPECT_EQ(numbers(r[1]), (std::vector<double>{2, 99}));
    EXPECT_EQ(r[2].substr(0, 17), "[  OBJECTIVES  ] ");
    EXPECT_EQ(r[2].size(), 43u);
    EXPECT_EQ(numbers(r[3]), (std::vector<double>{1, 97}));
    EXPECT_EQ(r[6], "[ DATA PROPERTIES]");
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(numbers(r[6 + i]), (std::vector<double>{double(i), double(props[i - 1])}));

    // Per name: one record, then a character record and a code record for each of 20 places.
    size_t at = 15;
    ASSERT_EQ(r[at++], "[ DATANAME       ]");
    for (int k = 1; k <= 2; ++k) {
        const std::string name = k == 1 ? std::string("PRICE") + std::string(15, ' ')
                                        : std::string("SALES\0", 6) + std::string(14, ' ');
        EXPECT_EQ(r[at++], "    " + std::to_string(k) + "   " + name);
        for (int c = 1; c <= 20; ++c) {
            const char ch = name[static_cast<size_t>(c - 1)];
            EXPECT_EQ(r[at++], std::string(" ") + ch) << k << " " << c;
            EXPECT_EQ(numbers(r[at++]), (std::vector<double>{double(k), double(c), double(static_cast<unsigned char>(ch))}));
        }
    }
    EXPECT_EQ(r[at++], "[ DATATYPE       ]");
    EXPECT_EQ(numbers(r[at++]), (std::vector<double>{1, 3}));
    EXPECT_EQ(numbers(r[at++]), (std::vector<double>{2, 0}));
    struct Section {
        const char* head;
        std::vector<double> values;
    } sections[] = {{"[ HISTDATA]", {10.5, 21, 31.5, 42, 52.5, 63}}, {"[ FUTDATA]", {7, 8}}, {"[ RETDATA]", {-1, -2}}};
    for (const Section& s : sections) {
        SCOPED_TRACE(s.head);
        ASSERT_LT(at, r.size());
        EXPECT_EQ(r[at++], s.head);
        EXPECT_EQ(numbers(r[at++]), (std::vector<double>{double(s.values.size())}));
        for (size_t i = 1; i <= s.values.size(); ++i)
            EXPECT_EQ(numbers(r[at++]), (std::vector<double>{double(i), s.values[i - 1]}));
    }
    EXPECT_EQ(at, r.size());
}

// The letter table of "MAXCOMBO.KVP": the eighth character of the output series' name (the
// last series) sets the four switches, and the pulse and differencing settings follow; the
// four switch files are gone whatever the letter. Switches and settings start on, so that a
// switch the letter leaves off is seen to be cleared.
TEST_F(ArgumentEcho, MaxcomboLetterRule) {
    struct Case {
        std::string name;
        int noarima, nofixed, nopulse, nodif;
    } cases[] = {
        {"SALES__G", 1, 0, 1, 1}, {"SALES", 0, 0, 0, 0},    {"SALES__A", 1, 0, 0, 0}, {"SALES__B", 0, 1, 0, 0},
        {"SALES__J", 1, 1, 0, 0}, {"SALES__P", 1, 1, 1, 1}, {"SALES__Q", 1, 0, 0, 0}, {"SALES__z", 1, 0, 0, 0},
        {"SALES__@", 0, 0, 0, 0}, {"SALES__7", 0, 0, 0, 0}, {"SALES__\xC9", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file("MAXCOMBO.KVP"), "\n");
        for (const char* f : kSwitchFiles) write_file(file(f), "\n");
        for (int sw : {kNoArima, kNoPulse, kNoFixed, kNoDif}) ITRIGGER(sw) = 1;
        RUNCTL.IPULSE = 1;
        RUNCTL.IDIFTF = 0;
        h.dataprop[0] = 2;
        h.set_name(1, "PRICE__G");  // an input's letter counts for nothing
        h.set_name(2, c.name);
        WRPARAM(A);
        EXPECT_EQ(ITRIGGER(kNoArima), c.noarima);
        EXPECT_EQ(ITRIGGER(kNoFixed), c.nofixed);
        EXPECT_EQ(ITRIGGER(kNoPulse), c.nopulse);
        EXPECT_EQ(ITRIGGER(kNoDif), c.nodif);
        EXPECT_EQ(RUNCTL.IPULSE, c.nopulse ? 0 : 1);
        EXPECT_EQ(RUNCTL.IDIFTF, c.nodif ? 0 : 1);
        for (const char* f : kSwitchFiles) EXPECT_FALSE(fs::exists(file(f))) << f;
    }
}

// No series passed (the array road, or no observations): the echo stops after the data
// properties, and the letter rule is not applied, since there is no output series' name to
// read it from: switch files, switches and settings stay. On a later pass of a rolling review
// neither the echo nor the rule runs again.
TEST_F(ArgumentEcho, NoSeriesOrLaterPass) {
    struct Case {
        const char* what;
        int16_t series;
        int32_t pass;
        size_t records;  // of the echo; 0: no file
    } cases[] = {{"no series", 0, 0, 15}, {"later pass", 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file("PARAMIN.TXT"));
        write_file(file("MAXCOMBO.KVP"), "\n");
        for (const char* f : kSwitchFiles) write_file(file(f), "\n");
        for (int sw : {kNoArima, kNoPulse, kNoFixed, kNoDif}) ITRIGGER(sw) = 1;
        RUNCTL.IPULSE = 1;
        RUNCTL.IDIFTF = 0;
        h.dataprop[0] = c.series;
        h.set_name(1, "SALES");  // a blank eighth character would clear every switch
        ROLLSET.IPASS = c.pass;
        WRPARAM(A);
        if (c.records == 0)
            EXPECT_FALSE(fs::exists(file("PARAMIN.TXT")));
        else
            EXPECT_EQ(echo().size(), c.records);
        for (const char* f : kSwitchFiles) EXPECT_TRUE(fs::exists(file(f))) << f;
        for (int sw : {kNoArima, kNoPulse, kNoFixed, kNoDif}) EXPECT_EQ(ITRIGGER(sw), 1) << sw;
        EXPECT_EQ(RUNCTL.IPULSE, 1);
        EXPECT_EQ(RUNCTL.IDIFTF, 0);
    }
}

}  // namespace
}  // namespace qbx
