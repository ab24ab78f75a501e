// The transfer-function sufficiency test of diagnostic checking on prepared records: which
// significant residual cross-correlations add a numerator lag, where the lag goes, and what
// the test leaves in the request flag, the usable-residual count and the critical value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/work_areas.h"
#include "revision/input_sufficiency.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::ModelFactor;
using testing::set_model_slot;

constexpr int32_t KCCF = 13;
constexpr double SE = 0.1;  // standard error of every cross-correlation: t = 10 |c|

class InputSufficiencyTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        RUNCTL.ISSUF = 1;
        RUNCTL.IPRTA = 1;
        DCSTATE.CRITR = 1.0;
        MAXLAG = 3;
        DETECT.NOBR = 140;
    }
    void fresh() {
        io_close_all();
        SetUp();
    }
    // One input X (type 2) with numerator lags and weights, before the output Y.
    void data(int32_t nob, const std::string& name, int32_t type, std::vector<int32_t> lags,
              std::vector<double> pars) {
        DATSET.NOB = nob;
        DATSET.NSERIE = 2;
        DATSET.ITYPE(0) = 1;
        DATSET.SERNAM(1) = name;
        DATSET.SERNAM(2) = "Y";
        DATSET.ITYPE(1) = type;
        IMMODEL.reset();
        set_model_slot(1, {}, {}, {ModelFactor{lags, pars}});
        for (auto& v : ccf) v = 0.0;
        for (auto& v : seccf) v = SE;
    }
    void run() {
        tfv2 = {4.0, 0.0};  // prewhitened input variance: g = sqrt(1) / sqrt(4) = 0.5
        tfv4 = {1.0, 0.0};
        iagain = 0;
        input_cross_correlation_sufficiency(KCCF, FVec<const double>(ccf, 2 * KCCF),
                                            FVec<const double>(seccf, 2 * KCCF), FVec<const double>(tfv2.data(), 2),
                                            FVec<const double>(tfv4.data(), 2), FVec<int32_t>(isig, KCCF),
                                            FVec<double>(start, 51), iagain);
    }
    std::vector<int32_t> lags() const {
        std::vector<int32_t> v;
        for (int32_t j = 1; j <= IMMODEL.IM_NPF(1, 1); ++j) v.push_back(IMMODEL.IM_LAG(j, 1));
        return v;
    }
    std::vector<double> pars() const {
        std::vector<double> v;
        for (int32_t j = 1; j <= IMMODEL.IM_NPF(1, 1); ++j) v.push_back(IMMODEL.IM_PAR(j, 1));
        return v;
    }
    double ccf[2 * KCCF] = {};
    double seccf[2 * KCCF] = {};
    std::vector<double> tfv2, tfv4;
    int32_t isig[KCCF] = {};
    double start[51] = {};
    int32_t iagain = 0;
};

// The lag table: a significant lag missing from the numerator goes in at its sorted place
// with the start value g c (g = 0.5 here) and asks for another check; a weak one only asks;
// the protected names, a long numerator and a switched-off check add nothing.
TEST_F(InputSufficiencyTest, LagTable) {
    struct Case {
        const char* what;
        std::string name;
        int32_t type;
        std::vector<int32_t> lags;
        std::vector<double> pars;
        int32_t lag;  // the lag of the one non-zero cross-correlation
        double c;
        int32_t issuf;
        std::vector<int32_t> want_lags;
        std::vector<double> want_pars;
        int32_t want_iagain;
        int32_t want_issuf;
        int32_t want_nobr;
        int32_t maxlag = 3;  // 12 for the quarterly and annual rows
    };
    const std::vector<Case> cases = {
        {"appended", "X", 2, {0, 1}, {2.0, 0.5}, 2, 0.3, 1, {0, 1, 2}, {2.0, 0.5, 0.15}, 2, 1, 138},
        // Literally the new lag would come first and read (1, 0, 3), which the model
        // expansion cannot follow.
        {"inserted in order", "X", 2, {0, 3}, {2.0, 0.5}, 1, 0.4, 1, {0, 1, 3}, {2.0, 0.2, 0.5}, 2, 1, 139},
        // A lag before the delay comes first; the old first weight keeps its effect.
        {"before the delay", "X", 2, {2}, {2.0}, 1, 0.4, 1, {1, 2}, {0.2, -2.0}, 2, 1, 139},
        {"weak lag only asks", "X", 2, {0, 1}, {2.0, 0.5}, 2, 0.2, 1, {0, 1}, {2.0, 0.5}, 2, 1, 138},
        {"not marked", "X", 2, {0, 1}, {2.0, 0.5}, 2, 0.08, 1, {0, 1}, {2.0, 0.5}, 0, 1, 140},
        {"beyond MAXLAG", "X", 2, {0, 4}, {2.0, 0.5}, 2, 0.3, 1, {0, 4}, {2.0, 0.5}, 2, 1, 138},
        // A delay at the last lag examined (3): the lag after it is examined too and may go
        // past MAXLAG, so that a differenced output gets the input's w (1 - B) at the delay.
        {"delay at the end: the lag after it", "X", 2, {3}, {2.0}, 4, -0.5, 1, {3, 4}, {2.0, -0.25}, 2, 1, 136},
        {"delay at the end: no further", "X", 2, {3}, {2.0}, 5, 0.5, 1, {3}, {2.0}, 0, 1, 140},
        {"delay before the end: lag 4 not examined", "X", 2, {2}, {2.0}, 4, 0.5, 1, {2}, {2.0}, 0, 1, 140},
        // A delay past the last lag examined (quarterly or annual data): the lags up to the one
        // after the delay are examined.
        {"delay past the end: the lag after it", "X", 2, {5}, {2.0}, 6, -0.5, 1, {5, 6}, {2.0, -0.25}, 2, 1, 134, 12},
        {"delay past the end: no further", "X", 2, {5}, {2.0}, 7, 0.5, 1, {5}, {2.0}, 0, 1, 140, 12},
        {"MOVE_PRICE never extended", "MOVE_PRICE_A", 2, {0, 1}, {2.0, 0.5}, 2, 0.3, 1, {0, 1}, {2.0, 0.5}, 2, 1,
         140},
        {"five coefficients end checking", "X", 2, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, 2, 0.3, 1, {0, 1, 2, 3, 4},
         {1, 1, 1, 1, 1}, 0, 0, 140},
        {"checking switched off", "X", 2, {0, 1}, {2.0, 0.5}, 2, 0.3, 0, {0, 1}, {2.0, 0.5}, 0, 0, 140},
        {"regression input not examined", "X", 1, {0}, {2.0}, 2, 0.3, 1, {0}, {2.0}, 0, 1, 140},
        {"INTERVAL not examined", "INTERVAL", 2, {0}, {2.0}, 2, 0.3, 1, {0}, {2.0}, 0, 1, 140},
        // A present lag 0 that stays significant hands its correlation on to lag 1.
        {"lag 0 present moves to lag 1", "X", 2, {0}, {2.0}, 0, 0.4, 1, {0, 1}, {2.0, 0.2}, 2, 1, 139},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        MAXLAG = c.maxlag;
        RUNCTL.ISSUF = c.issuf;
        data(144, c.name, c.type, c.lags, c.pars);
        ccf[c.lag] = c.c;
        run();
        EXPECT_EQ(lags(), c.want_lags);
        const std::vector<double> got = pars();
        ASSERT_EQ(got.size(), c.want_pars.size());
        for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], c.want_pars[j], 1e-12) << j;
        EXPECT_EQ(iagain, c.want_iagain);
        EXPECT_EQ(RUNCTL.ISSUF, c.want_issuf);
        EXPECT_EQ(DETECT.NOBR, c.want_nobr);
        EXPECT_EQ(DCSTATE.CRITR, 1.0);  // long series: no halving
    }
}

// The report names every examined input under the causal heading; the mark of the added lag
// stays for the summary.
TEST_F(InputSufficiencyTest, ReportAndMarks) {
    data(144, "PRICE", 2, {0, 1}, {2.0, 0.5});
    ccf[2] = 0.3;
    run();
    EXPECT_EQ(isig[0] + isig[1] + isig[3], 0);
    EXPECT_EQ(isig[2], 1);
    EXPECT_DOUBLE_EQ(start[0], 0.15);
    EXPECT_EQ(RSQOUT.NPMOD, 3);
    io_close(RPTPAGE.IREPU);
    const std::string text = testing::read_file(file("DETAILS.HTM"));
    EXPECT_NE(text.find(" For the CAUSAL model :"), std::string::npos);
    EXPECT_NE(text.find(" ANALYZING PRICE"), std::string::npos);
}

// Short series: the critical value is halved before every test, over the lags and inputs of
// the call: 0.5 for lag 0, 0.25 for lag 1, and so on.
TEST_F(InputSufficiencyTest, ShortSeriesHalvesTheCriticalValue) {
    data(40, "X", 2, {0}, {2.0});
    seccf[0] = 0.3, ccf[0] = 0.12;  // t 0.4 < 0.5
    seccf[1] = 0.4, ccf[1] = 0.12;  // t 0.3 >= 0.25, but too weak to be added
    run();
    EXPECT_EQ(DCSTATE.CRITR, 1.0 / 16.0);
    EXPECT_EQ(isig[0], 0);
    EXPECT_EQ(isig[1], 1);
    EXPECT_EQ(iagain, 2);
    EXPECT_EQ(lags(), std::vector<int32_t>{0});

    // Four usable residuals or fewer: lag 0 alone is tested.
    fresh();
    data(40, "X", 2, {0}, {2.0});
    DETECT.NOBR = 4;
    run();
    EXPECT_EQ(DCSTATE.CRITR, 0.5);
}

}  // namespace
}  // namespace qbx
