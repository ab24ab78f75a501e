// The result copies and work-file clean-up of the results step, each run on its own in a fresh
// working directory: the input-model files of the series list, the output's model copy and
// residual file, and the deletion lists of the set-up, "QUILDERN.KVP", "TWEXO.KVP" and MUTE.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/result_housekeeping.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

class ResultHousekeeping : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        output("SALES", 2);
        open_log();
    }
    void output(const std::string& name, int32_t mode) {
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = name;
        DATSET.CURNAM = name;
        DATSET.LCURNM = static_cast<int32_t>(name.size() > 8 && mode == 0 ? 8 : name.size());
        MODE = MODEIN = mode;
    }
    void open_log() {
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
    }
    // The run log so far (the log stays open for the next case).
    std::string log() {
        io_close(17, false);
        const std::string text = read_file(file("QUORBEX.TXT"));
        io_open(17, "QUORBEX.TXT");
        return text;
    }
    void touch(const std::string& name) { write_file(file(name), "old\n"); }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }
    void clear_directory() {
        io_close_all();
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        open_log();
    }
};

// A series list as the data export writes it: three records, the count, seven records, the
// names; COUNT_RECORD replaces the count record, and no count record at all when it is null.
std::string series_list(const char* count_record, const std::vector<std::string>& names) {
    std::string s = "0\n2\n0\n";
    if (count_record == nullptr) return s;
    s += std::string(count_record) + "\n12\n1949\n1\n144\n0\n0\n12\n";
    for (const std::string& n : names) s += n + "\n";
    return s;
}

// The series list names the series whose input-model files go: a name that begins with
// VEZEDI is passed over, a file open on a unit is closed there with delete, and only the
// first 14 characters of a name make its files. A list that is missing or whose count or a
// name cannot be read stops the deletions where they are and says so in the run log.
TEST_F(ResultHousekeeping, InputModelFilesOfTheSeriesList) {
    struct Case {
        const char* name;
        const char* inp;     // "CURRENT.INP" (null: none)
        const char* list;    // the file holding the list (null: none written)
        std::string content;
        std::set<std::string> gone;
        const char* logged;  // a run-log line the case writes (null: none)
    } cases[] = {
        {"the export as the list", nullptr, "CURRENT.ASC", series_list("2", {"VEZEDI_A", "SALES"}),
         {"SALES.ORP", "SALES.ARI", "SALES.QUE"}, nullptr},
        {"the list CURRENT.INP names", "LIST.TXT\n", "LIST.TXT", series_list("  2", {"LONGSERIESNAME1", "SALES"}),
         {"SALES.ORP", "SALES.ARI", "SALES.QUE", "LONGSERIESNAME.ORP"}, nullptr},
        {"a run title in CURRENT.INP", "RUN OF TUESDAY\n", nullptr, "", {}, " SERIES LIST RUN OF TUESDAY NOT FOUND"},
        {"no count record", nullptr, "CURRENT.ASC", series_list(nullptr, {}), {}, "HAS NO READABLE COUNT"},
        {"a count that is no number", nullptr, "CURRENT.ASC", series_list("TWO", {"SALES"}), {}, "HAS NO READABLE COUNT"},
        {"a negative count", nullptr, "CURRENT.ASC", series_list("-1", {"SALES"}), {}, "HAS NO READABLE COUNT"},
        {"fewer names than the count", nullptr, "CURRENT.ASC", series_list("3", {"SALES", "PRICE"}),
         {"SALES.ORP", "SALES.ARI", "SALES.QUE", "PRICE.ORP", "PRICE.ARI", "PRICE.QUE"}, "ENDS BEFORE NAME 3 OF 3"},
    };
    const std::vector<std::string> placed = {"SALES.ORP", "SALES.ARI",      "SALES.QUE",         "VEZEDI_A.ORP",
                                             "VEZEDI_A.ARI", "VEZEDI_A.QUE", "PRICE.ORP",         "PRICE.ARI",
                                             "PRICE.QUE",    "SALES.MOD",    "LONGSERIESNAME.ORP", "LONGSERIESNAME1.ORP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_directory();
        for (const std::string& f : placed) touch(f);
        if (c.inp) write_file(file("CURRENT.INP"), c.inp);
        if (c.list) write_file(file(c.list), c.content);
        if (std::string(c.list ? c.list : "") != "CURRENT.ASC") write_file(file("CURRENT.ASC"), series_list("1", {"PRICE"}));
        ASSERT_EQ(io_open(40, "SALES.ARI"), IO_OK);  // still open from the run
        delete_input_model_files();
        EXPECT_EQ(io_connected(40), !c.gone.count("SALES.ARI"));
        io_close(40, false);
        for (const std::string& f : placed) EXPECT_EQ(exists(f), !c.gone.count(f)) << f;
        const std::string text = log();
        EXPECT_EQ(text.find(c.logged ? c.logged : " SERIES LIST") != std::string::npos, c.logged != nullptr) << text;
    }
    // Without the export file no list is read.
    clear_directory();
    touch("SALES.ORP");
    write_file(file("LIST.TXT"), series_list("1", {"SALES"}));
    write_file(file("CURRENT.INP"), "LIST.TXT\n");
    delete_input_model_files();
    EXPECT_TRUE(exists("SALES.ORP"));
}

// The final model's copy under SAVEMOD: the name cut by the run mode the host passed; method
// codes 98 and 10 switch SAVEMOD off, and neither USEMOD nor the interval-data road copies.
TEST_F(ResultHousekeeping, FinalModelCopy) {
    const std::string model = "MODEL LINE 1\nMODEL LINE 2\n";
    struct Case {
        int32_t modein, method, usemod, interm;
        const char* copy;  // null: no copy
    } cases[] = {
        {1, 0, 0, 0, "SALESNORTH1."},  // the first 12 characters of SALESNORTH1.MOD
        {0, 0, 0, 0, "SALESNOR.MOD"},
        {4, 0, 0, 0, "SALESNORTH1.MOD"},
        {99, 0, 0, 0, "SALESNORTH1.MOD"},
        {4, 98, 0, 0, nullptr},
        {4, 10, 0, 0, nullptr},
        {4, 0, 1, 0, nullptr},
        {4, 0, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.modein) + " method " + std::to_string(c.method));
        clear_directory();
        output("SALESNORTH1", c.modein);
        write_file(file("PASS2MOD.123"), model);
        ITRIGGER(SW_SAVEMOD) = 1;
        ITRIGGER(SW_USEMOD) = c.usemod;
        METHOD = c.method;
        RUNCTL.INTERM = c.interm;
        copy_final_model();
        std::set<std::string> files;
        for (const auto& e : fs::directory_iterator(dir.path())) files.insert(e.path().filename().string());
        files.erase("QUORBEX.TXT");
        files.erase("PASS2MOD.123");
        if (c.copy) {
            EXPECT_EQ(files, std::set<std::string>{c.copy});
            EXPECT_EQ(read_file(file(c.copy)), model);
        } else {
            EXPECT_TRUE(files.empty());
        }
        EXPECT_EQ(ITRIGGER(SW_SAVEMOD), c.method == 98 || c.method == 10 ? 0 : 1);
    }
}

// The residual file of PALUNEK: one record a residual, 22 characters, the value in "(F20.6)"
// between double quotes; named after the stem, cut to 8 characters in run mode 0; none with
// POOL or AGG.
TEST_F(ResultHousekeeping, ResidualFile) {
    const double resid[] = {2.5, -0.125, 1234567.8912345, 0.0};
    struct Case {
        const char* name;
        int32_t mode, pool, agg;
        const char* file;  // null: none
    } cases[] = {
        {"SALES", 2, 0, 0, "SALES.RES"},
        {"LONGSERIESNAME", 0, 0, 0, "LONGSERI.RES"},
        {"SALES", 2, 1, 0, nullptr},
        {"SALES", 2, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_directory();
        output(c.name, c.mode);
        ITRIGGER(SW_PALUNEK) = 1;
        ITRIGGER(SW_POOL) = c.pool;
        ITRIGGER(SW_AGG) = c.agg;
        write_residual_file(FVec<const double>(resid, 4), 3);
        io_close_all();
        if (!c.file) {
            EXPECT_FALSE(exists(std::string(c.name) + ".RES"));
            continue;
        }
        EXPECT_EQ(read_file(file(c.file)),
                  "\"            2.500000\"\n"
                  "\"           -0.125000\"\n"
                  "\"      1234567.891235\"\n");
    }
    // Without the switch there is no file, and a stale one of an earlier call is no concern
    // here (the clean-up before the run removes it).
    clear_directory();
    output("SALES", 2);
    ITRIGGER(SW_PALUNEK) = 0;
    ITRIGGER(SW_POOL) = ITRIGGER(SW_AGG) = 0;
    write_residual_file(FVec<const double>(resid, 4), 3);
    EXPECT_FALSE(exists("SALES.RES"));
}

// The deletion lists: each removes what its switch asks for and leaves the rest.
TEST_F(ResultHousekeeping, DeletionLists) {
    struct Case {
        const char* name;
        std::vector<std::string> switches;  // switch files placed
        int32_t swiss, mute;
        void (*step)();
        std::vector<std::string> gone, kept;
    } cases[] = {
        {"protected files", {}, 0, 0, protect_files,
         {"ZYKA.992", "PREFILT.003", "CURRENT.INP", "SUMMARY.RSQ"}, {"DETAILS.HTM", "SALES.CSV"}},
        {"protected files with QUILDERN", {"QUILDERN.KVP"}, 0, 0, protect_files, {},
         {"ZYKA.992", "PREFILT.003", "CURRENT.INP", "SUMMARY.RSQ"}},
        {"set-up leftovers", {}, 0, 0, delete_setup_leftovers,
         {"STARTMOD.ASD", "PMODEL.TFM", "KVPSCR.W1", "QB50RES.123"}, {"STEPUPDE.KVP", "STARTMOD.123"}},
        {"set-up leftovers with SWISS", {}, 1, 0, delete_setup_leftovers,
         {"STARTMOD.ASD", "STEPUPDE.KVP", "PMODEL.TFM", "KVPSCR.W1", "QB50RES.123"}, {"STARTMOD.123"}},
        {"mute", {}, 0, 1, mute_deletions,
         {"PARAMIN.TXT", "SESAME.TXT", "KVP.RPT", "KVPA.RPT", "QB50PRO.123", "SIPLIM.TXT", "SIM.PRO", "SUMMARY.RSQ"},
         {"DETAILS.HTM", "SALES.CSV", "HISTFORE.TXT"}},
        // A "FAST.DAT" without the stamp of the engine's transcription is the host's: it stays.
        {"report suppression", {"TWEXO.KVP"}, 0, 0, suppress_reports,
         {"HISTFORE.TXT", "EQUATION.TXT", "STAT.HTM", "INTRVENT.HTM", "PASS2MOD.123", "SALES.XML",
          "SALES.CSV", "SALES.HIS", "SALES.RHS", "SALES.OUT", "SALES.AC3"},
         {"SALES.MOD", "SALES.TRA", "PARAMIN.TXT", "QB50PRO.123", "FAST.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_directory();
        for (const std::string& f : c.switches) touch(f);
        for (const auto* list : {&c.gone, &c.kept})
            for (const std::string& f : *list) touch(f);
        write_file(file("DETAILS.HTM"), "<html>the run's report</html>\n");
        // The audit of the opens is held on its own unit; a deletion lets go of it first.
        int32_t iu = 0;
        ASSERT_TRUE(open_pooled(iu, "SALES.CSV"));
        FILECLOSE(iu, 0);
        ISWISS = c.swiss;
        ITRIGGER(SW_MUTE) = c.mute;
        c.step();
        io_close_all();
        for (const std::string& f : c.gone) EXPECT_FALSE(exists(f)) << f;
        for (const std::string& f : c.kept) EXPECT_TRUE(exists(f)) << f;
        for (const std::string& f : c.switches) EXPECT_TRUE(exists(f)) << f;
        const bool suppressed = c.step == suppress_reports;
        EXPECT_EQ(read_file(file("DETAILS.HTM")), suppressed ? " MODELLING DETAILS ARE SUPRESSED IN THIS VERSION\n"
                                                             : "<html>the run's report</html>\n");
    }
}

// The report page under "TWEXO.KVP" holds the one line also while the report unit still
// holds the page it wrote; the protected list is deleted between the echo file's markers.
TEST_F(ResultHousekeeping, PageAndEchoMarkers) {
    ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    uwrite(14, "(200A)", {"<html>a long report</html>"});
    suppress_reports();
    io_close_all();
    EXPECT_EQ(file_lines(file("DETAILS.HTM")), std::vector<std::string>{" MODELLING DETAILS ARE SUPRESSED IN THIS VERSION"});

    open_log();
    ASSERT_EQ(io_open(98, "PARAMOUT.TXT"), IO_OK);
    uwrite(98, "(200A)", {" ECHO"});
    protect_files();
    io_close_all();
    EXPECT_EQ(file_lines(file("PARAMOUT.TXT")), (std::vector<std::string>{" ECHO", " FRI010", " FRI020"}));
}

}  // namespace
}  // namespace qbx
