// Fixed-day effects: the day-of-month indicator of a "FIXED_DAYnn" input, the significance rule
// of the search, the search itself on fixture D against R's emulation of it, the limits on the
// series count, the roads that skip the search, and the retained values "DATARET.123".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/fixed_day_indicators.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "search/fixed_day_search.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

// The day of the month of day number N, from <chrono>'s calendar (day number 0 is
// 30 December 1899).
int day_of_month(int32_t n) {
    using namespace std::chrono;
    const sys_days base = sys_days{year{1899} / December / 30};
    return static_cast<int>(static_cast<unsigned>(year_month_day(base + days{n}).day()));
}
int32_t day_number(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    const sys_days base = sys_days{year{1899} / December / 30};
    return static_cast<int32_t>((sys_days{year{y} / month{m} / day{d}} - base).count());
}

class FixedDayTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        RunctlRecord& r = RUNCTL;
        r.IEST = 1;
        r.IEST2 = 1;
        r.MAXIT = 20;
        r.PCTSS = 1e-10;
        r.PCTPAR = 1e-10;
        r.NLAMB = 1;
        r.ALAMB(1) = 1.0;
        SERIESRUN.ESTPASS = 1;
        SERIESRUN.ESTPLIM = 1000;
        DATSET.IPERD = 7;
    }

    // A data set of NOB observations: the inputs of INPUTS (type 1, one lag-0 weight each),
    // then the output OUTPUT with no model of its own, and the constant.
    static void data_set(const std::string& output, int32_t nob, int32_t nf,
                         const std::vector<std::pair<std::string, std::vector<double>>>& inputs,
                         const std::vector<double>& y) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.NSERIE = static_cast<int32_t>(inputs.size()) + 1;
        d.ITYPE(0) = d.NSERIE - 1;
        for (int32_t k = 1; k < d.NSERIE; ++k) {
            const auto& [name, v] = inputs[static_cast<std::size_t>(k - 1)];
            set_generated_slot(k, name, 1, 0.4321);
            for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = v[static_cast<std::size_t>(t - 1)];
        }
        const int32_t ns = d.NSERIE;
        d.SERNAM(ns) = output;
        d.ITYPE(ns) = 0;
        clear_model_slot(ns);
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, ns) = y[static_cast<std::size_t>(t - 1)];
        for (int32_t k = 1; k <= ns; ++k) SERNAM2(k) = d.SERNAM(k);
        rebuild_xraw();
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 100.0;
        NPAZ(0);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) v.emplace_back(DATSET.SERNAM(k).trim());
        return v;
    }
};

using testing::fixture_d;

// ---- The indicator ----

// Rows 1..NOB + NF of a FIXED_DAY input mark the calendar day of the month of each row, the
// first row being the name's start date moved on by the dropped observations and a break.
TEST_F(FixedDayTest, IndicatorMarksTheDayOfTheMonthOfEveryRow) {
    const struct {
        const char* output;
        int32_t nday, dropped, ibreak;
        int32_t first;  // day number of row 1
        int32_t isnu;   // retained values per series: their rows are marked too
    } cases[] = {
        {"__013012", 1, 0, 0, day_number(2012, 1, 30), 0},   // 1 February 2012 is row 3
        {"__022816", 29, 0, 1, day_number(2016, 2, 28), 0},  // a leap day
        {"__122799", 31, 2, 5, day_number(1999, 12, 27) + 2 + 4, 0},
        {"__010412", 15, 0, 0, day_number(2012, 1, 4), 0},
        {"__010412", 5, 0, 0, day_number(2012, 1, 4), 24},  // more retained values than forecasts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::string name = "FIXED_DAY";
        name += std::to_string(c.nday / 10) + std::to_string(c.nday % 10);
        data_set(c.output, 80, 20, {{name, std::vector<double>(80, 7.0)}}, std::vector<double>(80, 1.0));
        NDROPD = c.dropped;
        CHOWRES.IBREAK = c.ibreak;
        DATSET.ISNU = c.isnu;
        const int32_t last = 100 + c.isnu;
        for (int32_t t = 81; t <= last + 1; ++t) DATVAL.X(t, 1) = 7.0;
        GENDAY2(1);
        int marked = 0;
        for (int32_t t = 1; t <= last; ++t) {
            const double want = day_of_month(c.first + t - 1) == c.nday ? 1.0 : 0.0;
            ASSERT_EQ(DATVAL.X(t, 1), want) << "row " << t;
            marked += want == 1.0;
        }
        EXPECT_GT(marked, 0);
        EXPECT_EQ(DATVAL.X(last + 1, 1), 7.0);  // beyond NOB + NF + ISNU nothing is written
    }
}

// GENDAY1 also refreshes every series' history from the values in file order; GENDAY2 writes
// only the input's own rows.
TEST_F(FixedDayTest, Genday1RefreshesTheHistoryGenday2DoesNot) {
    data_set("__010412", 30, 5, {{"OTHER", std::vector<double>(30, 3.0)}, {"FIXED_DAY05", std::vector<double>(30, 0.0)}},
             std::vector<double>(30, 1.0));
    DATVAL.X(4, 1) = -9.0;
    GENDAY2(2);
    EXPECT_EQ(DATVAL.X(4, 1), -9.0);
    EXPECT_EQ(DATVAL.X(2, 2), 1.0);  // 5 January 2012
    GENDAY1(2);
    EXPECT_EQ(DATVAL.X(4, 1), 3.0);
    EXPECT_EQ(DATVAL.X(2, 2), 1.0);
}

// Without a daily dated output nothing is written; a name without a day number marks no row
// and the run log says so.
TEST_F(FixedDayTest, IndicatorNeedsADatedDailyOutputAndADayNumber) {
    const struct {
        const char* output;
        int32_t iperd;
        const char* input;
        double row2;
    } cases[] = {
        {"DAYSALES", 7, "FIXED_DAY05", 8.0},
        {"__010412", 12, "FIXED_DAY05", 8.0},
        {"__023012", 7, "FIXED_DAY05", 8.0},  // 30 February: no date
        {"__010412", 7, "FIXED_DAYXX", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.input);
        data_set(c.output, 10, 2, {{c.input, std::vector<double>(10, 8.0)}}, std::vector<double>(10, 1.0));
        DATSET.IPERD = c.iperd;
        GENDAY2(1);
        EXPECT_EQ(DATVAL.X(2, 1), c.row2);
    }
    io_close(17);
    EXPECT_EQ(count_of(read_file(file("QUORBEX.TXT")), "FIXED_DAY INPUT WITHOUT A DAY NUMBER"), 1);
}

// ---- The significance rule ----

// The rule reads the output's units from the data set: it starts from fresh records (none
// loaded: data near 100), whatever test ran before it in the same process.
class FixedDayRule : public testing::EngineTest {};

TEST_F(FixedDayRule, KeptOnlyAboveOnePointFiveWithAStandardError) {
    const struct {
        double b, s, t;
        bool kept;
    } cases[] = {
        {3.0, 2.0, 1.5, false},  // 1.5 itself is rejected
        {-3.1, 2.0, 1.55, true}, {0.3, 0.2, 1.5, false}, {1.0, 0.5, 2.0, true},
        {5.0, 9.9e-7, 0.0, false},  // no standard error to judge by
        {5.0, -1e-6, 5e6, true},    {0.0, 1.0, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(fixed_day_t(c.b, c.s), c.t) << c.b << " " << c.s;
        EXPECT_EQ(fixed_day_kept(fixed_day_t(c.b, c.s)), c.kept) << c.b << " " << c.s;
    }
}

// ---- The search ----

// Fixture D with its month and position inputs prepared: the days kept are those of R's
// emulation (make_fixture_d.R: lm on the constant, the calendar inputs, the days kept so far
// and candidate c; kept when |b / s| > 1.5, s with sigma^2 = SS / n), each with its retained
// values; the output stays last and the trials' page is gone.
TEST_F(FixedDayTest, SearchOnFixtureDKeepsTheDaysOfTheEmulation) {
    std::vector<std::string> cols_names;
    std::vector<std::vector<double>> cols;
    fixture_d(cols_names, cols);
    ASSERT_EQ(cols.size(), 18u);
    ASSERT_EQ(cols[0].size(), 420u);
    std::vector<std::pair<std::string, std::vector<double>>> inputs;
    for (std::size_t j = 1; j < cols.size(); ++j) inputs.push_back({cols_names[j], cols[j]});
    data_set("__010412", 420, 14, inputs, cols[0]);
    DATSET.ISNU = 2;
    std::string ret;
    for (int32_t k = 1; k <= 18; ++k) ret += std::to_string(k) + ".5\n" + std::to_string(k) + ".25\n";
    write_file(file("DATARET.123"), ret);
    RUNCTL.IEST2 = 3;

    GENDAY();
    ASSERT_EQ(IER, 0);

    std::vector<std::string> want(cols_names.begin() + 1, cols_names.end());
    for (const char* day : {"FIXED_DAY15", "FIXED_DAY16", "FIXED_DAY23", "FIXED_DAY26", "FIXED_DAY29"})
        want.push_back(day);
    want.push_back("__010412");
    EXPECT_EQ(names(), want);
    for (int32_t k = 18; k <= 22; ++k) {
        EXPECT_EQ(DATSET.ITYPE(k), 1);
        EXPECT_EQ(SERNAM2(k), DATSET.SERNAM(k));
    }
    EXPECT_EQ(DATSET.ITYPE(23), 0);
    EXPECT_EQ(DATSET.ITYPE(0), 22);
    EXPECT_EQ(RUNCTL.IEST2, 3);  // the sample's group count is not the search's to change
    // The output's history stands in the last column, in the data matrix and in file order.
    EXPECT_EQ(DATVAL.X(17, 23), cols[0][16]);
    EXPECT_EQ(DATVAL.XRAW(22 * 420 + 17), cols[0][16]);
    // The final estimation: R's lm on the calendar inputs and the kept days (the script's last
    // lines); the 15th carries the +8 put into the data.
    const double coef[] = {8.0207468241, -0.6325840358, -0.5940143677, -0.4451233124, -0.4175867877};
    for (int32_t k = 18; k <= 22; ++k) EXPECT_NEAR(IMMODEL.IM_PAR(1, k), coef[k - 18], 1e-6) << k;
    EXPECT_FALSE(std::filesystem::exists(file("TESTDAY.HTM")));
    // The estimation reports went to the trials' page; the report unit is the report's again.
    EXPECT_EQ(RPTPAGE.IREPU, 14);
    io_close(14);
    EXPECT_EQ(read_file(file("DETAILS.HTM")), "");

    // Rows 421 and 422 are 27 and 28 February 2013: no kept day marks them.
    std::vector<std::string> lines = file_lines(file("DATARET.123"));
    ASSERT_EQ(lines.size(), 2u * 23u);
    EXPECT_EQ(lines[2 * 16], "17.5");
    for (std::size_t r = 2 * 17; r < 2 * 22; ++r) EXPECT_EQ(std::stod(lines[r]), 0.0) << r;
    EXPECT_EQ(lines[2 * 22], "18.5");
    EXPECT_EQ(lines[2 * 22 + 1], "18.25");
}

// The series count limits the trials: a trial starts with at most 145 series (an untried or
// rejected candidate never stays behind); with 146 no trial runs. In debug mode the page stays,
// and a candidate without a standard error reads " CANT COMPUTE ".
TEST_F(FixedDayTest, SeriesCountLimitsTheTrials) {
    for (int32_t series : {145, 146}) {
        SCOPED_TRACE(series);
        io_close_all();
        SetUp();
        IDEBUG = 1;
        RUNCTL.MAXIT = 0;  // no estimation: every candidate is without a standard error
        const int32_t nob = 200;
        std::vector<std::pair<std::string, std::vector<double>>> inputs;
        for (int32_t k = 1; k < series; ++k) {
            std::vector<double> v(nob, 0.0);
            v[static_cast<std::size_t>(k)] = 1.0;
            inputs.push_back({"I~P" + std::to_string(k), v});
        }
        data_set("__010412", nob, 10, inputs, std::vector<double>(nob, 5.0));
        GENDAY();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, series);
        EXPECT_EQ(DATSET.SERNAM(series).trim(), "__010412");
        EXPECT_EQ(DATSET.ITYPE(series), 0);
        io_close_all();
        const std::string page = read_file(file("TESTDAY.HTM"));
        EXPECT_EQ(count_of(page, " EVALUATING THE GENDAY "), series == 145 ? 1 : 0);
        EXPECT_EQ(count_of(page, " CANT COMPUTE "), series == 145 ? 1 : 0);
        EXPECT_EQ(count_of(page, " FIXED_DAY01"), series == 145 ? 1 : 0);
        std::filesystem::remove(file("TESTDAY.HTM"));
    }
}

// The roads without a search: a start year above 50 (the 2051s on, and the 1990s) still gets
// its retained values rewritten; without retained values per series (ISNU 0) the file is left
// as it is; the rolling switch, the no-fixed-day switch and an undated output leave everything.
TEST_F(FixedDayTest, RoadsWithoutASearch) {
    const struct {
        const char* output;
        int32_t isnu, sw;
        bool rewritten;
    } cases[] = {
        {"__010455", 2, 0, true},
        {"__010495", 2, 0, true},
        {"__010412", 0, 0, false},  // the search runs; nothing to divide the file by
        {"__010412", 2, 128, false},
        {"__010412", 2, 36, false},
        {"DAYSALES", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + std::to_string(c.sw));
        io_close_all();
        SetUp();
        RUNCTL.MAXIT = 0;
        data_set(c.output, 40, 4, {{"X1", std::vector<double>(40, 2.0)}}, std::vector<double>(40, 5.0));
        DATSET.ISNU = c.isnu;
        if (c.sw) ITRIGGER(c.sw) = 1;
        const std::string ret = "1\n2\n3.0E+00\n4\n5\n";  // one record too many: dropped
        write_file(file("DATARET.123"), ret);
        std::filesystem::remove(file("SESAME.TXT"));
        GENDAY();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, 2);
        EXPECT_EQ(read_file(file("DATARET.123")), c.rewritten ? "1\n2\n3.0E+00\n4\n" : ret);
        EXPECT_FALSE(std::filesystem::exists(file("TESTDAY.HTM")));
        EXPECT_EQ(count_of(read_file(file("SESAME.TXT")), "TESTDAY.HTM") > 0, c.sw != 128) << "opened";
    }
}

// A retained-values file without a block for every series stops the run with 2409 and is left
// as it was.
TEST_F(FixedDayTest, ShortRetainedValuesStopTheRun) {
    RUNCTL.MAXIT = 0;
    data_set("__010455", 40, 4, {{"X1", std::vector<double>(40, 2.0)}}, std::vector<double>(40, 5.0));
    DATSET.ISNU = 2;
    write_file(file("DATARET.123"), "1\n2\n3\n");
    GENDAY();
    EXPECT_EQ(IER, 2409);
    EXPECT_EQ(read_file(file("DATARET.123")), "1\n2\n3\n");
}

}  // namespace
}  // namespace qbx
