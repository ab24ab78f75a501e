// Whole calls on the airline passengers (tests/fixtures/airline.csv) under output names of 5 to
// 22 characters, with a fixed seed and the psi-weight limits ("NOSIM.KVP"). The per-series
// files ("<name>.CSV", ".AC3", ".TRA", ".SAF" ...) are named after the output and so run past the
// 12 characters of a work-file name: the call must find, write and delete them by their whole
// name. The same data give the same file set, the same safety-stock lines and the same TOTAL
// line in the forecast report whatever the name's length, and a file named by the first 12
// characters of a per-series file, planted beside it, is another file: it is never deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;
namespace fs = std::filesystem;

// What one call leaves that must not depend on the output's name.
struct Outcome {
    int result = -1;
    std::set<std::string> files;             // the directory's files, the name written "@"
    std::vector<std::string> safety_lines;   // the safety-stock lines of the report and the table
    std::string total_line;                  // the report's TOTAL line
};

// The extensions whose 12-character cut gets a planted file.
const char* const kPlanted[] = {"AC3", "ACF", "CSV", "TRA", "SAF", "FUM", "ARI", "MOD", "ORP", "QUE"};
const std::string kPlantedText = "ANOTHER FILE\n";

// The per-series files are named after the output as the data file keeps it: its first 14
// characters.
std::string stem(const std::string& name) { return name.substr(0, 14); }

class SeriesNameLengthCall : public qbx::testing::CallTest {
protected:
    // The airline passengers named NAME, in run mode 1 (the host program's), in DIR, with the
    // seed 7 and the psi-weight limits.
    // The planted files are left out of the file set.
    static Outcome call(const std::string& dir, const std::string& name, const std::set<std::string>& planted) {
        write_file(dir + "/SEED.KVP", "7\n");
        write_file(dir + "/NOSIM.KVP", "");
        qbx::testing_hooks::set_call_directory(dir);
        HostCall h = qbx::testing::monthly_host();
        h.mode = 1;
        h.dataprop[7] = 12;
        h.set_name(1, name);
        Outcome o;
        o.result = h.call();
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string f = e.path().filename().string();
            if (planted.count(f)) continue;
            if (f.rfind(stem(name) + ".", 0) == 0) f = "@" + f.substr(stem(name).size());
            o.files.insert(f);
        }
        // The report's notes on the safety-stock analysis, and the table of "<name>.SAF" after
        // its first line, which names the series.
        for (const std::string& line : qbx::testing::file_lines(dir + "/DETAILS.HTM")) {
            if (line.find("SAFETY STOCK") != std::string::npos || line.find("COMPUTED ACF") != std::string::npos)
                o.safety_lines.push_back(line);
            if (line.rfind("    TOTAL ", 0) == 0) o.total_line = line;
        }
        const std::vector<std::string> saf = qbx::testing::file_lines(dir + "/" + stem(name) + ".SAF");
        if (!saf.empty()) {
            EXPECT_NE(saf.front().find(stem(name)), std::string::npos) << saf.front();
        }
        o.safety_lines.insert(o.safety_lines.end(), saf.begin() + (saf.empty() ? 0 : 1), saf.end());
        return o;
    }
};

// Output names of 5, 8, 9, 12, 13 and 22 characters; the first is the reference. Each name is
// called once in a fresh directory, and a name whose per-series files are longer than 12
// characters once more with a planted file beside them, named by their first 12 characters
// (planted only in the second call: a file by the cut name would answer a test by the cut name
// in the first).
TEST_F(SeriesNameLengthCall, SameFilesAndTotalsWhateverTheNameLength) {
    const std::vector<std::string> names = {"SALES",        "AIRLINES",      "AIRTRAVEL",
                                            "AIRPASSENGER", "AIRPASSENGERS", "INTERNATIONALAIRTRAVEL"};
    Outcome reference;
    for (const std::string& name : names) {
        for (const bool plant : {false, true}) {
            SCOPED_TRACE(name + (plant ? " with planted files" : ""));
            TempDir d;
            const std::string dir = d.path();
            std::set<std::string> planted;
            for (const char* ext : kPlanted) {
                const std::string file = stem(name) + "." + ext;
                if (plant && file.size() > 12) planted.insert(file.substr(0, 12));
            }
            if (plant && planted.empty()) continue;
            for (const std::string& p : planted) write_file(dir + "/" + p, kPlantedText);
            const Outcome o = call(dir, name, planted);
            ASSERT_EQ(o.result, 0);
            for (const std::string& p : planted)
                EXPECT_EQ(read_file(dir + "/" + p), kPlantedText) << p << " was touched";
            // The combined table and the safety-stock table are written under the whole name.
            EXPECT_TRUE(o.files.count("@.TRA"));
            EXPECT_TRUE(o.files.count("@.SAF"));
            EXPECT_FALSE(o.total_line.empty());
            if (name == names.front()) {
                reference = o;
                continue;
            }
            EXPECT_EQ(o.files, reference.files);
            EXPECT_EQ(o.safety_lines, reference.safety_lines);
            EXPECT_EQ(o.total_line, reference.total_line);
        }
    }
}

}  // namespace

namespace {

// A double quote in the output's name is doubled inside the quoted fields of the
// comma-separated results (the forecast table and the fit table), so a reader takes the name
// as one field; the name itself is written once, not cut at the quote.
TEST(SeriesNameInCsv, QuoteInTheNameIsDoubled) {
    TempDir dir;
    write_file(dir.file("NOSIM.KVP"), "");
    qbx::testing_hooks::set_call_directory(dir.path());
    HostCall h = qbx::testing::monthly_host();
    h.mode = 1;
    h.dataprop[7] = 12;
    h.set_name(1, "12\"PIPE");
    ASSERT_EQ(h.call(), 0) << h.message();
    qbx::testing_hooks::set_call_directory("");
    for (const char* file : {"12\"PIPE.CSV", "FITTED.CSV"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(dir.file(file)));
        const std::vector<std::string> rows = qbx::testing::file_lines(dir.file(file));
        ASSERT_GT(rows.size(), 1u);
        EXPECT_NE(rows[1].find("12\"\"PIPE"), std::string::npos) << rows[1];
        EXPECT_EQ(rows[1].find("2\"P"), std::string::npos) << rows[1];  // no lone quote
    }
}

}  // namespace
