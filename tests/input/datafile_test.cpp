// The data file "FAST.DAT": MAKD's layout, the round trip through the plain readers and the
// validating reader, every check of RDA1 with its code (fixture files of
// tests/fixtures/fastdat/), and what the records hold after a refused file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

std::string header(int nob, int nserie, int iperd, int iyear0, int iper0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10d%10d%10d%10d%10d\n", nob, nserie, iperd, iyear0, iper0);
    return buf;
}

class DataFileTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MODE = 1;
        clock_fix(ClockTime{2017, 10, 30, 12, 0, 0});
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log
    }
    void TearDown() override {
        clock_release();
        EngineTest::TearDown();
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
    std::string data_file() { return read_file(file("FAST.DAT")); }
    void use_fixture(const std::string& name) {
        const std::string text = read_file(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/fastdat/" + name);
        ASSERT_FALSE(text.empty()) << name;
        write_file(file("FAST.DAT"), text);
    }

    // A small data set already in the records, to show what a refused read leaves there.
    static void load_old_data_set() {
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = 2;
        d.IPERD = 4;
        d.IYEAR0 = 1999;
        d.IPER0 = 2;
        d.ITYPE(0) = 0;
        d.ISERNO(0) = 1;
        d.ISERNO(1) = 1;
        d.SERNAM(1) = "OLD";
        d.LCURNM = 3;
        d.CURNAM = "OLD";
        for (int t = 1; t <= 2; ++t) {
            DATVAL.XRAW(t) = 6.0 + t;
            DATVAL.X(t, 1) = 6.0 + t;
            DATVAL.YWORK(t) = 6.0 + t;
        }
    }
    static void expect_old_data_set() {
        const DatsetRecord& d = DATSET;
        EXPECT_EQ(d.NSERIE, 1);
        EXPECT_EQ(d.NOB, 2);
        EXPECT_EQ(d.IPERD, 4);
        EXPECT_EQ(d.IYEAR0, 1999);
        EXPECT_EQ(d.IPER0, 2);
        EXPECT_EQ(d.ITYPE(0), 0);
        EXPECT_EQ(d.ITYPE(1), 0);
        EXPECT_EQ(d.ISERNO(0), 1);
        EXPECT_EQ(d.SERNAM(1).trim(), "OLD");
        EXPECT_EQ(d.SERNAM(2).trim(), "");
        EXPECT_EQ(d.LCURNM, 3);
        EXPECT_EQ(d.CURNAM.trim(), "OLD");
        for (int t = 1; t <= 2; ++t) {
            EXPECT_EQ(DATVAL.XRAW(t), 6.0 + t);
            EXPECT_EQ(DATVAL.X(t, 1), 6.0 + t);
            EXPECT_EQ(DATVAL.YWORK(t), 6.0 + t);
        }
        EXPECT_EQ(DATVAL.XRAW(3), 0.0);
        EXPECT_EQ(DATVAL.X(1, 2), 0.0);
    }
    // The trace names in the open audit "SESAME.TXT" (columns 25-36 of each record).
    std::vector<std::string> audited_callers() {
        std::vector<std::string> names;
        std::string all = read_file(file("SESAME.TXT"));
        for (std::size_t p = 0; p + 36 <= all.size(); p = all.find('\n', p) + 1) {
            names.push_back(all.substr(p + 24, 12));
            if (all.find('\n', p) == std::string::npos) break;
        }
        return names;
    }
    static void push_caller() {
        TRACESTK.CNAME = "CALLER";
        TRACEIN();
    }
};

// ----------------------------------------------------------------------------------------
// MAKD and the plain readers

// Values that only a full-precision text gives back exactly.
const std::vector<double> kValues = {0.1,    1.0 / 3.0, -2.5e-300,          6.02214076e23, 5e-324,
                                     1e308, -0.0,       123456789.123456789, 2.0 / 3.0};

void load_three_series() {
    DatsetRecord& d = DATSET;
    d.NOB = 3;
    d.NSERIE = 3;
    d.IPERD = 12;
    d.IYEAR0 = 2015;
    d.IPER0 = 11;
    d.ITYPE(1) = 1;
    d.ITYPE(2) = 3;
    d.ITYPE(3) = 0;
    d.SERNAM(1) = "INPUT_NAME_OF_20_CHR";
    d.SERNAM(2) = "EVENT";
    d.SERNAM(3) = "OUTPUT_NAME_20_CHARS";
    for (std::size_t i = 0; i < kValues.size(); ++i) DATVAL.XRAW(static_cast<long>(i) + 1) = kValues[i];
    DATVAL.X(1, 1) = 999.0;  // X is not what MAKD writes
}

void expect_three_series_back() {
    const DatsetRecord& d = DATSET;
    EXPECT_EQ(d.NOB, 3);
    EXPECT_EQ(d.NSERIE, 3);
    EXPECT_EQ(d.IPERD, 12);
    EXPECT_EQ(d.IYEAR0, 2015);
    EXPECT_EQ(d.IPER0, 11);
    EXPECT_EQ(d.ITYPE(0), 2);
    EXPECT_EQ(d.ITYPE(1), 1);
    EXPECT_EQ(d.ITYPE(2), 3);
    EXPECT_EQ(d.ITYPE(3), 0);
    EXPECT_EQ(d.ISERNO(0), 3);
    EXPECT_EQ(d.SERNAM(1).trim(), "INPUT_NAME_OF_20_CHR");  // an input name survives whole
    EXPECT_EQ(d.SERNAM(2).trim(), "EVENT");
    EXPECT_EQ(d.SERNAM(3).str(), "OUTPUT_NAME_20        ");  // the output name is cut to 14
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        const long j = static_cast<long>(i) + 1;
        EXPECT_EQ(DATVAL.XRAW(j), kValues[i]) << "value " << j;
        EXPECT_EQ(std::signbit(DATVAL.XRAW(j)), std::signbit(kValues[i])) << "value " << j;
        EXPECT_EQ(DATVAL.X((j - 1) % 3 + 1, (j - 1) / 3 + 1), kValues[i]) << "value " << j;
    }
}

TEST_F(DataFileTest, MakdWritesTheLayoutAndEveryReaderGivesTheDataSetBack) {
    load_three_series();
    push_caller();
    IER = 77;  // MAKD runs whatever IER holds; the successful open clears it
    MAKD(7);
    EXPECT_EQ(IER, 0);
    const std::string text = data_file();
    const std::string head = header(3, 3, 12, 2015, 11) + "130\nINPUT_NAME_OF_20_CHR\nEVENT\nOUTPUT_NAME_20\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 9);  // one value per record

    // RDA2: its own unit, not audited, numbers the series, leaves the name stem and YWORK. A
    // file another routine holds on unit 91 (a pool unit) stays open.
    DATSET.reset();
    DATVAL.reset();
    ASSERT_EQ(io_open(91, "HELD.TXT"), IO_OK);
    RDA2(3);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(io_unit_name(91), "HELD.TXT");
    io_close(91);
    expect_three_series_back();
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(DATSET.ISERNO(k), k);
    EXPECT_EQ(DATSET.LCURNM, 0);
    EXPECT_EQ(DATSET.CURNAM.trim(), "");
    EXPECT_EQ(DATVAL.YWORK(1), 0.0);

    // RDATA4: audited open, ISERNO(1..NSERIE) kept.
    DATSET.reset();
    DATVAL.reset();
    DATSET.ISERNO(1) = 9;
    DATSET.ISERNO(2) = 8;
    DATSET.ISERNO(3) = 7;
    RDATA4(12);
    EXPECT_EQ(IER, 0);
    expect_three_series_back();
    EXPECT_EQ(DATSET.ISERNO(1), 9);
    EXPECT_EQ(DATSET.ISERNO(2), 8);
    EXPECT_EQ(DATSET.ISERNO(3), 7);

    // RDA1: the same data set, plus the stem of the file names and the output copy.
    DATSET.reset();
    DATVAL.reset();
    RDA1(5);
    EXPECT_EQ(IER, 0);
    expect_three_series_back();
    EXPECT_EQ(DATSET.LCURNM, 14);
    EXPECT_EQ(DATSET.CURNAM.trim(), "OUTPUT_NAME_20");
    for (int t = 1; t <= 3; ++t) EXPECT_EQ(DATVAL.YWORK(t), kValues[static_cast<std::size_t>(5 + t)]);

    // Trace names carry the call sites; RDA2's open leaves no audit record.
    EXPECT_EQ(audited_callers(), (std::vector<std::string>{"MAKD   7    ", "RDATA412    ", "RDA1   5    "}));
    EXPECT_EQ(io_connected(91), false);
}

TEST_F(DataFileTest, MakdWritesASingleSeriesAsTypeZeroAndABlankNameAsOneColumn) {
    DATSET.NOB = 1;
    DATSET.NSERIE = 1;
    DATSET.IPERD = 1;
    DATSET.IYEAR0 = 2000;
    DATSET.ITYPE(1) = 3;
    DATVAL.XRAW(1) = 42.0;
    MAKD(1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.ITYPE(1), 0);
    EXPECT_EQ(data_file(), header(1, 1, 1, 2000, 0) + "0\n \n 42.0\n");
}

TEST_F(DataFileTest, MakdRefusesADataSetItCannotWriteBackAndKeepsTheOldFile) {
    // Counts the records cannot hold, and calendar values of ten or more characters, which
    // the "(5I10)" header would run into their left neighbour (or print as stars).
    struct Row {
        int nob, nserie, code;
        int iperd = 12, iyear0 = 2000, iper0 = 1;
    } rows[] = {{0, 2, 1005},
                {-1, 1, 1005},
                {3, 0, 1005},
                {3, 151, 1051},
                {10001, 1, 1010},
                {3, 1, 1007, 1000000000, 2000, 1},
                {3, 1, 1008, 1, -100000000, 1},
                {3, 1, 2407, 1, 1000000000, 1},
                {3, 1, 1009, 1, 2000, -100000000},
                {3, 1, 1009, 1, 2000, 2147483647}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.nob) + " x " + std::to_string(r.nserie) + " from " + std::to_string(r.iyear0) +
                     ":" + std::to_string(r.iper0) + " at " + std::to_string(r.iperd));
        write_file(file("FAST.DAT"), "old file\n");
        DATSET.NOB = r.nob;
        DATSET.NSERIE = r.nserie;
        DATSET.IPERD = r.iperd;
        DATSET.IYEAR0 = r.iyear0;
        DATSET.IPER0 = r.iper0;
        IER = 0;
        MAKD(2);
        EXPECT_EQ(IER, r.code);
        EXPECT_EQ(data_file(), "old file\n");
    }
}

TEST_F(DataFileTest, MakdWritesTheWidestCalendarTheHeaderHoldsAndReadsItBack) {
    DATSET.NOB = 1;
    DATSET.NSERIE = 1;
    DATSET.IPERD = 1;
    DATSET.IYEAR0 = 999999999;
    DATSET.IPER0 = -99999999;
    DATVAL.XRAW(1) = 5.0;
    MAKD(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(data_file().substr(0, 51), header(1, 1, 1, 999999999, -99999999));
    DATSET.reset();
    RDA2(1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.IYEAR0, 999999999);
    EXPECT_EQ(DATSET.IPER0, -99999999);
    EXPECT_EQ(DATVAL.XRAW(1), 5.0);
}

TEST_F(DataFileTest, FullCapacityRoundTrip) {
    DATSET.NOB = MAXNOB;
    DATSET.NSERIE = MAXSER;
    DATSET.IPERD = 12;
    DATSET.IYEAR0 = 1;
    for (int k = 1; k <= MAXSER; ++k) DATSET.SERNAM(k) = "S" + std::to_string(k);
    const long total = static_cast<long>(MAXNOB) * MAXSER;
    for (long i = 1; i <= total; ++i) DATVAL.XRAW(i) = static_cast<double>(i) / 7.0;
    MAKD(1);
    ASSERT_EQ(IER, 0);
    DATVAL.reset();
    RDA1(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATVAL.X(MAXNOB, MAXSER), static_cast<double>(total) / 7.0);
    EXPECT_EQ(DATVAL.X(1, 2), static_cast<double>(MAXNOB + 1) / 7.0);
    EXPECT_EQ(DATVAL.YWORK(MAXNOB), static_cast<double>(total) / 7.0);
}

TEST_F(DataFileTest, PlainReadersKeepWhatTheValidatedReaderWouldChange) {
    for (const char* fixture : {"dotted_output_name.dat", "output_type5.dat"}) {
        use_fixture(fixture);
        DATSET.reset();
        IER = 5;  // not tested on entry, and left alone by a read without SESAME
        RDA2(1);
        EXPECT_EQ(IER, 5);
        EXPECT_EQ(DATSET.LCURNM, 0);
        EXPECT_EQ(DATVAL.YWORK(1), 0.0);
    }
    EXPECT_EQ(DATSET.ITYPE(2), 5);  // the output's type digit as written
    use_fixture("dotted_output_name.dat");
    RDA2(1);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "A.B C");
}

TEST_F(DataFileTest, PlainReadersStopOnAFileTheyCannotUse) {
    struct Row {
        const char* fixture;  // nullptr: no file
        int code;
    } rows[] = {{nullptr, 1036},
                {"header_text.dat", 2157},
                {"nserie_over.dat", 1051},
                {"nob_over.dat", 1010},
                {"names_missing.dat", 1014},
                {"several_short.dat", 1015}};
    for (void (*reader)(int32_t) : {&RDA2, &RDATA4}) {
        for (const Row& r : rows) {
            std::remove(file("FAST.DAT").c_str());
            if (r.fixture) use_fixture(r.fixture);
            load_old_data_set();
            IER = 0;
            reader(4);
            EXPECT_EQ(IER, r.code) << (r.fixture ? r.fixture : "no file");
            expect_old_data_set();
            EXPECT_EQ(io_exists("FAST.DAT"), r.fixture != nullptr);  // a missing file is not made
        }
    }
}

// ----------------------------------------------------------------------------------------
// RDA1: files it takes

TEST_F(DataFileTest, ValidatedReaderTakesTheseFiles) {
    struct Row {
        const char* fixture;
        int mode;
        int nob, nserie;
        const char* output_name;  // SERNAM(NSERIE) in memory
        const char* curnam;
        int lcurnm;
        std::vector<double> xraw;  // the values in file order (empty: not checked)
        const char* rewritten;     // the new file after header and types; nullptr: unchanged
    } rows[] = {
        {"two_series.dat", 1, 4, 2, "OUT", "OUT", 3, {1.5, 2.5, 3.5, 4.5, 10.25, 11, 12, 13}, nullptr},
        {"dotted_output_name.dat", 1, 2, 1, "ABC", "ABC", 3, {1, 2}, nullptr},
        {"cleaned_path_output.dat", 1, 2, 1, "x", "x", 1, {}, nullptr},
        {"ten_char_output.dat", 0, 2, 1, "ABCDEFGHIJ", "ABCDEFGH", 8, {}, nullptr},
        {"ten_char_output.dat", 1, 2, 1, "ABCDEFGHIJ", "ABCDEFGHIJ", 10, {}, nullptr},
        {"lower_prn.dat", 1, 2, 1, "prn", "prn", 3, {}, nullptr},
        {"reserved_prn.dat", 1, 2, 1, "NOUSEPRN", "NOUSEPRN", 8, {1.5, 2}, "NOUSEPRN\n 1.5\n 2.0\n"},
        {"reserved_err.dat", 0, 2, 1, "NOUSEERR", "NOUSEERR", 8, {}, "NOUSEERR\n 1.5\n 2.0\n"},
        // The file-name stem is the whole cleaned name; in mode 0 its first 8 bytes, cut
        // before a UTF-8 character they would split ("Ü" in bytes 8-9).
        {"long_name.dat", 1, 2, 1, "LONGOUTPUTNAME_XYZ", "LONGOUTPUTNAME_XYZ", 18, {1.5, 2}, nullptr},
        {"utf8_long_name.dat", 1, 2, 1, "KUNDEN_ÜBER_€X", "KUNDEN_ÜBER_€X", 17, {1.5, 2}, nullptr},
        {"utf8_long_name.dat", 0, 2, 1, "KUNDEN_ÜBER_€X", "KUNDEN_", 7, {}, nullptr},
        {"output_type5.dat", 1, 2, 2, "OUT", "OUT", 3, {}, nullptr},
        {"surplus_values.dat", 1, 2, 2, "OUT", "OUT", 3, {1, 2, 3, 4}, nullptr},
        {"blank_records.dat", 1, 2, 2, "OUT", "OUT", 3, {1, 2, 3, 4}, nullptr},
        {"header_over_lines.dat", 1, 2, 2, "OUT", "OUT", 3, {1, 2, 3, 4}, nullptr},
        {"crlf.dat", 1, 2, 2, "OUT", "OUT", 3, {1, 2, 3, 4}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fixture) + " mode " + std::to_string(r.mode));
        use_fixture(r.fixture);
        const std::string before = data_file();
        DATSET.reset();
        DATVAL.reset();
        MODE = r.mode;
        RDA1(1);
        ASSERT_EQ(IER, 0);
        const DatsetRecord& d = DATSET;
        EXPECT_EQ(d.NOB, r.nob);
        EXPECT_EQ(d.NSERIE, r.nserie);
        EXPECT_EQ(d.SERNAM(d.NSERIE).trim(), r.output_name);
        EXPECT_EQ(d.CURNAM.trim(), r.curnam);
        EXPECT_EQ(d.LCURNM, r.lcurnm);
        EXPECT_EQ(d.ITYPE(0), d.NSERIE - 1);
        EXPECT_EQ(d.ITYPE(d.NSERIE), 0);  // the output series is type 0 whatever its digit
        EXPECT_EQ(d.ISERNO(0), d.NSERIE);
        for (int k = 1; k <= d.NSERIE; ++k) {
            EXPECT_EQ(d.ISERNO(k), k);
            EXPECT_EQ(d.SERNAM(k).str().find('\r'), std::string::npos);
        }
        for (std::size_t i = 0; i < r.xraw.size(); ++i) EXPECT_EQ(DATVAL.XRAW(static_cast<long>(i) + 1), r.xraw[i]);
        for (int t = 1; t <= d.NOB; ++t) {
            for (int k = 1; k <= d.NSERIE; ++k)
                EXPECT_EQ(DATVAL.X(t, k), DATVAL.XRAW(static_cast<long>(k - 1) * d.NOB + t));
            EXPECT_EQ(DATVAL.YWORK(t), DATVAL.X(t, d.NSERIE));
        }
        if (r.rewritten) {
            EXPECT_EQ(data_file(), header(d.NOB, 1, 4, 2020, 1) + "0\n" + r.rewritten);
        } else {
            EXPECT_EQ(data_file(), before);
        }
    }
    // The first file in full: input types and the calendar.
    use_fixture("two_series.dat");
    RDA1(1);
    EXPECT_EQ(DATSET.ITYPE(1), 1);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "IN1");
    EXPECT_EQ(DATSET.IPERD, 12);
    EXPECT_EQ(DATSET.IYEAR0, 2016);
    EXPECT_EQ(DATSET.IPER0, 11);
    // Dots inside a name are no path.
    use_fixture("input_name_inner_dots.dat");
    RDA1(1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "SALES..Q1");
}

// ----------------------------------------------------------------------------------------
// RDA1: files it refuses before taking anything over

TEST_F(DataFileTest, ValidatedReaderRefusesTheseFilesAndKeepsRecordsAndFile) {
    struct Row {
        const char* fixture;  // nullptr: no file
        int code;
        const char* log;  // a text the run log must hold, or nullptr
    } rows[] = {
        {nullptr, 1036, nullptr},
        // The header: unreadable (copied to FAST.BAD), or counts the records cannot hold,
        // refused before any type, name or value is read (these files have none).
        {"header_short.dat", 2157, nullptr},
        {"header_text.dat", 2157, nullptr},
        {"nob_zero.dat", 1005, nullptr},
        {"nob_over.dat", 1010, nullptr},
        {"nserie_zero.dat", 1006, nullptr},
        {"nserie_over.dat", 1051, nullptr},
        // Types and names.
        {"types_missing.dat", 1070, nullptr},
        {"type_not_digit.dat", 1070, nullptr},
        {"input_type5.dat", 1070, nullptr},
        {"names_missing.dat", 1014, nullptr},
        // Names that could leave the working directory as parts of file names.
        {"input_name_parent.dat", 2217, " FAST.DAT REFUSED: UNSAFE NAME OF SERIES   1"},
        {"input_name_slash.dat", 2217, nullptr},
        {"input_name_dots.dat", 2217, nullptr},
        {"input_name_backslash.dat", 2217, nullptr},
        {"input_name_control.dat", 2217, nullptr},
        {"output_name_only_removed.dat", 2217, " FAST.DAT REFUSED: UNSAFE NAME OF SERIES   1"},
        {"output_name_tab.dat", 2217, nullptr},
        {"output_name_dot.dat", 2217, nullptr},  // "." would make hidden files such as ".ERR"
        // Values.
        {"several_short.dat", 1015, nullptr},
        {"two_per_line.dat", 1015, nullptr},
        {"single_no_values.dat", 1005, nullptr},
        // One series short of its count is a file cut short too, not a shorter series.
        {"single_short.dat", 1015, nullptr},
        {"single_short_long_name.dat", 1015, nullptr},
        {"utf8_short_long_name.dat", 1015, nullptr},
        {"reserved_prn_short.dat", 1015, nullptr},
        {"value_not_number.dat", 1070, " FAST.DAT REFUSED: NOT A NUMBER AT OBSERVATION     3 OF SERIES   1"},
        {"value_null.dat", 1070, nullptr},
        {"value_nan.dat", 1070, nullptr},
    };
    for (const Row& r : rows) {
        const std::string name = r.fixture ? r.fixture : "no file";
        SCOPED_TRACE(name);
        std::remove(file("FAST.DAT").c_str());
        std::remove(file("FAST.BAD").c_str());
        if (r.fixture) use_fixture(r.fixture);
        const std::string before = r.fixture ? data_file() : "";
        load_old_data_set();
        IER = 0;
        RDA1(1);
        EXPECT_EQ(IER, r.code);
        expect_old_data_set();
        EXPECT_EQ(io_exists("FAST.DAT"), r.fixture != nullptr);
        if (r.fixture) {
            EXPECT_EQ(data_file(), before);
        }
        EXPECT_EQ(io_exists("FAST.BAD"), r.code == 2157);
        if (r.code == 2157) {
            EXPECT_EQ(read_file(file("FAST.BAD")), before);
        }
        if (r.log) {
            EXPECT_NE(log().find(r.log), std::string::npos) << log();
            ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        }
    }
    // No unit is left connected or marked by the refusals.
    int32_t iu = 0;
    FIOGTU(iu);
    EXPECT_EQ(iu, 60);
}

// Calendar values the "(5I10)" header cannot hold (ten or more characters) are refused with
// the calendar's codes when the header is read: the file is never replaced by a rewrite that
// could not be read back, whether a short series or a reserved name asks for one or not.
TEST_F(DataFileTest, ValidatedReaderRefusesACalendarTheHeaderCannotHold) {
    struct Row {
        const char* calendar;  // IPERD IYEAR0 IPER0, free-form
        const char* name;
        int values;  // of the 3 the header announces
        int code;
    } rows[] = {
        {"1 1000000000 1", "Y", 2, 2407},
        {"1 1000000000 1", "PRN", 3, 2407},
        {"1 1000000000 1", "Y", 3, 2407},
        {"1 2020 -100000000", "Y", 2, 1009},
        {"1000000000 2020 1", "Y", 2, 1007},
        {"4 -100000000 1", "Y", 2, 1008},
        // A later failed test replaces an earlier one, as in the calendar checks.
        {"1000000000 1000000000 1", "Y", 2, 2407},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.calendar) + " " + r.name + " " + std::to_string(r.values));
        std::string text = std::string("3 1 ") + r.calendar + "\n0\n" + r.name + "\n";
        for (int v = 1; v <= r.values; ++v) text += std::to_string(v) + "\n";
        write_file(file("FAST.DAT"), text);
        std::remove(file("FAST.BAD").c_str());
        load_old_data_set();
        IER = 0;
        RDA1(1);
        EXPECT_EQ(IER, r.code);
        EXPECT_EQ(data_file(), text);
        EXPECT_FALSE(io_exists("FAST.BAD"));
        expect_old_data_set();
    }
    EXPECT_NE(log().find(" FAST.DAT REFUSED: CALENDAR TOO WIDE FOR THE HEADER"), std::string::npos) << log();

    // The widest calendar the engine takes (a first period as wide as the header holds, a
    // first year up to 9999, which the model lines write in four columns) is rewritten for its
    // reserved name and read back.
    write_file(file("FAST.DAT"), "2 1 1 9999 -99999999\n0\nPRN\n1\n2\n");
    IER = 0;
    RDA1(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NOB, 2);
    EXPECT_EQ(DATSET.IYEAR0, 9999);
    EXPECT_EQ(DATSET.IPER0, -99999999);
    EXPECT_EQ(DATSET.CURNAM.trim(), "NOUSEPRN");
    EXPECT_EQ(data_file(), header(2, 1, 1, 9999, -99999999) + "0\nNOUSEPRN\n 1.0\n 2.0\n");
}

// A name may become part of a file name: no path separator, no control character, and not
// dots alone (directories, hidden files); dots inside a name are fine.
TEST(SeriesNames, OnlyPlainNamesAreSafe) {
    struct Row {
        std::string name;
        bool safe;
    } rows[] = {
        {"SALES", true},     {"SALES..Q1", true},   {"A.B", true},   {"X..", true},     {"..X", true},
        {".X", true},        {"A B", true},         {".", false},    {"..", false},     {"...", false},
        {".   ", false},     {"A/B", false},        {"/", false},    {"../etc", false}, {"C:\\TMP", false},
        {"A\tB", false},     {"A\x01" "B", false}, {"A\x7f", false}, {std::string("A\0B", 3), false},
    };
    for (const Row& r : rows) EXPECT_EQ(series_name_safe(r.name), r.safe) << "\"" << r.name << "\"";
}

TEST_F(DataFileTest, ValidatedReaderDoesNothingWhileAnErrorIsSet) {
    use_fixture("two_series.dat");
    load_old_data_set();
    IER = 21;
    RDA1(1);
    EXPECT_EQ(IER, 21);
    expect_old_data_set();
}

// ----------------------------------------------------------------------------------------
// RDA1: whole files whose calendar is refused (the data set is taken over)

TEST_F(DataFileTest, ValidatedReaderChecksTheCalendarAndTheDailyStartDate) {
    struct Row {
        const char* fixture;
        int clock_year;
        int code;
        const char* output_name;
        const char* log;  // a text the run log must hold, or nullptr
    } rows[] = {
        {"periodicity_zero.dat", 2017, 1007, "Y", nullptr},
        {"periodicity_201.dat", 2017, 1007, "Y", nullptr},  // the period test has no periodicity to go by
        {"year_zero.dat", 2017, 1008, "Y", nullptr},
        {"period_13.dat", 2017, 1009, "Y", nullptr},
        {"annual_period_99.dat", 2017, 0, "Y", nullptr},
        // "__MMDDYY": 30 December 2099 is after 30 October 2017; 1 January 2017 is not.
        {"daily_future.dat", 2017, 1009, "__123099", " ZZZZZZZ"},
        {"daily_past.dat", 2017, 0, "__010117", " IN RDATA1 \n__010117              \n10/30/2017\n"},
        {"daily_not_digits.dat", 2017, 0, "__AB0117", nullptr},
        {"daily_past.dat", 2000, 2355, "__010117", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fixture + std::string(" in ") + std::to_string(r.clock_year));
        clock_fix(ClockTime{r.clock_year, 10, 30, 12, 0, 0});
        use_fixture(r.fixture);
        const std::string before = data_file();
        load_old_data_set();
        IER = 0;
        RDA1(1);
        EXPECT_EQ(IER, r.code);
        EXPECT_EQ(DATSET.NOB, 2);
        EXPECT_EQ(DATSET.SERNAM(1).trim(), r.output_name);
        EXPECT_EQ(DATVAL.XRAW(2), 2.0);
        EXPECT_EQ(DATVAL.YWORK(2), 2.0);
        EXPECT_EQ(data_file(), before);
        if (r.log) {
            EXPECT_NE(log().find(r.log), std::string::npos) << log();
            ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        }
    }
}

}  // namespace
}  // namespace qbx
