// The array-interface file as the host's road in: the airline passengers written as a file by
// an independent writer and left as "ARRAY.APP" (run mode 2) or "ARRAY.API" (run mode 0),
// with no observations passed, give the host byte for byte what the same data passed in the
// arrays give, under the first-forecast profile without whole-number rounding.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "array_file_writer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::HostCall;
using qbx::testing::TempDir;
using qbx::testing::write_file;

constexpr const char* kName = "PASSENGERS";

void write_profile(const std::string& dir) {
    qbx::testing::write_first_forecast_profile(dir, "ARRAY FILE ROAD", false);
    write_file(dir + "/NOINT.KVP", "");
    write_file(dir + "/QUILDERN.KVP", "");  // the run description stays for every checkpoint
}

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

class ArrayFileCall : public qbx::testing::CallTest {};

TEST_F(ArrayFileCall, FileRoadAgreesWithTheArrays) {
    const std::vector<double> air = qbx::testing::read_airline();
    struct Case {
        int16_t mode;
        const char* left_as;
    } cases[] = {{2, "ARRAY.APP"}, {0, "ARRAY.API"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left_as);
        // The data in the arrays.
        TempDir arrays_dir;
        qbx::testing_hooks::set_call_directory(arrays_dir.path());
        write_profile(arrays_dir.path());
        HostCall a = qbx::testing::monthly_host(air);
        a.mode = c.mode;
        a.set_name(1, kName);
        ASSERT_EQ(a.call(), 0);

        // The same data as a file; the host passes no observations.
        TempDir file_dir;
        qbx::testing_hooks::set_call_directory(file_dir.path());
        write_profile(file_dir.path());
        qbx::testing::write_array_file(file_dir.file(c.left_as),
                                       qbx::testing::one_series_file(kName, air, 12, 1949, 1, 12));
        HostCall f = qbx::testing::monthly_host(std::vector<double>{});
        f.mode = c.mode;
        f.dataprop[4] = 0;
        EXPECT_EQ(f.call(), a.iresult);
        EXPECT_TRUE(same_bytes(f.modlines, a.modlines));
        EXPECT_TRUE(same_bytes(f.forecasts, a.forecasts));
        EXPECT_TRUE(same_bytes(f.fit, a.fit));
        EXPECT_TRUE(same_bytes(f.residuals, a.residuals));
        EXPECT_TRUE(same_bytes(f.statistics, a.statistics));
        EXPECT_EQ(f.forecasts[0], a.forecasts[0]);  // a readable hint when the bytes differ
        // The file road joins the set-up without "MONDAY.030"; the host's "ARRAY.APP" is used
        // up, its copy is the file read.
        EXPECT_TRUE(fs::exists(file_dir.file("MONDAY.028")));
        EXPECT_TRUE(fs::exists(file_dir.file("MONDAY.035")));
        EXPECT_FALSE(fs::exists(file_dir.file("MONDAY.030")));
        EXPECT_TRUE(fs::exists(arrays_dir.file("MONDAY.030")));
        EXPECT_FALSE(fs::exists(file_dir.file("ARRAY.APP")));
        EXPECT_TRUE(fs::exists(file_dir.file("ARRAY.API")));
    }
}

}  // namespace
