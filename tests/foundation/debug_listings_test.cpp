// Debug listings: the data-matrix dump in the run log, the unit listing and the empty hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/debug_listings.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class DebugListings : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        // Three series over 3 observations and 2 forecast rows: an ordinary input, a pulse
        // intervention and the output series.
        DATSET.NSERIE = 3;
        DATSET.NOB = 3;
        DATSET.NF = 2;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "I~P00002AIRLINE";
        DATSET.SERNAM(3) = "AIRLINE";
        DATSET.ITYPE(1) = 1;
        DATSET.ITYPE(2) = 1;
        const double price[] = {1.5, -2.25, 1234567.0, 4.0, 5.125};
        const double pulse[] = {0, 1, 0, 0, 0};
        const double air[] = {112, 118.5, 132, 999, 999};
        for (int32_t t = 1; t <= 5; ++t) {
            DATVAL.X(t, 1) = price[t - 1];
            DATVAL.X(t, 2) = pulse[t - 1];
            DATVAL.X(t, 3) = air[t - 1];
            DATVAL.X(t, 4) = 0.5 * t;  // the two work columns after the series
            DATVAL.X(t, 5) = -t;
        }
    }
    std::string log() {
        io_close(UNITS.LOGU);
        return testing::read_file(file("QUORBEX.TXT"));
    }
};

// The dump for code 888: the label line, the names, then one line per row. The input's
// values in 10 columns with 3 decimals and 5 blanks (exponent form when fixed form would not
// fit), the intervention's in 7 columns without decimals, the output's blank after NOB, the
// two work columns of X after the series, and "*" in column 1 of the forecast rows.
TEST_F(DebugListings, DumpForCode888) {
    MAT(17, 888);
    const std::string want =
        "\n\n"
        "RULE     AIRLINE               \n"
        "\n\n"
        "PRICE                 \n"
        "I~P00002AIRLINE       \n"
        "AIRLINE               \n"
        "\n\n"
        "   1      1.500          0.   112.000          0.500         -1.000\n"
        "   2     -2.250          1.   118.500          1.000         -2.000\n"
        "   3  0.123E+07          0.   132.000          1.500         -3.000\n"
        "*  4      4.000          0.                    2.000         -4.000\n"
        "*  5      5.125          0.                    2.500         -5.000\n";
    EXPECT_EQ(log(), want);
}

// Code 889 dumps the same without the label line; any other code, and any rolling pass after
// the first origin, writes nothing and does not touch the trace stack.
TEST_F(DebugListings, CodesAndPasses) {
    DATSET.NF = 0;
    MAT(17, 889);
    EXPECT_EQ(log(),
              "\n\n\n\n"
              "PRICE                 \n"
              "I~P00002AIRLINE       \n"
              "AIRLINE               \n"
              "\n\n"
              "   1      1.500          0.   112.000          0.500         -1.000\n"
              "   2     -2.250          1.   118.500          1.000         -2.000\n"
              "   3  0.123E+07          0.   132.000          1.500         -3.000\n");

    ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX2.TXT"), IO_OK);
    TRACESTK.ITDEP = 1;
    TRACESTK.CNAME = "CALLER";
    MAT(17, 10);
    MAT(17, 0);
    ROLLSET.IPASS = 2;
    MAT(17, 888);
    EXPECT_EQ(TRACESTK.ITDEP, 1);
    EXPECT_EQ(TRACESTK.CNAME.trim(), "CALLER");
    ROLLSET.IPASS = 1;  // the first origin of a rolling review still dumps
    MAT(17, 889);
    io_close(UNITS.LOGU);
    EXPECT_NE(testing::read_file(file("QUORBEX2.TXT")).find("   1      1.500"), std::string::npos);
}

// Event inputs (type 3) and fixed effects get the 7-column field too; the trace names the
// code in columns 5-8.
TEST_F(DebugListings, WholeValuedFieldsAndTraceName) {
    DATSET.SERNAM(1) = "FIXED_EFF_N10101";
    DATSET.ITYPE(2) = 3;
    DATSET.SERNAM(2) = "PROMO";
    DATSET.NF = 0;
    DATVAL.X(1, 1) = 1.0;
    DATVAL.X(1, 2) = 2.0;
    ASSERT_EQ(io_open(18, "SNOOPOUT.TXT"), IO_OK);
    UNITS.ISNOOP = 18;
    {
        Trace caller("RULE");
        MAT(17, 888);
    }
    io_close(18);
    UNITS.ISNOOP = 0;
    const std::string text = log();
    EXPECT_NE(text.find("\n   1      1.     2.   112.000          0.500         -1.000\n"), std::string::npos)
        << text;
    EXPECT_EQ(testing::read_file(file("SNOOPOUT.TXT")),
              "   1           0    0  \n"
              "   2MAT  888           0    0  \n");
}

// No field starts after column 586: with 40 ordinary series the 39th field (columns 576-585)
// is the last one on the line.
TEST_F(DebugListings, FieldsEndAtColumn586) {
    DATSET.NSERIE = 40;
    DATSET.NOB = 1;
    DATSET.NF = 0;
    for (int32_t k = 1; k <= 40; ++k) {
        DATSET.SERNAM(k) = "S" + std::to_string(k);
        DATSET.ITYPE(k) = 1;
        DATVAL.X(1, k) = k;
    }
    MAT(17, 889);
    const std::string text = log();
    const std::size_t at = text.rfind("   1 ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_EQ(line.size(), 585u);
    EXPECT_EQ(line.substr(575), "    39.000");
}

// The unit listing names every connected unit of 1..99 but the run log and the trace file,
// by its file's name, and leaves those files open (a unit of the allocator's pool included).
TEST_F(DebugListings, UnitListing) {
    ASSERT_EQ(io_open(18, "SNOOPOUT.TXT"), IO_OK);
    ASSERT_EQ(io_open(20, "A.TXT"), IO_OK);
    ASSERT_EQ(io_open(63, "B.TXT"), IO_OK);
    ASSERT_EQ(io_open(87, "C.TXT"), IO_OK);
    int32_t count = -1;
    LSTUNIT(count, "UNITS.LST");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(testing::read_file(file("UNITS.LST")),
              "     20  A.TXT\n"
              "     63  B.TXT\n"
              "     87  C.TXT\n"
              " DONE \n");
    EXPECT_TRUE(io_connected(87));
    EXPECT_EQ(io_unit_name(87), "C.TXT");

    io_close(63);
    LSTUNIT2(count, "UNITS2.LST");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(testing::read_file(file("UNITS2.LST")),
              "     20  A.TXT\n"
              "     87  C.TXT\n"
              " DONE \n");
}

}  // namespace
}  // namespace qbx
