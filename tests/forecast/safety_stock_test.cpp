// The safety-stock table: the standard deviation of the total forecast error over each cycle
// from the variances of the sums over the first L periods, the stock at the service level, the
// file's layout, and when the table is cut short or not made at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/safety_stock.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
#include "runtime/farray.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class SafetyStockTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
        DATSET.SERNAM(1) = "SALES";
        DATSET.NOB = 31;
        DATSET.NF = 3;
        RUNCTL.CLFORE = 95.0;
        RUNCTL.ZFORE = 1.96;
        SIMSET.set_limits(LimitMethod::psi_weights);
        RPTPAGE.IREPU = 14;
        testing::write_file(file("SALES.AC3"), "           3\n");
    }
    // "CANWE.TXT" with n periods (its period variances and autocorrelations, which the table
    // no longer reads: they would leave out the correlation of the errors of different
    // periods).
    void write_canwe(std::size_t n) {
        std::FILE* f = std::fopen(file("CANWE.TXT").c_str(), "w");
        for (std::size_t i = 0; i < n; ++i) std::fprintf(f, "%4zu%25.10f%25.10f%25.10f\n", i + 1, 100.0, 4.0, 0.0);
        std::fclose(f);
    }
    // Runs the table on the variances of the sums T and returns the report lines; nac and sd
    // carry the routine's results.
    std::vector<std::string> run(const std::vector<double>& T, int32_t& nac, double& sd) {
        EXPECT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        SAF(1, FVec<const double>(T.data(), static_cast<long>(T.size())), nac, sd);
        io_close(14);
        return testing::file_lines(file("DETAILS.HTM"));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
};

// The service-level record: 80 columns, the level right-aligned in columns 27-30.
std::string level_line(const char* level) {
    std::string s = std::string(",     SERVICE LEVEL     : ") + level + "%,";
    s.resize(80, ' ');
    return s;
}

const std::vector<std::string> HEADING = {
    ",       SALES                 ,",  // the name in 22 columns between the commas
    level_line("  97"),
    " ",
    " CYCLE  ,  SUM STD DEV  ,    SAFETY STOCK  ,",
};

// One cycle line: L, D and K in their quoted fields, padded to 82 columns.
std::string cycle(int l, int d, int k) {
    char buf[100];
    std::snprintf(buf, sizeof buf, "\"    %4d\",\"%12d \",\" %12d   \"", l, d, k);
    std::string s = buf;
    s.resize(82, ' ');
    return s;
}

TEST_F(SafetyStockTest, CyclesFromTheVariancesOfTheSums) {
    // By hand: the sums' variances 4, 13, 25 give D = 2, 4 (from 3.606), 5; K = int(D_L x 1.96
    // + 0.5) from the rounded D_L: 4, 8, 10.
    write_canwe(3);
    int32_t nac = 5;  // more autocorrelations than periods: the table stops at NF
    double sd = 0.0;
    run({4, 13, 25, 36}, nac, sd);
    std::vector<std::string> want = HEADING;
    want.push_back(cycle(1, 2, 4));
    want.push_back(cycle(2, 4, 8));
    want.push_back(cycle(3, 5, 10));
    EXPECT_EQ(testing::file_lines(file("SALES.SAF")), want);
    EXPECT_EQ(nac, 3);
    EXPECT_DOUBLE_EQ(sd, 5.0);

    // Large and small series: D = 3e10 and K = 5.88e10 are past the 32-bit range but within
    // the twelve digits of their fields; past those digits, or where the whole number is 0 for
    // a deviation that is not, the figure takes the exponent form of its twelve columns (no
    // asterisks, no 0), and the stock takes it too, D x 1.96 from D itself (1.96e14, 6.198e-7
    // = 3.1623e-7 x 1.96, 0.8765 = 0.44721 x 1.96, not a whole 1); a deviation of twelve
    // digits whose stock has thirteen keeps its whole number; a variance of 0 gives 0 and 0.
    struct Big {
        double var;
        const char* d;
        const char* k;
    };
    for (const Big& b : {Big{9e20, " 30000000000", " 58800000000"}, Big{1e28, "  0.1000E+15", "  0.1960E+15"},
                         Big{1e-13, "  0.3162E-06", "  0.6198E-06"}, Big{0.2, "  0.4472E+00", "  0.8765E+00"},
                         Big{0.3, "           1", "           2"},
                         Big{999999999999.0 * 999999999999.0, "999999999999", "  0.1960E+13"},
                         Big{0.0, "           0", "           0"}}) {
        SCOPED_TRACE(b.var);
        write_canwe(1);
        nac = 1;
        run({b.var}, nac, sd);
        const auto lines = testing::file_lines(file("SALES.SAF"));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[4].substr(12, 12), b.d);
        EXPECT_EQ(lines[4].substr(29, 12), b.k);
        EXPECT_EQ(lines[4].size(), 82u);
    }
}

TEST_F(SafetyStockTest, ServiceLevelAndShortTables) {
    struct Case {
        const char* what;
        double clfore;
        int32_t nac;
        std::size_t periods;     // records of "CANWE.TXT"
        std::vector<double> t;   // the variances of the sums
        std::string level;       // the service-level record
        std::vector<int> cycles;  // D of the cycles written
        double sd;
    };
    const Case cases[] = {
        // 90 % gives 95; no autocorrelations gives the heading alone and leaves SD.
        {"no autocorrelations", 90.0, 0, 3, {4, 13, 25}, level_line("  95"), {}, -1.0},
        // A variance that is not a number ends the table after cycle 1, SD keeps its D.
        {"not a number", 95.0, 3, 3, {4, std::nan(""), 25}, HEADING[1], {2}, 2.0},
        // A file with two of three periods: only the cycles it holds.
        {"short file", 95.0, 3, 2, {4, 13, 25}, HEADING[1], {2, 4}, std::sqrt(13.0)},
        // The sums formed for two periods only: only those cycles.
        {"short sums", 95.0, 3, 3, {4, 13}, HEADING[1], {2, 4}, std::sqrt(13.0)},
        // No sums formed (an exploding model): the heading alone.
        {"no sums", 95.0, 3, 3, {}, HEADING[1], {}, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RUNCTL.CLFORE = c.clfore;
        write_canwe(c.periods);
        int32_t nac = c.nac;
        double sd = -1.0;
        run(c.t, nac, sd);
        const auto lines = testing::file_lines(file("SALES.SAF"));
        ASSERT_EQ(lines.size(), 4 + c.cycles.size());
        EXPECT_EQ(lines[1], c.level);
        for (std::size_t i = 0; i < c.cycles.size(); ++i)
            EXPECT_EQ(lines[4 + i].substr(12, 12), cycle(1, c.cycles[i], 0).substr(12, 12));
        EXPECT_DOUBLE_EQ(sd, c.sd);
    }
}

TEST_F(SafetyStockTest, NoTableWithoutItsInputsOrWhenOff) {
    struct Case {
        const char* what;
        std::function<void()> set;
        bool message;  // the report says no analysis was made
    };
    const Case cases[] = {
        {"30 observations", [] { DATSET.NOB = 30; }, false},
        {"simulated forecasts", [] { SIMSET.set_limits(LimitMethod::simulation); }, false},
        {"rolling switch", [] { ITRIGGER(SW_ROLLING) = 1; }, false},
        {"no auxiliary files", [] { ITRIGGER(SW_NOAUX) = 1; }, false},
        {"no autocorrelation file", [this] { std::filesystem::remove(file("SALES.AC3")); }, true},
        {"no variance file", [this] { std::filesystem::remove(file("CANWE.TXT")); }, true},
        // A table that cannot be written is reported and sets no error.
        {"table not writable", [this] { std::filesystem::create_directory(file("SALES.SAF")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        write_canwe(3);
        c.set();
        int32_t nac = 3;
        double sd = -1.0;
        const auto report = run({4, 13, 25}, nac, sd);
        EXPECT_FALSE(std::filesystem::is_regular_file(file("SALES.SAF")));
        std::filesystem::remove(file("SALES.SAF"));
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(nac, 3);
        EXPECT_EQ(sd, -1.0);
        EXPECT_EQ(testing::count_of(testing::read_file(file("DETAILS.HTM")), "NO SAFETY STOCK ANALYIS WAS PERFORMED"),
                  c.message ? 1 : 0);
        std::filesystem::remove(file("DETAILS.HTM"));
    }
}

}  // namespace
}  // namespace qbx
