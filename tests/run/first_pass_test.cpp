// The first-pass initialisation of a call, run on its own in a fresh working directory with
// the run log open and the clock fixed: the files it deletes, keeps, copies and writes, the
// call history, the seed, the settings copy, the presets it leaves and the Durbin-Watson
// table it fills.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/entry.h"
#include "run/first_pass.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// 09:30:15, the time of every call below unless a test fixes another.
constexpr int32_t kSeconds = 9 * 3600 + 30 * 60 + 15;

std::vector<std::string> records_of(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The two whole numbers of a call-history record.
std::pair<long, long> history_record(const std::string& line) {
    std::istringstream in(line);
    long counter = -1, seconds = -1;
    in >> counter >> seconds;
    EXPECT_FALSE(in.fail()) << "'" << line << "'";
    return {counter, seconds};
}

class FirstPass : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clock_fix({2024, 5, 17, 9, 30, 15});
        host.DATAPROP = dataprop;
        mode(2);
    }
    void TearDown() override {
        clock_release();
        EngineTest::TearDown();
    }
    void mode(int32_t m) { MODE = MODEIN = m; }
    // Runs the initialisation as the first pass does (the run log open, no error pending) and
    // closes every unit afterwards, so that the files can be read.
    int32_t run() {
        EXPECT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        IER = 0;
        INIT(host);
        const int32_t ier = IER;
        io_close_all();
        return ier;
    }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }
    void touch(const std::string& name, const std::string& text = "x\n") const { write_file(file(name), text); }
    std::string log() const { return read_file(file("QUORBEX.TXT")); }

    HostArgsRecord host{};
    // One monthly series of 24 observations passed in the host's arrays.
    int16_t dataprop[QBX_DATAPROP_LEN] = {1, 12, 2020, 1, 24, 0, 0, 6};
};

// A previous call's results would otherwise become this call's: fitted values, model lines,
// simulated limits, per-input models, forecasts, stored models, the data and option files.
// Names outside the lists stay, and so does a rolling-origin file beyond the tenth origin.
TEST_F(FirstPass, DeletesTheWorkFilesOfEarlierCalls) {
    const std::vector<std::string> stale = {
        "FITTED.TXT",   "PASS2MOD.123", "SIPLIM.TXT",   "PW001.123",    "PW150.123",   "QB50PRO.123",
        "QUICKF.MOD",   "SPECIAL.MDL",  "DATAYOU.123",  "DATARET.123",  "FAST.DAT",    "STAGE1.123",
        "KILLFREE.KVP", "ROLL0001.TXT", "ROLL0010.SCA", "RECOVERY.TMP", "POOLCOEF.CSV"};
    const std::vector<std::string> kept = {"PW151.123",   "ROLL0011.TXT", "FITTED.CSX", "MYDATA.TXT",
                                           "CURRENT.INP", "ENGINE.KVP",   "FAST.DA"};
    for (const auto& n : stale) touch(n);
    for (const auto& n : kept) touch(n);
    ASSERT_EQ(run(), 0);
    for (const auto& n : stale) EXPECT_FALSE(exists(n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(exists(n)) << n;
}

// The work files of earlier calls, written out here independently of the code, in the order
// they are deleted; the list in the code must be this one, name for name.
constexpr std::string_view kDocumentedStaleFiles = R"(
"QB50PRO.123", "QB50PRO1.123", "QB50PRO2.123", "QB50RPT.123", "QBEXLITE.QBL", "QBEXLITE.FUT",
"QBEXLITE.HIS", "ACCFF.JPG", "ACT.JPG", "ACTFORE.JPG", "ACTOUT.JPG", "ACTRES.JPG",
"ADJUSTED.TXT", "ADJUSTED.XXX", "PREDOIT.TXT", "FUTURE.VAL", "TEMP.KVP", "BREAKIN.TXT",
"BYE.DPR", "PREFILT.TXT", "CONSTRA1.HTM", "CONSTRA2.HTM", "CURRENT.ASC", "CURRENT.SCA",
"DOPARCON.TXT", "SEASADJ.ASC", "DETAIL1.HTM", "DETAIL2.HTM", "SPARSE.DPR", "PARAMCON.TXT",
"DOTSAY.HTM", "SIMPROB.TXT", "CHANGVAR.RPT", "ENGINE.RUN", "EQUATION.TXT", "ERR.001",
"FAST.BAD", "FAST.SPA", "ITSOVER.001", "FINISHED.123", "FITFORE.JPG", "FORE.JPG",
"IDFBNDX.TXT", "INTRVENT.HTM", "KILLFREE.KVP", "KITCHSNK.LST", "QUORBEX.BAD", "MATRIX.FBA",
"MODIFIED.123", "MODIFIED.XXX", "OUTCAST.123", "OUTCAST.TXT", "MATRIX.DAT", "PASS2MOD.123",
"PASS2MOD.XXX", "FORECAST.CSV", "RES.JPG", "RESIDACF.CSV", "TEMP1.KVP", "RHS.TXT",
"RHSIDE.TXT", "SESAME.TXT", "FOREMUL.TXT", "SPECIAL.MOD", "STAGE1.123", "STAGE2.123",
"STAGE3.123", "STAGE4.123", "THETA.RPT", "TIME.KVP", "TIME.TXT", "TWOWAY.TXT", "ACTANDAD.TXT",
"VERBAL.TXT", "SEED.NEW", "PARAMIR.TXT", "RHSIDE.ADL", "SIMULATE.MOD", "REMODEL.KVP",
"TEMP001.PTH", "TEMP002.PTH", "TEMP003.PTH", "STAT.HTM", "EXCEPT.RPT", "MODEL.TXT",
"FINALRHS.123", "FINALRHS.TXT", "SIM.ASC", "RESIDACF.TXT", "NAMECHK1.TXT", "DETAILS.CLU",
"PSI.WGT", "TELVA.RPT", "WETHEFUG.TXT", "DETAILS.BAD", "DAY.TXT", "NAMECHK2.TXT",
"FINDSEAS.HTM", "FAST.001", "DETAILS.MUT", "FITRESID.123", "TEMP.PKZ", "TESTDAY.HTM",
"MYSTERY.ERR", "PREAID.XXX", "CHECK31.TXT", "TRIM.DAT", "ROBUST.TXT", "CURRENT1.ASC",
"DATARET.DPR", "DATAYOU.DPR", "EXPLICIT.MOD", "TEMP4.PTH", "TEMP5.PTH", "TEMP6.PTH", "1.DAT",
"MODELOUT.ASC", "TRIMMED.ASC", "QUICKF.MOD", "TEST.KVP", "FIRST.ASC", "NUMBINT.TXT",
"BOX-COX.TXT", "CROSSCOR.TXT", "MODELNOP.ASC", "BEGHIST.TXT", "DATAYOU.123", "DATARET.123",
"KVPSCR.W1", "KVPSCR.W2", "PWSTUFF.KVP", "BREAKOUT.TXT", "LASTOPEN.123", "STARTMOD.999",
"DATARET.RET", "DAILYSUM.24U", "DAILYSUM.48U", "DAILYSUM.24C", "DAILYSUM.48C", "FITTED.TXT",
"FAST.DAT", "MIX1.TXT", "MIX2.TXT", "MOD.601", "MOD.602", "DATARET.801", "DATARET.802",
"DATARET.803", "DATAYOU.801", "DATAYOU.802", "DATAYOU.803", "CANWE.TXT", "CANWE.XXX",
"RECOVER.TXT", "GROUPT.XXX", "OUTCAST.XXX", "SHORTMOD.TXT", "SIMFORE.TXT", "DETAILS.HW",
"QB50PRO.HW", "FITRESID.HW", "SORT.001", "TESTCON.TXT", "SIMULATE.RPT", "ADJUSTED.CLS",
"MODIFIED.CLS", "ENDHIST.TXT", "FAST.444", "FAST.555", "REGLIM.TXT", "BEGIN.TXT", "TMP.MAT",
"12345678.123", "MODEL.DAT", "SPARSE.TXT", "ENGINE.DEF", "KVP.RPT", "KVPA.RPT", "PMMLDAT.TXT",
"PMMLMOD.TXT", "HISTFORE.TXT", "STORE.PCH", "TOVALD.HTM", "SIMHIST.TXT", "TEMP.TXT", "SIG.TXT",
"DATAIN", "XTSESTIM", "WDD.OUT", "PI.WGT", "NOPEN.001", "NOPEN.002", "SPECIAL.MDL",
"CANWE.CSV", "EQUATION.CSV", "FITTED.CSV", "LARGENG.MAP", "CRITIQU1.CSV", "CRITIQU2.CSV",
"NOINT.TXT", "BOOK.TXT", "MINUS.TXT", "ECM.TXT", "DATARET.601", "DATAYOU.601", "SIPLIM.TXT",
"RECOVERY.ASC", "RECOVERY.TMP"
)";

TEST(StaleWorkFiles, TheListHoldsPlainNamesOnce) {
    std::set<std::string_view> seen;
    for (std::string_view n : STALE_WORK_FILES) {
        EXPECT_TRUE(plain_file_name(n)) << n;
        EXPECT_LE(n.size(), 12u) << n;
        EXPECT_TRUE(seen.insert(n).second) << n << " twice";
    }
    std::vector<std::string_view> documented;
    for (std::size_t at = kDocumentedStaleFiles.find('"'); at != std::string_view::npos;) {
        const std::size_t end = kDocumentedStaleFiles.find('"', at + 1);
        documented.push_back(kDocumentedStaleFiles.substr(at + 1, end - at - 1));
        at = kDocumentedStaleFiles.find('"', end + 1);
    }
    ASSERT_EQ(documented.size(), 208u);
    EXPECT_EQ(std::vector<std::string_view>(STALE_WORK_FILES.begin(), STALE_WORK_FILES.end()), documented);
}

// When the host passes no observations, "FAST.DAT" is the call's input and is kept as the
// host wrote it; with observations in the arrays it is a leftover and goes.
TEST_F(FirstPass, TheHostsDataFileIsKeptWhenNoObservationsArePassed) {
    const std::string data = "  24   1  12 2020   1\n0\nSALES\n";
    for (int16_t nob : {int16_t{0}, int16_t{24}}) {
        SCOPED_TRACE(nob);
        dataprop[4] = nob;
        touch("FAST.DAT", data);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(exists("FAST.DAT"), nob == 0);
        if (nob == 0) {
            EXPECT_EQ(read_file(file("FAST.DAT")), data);
        }
    }
}

// The call history: one record per call (counter, seconds after midnight); the history as
// it was goes to "MEMOLD.TXT". An empty history counts from 1; a record that is not two whole
// numbers ends what is carried over; the counter does not run past the largest integer.
TEST_F(FirstPass, CallHistory) {
    struct Case {
        const char* name;
        const char* mem;  // nullptr: no "MEM.TXT"
        std::vector<long> counters;  // the counters "MEM.TXT" holds afterwards
    } cases[] = {
        {"first call", nullptr, {1}},
        {"three calls before", " 1 100\n 2 200\n 3 300\n", {1, 2, 3, 4}},
        {"empty history", "", {1}},
        {"an unreadable record", " 5 100\n 6 200\n six 300\n 9 400\n", {5, 6, 7}},
        {"the largest counter", " 2147483647 100\n", {INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file("MEM.TXT"));
        fs::remove(file("MEMOLD.TXT"));
        if (c.mem) touch("MEM.TXT", c.mem);
        ASSERT_EQ(run(), 0);
        const auto mem = records_of(file("MEM.TXT"));
        ASSERT_EQ(mem.size(), c.counters.size());
        for (std::size_t i = 0; i < mem.size(); ++i) EXPECT_EQ(history_record(mem[i]).first, c.counters[i]);
        EXPECT_EQ(history_record(mem.back()).second, kSeconds);
        EXPECT_EQ(exists("MEMOLD.TXT"), c.mem != nullptr);
    }
    // "MEMOLD.TXT" holds the three records of the history before the call.
    touch("MEM.TXT", " 1 100\n 2 200\n 3 300\n");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(records_of(file("MEMOLD.TXT")), (std::vector<std::string>{" 1 100", " 2 200", " 3 300"}));
    EXPECT_EQ(records_of(file("MEM.TXT")).size(), 4u);
}

// Calls that follow each other only append to the two files (the records before stay byte for
// byte, so the cost does not grow with the history); files in any other state are rewritten
// in full (each record as the engine writes it, " 1 100"). Either way "MEMOLD.TXT" is the
// history before the call.
TEST_F(FirstPass, CallHistoryOfCallsThatFollowEachOther) {
    struct Case {
        const char* what;
        const char* mem;
        const char* memold;  // nullptr: none
        bool appended;       // the records are kept as written (else rewritten)
        long next;           // the counter of this call
    } cases[] = {
        {"as the last call left them", " 1  100\n 2  200\n 3  300\n", " 1  100\n 2  200\n", true, 4},
        {"after the first record", " 7  100\n", "", true, 8},
        {"no earlier copy", " 1  100\n 2  200\n", nullptr, false, 3},
        {"a copy of another history", " 1  100\n 2  200\n 3  300\n", " 1  100\n 9  200\n", false, 4},
        {"a copy as long as the history", " 1  100\n 2  200\n", " 1  100\n 2  200\n", false, 3},
        {"an unreadable last record", " 1  100\n 2  200\n three 300\n", " 1  100\n 2  200\n", false, 3},
        {"no line end after the last record", " 1  100\n 2  200", " 1  100\n", false, 3},
        {"a copy alike only in size and last record", " 1  100\n 2  200\n 3  300\n", " 8  100\n 2  200\n", false, 4},
        {"an unreadable record before the last", " 1  100\n x  200\n 3  300\n", " 1  100\n x  200\n", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file("MEMOLD.TXT"));
        touch("MEM.TXT", c.mem);
        if (c.memold) touch("MEMOLD.TXT", c.memold);
        ASSERT_EQ(run(), 0);
        const auto mem = records_of(file("MEM.TXT"));
        ASSERT_FALSE(mem.empty());
        EXPECT_EQ(history_record(mem.back()), std::make_pair(c.next, static_cast<long>(kSeconds)));
        std::istringstream old_history(c.mem);
        std::vector<std::string> old;
        for (std::string line; std::getline(old_history, line);) old.push_back(line);
        EXPECT_EQ(records_of(file("MEMOLD.TXT")), old);
        const std::string text = read_file(file("MEM.TXT"));
        if (c.appended) {
            EXPECT_EQ(read_file(file("MEMOLD.TXT")), c.mem);
            EXPECT_EQ(text.substr(0, std::string(c.mem).size()), c.mem);
        } else {
            EXPECT_EQ(text.substr(0, 7), " 1 100\n");
        }
    }
    // Fifty calls: each one record more in both files.
    fs::remove(file("MEM.TXT"));
    fs::remove(file("MEMOLD.TXT"));
    for (int call = 1; call <= 50; ++call) ASSERT_EQ(run(), 0);
    const auto mem = records_of(file("MEM.TXT"));
    ASSERT_EQ(mem.size(), 50u);
    EXPECT_EQ(history_record(mem.back()).first, 50);
    EXPECT_EQ(records_of(file("MEMOLD.TXT")), std::vector<std::string>(mem.begin(), mem.end() - 1));
}

// The seed from "SEED.KVP" is used as it stands and no "SEED.SFA" is written; the clock seed
// is (minute x second) / hour + second + 7653 in integer arithmetic (at hour 0 the division is
// left out) and is kept in "SEED.SFA". The run-log line carries the seed in columns 40-49.
TEST_F(FirstPass, RandomSeed) {
    struct Case {
        const char* name;
        const char* seed_file;  // nullptr: none
        ClockTime at;
        int32_t seed;
        const char* text;
    } cases[] = {
        {"seed file", "12345\n", {2024, 5, 17, 9, 30, 15}, 12345, "USER READS SEED DROM SEED.KVP "},
        {"negative seed", " -7 99\n", {2024, 5, 17, 9, 30, 15}, -7, "USER READS SEED DROM SEED.KVP "},
        {"clock at 00:10:20", nullptr, {2024, 5, 17, 0, 10, 20}, 7873, "USER DRAWS SEED RANDOMLY "},
        {"clock at 02:10:20", nullptr, {2024, 5, 17, 2, 10, 20}, 7773, "USER DRAWS SEED RANDOMLY "},
        {"clock at 03:10:20", nullptr, {2024, 5, 17, 3, 10, 20}, 7739, "USER DRAWS SEED RANDOMLY "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file("SEED.KVP"));
        fs::remove(file("SEED.SFA"));
        fs::remove(file("QUORBEX.TXT"));
        if (c.seed_file) touch("SEED.KVP", c.seed_file);
        clock_fix(c.at);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(RUNCTL.ISEED, c.seed);
        std::string line = c.text;
        line.resize(39, ' ');
        char digits[16];
        std::snprintf(digits, sizeof digits, "%10d", c.seed);
        line += digits;
        line.resize(60, ' ');
        EXPECT_NE(log().find(line + "\n"), std::string::npos) << log();
        EXPECT_EQ(exists("SEED.SFA"), c.seed_file == nullptr);
        if (!c.seed_file) {
            EXPECT_EQ(std::stol(read_file(file("SEED.SFA"))), c.seed);
            EXPECT_EQ(clock_seed_of(c.at.hour, c.at.minute, c.at.second), c.seed);
        }
    }
}

// A seed file that does not hold a whole number cannot give the repeatable run it asks for:
// the call stops with 2408 instead of drawing a seed from the clock.
TEST_F(FirstPass, SeedFileWithoutAWholeNumber) {
    for (const char* text : {"", "abc\n", "1.5\n", "99999999999\n"}) {
        SCOPED_TRACE(text);
        touch("SEED.KVP", text);
        fs::remove(file("SEED.SFA"));
        EXPECT_EQ(run(), ERR_SEED_FILE);
        EXPECT_FALSE(exists("SEED.SFA"));
        EXPECT_NE(log().find(" SEED.KVP DOES NOT HOLD A WHOLE-NUMBER SEED"), std::string::npos);
        EXPECT_EQ(msg_text(ERR_SEED_FILE).value_or(""), "SEED.KVP DOES NOT HOLD A WHOLE-NUMBER SEED");
        EXPECT_EQ(RUNCTL.ISEED, 0.0);
    }
}

// "ENGINE.GO" becomes the settings file: its first 45 records, each cut to 120 characters and
// without trailing blanks. With fewer the call stops with 2202, "ENGINE.KVP" stays as it was
// (no part of the host's file becomes a settings file) and nothing after the copy is done (no
// deletions, no seed, no tables but the message table the error report needs).
TEST_F(FirstPass, SettingsFileFromEngineGo) {
    auto go = [](int n) {
        std::string text;
        for (int i = 1; i <= n; ++i) text += "LINE " + std::to_string(i) + std::string(i % 3, ' ') + "\n";
        return text;
    };
    struct Case {
        int records;
        int32_t ier;
        std::size_t copied;
    } cases[] = {{45, 0, 45}, {60, 0, 45}, {44, ERR_ENGINE_GO, 0}, {0, ERR_ENGINE_GO, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        reset_all_records();
        io_set_workdir(dir.path());
        mode(2);
        touch("ENGINE.GO", go(c.records));
        touch("ENGINE.KVP", "AN EARLIER SETTINGS FILE\n");
        touch("FITTED.TXT");
        fs::remove(file("SEED.SFA"));
        EXPECT_EQ(run(), c.ier);
        const auto kvp = records_of(file("ENGINE.KVP"));
        if (c.copied > 0) {
            ASSERT_EQ(kvp.size(), c.copied);
            for (std::size_t i = 0; i < kvp.size(); ++i) EXPECT_EQ(kvp[i], "LINE " + std::to_string(i + 1));
        } else {
            EXPECT_EQ(kvp, std::vector<std::string>{"AN EARLIER SETTINGS FILE"});
        }
        const bool whole = c.ier == 0;
        EXPECT_EQ(exists("FITTED.TXT"), !whole);
        EXPECT_EQ(exists("SEED.SFA"), whole);
        EXPECT_EQ(NOTETAB(1).len_trim() > 0, whole);
        EXPECT_EQ(msg_text(ERR_ENGINE_GO).value_or(""), "PROBLEMS WITH ENGINE.KVP");
    }
    // A record longer than 120 characters is cut.
    touch("ENGINE.GO", std::string(150, 'A') + "\n" + go(44));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(records_of(file("ENGINE.KVP")).front(), std::string(120, 'A'));
}

// What the call starts modelling from, whatever an earlier call or the pass start left.
TEST_F(FirstPass, PresetsOfTheSharedRecords) {
    IMMODEL.IM_NF(1, 3) = 2;
    IMMODEL.IM_LAG(51, 150) = 12;
    IMMODEL.IM_PAR(7, 2) = 0.5;
    IMMODEL.IM_LEAD(4) = 3;
    IMMODEL.IM_PWR(1, 2) = 5.0;
    IMMODEL.IM_PWR(2, 2) = 5.0;
    IPMODEL.IP_CONST(9) = 3.0;
    IPMODEL.IP_PWR(9, 1) = 0.0;
    DATSET.NSERIE = 7;
    DATSET.NOB = 30;
    DATSET.SERNAM(1) = "ZZZZ";
    DATSET.ITYPE(150) = 2;
    DATSET.CURNAM = "OLD";
    DATSET.LCURNM = 3;
    RUNCTL.MAXOUT = 9;
    RUNCTL.IDEFRUN = 1;
    RUNCTL.IPRSIM = 1;
    RUNCTL.ALAMB(1) = 0.5;
    NDROPD = 4;
    IAAPTR = 13;
    ESTSKIP = 1;
    IPRESET = 11;
    TSAYRES.GLSFLAG = 1;
    TSAYRES.WEIGHT(10000) = 2.0;
    RSQOUT.R = 0.9;
    UNITS.IUSED(40) = 1;
    ROLLSET.IARRAY = 1;
    PWNAME(1) = "PW001.123";
    WFNAME(1) = "FAST.DAT";
    ISNUC = 3;
    FUTVAL.NEXTRA = 2;
    TOURNEY.IWIN = 4;
    RUNCTL.IEARLY = 1;
    SEASDUM.NSEAS = 2;
    LEADSET.AICVAL = 7.5;
    RSQOUT.IDFRES = 30;
    ISEASM = 1;
    mode(5);
    ASSERT_EQ(run(), 0);

    struct Check {
        const char* what;
        double got, want;
    } checks[] = {
        {"IM_NF(1,3)", double(IMMODEL.IM_NF(1, 3)), 0},
        {"IM_LAG(51,150)", double(IMMODEL.IM_LAG(51, 150)), 0},
        {"IM_PAR(7,2)", IMMODEL.IM_PAR(7, 2), 0},
        {"IM_LEAD(4)", double(IMMODEL.IM_LEAD(4)), 0},
        {"IM_PWR(150,1)", IMMODEL.IM_PWR(150, 1), 1.0},
        {"IM_PWR(1,2): slot 1's offset", IMMODEL.IM_PWR(1, 2), 0.0},
        {"IM_PWR(2,2): the other offsets", IMMODEL.IM_PWR(2, 2), 1.0},
        {"IP_CONST(9)", IPMODEL.IP_CONST(9), 0},
        {"IP_PWR(9,1)", IPMODEL.IP_PWR(9, 1), 1.0},
        {"NSERIE", double(DATSET.NSERIE), 1},
        {"NOB", double(DATSET.NOB), 0},
        {"ITYPE(150)", double(DATSET.ITYPE(150)), 0},
        {"LCURNM", double(DATSET.LCURNM), 0},
        {"MODE", double(MODE), 4},
        {"MODEIN", double(MODEIN), 5},
        {"MAXOUT", double(RUNCTL.MAXOUT), 0},
        {"IEST2", double(RUNCTL.IEST2), 1},
        {"ALAMB(1)", RUNCTL.ALAMB(1), 1.0},
        {"IDEFRUN", double(RUNCTL.IDEFRUN), 0},
        {"report group flag IPRTA", double(RUNCTL.IPRTA), 1},
        {"report switch IPRFO1", double(RUNCTL.IPRFO1), 1},
        {"simulation tables IPRSIM", double(RUNCTL.IPRSIM), 0},
        {"settings report", double(RUNCTL.settings_report), 0},
        {"NDROPD", double(NDROPD), 0},
        {"IAAPTR", double(IAAPTR), 0},
        {"ESTSKIP", double(ESTSKIP), 0},
        {"IPRESET", double(IPRESET), 0},
        {"CIBOUND", CIBOUND, 0.98},
        {"SIMCAST", double(SIMSET.simulated()), 1},
        {"GLSFLAG", double(TSAYRES.GLSFLAG), 0},
        {"WEIGHT(10000)", TSAYRES.WEIGHT(10000), 1.0},
        {"R", RSQOUT.R, 0.0},
        {"ISTAGE", double(ISTAGE), 1},
        {"NSECT", double(RPTPAGE.NSECT), 1},
        {"IREPU", double(RPTPAGE.IREPU), 14},
        {"IUSED(40)", double(UNITS.IUSED(40)), 0},
        {"IARRAY", double(ROLLSET.IARRAY), 0},
        {"MAXLAG without a periodicity", double(MAXLAG), 12},
        {"work-file unit 5", double(WFUNIT(5)), 56},
        {"work-file unit 10", double(WFUNIT(10)), 50},
        {"ISNUC", double(ISNUC), 0},
        {"NEXTRA", double(FUTVAL.NEXTRA), 0},
        {"winning candidate", double(TOURNEY.IWIN), 0},
        {"early search of a candidate", double(RUNCTL.IEARLY), 0},
        {"NSEAS", double(SEASDUM.NSEAS), 0},
        {"lead criterion", LEADSET.AICVAL, 0.0},
        {"IDFRES", double(RSQOUT.IDFRES), 0},
        {"ISEASM", double(ISEASM), 0},
    };
    for (const Check& c : checks) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(DATSET.SERNAM(1).trim().empty());
    EXPECT_TRUE(DATSET.CURNAM.trim().empty());
    EXPECT_TRUE(PWNAME(1).trim().empty());
    EXPECT_TRUE(WFNAME(1).trim().empty());
    EXPECT_EQ(WFEXT.str(), "123");
    EXPECT_EQ(RPTPAGE.RPTFILE.trim(), "DETAILS.HTM");
    EXPECT_EQ(VERSTAMP.str(), "     VERSION: 10/30/2017 12:10");
    // The tables: messages, notes.
    EXPECT_EQ(msg_text(0).value_or(""), "QUORBEX FINISHED CLEAN AND GREEN !");
    EXPECT_GT(NOTETAB(16).len_trim(), 0u);
}

// The maximum lag of transfer-function identification: from the periodicity, or the whole
// number of "MAXLAG.KVP" whatever the periodicity, when it lies in 0 to 50 (a factor holds
// lags 0 to 50); otherwise the preset stays and the run log says why.
TEST_F(FirstPass, MaximumLag) {
    struct Case {
        int32_t periodicity;
        const char* file;  // nullptr: no "MAXLAG.KVP"
        int32_t maxlag;
        const char* log;   // the run-log line, or nullptr
    } cases[] = {{1, nullptr, 3, nullptr},  {12, nullptr, 3, nullptr}, {4, nullptr, 4, nullptr},
                 {52, nullptr, 12, nullptr}, {7, nullptr, 12, nullptr}, {4, "6\n", 6, nullptr},
                 {52, "6\n", 6, nullptr},    {12, "0\n", 0, nullptr},   {12, "50\n", 50, nullptr},
                 {12, "six\n", 3, " NO NUMBER IN MAXLAG.KVP : THE DEFAULT IS KEPT"},
                 {12, "51\n", 3, " MAXLAG.KVP OUT OF RANGE 0 TO 50 : THE DEFAULT IS KEPT"},
                 {4, "-1\n", 4, " MAXLAG.KVP OUT OF RANGE 0 TO 50 : THE DEFAULT IS KEPT"},
                 {52, "2147483647\n", 12, " MAXLAG.KVP OUT OF RANGE 0 TO 50 : THE DEFAULT IS KEPT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.periodicity) + " with " + (c.file ? c.file : "no MAXLAG.KVP"));
        fs::remove(file("MAXLAG.KVP"));
        if (c.file) touch("MAXLAG.KVP", c.file);
        DATSET.IPERD = c.periodicity;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(MAXLAG, c.maxlag);
        EXPECT_EQ(ITRIGGER(SW_MAXLAG), c.file ? 1 : 0);
        const std::string text = log();
        EXPECT_EQ(text.find("MAXLAG.KVP") != std::string::npos, c.log != nullptr) << text;
        if (c.log) {
            EXPECT_NE(text.find(std::string(c.log) + "\n"), std::string::npos) << text;
        }
    }
}

// The host's parameter file is noted in the run log, not on the host's standard error.
TEST_F(FirstPass, ParameterFileOfTheHostIsNotedInTheRunLog) {
    touch("ZANTHORP.KVP");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(log().find(" ZANTHORP.KVP EXSTS \n"), std::string::npos) << log();
}

// The flags and files that follow from what the host left in the directory.
TEST_F(FirstPass, FileDrivenRules) {
    // "ARRAY.API" as an earlier call left it: stamped as the engine's copy, and that copy
    // written over by the host.
    enum class Stamp { None, Engine, RewrittenByHost };
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<std::string> before;
        std::vector<std::string> present, absent;
        int32_t array_flag;  // ROLLSET.IARRAY and switch 2 afterwards
        int16_t observations = 24;  // DATAPROP(5) of the host
        Stamp stamp = Stamp::None;
        const char* logged = nullptr;  // a run-log line
    } cases[] = {
        {"parameter marker", 2, {}, {"ZANTHORP.000"}, {}, 0},
        {"parameter file of the host", 2, {"ZANTHORP.KVP"}, {"ZANTHORP.KVP"}, {"ZANTHORP.000"}, 0},
        {"pooled table kept for a pooling run", 2, {"POOL.KVP", "POOLCOEF.CSV"}, {"POOLCOEF.CSV"}, {}, 0},
        {"switches the settings file replaces", 2,
         {"ENGINE.GO", "CONVERGE.KVP", "STEPUPDE.KVP", "NOARIMA.KVP", "NOTREND.KVP"},
         {"ENGINE.KVP"}, {"CONVERGE.KVP", "STEPUPDE.KVP", "NOARIMA.KVP", "NOTREND.KVP"}, 0},
        {"switches without a settings file", 2, {"CONVERGE.KVP", "NOTREND.KVP"},
         {"CONVERGE.KVP", "NOTREND.KVP"}, {}, 0},
        {"backups", 2, {"OTHER.MDL", "QBEXLITE.DYN", "CURRENT.INP"},
         {"OTHER.BUP", "QBEXLITE.KVP", "LAST.INP"}, {}, 0},
        {"lite settings gone in mode 3", 3, {"QBEXLITE.KVP"}, {}, {"QBEXLITE.KVP"}, 0},
        {"lite settings stay in mode 4", 4, {"QBEXLITE.KVP"}, {"QBEXLITE.KVP"}, {}, 0},
        {"rolling review drops the start model", 2, {"ROLLING.KVP", "STARTMOD.123"}, {}, {"STARTMOD.123"}, 0},
        {"array file read in mode 1", 1, {"ARRAY.API"}, {"ARRAY.API"}, {}, 1, 0},
        {"lower-case array file in mode 0", 0, {"array.api"}, {"array.api"}, {}, 1, 0},
        // A host that passes observations uses its arrays; the file stays.
        {"array file beside observations", 0, {"ARRAY.API"}, {"ARRAY.API"}, {}, 0},
        {"array file removed in mode 2", 2, {"ARRAY.API"}, {}, {"ARRAY.API"}, 0},
        // The copy is stamped: a later call does not read it as its host's file.
        {"array file from ARRAY.APP", 2, {"ARRAY.APP"}, {"ARRAY.API", "ARRAYAPI.ENG"}, {"ARRAY.APP"}, 1},
        {"array file from ARRAY.APP in mode 0", 0, {"ARRAY.APP"}, {"ARRAY.API", "ARRAYAPI.ENG"}, {"ARRAY.APP"}, 1, 0},
        {"an earlier call's array file", 0, {"ARRAY.API"}, {"ARRAY.API", "ARRAYAPI.ENG"}, {}, 0, 0, Stamp::Engine,
         " ARRAY.API WAS WRITTEN BY AN EARLIER CALL: NOT READ"},
        {"an earlier call's array file rewritten by the host", 0, {"ARRAY.API"}, {"ARRAY.API"}, {"ARRAYAPI.ENG"}, 1, 0,
         Stamp::RewrittenByHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir d;
        reset_all_records();
        io_set_workdir(d.path());
        mode(c.mode);
        dataprop[4] = c.observations;
        for (const auto& n : c.before)
            write_file(d.file(n), n == "ENGINE.GO" ? std::string(45, '\n') : std::string("1\n"));
        if (c.stamp != Stamp::None) mark_engine_array_file();
        if (c.stamp == Stamp::RewrittenByHost) write_file(d.file("ARRAY.API"), "2\n");
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        INIT(host);
        EXPECT_EQ(IER, 0);
        io_close_all();
        for (const auto& n : c.present) EXPECT_TRUE(fs::exists(d.file(n))) << n;
        for (const auto& n : c.absent) EXPECT_FALSE(fs::exists(d.file(n))) << n;
        EXPECT_EQ(ROLLSET.IARRAY, c.array_flag);
        EXPECT_EQ(ITRIGGER(SW_ARRAY_API), c.array_flag);
        if (c.logged) {
            EXPECT_NE(read_file(d.file("QUORBEX.TXT")).find(c.logged), std::string::npos);
        }
    }
    // A first pass that runs again in the same call (a restart) finds the call's own copy of
    // "ARRAY.APP" stamped: it keeps the stamp, and does not take the copy for an earlier call's.
    {
        testing::TempDir d;
        reset_all_records();
        io_set_workdir(d.path());
        mode(0);
        dataprop[4] = 0;
        write_file(d.file("ARRAY.APP"), "1\n");
        for (int pass = 1; pass <= 2; ++pass) {
            ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
            INIT(host);
            io_close_all();
            EXPECT_EQ(ROLLSET.IARRAY, 1) << pass;
            EXPECT_TRUE(engine_array_file_left()) << pass;
        }
        EXPECT_EQ(read_file(d.file("QUORBEX.TXT")).find("EARLIER CALL"), std::string::npos);
    }
    // When "ARRAY.APP" cannot be copied (a directory stands in the way of "ARRAY.API"), the
    // host's file stays and the array road is not taken.
    {
        testing::TempDir d;
        reset_all_records();
        io_set_workdir(d.path());
        mode(2);
        write_file(d.file("ARRAY.APP"), "1\n");
        fs::create_directory(d.file("ARRAY.API"));
        write_file(d.file("ARRAY.API") + "/KEEP", "1\n");  // not empty: no deletion removes it
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        INIT(host);
        io_close_all();
        EXPECT_TRUE(fs::exists(d.file("ARRAY.APP")));
        EXPECT_EQ(ROLLSET.IARRAY, 0);
        EXPECT_EQ(ITRIGGER(SW_ARRAY_API), 0);
        EXPECT_NE(read_file(d.file("QUORBEX.TXT")).find(" ARRAY.APP COULD NOT BE COPIED"), std::string::npos);
    }
    // The same when an "ARRAY.API" of an earlier call may not be written: the copy fails and
    // the host's file is not lost for the stale one.
    {
        testing::TempDir d;
        testing::open_to_all(d.path());
        reset_all_records();
        io_set_workdir(d.path());
        mode(1);
        write_file(d.file("ARRAY.APP"), "new\n");
        write_file(d.file("ARRAY.API"), "old\n");
        fs::permissions(d.file("ARRAY.APP"), fs::perms::all);
        fs::permissions(d.file("ARRAY.API"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_TRUE(testing::run_unprivileged([&] {
            ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
            INIT(host);
            // A read-only file is never replaced: the copy's open refuses it as a file not written.
            EXPECT_EQ(IER, ERR_FILE_NOT_WRITTEN);
            io_close_all();
            EXPECT_TRUE(fs::exists(d.file("ARRAY.APP")));
            EXPECT_NE(read_file(d.file("QUORBEX.TXT")).find(" ARRAY.APP COULD NOT BE COPIED"), std::string::npos);
        }));
        EXPECT_EQ(read_file(d.file("ARRAY.APP")), "new\n");
    }
    // The copies are the files as they were; "LAST.INP" is the run description of this call.
    reset_all_records();
    io_set_workdir(dir.path());
    mode(2);
    touch("OTHER.MDL", "MODEL A\nMODEL B\n");
    touch("CURRENT.INP", "RUN OF FRIDAY\n");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(read_file(file("OTHER.BUP")), "MODEL A\nMODEL B\n");
    EXPECT_EQ(read_file(file("LAST.INP")), "RUN OF FRIDAY\n");
    EXPECT_EQ(ISWISS, 0);
    touch("SWISS.KVP");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(ISWISS, 1);
}

// With the early-signal switch in modes 4 and above, the outputs named after the source file
// that "LAST.INP" names are deleted (its last four characters replaced by each extension),
// then "LAST.INP" becomes this call's run description. A name with no stem, or one that
// leaves the working directory, deletes nothing.
TEST_F(FirstPass, OutputsOfThePreviousEarlySignalRun) {
    const std::vector<std::string> ext = {".HTM", ".EQU", ".RHS", ".PRO", ".CSV", ".XML", ".MOD"};
    struct Case {
        const char* name;
        int32_t mode;
        std::string last;    // first record of "LAST.INP"
        std::string stem;    // files stem + ext are made before the call
        bool deleted;
    } cases[] = {
        {"mode 4", 4, "SALES.INP", "SALES", true},
        {"mode 3", 3, "SALES.INP", "SALES", false},
        {"a long name, not cut to 12 characters", 5, "LONGSERIESNAME.INP", "LONGSERIESNAME", true},
        {"a name without a stem", 4, ".INP", "", false},
        {"a name that leaves the directory", 4, "../SALES.INP", "SALES", false},
    };
    testing::TempDir outside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir d;
        const fs::path work = fs::path(d.path()) / "work";
        fs::create_directory(work);
        reset_all_records();
        io_set_workdir(work.string());
        mode(c.mode);
        write_file((work / "SIG.KVP").string(), "1\n");
        write_file((work / "LAST.INP").string(), c.last + "\n");
        write_file((work / "CURRENT.INP").string(), "THIS RUN\n");
        for (const auto& e : ext) {
            write_file((work / (c.stem + e)).string(), "old\n");
            write_file(d.file(c.stem + e), "outside\n");
        }
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        INIT(host);
        EXPECT_EQ(IER, 0);
        io_close_all();
        for (const auto& e : ext) {
            EXPECT_EQ(fs::exists(work / (c.stem + e)), !c.deleted) << c.stem + e;
            EXPECT_TRUE(fs::exists(d.file(c.stem + e))) << "outside " << c.stem + e;
        }
        EXPECT_EQ(read_file((work / "LAST.INP").string()), "THIS RUN\n");
    }
}

// The host's critical-value request and the elasticity base through the call start and the
// first pass. The current build deletes "LIMITVAL.KVP" at the call start (unless
// "LIMITDBM.KVP" keeps it) and touches no elasticity file. The earlier build keeps it there
// and copies it to "LIMITVAL.XXX" in every mode but 2 and 3, which delete it; a copy an
// earlier call left goes first; "ELAST.PRO" goes without "ELASTIC.KVP".
TEST_F(FirstPass, CriticalValueRequestAndElasticityBaseByBuild) {
    struct Case {
        const char* what;
        bool earlier;
        int16_t mode;
        std::vector<std::string> before, present, absent;
    } cases[] = {
        {"request deleted at the call start", false, 1, {"LIMITVAL.KVP", "ELAST.PRO"}, {"ELAST.PRO"},
         {"LIMITVAL.KVP", "LIMITVAL.XXX"}},
        {"request kept beside its table", false, 1, {"LIMITVAL.KVP", "LIMITDBM.KVP"}, {"LIMITVAL.KVP"},
         {"LIMITVAL.XXX"}},
        {"request copied in mode 1", true, 1, {"LIMITVAL.KVP"}, {"LIMITVAL.KVP", "LIMITVAL.XXX"}, {}},
        {"request copied in mode 4", true, 4, {"LIMITVAL.KVP"}, {"LIMITVAL.KVP", "LIMITVAL.XXX"}, {}},
        {"request deleted in mode 2", true, 2, {"LIMITVAL.KVP"}, {}, {"LIMITVAL.KVP", "LIMITVAL.XXX"}},
        {"request deleted in mode 3", true, 3, {"LIMITVAL.KVP"}, {}, {"LIMITVAL.KVP", "LIMITVAL.XXX"}},
        {"an earlier call's copy goes", true, 1, {"LIMITVAL.XXX"}, {}, {"LIMITVAL.XXX"}},
        {"an earlier call's copy goes in mode 2", true, 2, {"LIMITVAL.XXX"}, {}, {"LIMITVAL.XXX"}},
        {"base dropped without the switch", true, 1, {"ELAST.PRO"}, {}, {"ELAST.PRO"}},
        {"base kept with the switch", true, 1, {"ELAST.PRO", "ELASTIC.KVP"}, {"ELAST.PRO"}, {}},
    };
    for (const Case& c : cases) {
        if (c.earlier != kEarlierBuild) continue;
        SCOPED_TRACE(c.what);
        testing::TempDir d;
        reset_all_records();
        io_set_workdir(d.path());
        testing::HostCall call;
        call.mode = c.mode;
        call.bind(HOSTARGS);
        for (const auto& n : c.before) write_file(d.file(n), n == "LIMITVAL.XXX" ? "90\n1\n" : "95\n150\n");
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
        call_start();
        INIT(HOSTARGS);
        EXPECT_EQ(IER, 0);
        io_close_all();
        for (const auto& n : c.present) EXPECT_TRUE(fs::exists(d.file(n))) << n;
        for (const auto& n : c.absent) EXPECT_FALSE(fs::exists(d.file(n))) << n;
        if (fs::exists(d.file("LIMITVAL.XXX"))) {
            EXPECT_EQ(read_file(d.file("LIMITVAL.XXX")), "95\n150\n");
        }
    }
}

// A file step that fails does not stop the later steps, and its code is what the entry point
// finds afterwards, although later opens succeed.
TEST_F(FirstPass, AFailedFileStepIsReportedAfterTheOtherSteps) {
    touch("MEM.TXT", " 1 100\n");
    fs::create_directory(file("MEMOLD.TXT"));
    touch("FITTED.TXT");
    EXPECT_EQ(run(), 2415);  // the copy to a directory cannot create its file
    EXPECT_FALSE(exists("FITTED.TXT"));
    EXPECT_TRUE(exists("SEED.SFA"));
    EXPECT_EQ(read_file(file("MEM.TXT")), " 1 100\n");  // the history is not lost
}

// The 1% bounds of the Durbin-Watson test, compared value by value with the table they were
// generated from (n, k, dL, dU), and held as single-precision values.
TEST_F(FirstPass, DurbinWatsonBounds) {
    ASSERT_EQ(run(), 0);
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/dwtab-1pct.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "n,k,dL,dU");
    int rows = 0;
    std::set<int32_t> sizes;
    while (std::getline(in, line)) {
        int n = 0, k = 0;
        float lo = 0, up = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%f,%f", &n, &k, &lo, &up), 4) << line;
        const int32_t i = dw_size_row(n);
        ASSERT_GE(i, 1) << n;
        sizes.insert(i);
        EXPECT_EQ(DWTAB.DL(i, k), static_cast<double>(lo)) << line;
        EXPECT_EQ(DWTAB.DU(i, k), static_cast<double>(up)) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 190);
    EXPECT_EQ(sizes.size(), 38u);
    // Spot values: n = 15, k = 1; n = 40, k = 5; n = 100, k = 3; and their rows.
    EXPECT_EQ(DWTAB.DL(1, 1), 0.8100000023841858);
    EXPECT_EQ(DWTAB.DU(1, 1), static_cast<double>(1.07f));
    EXPECT_EQ(dw_size_row(40), 26);
    EXPECT_EQ(DWTAB.DL(26, 5), static_cast<double>(1.05f));
    EXPECT_EQ(DWTAB.DU(26, 5), static_cast<double>(1.58f));
    EXPECT_EQ(dw_size_row(100), 38);
    EXPECT_EQ(DWTAB.DL(38, 3), static_cast<double>(1.48f));
    EXPECT_EQ(DWTAB.DU(38, 3), static_cast<double>(1.60f));
    for (int32_t n : {14, 41, 44, 46, 101, 0, -5}) EXPECT_EQ(dw_size_row(n), 0) << n;
}

}  // namespace
}  // namespace qbx
