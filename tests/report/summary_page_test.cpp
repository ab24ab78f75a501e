// The executive summary page: its pass through the estimation stage shows the final model and
// leaves the final model's results as they were (statistics, degrees of freedom,
// coefficients, standard errors and residuals), the break line with the break's observation
// and the new start, and the roads that write no page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/estimation_stage.h"
#include "foundation/fit_statistics.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "modelling/summary_stage.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class SummaryPageTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        MAKEBJ1B();
        MODE = 0;
        RunctlRecord& r = RUNCTL;
        r.INTERM = 0;
        r.IEST = 1;
        r.IEST2 = 1;
        r.MAXIT = 2;  // an estimate that a further estimation moves
        r.PCTPAR = static_cast<double>(0.001f);
        r.IPREST = 1;
        r.NLAMB = 1;
        r.ALAMB(1) = 1.0;
        SERIESRUN.ESTPASS = 1;
        SERIESRUN.ESTPLIM = 100;
        SERIESRUN.DRVPASS = 1;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        // The airline series with (1 - B)(1 - B**12) y = (1 - tB)(1 - TB**12) a, estimated.
        const std::vector<double> y = testing::read_airline();
        DatsetRecord& d = DATSET;
        d.NSERIE = 1;
        d.NOB = static_cast<int32_t>(y.size());
        d.IPERD = 12;
        d.IYEAR0 = 1949;
        d.IPER0 = 1;
        d.SERNAM(1) = "AIRLINE";
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.XRAW(t) = DATVAL.X(t, 1) = y[static_cast<std::size_t>(t - 1)];
        ImmodelRecord& m = IMMODEL;
        m.IM_ND(1) = 2, m.IM_DLAG(1, 1) = 1, m.IM_DLAG(2, 1) = 12;
        m.IM_NF(2, 1) = 2, m.IM_NPF(1, 1) = 1, m.IM_NPF(2, 1) = 1;
        m.IM_LAG(1, 1) = 1, m.IM_PAR(1, 1) = 0.1;
        m.IM_LAG(2, 1) = 12, m.IM_PAR(2, 1) = 0.1;
        m.IM_PWR(1, 1) = 1.0;
        CNTPAR();
        int32_t out = 0;
        BJES(0, SERIESRUN.NRES, 7, out);
        ASSERT_EQ(IER, 0);
        ASSERT_GT(RSQOUT.ASOS, 0.0);
    }
    std::string page() const { return testing::read_file(file("STAT.HTM")); }
    std::string report() {
        io_close(14);
        return testing::read_file(file("DETAILS.HTM"));
    }
};

TEST_F(SummaryPageTest, TheFinalModelsResultsStayAsTheyWere) {
    const double r = RSQOUT.R, varres = RSQOUT.VARRES, asos = RSQOUT.ASOS;
    const int32_t df = RSQOUT.IDFRES, nres = SERIESRUN.NRES, np = RSQOUT.NPMOD;
    const double par1 = IMMODEL.IM_PAR(1, 1), par2 = IMMODEL.IM_PAR(2, 1);
    const double se1 = IMMODEL.IM_SE(1, 1), se2 = IMMODEL.IM_SE(2, 1);
    std::vector<double> resid(&YW(1), &YW(1) + DATSET.NOB);

    PRESTAT(1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RPTPAGE.IREPU, 14);
    const std::string p = page();
    EXPECT_NE(p.find(" EXECUTIVE MODEL SUMMARY "), std::string::npos);
    EXPECT_NE(p.find("MODEL STAGE:  91"), std::string::npos) << "the page shows its own estimate";
    EXPECT_NE(p.find("MODEL STATISTICS AND EQUATION FOR THE CURRENT EQUATION"), std::string::npos);
    EXPECT_NE(p.find("</html>"), std::string::npos);
    EXPECT_EQ(p.find("BREAKPOINT"), std::string::npos);

    EXPECT_EQ(RSQOUT.R, r);
    EXPECT_EQ(RSQOUT.VARRES, varres);
    EXPECT_EQ(RSQOUT.ASOS, asos);
    EXPECT_EQ(RSQOUT.IDFRES, df);
    EXPECT_EQ(SERIESRUN.NRES, nres);
    EXPECT_EQ(RSQOUT.NPMOD, np);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), par1);
    EXPECT_EQ(IMMODEL.IM_PAR(2, 1), par2);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), se1);
    EXPECT_EQ(IMMODEL.IM_SE(2, 1), se2);
    for (int32_t t = 1; t <= DATSET.NOB; ++t) ASSERT_EQ(YW(t), resid[static_cast<std::size_t>(t - 1)]) << t;

    // What the restore undoes: an estimate of this model moves it.
    int32_t out = 0;
    BJES(0, SERIESRUN.NRES, 91, out);
    EXPECT_NE(IMMODEL.IM_PAR(1, 1), par1);
    EXPECT_NE(RSQOUT.ASOS, asos);
}

// An estimate that keeps its own fit (the pages' estimates of a model beside the final one)
// neither reads nor writes the current model's fit: with RSQOUT holding values no estimate
// could give, the estimate's fit is the one its residuals have, and RSQOUT keeps its values.
TEST_F(SummaryPageTest, AnEstimateWithItsOwnFitLeavesTheCurrentFitAlone) {
    Fit fit = RSQOUT.value();
    const Fit start = fit;
    const Fit planted{-7.0, -7.0, -7.0, -7, -7};
    RSQOUT.store(planted);
    int32_t out = 0;
    BJES(0, SERIESRUN.NRES, 91, out, fit);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RSQOUT.R, planted.R);
    EXPECT_EQ(RSQOUT.VARRES, planted.VARRES);
    EXPECT_EQ(RSQOUT.ASOS, planted.ASOS);
    EXPECT_EQ(RSQOUT.IDFRES, planted.IDFRES);
    EXPECT_EQ(RSQOUT.NPMOD, planted.NPMOD);

    EXPECT_EQ(fit.NPMOD, start.NPMOD);
    EXPECT_NE(fit.ASOS, start.ASOS) << "the estimate moved the model";
    const Fit of_residuals = FITSTAT(Fit{0.0, 0.0, 0.0, 0, start.NPMOD}, DATSET.NOB, YW.view(), DATVAL.X.col(1), false);
    EXPECT_EQ(fit.R, of_residuals.R);
    EXPECT_EQ(fit.VARRES, of_residuals.VARRES);
    EXPECT_EQ(fit.ASOS, of_residuals.ASOS);
    EXPECT_EQ(fit.IDFRES, of_residuals.IDFRES);
    EXPECT_GT(fit.IDFRES, 0);
}

// The coefficient printed on the model line of the seasonal moving-average factor of PAGE
// ("...Factor #  2   12  0.112 ..."); empty when there is none.
std::string seasonal_ma(const std::vector<std::string>& page) {
    for (const std::string& l : page) {
        const std::size_t at = l.find("Factor #  2   12");
        if (at == std::string::npos) continue;
        std::istringstream in(l.substr(at + 16));
        std::string value;
        in >> value;
        return value;
    }
    return "";
}

// The page describes the final model: its pass through the estimation stage computes the
// residuals and statistics but moves no coefficient (a further estimation of this fixture
// does). The skip ends with the page, so the intervention-free model after it is estimated.
TEST_F(SummaryPageTest, ThePageShowsTheFinalModelAndTheSkipEndsWithIt) {
    char final_model[16];
    std::snprintf(final_model, sizeof final_model, "%.3f", IMMODEL.IM_PAR(2, 1));
    ITRIGGER(SW_ROBUST) = 1;  // "ROBUST.KVP"
    PRESTAT(1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(ESTSKIP, 0);
    EXPECT_EQ(seasonal_ma(testing::file_lines(file("STAT.HTM"))), final_model);
    const std::string robust = seasonal_ma(testing::file_lines(file("ROBUST.TXT")));
    ASSERT_FALSE(robust.empty());
    EXPECT_NE(robust, final_model) << "the intervention-free model is estimated again";
}

// The page shows its model section once, after its statistics block, and the histogram
// records whole: a class row with the longest bar runs to column 88.
TEST_F(SummaryPageTest, EachPartShowsOnceAndWhole) {
    const std::string row = "   0.1040E+03     0.1511E+03  0.17    24. " + std::string(46, 'I');
    testing::write_file(file("BEGHIST.TXT"), row + "\n");
    testing::write_file(file("ENDHIST.TXT"), row + "\n");
    PRESTAT(1);
    ASSERT_EQ(IER, 0);
    const std::string p = page();
    EXPECT_EQ(testing::count_of(p, "MODEL COMPONENT"), 1);
    const std::size_t statistics = p.find("MODEL STATISTICS AND EQUATION FOR THE CURRENT EQUATION");
    ASSERT_NE(statistics, std::string::npos);
    EXPECT_GT(p.find("MODEL COMPONENT"), statistics);
    EXPECT_EQ(testing::count_of(p, row + "\n"), 2);
}

TEST_F(SummaryPageTest, BreakLine) {
    struct Case {
        int32_t ibreak, ndropd, year, period, perd;
        const char* line;  // "" for none
    };
    const Case cases[] = {
        // The break's observation counts the leading values dropped; the date is the start of
        // the data set, which the break moved to it.
        {5, 2, 1957, 3, 12, " A SIGNIFICANT BREAKPOINT IN PARAMETERS WAS FOUND AT TIME POINT:   7:1957 / 3"},
        {40, 0, 1960, 11, 12, " A SIGNIFICANT BREAKPOINT IN PARAMETERS WAS FOUND AT TIME POINT:  40:1960 /11"},
        {29, 0, 1899, 1, 1, " A SIGNIFICANT BREAKPOINT IN PARAMETERS WAS FOUND AT TIME POINT:  29:1899"},
        {1, 3, 1957, 3, 12, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ibreak);
        CHOWRES.IBREAK = c.ibreak;
        NDROPD = c.ndropd;
        DATSET.IYEAR0 = c.year;
        DATSET.IPER0 = c.period;
        DATSET.IPERD = c.perd;
        PRESTAT(1);
        ASSERT_EQ(IER, 0);
        bool found = false;
        for (const std::string& l : testing::file_lines(file("STAT.HTM"))) {
            if (l.find("BREAKPOINT") == std::string::npos) continue;
            found = true;
            EXPECT_EQ(l.substr(0, l.find_last_not_of(' ') + 1), c.line);
        }
        EXPECT_EQ(found, *c.line != '\0');
    }
}

TEST_F(SummaryPageTest, NoPage) {
    // A near-perfect fit: the report says so and no page is written.
    RSQOUT.R = 0.99995;
    PRESTAT(1);
    EXPECT_FALSE(std::filesystem::exists(file("STAT.HTM")));
    // Run mode 6 and intermittent data: no page, nothing in the report.
    RSQOUT.R = 0.9;
    MODE = 6;
    PRESTAT(1);
    MODE = 0;
    RUNCTL.INTERM = 1;
    PRESTAT(1);
    EXPECT_FALSE(std::filesystem::exists(file("STAT.HTM")));
    const std::string r = report();
    EXPECT_EQ(testing::count_of(r, " PRESTAT.HTM IS NOT AVAILABLE FOR MODELS THAT HAVE AN R-SQUARED > .9999 "), 1);
}

}  // namespace
}  // namespace qbx
