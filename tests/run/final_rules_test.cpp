// The final setting rules of the set-up, run on their own in a fresh working directory: the
// intervention limit and trend detection by series length, periodicity and series count, the
// user's option files (and what a value that cannot be used leaves), and the fixed profile of
// "SWISS.KVP".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "run/final_rules.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;

struct Case {
    const char* what;
    int32_t nob, nserie, iperd;
    std::vector<std::pair<std::string, std::string>> files;  // option files and their text
    std::vector<int32_t> switches;
    int32_t maxout, itrend;
    int32_t group;  // trend group size: the level group size unless the user gives one
};

class FinalRulesTest : public EngineTest {
protected:
    // A run without a settings file whose settings allow every kind of intervention, six
    // forecasts asked for, host mode 2.
    void prepare(int32_t nob, int32_t nserie, int32_t iperd) {
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IDSUF = 1;
        r.MAXOUT = 10;
        r.IPULSE = r.ISTEP = r.ISPULS = 1;
        r.ITREND = 0;
        r.IVARCH = r.IPCON = 1;
        r.IFORE = 1;
        r.NST = 7;
        r.CLFORE = 95.0;
        r.INTERM = -1;
        DATSET.NOB = nob;
        DATSET.NSERIE = nserie;
        DATSET.ISERNO(0) = nserie;
        DATSET.IPERD = iperd;
        DATSET.NF = 6;
        for (int32_t k = 1; k <= nserie; ++k) DATSET.SERNAM(k) = "S" + std::to_string(k);
        MODE = 2;
        HOSTARGS.DATAPROP = dataprop;
    }
    int16_t dataprop[8] = {1, 12, 2020, 1, 24, 0, 0, 6};
};

TEST_F(FinalRulesTest, InterventionLimitAndTrendsFollowLengthSeriesAndUserLimit) {
    const std::vector<Case> cases = {
        // Under two years of monthly data no trend is looked for, though the short-monthly
        // rule asked for one.
        {"18 monthly", 18, 1, 12, {}, {}, 4, 0, 3},
        {"24 monthly", 24, 1, 12, {}, {}, 6, 1, 7},
        // Seven observations more than series allow two interventions, six or fewer one.
        {"12 obs, 5 series", 12, 5, 12, {}, {}, 2, 0, 2},
        {"12 obs, 6 series", 12, 6, 12, {}, {}, 1, 0, 2},
        {"user limit capped by the series", 100, 20, 12, {{"STEPUPDE.KVP", "200\n"}}, {SW_STEPUPDE}, 120, 0, 7},
        {"user limit read", 100, 1, 12, {{"STEPUPDE.KVP", "30\n"}}, {SW_STEPUPDE}, 30, 0, 7},
        {"unreadable user limit", 100, 1, 12, {{"STEPUPDE.KVP", "many\n"}}, {SW_STEPUPDE}, 10, 0, 7},
        {"negative user limit", 100, 1, 12, {{"STEPUPDE.KVP", "-5\n"}}, {SW_STEPUPDE}, 0, 0, 7},
        {"trend group size", 100, 1, 12, {{"SETTREND.KVP", "5\n"}}, {}, 10, 1, 5},
        {"unreadable trend group size", 100, 1, 12, {{"SETTREND.KVP", "x\n"}}, {}, 10, 0, 7},
        {"trend group size 0", 100, 1, 12, {{"SETTREND.KVP", "0\n"}}, {}, 10, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        prepare(c.nob, c.nserie, c.iperd);
        for (const auto& [name, text] : c.files) testing::write_file(own.file(name), text);
        for (int32_t j : c.switches) ITRIGGER(j) = 1;

        EXPECT_EQ(final_setting_rules(), SetupEnd::Model);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.MAXOUT, c.maxout);
        EXPECT_EQ(RUNCTL.ITREND, c.itrend);
        if (c.maxout == 0) {
            EXPECT_EQ(RUNCTL.IDSUF, 0);
        }
        EXPECT_EQ(RUNCTL.NSTAUX, c.group);
        io_close_all();
    }
}

// The interval series of the intermittent-demand form is the series named "INTERVAL", as the
// stepdown and every other rule know it: it takes no variance or constancy test and an
// intervention limit of a fifth of the observations. A host's series whose name only begins
// with those letters is an ordinary input.
TEST_F(FinalRulesTest, OnlyTheSeriesNamedIntervalIsTheIntervalSeries) {
    for (const char* name : {"INTERVAL", "INTERVALS", "INTERVAL_X"}) {
        SCOPED_TRACE(name);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        prepare(100, 2, 12);
        DATSET.SERNAM(1) = std::string(name);
        EXPECT_EQ(final_setting_rules(), SetupEnd::Model);
        const bool interval = std::string(name) == "INTERVAL";
        EXPECT_EQ(RUNCTL.IVARCH, interval ? 0 : 1);
        EXPECT_EQ(RUNCTL.IPCON, interval ? 0 : 1);
        EXPECT_EQ(RUNCTL.MAXOUT, interval ? 20 : 10);
        io_close_all();
    }
}

TEST_F(FinalRulesTest, ForecastCountFromItsFileStaysWithinCapacity) {
    const struct {
        const char* text;
        int32_t nf;
    } cases[] = {{"12\n", 12}, {"0\n", 0}, {"600\n", 600}, {"601\n", 6}, {"-1\n", 6}, {"twelve\n", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        prepare(100, 1, 12);
        RUNCTL.IFORE = 0;
        testing::write_file(own.file("NUMBFORE.KVP"), c.text);
        ITRIGGER(SW_NUMBFORE) = 1;

        final_setting_rules();
        EXPECT_EQ(DATSET.NF, c.nf);
        EXPECT_EQ(dataprop[7], c.nf);
        EXPECT_EQ(RUNCTL.IFORE, c.nf == 6 ? 0 : 1);
        dataprop[7] = 6;
        io_close_all();
    }
}

TEST_F(FinalRulesTest, SwissProfileOverridesHostAndSettings) {
    prepare(100, 1, 12);
    IENGIN = 1;
    ISWISS = 1;
    MODE = 2;
    RUNCTL.MAXOUT = 3;
    ITRIGGER(SW_MUTE) = 1;  // MUTE

    final_setting_rules();
    EXPECT_EQ(DATSET.NF, 24);
    EXPECT_EQ(RUNCTL.IFORE, 1);
    EXPECT_DOUBLE_EQ(RUNCTL.CLFORE, 80.0);
    EXPECT_DOUBLE_EQ(RUNCTL.ZFORE, double(1.28f));
    EXPECT_EQ(CRITVALS.CRITT, double(1.96f));
    EXPECT_EQ(CRITVALS.CRITSUF, double(1.96f));
    EXPECT_EQ(MODE, 4);
    EXPECT_EQ(RUNCTL.MAXOUT, 25);
    EXPECT_EQ(RUNCTL.ITREND, 0);
    EXPECT_EQ(RUNCTL.IPCON, 0);
    EXPECT_EQ(ITRIGGER(SW_MUTE), 0);
    EXPECT_EQ(ITRIGGER(SW_NOSIM), 1);  // NOSIM
    io_close_all();
    const auto lines = testing::file_lines(file("STEPUPDE.KVP"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::stoi(lines[0]), 25);
}

}  // namespace
}  // namespace qbx
