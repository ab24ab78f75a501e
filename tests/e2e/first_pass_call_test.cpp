// The first-pass initialisation seen from the host: whole calls of QUORBEX in a working
// directory that an earlier call left behind. Stale results are gone afterwards, the call
// history has grown by one record, a seed file decides the seed, and the host's data file
// survives when the host passes no observations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "array_file_writer.h"
#include "quorbex.h"
#include "run/entry.h"
#include "runtime/clock.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::file_lines;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;

class FirstPassCall : public qbx::testing::CallTest {};

// What an earlier call left cannot become this call's result; the history and the seed.
TEST_F(FirstPassCall, ACallStartsFromWhatTheLastOneLeft) {
    for (const char* stale : {"FITTED.TXT", "PASS2MOD.123", "SIPLIM.TXT", "PW001.123", "QB50PRO.123"})
        write_file(work.file(stale), "from the call before\n");
    write_file(work.file("MEM.TXT"), " 1 3600\n 2 7200\n 3 10800\n");
    write_file(work.file("SEED.KVP"), "12345\n");
    qbx::testing::HostCall h;
    EXPECT_EQ(h.call(), 0);
    // The call writes some of these afresh (the forecast table, the fitted values): none may
    // still hold what the earlier call left.
    for (const char* stale : {"FITTED.TXT", "PASS2MOD.123", "SIPLIM.TXT", "PW001.123", "QB50PRO.123"})
        EXPECT_TRUE(!exists(stale) || read_file(work.file(stale)).find("from the call before") == std::string::npos)
            << stale;

    const auto mem = file_lines(work.file("MEM.TXT"));
    ASSERT_EQ(mem.size(), 4u);
    std::istringstream last(mem.back());
    long counter = 0, seconds = 0;
    last >> counter >> seconds;
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(seconds, 9 * 3600 + 30 * 60 + 15);
    EXPECT_EQ(file_lines(work.file("MEMOLD.TXT")), (std::vector<std::string>{" 1 3600", " 2 7200", " 3 10800"}));

    const std::string log = read_file(work.file("QUORBEX.TXT"));
    // The text from column 1, the seed right-aligned in columns 40-49, 60 columns in all.
    const std::string line =
        "USER READS SEED DROM SEED.KVP " + std::string(9, ' ') + "     12345" + std::string(11, ' ');
    EXPECT_NE(log.find("\n" + line + "\n"), std::string::npos) << log;
    EXPECT_FALSE(exists("SEED.SFA"));
}

// The host's "FAST.DAT" is the call's input when the host passes no observations: the first
// pass keeps it. With observations in the arrays a data file left in the directory is stale:
// the call writes its own from the arrays.
TEST_F(FirstPassCall, TheHostsDataFileSurvivesWhenItIsTheInput) {
    for (int16_t nob : {int16_t{0}, int16_t{24}}) {
        SCOPED_TRACE(nob);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("FAST.DAT"), "the host's data file\n");
        qbx::testing::HostCall h;
        h.dataprop[4] = nob;
        h.call();
        EXPECT_EQ(qbx::testing::read_file(dir.file("FAST.DAT")) == "the host's data file\n", nob == 0);
    }
}

// The data file the engine wrote from one call's arrays is not the data of a later call that
// passes no observations: that call stops with 1005, as without a data file. A data file the
// host writes after the array call is its input.
TEST_F(FirstPassCall, ADataFileLeftByAnArrayCallIsNotTheNextCallsInput) {
    qbx::testing::HostCall arrays;
    ASSERT_EQ(arrays.call(), 0);
    ASSERT_TRUE(exists("FAST.DAT"));
    const std::string written = read_file(work.file("FAST.DAT"));

    qbx::testing::HostCall none;
    none.dataprop[4] = 0;
    EXPECT_EQ(none.call(), 1005);
    EXPECT_EQ(none.message(), " 1005 DATAPROP(5) IS 0 AND THERE IS NO FAST.DAT TO READ" + std::string(5, ' '));
    EXPECT_FALSE(exists("FAST.DAT"));
    EXPECT_NE(read_file(work.file("QUORBEX.TXT")).find(" FAST.DAT WAS WRITTEN BY AN EARLIER CALL FROM ITS ARRAYS: DELETED"),
              std::string::npos);

    // An array call, then the host's own data file over the engine's (the same series with
    // its last value changed), then a call from the file.
    ASSERT_EQ(arrays.call(), 0);
    std::string own = written;
    own.replace(own.rfind("124"), 3, "130");
    write_file(work.file("FAST.DAT"), own);
    qbx::testing::HostCall from_file;
    from_file.dataprop[4] = 0;
    EXPECT_EQ(from_file.call(), 0);
    // The 24 observations of the host's file, the changed one last, come back with the six
    // forecasts: DATAPROP(5) counts both, the rows of each returned block. The output's block
    // is the last one (the changed value may get a pulse input, returned in front of it).
    const auto from_the_hosts_file = [](const qbx::testing::HostCall& c) {
        EXPECT_EQ(c.modelp[4], 24);
        EXPECT_EQ(c.modelp[0], 6);
        EXPECT_EQ(c.dataprop[4], 24 + 6);
        EXPECT_EQ(c.histdata[static_cast<size_t>((c.dataprop[0] - 1) * c.dataprop[4] + 23)], 130.0);
    };
    from_the_hosts_file(from_file);
    EXPECT_TRUE(exists("FAST.DAT"));
    // What a call from the file writes back stays the host's data for the next such call.
    qbx::testing::HostCall again;
    again.dataprop[4] = 0;
    EXPECT_EQ(again.call(), 0);
    from_the_hosts_file(again);
}

// The "ARRAY.API" a call copies from its host's "ARRAY.APP" is that call's input only: a later
// call in run mode 0 that passes no observations models its own host's data file, not the
// earlier call's series.
TEST_F(FirstPassCall, AnArrayFileCopiedForOneCallIsNotTheNextCallsInput) {
    std::vector<double> other(24);
    for (int t = 1; t <= 24; ++t) other[static_cast<size_t>(t - 1)] = 500.0 + 2 * t;
    qbx::testing::write_array_file(work.file("ARRAY.APP"),
                                   qbx::testing::one_series_file("OTHER", other, 12, 2020, 1, 6));
    qbx::testing::HostCall first;
    first.dataprop[4] = 0;
    ASSERT_EQ(first.call(), 0);
    const auto output_block = [](const qbx::testing::HostCall& c) {
        const size_t at = static_cast<size_t>((c.dataprop[0] - 1) * c.dataprop[4]);
        return std::vector<double>(c.histdata.begin() + static_cast<long>(at), c.histdata.begin() + static_cast<long>(at) + 24);
    };
    EXPECT_EQ(output_block(first), other);  // the copy was this call's input
    ASSERT_TRUE(exists("ARRAY.API"));
    ASSERT_FALSE(exists("ARRAY.APP"));

    // The host's own data file: SALES, 101 to 124.
    std::string fast = "        24         1        12      2020         1\n0\nSALES\n";
    std::vector<double> sales;
    for (int t = 1; t <= 24; ++t) {
        sales.push_back(100.0 + t);
        fast += std::to_string(100 + t) + "\n";
    }
    write_file(work.file("FAST.DAT"), fast);
    qbx::testing::HostCall second;
    second.mode = 0;
    second.dataprop[4] = 0;
    second.set_name(1, "");
    EXPECT_EQ(second.call(), 0);
    EXPECT_EQ(output_block(second), sales);
    const std::string name(second.dataname.data() + (second.dataprop[0] - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
    EXPECT_EQ(name.substr(0, 5), "SALES");
    EXPECT_NE(read_file(work.file("QUORBEX.TXT")).find(" ARRAY.API WAS WRITTEN BY AN EARLIER CALL: NOT READ"),
              std::string::npos);
}

// A seed file without a whole number stops the call with its own code, before any data are
// taken: the run it asks to repeat cannot be told from a clock-seeded one.
TEST_F(FirstPassCall, ASeedFileWithoutAWholeNumberStopsTheCall) {
    write_file(work.file("SEED.KVP"), "twelve\n");
    write_file(work.file("CURRENT.INP"), "RUN\n");
    qbx::testing::HostCall h;
    EXPECT_EQ(h.call(), 2408);
    std::string message(h.modlines.data(), 60);
    EXPECT_EQ(message.substr(0, 48), " 2408 SEED.KVP DOES NOT HOLD A WHOLE-NUMBER SEED");
    EXPECT_FALSE(exists("SEED.SFA"));
    EXPECT_FALSE(exists("MONDAY.030"));
}

}  // namespace
