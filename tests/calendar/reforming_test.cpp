// The re-forming of calendar and intervention inputs over the forecast rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/generated_inputs.h"
#include "calendar/reforming.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/future_values.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/saved_columns.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "search/seasonal_dummy_search.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

int32_t day_before(int32_t m, int32_t d, int32_t y) {
    int32_t n = 0;
    FINDSE(n, m, d, y);
    return n - 1;
}

std::string rtrim_copy(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

std::vector<int32_t> marked(int32_t k, int32_t last) {
    std::vector<int32_t> rows;
    for (int32_t t = 1; t <= last; ++t)
        if (DATVAL.X(t, k) != 0.0) rows.push_back(t);
    return rows;
}

// The end-of-month input marks the last Friday of a month ending on a Friday, Saturday or
// Sunday. Reference (R): for days d, a row i whose next day is the 1st marks row i - 1
// (next day a Sunday), i - 2 (a Monday) or i (a Saturday):
//   from 27 April 2015, 40 rows: row 33 (29 May; 31 May is a Sunday, 30 April a Thursday);
//   from 31 January 2015: row 28 (27 February); 31 January itself, a Saturday, would mark
//   row 0, which does not exist.
class EndOfMonthTest : public testing::EngineTest {};

TEST_F(EndOfMonthTest, LastFridaysOfLongWeekendMonths) {
    end_of_month_rows(1, 40, day_before(4, 27, 2015));
    EXPECT_EQ(marked(1, 40), (std::vector<int32_t>{33}));
    for (int32_t t = 1; t <= 40; ++t) DATVAL.X(t, 1) = 7.0;
    end_of_month_rows(1, 40, day_before(1, 31, 2015));
    EXPECT_EQ(marked(1, 40), (std::vector<int32_t>{28}));
}

class ReformingTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
};

// With future values: the intervention's forecast rows follow its name, the end-of-month
// input is re-formed over history and forecasts, a dummy keeps the rows the file holds (those
// it was built with), and the file is rewritten with every typed input's forecast rows.
TEST_F(ReformingTest, ForecastRowsFollowTheNames) {
    DatsetRecord& d = DATSET;
    d.NOB = 10;
    d.NF = 30;
    d.IWNU = 30;
    d.IPERD = 7;
    d.NSERIE = 4;
    d.ITYPE(0) = 3;
    d.ISERNO(0) = 4;
    const char* names[] = {"I~L00008", "FIXED_EFF_EOM", "FIXED_EFF_N10107", "__042715"};
    for (int32_t k = 1; k <= 4; ++k) {
        d.SERNAM(k) = names[k - 1];
        d.ITYPE(k) = k == 4 ? 0 : 1;
        d.ISERNO(k) = k;
        for (int32_t t = 1; t <= 10; ++t) DATVAL.X(t, k) = k == 4 ? 50.0 + t : 0.0;
    }
    generate_rows(1, 1, 10);
    generate_rows(3, 1, 10);
    IDAY0 = day_before(4, 27, 2015);
    std::string you;
    for (int32_t k = 1; k <= 3; ++k) {
        you += std::string(names[k - 1]) + "\n";
        // The dummy's block as built: position t mod 7 = 1; the others hold stale values.
        for (int32_t t = 11; t <= 40; ++t) you += k == 3 ? (t % 7 == 1 ? "1.0\n" : "0.0\n") : "9.0\n";
    }
    write_file(file("DATAYOU.123"), you);
    int32_t iu = 0;
    ASSERT_TRUE(open_pooled(iu, "DATAYOU.123"));
    RECONB(iu, 30);
    ASSERT_EQ(IER, 0);
    FILECLOSE(iu, 0);

    EXPECT_EQ(marked(1, 40).size(), 33u);  // rows 8..40
    EXPECT_EQ(marked(1, 40).front(), 8);
    EXPECT_EQ(marked(2, 40), (std::vector<int32_t>{33}));
    const GeneratedRule dummy = generated_rule(3);
    for (int32_t t = 1; t <= 40; ++t) ASSERT_EQ(DATVAL.X(t, 3), generated_value(dummy, t)) << t;
    for (int32_t t = 1; t <= 10; ++t) EXPECT_EQ(DATVAL.X(t, 4), 50.0 + t);

    const std::vector<std::string> rec = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(rec.size(), 3u * 31u);
    EXPECT_EQ(rec[0].substr(0, 8), "I~L00008");
    EXPECT_DOUBLE_EQ(std::stod(rec[1]), 1.0);
    EXPECT_EQ(rec[31].substr(0, 13), "FIXED_EFF_EOM");
    EXPECT_DOUBLE_EQ(std::stod(rec[31 + 23]), 1.0);  // row 33
    EXPECT_DOUBLE_EQ(std::stod(rec[31 + 22]), 0.0);
}

// The forecast stage re-forms the generated inputs on the future-values unit and the forecasting
// engine then reads the supplied inputs' blocks from that same unit: the second reader finds
// every block (the supplied input after the generated one, and one before it), keeps the rows
// beyond the horizon, and takes the values as the re-forming wrote them.
TEST_F(ReformingTest, ForecastReaderFindsTheBlocksAfterTheReforming) {
    DatsetRecord& d = DATSET;
    d.NOB = 10;
    d.NF = 4;
    d.IWNU = 4;
    d.ISNU = 6;  // two rows beyond the horizon
    d.IPERD = 12;
    d.NSERIE = 4;
    d.ITYPE(0) = 3;
    d.ISERNO(0) = 4;
    FUTVAL.IWNU0 = 4;
    const char* names[] = {"PRICE", "I~L00008", "COST", "SALES"};
    for (int32_t k = 1; k <= 4; ++k) {
        d.SERNAM(k) = names[k - 1];
        d.ITYPE(k) = k == 4 ? 0 : 1;
        d.ISERNO(k) = k;
        for (int32_t t = 1; t <= 10; ++t) DATVAL.X(t, k) = k == 2 ? (t >= 8 ? 1.0 : 0.0) : 10.0 * k + t;
    }
    for (int32_t t = 1; t <= 10; ++t) DATVAL.YWORK(t) = DATVAL.X(t, 4);
    std::string you;
    for (int32_t k = 1; k <= 3; ++k) {
        you += std::string(names[k - 1]) + "\n";
        for (int32_t i = 1; i <= 6; ++i) you += std::to_string(100 * k + i) + ".0\n";
    }
    write_file(file("DATAYOU.123"), you);
    int32_t iu = 0;
    ASSERT_TRUE(open_pooled(iu, "DATAYOU.123"));
    RECONB(iu, 4);
    ASSERT_EQ(IER, 0);
    for (int32_t k : {1, 3})
        for (int32_t t = 11; t <= 16; ++t) DATVAL.X(t, k) = 0.0;
    FUTVAL.NEXTRA = 2;
    GETWU9(iu);
    FILECLOSE(iu, 0);
    EXPECT_EQ(FUTVAL.NEXTRA, 2);
    for (int32_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DATVAL.X(10 + i, 1), 100.0 + i);
        EXPECT_EQ(DATVAL.X(10 + i, 3), 300.0 + i);
        EXPECT_EQ(DATVAL.X(10 + i, 2), 1.0);
    }
}

// A stored model's inputs over 100 observations of quarterly data and 10 forecasts: the
// interventions and dummies are made from their names whatever the columns held, the other
// inputs come from the saved copy moved by their leads, and "DATAYOU.123" is written anew with
// the fixed effects' forecast rows only.
TEST_F(ReformingTest, AStoredModelsInputsAreMadeAgain) {
    DatsetRecord& d = DATSET;
    d.NOB = 100;
    d.NF = 10;
    d.IPERD = 4;
    d.IYEAR0 = 1990;
    d.IPER0 = 1;
    const std::vector<std::string> names = {"PROMO",        "I~L00095",         "I~S00003",
                                            "I~X00005",     "FIXED_EFF_N10307", "FIXED_EFF_N20552",
                                            "FIXED_EFF_EOM", "FIXED_EFF_N50303", "MONTH_EFF03",
                                            "SALES"};
    d.NSERIE = static_cast<int32_t>(names.size());
    d.ITYPE(0) = d.NSERIE - 1;
    // PROMO in small units, with more digits than ten decimals hold.
    const auto promo = [](int32_t t) { return (1000.0 + t) * 1.234567e-9; };
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        d.SERNAM(k) = names[static_cast<std::size_t>(k - 1)];
        d.ITYPE(k) = k == d.NSERIE ? 0 : 3;
        for (int32_t t = 1; t <= 110; ++t) {
            DATVAL.X(t, k) = -1.0;
            XSAVE(t, k) = k == 1 ? promo(t) : 1000.0 * k + t;
        }
    }
    for (int32_t t = 1; t <= 110; ++t) XSAVE(t, 9) = t >= 20 && t <= 40 ? 1.0 : 0.0;
    for (int32_t t = 1; t <= 100; ++t) DATVAL.YWORK(t) = 200.0 + t;
    IMMODEL.IM_LEAD(1) = 2;
    // The host's block, longer than what is written in its place.
    std::string host = "PROMO\n";
    for (int32_t i = 0; i < 40; ++i) host += "1.0\n";
    write_file(file("DATAYOU.123"), host);
    RECONA(10);
    ASSERT_EQ(IER, 0);

    // The history as read back from "FAST.DAT", the forecast rows as the columns hold them.
    for (int32_t t = 1; t <= 110; ++t) {
        SCOPED_TRACE(t);
        // A lead of 2: the saved row t + 2, the last saved row repeated.
        EXPECT_EQ(DATVAL.X(t, 1), promo(std::min(t + 2, 110)));
        EXPECT_EQ(DATVAL.X(t, 2), t >= 95 ? 1.0 : 0.0);
        EXPECT_EQ(DATVAL.X(t, 3), t % 4 == 3 ? 1.0 : 0.0);
        // No kind letter X: an ordinary input.
        EXPECT_EQ(DATVAL.X(t, 4), 4000.0 + t);
        EXPECT_EQ(DATVAL.X(t, 5), t % 7 == 3 ? 1.0 : 0.0);
        // Runs of 7 rows from row 29, every 52 x 7 rows.
        EXPECT_EQ(DATVAL.X(t, 6), t >= 29 && t <= 35 ? 1.0 : 0.0);
        EXPECT_EQ(DATVAL.X(t, 7), 7000.0 + t);
        // The month effect (a later slot) times the day-position dummy 3.
        EXPECT_EQ(DATVAL.X(t, 8), t == 24 || t == 31 || t == 38 ? 1.0 : 0.0);
        if (t <= 100) {
            EXPECT_EQ(DATVAL.X(t, 10), 200.0 + t);
        }
    }
    EXPECT_EQ(d.NSERIE, 10);
    const int32_t types[] = {3, 1, 1, 1, 1, 1, 3, 1, 3};
    for (int32_t k = 1; k <= 9; ++k) EXPECT_EQ(d.ITYPE(k), types[k - 1]) << k;
    EXPECT_EQ(DATVAL.XRAW(9 * 100 + 1), 201.0);
    io_close(UNITS.LOGU);
    bool logged = false;
    for (const std::string& l : file_lines(file("QUORBEX.TXT"))) logged = logged || l.find("I~X00005") != std::string::npos;
    EXPECT_TRUE(logged);

    // Every input's future values in the model's order (rows 101 to 110), the interventions'
    // aside: the host's PROMO, moved by its lead, beside the fixed effects and the month effect.
    const std::vector<std::string> rec = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(rec.size(), 6u * 11u);
    EXPECT_EQ(rtrim_copy(rec[0]), "PROMO");
    // Each future value as it was, to the last digit.
    for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(std::stod(rec[static_cast<std::size_t>(i)]), promo(std::min(100 + i + 2, 110)));
    EXPECT_EQ(rtrim_copy(rec[11]), "FIXED_EFF_N10307");
    EXPECT_DOUBLE_EQ(std::stod(rec[12]), 1.0);  // row 101: 101 mod 7 = 3
    EXPECT_DOUBLE_EQ(std::stod(rec[13]), 0.0);
    EXPECT_EQ(rtrim_copy(rec[22]), "FIXED_EFF_N20552");
    EXPECT_EQ(rtrim_copy(rec[33]), "FIXED_EFF_EOM");
    EXPECT_DOUBLE_EQ(std::stod(rec[43]), 7110.0);
    EXPECT_EQ(rtrim_copy(rec[44]), "FIXED_EFF_N50303");
    EXPECT_EQ(rtrim_copy(rec[55]), "MONTH_EFF03");
}

// Dummies built for daily data of two seasons are re-formed, over history and forecasts, to
// the values they were built with.
TEST_F(ReformingTest, ReformedDummiesEqualTheBuiltOnes) {
    DatsetRecord& d = DATSET;
    d.NOB = 400;
    d.NF = 14;
    d.IPERD = 7;
    d.IYEAR0 = 2012;
    d.IPER0 = 1;
    d.NSERIE = 1;
    d.ITYPE(0) = 0;
    d.SERNAM(1) = "__010412";
    for (int32_t t = 1; t <= 400; ++t) DATVAL.X(t, 1) = 100.0 + t % 13;
    RUNCTL.IFIXUP = 1;
    RUNCTL.IEST = 1;
    MAKD(1);
    ASSERT_EQ(IER, 0);
    SEASDUM.NSEAS = 2;
    SEASDUM.L1 = 52;
    SEASDUM.L2 = 7;
    THEXMAT();
    ASSERT_EQ(IER, 0);
    const int32_t ns = d.NSERIE;
    ASSERT_EQ(ns, 58);
    for (int32_t k = 1; k <= ns; ++k)
        for (int32_t t = 1; t <= 414; ++t) XSAVE(t, k) = DATVAL.X(t, k);
    for (int32_t k = 1; k < ns; ++k)
        for (int32_t t = 1; t <= 414; ++t) DATVAL.X(t, k) = 0.5;
    for (int32_t t = 1; t <= 400; ++t) DATVAL.YWORK(t) = DATVAL.X(t, ns);
    RECONA(14);
    ASSERT_EQ(IER, 0);
    for (int32_t k = 1; k < ns; ++k)
        for (int32_t t = 1; t <= 414; ++t) ASSERT_EQ(DATVAL.X(t, k), XSAVE(t, k)) << d.SERNAM(k).str() << " row " << t;
}

// The longest history with the longest horizon: a lead reads the saved rows up to the last
// forecast row, 10600, and repeats it.
TEST_F(ReformingTest, ALeadAtTheEndOfTheLongestHorizon) {
    DatsetRecord& d = DATSET;
    d.NOB = MAXNOB;
    d.NF = MAXNF;
    d.IPERD = 7;
    d.IYEAR0 = 1990;
    d.IPER0 = 1;
    d.NSERIE = 2;
    d.ITYPE(0) = 1;
    d.ITYPE(1) = 1;
    d.SERNAM(1) = "PROMO";
    d.SERNAM(2) = "SALES";
    IMMODEL.IM_LEAD(1) = 3;
    for (int32_t t = 1; t <= MAXROW; ++t) XSAVE(t, 1) = t;
    for (int32_t t = 1; t <= MAXNOB; ++t) DATVAL.YWORK(t) = 1.0;
    RECONA(MAXNF);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATVAL.X(1, 1), 4.0);
    EXPECT_EQ(DATVAL.X(MAXROW - 3, 1), static_cast<double>(MAXROW));
    EXPECT_EQ(DATVAL.X(MAXROW, 1), static_cast<double>(MAXROW));
    EXPECT_EQ(DATVAL.X(MAXROW - 4, 1), static_cast<double>(MAXROW - 1));
}

// Without fixed effects and without a future-values file, none is left behind.
TEST_F(ReformingTest, NoFixedEffectsLeaveNoFutureValuesFile) {
    DatsetRecord& d = DATSET;
    d.NOB = 20;
    d.IPERD = 12;
    d.IYEAR0 = 2000;
    d.IPER0 = 1;
    d.NSERIE = 2;
    d.ITYPE(0) = 1;
    d.SERNAM(1) = "I~P00004";
    d.SERNAM(2) = "SALES";
    for (int32_t t = 1; t <= 20; ++t) DATVAL.YWORK(t) = 5.0 + t;
    RECONA(6);
    ASSERT_EQ(IER, 0);
    EXPECT_FALSE(file_exists("DATAYOU.123"));
    EXPECT_EQ(marked(1, 26), (std::vector<int32_t>{4}));
}

}  // namespace
}  // namespace qbx
