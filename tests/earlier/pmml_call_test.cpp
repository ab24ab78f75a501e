// The model export of a whole call with a transfer-function input: TF-A of
// tests/fixtures/tfcalls/ (y = 10 + 2 x(t-2) + AR(1) noise, 144 monthly values; see
// make_series.R there) under the first-forecast profile, whose model differences both series
// once, has an AR(1) noise and one input coefficient at lag 2. The document is the regression
// of the output on the input's lags from 0 and on its own past.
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
    ASSERT_EQ(out.dlag, std::vector<int>{1});
    ASSERT_EQ(out.lag, std::vector<int>{1});
    ASSERT_EQ(out.nnum, 0);
    ASSERT_EQ(in.dlag, std::vector<int>{1});
    ASSERT_EQ(in.nden, 0);
    ASSERT_EQ(in.lag, std::vector<int>{2});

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
    // Input: (1 - B) w B^2 (1 - phi B), lags 0 to 4; output: 1 - (1 - B)(1 - phi B), lags 0 to 2.
    EXPECT_EQ(names, (std::vector<std::string>{"x01t-00", "x01t-01", "x01t-02", "x01t-03", "x01t-04", "yt-00",
                                               "yt-01", "yt-02"}));
    ASSERT_EQ(coef.size(), 8u);
    const double w = in.par[0], phi = out.par[0];
    const double expected[] = {0.0, 0.0, w, -w * (1.0 + phi), w * phi, 0.0, 1.0 + phi, -phi};
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(coef[i], expected[i], 1e-9 * (1.0 + std::fabs(expected[i]))) << names[i];
    EXPECT_EQ(root->all("DataDictionary").at(0)->attr("numberOfFields"), "09");
}

}  // namespace
