// A whole call with "PMML.KVP" on: the earlier build exports the final model of the output
// series as a PMML regression document, kept per series by the clean-up in mode 2; the
// current build writes none. The series is U-AR of tests/fixtures/detection/ (an AR(1) with
// uniform innovations, 144 values), modelled under the first-forecast profile.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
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

// With a moving-average part the model adds its constant before the error polynomial divides
// it out, so the regression's intercept is the constant over that polynomial at B = 1: a
// scorer that runs the document on the series settles at the series' level, not below it.
// The series is 10 + a(t) - 0.8 a(t-1) over a fixed sequence of uniform draws, modelled
// as the host's model lines give it.
TEST_F(PmmlExportCall, InterceptUnderMovingAverageNoise) {
    if constexpr (!qbx::kEarlierBuild) GTEST_SKIP() << "the current build writes no export";
    qbx::testing::write_first_forecast_profile(work.path(), "PMML EXPORT", true);
    qbx::testing::write_file(work.file("PMML.KVP"), "");
    std::vector<double> y(144);
    unsigned state = 12345u;
    double before = 0.0;
    for (double& v : y) {
        state = state * 1103515245u + 12345u;
        const double a = static_cast<double>((state >> 8) % 10000u) / 10000.0 * 2.0 - 1.0;
        v = 10.0 + a - 0.8 * before;
        before = a;
    }
    qbx::testing::HostCall h = qbx::testing::monthly_host(y);
    h.set_name(1, "UMA");
    // The host's model lines (method 99): the model is estimated as given, constant and MA(1).
    h.objectives[0] = 99;
    const std::vector<std::string> lines = {"UMA                   1949    1   12    1",
                                            "     1", "  0.1000D+02", "  0.1000D+01  0.0000D+00",
                                            "     0     0     1     0", "     1", "     1", "  0.5000D+00"};
    for (std::size_t j = 0; j < lines.size(); ++j)
        lines[j].copy(h.modlines.data() + j * QBX_MODLINES_IN_REC, lines[j].size());
    h.modelp[1] = static_cast<int16_t>(lines.size());
    ASSERT_EQ(h.call(), 0) << h.message();
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.iconst, 1);
    ASSERT_EQ(m.nnum, 1) << "the model kept no moving-average factor";
    // The error polynomial at B = 1: the product over its factors of 1 - (sum of coefficients).
    double py1 = 1.0;
    std::size_t at = static_cast<std::size_t>(std::accumulate(m.npf.begin(), m.npf.begin() + m.nden, 0));
    for (int f = m.nden; f < m.nden + m.nnum; ++f) {
        double sum = 0.0;
        for (int j = 0; j < m.npf[static_cast<std::size_t>(f)]; ++j) sum += m.par[at++];
        py1 *= 1.0 - sum;
    }
    ASSERT_GT(std::fabs(py1 - 1.0), 0.1);
    const std::string text = read_file(work.file("PMMLMOD.TXT"));
    std::string error;
    const auto root = qbx::testing::parse_xml(text, error);
    ASSERT_TRUE(root) << error << "\n" << text;
    const double intercept = std::stod(root->all("RegressionTable").at(0)->attr("intercept"));
    EXPECT_NEAR(intercept, m.conval / py1, 1e-4 * std::fabs(m.conval / py1));
    // The regression's fixed point is the model's level: intercept / (1 - sum of own-lag terms).
    double own = 0.0;
    for (const auto* e : root->all("NumericPredictor"))
        if (e->attr("name").rfind("yt-", 0) == 0) own += std::stod(e->attr("coefficient"));
    double mean = 0.0;
    for (double v : y) mean += v / static_cast<double>(y.size());
    EXPECT_NEAR(intercept / (1.0 - own), mean, 0.2);
}

}  // namespace
