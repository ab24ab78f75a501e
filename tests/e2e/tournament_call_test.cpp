// Whole calls on the default switches: an automatic run of a monthly series long enough for
// intervention detection runs the candidate tournament, then the final run; with
// "STEPUPDE.KVP" holding 0 only the final run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

class TournamentCall : public CallTest {
protected:
    // The airline series as the output "AIRLINE", debug switch on.
    int16_t call(bool detection) {
        write_file(work.file("SNOOP.KVP"), "");
        if (!detection) write_file(work.file("STEPUPDE.KVP"), "0\n");
        const std::vector<double> y = qbx::testing::read_airline();
        h.set_name(1, "AIRLINE");
        h.dataprop[2] = 1949;
        h.dataprop[4] = static_cast<int16_t>(y.size());
        std::copy(y.begin(), y.end(), h.histdata.begin());
        return h.call();
    }
    // Trace records of SNOOPOUT.TXT that name the routine (cut to 8 characters) at their depth.
    std::vector<std::string> traced(const std::string& name) {
        std::vector<std::string> found;
        for (const std::string& line : qbx::testing::file_lines(work.file("SNOOPOUT.TXT")))
            if (line.find(name) != std::string::npos) found.push_back(line);
        return found;
    }
    HostCall h;
};

// Five candidates, each with its trace file and (debug switch) its kept report page, then the
// final run, traced as "GAMBIT 0" calling "BJMAIN 6" with the automatic-method flag 0 in the
// columns after the name; the candidates' runs are traced in their own files only.
TEST_F(TournamentCall, CandidatesThenTheFinalRun) {
    EXPECT_EQ(call(true), 0);
    for (const char* n : {"001", "002", "003", "004", "005"}) {
        EXPECT_TRUE(exists(std::string("TEMP") + n + ".PTH")) << n;
        EXPECT_TRUE(exists(std::string("AIRLI") + n + ".RRR")) << n;
    }
    EXPECT_FALSE(exists("TEMP006.PTH"));
    EXPECT_TRUE(read_file(work.file("TEMP003.PTH")).find("GAMBIT 3") != std::string::npos);
    EXPECT_TRUE(read_file(work.file("TEMP003.PTH")).find("BJMAIN 7") != std::string::npos);
    const std::vector<std::string> gambit = traced("GAMBIT 0");
    ASSERT_EQ(gambit.size(), 1u);
    const std::vector<std::string> bjmain = traced("BJMAIN 6");
    ASSERT_EQ(bjmain.size(), 1u);
    // Depth k: the name in columns 8k-11 .. 8k-4, the flag in columns 8k+5 .. 8k+8.
    const int k = std::stoi(bjmain[0].substr(0, 4));
    EXPECT_EQ(bjmain[0].substr(8 * k - 12, 8), "BJMAIN 6");
    EXPECT_EQ(bjmain[0].substr(8 * k + 4, 4), "   0");
    EXPECT_TRUE(traced("GAMBIT 1").empty());
    EXPECT_TRUE(traced("BJMAIN 7").empty());
}

TEST_F(TournamentCall, NoDetectionRunsOnlyTheFinalRun) {
    EXPECT_EQ(call(false), 0);
    EXPECT_FALSE(exists("TEMP001.PTH"));
    EXPECT_FALSE(exists("AIRLI001.RRR"));
    EXPECT_EQ(traced("GAMBIT 0").size(), 1u);
    EXPECT_EQ(traced("BJMAIN 6").size(), 1u);
    EXPECT_TRUE(traced("BJMAIN 7").empty());
}

}  // namespace
