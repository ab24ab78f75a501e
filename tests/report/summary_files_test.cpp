// The summary files kept across calls: their headers and column layouts, the guards of each
// writer, the input-file column, and the restart of a file that has grown past its limit
// (with its header).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/summary_files.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

// The earlier build heads the error column "MAPE".
const std::string kSummapeHeader =
    kEarlierBuild ? "    ITEM,       NOB,  NF,    MAPE,    ACTUAL   ,     FORECAST,     INP          "
                  : "    ITEM,       NOB,  NF,   SMAPE,    ACTUAL   ,     FORECAST,     INP          ";
const std::string kMapecompHeader =
    "NAME          , NOB,         MODEL    , RANDOM WALK ,   AVERAGE   ,  INPUT      ";

class SummaryFilesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "SALES";
        DATSET.NOB = 48;
        DATSET.NF = 12;
        DATSET.ISNU = 12;
        MODE = 2;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> lines(const std::string& name) const { return file_lines(file(name)); }
    std::string log() {
        io_close(UNITS.LOGU);
        const std::string text = read_file(file("QUORBEX.TXT"));
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        return text;
    }
    // A file of n records of the given width.
    void grown(const std::string& name, int n, std::size_t width) {
        std::string text;
        text.reserve(static_cast<std::size_t>(n) * (width + 1));
        for (int i = 0; i < n; ++i) text += std::string(width, 'x') + "\n";
        write_file(file(name), text);
    }
    void summape(double wmape, double suma, double sumfc) { SUMMAPE(wmape, suma, sumfc); }
    // The records of a file without their trailing blanks (as the copy helper writes them).
    std::vector<std::string> trimmed(const std::string& name) const {
        std::vector<std::string> l = lines(name);
        for (std::string& r : l) r.erase(r.find_last_not_of(' ') + 1);
        return l;
    }
};

TEST_F(SummaryFilesTest, AccuracyFileStartsWithItsHeaderAndGrows) {
    write_file(file("MAPE.TXT"), "stale\n");
    summape(12.5, 1234.5, 1200.25);
    const std::string line = "SALES         ,  48,  12,   12.50,     1234.500,     1200.250,   ARRAY.API     +";
    EXPECT_EQ(lines("SUMMAPE.CSV"), (std::vector<std::string>{kSummapeHeader, line}));
    EXPECT_EQ(trimmed("MAPE.DAT"), trimmed("SUMMAPE.CSV"));
    EXPECT_FALSE(exists("MAPE.TXT"));
    summape(12.5, 1234.5, 1200.25);
    EXPECT_EQ(lines("SUMMAPE.CSV"), (std::vector<std::string>{kSummapeHeader, line, line}));
    EXPECT_EQ(trimmed("MAPE.DAT"), trimmed("SUMMAPE.CSV"));
}

TEST_F(SummaryFilesTest, AccuracyColumnAndTheCallersError) {
    struct Case {
        double wmape, suma;
        const char* column;  // columns 26-34
        double after;        // the caller's WMAPE afterwards
    } cases[] = {
        {12.5, 100.0, "   12.50,", 12.5},
        {99999.99, 100.0, "99999.99,", 99999.99},
        {100000.0, 100.0, "        ,", 100000.0},
        {55.0, 0.0005, " NA     ,", 55.0},  // no actual total worth the name
        {55.0, 0.0, " NA     ,", 0.0},      // none at all: the error is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        std::filesystem::remove(file("SUMMAPE.CSV"));
        double wmape = c.wmape, suma = c.suma, sumfc = 7.0;
        SUMMAPE(wmape, suma, sumfc);
        const std::vector<std::string> l = lines("SUMMAPE.CSV");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[1].substr(25, 9), c.column);
        EXPECT_EQ(wmape, c.after);
        EXPECT_EQ(suma, c.suma);
    }
}

// The totals below which the column shows no error hold for data near 100 and go with the
// output's units: the output 100 s with the same cases x s gives the same columns.
TEST_F(SummaryFilesTest, AccuracyColumnInOtherUnits) {
    for (const double s : {1e-8, 1e8}) {
        for (const double suma : {100.0, 0.0005}) {
            SCOPED_TRACE(::testing::Message() << "s " << s << ", total " << suma);
            for (int32_t t = 1; t <= DATSET.NOB; ++t) DATVAL.X(t, 2) = 100.0 * s;
            std::filesystem::remove(file("SUMMAPE.CSV"));
            double wmape = 12.5, total = suma * s, sumfc = 7.0 * s;
            SUMMAPE(wmape, total, sumfc);
            const std::vector<std::string> l = lines("SUMMAPE.CSV");
            ASSERT_EQ(l.size(), 2u);
            EXPECT_EQ(l[1].substr(25, 9), suma > 1.0 ? "   12.50," : " NA     ,");
        }
    }
}

// The sums of actual values and of forecasts show what they are: "(F13.3)" from a magnitude
// of 1 on while it fits, "(E13.6)" below that and beyond it, not 0.000 or asterisks.
TEST_F(SummaryFilesTest, SumsShowTheirValueInAnyUnits) {
    struct Case {
        double sum;
        const char* columns;  // 35-47
    } cases[] = {
        {19888.0, "    19888.000"},   {1.5, "        1.500"},       {0.0, "        0.000"},
        {1.9888e-4, " 0.198880E-03"}, {-0.25, "-0.250000E+00"},      {1.9888e12, " 0.198880E+13"},
        {123456789.0, "123456789.000"}, {1234567890.0, " 0.123457E+10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        std::filesystem::remove(file("SUMMAPE.CSV"));
        double wmape = 12.5, suma = c.sum, sumfc = c.sum;
        SUMMAPE(wmape, suma, sumfc);
        const std::vector<std::string> l = lines("SUMMAPE.CSV");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[1].substr(34, 13), c.columns);
        EXPECT_EQ(l[1].substr(48, 13), c.columns);
    }
}

TEST_F(SummaryFilesTest, AccuracyLineOnlyWithRetainedValuesAndNotOnTheFirstRollingPass) {
    struct Case {
        const char* what;
        int32_t isnu, norig1, ipass;
        bool written;
    } cases[] = {
        {"retained values", 12, 0, 0, true},
        {"no retained values", 0, 0, 0, false},
        {"first pass of a rolling run", 12, 3, 0, false},
        {"a later pass of a rolling run", 12, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file("SUMMAPE.CSV"));
        DATSET.ISNU = c.isnu;
        ROLLSET.NORIG1 = c.norig1;
        ROLLSET.IPASS = c.ipass;
        summape(1.0, 10.0, 10.0);
        EXPECT_EQ(exists("SUMMAPE.CSV"), c.written);
    }
}

TEST_F(SummaryFilesTest, ComparisonFileLayoutAndSwitches) {
    MAPC(12.345678, 1234567.0, 0.5);
    const std::vector<std::string> l = lines("MAPECOMP.CSV");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], kMapecompHeader);
    EXPECT_EQ(l[1], "SALES         ,  48,        12.35     ,********     ,    0.50     ,ARRAY.API   +");
    EXPECT_NE(log().find(" MAKING NEW MAPECOMP.CSV "), std::string::npos);
    MAPC(1.0, 2.0, 3.0);
    EXPECT_EQ(lines("MAPECOMP.CSV").size(), 3u);
    for (int32_t sw : {53, 26, 22}) {  // "NOAUX.KVP", "AGG.KVP", "NOCSV.KVP"
        SCOPED_TRACE(sw);
        std::filesystem::remove(file("MAPECOMP.CSV"));
        ITRIGGER(sw) = 1;
        MAPC(1.0, 2.0, 3.0);
        EXPECT_FALSE(exists("MAPECOMP.CSV"));
        ITRIGGER(sw) = 0;
    }
}

TEST_F(SummaryFilesTest, InputFileColumnFromTheRunDescription) {
    struct Case {
        const char* what;
        int32_t sw;
        const char* current;  // "CURRENT.INP"; nullptr: none
        const char* summape;  // columns 66-79
        const char* mapc;     // columns 68-79
    } cases[] = {
        {"no run description", 0, nullptr, "ARRAY.API     ", "ARRAY.API   "},
        {"a run description", 1, "RUN_OF_MAY_2024.DAT\nSECOND\n", "RUN_OF_MAY_202", "RUN_OF_MAY_2"},
        {"its switch off", 0, "RUN_OF_MAY_2024.DAT\n", "ARRAY.API     ", "ARRAY.API   "},
        {"an empty run description", 1, "", "ARRAY.API     ", "ARRAY.API   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"SUMMAPE.CSV", "MAPECOMP.CSV", "CURRENT.INP"}) std::filesystem::remove(file(f));
        if (c.current) write_file(file("CURRENT.INP"), c.current);
        ITRIGGER(SW_CURRENT_INP) = c.sw;
        summape(1.0, 10.0, 10.0);
        MAPC(1.0, 2.0, 3.0);
        EXPECT_EQ(lines("SUMMAPE.CSV")[1].substr(65, 14), c.summape);
        EXPECT_EQ(lines("MAPECOMP.CSV")[1].substr(67, 12), c.mapc);
    }
}

TEST_F(SummaryFilesTest, RSquaredLinesOnlyAboveRunModeThree) {
    struct Case {
        const char* name;
        std::vector<std::string> names;  // columns 21-39 of each line
    } cases[] = {
        {"SALES_OF_THE_NORTHERN", {"SALES_OF_THE_NORTHE"}},
        // A daily name carrying its start date: the second line without the date.
        {"__010117SALE", {"__010117SALE", "SALE"}},
        {"__010117", {"__010117", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file("SUMMARY.RSQ"));
        write_file(file("SUMMARY.001"), "stale\n");
        FChar<22> name;
        name = c.name;
        MODE = 3;
        SAVERSQ(name, 0.9123456789);
        EXPECT_FALSE(exists("SUMMARY.RSQ"));
        MODE = 4;
        SAVERSQ(name, 0.9123456789);
        const std::vector<std::string> l = lines("SUMMARY.RSQ");
        ASSERT_EQ(l.size(), c.names.size());
        for (std::size_t i = 0; i < l.size(); ++i) {
            std::string name = c.names[i];
            name.resize(19, ' ');
            EXPECT_EQ(l[i], "    0.9123456789E+00" + name + "   48 ");
        }
        EXPECT_FALSE(exists("SUMMARY.001"));
    }
}

// A file holding more records than its limit starts again with its header (none for the
// R-squared file) and the new line; one at the limit grows by the line.
TEST_F(SummaryFilesTest, FilesRestartPastTheirLimitsWithTheirHeaders) {
    MODE = 4;
    struct Case {
        const char* file;
        int limit;
        std::size_t width;
        const char* name;  // the series
        std::vector<std::string> header;
    } cases[] = {
        {"SUMMAPE.CSV", 99999, 80, "SALES", {kSummapeHeader}},
        {"MAPECOMP.CSV", 3999, 80, "SALES", {kMapecompHeader}},
        {"SUMMARY.RSQ", 99, 45, "SALES", {}},
        {"SUMMARY.RSQ", 99, 45, "__010117SALE", {}},  // two lines on the fresh file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string f = c.file;
        const std::size_t added = std::string(c.name).rfind("__", 0) == 0 ? 2 : 1;
        DATSET.SERNAM(2) = c.name;
        const auto add = [&] {
            if (f == "SUMMAPE.CSV") summape(1.0, 10.0, 10.0);
            if (f == "MAPECOMP.CSV") MAPC(1.0, 2.0, 3.0);
            if (f == "SUMMARY.RSQ") SAVERSQ(DATSET.SERNAM(2), 0.5);
        };
        grown(f, c.limit, c.width);
        add();
        EXPECT_EQ(lines(f).size(), c.limit + added);
        add();  // now past the limit
        const std::vector<std::string> l = lines(f);
        ASSERT_EQ(l.size(), c.header.size() + added);
        if (!c.header.empty()) {
            EXPECT_EQ(l[0], c.header[0]);
        }
        EXPECT_NE(l.back().find("SALE"), std::string::npos);
        EXPECT_NE(log().find(std::string(c.file) + " STARTED AFRESH AFTER"), std::string::npos);
    }
}

}  // namespace
}  // namespace qbx
