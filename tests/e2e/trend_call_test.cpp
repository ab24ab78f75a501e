// Whole calls on the default road with local trends searched: a trend planted in uniform noise
// comes back as a local-trend input at the start the searched grid fits best, and a series
// without a trend gets none. The variance test and the simulated limits are switched off with
// their switch files, so the checks hold whatever those later roads add.
//
// The series are those of tests/fixtures/detection/ (make_series.R there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::write_file;

class TrendCall : public qbx::testing::CallTest {
protected:
    // One monthly series from 1949/1 with 12 forecasts on the default road, the variance test
    // and the simulation off, estimations run to convergence.
    int16_t call(const std::vector<double>& y, const std::string& name) {
        for (const char* f : {"NOVARCON.KVP", "NOSIM.KVP", "NOINT.KVP"}) write_file(work.file(f), "");
        write_file(work.file("CONVERGE.KVP"), "100\n0.000001\n0.000001\n");
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.set_name(1, name);
        return h.call();
    }
    // The names of the returned local-trend inputs, in the engine's model.
    std::vector<std::string> trends() const {
        std::vector<std::string> t;
        for (int k = 1; k < qbx::DATSET.NSERIE; ++k) {
            std::string s(qbx::DATSET.SERNAM(k).str());
            if (s.rfind("I~T", 0) == 0) t.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
        }
        return t;
    }
    HostCall h;
};

// U-WN plus a slope of 0.3 per period from observation 100 (utrend): the model holds a local
// trend input from observation 103, the start of the searched grid (n = 144: step 14, starts
// 117, 103, ..., 19) whose trend model has the smallest residual sum of squares. R 4.2:
//   y <- scan("utrend.txt"); t <- seq_along(y)
//   sapply(seq(117, 19, by = -14), function(T) sum(resid(lm(y ~ t + pmax(0, t - T + 1)))^2))
// gives 305.407547 144.939160 200.909741 316.400229 467.670576 631.077166 768.979921
// 912.692824 for T = 117, 103, ..., 19. The data column the host receives for the input holds
// 1, 2, 3, ... from observation 103 and 0 before it.
TEST_F(TrendCall, PlantedTrendStartsAtTheBestGridPoint) {
    ASSERT_EQ(call(qbx::testing::detection_fixture("utrend"), "SALES"), 0) << h.message();
    const std::vector<std::string> t = trends();
    bool at103 = false;
    for (const std::string& n : t) at103 = at103 || n.rfind("I~T00103", 0) == 0;
    EXPECT_TRUE(at103) << ::testing::PrintToString(t);

    // The host's copy of the input: its name and its column, 0 before 103, then 1, 2, 3, ...
    int at = 0;
    for (int k = 1; k <= h.dataprop[0]; ++k)
        if (std::string(h.dataname.data() + (k - 1) * QBX_NAME_LEN, 8) == "I~T00103") at = k;
    ASSERT_GT(at, 0);
    EXPECT_EQ(h.datatype[static_cast<size_t>(at - 1)], 1);
    const int stride = h.dataprop[4];
    for (int r = 1; r <= 144; ++r)
        EXPECT_EQ(h.histdata[static_cast<size_t>((at - 1) * stride + r - 1)], r >= 103 ? r - 102.0 : 0.0) << r;
}

// Uniform noise without a trend (uwn01 to uwn03): no local-trend input comes back.
TEST_F(TrendCall, NoTrendInputWithoutATrend) {
    for (const char* s : {"uwn01", "uwn02", "uwn03"}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(call(qbx::testing::detection_fixture(s), "UWN"), 0) << h.message();
        EXPECT_TRUE(trends().empty()) << ::testing::PrintToString(trends());
    }
}

}  // namespace
