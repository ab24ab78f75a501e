// The model export of a whole call with a transfer-function input: TF-A of
// tests/fixtures/tfcalls/ (y = 10 + 2 x(t-2) + AR(1) noise, 144 monthly values; see
// make_series.R there) under the first-forecast profile, whose model has one autoregressive
// noise factor and one input coefficient at lag 2, both series differenced alike (d times, d 0
// or 1). The document is the regression of the output on the input's lags from 0 and on its
// own past.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/datset.h"
#include "test_support.h"
#include "xml_reader.h"

namespace {

class PmmlCall : public qbx::testing::CallTest {};

TEST_F(PmmlCall, InputAndOutputBlocks) {
    qbx::testing::write_first_forecast_profile(work.path(), "PMML EXPORT", true);
    qbx::testing::write_file(work.file("CONVERGE.KVP"), "100\n1e-10\n1e-10\n");
    qbx::testing::write_file(work.file("PMML.KVP"), "");
    qbx::testing::HostCall h;
    const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 1949, 1, 144, 12, 0, 12};
    std::copy(std::begin(props), std::end(props), h.dataprop);
    h.mode = 0;
    const std::vector<double> x = qbx::testing::fixture_series("tfcalls", "tfa_x");
    const std::vector<double> y = qbx::testing::fixture_series("tfcalls", "tfa_y");
    h.set_name(1, "X");
    h.set_name(2, "Y");
    h.datatype[0] = 2;
    std::copy(x.begin(), x.begin() + 144, h.histdata.begin());
    std::copy(y.begin(), y.begin() + 144, h.histdata.begin() + 144);
    std::copy(x.begin() + 144, x.begin() + 156, h.futdata.begin());
    ASSERT_EQ(h.call(), 0) << h.message();

    // The model as the digest of the transfer-function calls states it.
    ASSERT_EQ(qbx::DATSET.NSERIE, 2);
    const qbx::testing::OutputModel out = qbx::testing::held_output_model(2);
    const qbx::testing::OutputModel in = qbx::testing::held_output_model(1);
    ASSERT_LE(out.dlag.size(), 1u);
    if (!out.dlag.empty()) {
        ASSERT_EQ(out.dlag, std::vector<int>{1});
    }
    ASSERT_EQ(in.dlag, out.dlag);
    ASSERT_EQ(out.nden, 1);
    ASSERT_EQ(out.nnum, 0);
    ASSERT_EQ(out.par.size(), out.lag.size());
    ASSERT_EQ(in.nden, 0);
    ASSERT_EQ(in.lag, std::vector<int>{2});
    const int d = static_cast<int>(out.dlag.size());

    std::string error;
    const std::string text = qbx::testing::read_file(work.file("PMMLMOD.TXT"));
    const auto root = qbx::testing::parse_xml(text, error);
    ASSERT_TRUE(root) << error << "\n" << text;
    std::vector<std::string> names;
    std::vector<double> coef;
    for (const auto* e : root->all("NumericPredictor")) {
        names.push_back(e->attr("name"));
        coef.push_back(std::stod(e->attr("coefficient")));
    }
    // With the noise polynomial N = (1 - B)^d (1 - phi_1 B - ... - phi_p B^p): the input's
    // terms are w B^2 N, the output's 1 - N.
    const double w = in.par[0];
    std::vector<double> ar(static_cast<size_t>(out.lag.back()) + 1, 0.0);
    ar[0] = 1.0;
    for (size_t i = 0; i < out.lag.size(); ++i) ar[static_cast<size_t>(out.lag[i])] -= out.par[i];
    std::vector<double> noise = ar;
    if (d == 1) {
        noise.push_back(0.0);
        for (size_t i = noise.size() - 1; i >= 1; --i) noise[i] -= ar[i - 1];
    }
    const int order = static_cast<int>(noise.size()) - 1;
    std::vector<std::string> want_names;
    std::vector<double> expected;
    for (int lag = 0; lag <= 2 + order; ++lag) {
        want_names.push_back(std::string("x01t-0") + std::to_string(lag));
        expected.push_back(lag < 2 ? 0.0 : w * noise[static_cast<size_t>(lag - 2)]);
    }
    for (int lag = 0; lag <= order; ++lag) {
        want_names.push_back(std::string("yt-0") + std::to_string(lag));
        expected.push_back(lag == 0 ? 0.0 : -noise[static_cast<size_t>(lag)]);
    }
    EXPECT_EQ(names, want_names);
    ASSERT_EQ(coef.size(), expected.size());
    for (size_t i = 0; i < coef.size(); ++i)
        EXPECT_NEAR(coef[i], expected[i], 1e-9 * (1.0 + std::fabs(expected[i]))) << names[i];
    const size_t fields = expected.size() + 1;
    EXPECT_EQ(root->all("DataDictionary").at(0)->attr("numberOfFields"),
              (fields < 10 ? "0" : "") + std::to_string(fields));
}

}  // namespace
