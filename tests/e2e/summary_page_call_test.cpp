// Whole calls on the default road that reach the executive summary page: the page is written,
// and its re-estimate leaves the returned statistics describing the returned model: the sum of
// squares in STATISTICS(9) is that of the returned residuals, and the model lines hold the
// coefficients the engine ended with. Local trends, the constancy and variance tests and the
// simulated limits are switched off with their switch files.
//
// The series are those of tests/fixtures/detection/ (make_series.R there).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::write_file;

class SummaryPageCall : public qbx::testing::CallTest {};

TEST_F(SummaryPageCall, ReturnedStatisticsDescribeTheReturnedModel) {
    for (const char* series : {"uar", "uls"}) {
        SCOPED_TRACE(series);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        for (const char* f : {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP", "NOINT.KVP"})
            write_file(dir.file(f), "");
        HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture(series));
        h.mode = 0;
        h.set_name(1, "SALES");
        ASSERT_EQ(h.call(), 0) << h.message();

        EXPECT_TRUE(std::filesystem::exists(dir.file("STAT.HTM")));
        EXPECT_NE(qbx::testing::read_file(dir.file("STAT.HTM")).find(" EXECUTIVE MODEL SUMMARY "), std::string::npos);

        double ss = 0.0;
        for (int t = 0; t < h.modelp[5]; ++t) ss += h.residuals[static_cast<size_t>(t)] * h.residuals[static_cast<size_t>(t)];
        ASSERT_GT(ss, 0.0);
        EXPECT_NEAR(h.statistics[8], ss, 1e-4 * ss);

        // The output's coefficients in the model lines (the last model record, "D" exponents)
        // are those the engine holds, whose residuals the statistics sum.
        const qbx::testing::OutputModel held = qbx::testing::held_output_model();
        std::string text(h.modlines.data(), static_cast<size_t>(h.modelp[1]) * QBX_MODLINES_OUT_REC);
        for (char& c : text)
            if (c == 'D') c = 'E';
        for (double p : held.par) {
            bool found = false;
            std::istringstream in(text);
            for (std::string tok; in >> tok;) {
                char* end = nullptr;
                const double v = std::strtod(tok.c_str(), &end);
                if (end != tok.c_str() && *end == '\0' && std::fabs(v - p) <= 5e-4 * std::fabs(p)) found = true;
            }
            EXPECT_TRUE(found) << "coefficient " << p;
        }
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

}  // namespace
