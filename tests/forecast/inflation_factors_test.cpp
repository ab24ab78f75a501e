// The forecast inflation factors and the impulse response written before the simulation: from
// the output's psi weights, a white-noise model's weights forced to (1, 0, 0, ...), and the
// day-of-week decision with its table for long daily series only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forecast/inflation_factors.h"
#include "forecast/simulation.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/simset.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class InflationFactorsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = "SALES";
        DATSET.IPERD = 12;
        DATSET.NOB = 144;
        DATSET.NF = 6;
        SIMSET.set_limits(LimitMethod::simulation);
        psi.assign(100 * 2, 7.0);  // two columns of 100 rows; values the routine must overwrite or read
    }
    void run() { SSFVAZ(1, FMat<double>(psi.data(), 100, 2), FVec<const int32_t>()); }
    std::vector<double> values(const std::string& name) {
        std::vector<double> v;
        for (const std::string& l : testing::file_lines(file(name))) v.push_back(std::stod(l));
        return v;
    }
    std::string report() {
        io_close(14);
        return testing::read_file(file("DETAILS.HTM"));
    }
    std::vector<double> psi;
};

TEST_F(InflationFactorsTest, FactorsAndImpulseResponseFromThePsiWeights) {
    // A random walk: every weight 1, factor k = sqrt(k); then a white-noise model, whose
    // weights are taken as 1, 0, 0, ... whatever the array held.
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_DLAG(1, 1) = 1;
    for (int j = 0; j < 100; ++j) psi[j] = 1.0;
    run();
    std::vector<double> mult = values("FOREMUL.TXT"), irf = values("IRF.TXT");
    ASSERT_EQ(mult.size(), 6u);
    ASSERT_EQ(irf.size(), 6u);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(mult[k - 1], std::sqrt(k), 1e-12) << k;
        EXPECT_EQ(irf[k - 1], 1.0) << k;
    }
    IMMODEL.IM_ND(1) = 0;
    run();
    mult = values("FOREMUL.TXT"), irf = values("IRF.TXT");
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(mult[k - 1], 1.0) << k;
        EXPECT_EQ(irf[k - 1], 0.0) << k;
    }
    EXPECT_EQ(IDAYVAR, 0);
    EXPECT_EQ(report().find("MODEL DAILY STATISTICS"), std::string::npos);
}

TEST_F(InflationFactorsTest, DayOfWeekOnlyForLongDailySeries) {
    struct Case {
        const char* what;
        int32_t nob;
        bool file;
        int32_t simcast;
        int32_t idayvar;
        bool table;
    } const cases[] = {
        {"350 days", 350, true, 1, 1, true},
        {"349 days", 349, true, 1, 1, false},
        {"69 days: fewer than ten weeks", 69, true, 1, 0, false},
        {"without the switch file", 350, false, 1, 0, false},
        {"without simulation", 350, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DATSET.IPERD = 7;
        DATSET.NOB = c.nob;
        SIMSET.set_limits(c.simcast == 1 ? LimitMethod::simulation : LimitMethod::psi_weights);
        for (int t = 1; t <= c.nob; ++t) YW(t) = (t % 7 == 3 ? 3.0 : 1.0) * (t % 2 ? 1.0 : -1.0);
        if (c.file) testing::write_file(file("USEDAILY.KVP"), "");
        else io_remove("USEDAILY.KVP");
        run();
        EXPECT_EQ(IDAYVAR, c.idayvar);
        const std::string r = report();
        EXPECT_EQ(r.find(" **        MODEL DAILY STATISTICS   ***") != std::string::npos, c.table);
        io_remove("DETAILS.HTM");
    }
}

}  // namespace
}  // namespace qbx
