// Whole calls through the pulse re-examination of the final run: an AR(1) series with uniform
// innovations has no residual large enough to be re-examined; over the ten normal-noise series
// with planted pulses every pulse returned is significant and lies within the residual span;
// and with intervention detection switched off the re-examination alone finds the planted
// pulses.
//
// The series are those of tests/fixtures/detection/ (make_series.R there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "records/work_areas.h"
#include "test_support.h"

namespace {

using qbx::testing::read_file;
using qbx::testing::write_file;

constexpr const char* REEXAMINED = "AUGMENT THE MODEL WITH PULSE INTERVENTIONS(B).";

class PulseCall : public qbx::testing::CallTest {
protected:
    // One monthly series from 1949/1 with 12 forecasts, in run mode 0, with the switch files
    // FILES (empty: the default road).
    int16_t call(const std::string& series, const std::vector<std::string>& files = {}) {
        for (const std::string& f : files) write_file(work.file(f), "");
        h = qbx::testing::monthly_host(qbx::testing::detection_fixture(series));
        h.mode = 0;
        h.set_name(1, "GOUT");
        return h.call();
    }
    std::string details() const { return read_file(work.file("DETAILS.HTM")); }
    // The returned pulse inputs: slot and observation.
    static std::vector<std::pair<int, int>> pulses() {
        std::vector<std::pair<int, int>> p;
        for (int k = 1; k < qbx::DATSET.NSERIE; ++k) {
            const std::string n(qbx::DATSET.SERNAM(k).str());
            if (n.rfind("I~P", 0) == 0) p.emplace_back(k, std::stoi(n.substr(3, 5)));
        }
        return p;
    }
    qbx::testing::HostCall h;
};

// U-AR: AR(1) 0.6 with uniform innovations (|z| at most 1.73): no residual of the final model
// passes the re-examination's threshold, so the re-examination is not announced in the report
// (which holds the run's estimations).
TEST_F(PulseCall, NoReexaminationOfTheArSeries) {
    ASSERT_EQ(call("uar"), 0) << h.message();
    const std::string text = details();
    EXPECT_NE(text.find("MODEL STAGE:"), std::string::npos);
    EXPECT_EQ(qbx::testing::count_of(text, REEXAMINED), 0);
}

// G-OUT (normal noise, +6 at 30 and -6 at 100, ten seeds): every pulse returned has |t| of at
// least 1.8 and lies at or after the final model's first residual, on the default road (where
// today detection fills the cap of 12 interventions, leaving the re-examination no room) and
// with detection accepting nothing (every kind's level at 1e-12 in "PROB.KVP"), where the
// pulses are the re-examination's.
TEST_F(PulseCall, ReturnedPulsesAreSignificantAndWithinTheResiduals) {
    for (const bool detection : {true, false}) {
        for (int s = 1; s <= 10; ++s) {
            char nm[16];
            std::snprintf(nm, sizeof nm, "gout%02d", s);
            SCOPED_TRACE(std::string(nm) + (detection ? " default road" : " without detection"));
            TearDown();
            SetUp();
            if (!detection) write_file(work.file("PROB.KVP"), "1e-12\n1e-12\n1e-12\n1e-12\n");
            ASSERT_EQ(call(nm), 0) << h.message();
            if (!detection) {
                EXPECT_EQ(qbx::testing::count_of(details(), REEXAMINED), 1);
            }
            for (const auto& [k, t] : pulses()) {
                const double se = qbx::IMMODEL.IM_SE(1, k);
                ASSERT_GT(se, 0.0) << t;
                EXPECT_GE(std::fabs(qbx::IMMODEL.IM_PAR(1, k) / se), 1.8) << t;
                EXPECT_GE(t, qbx::IAAPTR) << t;
                EXPECT_LE(t, 144) << t;
            }
        }
    }
}

// G-OUT seed 1 with the significance level of every kind of the detection at 1e-12
// ("PROB.KVP"): detection accepts nothing, the first candidate wins, and the final run's
// re-examination alone adds the planted pulses, +6 at 30 and -6 at 100 (no pulse is named in
// the report before it is announced). "NOPULSE.KVP" switches the re-examination off as well:
// no announcement, no pulse. The estimates lie within twice the noise's standard deviation of
// the planted sizes (with the six pulses 2, 30, 65, 100, 125 and 127 the call returns today, R
// 4.2's coef(lm(y ~ X)) with X the pulse columns gives 4.92802526812 at 30 and -6.67399373188
// at 100, the values the engine returns).
TEST_F(PulseCall, ReexaminationFindsThePlantedPulsesWithoutDetection) {
    for (const bool nopulse : {false, true}) {
        SCOPED_TRACE(nopulse ? "NOPULSE.KVP" : "re-examination on");
        TearDown();
        SetUp();
        write_file(work.file("PROB.KVP"), "1e-12\n1e-12\n1e-12\n1e-12\n");
        std::vector<std::string> files;
        if (nopulse) files.push_back("NOPULSE.KVP");
        ASSERT_EQ(call("gout01", files), 0) << h.message();
        const std::string text = details();
        if (nopulse) {
            EXPECT_EQ(qbx::testing::count_of(text, REEXAMINED), 0);
            EXPECT_TRUE(pulses().empty());
            continue;
        }
        ASSERT_EQ(qbx::testing::count_of(text, REEXAMINED), 1);
        EXPECT_LT(text.find(REEXAMINED), text.find("I~P"));
        double at30 = 0.0, at100 = 0.0;
        for (const auto& [k, t] : pulses()) {
            if (t == 30) at30 = qbx::IMMODEL.IM_PAR(1, k);
            if (t == 100) at100 = qbx::IMMODEL.IM_PAR(1, k);
        }
        EXPECT_NEAR(at30, 6.0, 2.0);
        EXPECT_NEAR(at100, -6.0, 2.0);
    }
}

}  // namespace

// Fourteen annual values from 1975 whose last value rises (2798 to 3128.9). The final model
// is differenced twice; a pulse at the last observation would leave the forecasts the falling
// slope of 1986-1987 (the re-examination took one of 902.5 there: 1655, 1083, 512, then 0).
// Under two regular differences neither the search nor the re-examination takes a pulse at
// the last observation, so no returned intervention lies at 1988 and the forecasts keep the
// series' last rise: none falls below the last value.
TEST_F(PulseCall, NoPulseAtTheLastObservationUnderTwoDifferences) {
    const std::vector<double> y = {1443.14, 1794.69, 2044.6,  2455.44, 2851.73, 3636.5,  4426.24,
                                   5070.59, 5078.37, 4593.38, 4052.54, 3369.58, 2798.0,  3128.9};
    h = qbx::testing::monthly_host(y);
    h.mode = 1;
    h.dataprop[1] = 1;
    h.dataprop[2] = 1975;
    h.dataprop[7] = 6;
    h.set_name(1, "value");
    ASSERT_EQ(h.call(), 0) << h.message();
    for (int i = 0; i < h.modelp[3] / 5; ++i) EXPECT_NE(h.xinterv[static_cast<size_t>(5 * i + 1)], 14.0) << i;
    ASSERT_EQ(h.modelp[0], 6);
    for (int j = 0; j < 6; ++j) EXPECT_GE(h.forecasts[static_cast<size_t>(j)], 3128.9) << j + 1;
}
