// The host's arrays to the data set (MFDZ): name cleaning, the data file it writes read back
// through the data-file readers, types and stale work files, the "P" inputs, smoothing, the
// future and retained values files, the critical-value line, the side files, the no-causal
// rule, every refusal with the clean-up it leaves, and the capacity edges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/fault_injection.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/host_arrays.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using namespace std::string_view_literals;
using testing::read_file;
using testing::write_file;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t e = text.find('\n', p);
        out.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    return out;
}

std::string padded(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, n < s.size() ? n : s.size()));
    out.resize(n, ' ');
    return out;
}

// The host's arguments at their documented capacities.
struct Host {
    std::vector<int16_t> objectives = std::vector<int16_t>(QBX_OBJECTIVES_LEN, 0);
    std::vector<int16_t> dataprop = std::vector<int16_t>(QBX_DATAPROP_LEN, 0);
    std::string dataname = std::string(QBX_DATANAME_LEN, ' ');
    std::vector<int16_t> datatype = std::vector<int16_t>(QBX_DATATYPE_LEN, 0);
    std::vector<double> hist = std::vector<double>(QBX_HISTDATA_LEN, 0.0);
    std::vector<double> fut = std::vector<double>(QBX_FUTDATA_LEN, 0.0);
    std::vector<double> ret = std::vector<double>(QBX_RETDATA_LEN, 0.0);

    void bind() {
        HOSTARGS.OBJECTIVES = objectives.data();
        HOSTARGS.DATAPROP = dataprop.data();
        HOSTARGS.DATANAME = dataname.data();
        HOSTARGS.DATATYPE = datatype.data();
        HOSTARGS.HISTDATA = hist.data();
        HOSTARGS.FUTDATA = fut.data();
        HOSTARGS.RETDATA = ret.data();
    }
    // n series of nob observations (output last), calendar, future and retained counts.
    void shape(int n, int nob, int iperd = 12, int iwnu = 0, int isnu = 0, int nf = 0) {
        dataprop = {static_cast<int16_t>(n), static_cast<int16_t>(iperd), 2001, 1, static_cast<int16_t>(nob),
                    static_cast<int16_t>(iwnu), static_cast<int16_t>(isnu), static_cast<int16_t>(nf)};
        bind();
    }
    int nob() const { return dataprop[4]; }
    void name(int k, std::string_view s) { dataname.replace(static_cast<std::size_t>(k - 1) * 22, 22, padded(s, 22)); }
    std::string name(int k) const { return dataname.substr(static_cast<std::size_t>(k - 1) * 22, 22); }
    double& h(int k, int t) { return hist[static_cast<std::size_t>((k - 1) * nob() + t - 1)]; }
    void series(int k, std::string_view nm, int type, const std::vector<double>& values) {
        name(k, nm);
        datatype[static_cast<std::size_t>(k - 1)] = static_cast<int16_t>(type);
        for (std::size_t t = 0; t < values.size(); ++t) h(k, static_cast<int>(t) + 1) = values[t];
    }
    // Series k of nob values that vary (so that no zero rule applies).
    void varying(int k, std::string_view nm, int type) {
        name(k, nm);
        datatype[static_cast<std::size_t>(k - 1)] = static_cast<int16_t>(type);
        for (int t = 1; t <= nob(); ++t) h(k, t) = 10.0 * k + t + 0.25;
    }
};

class HostArraysTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clock_fix(ClockTime{2017, 10, 30, 12, 0, 0});
        start(dir.path());
    }
    void TearDown() override {
        clock_release();
        testing_hooks::clear_injected_faults();
        EngineTest::TearDown();
    }
    // Fresh records and host arrays working in directory path (for the rows of a table).
    void start(const std::string& path) {
        workdir = path;
        reopen();
        host = Host{};
        host.bind();
    }
    // Fresh records in the same directory, the host's arrays kept.
    void reopen() {
        io_close_all();
        reset_all_records();
        io_set_workdir(workdir);
        MODE = 1;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT", IoAccess::Sequential), IO_OK);
    }
    void start_row(const std::string& sub) {
        const std::string path = dir.path() + "/" + sub;
        std::filesystem::create_directory(path);
        start(path);
    }
    std::string in_dir(const std::string& name) const { return workdir + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(in_dir(name)); }
    std::string text(const std::string& name) const { return read_file(in_dir(name)); }
    std::vector<std::string> lines(const std::string& name) const { return lines_of(text(name)); }
    void put(const std::string& name, const std::string& content) const { write_file(in_dir(name), content); }
    std::string log() {
        io_close(17);
        return text("QUORBEX.TXT");
    }
    // The entry point's part: the data set's counts, then the import.
    void import() {
        DATSET.NSERIE = host.dataprop[0];
        DATSET.NOB = host.dataprop[4];
        DATSET.IPERD = host.dataprop[1];
        IER = 0;
        MFDZ(2, HOSTARGS, 22);
    }
    // Values of a file of one free-form value per record.
    std::vector<double> values(const std::string& name, std::size_t from = 0) const {
        std::vector<double> v;
        const std::vector<std::string> ls = lines(name);
        for (std::size_t i = from; i < ls.size(); ++i) v.push_back(std::stod(ls[i]));
        return v;
    }

    std::string workdir;
    Host host;
};

// ----------------------------------------------------------------------------------------
// Names

struct NameCase {
    const char* what;
    bool output;       // the name is the output series' (else an input's)
    int type;          // the series' type (an input's)
    int mode;          // run mode
    std::string_view host;  // as the host passes it
    const char* file;  // as "FAST.DAT" holds it
    const char* back;  // DATANAME afterwards
};

const NameCase kNames[] = {
    {"reserved output name", true, 0, 1, "CON", "CONN", "CON"},
    {"only the upper-case name is reserved", true, 0, 1, "con", "con", "con"},
    {"blank and dot of the output", true, 0, 1, "A B.C", "A_B_C", "A B.C"},
    {"every replaced character", false, 1, 1, "#,*/?.X Y", "______X_Y", "______X_Y"},
    {"leading blanks dropped", false, 1, 1, "   LEAD", "LEAD", "LEAD"},
    {"CON as an input stays", false, 1, 1, "CON", "CON", "CON"},
    {"type 0 input cut to 14", false, 0, 1, "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
    {"type 2 input cut to 14", false, 2, 1, "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
    {"type 1 input keeps 22, host gets 20", false, 1, 1, "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTUV",
     "ABCDEFGHIJKLMNOPQRST"},
    {"14 characters are not cut", false, 0, 1, "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
    {"a blank left at the cut to 14 is dropped", false, 0, 1, "SALES OF SHOP 2", "SALES_OF_SHOP", "SALES_OF_SHOP"},
    {"mode 0 keeps 8", false, 1, 0, "LONGNAME12", "LONGNAME", "LONGNAME"},
    {"a blank left at the mode 0 cut is dropped", false, 1, 0, "SHOP 12 NORTH", "SHOP_12", "SHOP_12"},
    {"mode 0 cut before the replacement", true, 0, 0, "SALES.Q1.X", "SALES_Q1", "SALES.Q1.X"},
    {"trailing NULs of a C host", false, 1, 1, "AB\0\0\0"sv, "AB", "AB"},
    // Cuts that would split a UTF-8 character ("€" in bytes 14-16, "Ü" in bytes 8-9) cut before
    // it; a character that ends at the cut stays.
    {"cut to 14 before a split character", false, 0, 1, "KUNDEN_ÜBER_€X", "KUNDEN_ÜBER_", "KUNDEN_ÜBER_"},
    {"cut to 14 after a whole character", false, 0, 1, "ABCDEFGHIJKLéZ", "ABCDEFGHIJKLé", "ABCDEFGHIJKLé"},
    {"mode 0 cut before a split character", false, 1, 0, "KUNDEN_ÜBER", "KUNDEN_", "KUNDEN_"},
};

TEST_F(HostArraysTest, NamesAreCleanedIntoTheDataFileAndTheHostsArray) {
    int row = 0;
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        start_row("names" + std::to_string(++row));
        MODE = c.mode;
        host.shape(2, 12);
        host.varying(1, "X", 1);
        host.varying(2, "Y", 0);
        const int k = c.output ? 2 : 1;
        host.name(k, c.host);
        if (!c.output) host.datatype[0] = static_cast<int16_t>(c.type);
        import();
        ASSERT_EQ(IER, 0);
        const std::vector<std::string> f = lines("FAST.DAT");
        ASSERT_GE(f.size(), 4u);
        EXPECT_EQ(f[static_cast<std::size_t>(1 + k)], c.file);
        EXPECT_EQ(host.name(k), padded(c.back, 22));
    }
}

// The output's cleaned name is what the validating reader takes in, and the host's name is
// what stays in the host's array (the results return the data set's name later).
TEST_F(HostArraysTest, ReservedOutputNameRoundTripsThroughTheValidatingReader) {
    host.shape(2, 6);
    host.varying(1, "X Y", 1);
    host.varying(2, "CON", 0);
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.SERNAM(2).trim(), "CON");  // the host's name, until the reader runs
    RDA1(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "X_Y");
    EXPECT_EQ(DATSET.SERNAM(2).trim(), "CONN");
    EXPECT_EQ(DATSET.CURNAM.trim(), "CONN");
    EXPECT_EQ(host.name(2), padded("CON", 22));
}

TEST_F(HostArraysTest, UnsafeOrBlankNamesAreRefused) {
    struct Case {
        const char* what;
        std::string name;
        bool touches_files;  // refused only at the name step (after the work files opened)
    } cases[] = {
        {"backslash", "A\\B", false},
        {"control character", "A\tB", false},
        {"inner NUL", std::string("A\0B", 3), false},
        {"blank", "", true},
        {"blank in mode 0 after the cut", "         X", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_row("unsafe" + std::to_string(++row));
        if (std::string(c.what).find("mode 0") != std::string::npos) MODE = 0;
        host.shape(3, 12, 12, 2, 1, 4);
        host.varying(1, "GOOD", 0);  // type 0: its stale work files go when files are touched
        host.varying(2, "LATER", 1);
        host.varying(3, "Y", 0);
        host.name(2, c.name);
        put("GOOD.ARI", "stale\n");
        put("DATAYOU.123", "stale\n");
        import();
        EXPECT_EQ(IER, 2217);
        EXPECT_EQ(exists("GOOD.ARI"), !c.touches_files);
        EXPECT_FALSE(exists("DATAYOU.123"));
        EXPECT_FALSE(exists("DATARET.123"));
        EXPECT_FALSE(exists("FAST.DAT"));
        EXPECT_EQ(io_unit_of("DATAYOU.123"), 0);
        EXPECT_EQ(io_unit_of("DATARET.123"), 0);
    }
}

// Two host names that the cleaning makes one name are refused before the work files are
// written: their future values would stand under one name, and the readers would give both
// series the first one's values. Names that stay apart are taken.
TEST_F(HostArraysTest, SeriesWhoseCleanedNamesCoincideAreRefused) {
    struct Case {
        const char* what;
        int mode;
        std::string_view first, second;  // the two inputs
        int type;                         // of both inputs
        std::string_view output;
        bool refused;
    } cases[] = {
        {"cut to 14", 1, "ADVERTISING_TV_NATIONAL", "ADVERTISING_TV_LOCAL", 2, "Y", true},
        {"type 1 keeps 22", 1, "ADVERTISING_TV_NATIONAL", "ADVERTISING_TV_LOCAL", 1, "Y", false},
        {"cut to 8 in mode 0", 0, "REGIONAL1", "REGIONAL2", 1, "Y", true},
        {"blank and dot both become _", 1, "A B", "A.B", 1, "Y", true},
        {"leading blanks dropped", 1, "  PRICE", "PRICE", 1, "Y", true},
        {"an input and the reserved output name", 1, "CONN", "X", 1, "CON", true},
        {"CON as an input and as the output", 1, "CON", "X", 1, "CON", false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_row("same" + std::to_string(++row));
        MODE = c.mode;
        host.shape(3, 12, 12, 2, 0, 4);
        host.varying(1, c.first, c.type);
        host.varying(2, c.second, c.type);
        host.varying(3, c.output, 0);
        for (int i = 0; i < 4; ++i) host.fut[static_cast<std::size_t>(i)] = 1.0 + i;
        put("DATAYOU.123", "stale\n");
        import();
        const std::string log_text = log();
        if (!c.refused) {
            EXPECT_EQ(IER, 0);
            EXPECT_TRUE(exists("FAST.DAT"));
            continue;
        }
        EXPECT_EQ(IER, 2217);
        EXPECT_NE(log_text.find(" HOST ARRAYS REFUSED: SERIES"), std::string::npos) << log_text;
        EXPECT_FALSE(exists("DATAYOU.123"));
        EXPECT_FALSE(exists("DATARET.123"));
        EXPECT_FALSE(exists("FAST.DAT"));
        EXPECT_EQ(io_unit_of("DATAYOU.123"), 0);
    }
}

// ----------------------------------------------------------------------------------------
// The data file and the work files

TEST_F(HostArraysTest, DataFileAndWorkFilesReadBack) {
    // Two inputs (type 1 with future values, type 0 without) and the output.
    host.shape(3, 10, 4, 3, 2, 6);
    host.dataprop[2] = 1987;
    host.dataprop[3] = 3;
    host.series(1, "PRICE", 1, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5});
    host.series(2, "TEMP", 0, {0.1, 1.0 / 3.0, -7.0, 8.25, 1e-5, 2.0 / 3.0, 6.02214076e23, -0.5, 3.0, 4.0});
    host.series(3, "SALES", 0, {100.0, 101.0, 102.5, 99.0, 98.0, 97.0, 96.0, 95.0, 94.0, 93.0});
    host.fut[0] = 6.5;
    host.fut[1] = 7.5;
    host.fut[2] = 8.5;
    for (int i = 0; i < 6; ++i) host.ret[static_cast<std::size_t>(i)] = 0.5 + i;
    import();
    ASSERT_EQ(IER, 0);

    EXPECT_EQ(ROLLSET.IARRAY, 1);
    EXPECT_EQ(DATSET.IWNU, 3);
    EXPECT_EQ(DATSET.NF, 6);
    EXPECT_EQ(DATSET.ITYPE(0), 2);
    EXPECT_EQ(DATSET.ITYPE(1), 1);
    EXPECT_EQ(DATSET.ITYPE(2), 0);

    // "DATAYOU.123": the type 1 input alone, its name as a 22-character record.
    EXPECT_EQ(lines("DATAYOU.123").size(), 4u);
    EXPECT_EQ(lines("DATAYOU.123")[0], padded("PRICE", 22));
    EXPECT_EQ(values("DATAYOU.123", 1), (std::vector<double>{6.5, 7.5, 8.5}));
    // "DATARET.123": two values for every series, no names; no copy with future values.
    EXPECT_EQ(values("DATARET.123"), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
    EXPECT_FALSE(exists("DATARET.RET"));

    // "FAST.DAT" through the validating reader: the host's data set, value for value.
    reopen();
    RDA1(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(DATSET.NOB, 10);
    EXPECT_EQ(DATSET.IPERD, 4);
    EXPECT_EQ(DATSET.IYEAR0, 1987);
    EXPECT_EQ(DATSET.IPER0, 3);
    EXPECT_EQ(DATSET.ITYPE(1), 1);
    EXPECT_EQ(DATSET.ITYPE(2), 0);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "PRICE");
    EXPECT_EQ(DATSET.SERNAM(2).trim(), "TEMP");
    EXPECT_EQ(DATSET.SERNAM(3).trim(), "SALES");
    for (int k = 1; k <= 3; ++k)
        for (int t = 1; t <= 10; ++t) EXPECT_EQ(DATVAL.X(t, k), host.h(k, t)) << k << "," << t;
}

TEST_F(HostArraysTest, FutureFileWithoutABlockIsDeletedAndRetainedValuesAreCopied) {
    // Future values asked for while every input is type 0: nothing to keep.
    host.shape(3, 12, 12, 5, 0, 5);
    host.varying(1, "A", 0);
    host.varying(2, "B", 0);
    host.varying(3, "Y", 0);
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_FALSE(exists("DATAYOU.123"));

    // Retained values without future values: the forecasting stage's copy.
    start_row("retained");
    host.shape(2, 12, 12, 0, 3, 6);
    host.varying(1, "A", 1);
    host.varying(2, "Y", 0);
    for (int i = 0; i < 6; ++i) host.ret[static_cast<std::size_t>(i)] = i * 1.25;
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_FALSE(exists("DATAYOU.123"));
    EXPECT_EQ(text("DATARET.RET"), text("DATARET.123"));
    EXPECT_EQ(values("DATARET.RET").size(), 6u);
    // No future values, forecasts asked for, no retained or rolling switch: inputs are type 0.
    EXPECT_EQ(DATSET.ITYPE(1), 0);
}

TEST_F(HostArraysTest, LoaderOfFutureValuesRunsAfterTheBlocksAreWritten) {
    // The loader runs on the closed file and keeps it for the later readers; at this point
    // the data set is not read back yet (ISERNO(0) is 0), so it loads no rows and sets no
    // error.
    host.shape(2, 12, 12, 2, 0, 2);
    host.varying(1, "A", 1);
    host.varying(2, "Y", 0);
    host.fut[0] = 6.5;
    host.fut[1] = 7.5;
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(values("DATAYOU.123", 1), (std::vector<double>{6.5, 7.5}));
}

// ----------------------------------------------------------------------------------------
// Types and stale work files

TEST_F(HostArraysTest, InputsMostlyZeroBecomeEventInputs) {
    // The rule applies when the host gives future values (6 each) or retained values (4 each):
    // a deterministic input then has values after its history. Without either, a stochastic
    // input stays stochastic (made deterministic, its future would be taken as 0).
    struct Case {
        int nob, zeros, type, iwnu, isnu, type_after;
    } cases[] = {
        {30, 3, 0, 6, 0, 1}, {30, 3, 2, 6, 0, 1}, {30, 2, 0, 6, 0, 0}, {30, 2, 2, 6, 0, 2}, {30, 30, 3, 6, 0, 3},
        {9, 0, 0, 6, 0, 1},  // below 10 observations every input of type 0 or 2 becomes type 1
        {100, 10, 0, 6, 0, 1}, {100, 9, 2, 6, 0, 2}, {30, 3, 0, 0, 4, 1},
        {30, 3, 0, 0, 0, 0}, {30, 30, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "NOB " << c.nob << ", zeros " << c.zeros << ", type " << c.type
                                          << ", IWNU " << c.iwnu << ", ISNU " << c.isnu);
        start_row("zeros" + std::to_string(++row));
        host.shape(2, c.nob, 12, c.iwnu, c.isnu, 6);
        host.varying(1, "X", c.type);
        for (int t = 1; t <= c.zeros; ++t) host.h(1, t) = -1e-7;
        host.varying(2, "Y", 0);
        import();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(host.datatype[0], c.type_after);
        // Forecasts without future values set every input's ITYPE to 0 at the end of the import.
        EXPECT_EQ(DATSET.ITYPE(1), c.iwnu == 0 ? 0 : c.type_after);
    }
}

TEST_F(HostArraysTest, TypesAndStaleWorkFiles) {
    // Daily data of 200 observations: an event input (type 3) is modelled as type 1, the
    // host keeps 3, and its work files stay; a type 0 input's files go; a type 1 input's stay.
    host.shape(4, 200, 7);
    host.varying(1, "EVENT", 3);
    host.varying(2, "PLAIN", 0);
    host.varying(3, "KNOWN", 1);
    host.varying(4, "Y", 0);
    for (const char* f : {"EVENT.ARI", "PLAIN.ARI", "PLAIN.ORP", "PLAIN.QUE", "KNOWN.ARI", "Y.QUE"}) put(f, "x\n");
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.ITYPE(1), 1);
    EXPECT_EQ(host.datatype[0], 3);
    EXPECT_TRUE(exists("EVENT.ARI"));
    EXPECT_FALSE(exists("PLAIN.ARI"));
    EXPECT_FALSE(exists("PLAIN.ORP"));
    EXPECT_FALSE(exists("PLAIN.QUE"));
    EXPECT_TRUE(exists("KNOWN.ARI"));
    EXPECT_FALSE(exists("Y.QUE"));

    // 366 daily observations: the event input keeps type 3 and loses its work files.
    start_row("long");
    host.shape(2, 366, 7);
    host.varying(1, "EVENT", 3);
    host.varying(2, "Y", 0);
    put("EVENT.ARI", "x\n");
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.ITYPE(1), 3);
    EXPECT_FALSE(exists("EVENT.ARI"));

    // Run mode 0: the work files are named by the first 8 characters of the host's name.
    start_row("mode0");
    MODE = 0;
    host.shape(2, 12);
    host.varying(1, "LONGINPUTNAME", 0);
    host.varying(2, "Y", 0);
    put("LONGINPU.ARI", "x\n");
    put("LONGINPUTNAME.ARI", "x\n");
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_FALSE(exists("LONGINPU.ARI"));
    EXPECT_TRUE(exists("LONGINPUTNAME.ARI"));
}

TEST_F(HostArraysTest, DynamicInputs) {
    host.shape(4, 12, 12, 2, 0, 2);
    host.varying(1, "DYNPRICE", 2);
    host.varying(2, "M_DYNPROMO", 1);
    host.varying(3, "XDYN", 2);  // the prefix alone counts
    host.varying(4, "Y", 0);
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(host.datatype[0], 1);
    EXPECT_EQ(DATSET.ITYPE(1), 1);
    EXPECT_EQ(host.datatype[1], 1);
    EXPECT_EQ(host.datatype[2], 2);

    // An input of type 0 with such a name stops the import before any file is written.
    start_row("refused");
    host.shape(3, 12, 12, 2, 1, 2);
    host.varying(1, "A", 1);
    host.varying(2, "M_DYNPROMO", 0);
    host.varying(3, "Y", 0);
    import();
    EXPECT_EQ(IER, 1075);
    EXPECT_FALSE(exists("DATAYOU.123"));
    EXPECT_FALSE(exists("DATARET.123"));
    EXPECT_FALSE(exists("FAST.DAT"));
}

// ----------------------------------------------------------------------------------------
// Data rules on the host's arrays

TEST_F(HostArraysTest, InputsNamedPAreKeptInLogarithms) {
    // With retained values: the history stays, the future values are logarithms and the
    // retained values logarithms of value + 1 (the output's retained values are plain).
    host.shape(2, 4, 12, 2, 4, 2);
    host.series(1, "P1", 1, {1.0, 2.0, 3.0, 4.0});
    host.series(2, "Y", 0, {5.0, 6.0, 7.0, 8.0});
    host.fut[0] = std::exp(1.0);
    host.fut[1] = 10.0;
    for (int i = 0; i < 8; ++i) host.ret[static_cast<std::size_t>(i)] = i + 0.5;
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(host.h(1, 2), 2.0);
    const std::vector<double> fut = values("DATAYOU.123", 1);
    ASSERT_EQ(fut.size(), 2u);
    EXPECT_DOUBLE_EQ(fut[0], 1.0);
    EXPECT_DOUBLE_EQ(fut[1], std::log(10.0));
    const std::vector<double> ret = values("DATARET.123");
    ASSERT_EQ(ret.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(ret[static_cast<std::size_t>(i)], std::log(i + 1.5));
    for (int i = 4; i < 8; ++i) EXPECT_DOUBLE_EQ(ret[static_cast<std::size_t>(i)], i + 0.5);

    // Without retained values the history becomes logarithms (values up to 1e-21 stay).
    start_row("history");
    host.shape(3, 4);
    host.series(1, "P1", 1, {std::exp(2.0), 0.0, -3.0, 1e-22});
    host.series(2, "PX1", 1, {4.0, 4.0, 4.0, 4.0});
    host.series(3, "P2", 0, {5.0, 6.0, 7.0, 8.0});  // the output is not transformed
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_DOUBLE_EQ(host.h(1, 1), 2.0);
    EXPECT_EQ(host.h(1, 2), 0.0);
    EXPECT_EQ(host.h(1, 3), -3.0);
    EXPECT_EQ(host.h(1, 4), 1e-22);
    EXPECT_EQ(host.h(2, 1), 4.0);
    EXPECT_EQ(host.h(3, 1), 5.0);
    EXPECT_DOUBLE_EQ(DATVAL.XRAW(1), 2.0);  // the data set takes the transformed history

    // The bound goes with the input's largest magnitude: the same history in other units
    // keeps its smallest value and takes the others' logarithms.
    for (const double scale : {1e-8, 1e8}) {
        SCOPED_TRACE(scale);
        start_row("history" + std::to_string(scale > 1.0 ? 2 : 3));
        host.shape(2, 4);
        host.series(1, "P1", 1, {std::exp(2.0) * scale, 3.0 * scale, 0.0, 1e-22 * scale});
        host.series(2, "Y", 0, {5.0, 6.0, 7.0, 8.0});
        import();
        ASSERT_EQ(IER, 0);
        EXPECT_DOUBLE_EQ(host.h(1, 1), 2.0 + std::log(scale));
        EXPECT_DOUBLE_EQ(host.h(1, 2), std::log(3.0 * scale));
        EXPECT_EQ(host.h(1, 3), 0.0);
        EXPECT_EQ(host.h(1, 4), 1e-22 * scale);
    }
}

TEST_F(HostArraysTest, SmoothingOfTheOutputSeries) {
    struct Case {
        const char* what;
        int series;
        bool file;
        int iperd;
        std::vector<double> before, after;
    } cases[] = {
        {"quarterly", 2, true, 4, {5, 0, 6, 7, 0}, {5, 5, 6, 7, 5.75}},
        {"season longer than the series", 2, true, 12, {5, 0, 0, 7}, {5, 5, 5, 7}},
        {"switch without its file", 2, false, 4, {5, 0, 6, 7, 0}, {5, 0, 6, 7, 0}},
        {"a single series", 1, true, 4, {5, 0, 6, 7, 0}, {5, 0, 6, 7, 0}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_row("smooth" + std::to_string(++row));
        ITRIGGER(SW_SMOOTHY) = 1;
        if (c.file) put("SMOOTHY.KVP", "\n");
        const int nob = static_cast<int>(c.before.size());
        host.shape(c.series, nob, c.iperd);
        if (c.series == 2) host.varying(1, "X", 1);
        host.series(c.series, "Y", 0, c.before);
        import();
        ASSERT_EQ(IER, 0);
        for (int t = 1; t <= nob; ++t) {
            EXPECT_DOUBLE_EQ(host.h(c.series, t), c.after[static_cast<std::size_t>(t - 1)]) << t;
            EXPECT_DOUBLE_EQ(DATVAL.XRAW((c.series - 1) * nob + t), c.after[static_cast<std::size_t>(t - 1)]);
        }
    }
}

// ----------------------------------------------------------------------------------------
// Refusals and what they leave

struct RefusalCase {
    const char* what;
    int32_t code;
    void (*arrange)(Host&);
};

const RefusalCase kRefusals[] = {
    {"retained equal to forecasts, more future values than both", 2220,
     [](Host& h) {
         h.dataprop[5] = 5;
         h.dataprop[6] = 2;
         h.dataprop[7] = 2;
     }},
    {"more than 52 retained values", 2232, [](Host& h) { h.dataprop[6] = 53; }},
    {"future value of a P input at 0", ERR_FUTURE_RETAINED_VALUE,
     [](Host& h) {
         h.name(2, "P9");
         h.fut[3] = 0.0;
     }},
    {"retained value of a P input at -1", ERR_FUTURE_RETAINED_VALUE,
     [](Host& h) {
         h.name(2, "P9");
         h.ret[2] = -1.0;
     }},
    {"future value not a number", ERR_FUTURE_RETAINED_VALUE, [](Host& h) { h.fut[0] = std::nan(""); }},
    {"retained value infinite", ERR_FUTURE_RETAINED_VALUE, [](Host& h) { h.ret[5] = INFINITY; }},
    {"negative count", 2404, [](Host& h) { h.dataprop[7] = -1; }},
    {"151 series", 1051, [](Host& h) { h.dataprop[0] = 151; }},
    {"10001 observations", 1010, [](Host& h) { h.dataprop[4] = 10001; }},
    {"653 future values per input", 2405, [](Host& h) { h.dataprop[5] = 653; }},
    {"no series", 2403, [](Host& h) { h.dataprop[0] = 0; }},
    {"no observations", 1005, [](Host& h) { h.dataprop[4] = 0; }},
    {"missing future values array", 2406, [](Host&) { HOSTARGS.FUTDATA = nullptr; }},
    {"missing names array", 2406, [](Host&) { HOSTARGS.DATANAME = nullptr; }},
};

TEST_F(HostArraysTest, RefusalsLeaveNoWorkFile) {
    int row = 0;
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        start_row("refusal" + std::to_string(++row));
        // Three series, two inputs with future values, two retained values each.
        host.shape(3, 12, 12, 3, 2, 4);
        host.varying(1, "A", 1);
        host.varying(2, "B", 1);
        host.varying(3, "Y", 0);
        for (int i = 0; i < 6; ++i) host.fut[static_cast<std::size_t>(i)] = 1.0 + i;
        for (int i = 0; i < 6; ++i) host.ret[static_cast<std::size_t>(i)] = 1.0 + i;
        put("DATAYOU.123", "stale\n");
        put("DATARET.123", "stale\n");
        c.arrange(host);
        import();
        EXPECT_EQ(IER, c.code);
        EXPECT_FALSE(exists("DATAYOU.123"));
        EXPECT_FALSE(exists("DATARET.123"));
        EXPECT_FALSE(exists("FAST.DAT"));
        EXPECT_EQ(io_unit_of("DATAYOU.123"), 0);
        EXPECT_EQ(io_unit_of("DATARET.123"), 0);
        for (int u = 60; u <= 99; ++u) EXPECT_FALSE(io_connected(u)) << "unit " << u;
    }
}

TEST_F(HostArraysTest, RefusedValueIsNamedInTheRunLog) {
    host.shape(2, 4, 12, 1, 0, 1);
    host.varying(1, "P1", 1);
    host.varying(2, "Y", 0);
    host.fut[0] = -2.0;
    import();
    EXPECT_EQ(IER, ERR_FUTURE_RETAINED_VALUE);
    EXPECT_NE(log().find(" HOST ARRAYS REFUSED: FUTURE VALUE NOT USABLE FOR SERIES   1"), std::string::npos);
}

TEST_F(HostArraysTest, DataFileThatCannotBeWrittenLeavesNoWorkFile) {
    host.shape(2, 12, 12, 2, 1, 2);
    host.varying(1, "A", 1);
    host.varying(2, "Y", 0);
    std::filesystem::create_directory(in_dir("FAST.DAT"));  // cannot be replaced by a file
    put("FAST.DAT/inside", "x\n");
    import();
    EXPECT_EQ(IER, 2415);
    EXPECT_FALSE(exists("DATAYOU.123"));
    EXPECT_FALSE(exists("DATARET.123"));
}

// The data file's stamp: kept for a file written in a call with array data, or for one the
// engine wrote of its own results in any call; a later call sees the file as the engine's
// leftover only while nobody has written it again, not even with the same content.
TEST_F(HostArraysTest, StampOfTheEnginesDataFile) {
    struct Case {
        const char* what;
        int32_t array_mode;
        bool engine_wrote;
        bool host_rewrites;  // the host puts the same content back a moment later
        bool left;           // the file counts as the engine's leftover
    } cases[] = {
        {"array data", 1, false, false, true},
        {"data from the host's file", 0, false, false, false},
        {"the engine's results over the host's file", 0, true, false, true},
        {"array data, the host puts the same file back", 1, false, true, false},
        {"the engine's results, the host puts the same file back", 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("FAST.DAT", "1 2 3\n");
        ROLLSET.IARRAY = c.array_mode;
        mark_array_data_file(c.engine_wrote);
        EXPECT_EQ(exists(std::string(ARRAY_DATA_STAMP)), c.array_mode == 1 || c.engine_wrote);
        if (c.host_rewrites) {
            const auto written = std::filesystem::last_write_time(in_dir("FAST.DAT"));
            put("FAST.DAT", "1 2 3\n");
            std::filesystem::last_write_time(in_dir("FAST.DAT"), written + std::chrono::milliseconds(1));
        }
        EXPECT_EQ(array_data_file_left(), c.left);
    }
}

TEST_F(HostArraysTest, NameRecordWidthOtherThanTheHostsIsRefused) {
    host.shape(2, 6);
    host.varying(1, "A", 1);
    host.varying(2, "Y", 0);
    IER = 0;
    MFDZ(2, HOSTARGS, 20);
    EXPECT_EQ(IER, 2217);
    EXPECT_FALSE(exists("FAST.DAT"));
}

// ----------------------------------------------------------------------------------------
// Critical value line

TEST_F(HostArraysTest, CriticalValueLineOfTheOutputSeries) {
    struct Case {
        const char* what;
        const char* table;   // "LIMITDBM.KVP"; nullptr: none
        bool limit_file;     // "LIMITVAL.KVP" exists
        bool on;             // switch 35 afterwards
        const char* second;  // the second record of "LIMITVAL.KVP" when rewritten
    } cases[] = {
        {"the output's line", "\"OTHER\" 1.11\n\"SALES\" 2.33\n", true, true, "2.33"},
        {"another series only", "\"OTHER\" 1.11\n", true, false, nullptr},
        {"no closing quote is passed over", "\"SALES 9.99\n\"SALES\" 2.50\n", true, true, "2.50"},
        {"an empty name names no series", "\"\" 9.99\n\"SALES\" 2.50\n", true, true, "2.50"},
        {"the first line wins", "\"SALES\" 1.50\n\"SALES\" 2.50\n", true, true, "1.50"},
        {"a shorter name is another series", "\"SAL\" 3.25\n", true, false, nullptr},
        {"a shorter name before the output's own line", "\"SAL\" 3.25\n\"SALES\" 2.50\n", true, true, "2.50"},
        {"a name longer than the output's is another series", "\"SALES_EAST\" 3.25\n", true, false, nullptr},
        {"the last quote closes the name", "\"SA\"LES\" 4.75\n", true, false, nullptr},
        {"no critical-value file", "\"SALES\" 2.33\n", false, false, nullptr},
        {"no table", nullptr, true, false, nullptr},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_row("limit" + std::to_string(++row));
        ITRIGGER(SW_LIMITVAL) = 1;
        if (c.table) put("LIMITDBM.KVP", c.table);
        const std::string first = "95" + std::string(28, ' ') + "THIS IS CUT";
        if (c.limit_file) put("LIMITVAL.KVP", first + "\n1.96\n");
        // The earlier build's initialisation has copied the request before this rewrite.
        if (c.limit_file) put("LIMITVAL.XXX", "95\n1.00\n");
        host.shape(2, 6);
        host.varying(1, "A", 1);
        host.varying(2, "SALES", 0);
        import();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_LIMITVAL), c.on ? 1 : 0);
        // There the copy follows the rewrite, or goes when the table gives the output no
        // value; the current build checks no copy and leaves it alone.
        if (kEarlierBuild && c.table && c.limit_file) {
            if (c.second)
                EXPECT_EQ(trim_right(lines("LIMITVAL.XXX").at(1)), c.second);
            else
                EXPECT_FALSE(exists("LIMITVAL.XXX"));
        } else if (c.limit_file) {
            EXPECT_EQ(text("LIMITVAL.XXX"), "95\n1.00\n");
        }
        if (!c.limit_file) {
            EXPECT_FALSE(exists("LIMITVAL.KVP"));
        } else if (c.second) {
            const std::vector<std::string> l = lines("LIMITVAL.KVP");
            ASSERT_EQ(l.size(), 2u);
            EXPECT_EQ(l[0], first.substr(0, 30));
            EXPECT_EQ(trim_right(l[1]), c.second);
        } else {
            EXPECT_EQ(text("LIMITVAL.KVP"), first + "\n1.96\n");
        }
    }
}

// ----------------------------------------------------------------------------------------
// Side files, the no-causal rule and user holidays

TEST_F(HostArraysTest, LiteNameListIsRewrittenInModeZeroOnly) {
    const std::string list = "ALPHA\n" + std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + "\n\n";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        start_row("lite" + std::to_string(mode));
        MODE = mode;
        put("QBEXLITE.KVP", list);
        host.shape(2, 6);
        host.varying(1, "A", 1);
        host.varying(2, "Y", 0);
        import();
        ASSERT_EQ(IER, 0);
        if (mode == 0)
            EXPECT_EQ(text("QBEXLITE.KVP"),
                      padded("ALPHA", 22) + "\n" + "ABCDEFGHIJKLMNOPQRSTUV\n" + std::string(22, ' ') + "\n");
        else
            EXPECT_EQ(text("QBEXLITE.KVP"), list);
        EXPECT_FALSE(exists("QBEXLITE.ZZZ"));
    }
}

TEST_F(HostArraysTest, IntradaySummaries) {
    for (int p : {24, 48}) {
        SCOPED_TRACE(p);
        start_row("day" + std::to_string(p));
        const int nob = 2 * p + 5;  // two whole days and part of a third
        host.shape(1, nob, p);
        host.name(1, "LOAD");
        for (int t = 1; t <= nob; ++t) host.h(1, t) = t;
        import();
        ASSERT_EQ(IER, 0);
        const double day1 = p * (p + 1) / 2.0, day2 = (2.0 * p) * (2 * p + 1) / 2.0 - day1;
        EXPECT_EQ(DATVAL.YWORK(1), day1);
        EXPECT_EQ(DATVAL.YWORK(2), day2);

        const std::string tag = std::to_string(p);
        const std::vector<std::string> u = lines("DAILYSUM." + tag + "U");
        const std::vector<std::string> head = {"0", "0", "0", "1", " 7", "1", "1", " 2",
                                               p == 48 ? "28" : "0", "0", " 28"};
        ASSERT_EQ(u.size(), head.size() + 2);
        for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(u[i], head[i]) << "record " << i + 1;
        EXPECT_EQ(std::stod(u[11]), day1);
        EXPECT_EQ(std::stod(u[12]), day2);

        const std::vector<std::string> cl = lines("DAILYSUM." + tag + "C");
        const int week = 7 * p;
        ASSERT_EQ(cl.size(), static_cast<std::size_t>(11 + 2 * p + nob + week));
        const std::vector<std::string> chead = {"0", "0", "0", "2", " " + tag, "1", "1", " " + std::to_string(nob),
                                                " " + std::to_string(week), "0", " " + std::to_string(week)};
        for (std::size_t i = 0; i < chead.size(); ++i) EXPECT_EQ(cl[i], chead[i]) << "record " << i + 1;
        EXPECT_EQ(std::stod(cl[11]), day1);
        EXPECT_EQ(std::stod(cl[static_cast<std::size_t>(10 + p)]), day1);
        EXPECT_EQ(std::stod(cl[static_cast<std::size_t>(11 + p)]), day2);
        EXPECT_EQ(std::stod(cl[static_cast<std::size_t>(11 + 2 * p)]), 1.0);
        EXPECT_EQ(std::stod(cl[static_cast<std::size_t>(10 + 2 * p + nob)]), nob);
        EXPECT_EQ(cl.back(), " 99.99");
    }
}

TEST_F(HostArraysTest, NoCausalRuleKeepsTheOutputAlone) {
    ITRIGGER(SW_NOCAUSAL) = 1;
    host.shape(3, 6, 12, 2, 1, 2);
    host.objectives[0] = 5;
    host.varying(1, "A B", 1);
    host.varying(2, "C", 1);
    host.varying(3, "OUT.1", 0);
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(host.objectives[0], 0);
    EXPECT_EQ(DATSET.NSERIE, 1);
    EXPECT_EQ(DATSET.IWNU, 0);
    EXPECT_EQ(DATSET.ISNU, 0);
    EXPECT_FALSE(exists("DATAYOU.123"));
    EXPECT_FALSE(exists("DATARET.123"));
    // The host's slots keep their series: the inputs' cleaned names, the output's own name.
    EXPECT_EQ(host.name(1), padded("A_B", 22));
    EXPECT_EQ(host.name(3), padded("OUT.1", 22));
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "OUT.1");
    RDA2(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 1);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "OUT_1");
    for (int t = 1; t <= 6; ++t) EXPECT_EQ(DATVAL.X(t, 1), host.h(3, t));
}

TEST_F(HostArraysTest, UserHolidayInputsTurnOffTheSystemsHolidays) {
    struct Case {
        const char* input;
        int on;
    } cases[] = {{"M_CHRISTMAS", 1}, {"M_THANKSGIVING_2", 1}, {"JULY4TH", 1}, {"M_XMAS", 0}, {"CHRISTMAS", 0}};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        start_row("hol" + std::to_string(++row));
        host.shape(2, 6);
        host.varying(1, c.input, 1);
        host.varying(2, "M_VETERANSDAY", 0);  // the output's name does not count
        import();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_NOHOLDUM), c.on);
    }
}

// ----------------------------------------------------------------------------------------
// Capacity edges

TEST_F(HostArraysTest, CapacityEdges) {
    // 10000 observations and 600 forecasts.
    host.shape(2, 10000, 12, 0, 0, 600);
    host.varying(1, "X", 1);
    host.varying(2, "Y", 0);
    import();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NF, 600);
    EXPECT_EQ(DATVAL.XRAW(20000), host.h(2, 10000));
    RDA2(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATVAL.X(10000, 2), host.h(2, 10000));

    // 150 series, every input with the most future values, every series with 52 retained:
    // the last value of each host array is the last one written.
    start_row("wide");
    host.shape(150, 3, 12, QBX_MAX_FUTURE, 52, 600);
    for (int k = 1; k <= 149; ++k) host.varying(k, "I" + std::to_string(k), 1);
    host.varying(150, "Y", 0);
    for (std::size_t i = 0; i < host.fut.size(); ++i) host.fut[i] = static_cast<double>(i + 1);
    for (std::size_t i = 0; i < host.ret.size(); ++i) host.ret[i] = static_cast<double>(i + 1);
    import();
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> you = lines("DATAYOU.123");
    ASSERT_EQ(you.size(), static_cast<std::size_t>(149 * (QBX_MAX_FUTURE + 1)));
    EXPECT_EQ(you[you.size() - QBX_MAX_FUTURE - 1], padded("I149", 22));
    EXPECT_EQ(std::stod(you.back()), static_cast<double>(QBX_FUTDATA_LEN));
    const std::vector<double> ret = values("DATARET.123");
    ASSERT_EQ(ret.size(), static_cast<std::size_t>(QBX_RETDATA_LEN));
    EXPECT_EQ(ret.back(), static_cast<double>(QBX_RETDATA_LEN));
    RDA2(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 150);
    EXPECT_EQ(DATSET.SERNAM(149).trim(), "I149");
}

}  // namespace
}  // namespace qbx
