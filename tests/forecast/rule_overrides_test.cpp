// Rule-based overrides of daily forecasts: each strategy on a prepared data set, the horizon
// and history bounds of the rules, the switch that turns them off, and the final listing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "forecast/rule_overrides.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;

constexpr int32_t NF = 14;

// A value of the output that no other row repeats, so that no rule fires by accident.
double noise(int32_t t) { return 100.0 + 0.37 * t + 3.0 * std::sin(1.3 * t); }

class RuleTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::remove(file("QUORBEX.TXT"));
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    }
    // Daily data: the inputs NAMES (lag-0 coefficient each), then the output, NOB observations
    // of noise and NF forecasts of 500 + p with limits 400 + p and 600 + p.
    void data(const std::vector<std::string>& names, int32_t nob) {
        DatsetRecord& d = DATSET;
        d.NSERIE = static_cast<int32_t>(names.size()) + 1;
        d.NOB = nob;
        d.NF = NF;
        d.IPERD = 7;
        for (size_t k = 0; k < names.size(); ++k) {
            d.SERNAM(k + 1) = names[k];
            IMMODEL.IM_NF(2, k + 1) = 1;
            IMMODEL.IM_NPF(1, k + 1) = 1;
            IMMODEL.IM_LAG(1, k + 1) = 0;
        }
        d.SERNAM(d.NSERIE) = "SALES";
        for (int32_t k = 1; k <= d.NSERIE; ++k) IMMODEL.IM_PWR(k, 1) = 1.0;
        for (int32_t t = 1; t <= nob; ++t) y(t, noise(t));
        for (int32_t p = 1; p <= NF; ++p) DATVAL.X(nob + p, d.NSERIE) = 500.0 + p;
        low_.assign(NF, 0.0);
        upp_.assign(NF, 0.0);
        for (int32_t p = 1; p <= NF; ++p) {
            low_[p - 1] = 400.0 + p;
            upp_[p - 1] = 600.0 + p;
        }
        fixed_.assign(NF, -1);
    }
    // Sets the output's history value at row t, in X and in the raw copy.
    static void y(int32_t t, double v) {
        const DatsetRecord& d = DATSET;
        DATVAL.X(t, d.NSERIE) = v;
        DATVAL.XRAW(static_cast<long>(d.NSERIE - 1) * d.NOB + t) = v;
    }
    // Input k is 1 at the given rows.
    static void ones(int32_t k, const std::vector<int32_t>& rows) {
        for (int32_t t : rows) DATVAL.X(t, k) = 1.0;
    }
    void run() {
        RULE(FVec<double>(upp_.data(), NF), FVec<double>(low_.data(), NF), FVec<int32_t>(fixed_.data(), NF));
        io_close(UNITS.LOGU);
    }
    double fc(int32_t p) const { return DATVAL.X(DATSET.NOB + p, DATSET.NSERIE); }
    // Period p is fixed at v: forecast and both limits, and the flag handed back.
    void expect_fixed(int32_t p, double v) const {
        SCOPED_TRACE("period " + std::to_string(p));
        EXPECT_NEAR(fc(p), v, 1e-12);
        EXPECT_EQ(low_[p - 1], fc(p));
        EXPECT_EQ(upp_[p - 1], fc(p));
        EXPECT_EQ(fixed_[p - 1], 1);
    }
    void expect_untouched(int32_t p) const {
        SCOPED_TRACE("period " + std::to_string(p));
        EXPECT_EQ(fc(p), 500.0 + p);
        EXPECT_EQ(low_[p - 1], 400.0 + p);
        EXPECT_EQ(upp_[p - 1], 600.0 + p);
        EXPECT_EQ(fixed_[p - 1], 0);
    }
    // The listing after " FORECAST RESET VIA RULE ": per period its code, checking that it has
    // exactly NF lines of row, flag, code and value.
    std::vector<int> codes() const {
        const auto lines = file_lines(file("QUORBEX.TXT"));
        size_t at = 0;
        while (at < lines.size() && lines[at] != " FORECAST RESET VIA RULE ") ++at;
        EXPECT_EQ(lines.size() - at, static_cast<size_t>(NF) + 1);
        std::vector<int> out;
        for (size_t i = at + 1; i < lines.size(); ++i) {
            std::istringstream s(lines[i]);
            int row = 0, flag = 0, code = 0;
            double v = 0.0;
            s >> row >> flag >> code >> v;
            const int32_t p = static_cast<int32_t>(out.size()) + 1;
            EXPECT_EQ(row, DATSET.NOB + p);
            EXPECT_EQ(flag, code != 0 ? 1 : 0);
            EXPECT_NEAR(v, fc(p), 1e-6 * std::max(1.0, std::fabs(v)));
            out.push_back(code);
        }
        return out;
    }
    std::string log() const { return testing::read_file(file("QUORBEX.TXT")); }
    std::vector<double> low_, upp_;
    std::vector<int32_t> fixed_;
};

TEST_F(RuleTest, SwitchTurnsEverythingOff) {
    data({"PROMO"}, 70);
    for (int32_t t = 7; t <= 70; t += 7) y(t, 0.0);
    ITRIGGER(SW_NORULE) = 1;
    run();
    for (int32_t p = 1; p <= NF; ++p) EXPECT_EQ(fc(p), 500.0 + p);
    EXPECT_EQ(low_[0], 401.0);
    EXPECT_EQ(fixed_[0], -1);
    EXPECT_EQ(log(), "");
}

TEST_F(RuleTest, NoRuleFiresOnIrregularHistory) {
    data({"PROMO"}, 70);
    run();
    for (int32_t p = 1; p <= NF; ++p) expect_untouched(p);
    EXPECT_EQ(codes(), std::vector<int>(NF, 0));
    // The weekday rule logs, for each weekday, the index in the raw copy (the input's 70
    // values come first) of the first value that differs, and the weekday, in fields that
    // leave the text whole.
    const std::string text = log();
    for (const char* line : {" STRATEGY 7 FAILED STARTING FROM PERIOD 0078 WEEKDAY 0001\n",
                             " STRATEGY 7 FAILED STARTING FROM PERIOD 0084 WEEKDAY 0007\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(RuleTest, CyclePositionWithTheSameValueEverywhere) {
    // 49 observations: too few for the raw weekday rule, so only the cycle rule acts.
    data({"PROMO"}, 49);
    for (int32_t t = 3; t <= 49; t += 7) y(t, 0.0);
    run();
    std::vector<int> want(NF, 0);
    for (int32_t p = 1; p <= NF; ++p) {
        if ((49 + p) % 7 == 3) {
            expect_fixed(p, 0.0);
            want[p - 1] = 4;
        } else {
            expect_untouched(p);
        }
    }
    EXPECT_EQ(codes(), want);
}

TEST_F(RuleTest, RawWeekdayOverFirstWeeksOnly) {
    // The weekday rule compares the weeks 0..NOB/7-4: with 56 observations weeks 0 to 5; the
    // last three weeks (here one of them differs) are not compared, so the cycle rule fails
    // and the weekday rule acts. 55 observations are too few.
    struct Case {
        int32_t nob;
        bool fires;
    };
    for (const Case c : {Case{55, false}, Case{56, true}, Case{70, true}}) {
        SCOPED_TRACE(c.nob);
        SetUp();
        data({"PROMO"}, c.nob);
        for (int32_t t = 7; t <= c.nob; t += 7) y(t, 0.0);
        y((c.nob / 7) * 7, 9.0);  // the last week of the history differs
        run();
        std::vector<int> want(NF, 0);
        for (int32_t p = 1; p <= NF; ++p) {
            if ((c.nob + p) % 7 == 0 && c.fires) {
                expect_fixed(p, 0.0);
                want[p - 1] = 6;
            } else {
                expect_untouched(p);
            }
        }
        EXPECT_EQ(codes(), want);
        if (c.fires) {
            EXPECT_NE(log().find("(4) MODIFIED FORECAST FOR XXXX DUE TO SEASONALITY"), std::string::npos);
        }
    }
}

TEST_F(RuleTest, WeekdayValueOfATransformedOutputIsWrittenOnTheForecastsScale) {
    // Under a log transform the forecasts are still on the log scale when the rules run: a raw
    // weekday value of 20 becomes ln 20 there (and 20 again when the forecasts come back).
    data({"PROMO"}, 70);
    IMMODEL.IM_PWR(2, 1) = 0.0;
    for (int32_t t = 7; t <= 70; t += 7) {
        DATVAL.XRAW(70 + t) = 20.0;
        DATVAL.X(t, 2) = std::log(20.0) + (t > 49 ? 0.5 : 0.0);  // the cycle rule fails
    }
    run();
    for (int32_t p = 1; p <= NF; ++p)
        if ((70 + p) % 7 == 0) expect_fixed(p, std::log(20.0));
}

TEST_F(RuleTest, EventValueFixesFutureOccurrences) {
    // One past occurrence at row 10 with the output 50 there; future occurrences at NOB+3 and
    // NOB+9 get 50. A first series "INTERVAL" (intermittent demand) takes no event rule.
    for (const char* first : {"PROMO", "INTERVAL"}) {
        SCOPED_TRACE(first);
        SetUp();
        data({first}, 70);
        ones(1, {10, 73, 79});
        y(10, 50.0);
        run();
        const bool fires = std::string(first) == "PROMO";
        std::vector<int> want(NF, 0);
        for (int32_t p = 1; p <= NF; ++p) {
            if ((p == 3 || p == 9) && fires) {
                expect_fixed(p, 50.0);
                want[p - 1] = 2;
            } else {
                expect_untouched(p);
            }
        }
        EXPECT_EQ(codes(), want);
        if (fires) {
            EXPECT_NE(log().find("(1) MODIFIED FORECAST FOR 0073 DUE TO SERIES   1        0 PROMO"), std::string::npos);
        }
    }
}

TEST_F(RuleTest, EventValuesComeFromTheHistoryOnly) {
    // Coefficient lags 0 and 1: offset 2 reads the output one row after each occurrence. The
    // occurrence at row NOB would read the forecast of NOB+1 (523 here): not a past value, so
    // only row 10 counts and its next value 7 fixes the row after the future occurrence.
    // The log line of that offset names the coefficient lag 1.
    data({"PROMO"}, 70);
    IMMODEL.IM_NPF(1, 1) = 2;
    IMMODEL.IM_LAG(2, 1) = 1;
    ones(1, {10, 70, 75});
    y(11, 7.0);
    DATVAL.X(71, 2) = 523.0;
    run();
    expect_fixed(6, 7.0);
    expect_untouched(5);  // offset 1: the values at rows 10 and 70 differ
    EXPECT_NE(log().find("(1) MODIFIED FORECAST FOR 0076 DUE TO SERIES   1        1 PROMO"), std::string::npos);
}

TEST_F(RuleTest, InterventionInputsAreListedButNeverSources) {
    data({"I~P00010SALES"}, 70);
    ones(1, {10, 73});
    y(10, 50.0);
    run();
    for (int32_t p = 1; p <= NF; ++p) expect_untouched(p);
    EXPECT_NE(log().find("I~P00010SALES"), std::string::npos);
}

TEST_F(RuleTest, JointEventOnAWeekday) {
    // A partner on the weekday of "FIXED_EFF_N10107" (rows 1, 8, 15, ...) that met 30 at two
    // joint occurrences fixes its future joint occurrence (NOB+8); the partner on another
    // weekday (rows 5, 16, 72) meets other values, so the event rule fails. A seasonal pulse
    // is scanned from its own period (22 here), so an earlier joint row does not count; a
    // level shift never gives an override.
    struct Case {
        const char* partner;
        std::vector<int32_t> joint;
        bool fires;
    };
    const Case cases[] = {
        {"PROMO", {22, 36}, true},
        {"PROMO", {22}, false},
        {"PROMO", {15, 22, 36}, false},
        {"I~S00022SALES", {15, 22, 36}, true},
        {"I~L00022SALES", {22, 36}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.partner) + " " + std::to_string(c.joint.size()));
        SetUp();
        data({"FIXED_EFF_N10107", c.partner}, 70);
        for (int32_t t = 1; t <= 84; t += 7) DATVAL.X(t, 1) = 1.0;
        ones(2, {5, 16, 72, 78});
        ones(2, c.joint);
        y(22, 30.0);
        y(36, 30.0);
        run();
        std::vector<int> want(NF, 0);
        for (int32_t p = 1; p <= NF; ++p) {
            if (p == 8 && c.fires) {
                expect_fixed(p, 30.0);
                want[p - 1] = 5;
            } else {
                expect_untouched(p);
            }
        }
        EXPECT_EQ(codes(), want);
    }
}

TEST_F(RuleTest, HolidayMeanLevel) {
    // Past holiday values: none more than a tenth above the running mean gives the mean to
    // the future occurrence; a holiday whose next occurrence would be read from a forecast
    // row counts only its past rows.
    struct Case {
        const char* what;
        std::vector<double> past;
        bool fires;
        double level;
    };
    const Case cases[] = {
        {"10, 10, 11 pass", {10, 10, 11}, true, 31.0 / 3.0},
        {"10, 10, 20 fail", {10, 10, 20}, false, 0.0},
        {"a value far below never fails", {10, 10, 1}, true, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        data({"M_CHRISTMAS"}, 70);
        IMMODEL.IM_LEAD(1) = 1;  // the effect falls one day after the input's row
        const int32_t rows[] = {9, 29, 49};
        for (size_t i = 0; i < 3; ++i) {
            DATVAL.X(rows[i], 1) = 1.0;
            y(rows[i] + 1, c.past[i]);
        }
        DATVAL.X(70, 1) = 1.0;    // its output row 71 is a forecast, not a past value
        DATVAL.X(75, 1) = 1.0;    // a future holiday: target NOB+6
        run();
        if (c.fires)
            expect_fixed(6, c.level);
        else
            expect_untouched(6);
        // Only future rows of the input are scanned for targets: the occurrence at NOB,
        // whose effect falls on NOB+1, sets nothing.
        expect_untouched(1);
    }
}

}  // namespace
}  // namespace qbx
