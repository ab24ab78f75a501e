// The short-series rule on prepared records: which files it leaves, which model it puts in
// force and which settings it changes, case by case.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/trace.h"
#include "model/short_series_rule.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "test_support.h"

namespace qbx {
namespace {

class ShortSeriesRule : public testing::EngineTest {};

// The one number a list-directed file holds, or nothing when there is no such file or it
// holds no number.
std::optional<int> number_in(const std::string& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    int v = 0;
    if (std::sscanf(testing::read_file(path).c_str(), "%d", &v) != 1) return std::nullopt;
    return v;
}

TEST_F(ShortSeriesRule, CodeFileAndAutomaticRule) {
    constexpr int NONE = -1;  // file absent
    struct Case {
        const char* what;
        // Input.
        int32_t nserie, iperd, nob, nchg, ipreset;
        double sigvar;
        const char* code_file;  // host-supplied "ZANTHORP.KVP" (nullptr: none)
        bool numbfore_given;    // "NUMBFORE.KVP" already there (switch 44)
        int32_t iengin;
        // Expected.
        int zanthorp, numbfore;  // the numbers the files hold, NONE when absent
        bool zanthorp_copy, special;
        int32_t ipredef, itfid, method, maxout, sw56, sw44, sw116, preset_after;
        int32_t err;
    };
    const Case cases[] = {
        // Written code file, model 11 installed (NOB 24 = two seasons).
        {"monthly 24, 13 changes", 1, 12, 24, 13, 0, 2.0, nullptr, false, 0,
         11, 24, true, true, 1, 0, 11, 11, 1, 1, 1, 11, 0},
        // Less than two seasons: automatic identification off, switches 44 and 116 cleared.
        {"monthly 20, 9 changes", 1, 12, 20, 9, 0, 2.0, nullptr, false, 0,
         11, 20, true, false, 1, 0, 0, 5, 1, 0, 0, 11, 0},
        {"monthly 16: not above IPERD + 4", 1, 12, 16, 9, 0, 2.0, nullptr, false, 0,
         11, 16, true, false, 0, 1, 0, 5, 0, 1, 1, 11, 0},
        {"NCHG = NOB - IPERD", 1, 12, 24, 12, 0, 2.0, nullptr, false, 0,
         11, 24, true, false, 0, 1, 0, 5, 0, 1, 1, 11, 0},
        // The call sites' monthly road: more than two seasons and at most four changes.
        {"monthly 20, one change (call site 3)", 1, 12, 20, 1, 0, 2.0, nullptr, false, 0,
         11, 20, true, false, 0, 1, 0, 5, 0, 1, 1, 11, 0},
        {"monthly 30 (call sites 1, 2): nothing", 1, 12, 30, 29, 0, 2.0, nullptr, false, 0,
         NONE, NONE, false, false, 0, 1, 0, 5, 0, 0, 0, 0, 0},
        {"two series: at once back", 2, 12, 20, 19, 0, 2.0, "30\n", false, 0,
         30, NONE, false, false, 0, 1, 0, 5, 0, 0, 1, 0, 0},
        {"three series, code 30 becomes 51", 3, 12, 40, 39, 5, 2.0, "30\n", false, 0,
         30, 40, false, true, 1, 0, 0, 0, 1, 1, 1, 5, 0},
        {"two series, code 16 stays", 2, 12, 40, 39, 5, 2.0, "16\n", false, 0,
         16, 40, false, true, 1, 0, 0, 0, 1, 1, 1, 5, 0},
        {"code 16 with a settings file: searches kept", 2, 12, 40, 39, 5, 2.0, "16\n", false, 1,
         16, 40, false, true, 1, 0, 0, 5, 1, 1, 1, 5, 0},
        // A code of no predefined model, without a request file of the host's: refused as the
        // code file's fault, before a start model is read from an empty request file.
        {"two series, code 30 names no model", 2, 12, 40, 39, 5, 2.0, "30\n", false, 0,
         30, 40, false, false, 1, 0, 0, 5, 1, 1, 1, 5, ERR_PRESET_CODE},
        {"code 99999", 1, 4, 30, 29, 0, 2.0, "99999\n", false, 0,
         99999, 30, false, false, 1, 0, 0, 5, 1, 1, 1, 0, ERR_PRESET_CODE},
        {"quarterly, code 0: only the forecast count", 1, 4, 30, 29, 0, 2.0, "0\n", false, 0,
         0, 30, false, false, 0, 1, 0, 5, 0, 1, 1, 0, 0},
        // A code file the host placed is its request and is never replaced by the rule's 11.
        {"host code 15 kept on a short series", 1, 12, 22, 21, 0, 2.0, "15\n", false, 0,
         15, 22, false, true, 1, 0, 0, 0, 1, 1, 1, 0, 0},
        // The automatic rule: only without the code file (here the host's forecast count keeps
        // the rule from writing it) and for a varying series.
        {"automatic rule, monthly 20", 1, 12, 20, 9, 0, 2.0, nullptr, true, 0,
         NONE, 7, false, true, 1, 0, 11, 11, 1, 1, 0, 11, 0},
        {"automatic rule, periodicity 6", 1, 6, 11, 10, 0, 2.0, nullptr, false, 0,
         NONE, NONE, false, true, 1, 0, 11, 11, 1, 0, 0, 11, 0},
        {"automatic rule, constant series", 1, 12, 20, 9, 0, 1e-6, nullptr, true, 0,
         NONE, 7, false, false, 0, 1, 0, 5, 0, 1, 0, 0, 0},
        {"quarterly: never automatic", 1, 4, 8, 7, 0, 2.0, nullptr, false, 0,
         NONE, NONE, false, false, 0, 1, 0, 5, 0, 0, 0, 0, 0},
        {"preset 98: the season's forecast count", 1, 12, 40, 39, 98, 2.0, "11\n", false, 0,
         11, 12, false, false, 0, 1, 0, 5, 0, 1, 1, 98, 0},
        {"unreadable code file", 1, 4, 30, 29, 0, 2.0, "eleven\n", false, 0,
         NONE, 30, false, false, 0, 1, 0, 5, 0, 1, 1, 0, ERR_PRESET_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        io_set_workdir(dir.path());
        for (const char* f : {"ZANTHORP.KVP", "ZANTHORP.000", "NUMBFORE.KVP", "SPECIAL.MDL"})
            std::filesystem::remove(file(f));
        DATSET.NSERIE = c.nserie;
        DATSET.IPERD = c.iperd;
        DATSET.NOB = c.nob;
        RUNCTL.ITFID = 1;
        RUNCTL.MAXOUT = 5;
        RUNCTL.INEC = 1;
        IENGIN = c.iengin;
        IPRESET = c.ipreset;
        IPREFLG = 0;
        if (c.code_file) {
            testing::write_file(file("ZANTHORP.KVP"), c.code_file);
            ITRIGGER(SW_ZANTHORP) = 1;
        }
        if (c.numbfore_given) {
            testing::write_file(file("NUMBFORE.KVP"), "7\n");
            ITRIGGER(SW_NUMBFORE) = 1;
        }
        int16_t objectives[3] = {0, 0, 0};
        int32_t ipredef = 0;
        HARD(1, c.sigvar, 1, c.nchg, ipredef, HostVec<int16_t>(objectives, 3));

        EXPECT_EQ(IER, c.err);
        EXPECT_EQ(number_in(file("ZANTHORP.KVP")).value_or(NONE), c.zanthorp);
        EXPECT_EQ(number_in(file("NUMBFORE.KVP")).value_or(NONE), c.numbfore);
        EXPECT_EQ(std::filesystem::exists(file("ZANTHORP.000")), c.zanthorp_copy);
        EXPECT_EQ(std::filesystem::exists(file("SPECIAL.MDL")), c.special);
        EXPECT_EQ(ipredef, c.ipredef);
        EXPECT_EQ(IPREFLG, c.ipredef);
        EXPECT_EQ(RUNCTL.ITFID, c.itfid);
        EXPECT_EQ(objectives[0], c.method);
        EXPECT_EQ(RUNCTL.MAXOUT, c.maxout);
        EXPECT_EQ(ITRIGGER(SW_ALLOWMOD), c.sw56);
        EXPECT_EQ(ITRIGGER(SW_NUMBFORE), c.sw44);
        EXPECT_EQ(ITRIGGER(SW_ZANTHORP), c.sw116);
        EXPECT_EQ(IPRESET, c.preset_after);
        IER = 0;
    }
}

// Codes that stand for a stored model: with more than two series any code above 15 asks for
// the stored model (51, "OLS"); with two it stays: 16 writes its own start model, and 30,
// which names no model, leaves the request file the host wrote as it is.
TEST_F(ShortSeriesRule, HighCodesWithManySeriesAskForTheStoredModel) {
    struct Case {
        int32_t nserie;
        const char* code;
        const char* host_request;  // "SPECIAL.MDL" written by the host, or nullptr
        const char* request;       // a text the request file then holds
    };
    const Case cases[] = {
        {2, "16\n", nullptr, "ZZ"},
        {3, "16\n", nullptr, "OLS"},
        {3, "30\n", nullptr, "OLS"},
        {2, "30\n", "THE HOST'S OWN MODEL\n", "THE HOST'S OWN MODEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nserie) + " series, code " + c.code);
        reset_all_records();
        io_set_workdir(dir.path());
        std::filesystem::remove(file("SPECIAL.MDL"));
        if (c.host_request) testing::write_file(file("SPECIAL.MDL"), c.host_request);
        DATSET.NSERIE = c.nserie;
        DATSET.IPERD = 12;
        DATSET.NOB = 40;
        IPRESET = 5;
        testing::write_file(file("ZANTHORP.KVP"), c.code);
        ITRIGGER(SW_ZANTHORP) = 1;
        int16_t objectives[3] = {0, 0, 0};
        int32_t ipredef = 0;
        HARD(2, 2.0, 1, 39, ipredef, HostVec<int16_t>(objectives, 3));
        ASSERT_EQ(IER, 0);
        const std::string special = testing::read_file(file("SPECIAL.MDL"));
        EXPECT_NE(special.find(c.request), std::string::npos) << special;
        EXPECT_EQ(special.find("OLS") != std::string::npos, std::string(c.request) == "OLS") << special;
        EXPECT_EQ(RUNCTL.ISPULS, 0);
        EXPECT_EQ(RUNCTL.ITREND, 0);
    }
}

}  // namespace
}  // namespace qbx
