// The switch-file table and the reset of the shared records.
#include <gtest/gtest.h>

#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/switch_table.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "run/records.h"

namespace qbx {
namespace {

// Each row names a switch by number; numbers without a file, such as 3, 131 and 145, read as
// blank.
TEST(SwitchTableTest, NamesByNumber) {
    // Starts from a known state, so triggers set by earlier tests cannot fail the check that every
    // trigger is 0.
    reset_all_records();
    struct Row {
        int number;
        const char* name;
    } rows[] = {{1, "2SEASON.KVP"},  {2, "ARRAY.API"},    {3, ""},            {4, "SNOOP.KVP"},
                {6, "ENGINE.GO"},    {11, "STARTMOD.123"}, {49, "BOX-COX.KVP"}, {89, "CURRENT.INP"},
                {115, "FORE-MON.KVP"}, {131, ""},        {145, ""},          {150, "MAXDEL.KVP"}};
    for (const Row& r : rows) {
        EXPECT_EQ(SWTAB.NAME(r.number).trim(), r.name) << "switch " << r.number;
        // Each name is padded with blanks to 12 characters, even when no file is named.
        EXPECT_EQ(SWTAB.NAME(r.number).size(), 12u);
    }
    // Switches 81 and 147 carry the same file name.
    EXPECT_TRUE(SWTAB.NAME(81) == SWTAB.NAME(147));
    int named = 0;
    for (long j = 1; j <= NSWITCH; ++j) named += SWTAB.NAME(j).trim().empty() ? 0 : 1;
    // Blank-padded names count as unnamed, so the 138 counted are the switches that name a file.
    EXPECT_EQ(named, 138);
    for (long j = 1; j <= NTRIGGER; ++j) EXPECT_EQ(ITRIGGER(j), 0);
    // The switches a user sets by name through the host name the file of their number.
    for (const UserSwitch& sw : USER_SWITCHES)
        EXPECT_EQ(SWTAB.NAME(sw.number).trim(), std::string(sw.name) + ".KVP") << "switch " << sw.number;
}

TEST(RecordResetTest, ResetClearsWhatACallLeft) {
    reset_all_records();
    DATSET.NSERIE = 3;
    DATSET.SERNAM(2) = "SALES";
    DATVAL.X(10600, 150) = 1.5;
    ITRIGGER(SW_OBJECTIVE_201) = 1;
    RUNCTL.ALAMB(10) = 0.5;
    // The tables and presets of the first pass.
    DWTAB.DU(38, 5) = 1.78;
    VERSTAMP = "     VERSION";
    WFUNIT(1) = 42;
    MAXLAG = 3;
    ISTAGE = 1;
    RPTPAGE.NSECT = 1;
    RSQOUT.IDFRES = 20;
    ISEASM = 1;
    TOURNEY.IWIN = 2;
    SEASDUM.L1 = 7;
    LEADSET.AICVAL = 3.5;
    ISNUC = 4;
    TSAYRES.NVCHG = 1;
    // The first reset only gives a known start; this second reset, after writes to many records,
    // is what the test checks.
    reset_all_records();
    EXPECT_EQ(DATSET.NSERIE, 0);
    // Character fields return to blanks of their full width (22 for a series name, 30 for
    // VERSTAMP), not to an empty string.
    EXPECT_EQ(DATSET.SERNAM(2).str(), std::string(22, ' '));
    EXPECT_EQ(DATVAL.X(10600, 150), 0.0);
    EXPECT_EQ(ITRIGGER(SW_OBJECTIVE_201), 0);
    EXPECT_EQ(RUNCTL.ALAMB(10), 0.0);
    // Tables and presets of the first pass, such as DWTAB, are cleared too.
    EXPECT_EQ(DWTAB.DU(38, 5), 0.0);
    EXPECT_EQ(VERSTAMP.str(), std::string(30, ' '));
    for (int32_t v : {WFUNIT(1), MAXLAG, ISTAGE, RPTPAGE.NSECT, RSQOUT.IDFRES, ISEASM, TOURNEY.IWIN, SEASDUM.L1, ISNUC,
                      TSAYRES.NVCHG})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(LEADSET.AICVAL, 0.0);
}

}  // namespace
}  // namespace qbx
