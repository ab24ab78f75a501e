// The per-series clean-up before a run, on a working directory filled with the files an earlier
// run could have left: which go, and which stay (the stored model, other series' files).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "records/datset.h"
#include "records/runstate.h"
#include "run/series_cleanup.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class SeriesCleanup : public testing::EngineTest {
protected:
    void output(const std::string& name, int32_t mode) {
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = name;
        MODE = MODEIN = mode;
    }
    void touch(const std::string& name) { write_file(file(name), "old\n"); }
    std::set<std::string> left() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
        return names;
    }
    // Every name the clean-up of STEM removes: STEM with each ending, the CRIT table and the
    // 99 load files.
    static std::set<std::string> every_name(const std::string& stem) {
        std::set<std::string> names{stem + "CRIT.CSV"};
        for (std::string_view e : INITEXT) names.insert(stem + "." + std::string(e));
        char n[16];
        for (int j = 1; j <= 99; ++j) {
            std::snprintf(n, sizeof n, "%03d", j);
            names.insert(stem + n + ".LDR");
        }
        return names;
    }
};

// SALES in run mode 2: the extension files (the last five added, so that an old table, report,
// pulse list or delivered-value list never survives a call that does not rewrite it; the
// per-series file set of "SWISS.KVP" among them), SALESCRIT.CSV and the load
// files go; the stored model, another series' file, a 100th load file and a name that merely
// begins like an ending stay.
TEST_F(SeriesCleanup, RemovesEveryFileOfTheSeriesAndKeepsItsModel) {
    EXPECT_EQ(INITEXT.size(), 84u);
    EXPECT_EQ(std::set<std::string_view>(INITEXT.begin(), INITEXT.end()).size(), INITEXT.size()) << "distinct";
    output("SALES", 2);
    const std::set<std::string> gone = every_name("SALES");
    for (const std::string& f : gone) touch(f);
    for (const char* f : {"SALES.TRA", "SALES.RHS", "SALES.OUT", "SALES.004", "SALES.A", "SALES.DA", "SALES.M",
                          "SALES.000", "SALES.008"})
        EXPECT_TRUE(gone.count(f)) << f;
    const std::set<std::string> kept{"SALES.MOD", "PRICE.INT", "SALES100.LDR", "SALES.DAT", "SALES.MX", "SALESX.INT", "SALES.AB"};
    for (const std::string& f : kept) touch(f);
    INITIAM();
    EXPECT_EQ(left(), kept);
}

// The stem: cut to 8 characters in run mode 0, whole otherwise; a name that begins with
// VEZEDI keeps its extension files and loses only its CRIT table and load files.
TEST_F(SeriesCleanup, StemByModeAndTheVezediNames) {
    enum Left { NONE, EXTENSION_FILES, ALL };
    struct Case {
        const char* name;
        int32_t mode;
        std::string stem;  // the stem whose files are placed
        Left left;         // what the clean-up leaves of them
    } cases[] = {
        {"LONGSERIESNAME", 0, "LONGSERI", NONE},
        {"LONGSERIESNAME", 0, "LONGSERIESNAME", ALL},  // not this call's stem
        {"LONGSERIESNAME", 4, "LONGSERIESNAME", NONE},
        {"VEZEDI", 2, "VEZEDI", EXTENSION_FILES},
        {"VEZEDI2", 2, "VEZEDI2", EXTENSION_FILES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " stem " + c.stem);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        output(c.name, c.mode);
        const std::set<std::string> all = every_name(c.stem);
        for (const std::string& f : all) touch(f);
        INITIAM();
        std::set<std::string> expected;
        if (c.left == ALL) expected = all;
        if (c.left == EXTENSION_FILES)
            for (std::string_view e : INITEXT) expected.insert(c.stem + "." + std::string(e));
        EXPECT_EQ(left(), expected);
    }
}

}  // namespace
}  // namespace qbx
