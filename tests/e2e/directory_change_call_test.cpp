// Whole calls of the host-side roads of this file: a working directory named by "SPATH.TXT"
// receives the host's switch files (and the options follow the work), while the host's
// directory is only read; and the transcription of the data file into the run log, which a
// later call recovers from "RECOVERY.KVP" (the transcription decoded by R, see
// tests/fixtures/transcription/make_reference.R).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

using Files = std::map<std::string, std::string>;  // name -> content

const std::string kFixtures = std::string(QBX_SOURCE_DIR) + "/tests/fixtures/transcription/";

Files files_of(const std::string& dir) {
    Files out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<dir>";
    return out;
}

void put(const std::string& dir, const Files& files) {
    for (const auto& [name, text] : files) write_file(dir + "/" + name, text);
}

// The first-forecast profile for comparisons, two of its files with trailing blanks, and two
// switch files whose rules copy and delete: "MAKEALLI.KVP" (copied to "ALLIN.KVP") and a
// start model without a settings file (deleted).
const Files kHostFiles = {
    {"STEPUPDE.KVP", "0\n"},       {"NOPARCON.KVP", ""},
    {"NOVARCON.KVP", ""},          {"NOSIM.KVP", ""},
    {"NOINT.KVP", ""},             {"CURRENT.INP", "DIRECTORY CHANGE   \n"},
    {"CONVERGE.KVP", "100   \n0.000001\n0.000001\n"},
    {"MAKEALLI.KVP", ""},          {"STARTMOD.123", "NOT A MODEL\n"},
};

class HostSideRoadsCall : public qbx::testing::CallTest {
protected:
    static HostCall airline() {
        HostCall h = qbx::testing::monthly_host();
        h.mode = 2;
        return h;
    }
};

// Host directory A holds the switch files and "SPATH.TXT" naming B. B receives their copies
// without trailing blanks, and the call made there returns what a call made in a directory
// holding the same files returns. A is as it was: the rules' copy ("ALLIN.KVP") and deletion
// (the start model) happen in B.
// A switch file only B holds stays as it is. A PATH naming B without "SPATH.TXT" brings no
// switch file to B.
TEST_F(HostSideRoadsCall, SwitchFilesFollowTheDirectoryOfSpath) {
    const std::string b = work.file("B");
    fs::create_directory(b);
    put(work.path(), kHostFiles);
    write_file(work.file("SPATH.TXT"), b + "\n");
    // B's own files: a switch file, and the file that keeps "CURRENT.INP" to the end of the call.
    write_file(b + "/SEED.KVP", "4711   \n");
    write_file(b + "/QUILDERN.KVP", "");
    HostCall moved = airline();
    ASSERT_EQ(moved.call(), 0);

    Files in_a = kHostFiles;
    in_a["SPATH.TXT"] = b + "\n";
    in_a["B"] = "<dir>";
    EXPECT_EQ(files_of(work.path()), in_a);  // A is only read
    const Files in_b = files_of(b);
    Files copies = kHostFiles;  // without trailing blanks; the start model deleted
    copies["CURRENT.INP"] = "DIRECTORY CHANGE\n";
    copies["CONVERGE.KVP"] = "100\n0.000001\n0.000001\n";
    copies.erase("STARTMOD.123");
    for (const auto& [name, text] : copies) {
        ASSERT_TRUE(in_b.count(name)) << name;
        EXPECT_EQ(in_b.at(name), text) << name;
    }
    EXPECT_EQ(in_b.at("SEED.KVP"), "4711   \n");
    for (const char* f : {"MONDAY.035", "MONDAY.090"}) EXPECT_EQ(in_b.at(f), "DIRECTORY CHANGE\n") << f;

    // The same files placed in C, where the host calls without a change of directory.
    const std::string c = work.file("C");
    fs::create_directory(c);
    put(c, kHostFiles);
    write_file(c + "/SEED.KVP", "4711   \n");
    write_file(c + "/QUILDERN.KVP", "");
    qbx::testing_hooks::set_call_directory(c);
    HostCall in_place = airline();
    ASSERT_EQ(in_place.call(), 0);
    EXPECT_EQ(in_place.forecasts, moved.forecasts);
    EXPECT_EQ(in_place.modlines, moved.modlines);

    // PATH names the target, no "SPATH.TXT": no switch file of the host reaches it.
    const std::string host = work.file("D"), target = work.file("D/E");
    fs::create_directories(target);
    put(host, kHostFiles);
    qbx::testing_hooks::set_call_directory(host);
    HostCall by_path = airline();
    by_path.set_path(target);
    ASSERT_EQ(by_path.call(), 0);
    EXPECT_TRUE(fs::exists(target + "/DETAILS.HTM"));  // the call worked there
    for (const auto& [name, text] : kHostFiles) EXPECT_FALSE(fs::exists(target + "/" + name)) << name;
}

// Lines of the run log from the one after MARK up to the line before END.
std::string log_between(const std::string& log, const std::string& mark, const std::string& end) {
    const std::size_t from = log.find(mark);
    if (from == std::string::npos) return "<no " + mark + ">";
    const std::size_t start = from + mark.size();
    const std::size_t to = log.find(end, start);
    return to == std::string::npos ? "<no " + end + ">" : log.substr(start, to - start);
}

// "TWEXO.KVP": the run log holds the call's data file shifted by column between the two
// markers, byte for byte the lines R decodes into the call's data. Saved as "RECOVERY.KVP" for
// a second call, they become "RECOVERY.ASC": the data file's records padded to 80 columns,
// as R recovers them; "RECOVERY.KVP" is gone.
TEST_F(HostSideRoadsCall, DataFileTranscriptionAndRecovery) {
    const auto host = [] {
        HostCall h;
        h.mode = 1;
        h.histdata[4] = 110.0;  // not a straight line
        return h;
    };
    HostCall h = host();
    write_file(work.file("CURRENT.INP"), "RUN\n");
    write_file(work.file("TWEXO.KVP"), "");
    ASSERT_EQ(h.call(), 0);
    const std::string lines = read_file(kFixtures + "call_transcription.txt");
    EXPECT_EQ(log_between(read_file(work.file("QUORBEX.TXT")), " IN CRYPT  - 1 \n", " BYE FROM HERE \n"), lines);
    // R's reading of its recovery of those lines (make_reference.R): header 24 1 12 2020 1,
    // type 0, the name SALES, the values 101, 102, 103, 104, 110, 106, ..., 124.
    std::vector<double> r_values;
    for (int t = 1; t <= 24; ++t) r_values.push_back(t == 5 ? 110.0 : 100.0 + t);
    const HostCall asked = host();
    EXPECT_TRUE(std::equal(r_values.begin(), r_values.end(), asked.histdata.begin()));
    EXPECT_EQ(std::string(asked.dataname.data(), 6), "SALES ");

    fs::remove(work.file("TWEXO.KVP"));
    write_file(work.file("RECOVERY.KVP"), lines);
    HostCall again = host();
    ASSERT_EQ(again.call(), 0);
    EXPECT_EQ(read_file(work.file("RECOVERY.ASC")), read_file(kFixtures + "call_decoded.txt"));
    EXPECT_FALSE(exists("RECOVERY.KVP"));
}

}  // namespace
