// Whole calls of a rolling-horizon review on ANN60, the first 60 values of the generated AR(1)
// series U-AR (tests/fixtures/detection/uar.txt) taken as annual data, twelve forecasts,
// under the first-forecast profile with whole-number rounding off and estimations run to
// convergence. One call runs every origin: each origin is the problem a host would pose with
// the history up to the origin and the next twelve values as retained values, and its
// forecasts come back in files only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "array_file_writer.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::file_lines;
using qbx::testing::read_file;
using qbx::testing::write_file;

std::vector<double> ann60() {
    std::vector<double> y = qbx::testing::detection_fixture("uar");
    y.resize(60);
    return y;
}

// The host's side: the first n values of ANN60 from 1901 with the given retained values.
HostCall annual_host(int n, const std::vector<double>& retained = {}) {
    const std::vector<double> y = ann60();
    HostCall h;
    h.set_name(1, "ANN60");
    h.dataprop[1] = 1;
    h.dataprop[2] = 1901;
    h.dataprop[3] = 1;
    h.dataprop[4] = static_cast<int16_t>(n);
    h.dataprop[6] = static_cast<int16_t>(retained.size());
    h.dataprop[7] = 12;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    std::copy(y.begin(), y.begin() + n, h.histdata.begin());
    std::copy(retained.begin(), retained.end(), h.retdata.begin());
    return h;
}

// The rows of a forecast table ("QB50PRO.123" and its saved copies): point forecast, lower
// and upper limit of each period, from columns 10-34, 35-59 and 60-84 after the header.
struct Table {
    std::vector<double> f, lo, up;
};

Table forecast_table(const std::string& path) {
    Table t;
    const std::vector<std::string> lines = file_lines(path);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].size() < 84) continue;
        t.f.push_back(std::stod(lines[i].substr(9, 25)));
        t.lo.push_back(std::stod(lines[i].substr(34, 25)));
        t.up.push_back(std::stod(lines[i].substr(59, 25)));
    }
    return t;
}

// The quantile of the limits for a history of n observations: the two-sided 95 % t quantile
// with n degrees of freedom (tests/fixtures/rolling/zfore.R, qt(0.975, n)). Reference values
// from scipy 1.10.1:
//   /usr/bin/python3 -c "from scipy import stats; print([stats.t.ppf(0.975, n) for n in (48, 36, 24, 12)])"
const double kZfore[] = {2.010634755, 2.028094001, 2.063898562, 2.178812830};

class RollingReviewCall : public qbx::testing::CallTest {
protected:
    int16_t review(int16_t mode, const std::string& request) {
        qbx::testing::write_first_forecast_profile(work.path(), "ROLLING REVIEW", true);
        write_file(work.file("ROLLING.KVP"), request);
        // The run description stays (the results step removes it otherwise), so that the
        // checkpoint trail shows how far the review got.
        write_file(work.file("QUILDERN.KVP"), "");
        h = annual_host(60);
        h.mode = mode;
        return h.call();
    }
    std::string message() const { return h.message(); }
    // The "FAST.DAT" a call on the first n values of ANN60 writes, made the host's own file:
    // its name record gets trailing blanks, which a record copy would trim.
    std::string host_data_file(int n) {
        std::string text;
        {
            qbx::testing::TempDir scratch;
            qbx::testing_hooks::set_call_directory(scratch.path());
            HostCall a = annual_host(n);
            EXPECT_EQ(a.call(), 0) << a.message();
            text = read_file(scratch.path() + "/FAST.DAT");
            qbx::testing_hooks::set_call_directory(work.path());
        }
        const size_t name_end = text.find("ANN60");
        if (name_end != std::string::npos) text.insert(name_end + 5, "   ");
        return text;
    }
    HostCall h;
};

// Ten origins twelve apart are cut to four, with 48, 36, 24 and 12 observations of history.
// Every origin's data file, forecast table, run log and report is left behind; the host gets
// 2350 with the review line, and no forecasts in its arrays. Each origin's forecasts are those
// of the stand-alone call on its history, and its limits are as wide as the first origin's
// quantile makes them (the later origins take the critical values of the first); the accuracy
// summary holds one line per origin.
TEST_F(RollingReviewCall, OriginsAreStandAloneProblems) {
    ASSERT_EQ(review(2, "10\n12\n"), 2350) << message();
    EXPECT_EQ(message(), std::string("FINISHED   4 ROLLING HORIZONS REVIEW SUMMAPE.CSV") + std::string(12, ' '));
    EXPECT_TRUE(exists("MONDAY.060"));
    EXPECT_FALSE(exists("TVALS.ROL"));
    EXPECT_EQ(h.modelp[7], 0);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(h.forecasts[static_cast<size_t>(i)], 0.0) << i;

    const std::vector<double> y = ann60();
    const std::vector<std::string> summape = file_lines(work.file("SUMMAPE.CSV"));
    ASSERT_EQ(summape.size(), 5u);
    const int histories[] = {48, 36, 24, 12};
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        char stem[16];
        std::snprintf(stem, sizeof stem, "ROLL%04d", i);
        const std::string roll(stem);
        const int H = histories[i - 1];
        const qbx::testing::ArrayFile a = qbx::testing::read_array_file(work.file(roll + ".SCA"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.prop[5], H);
        EXPECT_EQ(a.prop[7], 12);
        const std::vector<double> retained(y.begin() + H, y.begin() + H + 12);
        EXPECT_EQ(a.retained[0], retained);
        EXPECT_TRUE(exists(roll + ".TXT"));
        EXPECT_TRUE(exists(roll + ".DET"));
        const Table review = forecast_table(work.file(roll + ".PRO"));
        ASSERT_EQ(review.f.size(), 12u);

        // The stand-alone call on the origin's history, in a directory of its own.
        qbx::testing::TempDir alone;
        qbx::testing_hooks::set_call_directory(alone.path());
        qbx::testing::write_first_forecast_profile(alone.path(), "STAND-ALONE ORIGIN", true);
        HostCall s = annual_host(H, retained);
        s.mode = 2;
        ASSERT_EQ(s.call(), 0) << s.message();
        qbx::testing_hooks::set_call_directory(work.path());
        double abs_error = 0.0, actual = 0.0;
        for (size_t k = 0; k < 12; ++k) {
            const double F = s.forecasts[k], U = s.forecasts[24 + k];
            // The saved table carries three decimals.
            EXPECT_NEAR(review.f[k], F, 1.5e-3) << k;
            EXPECT_NEAR((review.up[k] - review.f[k]) / (U - F), kZfore[0] / kZfore[i - 1], 2e-3) << k;
            abs_error += std::fabs(retained[k] - review.f[k]);
            actual += retained[k];
        }
        // 100 x sum |A - F| / sum A over the origin's retained values, "(F8.2)".
        const std::string& line = summape[static_cast<size_t>(i)];
        char head[32];
        std::snprintf(head, sizeof head, "ANN60         ,%4d,  12,", H);
        EXPECT_EQ(line.substr(0, 25), head);
        EXPECT_NEAR(std::stod(line.substr(25, 8)), 100.0 * abs_error / actual, 0.006);
    }
    EXPECT_FALSE(exists("ROLL0005.SCA"));
    EXPECT_FALSE(exists("ROLL0005.PRO"));
}

// A retained-value run: the host's whole series with "RETAINED.KVP", "SUBTRACT.KVP" (12) and a
// run description naming its data file "SALES.INP" gives one origin, written as "SALES.SCA"
// and as "ROLL0001.SCA". The next pass reads its data from that file; the switch scan finds
// "RETAINED.KVP" again, which turns the review off, and the call ends with the retained-value
// step's own 2350.
TEST_F(RollingReviewCall, RetainedValueRun) {
    qbx::testing::write_first_forecast_profile(work.path(), "SALES.INP", true);
    write_file(work.file("RETAINED.KVP"), "");
    write_file(work.file("SUBTRACT.KVP"), "12\n");
    h = annual_host(60);
    ASSERT_EQ(h.call(), 2350) << message();
    EXPECT_EQ(message(), qbx::testing::message_row(2350).substr(0, 60));
    EXPECT_FALSE(exists("RDATA3.ERR"));  // the origin's file was there to be read
    EXPECT_EQ(read_file(work.file("ROLLING.KVP")), " 1\n");
    EXPECT_EQ(read_file(work.file("SALES.SCA")), read_file(work.file("ROLL0001.SCA")));
    const qbx::testing::ArrayFile a = qbx::testing::read_array_file(work.file("SALES.SCA"));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.prop[5], 48);
    const std::vector<double> y = ann60();
    EXPECT_EQ(a.retained[0], std::vector<double>(y.begin() + 48, y.end()));
}

// The restricted profile ("TWEXO.KVP") allows no review: a call that also asks for one models
// the full data once and hands its forecasts to the host, as the same call without
// "ROLLING.KVP" does; no origin is cut and the request is deleted.
TEST_F(RollingReviewCall, RestrictedProfileModelsTheFullDataOnce) {
    write_file(work.file("TWEXO.KVP"), "");
    ASSERT_EQ(review(2, "3\n12\n"), 0) << message();
    EXPECT_FALSE(exists("ROLLING.KVP"));
    EXPECT_FALSE(exists("ROLL0001.SCA"));
    EXPECT_FALSE(exists("ROLL0002.SCA"));
    EXPECT_FALSE(exists("TVALS.ROL"));

    qbx::testing::TempDir alone;
    qbx::testing_hooks::set_call_directory(alone.path());
    qbx::testing::write_first_forecast_profile(alone.path(), "ROLLING REVIEW", true);
    write_file(alone.path() + "/TWEXO.KVP", "");
    write_file(alone.path() + "/QUILDERN.KVP", "");
    HostCall s = annual_host(60);
    s.mode = 2;
    ASSERT_EQ(s.call(), 0) << s.message();
    qbx::testing_hooks::set_call_directory(work.path());
    for (size_t k = 0; k < 36; ++k) EXPECT_EQ(h.forecasts[k], s.forecasts[k]) << k;
    EXPECT_NE(h.forecasts[0], 0.0);
}

// An origin that keeps too few observations once its leading zeros are dropped ends that
// origin only: the review goes on and ends as every review does. ANN60 with its first 45
// values zero, three origins one apart: origin 1 keeps 3 observations, origins 2 and 3 keep
// 2 and 1.
TEST_F(RollingReviewCall, OriginWithTooFewObservationsEndsThatOriginOnly) {
    qbx::testing::write_first_forecast_profile(work.path(), "ROLLING REVIEW", true);
    write_file(work.file("ROLLING.KVP"), "3\n1\n");
    write_file(work.file("QUILDERN.KVP"), "");
    h = annual_host(60);
    std::fill(h.histdata.begin(), h.histdata.begin() + 45, 0.0);
    h.mode = 2;
    ASSERT_EQ(h.call(), 2350) << message();
    EXPECT_EQ(message(), std::string("FINISHED   3 ROLLING HORIZONS REVIEW SUMMAPE.CSV") + std::string(12, ' '));
    EXPECT_TRUE(exists("MONDAY.060"));
    EXPECT_FALSE(exists("TVALS.ROL"));
    EXPECT_TRUE(exists("ROLL0003.TXT"));
    for (int i = 0; i < 36; ++i) EXPECT_EQ(h.forecasts[static_cast<size_t>(i)], 0.0) << i;
}

// Mode 0 with the host's own "ARRAY.API" as the data: the review puts the host's file back
// byte for byte and leaves it the host's, so the same call again reviews the same data.
TEST_F(RollingReviewCall, HostArrayFileIsRestoredAsTheHosts) {
    qbx::testing::write_first_forecast_profile(work.path(), "ROLLING REVIEW", true);
    write_file(work.file("ROLLING.KVP"), "2\n12\n");
    write_file(work.file("QUILDERN.KVP"), "");
    qbx::testing::write_array_file(work.file("ARRAY.API"),
                                   qbx::testing::one_series_file("ANN60", ann60(), 1, 1901, 1, 12));
    // A name record with trailing blanks: the host's bytes, not a record copy, come back.
    std::string host_file = read_file(work.file("ARRAY.API"));
    host_file.insert(host_file.find("ANN60") + 5, "   ");
    write_file(work.file("ARRAY.API"), host_file);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        h = annual_host(0);
        h.mode = 0;
        ASSERT_EQ(h.call(), 0) << message();
        EXPECT_EQ(message(), std::string("FINISHED   2 ROLLING HORIZONS REVIEW SUMMAPE.CSV") + std::string(12, ' '));
        EXPECT_EQ(read_file(work.file("ARRAY.API")), host_file);
    }
}

// The host's own "FAST.DAT" (a name record with trailing blanks, which a record copy would
// trim) as the data of a review, in modes 0 and 2: every origin passes through the data file
// and the host's arguments, yet after the review the file holds the host's bytes and is the
// host's (no engine stamp), the data arguments hold what the host passed, and a plain call
// on the same directory models the host's 60 observations.
TEST_F(RollingReviewCall, HostDataFileAndArgumentsComeBackAsTheHostLeftThem) {
    const std::string host_file = host_data_file(60);
    const size_t name_end = host_file.find("ANN60   ") + 5;
    ASSERT_NE(name_end, std::string::npos + 5);
    // An output named "FAST": the series' own files ("FAST.000" among them) are deleted before
    // each origin is modelled, and the kept copy of the host's file is not one of them.
    std::string fast_file = host_file;
    fast_file.replace(name_end - 5, 5, "FAST ");
    const struct {
        int16_t mode;
        const std::string& file;
    } cases[] = {{0, host_file}, {2, host_file}, {0, fast_file}};
    for (const auto& c : cases) {
        const int16_t mode = c.mode;
        SCOPED_TRACE(std::to_string(mode) + (&c.file == &fast_file ? " FAST" : ""));
        qbx::testing::write_first_forecast_profile(work.path(), "ROLLING REVIEW", true);
        write_file(work.file("ROLLING.KVP"), "3\n1\n");
        write_file(work.file("FAST.DAT"), c.file);
        h = annual_host(0);
        h.mode = mode;
        h.dataprop[0] = 0;
        h.datatype[0] = 7;
        h.histdata[5] = -4.5;
        ASSERT_EQ(h.call(), mode == 0 ? 0 : 2350) << message();
        EXPECT_EQ(message(), std::string("FINISHED   3 ROLLING HORIZONS REVIEW SUMMAPE.CSV") + std::string(12, ' '));
        EXPECT_TRUE(exists("ROLL0003.PRO"));
        EXPECT_EQ(read_file(work.file("FAST.DAT")), c.file);
        EXPECT_FALSE(exists("FASTDAT.ENG"));
        EXPECT_FALSE(exists("FASTDAT.KEP"));
        // The run description went when the review ended, not after the first origin.
        EXPECT_FALSE(exists("CURRENT.INP"));
        const std::vector<std::string> summape = file_lines(work.file("SUMMAPE.CSV"));
        ASSERT_EQ(summape.size(), 4u);
        for (size_t i = 1; i < 4; ++i) EXPECT_NE(summape[i].find("ROLLING REVIE"), std::string::npos) << summape[i];
        const int16_t passed[8] = {0, 1, 1901, 1, 0, 0, 0, 12};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(h.dataprop[i], passed[i]) << i;
        EXPECT_EQ(h.datatype[0], 7);
        EXPECT_EQ(h.histdata[5], -4.5);
        EXPECT_EQ(h.histdata[0], 0.0);

        std::remove(work.file("ROLLING.KVP").c_str());
        HostCall plain = annual_host(0);
        plain.mode = mode;
        ASSERT_EQ(plain.call(), 0) << plain.message();
        EXPECT_EQ(plain.modelp[4], 60);
    }
}

// The host's files after a review on every road a host can take to one, in modes 0, 1, 2 and
// 4: the review reads the host's "FAST.DAT", or takes its data from an array file ("ARRAY.API"
// in mode 0, "array.api" in mode 1, "ARRAY.APP" in any mode) beside a "FAST.DAT" of the host's.
// Afterwards "FAST.DAT" holds the host's bytes and is the host's (no stamp, no kept copy left)
// and the host's array file holds its bytes. "ARRAY.API" is the host's file again in mode 0;
// this call's copy of "ARRAY.APP" stays as a call without a review leaves it (stamped, never
// a later call's input), and so does the data a review that read "FAST.DAT" leaves there in
// mode 0. From mode 1 on the call start removes an "ARRAY.API" the host left, review or not.
TEST_F(RollingReviewCall, HostFilesComeBackAfterEveryReviewRoad) {
    // The host's data file: another problem (the first 48 values).
    const std::string host_file = host_data_file(48);
    ASSERT_NE(host_file.find("ANN60   "), std::string::npos);
    const std::string array_text =
        qbx::testing::array_file_text(qbx::testing::one_series_file("ANN60", ann60(), 1, 1901, 1, 12));

    enum Left { NONE, HOSTS, ENGINES };  // "ARRAY.API" afterwards
    const struct {
        int16_t mode;
        const char* feed;  // the array file the host leaves; nullptr: the review reads "FAST.DAT"
        Left array_api;
    } cases[] = {
        {0, nullptr, ENGINES},    {1, nullptr, NONE},       {2, nullptr, NONE},        {4, nullptr, NONE},
        {0, "ARRAY.API", HOSTS}, {1, "array.api", NONE}, {2, "ARRAY.APP", ENGINES}, {4, "ARRAY.APP", ENGINES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", " + (c.feed ? c.feed : "FAST.DAT"));
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        const auto there = [&dir](const char* f) { return std::filesystem::exists(dir.file(f)); };
        qbx::testing::write_first_forecast_profile(dir.path(), "ROLLING REVIEW", true);
        write_file(dir.file("ROLLING.KVP"), "2\n12\n");
        write_file(dir.file("FAST.DAT"), host_file);
        if (c.feed) write_file(dir.file(c.feed), array_text);
        // In mode 0 a host's "ARRAY.API" is the data; from mode 1 on the call start removes it.
        if (!c.feed && c.mode >= 1) write_file(dir.file("ARRAY.API"), array_text);
        h = annual_host(0);
        h.mode = c.mode;
        if (!c.feed) h.dataprop[0] = 0;
        ASSERT_EQ(h.call(), c.mode == 0 || c.mode == 4 ? 0 : 2350) << message();
        EXPECT_EQ(message(), std::string("FINISHED   2 ROLLING HORIZONS REVIEW SUMMAPE.CSV") + std::string(12, ' '));
        EXPECT_EQ(read_file(dir.file("FAST.DAT")), host_file);
        EXPECT_FALSE(there("FASTDAT.ENG"));
        EXPECT_FALSE(there("FASTDAT.KEP"));
        EXPECT_EQ(there("ARRAY.API"), c.array_api != NONE);
        if (c.array_api != NONE) {
            EXPECT_EQ(there("ARRAYAPI.ENG"), c.array_api == ENGINES);
        }
        if (c.feed && std::string(c.feed) != "array.api" && c.array_api != NONE) {
            EXPECT_EQ(read_file(dir.file("ARRAY.API")), array_text);
        }
        if (c.feed && std::string(c.feed) == "array.api") {
            EXPECT_EQ(read_file(dir.file("array.api")), array_text);
        }
        EXPECT_FALSE(there("ARRAY.APP"));
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

}  // namespace

namespace {

// A short monthly series of the host's: 40 values, a season and AR(1) noise (numpy seed 12101):
//   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(12101); e=0.0; y=[]
//   for t in range(40): e=0.5*e+r.normal(); y.append(round(100+6*np.sin(2*np.pi*t/12)+e,3))
//   print(y)"
const std::vector<double> kMonthly40 = {
    100.087, 102.801, 104.872, 106.882, 106.6, 105.224, 101.263, 97.047, 95.18, 94.118,
    95.283, 98.261, 101.815, 102.477, 106.388, 105.904, 105.141, 102.107, 97.939, 96.039,
    93.924, 94.716, 95.188, 96.495, 99.439, 102.546, 104.011, 105.25, 104.603, 102.053,
    99.136, 96.22, 93.652, 92.957, 93.77, 97.362, 100.554, 102.636, 104.482, 106.628
};

// The first n values of kMonthly40 from 2000:1 under the method code, six forecasts.
HostCall monthly_host(int n, int16_t code) {
    HostCall h = qbx::testing::monthly_host(std::vector<double>(kMonthly40.begin(), kMonthly40.begin() + n));
    h.set_name(1, "SALES");
    h.objectives[0] = code;
    h.dataprop[2] = 2000;
    h.dataprop[7] = 6;
    return h;
}

}  // namespace

// A review under a method code reviews that method: every one-series code (the fixed models,
// the trend and seasonal regressions whose generated inputs have no retained values, the
// code-0 road for the codes that act as 0) gives at its origin the forecasts of the
// stand-alone call with the same code on the origin's history, and the origin file carries
// the code. Code 1 (the mean) is checked against the mean itself.
TEST_F(RollingReviewCall, EveryOneSeriesMethodCodeIsReviewed) {
    const std::vector<double> hist(kMonthly40.begin(), kMonthly40.begin() + 34);
    double mean = 0.0;
    for (double v : hist) mean += v / 34.0;
    for (int16_t code = 0; code <= 18; ++code) {
        SCOPED_TRACE("method code " + std::to_string(code));
        std::vector<double> alone;
        {
            qbx::testing::TempDir scratch;
            qbx::testing_hooks::set_call_directory(scratch.path());
            write_file(scratch.path() + "/NOSIM.KVP", "");
            HostCall a = monthly_host(34, code);
            ASSERT_EQ(a.call(), 0) << a.message();
            alone.assign(a.forecasts.begin(), a.forecasts.begin() + 6);
            qbx::testing_hooks::set_call_directory(work.path());
        }
        for (const auto& e : std::filesystem::directory_iterator(work.path())) std::filesystem::remove_all(e.path());
        write_file(work.file("ROLLING.KVP"), "1\n");
        write_file(work.file("NOSIM.KVP"), "");
        h = monthly_host(40, code);
        ASSERT_EQ(h.call(), 2350) << message();
        const qbx::testing::ArrayFile origin = qbx::testing::read_array_file(work.file("ROLL0001.SCA"));
        ASSERT_TRUE(origin.ok);
        EXPECT_EQ(origin.objectives[0], code);
        const Table t = forecast_table(work.file("ROLL0001.PRO"));
        ASSERT_EQ(t.f.size(), 6u);
        for (size_t j = 0; j < 6; ++j) {
            EXPECT_NEAR(t.f[j], alone[j], 5e-4 * std::fabs(alone[j])) << j;
            if (code == 1) {
                EXPECT_NEAR(t.f[j], mean, 1e-3) << j;
            }
        }
    }
}
