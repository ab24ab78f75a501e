// A whole call on the detection road: the earlier build ends the output series with the
// plain-language summary "VERBAL.TXT", which agrees with what the host receives (the fit, and
// the date and sign of every pulse in XINTERV); the current build writes no summary.
//
// The series is gout01 of tests/fixtures/detection/ (make_series.R there): normal noise with
// pulses of +6 at observation 30 and -6 at 100.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/build_flavour.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::write_file;

class ManagementSummaryCall : public qbx::testing::CallTest {};

TEST_F(ManagementSummaryCall, SummaryOfTheFinalModelInTheEarlierBuildOnly) {
    for (const char* f : {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP"}) write_file(work.file(f), "");
    HostCall h = qbx::testing::monthly_host(qbx::testing::fixture_series("detection", "gout01"));
    h.mode = 0;
    h.set_name(1, "GOUT");
    ASSERT_EQ(h.call(), 0) << h.message();

    ASSERT_EQ(exists("VERBAL.TXT"), qbx::kEarlierBuild);
    if (!qbx::kEarlierBuild) return;
    const std::string text = qbx::testing::read_file(work.file("VERBAL.TXT"));
    EXPECT_EQ(text.rfind(" Management Summary for Series GOUT  Date=05/17/2024   Time=09:30:15", 0), 0u);
    char fit[64];
    std::snprintf(fit, sizeof fit, " The R-Squared for the model is = %5.3f .", h.statistics[0]);
    EXPECT_NE(text.find(fit), std::string::npos) << fit;

    // The planted pulses: +6 at observation 30 (1951/6) and -6 at observation 100 (1957/4).
    bool high_at_30 = false, low_at_100 = false;
    for (int i = 0; i < h.modelp[3] / 5; ++i) {
        const double* v = &h.xinterv[static_cast<size_t>(5 * i)];
        if (v[0] != 1.0) continue;  // pulses only
        const int year = static_cast<int>(v[2]), period = static_cast<int>(v[3]);
        high_at_30 = high_at_30 || (year == 1951 && period == 6 && v[4] > 0.0);
        low_at_100 = low_at_100 || (year == 1957 && period == 4 && v[4] < 0.0);
        char sentence[128];
        std::snprintf(sentence, sizeof sentence, " An unusually %s value (", v[4] > 0.0 ? "high" : " low");
        char date[32];
        std::snprintf(date, sizeof date, ") was detected at %04d/%2d", static_cast<int>(v[2]), static_cast<int>(v[3]));
        const size_t at = text.find(date);
        ASSERT_NE(at, std::string::npos) << date;
        const size_t start = text.rfind('\n', at) + 1;
        EXPECT_EQ(text.compare(start, std::string(sentence).size(), sentence), 0) << text.substr(start, 80);
    }
    EXPECT_TRUE(high_at_30);
    EXPECT_TRUE(low_at_100);
}

}  // namespace
