// The promotion elasticity table of the earlier build: a base run keeps its forecast, the
// promotion run after it writes one line of the table and uses the base up; inputs that
// cannot be used leave no line and never divide by zero.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "earlier/elasticity.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

const std::string kHeading = "ITEM             BASE      PROM      %DEL      %DELP     ELAST";

class ElasticityTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "SALES_EAST_REGION_X";
        DATSET.CURNAM = "SALES_EAST_REGION_X";
        DATSET.LCURNM = 19;
        DATSET.ISERNO(1) = 1;  // series 1 is the first series delivered, an input
        DATSET.ITYPE(1) = 1;
        change("0.1\n");
    }
    void change(const std::string& text) { write_file(file("ELASTIC.KVP"), text); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> table() const { return file_lines(file("QUORBEX.ELA")); }
    // The base forecast "ELAST.PRO" holds, read back as a number.
    double base() const { return std::stod(read_file(file("ELAST.PRO"))); }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
};

TEST_F(ElasticityTest, BaseRunThenPromotionRuns) {
    ELA(100.0);
    EXPECT_EQ(IER, 0);
    ASSERT_TRUE(exists("ELAST.PRO"));
    EXPECT_EQ(base(), 100.0);
    EXPECT_FALSE(exists("QUORBEX.ELA"));

    // D = (120 - 100) / 100 = 0.2 and D / P = 2.
    ELA(120.0);
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(exists("ELAST.PRO"));
    EXPECT_EQ(table(), (std::vector<std::string>{
                           kHeading, "SALES_EAST_R   100.000   120.000     0.200     0.100     2.000"}));

    // The next pair appends its line under the same heading: D = -0.1, D / P = -2 with P 0.05.
    ELA(50.0);
    change("0.05\n");
    ELA(45.0);
    const std::vector<std::string> t = table();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2], "SALES_EAST_R    50.000    45.000    -0.100     0.050    -2.000");
    EXPECT_TRUE(exists("ELASTIC.KVP")) << "the user's change file stays";
}

// Only a model whose first series is a delivered input keeps a base: a univariate model, or
// a first series the engine made, writes nothing although the change file is read.
TEST_F(ElasticityTest, NoBaseWithoutADeliveredInput) {
    struct Case {
        const char* what;
        int32_t iserno1, itype1;
    } cases[] = {{"univariate", 1, 0}, {"series 1 made by the engine", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DATSET.ISERNO(1) = c.iserno1;
        DATSET.ITYPE(1) = c.itype1;
        ELA(100.0);
        EXPECT_EQ(IER, 0);
        EXPECT_FALSE(exists("ELAST.PRO"));
        EXPECT_FALSE(exists("QUORBEX.ELA"));
    }
}

// A change of 0 or one that cannot be read leaves both files as they were, for a run with a
// corrected file; a base of 0 or one that cannot be read is used up without a line, so that
// the next run is a base run. Nothing divides by zero and no error ends the run.
TEST_F(ElasticityTest, UnusableChangeOrBase) {
    struct Case {
        const char* what;
        const char* change;
        const char* base;
        bool base_left;
        const char* logged;
    } cases[] = {
        {"change 0", "0\n", "100\n", true, " ELASTIC.KVP HOLDS A CHANGE OF 0: NO ELASTICITY IN THIS RUN"},
        {"change in words", "TEN PERCENT\n", "100\n", true, " ELASTIC.KVP HOLDS NO RELATIVE CHANGE"},
        {"empty change file", "", "100\n", true, " ELASTIC.KVP HOLDS NO RELATIVE CHANGE"},
        {"base 0", "0.1\n", "0.0\n", false, " ELAST.PRO HOLDS NO USABLE BASE FORECAST"},
        {"base in words", "0.1\n", "BASE\n", false, " ELAST.PRO HOLDS NO USABLE BASE FORECAST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        change(c.change);
        write_file(file("ELAST.PRO"), c.base);
        io_close(17);
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ELA(120.0);
        EXPECT_EQ(IER, 0);
        EXPECT_FALSE(exists("QUORBEX.ELA"));
        EXPECT_EQ(exists("ELAST.PRO"), c.base_left);
        if (c.base_left) {
            EXPECT_EQ(read_file(file("ELAST.PRO")), c.base);
        }
        EXPECT_NE(log().find(c.logged), std::string::npos);
    }
}

}  // namespace
}  // namespace qbx
