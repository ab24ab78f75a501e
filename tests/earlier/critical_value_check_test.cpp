// The earlier build's check of the copied critical-value request: the one-sided bound of a
// forecast period against the critical value, the record and mark of a crossing, which
// removes the copy, and the periods it leaves unchecked (no limits, an unusable request).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "earlier/critical_value_check.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

// The 0.97 normal quantile (confidence 95 cut to a whole-number half tail), from R 4.2:
// print(qnorm(0.97), digits = 15).
constexpr double Z97 = 1.88079360815125;
// The engine's quantile comes from an approximation good to about 1.2e-5 here.
constexpr double LIMIT_TOL = 5e-4;

class CriticalValueCheckTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "SALES";
        DATSET.CURNAM = "SALES";
        DATSET.NOB = 24;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2020;
        DATSET.IPER0 = 1;
        IDAY0 = -1;
    }
    // A fresh request copy, a blank report line, no crossing record.
    void request(const std::string& text) {
        write_file(file("LIMITVAL.XXX"), text);
        std::filesystem::remove(file("EXCEED.CSV"));
        RPTPAGE.LINE.blank();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> alerts() const { return testing::file_lines(file("EXCEED.CSV")); }
    std::string mark() const { return std::string(RPTPAGE.LINE.sub(45, 46)); }
};

TEST_F(CriticalValueCheckTest, OneSidedBoundAgainstTheCriticalValue) {
    // U - F = 20 at Z0 = 1.96 gives s = 10.204 and, at 95 percent (z = 1.8808), a bound of
    // F +- 19.19; with U - F = 19.6 the bound is F +- 18.81.
    struct Case {
        const char* what;
        const char* request;
        double F, U;
        bool crossed;
        double L;  // the bound recorded at a crossing
    } cases[] = {
        {"upper bound 139.19 stays below 150", "95\n150\n", 120.0, 140.0, false, 0.0},
        {"upper bound 139.19 rises above 139", "95\n139\n", 120.0, 140.0, true, 120.0 + 20.0 / 1.96 * Z97},
        {"lower bound 41.19 falls below 50", "95\n-50\n", 60.0, 79.6, true, 60.0 - 10.0 * Z97},
        {"lower bound 51.19 stays above 50", "95\n-50\n", 70.0, 89.6, false, 0.0},
        {"critical value 0: lower bound below zero", "95\n0\n", 10.0, 29.6, true, 10.0 - 10.0 * Z97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request(c.request);
        write_file(file("LIMITVAL.KVP"), c.request);  // the host's request the copy was made of
        ITRIGGER(SW_LIMITVAL) = 1;
        LIMCHK(c.F, c.U, 24 + 1, 0, 1.96);
        if (c.crossed) {
            EXPECT_EQ(mark(), "**");
            // Answered: neither the copy nor the request it was made of is checked again.
            EXPECT_FALSE(exists("LIMITVAL.XXX"));
            EXPECT_FALSE(exists("LIMITVAL.KVP"));
            const std::vector<std::string> l = alerts();
            ASSERT_EQ(l.size(), 3u);
            EXPECT_EQ(l[0].substr(0, 53), std::string(19, ' ') + "95% FORECAST VERSUS CRITICAL VALUE");
            // Period 25 of a monthly series from January 2020 is January 2022: the date
            // column is filled as the report dates its rows.
            EXPECT_EQ(l[2].substr(0, 30), "SALES         ,  25 ,2022/  1,");
            EXPECT_NEAR(std::stod(l[2].substr(30, 23)), c.L, LIMIT_TOL);
            EXPECT_EQ(ITRIGGER(SW_LIMITVAL), 1) << "the record leaves the request switch on";
        } else {
            EXPECT_EQ(mark(), "  ");
            EXPECT_FALSE(exists("EXCEED.CSV"));
            EXPECT_EQ(read_file(file("LIMITVAL.XXX")), c.request) << "the next period reads it again";
            EXPECT_TRUE(exists("LIMITVAL.KVP"));
        }
    }
}

// A report without limits (multiplier 0) gives no standard deviation, and a request that
// cannot be read asks for nothing: the period is not checked and the copy stays as it is.
TEST_F(CriticalValueCheckTest, UncheckedPeriods) {
    struct Case {
        const char* what;
        const char* request;
        double z0;
    } cases[] = {
        {"no limits", "95\n1\n", 0.0},
        {"confidence of 100", "100\n1\n", 1.96},
        {"confidence of 0", "0\n1\n", 1.96},
        {"confidence in words", "HIGH\n1\n", 1.96},
        {"no critical value", "95\n", 1.96},
        {"critical value in words", "95\nLOW\n", 1.96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request(c.request);
        LIMCHK(120.0, 140.0, 25, 0, c.z0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(mark(), "  ");
        EXPECT_FALSE(exists("EXCEED.CSV"));
        EXPECT_EQ(read_file(file("LIMITVAL.XXX")), c.request);
    }
    // Without a copy there is nothing to check, and none is made.
    std::filesystem::remove(file("LIMITVAL.XXX"));
    LIMCHK(120.0, 140.0, 25, 0, 1.96);
    EXPECT_FALSE(exists("LIMITVAL.XXX"));
}

}  // namespace
}  // namespace qbx
