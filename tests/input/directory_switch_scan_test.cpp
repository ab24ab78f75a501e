// The directory-change switch scan: the host's switch files reach the working directory (the
// table of fixture directories: what is copied, what the rules make or delete and where, the
// switches left), the host's directory is never written, a target path of any length gets
// its files under their own names, and a target that is the host's directory loses nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/trace.h"
#include "input/directory_switch_scan.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

using Files = std::map<std::string, std::string>;  // name -> content

// Every file of a directory with its content.
Files files_of(const std::string& dir) {
    Files out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = read_file(e.path().string());
    return out;
}

class DirectorySwitchScanTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MODE = 2;
        ORIGDIR = host.path();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log, in the working directory
    }
    void TearDown() override {
        ORIGDIR.clear();
        EngineTest::TearDown();
    }
    void scan(const std::string& target) { SWSCAN(target, static_cast<int32_t>(target.size())); }
    TempDir host;
};

struct ScanCase {
    const char* label;
    Files host = {};             // the host's directory before the scan
    Files work = {};             // the working directory before the scan
    Files copies = {};           // files of the working directory afterwards, with their content
    std::vector<std::string> gone = {};  // files the working directory no longer holds
    std::vector<int32_t> on = {};
    std::vector<int32_t> off = {};
    int build = -1;  // the build the row describes: 0 current, 1 earlier, -1 both
};

// Copies lose their trailing blanks; the rules copy and delete in the working directory only,
// and read the files that are not switch files (the pooling parameters) there too. What the
// call start discards is not brought back from the host's directory.
TEST_F(DirectorySwitchScanTest, HostSwitchFilesReachTheWorkingDirectory) {
    const ScanCase cases[] = {
        {"switch files follow the work",
         {{"SNOOP.KVP", ""}, {"MAXLAG.KVP", "12   \n6\n"}, {"CURRENT.INP", "SALES RUN  \n"}},
         {},
         {{"SNOOP.KVP", ""}, {"MAXLAG.KVP", "12\n6\n"}, {"CURRENT.INP", "SALES RUN\n"}},
         {},
         {4, 5, 60, 89},
         {145}},
        {"an older copy is replaced", {{"SEED.KVP", "5\n"}}, {{"SEED.KVP", "9\n9\n"}}, {{"SEED.KVP", "5\n"}}, {}, {87}},
        {"a switch file of the working directory alone is left as it is",
         {},
         {{"NOSIM.KVP", "keep  \n"}},
         {{"NOSIM.KVP", "keep  \n"}},
         {},
         {},
         {80}},
        {"MAKEALLI makes ALLIN beside the copy",
         {{"MAKEALLI.KVP", "PRICE\n"}},
         {},
         {{"MAKEALLI.KVP", "PRICE\n"}, {"ALLIN.KVP", "PRICE\n"}},
         {},
         {57, 72}},
        {"MAKENOTR makes NOTREND beside the copy",
         {{"MAKENOTR.KVP", "x\n"}},
         {},
         {{"MAKENOTR.KVP", "x\n"}, {"NOTREND.KVP", "x\n"}},
         {},
         {52, 81, 147}},
        {"a start model without settings is deleted from the working directory",
         {{"STARTMOD.123", "M\n"}},
         {},
         {},
         {"STARTMOD.123"},
         {},
         {11}},
        {"a start model with the host's settings file stays",
         {{"STARTMOD.123", "M\n"}, {"ENGINE.KVP", "S\n"}},
         {},
         {{"STARTMOD.123", "M\n"}, {"ENGINE.KVP", "S\n"}},
         {},
         {7, 11}},
        {"a start model with the host's ENGINE.GO stays: the settings file is made from it",
         {{"STARTMOD.123", "M\n"}, {"ENGINE.GO", "S\n"}},
         {},
         {{"STARTMOD.123", "M\n"}, {"ENGINE.GO", "S\n"}},
         {},
         {6},
         {7, 11}},
        {"a start model with a settings file of the working directory stays",
         {{"STARTMOD.123", "M\n"}},
         {{"ENGINE.KVP", "S\n"}},
         {{"STARTMOD.123", "M\n"}, {"ENGINE.KVP", "S\n"}},
         {},
         {},
         {7, 11}},
        {"the host's pooling parameters are not read", {{"POOLPARAMS.RWF", "P\n"}}, {}, {}, {"POOL.KVP", "POOLPARAMS.RWF"}, {}, {34, 109}},
        {"pooling parameters of the working directory",
         {},
         {{"POOLPARAMS.RWF", "P\n"}},
         {{"POOL.KVP", "P\n"}},
         {},
         {34, 36, 67, 102, 105, 109},
         {113}},
        {"files the call start discards stay behind",
         {{"ARRAY.API", "1\n"}, {"LIMITVAL.KVP", "1\n"}},
         {},
         {},
         {"ARRAY.API", "LIMITVAL.KVP"},
         {},
         {2, 35},
         0},
        // The earlier build's call start keeps the request, which its initialisation copies.
        {"the earlier build brings the critical-value request",
         {{"ARRAY.API", "1\n"}, {"LIMITVAL.KVP", "1\n"}},
         {},
         {{"LIMITVAL.KVP", "1\n"}},
         {"ARRAY.API"},
         {35},
         {2},
         1},
        // The earlier build's switch files outside the switch table come across by name.
        {"switch files looked for by name",
         {{"USEWHOL.KVP", ""}, {"ELASTIC.KVP", "0.1\n"}},
         {},
         kEarlierBuild ? Files{{"ELASTIC.KVP", "0.1\n"}, {"USEWHOL.KVP", ""}} : Files{},
         kEarlierBuild ? std::vector<std::string>{} : std::vector<std::string>{"ELASTIC.KVP", "USEWHOL.KVP"}},
        // ... and a copy an earlier call brought goes when the host no longer has the file.
        {"switch files looked for by name follow the host",
         {},
         {{"USEWHOL.KVP", ""}, {"ELASTIC.KVP", "0.1\n"}},
         kEarlierBuild ? Files{} : Files{{"ELASTIC.KVP", "0.1\n"}, {"USEWHOL.KVP", ""}},
         kEarlierBuild ? std::vector<std::string>{"ELASTIC.KVP", "USEWHOL.KVP"} : std::vector<std::string>{}},
        {"LIMITDBM keeps the alert file",
         {{"LIMITVAL.KVP", "1\n"}, {"LIMITDBM.KVP", ""}},
         {},
         {{"LIMITVAL.KVP", "1\n"}},
         {"LIMITDBM.KVP"},
         {35}},
        {"PALUNEK", {{"PALUNEK.KVP", ""}}, {}, {{"PALUNEK.KVP", ""}}, {}, {27, 39, 67, 102}},
    };
    for (const ScanCase& c : cases) {
        if (c.build >= 0 && (c.build == 1) != kEarlierBuild) continue;
        SCOPED_TRACE(c.label);
        for (const std::string& d : {host.path(), dir.path()})
            for (const auto& e : fs::directory_iterator(d))
                if (e.path().filename() != "QUORBEX.TXT") fs::remove(e.path());
        for (const auto& [name, text] : c.host) write_file(host.file(name), text);
        for (const auto& [name, text] : c.work) write_file(file(name), text);
        RUNCTL.IDSUF = 1;
        RUNCTL.IPCON = 1;
        ITRIGGER(145) = 1;
        scan(dir.path());
        EXPECT_EQ(files_of(host.path()), c.host);  // the host's directory is only read
        for (const auto& [name, text] : c.copies) EXPECT_EQ(read_file(file(name)), text) << name;
        for (const std::string& name : c.gone) EXPECT_FALSE(fs::exists(file(name))) << name;
        for (int32_t j : c.on) EXPECT_EQ(ITRIGGER(j), 1) << "switch " << j;
        for (int32_t j : c.off) EXPECT_EQ(ITRIGGER(j), 0) << "switch " << j;
        EXPECT_EQ(IDEBUG, ITRIGGER(SW_SNOOP));
        // The settings are preset by the start-up scan only.
        EXPECT_EQ(RUNCTL.IDSUF, 1);
        EXPECT_EQ(RUNCTL.IPCON, 1);
        EXPECT_EQ(io_workdir(), dir.path());
    }
}

// A target whose path is longer than 255 characters gets every copy under its own name, and
// the rules act there; nothing is written under a shortened name.
TEST_F(DirectorySwitchScanTest, LongTargetPathIsJoinedWhole) {
    const std::string target =
        dir.path() + "/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(60, 'f');
    ASSERT_GT(target.size(), 255u);
    fs::create_directories(target);
    write_file(host.file("SNOOP.KVP"), "");
    write_file(host.file("MAKEALLI.KVP"), "PRICE\n");
    IER = 0;
    scan(target);
    EXPECT_EQ(IER, 0);
    Files copies = files_of(target);
    copies.erase("SESAME.TXT");  // the audit of the rule's copy
    EXPECT_EQ(copies, (Files{{"SNOOP.KVP", ""}, {"MAKEALLI.KVP", "PRICE\n"}, {"ALLIN.KVP", "PRICE\n"}}));
    EXPECT_EQ(ITRIGGER(SW_ALLIN), 1);
    EXPECT_EQ(io_workdir(), dir.path());  // the unit layer is back in the working directory
    std::vector<std::string> elsewhere;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file() && e.path().parent_path() != target && e.path().filename() != "QUORBEX.TXT")
            elsewhere.push_back(e.path().string());
    EXPECT_TRUE(elsewhere.empty()) << elsewhere.front();
}

// A target that is the host's directory: nothing is copied onto itself (a copy deletes its
// target first), the switches are set all the same, and an error code in force stays.
TEST_F(DirectorySwitchScanTest, TargetThatIsTheHostsDirectoryLosesNothing) {
    ORIGDIR = dir.path();
    write_file(file("MAXLAG.KVP"), "12   \n");
    write_file(file("SNOOP.KVP"), "");
    IER = 2300;
    scan(dir.path() + "/.");
    EXPECT_EQ(IER, 2300);
    EXPECT_EQ(read_file(file("MAXLAG.KVP")), "12   \n");
    EXPECT_EQ(ITRIGGER(SW_MAXLAG) + ITRIGGER(SW_SNOOP), 2);
}

}  // namespace
}  // namespace qbx
