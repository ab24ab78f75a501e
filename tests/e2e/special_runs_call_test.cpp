// Whole calls that end in the special runs at the end of the set-up: the simulation-only run
// of "VEZEDI.KVP" returns 9800 through the error report and never reaches the modelling.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::message_row;
using qbx::testing::read_file;
using qbx::testing::write_file;

class SpecialRunsCall : public qbx::testing::CallTest {};

TEST_F(SpecialRunsCall, SimulationOnlyRunReturns9800) {
    write_file(work.file("CURRENT.INP"), "RUN\n");
    write_file(work.file("VEZEDI.KVP"), "1\n1.0 0.0 1.0\n");
    HostCall h;
    h.mode = 2;
    EXPECT_EQ(h.call(), 9800);
    const std::string row = message_row(9800);
    EXPECT_EQ(h.message(), row.substr(0, 60));
    // The report as the run left it (the copy drops trailing blanks), then the
    // deficient-output page of the error report.
    EXPECT_EQ(read_file(work.file("DETAILS.BAD")), " FINISHED MAKING VEZEDI.FUM\n");
    const std::vector<std::string> page = file_lines(work.file("DETAILS.HTM"));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0], " DEPARTING DETWRITE WITH A DEFICIENT OUTPUT");
    EXPECT_EQ(page[1].substr(0, 60), row.substr(0, 60));
    // In mode 2 the host's copy of the report is the same page.
    const std::vector<std::string> copy = file_lines(work.file("DETAILS.NEW"));
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0], page[0]);
    EXPECT_EQ(copy[1].substr(0, 39), page[1].substr(0, 39));
    EXPECT_TRUE(exists("MONDAY.070"));
    EXPECT_FALSE(exists("MONDAY.035"));  // no modelling
    EXPECT_FALSE(exists("VEZEDI.FUM"));  // and no simulation in mode 2
}

// The family aggregates end the call before modelling with the result carried so far; the
// family's aggregate file is left (its contents are the forecast tests' family checks).
TEST_F(SpecialRunsCall, FamilyRunEndsBeforeModelling) {
    write_file(work.file("CURRENT.INP"), "RUN\n");
    for (const char* m : {"000001.PRO", "000002.PRO", "000003.PRO", "000010.PRO"})
        fs::copy_file(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/family/" + m, work.file(m));
    write_file(work.file("FAMILY.KVP"), "2 REGION 000001 000003 000010 000010\n");
    HostCall h;
    h.mode = 2;
    EXPECT_EQ(h.call(), 0);
    EXPECT_EQ(h.modelp[1], 0);
    EXPECT_EQ(file_lines(work.file("REGION.AGG")).size(), 4u);
    EXPECT_FALSE(exists("REGION.CUM"));
    EXPECT_TRUE(exists("MONDAY.070"));
    EXPECT_FALSE(exists("MONDAY.035"));
}

}  // namespace
