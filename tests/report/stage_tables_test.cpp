// The small tables of the modelling stages: the sufficiency summary of diagnostic checking
// (lag positions, the wrap of a full line, the input's label, the recommendation and closing
// texts), the identification table with its series statistics, and the simulated series.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "report/report_template.h"
#include "report/stage_tables.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class StageTablesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        RPTPAGE.IREPU = 14;
        // A model with two interventions before the output.
        DATSET.NSERIE = 3;
        DATSET.SERNAM(1) = "I~P00030SALES";
        DATSET.SERNAM(2) = "I~L00073SALES";
        DATSET.SERNAM(3) = "SALES";
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 1949;
        DATSET.IPER0 = 1;
    }
    void open() {
        std::filesystem::remove(file("DETAILS.HTM"));
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    }
    std::vector<std::string> close() {
        io_close(14);
        std::vector<std::string> lines;
        for (const std::string& l : testing::file_lines(file("DETAILS.HTM"))) lines.push_back(rtrim(l));
        return lines;
    }
    std::vector<std::string> dcs(int32_t kind, std::vector<int32_t> lags, int32_t nlag, int32_t iadd, int32_t iss,
                                 int32_t iinp, int32_t imode) {
        open();
        std::vector<int32_t> flags(static_cast<std::size_t>(nlag), 0);
        for (int32_t l : lags) flags[static_cast<std::size_t>(kind == 0 ? l - 1 : l)] = 1;
        PRTDCS(kind, 1.96, FVec<const int32_t>(flags.data(), nlag), nlag, iadd, iss, iinp, imode, 1);
        return close();
    }
};

bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

TEST_F(StageTablesTest, SufficiencySummary) {
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> lags;
        int32_t iinp, imode, iadd, iss;
        std::vector<std::string> expected;  // lines that must be there
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"noise lags 1, 12 and 24, lags only",
         0, {1, 12, 24}, 3, 0, 0, 0,
         {"                   DIAGNOSTIC CHECK #2:  THE SUFFICIENCY TEST",
          "                The Critical Value used for this test :     1.96",
          "   ACF lags that are significant      1,  12,  24,"},
         {"   Recommended Adjustment           Add parameters to the model"}},
        {"noise lags with the recommendation and the enabled fix-up",
         0, {2}, 1, 1, 1, 1,
         {"   ACF lags that are significant      2,", "   Recommended Adjustment           Add parameters to the model",
          "Since the automatic model fixup option for the Sufficiency Test is enabled,",
          "estimation stage in order to complete this iterative step."},
         {"   Recommended Adjustment           The model is sufficient"}},
        {"a sufficient noise model, fix-up disabled",
         0, {}, 1, 1, 1, 0,
         {"   Recommended Adjustment           The model is sufficient",
          "Since the automatic model fixup option for the Sufficiency Test is disabled,",
          "repeating a step that was already taken in this phase."},
         {"   Recommended Adjustment           Add parameters to the model"}},
        {"the first intervention input, lags 0 and 3",
         2, {0, 3}, 1, 0, 0, 0, {" For INPUT series X1 :                0,   3,"}, {}},
        {"the second intervention input is labelled with its own number",
         2, {5}, 2, 1, 0, 0,
         {" For INPUT series X2 :                5,",
          "   Recommended Adjustment           Add parameter(s) to the numerator factor"},
         {}},
        {"an input without significant lags",
         2, {}, 2, 1, 0, 0,
         {"   CCF lags that are significant    NONE", "   Recommended Adjustment           The model is sufficient"},
         {" For INPUT series X2 :"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = dcs(c.kind, c.lags, 36, c.iadd, c.iss, c.iinp, c.imode);
        for (const std::string& e : c.expected) EXPECT_TRUE(has(lines, e)) << e;
        for (const std::string& e : c.absent) EXPECT_FALSE(has(lines, e)) << e;
    }
}

TEST_F(StageTablesTest, SufficiencySummaryEdges) {
    // Twenty significant lags wrap when the position passes column 74; the next line starts
    // at column 1.
    std::vector<int32_t> lags;
    for (int32_t l = 1; l <= 20; ++l) lags.push_back(l);
    std::vector<std::string> lines = dcs(0, lags, 36, 0, 0, 3, 0);
    EXPECT_TRUE(has(lines, "   ACF lags that are significant      1,   2,   3,   4,   5,   6,   7,   8,"));
    EXPECT_TRUE(has(lines, "  9,  10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,"));
    // The closing text alone without added structure: one blank row and the empty pair.
    lines = dcs(0, {1}, 36, 0, 1, 3, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"", "", ""}));
    // Kind 1 prints nothing and leaves the report switches alone.
    RUNCTL.IPREST = 0;
    RUNCTL.IPRTA = 0;
    EXPECT_TRUE(dcs(1, {1}, 36, 1, 1, 3, 1).empty());
    EXPECT_EQ(RUNCTL.IPREST + RUNCTL.IPRTA, 0);
    // Nor does the noise model's summary turn them on: its caller does.
    dcs(0, {}, 36, 0, 0, 3, 0);
    EXPECT_EQ(RUNCTL.IPREST + RUNCTL.IPRTA, 0);
}

TEST_F(StageTablesTest, IdentificationTable) {
    DATSET.NSERIE = 1;
    DATSET.SERNAM(1) = "SALES";
    RUNCTL.IPRTA = 1;
    const int32_t dlag[] = {1, 12};
    open();
    PRTIH(1, 0, 2, FVec<const int32_t>(dlag, 2), 1.0, 131, 0.5, 4.0);
    std::vector<std::string> lines = close();
    const auto value = [&lines](const std::string& label) {
        for (const std::string& l : lines)
            if (l.rfind(label, 0) == 0 && l.size() > 51) return l.substr(51);
        return std::string("missing");
    };
    EXPECT_TRUE(has(lines, "     SERIES STATISTICS ARE IN TERMS OF THE DIFFERENCED AND TRANSFORMED DATA"));
    EXPECT_EQ(value("     Differencing Orders"), "    1,   12");
    EXPECT_EQ(value("     Power Transformation"), " 1.00");
    EXPECT_EQ(value("     Number of Effective"), "  131");
    // Standard deviation 2, standard error sqrt(4/131), the mean over it.
    EXPECT_NEAR(std::strtod(value("     Standard Deviation").c_str(), nullptr), 2.0, 1e-6);
    const double sem = std::sqrt(4.0 / 131.0);
    EXPECT_NEAR(std::strtod(value("     Standard Error").c_str(), nullptr), sem, 1e-6);
    EXPECT_NEAR(std::strtod(value("     Mean divided").c_str(), nullptr), 0.5 / sem, 1e-5);
    // No variance: "NA" for the standard deviation and the floor for the standard error.
    open();
    PRTIH(1, 0, 0, FVec<const int32_t>(dlag, 2), 1.0, 131, 0.5, 0.0);
    lines = close();
    EXPECT_EQ(value("     Differencing Orders"), " NONE");
    EXPECT_EQ(value("     Standard Deviation"), "NA");
    EXPECT_NEAR(std::strtod(value("     Standard Error").c_str(), nullptr), 1e-11, 1e-17);
    // The floor is that of data near 100 carried to the output's units: a constant output of
    // 100 s (one of its observations) gives the floor 1e-11 s and the mean over it 1e13 in
    // any units.
    for (const double scale : {1e-8, 1e8}) {
        SCOPED_TRACE(scale);
        DATSET.NOB = 1;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        DATVAL.X(1, 1) = 100.0 * scale;
        open();
        PRTIH(1, 0, 0, FVec<const int32_t>(dlag, 2), 1.0, 131, 100.0 * scale, 0.0);
        lines = close();
        EXPECT_NEAR(std::strtod(value("     Standard Error").c_str(), nullptr), 1e-11 * scale, 1e-17 * scale);
        EXPECT_NEAR(std::strtod(value("     Mean divided").c_str(), nullptr), 1e13, 1e7);
    }
    // The switch off: nothing.
    RUNCTL.IPRTA = 0;
    open();
    PRTIH(1, 0, 0, FVec<const int32_t>(dlag, 2), 1.0, 131, 0.5, 4.0);
    EXPECT_TRUE(close().empty());
}

TEST_F(StageTablesTest, SimulatedSeries) {
    RUNCTL.IPRSIM = 1;
    const double x[] = {1.5, -2.25};
    open();
    PRTSS(FVec<const double>(x, 2), 2, 12345.9);
    std::vector<std::string> lines = close();
    EXPECT_TRUE(has(lines, "                               SIMULATED SERIES"));
    EXPECT_TRUE(has(lines, "                             SEED =         12345"));
    EXPECT_TRUE(has(lines, "                                 1     1.50000"));
    EXPECT_TRUE(has(lines, "                                 2    -2.25000"));
    // No values: the head and the closing lines only.
    open();
    PRTSS(FVec<const double>(x, 2), 0, 1.0);
    lines = close();
    EXPECT_TRUE(has(lines, "                               TIME      VALUE"));
    EXPECT_FALSE(has(lines, "                                 1     1.50000"));
}

}  // namespace
}  // namespace qbx
