// The data-set export files: the exact layout of a small file, the whole file read back by an
// independent reader of the array-interface layout, the header's number widths, the future
// values found by name and taken as written, mode 10, and the damaged-file and write errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/export_files.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

// An export file read in the array-interface layout, one value per record, by the rules of
// that layout (the first value of each record; names the first 22 characters).
struct ArrayFile {
    int ipreset = 0, obj2 = 0, obj3 = 0;
    int nserie = 0, iperd = 0, iyear0 = 0, iper0 = 0, nob = 0, iwnu = 0, isnu = 0, nf = 0;
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<double> history, future, retained;
    std::size_t records_left = 0;  // records after the last one the layout accounts for
};

ArrayFile read_array_file(const std::string& text) {
    std::vector<std::string> recs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) recs.push_back(line);
    std::size_t next = 0;
    auto record = [&]() -> std::string {
        if (next >= recs.size()) throw std::runtime_error("file ends early");
        return recs[next++];
    };
    auto number = [&]() {
        std::istringstream r(record());
        double v = 0;
        if (!(r >> v)) throw std::runtime_error("not a number in record " + std::to_string(next));
        return v;
    };
    auto integer = [&]() { return static_cast<int>(number()); };
    ArrayFile f;
    f.ipreset = integer();
    f.obj2 = integer();
    f.obj3 = integer();
    f.nserie = integer();
    f.iperd = integer();
    f.iyear0 = integer();
    f.iper0 = integer();
    f.nob = integer();
    f.iwnu = integer();
    f.isnu = integer();
    f.nf = integer();
    for (int k = 0; k < f.nserie; ++k) f.names.push_back(record().substr(0, 22));
    for (int k = 0; k < f.nserie; ++k) f.types.push_back(integer());
    for (int i = 0; i < f.nserie * f.nob; ++i) f.history.push_back(number());
    for (int k = 0; k + 1 < f.nserie; ++k)
        if (f.types[static_cast<std::size_t>(k)] != 0)
            for (int i = 0; i < f.iwnu; ++i) f.future.push_back(number());
    if (f.isnu != 0)
        for (int i = 0; i < f.nserie * f.isnu; ++i) f.retained.push_back(number());
    f.records_left = recs.size() - next;
    return f;
}

std::string pad22(const std::string& s) { return s + std::string(22 - s.size(), ' '); }

class ExportTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log
        args.reset();
        args.OBJECTIVES = objectives;
        args.DATAPROP = dataprop;
    }
    std::string text(const std::string& name = "CURRENT.ASC") { return read_file(file(name)); }

    // Series: names, types and histories (the output series last), with the counts in the
    // records and in DATAPROP.
    void load(const std::vector<std::string>& names, const std::vector<int32_t>& types,
              const std::vector<std::vector<double>>& hist, int32_t nf, int32_t iwnu, int32_t isnu) {
        DatsetRecord& d = DATSET;
        d.NSERIE = static_cast<int32_t>(names.size());
        d.NOB = static_cast<int32_t>(hist[0].size());
        d.IPERD = 12;
        d.IYEAR0 = 1998;
        d.IPER0 = 11;
        d.NF = nf;
        d.IWNU = iwnu;
        d.ISNU = isnu;
        d.ITYPE(0) = d.NSERIE - 1;
        long j = 0;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            d.SERNAM(k) = names[static_cast<std::size_t>(k - 1)];
            d.ITYPE(k) = types[static_cast<std::size_t>(k - 1)];
            for (int32_t t = 1; t <= d.NOB; ++t)
                DATVAL.XRAW(++j) = DATVAL.X(t, k) = hist[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(t - 1)];
        }
        dataprop[0] = static_cast<int16_t>(d.NSERIE);
        dataprop[4] = static_cast<int16_t>(d.NOB);
        dataprop[5] = static_cast<int16_t>(iwnu);
        dataprop[6] = static_cast<int16_t>(isnu);
        dataprop[7] = static_cast<int16_t>(nf);
    }

    HostArgsRecord args;
    int16_t objectives[3] = {0, 5, 7};
    int16_t dataprop[8] = {0, 12, 1998, 11, 0, 0, 0, 0};
};

// ----------------------------------------------------------------------------------------
// The layout

TEST_F(ExportTest, WritesTheArrayInterfaceLayout) {
    // Inputs PRICE (type 1, two future values) and PROMO (type 0), output SALES; one retained
    // value per series.
    load({"PRICE", "PROMO", "SALES"}, {1, 0, 0}, {{1.5, 2.25, -3}, {0, 1, 0}, {100, 101.125, 99}}, 2, 2, 1);
    IPRESET = 11;
    write_file(file("DATAYOU.123"), pad22("PRICE") + "\n 2.75\n 1E-05\n");  // as a free write gives them
    write_file(file("DATARET.123"), " 4.0\n 0.0\n 98.5\n");
    FUTVAL.NEXTRA = 3;
    MAS(1, args, 4);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(text(),
              " 11\n   5\n   7\n   3\n  12\n1998\n  11\n   3\n 2\n 1\n 2\n" +
                  pad22("PRICE") + "\n" + pad22("PROMO") + "\n" + pad22("SALES") + "\n"
                  "             1\n             0\n             0\n"
                  "            1.500000\n            2.250000\n           -3.000000\n"
                  "            0.000000\n            1.000000\n            0.000000\n"
                  "          100.000000\n          101.125000\n           99.000000\n"
                  // A value written without a decimal point ("1E-05") is read as written.
                  "                  2.7500000000\n                  0.0000100000\n"
                  " 4.0                          \n 0.0                          \n"
                  " 98.5                         \n");
    EXPECT_EQ(FUTVAL.NEXTRA, 3);  // the retained values are there
    EXPECT_EQ(DATSET.CURNAM.str(), pad22("SALES"));
    EXPECT_EQ(DATSET.export_file.trim(), "CURRENT.ASC");
}

TEST_F(ExportTest, ReadsBackAsTheSameDataSet) {
    // Retained values with future values for the hold-out too: IWNU = ISNU + NF, so every
    // block carries 5 values while the horizon is 3.
    const std::vector<std::vector<double>> hist = {
        {1.25, 2.5, 3.75, 4}, {7, 7.5, 8, 8.5}, {0.125, -0.5, 1e6, 3}, {10, 20, 30, 40.000001}};
    load({"A", "B.C", "EVENT", "OUT"}, {2, 0, 3, 0}, hist, 3, 5, 2);
    std::string you;
    for (const char* name : {"A", "EVENT"}) {
        you += pad22(name) + "\n";
        for (int i = 1; i <= 5; ++i) you += " " + std::to_string(i * (name[0] == 'A' ? 1.5 : -2.0)) + "\n";
    }
    write_file(file("DATAYOU.123"), you);
    std::string ret;
    for (int i = 1; i <= 8; ++i) ret += " " + std::to_string(0.25 * i) + "\n";
    write_file(file("DATARET.123"), ret);
    MAS(2, args, 1);
    ASSERT_EQ(IER, 0);
    const ArrayFile f = read_array_file(text("SIM.ASC"));
    EXPECT_EQ(f.nserie, 4);
    EXPECT_EQ(f.iperd, 12);
    EXPECT_EQ(f.iyear0, 1998);
    EXPECT_EQ(f.iper0, 11);
    EXPECT_EQ(f.nob, 4);
    EXPECT_EQ(f.iwnu, 5);  // the values each block carries
    EXPECT_EQ(f.isnu, 2);
    EXPECT_EQ(f.nf, 3);
    EXPECT_EQ(f.names, (std::vector<std::string>{pad22("A"), pad22("B.C"), pad22("EVENT"), pad22("OUT")}));
    EXPECT_EQ(f.types, (std::vector<int>{2, 0, 3, 0}));
    std::vector<double> history;
    for (const auto& y : hist) history.insert(history.end(), y.begin(), y.end());
    EXPECT_EQ(f.history, history);  // six decimals hold these values exactly
    EXPECT_EQ(f.future, (std::vector<double>{1.5, 3, 4.5, 6, 7.5, -2, -4, -6, -8, -10}));
    EXPECT_EQ(f.retained, (std::vector<double>{0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}));
    EXPECT_EQ(f.records_left, 0u);
    EXPECT_EQ(dataprop[5], 3);  // DATAPROP(6) := NF with a typed input
}

TEST_F(ExportTest, HeaderNumbersKeepTheirWidthsAndReadBack) {
    struct Case {
        int32_t nob, iyear0;
        const char* year_record;
        const char* nob_record;
    };
    for (const Case& c : {Case{9999, 2001, "2001", "9999"}, Case{10000, 2001, "2001", "   10000"},
                          Case{12, 12345, "       12345", "  12"}, Case{12, -999, "-999", "  12"}}) {
        reset_all_records();
        io_set_workdir(dir.path());
        load({"Y"}, {0}, {std::vector<double>(static_cast<std::size_t>(c.nob), 1.0)}, 0, 0, 0);
        DATSET.IYEAR0 = c.iyear0;
        MAS(1, args, 1);
        ASSERT_EQ(IER, 0) << c.nob;
        std::istringstream in(text());
        std::vector<std::string> recs;
        for (std::string line; std::getline(in, line) && recs.size() < 8;) recs.push_back(line);
        EXPECT_EQ(recs[5], c.year_record);
        EXPECT_EQ(recs[7], c.nob_record);
        const ArrayFile f = read_array_file(text());
        EXPECT_EQ(f.nob, c.nob);
        EXPECT_EQ(f.iyear0, c.iyear0);
        EXPECT_EQ(f.records_left, 0u);
    }
}

TEST_F(ExportTest, ValuesTooWideForTheirFieldsStayReadable) {
    load({"IN", "Y"}, {1, 0}, {{0, 0, 0, 0, 0}, {1e12, -1e12, 123456789012345.0, -2.5e300, 0.0000004}}, 2, 2, 0);
    write_file(file("DATAYOU.123"), pad22("IN") + "\n 1E+20\n -1.5E+18\n");
    MAS(1, args, 1);
    ASSERT_EQ(IER, 0);
    const ArrayFile f = read_array_file(text());
    EXPECT_EQ(std::vector<double>(f.history.begin() + 5, f.history.end()),
              (std::vector<double>{1e12, -1e12, 123456789012345.0, -2.5e300, 0.0000004}));
    EXPECT_EQ(f.future, (std::vector<double>{1e20, -1.5e18}));
    EXPECT_EQ(f.records_left, 0u);
    // 1e12 just fits the 20 columns of a history value, -1e12 does not; 1e20 does not fit the
    // 30 columns of a future value, nor does -1.5e18 with its sign; six decimals do not hold
    // 4e-7. Those are written in free format, whole.
    const std::string t = text();
    EXPECT_NE(t.find("\n1000000000000.000000\n -1E+12\n 123456789012345.0\n -2.5E+300\n "), std::string::npos) << t;
    EXPECT_NE(t.find("\n 1E+20\n -1.5E+18\n"), std::string::npos) << t;
}

// The export repeats the data set: every value the engine takes (an output's largest
// magnitude from 1e-6 to 1e40, inputs up to 1e40, smaller values beside them), histories and
// future values, reads back as it was; a value six decimals hold keeps its fixed field.
TEST_F(ExportTest, EveryValueReadsBackExactly) {
    const std::vector<double> y = {5.352e-05, 0.01 * 112.0, 2000.123456789012, 1.0 / 3.0, -6.1e13 - 0.25, 1.33e14,
                                   1e40,      -3.7e-20,     4.9e-324,          1e-6,      123456789.125, 0.0};
    const std::vector<double> x = {1.5, -2e-7, 7.25e39, 0.1, 3.0, 1e-300, -1.0 / 7.0, 2.0, 5.0, 6.0, 7.0, 8.0};
    load({"IN", "Y"}, {1, 0}, {x, y}, 2, 2, 0);
    write_file(file("DATAYOU.123"), pad22("IN") + "\n 2.0000000000000004\n -1.2345678901234567E-17\n");
    MAS(1, args, 1);
    ASSERT_EQ(IER, 0);
    const ArrayFile f = read_array_file(text());
    std::vector<double> history = x;
    history.insert(history.end(), y.begin(), y.end());
    EXPECT_EQ(f.history, history);
    EXPECT_EQ(f.future, (std::vector<double>{2.0000000000000004, -1.2345678901234567e-17}));
    EXPECT_EQ(f.records_left, 0u);
    EXPECT_NE(text().find("\n    123456789.125000\n"), std::string::npos) << text();
}

// ----------------------------------------------------------------------------------------
// The host's arrays and the records

TEST_F(ExportTest, BarrierValuesAndFutureCount) {
    struct Case {
        int16_t obj[3];
        std::vector<int32_t> types;
        int16_t nf, iwnu;
        int16_t obj_after[3];
        int16_t prop6_after;
        int record9;
    };
    const Case cases[] = {
        {{0, 0, 7}, {0, 0}, 12, 0, {0, 0, 0}, 0, 0},    // the third barrier follows the second
        {{4, 3, 7}, {0, 0}, 12, 0, {4, 3, 7}, 0, 0},
        {{0, 0, 7}, {0, 0}, 12, 5, {0, 0, 0}, 5, 5},    // no typed input: DATAPROP(6) as it is
        {{0, 2, 7}, {1, 0}, 12, 12, {0, 2, 7}, 12, 12}, // a typed input: DATAPROP(6) := NF
        {{0, 2, 7}, {1, 0}, 6, 8, {0, 2, 7}, 6, 8},     // blocks of 8 values, whatever NF
    };
    for (const Case& c : cases) {
        reset_all_records();
        io_set_workdir(dir.path());
        load({"IN", "OUT"}, c.types, {{1, 2}, {3, 4}}, c.nf, c.iwnu, 0);
        std::copy(c.obj, c.obj + 3, objectives);
        std::string you = pad22("IN") + "\n";
        for (int i = 0; i < c.iwnu; ++i) you += " 1.0\n";
        write_file(file("DATAYOU.123"), you);
        MAS(1, args, 1);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(std::vector<int16_t>(objectives, objectives + 3), std::vector<int16_t>(c.obj_after, c.obj_after + 3));
        EXPECT_EQ(dataprop[5], c.prop6_after);
        const ArrayFile f = read_array_file(text());
        EXPECT_EQ(f.obj2, c.obj_after[1]);
        EXPECT_EQ(f.obj3, c.obj_after[2]);
        EXPECT_EQ(f.iwnu, c.record9);
        EXPECT_EQ(f.records_left, 0u);
    }
}

TEST_F(ExportTest, RetainedValuesAlone) {
    // No typed input: no future block, the retained values follow the history.
    load({"IN", "OUT"}, {0, 0}, {{1, 2}, {3, 4}}, 4, 0, 1);
    write_file(file("DATARET.123"), " 9.0\n 8.0\n");
    MAS(1, args, 1);
    ASSERT_EQ(IER, 0);
    const ArrayFile f = read_array_file(text());
    EXPECT_TRUE(f.future.empty());
    EXPECT_EQ(f.retained, (std::vector<double>{9, 8}));
    EXPECT_EQ(f.records_left, 0u);
}

TEST_F(ExportTest, WithoutRetainedValuesTheExtraRowsAreCleared) {
    load({"Y"}, {0}, {{1, 2}}, 0, 0, 0);
    FUTVAL.NEXTRA = 4;
    MAS(1, args, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(FUTVAL.NEXTRA, 0);
}

// ----------------------------------------------------------------------------------------
// Future values from "DATAYOU.123"

TEST_F(ExportTest, EachInputsBlockIsFoundByItsName) {
    // The file still holds the block of an input removed since it was written, and the blocks
    // stand in another order: each input still gets its own values.
    load({"B", "C", "OUT"}, {1, 1, 0}, {{1, 2}, {3, 4}, {5, 6}}, 2, 2, 0);
    write_file(file("DATAYOU.123"), pad22("C") + "\n 30.0\n 31.0\n" + pad22("GONE") + "\n 90.0\n 91.0\n" +
                                        pad22("B") + "\n 20.0\n 21.0\n");
    MAS(1, args, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(read_array_file(text()).future, (std::vector<double>{20, 21, 30, 31}));
}

TEST_F(ExportTest, DamagedFutureValuesStopWith2177) {
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"a value that is not a number", pad22("B") + "\n 20.0\n abc\n"},
        {"a block cut short", pad22("B") + "\n 20.0\n"},
        {"an empty value record", pad22("B") + "\n 20.0\n\n"},
        {"a value that is not finite", pad22("B") + "\n 20.0\n NaN\n"},
        {"a null value", pad22("B") + "\n 20.0\n /\n"},
        {"no block of the input", pad22("X") + "\n 20.0\n 21.0\n"},
    };
    for (const Case& c : cases) {
        reset_all_records();
        io_set_workdir(dir.path());
        load({"B", "OUT"}, {1, 0}, {{1, 2}, {5, 6}}, 2, 2, 1);
        write_file(file("DATAYOU.123"), c.file);
        write_file(file("DATARET.123"), " 7.0\n 8.0\n");
        FUTVAL.NEXTRA = 5;
        MAS(1, args, 1);
        EXPECT_EQ(IER, 2177) << c.what;
        // The file is closed as written so far: the history is there, no retained values.
        const std::string t = text();
        EXPECT_NE(t.find("            6.000000\n"), std::string::npos) << c.what;
        EXPECT_EQ(t.find(" 7.0"), std::string::npos) << c.what;
        EXPECT_EQ(FUTVAL.NEXTRA, 5) << c.what;
    }
}

// ----------------------------------------------------------------------------------------
// Mode 10 and the file names

TEST_F(ExportTest, ModeTenTakesFutureValuesFromTheRecordsAndDropsGeneratedPrefixes) {
    load({"I~P00012SALES", "FIXED_EFF_N10112", "PLAIN", "SALES"}, {1, 1, 0, 0},
         {{0, 1, 0}, {1, 0, 0}, {5, 6, 7}, {8, 9, 10}}, 2, 2, 0);
    for (int32_t k = 1; k <= 3; ++k)
        for (int32_t t = 4; t <= 5; ++t) DATVAL.X(t, k) = 10.0 * k + t;
    write_file(file("DATARET.123"), " 1.0\n");  // not copied in mode 10
    MAS(1, args, 1);  // names whole in mode 1
    ASSERT_EQ(IER, 0);
    EXPECT_NE(text().find("\n" + pad22("I~P00012SALES") + "\n" + pad22("FIXED_EFF_N10112") + "\n"), std::string::npos);
    MAS(10, args, 3);
    ASSERT_EQ(IER, 0);
    const std::string t = text();
    ArrayFile f;
    ASSERT_NO_THROW(f = read_array_file(t));
    // The rest of each 22-character field: 20 and 13 characters.
    EXPECT_EQ(f.names, (std::vector<std::string>{"P00012SALES         ", "_N10112      ", pad22("PLAIN"), pad22("SALES")}));
    EXPECT_EQ(f.iwnu, 2);
    // The typed inputs' rows NOB+1..NOB+NF, free format; nothing after them.
    EXPECT_EQ(f.future, (std::vector<double>{14, 15, 24, 25}));
    EXPECT_NE(t.find("\n 14.0\n 15.0\n 24.0\n 25.0\n"), std::string::npos) << t;
    EXPECT_EQ(f.records_left, 0u);
}

TEST_F(ExportTest, ModeTenRewritesTheFileOfTheLatestExport) {
    load({"Y"}, {0}, {{1, 2}}, 0, 0, 0);
    MAS(10, args, 1);  // no export yet in this call
    ASSERT_EQ(IER, 0);
    EXPECT_TRUE(std::filesystem::exists(file("CURRENT.ASC")));
    std::filesystem::remove(file("CURRENT.ASC"));
    MAS(2, args, 1);
    ASSERT_EQ(IER, 0);
    DATVAL.XRAW(1) = 42.0;
    MAS(10, args, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_FALSE(std::filesystem::exists(file("CURRENT.ASC")));
    EXPECT_EQ(read_array_file(text("SIM.ASC")).history, (std::vector<double>{42, 2}));
}

TEST_F(ExportTest, TracedWithSiteAndMode) {
    load({"B", "OUT"}, {1, 0}, {{1, 2}, {5, 6}}, 1, 1, 0);
    write_file(file("DATAYOU.123"), pad22("B") + "\n 20.0\n");
    TRACESTK.CNAME = "CALLER";
    TRACEIN();
    MAS(2, args, 4);
    ASSERT_EQ(IER, 0);
    // The audit of the future file's open names the routine (columns 25-36).
    const std::string audit = read_file(file("SESAME.TXT"));
    ASSERT_GE(audit.size(), 36u);
    EXPECT_EQ(audit.substr(24, 12), "MAS4   2    ");
}

TEST_F(ExportTest, FailuresHaveTheirCodes) {
    struct Case {
        const char* what;
        int32_t kode, nob;
        bool blocked;
        int32_t code;
    };
    for (const Case& c : {Case{"a directory in the file's place", 1, 2, true, 2300},
                          Case{"an unknown mode", 3, 2, false, 2402},
                          Case{"no observations", 1, 0, false, 1005}}) {
        reset_all_records();
        io_set_workdir(dir.path());
        std::filesystem::remove_all(file("CURRENT.ASC"));
        if (c.blocked) std::filesystem::create_directory(file("CURRENT.ASC"));
        load({"Y"}, {0}, {{1, 2}}, 0, 0, 0);
        DATSET.NOB = c.nob;
        objectives[1] = 0;
        objectives[2] = 7;
        MAS(c.kode, args, 1);
        EXPECT_EQ(IER, c.code) << c.what;
        if (!c.blocked) {
            EXPECT_FALSE(std::filesystem::exists(file("CURRENT.ASC"))) << c.what;
        }
        std::filesystem::remove_all(file("CURRENT.ASC"));
    }
}

}  // namespace
}  // namespace qbx
