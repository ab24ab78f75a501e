// The PMML document of the model export: its data fields, mining schema and regression table
// from the term blocks handed over in IWORK and YWORK, read back with a strict XML reader
// (and python3's, where it is installed). Numbers of 100 or more and coefficients too large
// for their ten-decimal field keep the document valid: the names stay unique and the values
// stay numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "earlier/pmml_export.h"
#include "records/datset.h"
#include "records/work_areas.h"
#include "test_support.h"
#include "xml_reader.h"

namespace {

using qbx::testing::parse_xml;
using qbx::testing::XmlElement;

class PmmlExport : public qbx::testing::EngineTest {
protected:
    // Writes the document of blocks K and coefficients C (intercept first) with F fields
    // (default 1 + the terms) and reads it back.
    std::unique_ptr<XmlElement> write(const std::vector<int32_t>& K, const std::vector<double>& C, int32_t F = -1) {
        int32_t terms = 0;
        for (size_t i = 0; i < K.size(); ++i) {
            qbx::IWORK(static_cast<int32_t>(i + 1)) = K[i];
            terms += K[i];
        }
        for (size_t i = 0; i < C.size(); ++i) qbx::DATVAL.YWORK(static_cast<int32_t>(i + 1)) = C[i];
        qbx::PMMLMOD(static_cast<int32_t>(K.size()), F < 0 ? 1 + terms : F);
        text = qbx::testing::read_file(file("PMMLMOD.TXT"));
        std::string error;
        auto root = parse_xml(text, error);
        EXPECT_TRUE(root) << error << "\n" << text;
        EXPECT_NE(qbx::testing::python_parses(file("PMMLMOD.TXT")), 0) << text;
        return root;
    }
    static std::vector<std::string> names(const XmlElement& root, const std::string& element) {
        std::vector<std::string> out;
        for (const XmlElement* e : root.all(element)) out.push_back(e->attr("name"));
        return out;
    }
    std::string text;
};

// A value right-aligned in the 25 columns of its ten-decimal field.
std::string f25(const std::string& digits) { return std::string(25 - digits.size(), ' ') + digits; }

// One input of three terms and the output of two: the fields in block and lag order, yt-00
// the one predicted field, and five predictors with the coefficients in the order given.
TEST_F(PmmlExport, OneInputAndTheOutput) {
    const auto root = write({3, 2}, {1.5, 0.25, -0.25, 2.0, 0.0, 0.6});
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "PMML");
    EXPECT_EQ(root->attr("version"), "4.1");
    EXPECT_EQ(root->attr("xmlns"), "http://www.dmg.org/PMML-4_1");
    EXPECT_EQ(root->all("DataDictionary").at(0)->attr("numberOfFields"), "06");
    EXPECT_EQ(names(*root, "DataField"),
              (std::vector<std::string>{"constant", "x01t-00", "x01t-01", "x01t-02", "yt-00", "yt-01"}));
    EXPECT_EQ(names(*root, "MiningField"), (std::vector<std::string>{"x01t-00", "x01t-01", "x01t-02", "yt-00", "yt-01"}));
    std::vector<std::string> usage;
    for (const XmlElement* e : root->all("MiningField")) usage.push_back(e->attr("usageType"));
    EXPECT_EQ(usage, (std::vector<std::string>{"<none>", "<none>", "<none>", "predicted", "<none>"}));
    EXPECT_EQ(root->all("RegressionTable").at(0)->attr("intercept"), f25("1.5000000000"));
    // Right-aligned in the 25 columns of the ten-decimal field: 13 blanks before the 12
    // characters of 1.5000000000.
    EXPECT_NE(text.find("<RegressionTable intercept=\"             1.5000000000\">\n"), std::string::npos);
    std::vector<std::string> coefficients;
    for (const XmlElement* e : root->all("NumericPredictor")) coefficients.push_back(e->attr("coefficient"));
    EXPECT_EQ(names(*root, "NumericPredictor"), (std::vector<std::string>{"x01t-00", "x01t-01", "x01t-02", "yt-00", "yt-01"}));
    EXPECT_EQ(coefficients, (std::vector<std::string>{f25("0.2500000000"), f25("-0.2500000000"), f25("2.0000000000"),
                                                     f25("0.0000000000"), f25("0.6000000000")}));
    // One element or closing tag per record, the root's attributes on its first.
    EXPECT_EQ(qbx::testing::count_of(text, "\n"), 33);
    EXPECT_EQ(root->attr("xsi:schemaLocation"), "http://www.dmg.org/PMML-4_1 http://www.dmg.org/v4-1/pmml-4-1.xsd");
}

// Blocks without terms contribute nothing: an output block of none leaves the document with
// no predicted field, and no blocks at all leave the constant, an empty schema and the
// intercept.
TEST_F(PmmlExport, EmptyBlocks) {
    struct Case {
        const char* name;
        std::vector<int32_t> K;
        std::vector<std::string> fields;
    } cases[] = {
        {"output without terms", {2, 0}, {"constant", "x01t-00", "x01t-01"}},
        {"first input without terms", {0, 1, 1}, {"constant", "x02t-00", "yt-00"}},
        {"no blocks", {}, {"constant"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = write(c.K, {-3.0, 1.0, 2.0, 3.0});
        ASSERT_TRUE(root);
        EXPECT_EQ(names(*root, "DataField"), c.fields);
        EXPECT_EQ(root->all("NumericPredictor").size(), c.fields.size() - 1);
        const bool predicted = !c.K.empty() && c.K.back() > 0;
        EXPECT_EQ(text.find("usageType=\"predicted\"") != std::string::npos, predicted);
        EXPECT_EQ(root->all("MiningSchema").size(), 1u);
        EXPECT_EQ(root->all("RegressionTable").at(0)->attr("intercept"), f25("-3.0000000000"));
    }
}

// A block index, lag or field count of 100 or more is written with all its digits, so every
// field name stays unique and the count stays a number; a coefficient beyond the 25 columns is
// written in exponent form and reads back as its value.
TEST_F(PmmlExport, LargeNumbersKeepTheDocumentValid) {
    std::vector<int32_t> K(101, 0);
    K[0] = 102;   // lags 0 to 101 of the first input
    K[99] = 1;    // block 100
    K[100] = 1;   // the output
    std::vector<double> C(1 + 104, 0.125);
    C[0] = 1.0e15;
    C[1] = -2.5e150;
    const auto root = write(K, C);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->all("DataDictionary").at(0)->attr("numberOfFields"), "105");
    const std::vector<std::string> fields = names(*root, "DataField");
    EXPECT_EQ(fields.size(), 105u);
    EXPECT_EQ(std::set<std::string>(fields.begin(), fields.end()).size(), fields.size());
    for (const char* n : {"x01t-99", "x01t-100", "x01t-101", "x100t-00", "yt-00"})
        EXPECT_NE(std::find(fields.begin(), fields.end(), n), fields.end()) << n;
    EXPECT_EQ(text.find('*'), std::string::npos);
    const XmlElement* table = root->all("RegressionTable").at(0);
    EXPECT_EQ(table->attr("intercept").size(), 25u);
    EXPECT_EQ(std::stod(table->attr("intercept")), 1.0e15);
    const XmlElement* first = root->all("NumericPredictor").at(0);
    EXPECT_EQ(first->attr("coefficient").size(), 25u);
    EXPECT_EQ(std::stod(first->attr("coefficient")), -2.5e150);
}

// Terms beyond the work column they are read from leave no document, not a cut one; an old
// document does not stay behind as if it were this model's.
TEST_F(PmmlExport, TermsBeyondTheWorkColumnWriteNothing) {
    qbx::testing::write_file(file("PMMLMOD.TXT"), "an earlier model\n");
    qbx::IWORK(1) = qbx::MAXROW;
    qbx::IWORK(2) = 1;
    qbx::PMMLMOD(2, 2 + qbx::MAXROW);
    EXPECT_FALSE(std::filesystem::exists(file("PMMLMOD.TXT")));
}

}  // namespace
