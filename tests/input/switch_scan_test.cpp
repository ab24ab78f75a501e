// The switch scans: the derived rules of the start-up scan as a table of fixture directories
// (the switches they leave and the files they copy or delete), where the report scan differs,
// the value file "FORE-MON.KVP", the lists "KVP.RPT" and "KVPA.RPT", and the record echo.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/switch_scan.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class SwitchScanTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Each test starts in mode 1, the same default as ScanCase::mode; run_case and the tests
        // that need another mode overwrite it before scanning.
        MODE = 1;
        // The run log is open on unit 17 before any scan runs, because the scans write messages
        // such as the FORE-MON.KVP one to it.
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log
    }

public:
    // Writes a file into the fixture's directory; the default text is one record, since for most
    // switch files only their presence matters.
    void put(const std::string& name, const std::string& text = "1\n") { write_file(file(name), text); }
    bool exists(const std::string& name) { return io_exists(name); }
    // Closes unit 17 before reading, so the file holds everything the scans wrote; afterwards the
    // log unit is no longer open.
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
};

// One fixture directory and what a scan leaves.
struct ScanCase {
    // Used as the test's printed name and, through case_name, as its gtest name, so labels must
    // stay distinct within one suite after mapping.
    const char* label;
    // Copied into MODE by run_case before the files are written and the scan runs; the mode 2 and
    // 3 cases depend on this order.
    int32_t mode = 1;
    // Each of these files is written with the one-record default text of put.
    std::vector<std::string> files = {};    // switch and parameter files present before the scan
    std::vector<int32_t> on = {};           // switches on afterwards
    std::vector<int32_t> off = {};          // switches off afterwards
    std::vector<std::string> present = {};  // files that exist afterwards
    std::vector<std::string> absent = {};   // files that do not exist afterwards
    // IDEBUG and IENGIN are compared in every case, so leaving these at 0 asserts that the scan
    // leaves both at 0.
    int32_t idebug = 0;
    int32_t iengin = 0;
};

// gtest prints parameters with this overload, so a failing case is reported by its label instead
// of the raw bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

// gtest test names may hold only letters, digits and underscores, so every other character becomes
// '_'. For example "ECM in mode 3" becomes "ECM_in_mode_3". The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
std::string case_name(const ::testing::TestParamInfo<ScanCase>& info) {
    std::string n;
    for (const char* p = info.param.label; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// The switches of a pooled run ("POOLPARAMS.RWF").
const std::vector<int32_t> kPool = {34, 36, 38, 42, 48, 52, 65, 67, 73, 92, 94, 95, 102, 103, 105, 109};

// Takes the vector by value, so the shared list such as kPool is not changed. For example,
// with(kPool, {33}) yields the 16 pooled switches followed by 33.
std::vector<int32_t> with(std::vector<int32_t> a, std::initializer_list<int32_t> more) {
    a.insert(a.end(), more);
    return a;
}

// Shared by both parameterized suites: the scan is passed as a plain function pointer, so TRIG and
// RPTKVP are checked against the same kinds of expectations.
void run_case(SwitchScanTest& t, const ScanCase& c, void (*scan)()) {
    // Attaches the label to every failure below, because the messages only name the switch or file
    // that failed.
    SCOPED_TRACE(c.label);
    MODE = c.mode;
    for (const auto& f : c.files) t.put(f);
    // The scan reads the files written just above from the current work directory and sets
    // ITRIGGER and the debug and engine records.
    scan();
    for (int32_t k : c.on) EXPECT_EQ(ITRIGGER(k), 1) << "switch " << k;
    for (int32_t k : c.off) EXPECT_EQ(ITRIGGER(k), 0) << "switch " << k;
    for (const auto& f : c.present) EXPECT_TRUE(t.exists(f)) << f;
    for (const auto& f : c.absent) EXPECT_FALSE(t.exists(f)) << f;
    EXPECT_EQ(IDEBUG, c.idebug);
    EXPECT_EQ(IENGIN, c.iengin);
}

// Each case runs in a fresh directory with freshly reset records.
class StartupRules : public SwitchScanTest, public ::testing::WithParamInterface<ScanCase> {};

// Runs the start-up scan TRIG on one fixture directory and checks what it leaves.
TEST_P(StartupRules, SwitchesAndFiles) { run_case(*this, GetParam(), TRIG); }

INSTANTIATE_TEST_SUITE_P(
    Trig, StartupRules,
    ::testing::Values(
        ScanCase{.label = "no switch files", .off = {4, 5, 52, 67, 92, 95, 145}},
        ScanCase{.label = "MAKENOTR alone: both its switches, NOTREND and a copy",
                 .files = {"MAKENOTR.KVP"},
                 .on = {81, 147, 52},
                 .present = {"NOTREND.KVP"}},
        // ECM is cleared by the rolling rule before the intermittent rule reads it: 67 stays
        // off; COPSNOOP is cleared before it can turn snooping on.
        ScanCase{.label = "ROLLING and UCM",
                 .files = {"ROLLING.KVP", "UCM.KVP", "ARRAY.API", "PMML.KVP", "INTRVENT.KVP", "COPSNOOP.KVP",
                           "ECM.KVP", "SAVELITE.KVP", "MAKEX11.KVP"},
                 .on = {128, 95, 53},
                 .off = {59, 2, 21, 23, 74, 86, 106, 140, 4, 67, 36, 117},
                 .absent = {"UCM.KVP"}},
        ScanCase{.label = "RETAINED turns ROLLING off after UCM is gone",
                 .files = {"RETAINED.KVP", "ROLLING.KVP", "UCM.KVP", "PMML.KVP"},
                 .on = {88, 21},
                 .off = {128, 59, 95, 53},
                 .absent = {"UCM.KVP"}},
        ScanCase{.label = "ALLOWMOD overrides NOMOD",
                 .files = {"ALLOWMOD.KVP", "NOMOD.KVP"},
                 .on = {56},
                 .off = {20, 65, 92, 94, 95, 67}},
        ScanCase{.label = "NOMOD alone", .files = {"NOMOD.KVP"}, .on = {20, 65, 92, 94, 95, 67}},
        // ECM turns the intermittent test off before mode 3 drops ECM itself.
        ScanCase{.label = "ECM in mode 3", .mode = 3, .files = {"ECM.KVP"}, .on = {5, 67}, .off = {86}},
        ScanCase{.label = "ECM in mode 1", .files = {"ECM.KVP"}, .on = {86, 67}, .off = {5}},
        ScanCase{.label = "mode 2 sets BREAK", .mode = 2, .on = {5}},
        // NOSEASAR's fixed-effects rule has run before the second season sets 64.
        ScanCase{.label = "2SEASON without NOSEASAR",
                 .files = {"2SEASON.KVP"},
                 .on = {1, 36, 52, 64, 73, 94, 95, 117, 67},
                 .off = {92}},
        ScanCase{.label = "NOSEASAR", .files = {"NOSEASAR.KVP"}, .on = {64, 92}},
        ScanCase{.label = "STARTMOD without ENGINE.KVP",
                 .files = {"STARTMOD.123"},
                 .off = {11},
                 .absent = {"STARTMOD.123"}},
        ScanCase{.label = "STARTMOD with ENGINE.KVP",
                 .files = {"STARTMOD.123", "ENGINE.KVP"},
                 .on = {7, 11},
                 .present = {"STARTMOD.123"},
                 .iengin = 1},
        ScanCase{.label = "COPSNOOP alone", .files = {"COPSNOOP.KVP"}, .on = {74, 4}, .idebug = 1},
        ScanCase{.label = "COPSNOOP with ROLLING", .files = {"COPSNOOP.KVP", "ROLLING.KVP"}, .off = {74, 4}},
        ScanCase{.label = "COPSNOOP with ROLLING and SNOOP",
                 .files = {"COPSNOOP.KVP", "ROLLING.KVP", "SNOOP.KVP"},
                 .on = {4},
                 .off = {74},
                 .idebug = 1},
        ScanCase{.label = "USEARIMA overrides NOARIMA",
                 .files = {"USEARIMA.KVP", "NOARIMA.KVP"},
                 .on = {139},
                 .off = {33}},
        ScanCase{.label = "ZANTHORP", .files = {"ZANTHORP.KVP"}, .on = {116, 92}},
        ScanCase{.label = "NUMBINT overrides MININT",
                 .files = {"NUMBINT.KVP", "MININT.KVP"},
                 .on = {127},
                 .off = {32}},
        ScanCase{.label = "MAKEALLI", .files = {"MAKEALLI.KVP"}, .on = {72, 57}, .present = {"ALLIN.KVP"}},
        // The copy made after the scan counts by name for 67, not for switch 26.
        ScanCase{.label = "AGGPARAMS.RWF",
                 .files = {"AGGPARAMS.RWF"},
                 .on = {67},
                 .off = {26},
                 .present = {"AGG.KVP"}},
        ScanCase{.label = "AGG.KVP", .files = {"AGG.KVP"}, .on = {26, 67}},
        ScanCase{.label = "POOLPARAMS.RWF",
                 .files = {"POOLPARAMS.RWF", "USEINTER.KVP"},
                 .on = kPool,
                 .off = {113, 33},
                 .present = {"POOL.KVP"}},
        ScanCase{.label = "UCM alone", .files = {"UCM.KVP"}, .on = {59, 36, 65, 67, 92, 94, 95, 117}},
        ScanCase{.label = "PALUNEK", .files = {"PALUNEK.KVP"}, .on = {27, 102, 39, 67}}),
    case_name);

// The report scan: the rules where it differs from the start-up scan.
class ReportRules : public SwitchScanTest, public ::testing::WithParamInterface<ScanCase> {};

// Runs the report scan RPTKVP; this list holds the cases where it differs from TRIG, plus a few
// where it must agree.
TEST_P(ReportRules, SwitchesAndFiles) { run_case(*this, GetParam(), RPTKVP); }

INSTANTIATE_TEST_SUITE_P(
    Rptkvp, ReportRules,
    ::testing::Values(
        ScanCase{.label = "MAKENOTR alone",
                 .files = {"MAKENOTR.KVP"},
                 .on = {81, 147, 52},
                 .present = {"NOTREND.KVP"}},
        ScanCase{.label = "ROLLING keeps UCM",
                 .files = {"ROLLING.KVP", "UCM.KVP"},
                 .on = {128, 59, 95, 53, 36, 65, 67, 92, 94, 117},
                 .present = {"UCM.KVP"}},
        ScanCase{.label = "NUMBINT leaves MININT", .files = {"NUMBINT.KVP", "MININT.KVP"}, .on = {127, 32}},
        ScanCase{.label = "MAKEALLI copies nothing",
                 .files = {"MAKEALLI.KVP"},
                 .on = {72},
                 .off = {57},
                 .absent = {"ALLIN.KVP"}},
        ScanCase{.label = "AGGPARAMS.RWF copies nothing",
                 .files = {"AGGPARAMS.RWF"},
                 .off = {26, 67},
                 .absent = {"AGG.KVP"}},
        ScanCase{.label = "POOLPARAMS.RWF also sets NOARIMA",
                 .files = {"POOLPARAMS.RWF", "USEINTER.KVP"},
                 .on = with(kPool, {33}),
                 .off = {113},
                 .absent = {"POOL.KVP"}},
        // USEARIMA clears NOARIMA before the pooled-run rule sets it again.
        ScanCase{.label = "USEARIMA before POOLPARAMS.RWF",
                 .files = {"USEARIMA.KVP", "NOARIMA.KVP", "POOLPARAMS.RWF"},
                 .on = with(kPool, {33, 139}),
                 .absent = {"POOL.KVP"}},
        ScanCase{.label = "ENGINE.KVP leaves IENGIN", .files = {"ENGINE.KVP", "STARTMOD.123"}, .on = {7, 11}},
        ScanCase{.label = "STARTMOD without ENGINE.KVP",
                 .files = {"STARTMOD.123"},
                 .off = {11},
                 .absent = {"STARTMOD.123"}},
        ScanCase{.label = "ECM in mode 3", .mode = 3, .files = {"ECM.KVP"}, .on = {5, 67}, .off = {86}},
        ScanCase{.label = "COPSNOOP alone", .files = {"COPSNOOP.KVP"}, .on = {74, 4}, .idebug = 1}),
    case_name);

// Entries without a file are 0 after every scan, even with every switch file present and the
// entry set before; the internal flags 151..160 are not touched.
TEST_F(SwitchScanTest, EntriesWithoutFileStayOffAndInternalFlagsStay) {
    // Writes a file for every entry that has a name, trimmed because the table pads its names, so
    // that every switch file is present.
    for (int32_t j = 1; j <= NSWITCH; ++j)
        if (!SWTAB.NAME(j).trim().empty()) put(std::string(SWTAB.NAME(j).trim()));
    // Both scans run in the same directory one after the other, so the second starts from what the
    // first left; the inner loop sets the unnamed entries to 1 again before each scan.
    for (void (*scan)() : {TRIG, RPTKVP}) {
        std::vector<int32_t> unnamed;
        for (int32_t j = 1; j <= NSWITCH; ++j) {
            // Entries whose trimmed name is empty have no file; they are collected and set to 1 so
            // that the scan has to clear them itself.
            if (!SWTAB.NAME(j).trim().empty()) continue;
            unnamed.push_back(j);
            ITRIGGER(j) = 1;
        }
        // Pins the exact list of file-less entries, so a change to the table stops the test here
        // instead of quietly narrowing the check.
        ASSERT_EQ(unnamed, (std::vector<int32_t>{3, 30, 91, 131, 132, 133, 134, 135, 136, 137, 138, 145}));
        // The internal flags get distinct non-zero values (1, 7, 2001, 3), so that either a
        // clearing or a reset to another value would show in the checks below.
        ITRIGGER(SW_OBJECTIVE_201) = 1;
        ITRIGGER(SW_ZEROS_DROPPED) = 7;
        ITRIGGER(SW_START_YEAR) = 2001;
        ITRIGGER(SW_START_PERIOD) = 3;
        scan();
        for (int32_t j : unnamed) EXPECT_EQ(ITRIGGER(j), 0) << j;
        EXPECT_EQ(ITRIGGER(SW_OBJECTIVE_201), 1);
        EXPECT_EQ(ITRIGGER(SW_ZEROS_DROPPED), 7);
        EXPECT_EQ(ITRIGGER(SW_START_YEAR), 2001);
        EXPECT_EQ(ITRIGGER(SW_START_PERIOD), 3);
    }
}

// The settings the rules preset, on both scans.
TEST_F(SwitchScanTest, SettingsPresets) {
    // Expected IDSUF and IPCON after a scan of the listed files; IINTEG and IPOS are expected to
    // be 0 in every case.
    struct Case {
        std::vector<std::string> files = {};
        int32_t idsuf, ipcon;
    };
    for (void (*scan)() : {TRIG, RPTKVP}) {
        // With no files both settings stay at the preset 1. With the pooled-run file plus
        // PALUNEK.KVP both become 0; these cases do not separate which of the two files clears
        // which setting.
        for (const Case& c : {Case{{}, 1, 1}, Case{{"POOLPARAMS.RWF", "PALUNEK.KVP"}, 0, 0}}) {
            // A fresh directory for each case and scan keeps earlier files out. io_close_all
            // closes the units before the directory goes away.
            TempDir d;
            io_set_workdir(d.path());
            for (const auto& f : c.files) write_file(d.file(f), "1\n");
            // All four are set to 1 first, so that a preset to 0 is visible and a setting the scan
            // leaves alone stays 1.
            RUNCTL.IDSUF = RUNCTL.IPCON = RUNCTL.IINTEG = RUNCTL.IPOS = 1;
            scan();
            EXPECT_EQ(RUNCTL.IDSUF, c.idsuf);
            EXPECT_EQ(RUNCTL.IPCON, c.ipcon);
            EXPECT_EQ(RUNCTL.IINTEG, 0);
            EXPECT_EQ(RUNCTL.IPOS, 0);
            io_close_all();
        }
    }
}

// The copies of the rules carry the source's lines without their trailing blanks and replace
// an older target.
TEST_F(SwitchScanTest, RuleCopiesCarryTheLines) {
    // "A  " has trailing blanks that the copy must drop.
    put("MAKENOTR.KVP", "A  \nB\n");
    // The old target has three lines and the expected copy has two, so the copy replaces the file
    // rather than appending to it or writing over its first lines.
    put("NOTREND.KVP", "old\nold\nold\n");
    put("MAKEALLI.KVP", "ALL 1\n");
    // Only trailing blanks go: "7 8  " becomes "7 8", keeping the inner blank.
    put("AGGPARAMS.RWF", "7 8  \n9\n");
    put("POOLPARAMS.RWF", "P\n");
    put("POOL.KVP", "stale\nstale\n");
    TRIG();
    EXPECT_EQ(read_file(file("NOTREND.KVP")), "A\nB\n");
    EXPECT_EQ(read_file(file("ALLIN.KVP")), "ALL 1\n");
    EXPECT_EQ(read_file(file("AGG.KVP")), "7 8\n9\n");
    EXPECT_EQ(read_file(file("POOL.KVP")), "P\n");
}

// "FORE-MON.KVP": a count and that many values, at most 10000 of them; an unreadable file is
// taken as absent (switch 115 off, first value 0) and logged.
TEST_F(SwitchScanTest, ForeMonValues) {
    // A count of 10002 followed by the values 1 to 10002; the read stops at 10000, so NFOREMON is
    // 10000 and FOREMON(10000) is 10000.
    std::string big = "10002\n";
    for (int i = 1; i <= 10002; ++i) big += std::to_string(i) + "\n";
    // readable false means the test expects the log line, switch SW_FOREMON off, NFOREMON 0 and
    // FOREMON(1) at 0.
    struct Case {
        const char* label;
        const char* text;  // nullptr: no file
        bool readable;
        int32_t n;                 // NFOREMON afterwards
        std::vector<double> head;  // FOREMON(1..) afterwards
    };
    // The presets are 7.5, 6.5 and 5.0. "Rest of the count record" keeps 5.0 in slot 3 after
    // reading two values. "Count 0" and a missing file write nothing past slot 1, and a missing
    // file zeroes only slot 1. The failures that check slot 2 (bad count, empty file) show it
    // still at 6.5. NaN, Inf and 1e999 count as unreadable values.
    const Case cases[] = {
        {"three values", "3\n1.5\n2.5\n-4\n", true, 3, {1.5, 2.5, -4.0}},
        {"rest of the count record ignored", "2 9 9\n7\n8\n", true, 2, {7.0, 8.0, 5.0}},
        {"count 0 reads nothing", "0\n", true, 0, {7.5, 6.5}},
        {"more than 10000", big.c_str(), true, 10000, {1.0, 2.0}},
        {"no file", nullptr, true, 0, {0.0, 6.5}},
        {"fewer values than the count", "5\n1\n2\n", false, 0, {0.0}},
        {"text for a value", "2\n1\nabc\n", false, 0, {0.0}},
        {"a value that is not a number", "2\n1\nNaN\n", false, 0, {0.0}},
        {"an infinite value", "2\nInf\n1\n", false, 0, {0.0}},
        {"a value too large for a double", "1\n1e999\n", false, 0, {0.0}},
        {"text for the count", "x\n", false, 0, {0.0, 6.5}},
        {"negative count", "-2\n", false, 0, {0.0, 6.5}},
        {"empty file", "", false, 0, {0.0, 6.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Records are reset for each case so that values from the previous case cannot leak into
        // this one.
        reset_all_records();
        TempDir d;
        io_set_workdir(d.path());
        // The log is opened in this case's directory, so the search below sees only this case's
        // lines.
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        if (c.text) write_file(d.file("FORE-MON.KVP"), c.text);
        // Distinct non-zero presets show which slots the scan writes, which it zeroes and which it
        // leaves alone.
        FOREMON(1) = 7.5;
        FOREMON(2) = 6.5;
        FOREMON(3) = 5.0;
        // IER starts at 0 and must stay 0: an unreadable value file is logged but sets no error
        // code.
        IER = 0;
        TRIG();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_FOREMON), c.text && c.readable ? 1 : 0);
        EXPECT_EQ(NFOREMON, c.n);
        for (std::size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(FOREMON(static_cast<long>(i) + 1), c.head[i]) << i;
        // Only the over-long case checks the last slot, to show that exactly 10000 values were
        // stored.
        if (c.n == 10000) {
            EXPECT_EQ(FOREMON(10000), 10000.0);
        }
        // Closed before reading so that the file holds every line written during this case's scan.
        io_close(17);
        const bool logged =
            read_file(d.file("QUORBEX.TXT")).find("FORE-MON.KVP CANNOT BE READ") != std::string::npos;
        EXPECT_EQ(logged, !c.readable);
        io_close_all();
    }
}

// A value file that cannot be opened counts as absent, and the failed open leaves no error.
TEST_F(SwitchScanTest, ForeMonThatCannotBeOpened) {
    put("FORE-MON.KVP", "1\n4\n");
    // With no permission bits the open fails; open_to_all adjusts the directory that
    // testing::run_unprivileged then works in.
    std::filesystem::permissions(file("FORE-MON.KVP"), std::filesystem::perms::none);
    testing::open_to_all(dir.path());
    // A non-zero preset shows that the failed open still zeroes the first value.
    FOREMON(1) = 7.5;
    const auto body = [] {
        TRIG();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_FOREMON), 0);
        EXPECT_EQ(FOREMON(1), 0.0);
        EXPECT_EQ(NFOREMON, 0);
    };
    // The checks run without privileges, because on POSIX a privileged process can open the file
    // despite its permission bits.
    EXPECT_TRUE(testing::run_unprivileged(body));
}

// Switch files that cannot be read or copied end no scan: both scans leave the error code as
// it was before them (set or not), and a value file that cannot be read lists no records.
TEST_F(SwitchScanTest, UnreadableSwitchFilesSetNoErrorCode) {
    // MAXLAG.KVP has contents to list but cannot be read, and MAKENOTR.KVP cannot be copied to
    // NOTREND.KVP.
    put("MAXLAG.KVP", "3\n");
    put("MAKENOTR.KVP");
    for (const char* f : {"MAXLAG.KVP", "MAKENOTR.KVP"})
        std::filesystem::permissions(file(f), std::filesystem::perms::none);
    testing::open_to_all(dir.path());
    const auto body = [this] {
        // Both a clear code (0) and a set one (77) must come through each scan unchanged.
        for (int32_t before : {0, 77}) {
            IER = before;
            TRIG();
            EXPECT_EQ(IER, before);
            RPTKVP();
            EXPECT_EQ(IER, before);
        }
        // KVPA.RPT is read after both rounds, yet it holds a single block, so each report scan
        // rewrites it. The header is "**" plus the name padded to 12 characters, 15 blanks, the
        // count right-aligned in 4 characters, and 2 blanks; the count is 0 because nothing could
        // be read.
        const std::string head = "**MAXLAG.KVP  " + std::string(15, ' ') + "   0  \n";
        EXPECT_EQ(read_file(file("KVPA.RPT")), head + "*MAKENOTR.KVP\n*MAKENOTR.KVP\n");
    };
    EXPECT_TRUE(testing::run_unprivileged(body));
}

// The report scan reads the values but keeps the count of the start-up scan.
TEST_F(SwitchScanTest, ReportScanKeepsTheCount) {
    // The file holds two values, while NFOREMON is preset to 42 to show that RPTKVP stores the
    // values but leaves the count alone.
    put("FORE-MON.KVP", "2\n3.25\n4.5\n");
    NFOREMON = 42;
    RPTKVP();
    EXPECT_EQ(ITRIGGER(SW_FOREMON), 1);
    EXPECT_EQ(NFOREMON, 42);
    EXPECT_EQ(FOREMON(1), 3.25);
    EXPECT_EQ(FOREMON(2), 4.5);
}

// The two lists of the report scan.
TEST_F(SwitchScanTest, SwitchLists) {
    std::string many;
    std::string many_copied;
    // The first record is 130 characters long; its copy keeps the first 120, which are the 118 'L'
    // followed by "XY".
    const std::string long_rec = std::string(118, 'L') + "XY" + std::string(10, 'Z');  // 130 characters
    many += long_rec + "\n";
    many_copied += long_rec.substr(0, 120) + "\n";
    // Records 2 to 150 carry trailing blanks that the copy drops, and only records 2 to 101 are
    // copied, making 101 in all.
    for (int i = 2; i <= 150; ++i) {
        many += "R" + std::to_string(i) + "   \n";
        if (i <= 101) many_copied += "R" + std::to_string(i) + "\n";
    }
    // Builds the KVPA.RPT header of a listed file. For example, head("PROB.KVP", 0) is
    // "**PROB.KVP", 4 blanks of padding, 15 blanks, "   0" and 2 blanks.
    auto head = [](const std::string& name, int count) {
        std::string h = "**" + name + std::string(12 - name.size(), ' ') + std::string(15, ' ');
        const std::string c = std::to_string(count);
        return h + std::string(4 - c.size(), ' ') + c + "  \n";
    };
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        std::string kvp, kvpa;
    };
    // KVP.RPT names are padded to 12 characters. KVPA.RPT gives one asterisk to files listed
    // without contents and a header plus contents to the others, by file: empty SNOOP.KVP gets one
    // asterisk, empty PROB.KVP a header with count 0, and USEINTER.KVP one asterisk despite its
    // text. Order follows the switch table, not the order the files were written. Old list
    // contents are replaced even when no file is present.
    const Case cases[] = {
        {"no switch files", {{"KVP.RPT", "old\n"}, {"KVPA.RPT", "old\n"}}, "", ""},
        {"SNOOP alone", {{"SNOOP.KVP", ""}}, "SNOOP.KVP   \n", "*SNOOP.KVP\n"},
        {"MAXLAG of three lines",
         {{"MAXLAG.KVP", "12\n  7  \nx\n"}},
         "MAXLAG.KVP  \n",
         head("MAXLAG.KVP", 3) + "12\n  7\nx\n"},
        {"USEINTER carries no contents", {{"USEINTER.KVP", "9\n"}}, "USEINTER.KVP\n", "*USEINTER.KVP\n"},
        {"MAKENOTR listed twice, its copy not at all",
         {{"MAKENOTR.KVP", "1\n"}},
         "MAKENOTR.KVP\nMAKENOTR.KVP\n",
         "*MAKENOTR.KVP\n*MAKENOTR.KVP\n"},
        {"switch order, one and two asterisks",
         {{"MAXLAG.KVP", "4\n"}, {"SNOOP.KVP", ""}, {"ENGINE.KVP", "a\nb\n"}, {"NOSIM.KVP", ""}},
         "SNOOP.KVP   \nENGINE.KVP  \nMAXLAG.KVP  \nNOSIM.KVP   \n",
         "*SNOOP.KVP\n" + head("ENGINE.KVP", 2) + "a\nb\n" + head("MAXLAG.KVP", 1) + "4\n*NOSIM.KVP\n"},
        {"at most 101 records of 120 characters",
         {{"MAXDEL.KVP", many}},
         "MAXDEL.KVP  \n",
         head("MAXDEL.KVP", 101) + many_copied},
        {"an empty value file", {{"PROB.KVP", ""}}, "PROB.KVP    \n", head("PROB.KVP", 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset_all_records();
        TempDir d;
        io_set_workdir(d.path());
        // Each file gets its own text, since the contents of the listed files are what KVPA.RPT
        // copies.
        for (const auto& [name, text] : c.files) write_file(d.file(name), text);
        RPTKVP();
        EXPECT_EQ(read_file(d.file("KVP.RPT")), c.kvp);
        EXPECT_EQ(read_file(d.file("KVPA.RPT")), c.kvpa);
        io_close_all();
    }
}

// "MAXCOMBO.KVP": the restrictions the eighth character of the output series' name implies,
// after the names of "KVP.RPT".
TEST_F(SwitchScanTest, NameRestrictionNotes) {
    // The notes carry a leading and a trailing blank, and "IS ASSUMED" here, unlike ECHOSW's "WAS
    // ASSUMED".
    const std::string arima = " NOARIMA.KVP IS ASSUMED \n", fixed = " NOFIXED.KVP IS ASSUMED \n";
    const std::string pulse = " NOPULSE.KVP IS ASSUMED \n", dif = " NODIF.KVP IS ASSUMED \n";
    struct Case {
        std::string name;
        int32_t nserie;
        std::string notes;
    };
    // The eighth character of the name decides the notes: H gives three, P gives four, '@' and a
    // name shorter than 8 characters give none, and the byte 200 gives the same note as A. The
    // name read is the one in slot NSERIE.
    const Case cases[] = {
        {"SALES__H", 2, fixed + pulse + dif},
        {"SALES__A", 2, arima},
        {"SALES__I", 2, arima},
        {"SALES__C", 1, arima + pulse},
        {"SALES__G", 1, arima + pulse + dif},
        {"SALES__P", 1, arima + fixed + pulse + dif},
        {"SALES__Q", 1, arima},
        {"SALES__@", 1, ""},
        {std::string("SALES__") + static_cast<char>(200), 1, arima},
        {"SALES", 1, ""},
        {"SALES__H", 0, ""},  // no data set yet: no name to read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.nserie));
        reset_all_records();
        TempDir d;
        io_set_workdir(d.path());
        // MAXCOMBO.KVP brings the notes in, and SNOOP.KVP gives a known first line; the notes
        // follow the names in KVP.RPT and leave KVPA.RPT unchanged.
        write_file(d.file("MAXCOMBO.KVP"), "");
        write_file(d.file("SNOOP.KVP"), "");
        DATSET.NSERIE = c.nserie;
        // Slot 2 holds another name; in the two-series cases it is overwritten by the name under
        // test.
        DATSET.SERNAM(2) = "OTHER___A";
        if (c.nserie > 0) DATSET.SERNAM(c.nserie) = c.name;
        RPTKVP();
        EXPECT_EQ(read_file(d.file("KVP.RPT")), "SNOOP.KVP   \n" + c.notes);
        EXPECT_EQ(read_file(d.file("KVPA.RPT")), "*SNOOP.KVP\n");
        io_close_all();
    }
}

// ECHOSW counts and copies at most 101 records, and writes the restriction notes of
// "MAXCOMBO.KVP" to the report unit in either mode.
TEST_F(SwitchScanTest, Echo) {
    // ECHOSW takes a mode, an output unit, a file name and a count it writes back. Mode 0 still
    // counts but copies nothing. The notes go to unit RPTPAGE.IREPU only when the named file
    // exists, however empty; "all three notes in order" has an empty file with count 0 and still
    // writes them.
    struct Case {
        const char* label;
        int32_t mode;
        std::vector<std::pair<std::string, std::string>> files;
        int32_t count;
        std::string copied, report;
    };
    std::string many, first101;
    for (int i = 1; i <= 150; ++i) {
        many += "line " + std::to_string(i) + "\n";
        if (i <= 101) first101 += "line " + std::to_string(i) + "\n";
    }
    // In "130 characters cut to 120", 125 'a' are followed by "bcdef", so the first 120 characters
    // are all 'a'. The notes always come in the order NOARIMA, STEPUPDE, NODIF, whatever order the
    // files were written in.
    const Case cases[] = {
        {"missing file", 1, {}, 0, "", ""},
        {"empty file", 1, {{"F.KVP", ""}}, 0, "", ""},
        {"150 records", 1, {{"F.KVP", many}}, 101, first101, ""},
        {"mode 0 copies nothing", 0, {{"F.KVP", many}}, 101, "", ""},
        {"130 characters cut to 120",
         1,
         {{"F.KVP", std::string(125, 'a') + "bcdef\n"}},
         1,
         std::string(120, 'a') + "\n",
         ""},
        {"notes without a copy",
         0,
         {{"F.KVP", "1\n"}, {"MAXCOMBO.KVP", ""}, {"NODIF.KVP", ""}},
         1,
         "",
         " NODIF.KVP WAS ASSUMED \n"},
        {"notes for a missing file are not written", 0, {{"MAXCOMBO.KVP", ""}, {"NODIF.KVP", ""}}, 0, "", ""},
        {"all three notes in order",
         1,
         {{"F.KVP", ""}, {"MAXCOMBO.KVP", ""}, {"NODIF.KVP", ""}, {"STEPUPDE.KVP", ""}, {"NOARIMA.KVP", ""}},
         0,
         "",
         " NOARIMA WAS ASSUMED \n STEPUPDE.KVP WAS ASSUMED \n NODIF.KVP WAS ASSUMED \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset_all_records();
        TempDir d;
        io_set_workdir(d.path());
        for (const auto& [name, text] : c.files) write_file(d.file(name), text);
        // Both output units are opened before the call because ECHOSW writes to unit 40 and to the
        // report unit.
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(40, "COPY.TXT"), IO_OK);
        // Preset to -1 so that a call that never writes the count fails every case, including
        // those expecting 0.
        int32_t count = -1;
        ECHOSW(c.mode, 40, "F.KVP", count);
        EXPECT_EQ(count, c.count);
        // All units are closed before the files are read, so the files hold everything ECHOSW
        // wrote.
        io_close_all();
        EXPECT_EQ(read_file(d.file("COPY.TXT")), c.copied);
        EXPECT_EQ(read_file(d.file("DETAILS.HTM")), c.report);
    }
}

}  // namespace
}  // namespace qbx
