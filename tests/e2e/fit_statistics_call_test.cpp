// The fit statistics a host receives describe the model and the residuals it receives: the
// residual sum of squares is that of the returned residuals, the degrees of freedom are
// their count less the parameters returned, and the standard error and R-squared follow.
// The airline passengers on the default road find a change of variance, so the final model
// is estimated with weights; the returned residuals are those of the model itself (the
// fitted values are the actual less the residual), and so are the statistics. A model forecast
// without estimation (a twelve-term moving average, "CLASSIC.KVP") gets them from its residuals
// as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::write_file;

using FitStatisticsCall = qbx::testing::CallTest;

// The number of fitted rows of "FITTED.CSV" (rows before the first residual show "NA").
int fitted_rows(const std::string& path) {
    int n = 0;
    const std::vector<std::string> lines = file_lines(path);
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].find("NA") == std::string::npos) ++n;
    return n;
}

TEST_F(FitStatisticsCall, StatisticsAreThoseOfTheReturnedResiduals) {
    struct Case {
        const char* name;
        bool isolation;  // no stepdown and no constancy test (STEPUPDE 0, NOPARCON)
        bool estimated;  // false: the moving average of "CLASSIC.KVP", forecast as it stands
    };
    for (const Case& c : {Case{"default road", false, true}, Case{"STEPUPDE 0 and NOPARCON", true, true},
                          Case{"moving average without estimation", false, false}}) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"STEPUPDE.KVP", "NOPARCON.KVP", "CLASSIC.KVP"}) std::filesystem::remove(work.file(f));
        write_file(work.file("SEED.KVP"), "7\n");
        if (c.isolation) {
            write_file(work.file("STEPUPDE.KVP"), "0\n");
            write_file(work.file("NOPARCON.KVP"), "");
        }
        if (!c.estimated) write_file(work.file("CLASSIC.KVP"), "12\n");
        qbx::testing::HostCall h = qbx::testing::monthly_host();
        h.mode = 1;
        h.set_name(1, "PASSENGERS");
        ASSERT_EQ(h.call(), 0) << h.message();
        // Both estimated roads end with the model estimated under the variance weights.
        if (c.estimated) {
            EXPECT_NE(qbx::testing::read_file(work.file("DETAILS.HTM")).find("THE TSAY TEST SUGGESTS THE NEED FOR GLS"),
                  std::string::npos);
        }

        const std::vector<double> y = qbx::testing::read_airline();
        const int nob = static_cast<int>(y.size());
        // The moving average of twelve terms has no fitted value for the first twelve rows (and
        // writes no "FITTED.CSV").
        const int n = c.estimated ? fitted_rows(work.file("FITTED.CSV")) : nob - 12;
        ASSERT_GT(n, 0);
        ASSERT_LE(n, nob);
        double sos = 0.0, ymean = 0.0;
        for (int t = nob - n + 1; t <= nob; ++t) {
            const double e = h.residuals[static_cast<std::size_t>(t - 1)];
            EXPECT_NEAR(h.fit[static_cast<std::size_t>(t - 1)] + e, y[static_cast<std::size_t>(t - 1)], 1e-6) << t;
            sos += e * e;
            ymean += y[static_cast<std::size_t>(t - 1)];
        }
        ymean /= n;
        double sst = 0.0;
        for (int t = nob - n + 1; t <= nob; ++t) sst += std::pow(y[static_cast<std::size_t>(t - 1)] - ymean, 2);

        const std::vector<double>& S = h.statistics;
        EXPECT_NEAR(S[8], sos, 1e-9 * sos);
        EXPECT_EQ(S[9], n - S[10]);
        ASSERT_GT(S[9], 0.0);
        EXPECT_NEAR(S[1], std::sqrt(S[8] / S[9]), 1e-9 * S[1]);
        EXPECT_NEAR(S[0], 1.0 - sos / sst, 1e-9);
    }
}

}  // namespace
