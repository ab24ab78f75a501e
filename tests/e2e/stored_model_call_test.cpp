// Whole calls that bring a stored model: the host's model lines (method code 99) name an
// intervention input that the host does not send, which the set-up makes again from its name
// before the model is estimated and forecast.
//
// The series is the level-shift series of tests/fixtures/detection/ (make_series.R there); the
// reference values come from tests/fixtures/stored_model/refit.R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;

class StoredModelCall : public qbx::testing::CallTest {
protected:
    // The host's model lines: records of 612 characters, of which the engine takes 41.
    static void set_model_lines(HostCall& h, const std::vector<std::string>& lines) {
        for (std::size_t j = 0; j < lines.size(); ++j)
            lines[j].copy(h.modlines.data() + j * QBX_MODLINES_IN_REC, lines[j].size());
        h.modelp[1] = static_cast<int16_t>(lines.size());
    }
    // Name K (from 1) of the series the host received, trimmed at its NUL or blanks.
    static std::string name(const HostCall& h, int k) {
        std::string s(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        s = s.substr(0, s.find('\0'));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

// The level-shift series alone, with the model lines of an AR(1) output and the level-shift
// input "I~L00073SALES" of gain 5: the host receives that input, 0 before row 73 and 1 from
// it; the estimates and forecasts are those of an independent fit of the same model.
// R 4.2 (refit.R): arima(y, c(1, 0, 0), xreg = d, method = "CSS") gives ar1 0.0741857270373 and
// d 5.1427922777617; its forecasts for 1961 run from 104.887945011 to 104.935170735.
TEST_F(StoredModelCall, InterventionOfTheModelLinesIsMadeFromItsName) {
    qbx::testing::write_first_forecast_profile(work.path(), "STORED", true);
    HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uls"));
    h.mode = 2;
    h.set_name(1, "SALES");
    h.objectives[0] = 99;
    set_model_lines(h, {
                           "SALES                 1949    1   12    2",
                           "     1",
                           "  0.1000D+03",
                           "  0.1000D+01  0.0000D+00",
                           "     1     0     0     0",
                           "     1",
                           "     1",
                           "  0.3000D+00",
                           "I~L00073SALES",
                           "  0.1000D+01  0.0000D+00",
                           "     0     0     1     0",
                           "     1",
                           "     0",
                           "  0.5000D+01",
                       });
    ASSERT_EQ(h.call(), 0) << h.message();

    ASSERT_EQ(h.dataprop[0], 2);
    EXPECT_EQ(name(h, 1), "I~L00073SALES");
    EXPECT_EQ(h.datatype[0], 1);
    // The history rows of the input's block (the block leaves room for the forecast periods).
    ASSERT_GE(h.dataprop[4], 144);
    for (int t = 1; t <= 144; ++t) EXPECT_EQ(h.histdata[static_cast<size_t>(t - 1)], t >= 73 ? 1.0 : 0.0) << "row " << t;

    const qbx::ImmodelRecord& m = qbx::IMMODEL;
    ASSERT_EQ(m.IM_NF(1, 2), 1);
    ASSERT_EQ(m.IM_NPF(1, 2), 1);
    EXPECT_NEAR(m.IM_PAR(1, 2), 0.0741857270373, 0.02);
    EXPECT_NEAR(m.IM_PAR(1, 1), 5.1427922777617, 0.02);
    const double r[12] = {104.887945011, 104.931667261, 104.934910828, 104.935151454, 104.935169305, 104.935170629,
                          104.935170728, 104.935170735, 104.935170735, 104.935170735, 104.935170735, 104.935170735};
    for (int k = 1; k <= 12; ++k)
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], r[k - 1], 0.01 * r[k - 1]) << "period " << k;
}

}  // namespace
