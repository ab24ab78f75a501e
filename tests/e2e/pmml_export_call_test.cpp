// A whole call with "PMML.KVP" on: the earlier build exports the final model of the output
// series as a PMML regression document, kept per series by the clean-up in mode 2; the
// current build writes none. The series is U-AR of tests/fixtures/detection/ (an AR(1) with
// uniform innovations, 144 values), modelled under the first-forecast profile.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "test_support.h"
#include "xml_reader.h"

namespace {

using qbx::testing::read_file;

class PmmlExportCall : public qbx::testing::CallTest {};

TEST_F(PmmlExportCall, FinalModelOfTheOutput) {
    qbx::testing::write_first_forecast_profile(work.path(), "PMML EXPORT", true);
    qbx::testing::write_file(work.file("PMML.KVP"), "");
    qbx::testing::HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uar"));
    h.set_name(1, "UAR");
    ASSERT_EQ(h.call(), 0) << h.message();
    if constexpr (!qbx::kEarlierBuild) {
        EXPECT_FALSE(exists("PMMLMOD.TXT"));
        EXPECT_FALSE(exists("UAR.PMM"));
        return;
    }
    const std::string text = read_file(work.file("PMMLMOD.TXT"));
    std::string error;
    const auto root = qbx::testing::parse_xml(text, error);
    ASSERT_TRUE(root) << error << "\n" << text;
    EXPECT_NE(qbx::testing::python_parses(work.file("PMMLMOD.TXT")), 0) << text;
    const auto predictors = root->all("NumericPredictor");
    ASSERT_FALSE(predictors.empty());
    EXPECT_EQ(std::stoi(root->all("DataDictionary").at(0)->attr("numberOfFields")),
              1 + static_cast<int>(predictors.size()));
    EXPECT_EQ(root->all("DataField").size(), 1 + predictors.size());

    // The intercept is the model's constant, and the output's own terms are the regression on
    // its past: nothing on its present value, the autoregressive coefficient on the last one.
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.iconst, 1);
    const double intercept = std::stod(root->all("RegressionTable").at(0)->attr("intercept"));
    EXPECT_NEAR(intercept, m.conval, 1e-4 * std::fabs(m.conval));
    ASSERT_EQ(m.nden, 1);
    ASSERT_EQ(m.nnum, 0);
    ASSERT_EQ(m.lag, std::vector<int>{1});
    ASSERT_EQ(predictors.size(), 2u);
    EXPECT_EQ(predictors[0]->attr("name"), "yt-00");
    EXPECT_EQ(std::stod(predictors[0]->attr("coefficient")), 0.0);
    EXPECT_EQ(predictors[1]->attr("name"), "yt-01");
    EXPECT_NEAR(std::stod(predictors[1]->attr("coefficient")), m.par[0], 1e-9);

    // Mode 2 keeps the document under the series' name.
    EXPECT_EQ(read_file(work.file("UAR.PMM")), text);
}

}  // namespace
