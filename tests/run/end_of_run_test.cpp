// The end-of-pass wrap-up DONE, run on its own in a fresh working directory: which work files
// go and which stay (normal end, error exit, debug flag, MUTE switch), the output series'
// model file, the pooled coefficient table and the cleansed data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/end_of_run.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

constexpr int32_t MUTE = 15, PALUNEK = 27, SAVEMOD = 47, NOAUX = 53, POOL = 109, CLEANSED = 110;

class EndOfRun : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        series("SALES");
        MODE = MODEIN = 2;
        IDAY0 = -1;
    }
    void series(const std::string& name) {
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = name;
        DATSET.CURNAM = name;
        DATSET.LCURNM = static_cast<int32_t>(name.size());
    }
    // DONE as a pass runs it: the run log open, then every unit closed so files can be read.
    void run(int32_t k, int32_t ier = 0) {
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
        IER = ier;
        DONE(k);
        EXPECT_EQ(IER, ier) << "the wrap-up leaves the pass's error code as it came";
        io_close_all();
    }
    void touch(const std::string& name, const std::string& text = "x\n") const { write_file(file(name), text); }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }
};

// The work files of the modelling stages go at every end, normal or not; the per-series steps
// of the normal end (the report copy, the ".AC3" deletion, the early-signal file under
// PALUNEK) run only there. A stop file that is there goes, and its successful open does not
// clear the error of an exit.
TEST_F(EndOfRun, NormalEndAndErrorExit) {
    const std::vector<std::string> work = {"SIMHIST.TXT", "RESIDACF.TXT", "TEMP4.KVP", "BEGHIST.TXT",  "ENDHIST.TXT",
                                           "WDD.OUT",     "DATAYOU.123",  "PW001.123", "PW150.123",    "TRIM.DAT",
                                           "CANWE.TXT",   "DOPARCON.TXT", "TEST.ZZZ",  "FITRESID.123", "KILLFREE.KVP",
                                           "STARTMOD.123"};
    for (int32_t k : {DONE_NORMAL_END, 12}) {
        SCOPED_TRACE(k);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        for (const std::string& f : work) touch(f);
        for (const char* f : {"STAT.HTM", "SALES.AC3", "EARLYSIG.TXT", "TESTCON.TXT", "HISTFORE.TXT"}) touch(f);
        MODE = 0;
        ITRIGGER(PALUNEK) = 1;
        run(k, k == DONE_NORMAL_END ? 0 : 2189);
        for (const std::string& f : work) EXPECT_FALSE(exists(f)) << f;
        const bool normal = k == DONE_NORMAL_END;
        EXPECT_EQ(exists("SALES.STA"), normal);
        if (normal) {
            EXPECT_EQ(read_file(file("SALES.STA")), "x\n");
        }
        EXPECT_EQ(exists("SALES.AC3"), !normal);
        EXPECT_EQ(exists("EARLYSIG.TXT"), !normal);
        EXPECT_TRUE(exists("TESTCON.TXT")) << "removed only under MUTE";
        EXPECT_TRUE(exists("HISTFORE.TXT"));
    }
}

// With the debug flag the work files stay for inspection, except those of the steps that run
// at every end; the MUTE switch is turned off and deletes nothing.
TEST_F(EndOfRun, DebugFlagKeepsWorkFiles) {
    const std::vector<std::string> kept = {"DATAYOU.123", "DATARET.123", "STARTMOD.123", "QUICKF.MOD",
                                           "PW001.123",   "FITRESID.123", "HISTFORE.TXT", "SALES.ASK"};
    const std::vector<std::string> gone = {"RESIDACF.TXT", "SIMHIST.TXT", "BEGHIST.TXT", "ENDHIST.TXT", "WDD.OUT",
                                           "TEMP4.KVP"};
    for (const std::string& f : kept) touch(f);
    for (const std::string& f : gone) touch(f);
    IDEBUG = 1;
    ITRIGGER(MUTE) = 1;
    run(DONE_NORMAL_END);
    for (const std::string& f : kept) EXPECT_TRUE(exists(f)) << f;
    for (const std::string& f : gone) EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(ITRIGGER(MUTE), 0);
}

// The MUTE deletions name per-series files by the short stem (eight characters in run mode
// 0); PALUNEK keeps the ".CSV" file and "GORVINME.KVP" the ".SAV" file.
TEST_F(EndOfRun, MuteDeletionsUseTheShortStem) {
    struct Case {
        bool palunek, gorvinme;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.palunek);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        series("LONGSERIESNAME");
        MODE = 0;
        ITRIGGER(MUTE) = 1;
        ITRIGGER(PALUNEK) = c.palunek ? 1 : 0;
        if (c.gorvinme) touch("GORVINME.KVP");
        for (const char* f : {"LONGSERI.ASK", "LONGSERI.DA", "LONGSERI.M", "LONGSERI.QUE", "LONGSERI.CSV", "LONGSERI.SAV",
                              "LONGSERIESNAME.ASK", "TESTCON.TXT", "FITTED.TXT", "STORE.PCH"})
            touch(f);
        run(DONE_NORMAL_END);
        for (const char* f : {"LONGSERI.ASK", "LONGSERI.DA", "LONGSERI.M", "LONGSERI.QUE", "TESTCON.TXT", "FITTED.TXT",
                              "STORE.PCH"})
            EXPECT_FALSE(exists(f)) << f;
        EXPECT_TRUE(exists("LONGSERIESNAME.ASK"));
        EXPECT_EQ(exists("LONGSERI.CSV"), c.palunek);
        EXPECT_EQ(exists("LONGSERI.SAV"), c.gorvinme);
    }
}

// The output series' model file. A stored model the host placed before the call stays unless
// this call wrote the file; with SAVEMOD (and not NOAUX) the normal end copies the final model
// "PASS2MOD.123" there, and the copy stays.
TEST_F(EndOfRun, ModelFileIsDeletedOnlyWhenThisCallWroteIt) {
    const std::string host = "HOST MODEL\n", final_model = "FINAL MODEL LINE 1\nFINAL MODEL LINE 2\n";
    struct Case {
        const char* what;
        bool savemod, noaux, written_by_call;
        int32_t k;
        const char* expected;  // content of SALES.MOD afterwards, nullptr: gone
    };
    const Case cases[] = {
        {"host's model, no SAVEMOD", false, false, false, DONE_NORMAL_END, "HOST MODEL\n"},
        {"host's model, error exit", false, false, false, 12, "HOST MODEL\n"},
        {"this call's model, no SAVEMOD", false, false, true, DONE_NORMAL_END, nullptr},
        {"SAVEMOD: the final model", true, false, false, DONE_NORMAL_END, "FINAL MODEL LINE 1\nFINAL MODEL LINE 2\n"},
        {"SAVEMOD with NOAUX", true, true, false, DONE_NORMAL_END, "HOST MODEL\n"},
        {"SAVEMOD on an error exit", true, false, false, 12, "HOST MODEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MODFILES.reset();
        touch("SALES.MOD", host);
        touch("PASS2MOD.123", final_model);
        ITRIGGER(SAVEMOD) = c.savemod ? 1 : 0;
        ITRIGGER(NOAUX) = c.noaux ? 1 : 0;
        if (c.written_by_call) note_model_file_written("SALES.MOD");
        run(c.k, c.k == DONE_NORMAL_END ? 0 : 2189);
        if (c.expected == nullptr)
            EXPECT_FALSE(exists("SALES.MOD"));
        else
            EXPECT_EQ(read_file(file("SALES.MOD")), c.expected);
    }
    // The copy the normal end made counts as this call's: a later end without SAVEMOD removes it.
    MODFILES.reset();
    ITRIGGER(SAVEMOD) = 1;
    ITRIGGER(NOAUX) = 0;
    run(DONE_NORMAL_END);
    ASSERT_TRUE(exists("SALES.MOD"));
    ITRIGGER(SAVEMOD) = 0;
    run(DONE_NORMAL_END);
    EXPECT_FALSE(exists("SALES.MOD"));
}

// The baseline files of an input the call dropped go at every end; those of the series the
// data set still holds, and a file of that kind this call did not write, stay. With no data
// set to compare against nothing goes.
TEST_F(EndOfRun, BaselineFilesOfDroppedInputsGo) {
    struct Case {
        const char* what;
        int32_t k, nserie;
        bool dropped_gone;
    };
    const Case cases[] = {
        {"normal end", DONE_NORMAL_END, 2, true},
        {"error exit", 12, 2, true},
        {"no data set", 12, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"PRICE.ORP", "PRICE.QUE", "ADVERTIS.ORP", "ADVERTIS.QUE", "SALES.ORP", "HOSTS.ORP"})
            touch(f);
        DATSET.SERNAM(1) = "ADVERTIS";
        DATSET.SERNAM(2) = "SALES";
        DATSET.NSERIE = c.nserie;
        BASEFILES.reset();
        for (const char* s : {"PRICE", "ADVERTIS", "SALES"}) BASEFILES.note(s);
        run(c.k, c.k == DONE_NORMAL_END ? 0 : 2189);
        EXPECT_NE(exists("PRICE.ORP"), c.dropped_gone);
        EXPECT_NE(exists("PRICE.QUE"), c.dropped_gone);
        for (const char* f : {"ADVERTIS.ORP", "ADVERTIS.QUE", "SALES.ORP", "HOSTS.ORP"}) EXPECT_TRUE(exists(f)) << f;
    }
}

// A daily series whose name carries its start date (__MMDDYY): the model copy carries the
// date of the first observation it was fitted on, so a model of the whole data keeps the
// series' own name (the name the next call of the series looks for), and one fitted after
// dropped leading days or a parameter break is named for the day its data begin.
TEST_F(EndOfRun, DatedModelName) {
    // Day serial of 2 January 2017, the day before the named start (serial 2 is 1 January 1900):
    // Rscript -e 'as.numeric(as.Date("2017-01-02") - as.Date("1900-01-01")) + 2'  -> 42737
    series("__010317SALES");
    ITRIGGER(SAVEMOD) = 1;
    IDAY0 = 42737;
    const struct {
        int32_t dropped, ibreak;
        const char* name;
    } cases[] = {
        {0, 1, "__010317SALES.MOD"},
        {0, 0, "__010317SALES.MOD"},  // no break searched
        {2, 1, "__010517SALES.MOD"},
        {0, 30, "__020117SALES.MOD"},
        {2, 30, "__020317SALES.MOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        NDROPD = c.dropped;
        CHOWRES.IBREAK = c.ibreak;
        touch("PASS2MOD.123", "M\n");
        run(DONE_NORMAL_END);
        EXPECT_EQ(read_file(file(c.name)), "M\n");
        // The copy is the only model file of the series.
        int32_t models = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".MOD") ++models;
        EXPECT_EQ(models, 1);
    }
}

// "EQUATION.CSV" with the five head records and the parameter rows given: label in columns
// 1-36, value field in columns 37-47.
void write_equation_csv(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text = "H1\nH2\nH3\nH4\nH5\n";
    for (const auto& [label, value] : rows) {
        std::string rec = label;
        rec.resize(36, ' ');
        text += rec + value + "\n";
    }
    write_file(path, text);
}

// The pooled table over the runs A, B and C, then a run D with fewer parameter rows.
TEST_F(EndOfRun, PooledCoefficientTable) {
    ITRIGGER(POOL) = 1;
    const std::string l1 = "CONSTANT", l2 = "AR(1)";
    const auto pad36 = [](std::string s) {
        s.resize(36, ' ');
        return s;
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"A", {"     10.500", "      0.400"}},
        {"B", {"     11.000", "      0.450"}},
        {"C", {"      9.750", "      0.380"}},
    };
    for (const auto& [name, values] : runs) {
        series(name);
        write_equation_csv(file("EQUATION.CSV"), {{l1, values[0]}, {l2, values[1]}});
        run(DONE_NORMAL_END);
    }
    const std::vector<std::string> t = file_lines(file("POOLCOEF.CSV"));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "\"           PARAMETER              \",\"             A\",\"             B\",\"             C\",");
    EXPECT_EQ(t[1], "\"" + pad36(l1) + "\",   " + "     10.500,        11.000,         9.750,");
    EXPECT_EQ(t[2], "\"" + pad36(l2) + "\",   " + "      0.400,         0.450,         0.380,");
    EXPECT_FALSE(exists("POOLCOEF.OLD"));

    series("SALESNORTHWESTREGION");  // a name longer than the column keeps its first 14 characters
    write_equation_csv(file("EQUATION.CSV"), {{l1, "      8.000"}});
    run(DONE_NORMAL_END);
    const std::vector<std::string> u = file_lines(file("POOLCOEF.CSV"));
    ASSERT_EQ(u.size(), 2u) << "the table keeps the rows this run supplies";
    EXPECT_EQ(u[0], t[0] + "\"SALESNORTHWEST\",");
    EXPECT_EQ(u[1], t[1] + "         8.000,");
}

// A data file "CURRENT.ASC" of the given series (names, one history block each of NOB values)
// and trailing records; record 4 the series count, record 8 the observation count.
std::string data_file(const std::vector<std::string>& names, int nob_record, const std::vector<std::vector<std::string>>& hist,
                      const std::vector<std::string>& tail) {
    std::string s = "1\n0\n0\n" + std::to_string(names.size()) + "\n12\n2020\n1\n" + std::to_string(nob_record) +
                    "\n0\n0\n6\n";
    for (const std::string& n : names) s += n + "\n";
    for (size_t k = 0; k < names.size(); ++k) s += "          0\n";
    for (const auto& block : hist)
        for (const std::string& v : block) s += v + "\n";
    for (const std::string& r : tail) s += r + "\n";
    return s;
}

// The cleansed data file: the data file with the output series renamed NAME"ADJ" and its
// history replaced by columns 9-34 of "ADJUSTED.TXT"; an observation count that differs from
// the data set's leaves the eleven head records only.
TEST_F(EndOfRun, CleansedDataFile) {
    ITRIGGER(CLEANSED) = 1;
    DATSET.NOB = 2;
    const std::string adjusted_text = "HEADER\n" + std::string(8, ' ') + "                 1.500000 tail\n" +
                                      std::string(8, ' ') + "                 2.500000 tail\n";
    const std::string adj1 = "                 1.500000 ", adj2 = "                 2.500000 ";
    const auto trimmed = [this](const std::string& f) {
        std::vector<std::string> lines = file_lines(file(f));
        for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
        return lines;
    };
    const auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    const auto head = [&trim](const std::string& text) {
        std::vector<std::string> h;
        std::istringstream in(text);
        for (std::string l; h.size() < 11 && std::getline(in, l);) h.push_back(trim(l));
        return h;
    };

    // One series: head, the new name, the type, the adjusted values.
    std::string one = data_file({"SALES"}, 2, {{"1.0", "2.0"}}, {"RETAINED"});
    write_file(file("CURRENT.ASC"), one);
    write_file(file("ADJUSTED.TXT"), adjusted_text);
    run(DONE_NORMAL_END);
    std::vector<std::string> expect = head(one);
    for (const std::string& r : {std::string("SALESADJ"), std::string("          0"), trim(adj1), trim(adj2)})
        expect.push_back(r);
    EXPECT_EQ(trimmed("SALES-CLE.ASC"), expect);

    // Two series: the input's history and the records after the output's block are kept.
    std::string two = data_file({"PRICE", "SALES"}, 2, {{"7.0", "8.0"}, {"1.0", "2.0"}}, {"FUTURE1", "FUTURE2"});
    write_file(file("CURRENT.ASC"), two);
    run(DONE_NORMAL_END);
    expect = head(two);
    for (const char* r : {"PRICE", "SALESADJ", "          0", "          0", "7.0", "8.0"}) expect.push_back(r);
    for (const std::string& r : {trim(adj1), trim(adj2), std::string("FUTURE1"), std::string("FUTURE2")})
        expect.push_back(r);
    EXPECT_EQ(trimmed("SALES-CLE.ASC"), expect);

    // A data file of another length.
    write_file(file("CURRENT.ASC"), data_file({"SALES"}, 3, {{"1.0", "2.0", "3.0"}}, {}));
    run(DONE_NORMAL_END);
    EXPECT_EQ(trimmed("SALES-CLE.ASC").size(), 11u);
}

// The earlier build's elasticity files at the end of a pass: the table goes without
// "ELASTIC.KVP"; in modes 4 and above outside a rolling review the base forecast is kept
// under the series' name, cut to the length of the output's name. The current build leaves
// both files alone.
TEST_F(EndOfRun, ElasticityFilesByBuild) {
    struct Case {
        const char* what;
        bool earlier;
        int32_t mode;
        bool elastic, rolling;
        int32_t lcurnm;
        bool table_left;
        const char* copy;  // the base's copy, nullptr: none
    } cases[] = {
        {"mode 4 without the switch", false, 4, false, false, 10, true, nullptr},
        {"mode 4 without the switch", true, 4, false, false, 10, false, "SALES_EAST.ELA"},
        {"mode 4 with the switch", true, 4, true, false, 10, true, "SALES_EAST.ELA"},
        {"name cut to the output's length", true, 5, true, false, 5, true, "SALES.ELA"},
        {"mode 2", true, 2, true, false, 10, true, nullptr},
        {"rolling review", true, 4, true, true, 10, true, nullptr},
    };
    for (const Case& c : cases) {
        if (c.earlier != kEarlierBuild) continue;
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        series("SALES_EAST");
        DATSET.LCURNM = c.lcurnm;
        MODE = MODEIN = c.mode;
        ITRIGGER(SW_ROLLING) = c.rolling ? 1 : 0;
        if (c.elastic) touch("ELASTIC.KVP", "0.1\n");
        touch("QUORBEX.ELA");
        touch("ELAST.PRO", "   100.0\n");
        run(DONE_NORMAL_END);
        EXPECT_EQ(exists("QUORBEX.ELA"), c.table_left);
        EXPECT_TRUE(exists("ELAST.PRO"));
        for (const char* n : {"SALES_EAST.ELA", "SALES.ELA"}) {
            const bool want = c.copy != nullptr && std::string(c.copy) == n;
            EXPECT_EQ(exists(n), want) << n;
            if (want) {
                EXPECT_EQ(read_file(file(n)), "   100.0\n");
            }
        }
    }
}

}  // namespace
}  // namespace qbx
