// The results step PARAM on prepared records and result files in a fresh working directory:
// what the host finds in each output argument, with and without the result files of a pass,
// and what it finds when a result file is short or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/results_to_host.h"
#include "runtime/clock.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::HostCall;
using testing::write_file;

constexpr double kPreset = -999.999;

std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// One period of a forecast table: the point forecast and its two limits.
ForecastPeriod period(double point, double lower, double upper, bool limits = true) {
    ForecastPeriod p;
    p.point = point;
    p.lower = limits ? lower : 0.0;
    p.upper = limits ? upper : 0.0;
    p.limits = limits;
    return p;
}

// The call's final forecast table, as the table's writer leaves it for the results step.
void final_table(const std::vector<ForecastPeriod>& periods) {
    FCTABLE.FILE = FORECAST_FILE;
    FCTABLE.FINAL = true;
    FCTABLE.PERIODS = periods;
    for (std::size_t k = 0; k < periods.size(); ++k) FCTABLE.PERIODS[k].period = static_cast<int32_t>(k + 1);
}

// A final table of nf periods: point forecasts 1000 + i, limits i and 2000 + i.
void final_table(int nf) {
    std::vector<ForecastPeriod> periods;
    for (int i = 1; i <= nf; ++i) periods.push_back(period(1000 + i, i, 2000 + i));
    final_table(periods);
}

class ResultsToHost : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        h.bind(A);
        preset_host_outputs(A);
        std::fill(h.fit.begin(), h.fit.end(), 555.0);  // what a host's arrays may hold
        std::fill(h.residuals.begin(), h.residuals.end(), 555.0);
        std::fill(h.histdata.begin(), h.histdata.end(), 555.0);
        MODE = MODEIN = 2;
        RUNCTL.CLFORE = 95.0;
        CHOWRES.IBREAK = 1;
        data_set(1, 24, 6);
    }
    // NSERIE series of NOB monthly observations from January 2010, the output "SALES" last
    // with the values 100 + t, the inputs 10k + t, residuals 0; models without a power.
    void data_set(int nserie, int nob, int nf) {
        DATSET.NSERIE = nserie;
        DATSET.NOB = DATSET.NOBIMP = nob;
        DATSET.NF = nf;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2010;
        DATSET.IPER0 = 1;
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
        for (int k = 1; k <= nserie; ++k) {
            DATSET.SERNAM(k) = k == nserie ? std::string("SALES") : "IN" + std::to_string(k);
            DATSET.ISERNO(k) = k;
            IMMODEL.IM_PWR(k, 1) = 1.0;
            for (int t = 1; t <= nob; ++t) DATVAL.X(t, k) = k == nserie ? 100.0 + t : 10.0 * k + t;
        }
        DATSET.ISERNO(0) = nserie;
        DATSET.ITYPE(0) = nserie - 1;
        for (int t = 1; t <= nob; ++t) DATVAL.XRAW((nserie - 1) * nob + t) = 100.0 + t;
    }
    void run(int32_t code = 2) {
        IER = 0;
        PARAM(A, code);
        io_close_all();
    }
    int mp(int i) const { return h.modelp[i - 1]; }
    double F(int i) const { return h.forecasts[i - 1]; }
    std::string modline(int j, int len = 96) const { return std::string(h.modlines.data() + (j - 1) * 96, len); }

    HostCall h;
    HostArgsRecord A;
};

// Without any result file (modelling not run): no forecasts, no model, no equation; the data
// set as modelled, the fit equal to the actuals, no adjusted series; no forecast file appears.
TEST_F(ResultsToHost, NoResultFilesGiveTheEmptyState) {
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NF, 0);
    for (int i : {1, 2, 3, 4, 7, 8, 9}) EXPECT_EQ(mp(i), 0) << i;
    EXPECT_EQ(mp(5), 24);
    EXPECT_EQ(mp(6), 24);
    for (double f : h.forecasts) ASSERT_EQ(f, kPreset);
    EXPECT_EQ(h.dataprop[0], 1);
    EXPECT_EQ(h.dataprop[4], 24);
    for (int t = 1; t <= 24; ++t) {
        EXPECT_EQ(h.histdata[t - 1], 100.0 + t);
        EXPECT_EQ(h.fit[t - 1], 100.0 + t);
        EXPECT_EQ(h.residuals[t - 1], 0.0);
        EXPECT_EQ(h.adjusted[t - 1], -99999.0);
    }
    EXPECT_EQ(h.fit[24], 555.0);  // nothing beyond the count
    EXPECT_EQ(std::string(h.dataname.data(), 22), std::string("SALES\0", 6) + std::string(16, ' '));
    EXPECT_EQ(h.statistics[3], 0.0);
    EXPECT_EQ(h.statistics[4], 0.0);
    EXPECT_EQ(h.statistics[7], 95.0);
    EXPECT_FALSE(fs::exists(file("QB50PRO.123")));
}

// The final forecast table of NF = 5 periods, complete, short, with small values (the table's
// own, with or without PALUNEK.KVP), without limits, with a value that is not a number, or no
// final table at all (a forecast file the host would read as forecasts beside it).
TEST_F(ResultsToHost, ForecastTable) {
    std::vector<ForecastPeriod> full;
    for (int i = 1; i <= 5; ++i) full.push_back(period(200 + i, 190 + i, 210 + i));
    std::vector<ForecastPeriod> small{period(0.000004, -0.000004, 1.5)};
    for (int i = 2; i <= 5; ++i) small.push_back(period(7, 6, 8));
    std::vector<ForecastPeriod> no_limits;
    for (int i = 1; i <= 5; ++i) no_limits.push_back(period(i, 0, 0, false));
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<ForecastPeriod> periods;
        bool final, palunek;
        int32_t ier;
        int mp1, mp8;
        std::vector<double> expect;  // FORECASTS(1..16)
        double sum;
    } cases[] = {
        {"complete", full, true, false, 0, 5, 15,
         {201, 202, 203, 204, 205, 191, 192, 193, 194, 195, 211, 212, 213, 214, 215, kPreset}, 1015},
        {"3 of 5 periods", {full[0], full[1], full[2]}, true, false, 0, 0, 0,
         {201, 202, 203, 0, kPreset, 191, 192, 193, 0, kPreset, 211, 212, 213, 0, kPreset, kPreset}, 0},
        {"a value of 0.000004", small, true, false, 0, 5, 15,
         {0.000004, 7, 7, 7, 7, -0.000004, 6, 6, 6, 6, 1.5, 8, 8, 8, 8, kPreset}, 28.000004},
        {"a value of 0.000004 with PALUNEK.KVP", small, true, true, 0, 5, 15,
         {0.000004, 7, 7, 7, 7, -0.000004, 6, 6, 6, 6, 1.5, 8, 8, 8, 8, kPreset}, 28.000004},
        {"no limits", no_limits, true, false, 0, 5, 15, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kPreset}, 15},
        // The period with a value that is not a number keeps its presets; those before it are
        // handed over.
        {"an upper limit that is not a number", {period(1, 0, 2), period(2, 1, nan), period(3, 0, 2)}, true, false,
         2245, 0, 0,
         {1, kPreset, kPreset, kPreset, kPreset, 0, kPreset, kPreset, kPreset, kPreset, 2, kPreset, kPreset, kPreset, kPreset, kPreset},
         0},
        {"a point forecast that is not finite", {period(HUGE_VAL, 0, 2)}, true, false, 2245, 0, 0,
         std::vector<double>(16, kPreset), 0},
        // A table another run wrote elsewhere (a candidate's) is not the call's forecasts.
        {"no final table", full, false, false, 0, 0, 0, std::vector<double>(16, kPreset), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        data_set(1, 24, 5);
        ITRIGGER(SW_PALUNEK) = c.palunek ? 1 : 0;
        final_table(c.periods);
        FCTABLE.FINAL = c.final;
        if (!c.final) {
            std::string text = " SALES FORECASTS\n";
            for (int i = 1; i <= 5; ++i) {
                char row[96];
                std::snprintf(row, sizeof row, "%9d%25.3f%25.3f%25.3f\n", i, 200.0 + i, 190.0 + i, 210.0 + i);
                text += row;
            }
            write_file(file("QB50PRO.123"), text);
        }
        run();
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(mp(1), c.mp1);
        EXPECT_EQ(mp(8), c.mp8);
        for (int i = 1; i <= 16; ++i) EXPECT_NEAR(F(i), c.expect[i - 1], 1e-9) << i;
        EXPECT_NEAR(h.statistics[4], c.sum, 1e-9);
        if (c.ier != 0) {
            for (int i = 1; i <= 9; ++i) EXPECT_EQ(mp(i), 0) << i;
            EXPECT_EQ(h.fit[0], 555.0);  // nothing after the value that is not a number
        } else {
            EXPECT_EQ(h.dataprop[4], 24 + c.mp1);
        }
    }
}

// The host gets the table's small values as they are, in any units: a forecast of 0.001 after
// data near 1e6, as the host's comma-separated file shows it, and 4e-6 s after data near 100 s.
TEST_F(ResultsToHost, SmallValuesAreTheTables) {
    struct Case {
        double level;  // the output's values: level x (1 + t / 100)
        double point, lower, upper;
    } cases[] = {{1e6, 0.001, 0.0005, 0.0015}, {100.0, 4e-6, 1.5e-5, 7.0}, {1e-6, 4e-14, 1.5e-13, 7e-8},
                 {1e10, 4e2, 1.5e3, 7e8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetUp();
        data_set(1, 24, 1);
        for (int t = 1; t <= 24; ++t) DATVAL.X(t, 1) = c.level * (1.0 + t / 100.0);
        final_table({period(c.point, c.lower, c.upper)});
        run();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(F(1), c.point);
        EXPECT_EQ(F(2), c.lower);
        EXPECT_EQ(F(3), c.upper);
    }
}

// The host gets the final table's values at full precision, also beyond the forecast file's
// F25.3 fields (stars from 1e21), whatever the file holds: the file is the host's copy of the
// table and is not read back, so a file removed, damaged, showing other values or held open
// on another unit changes nothing.
TEST_F(ResultsToHost, TheForecastFileIsNotReadBack) {
    const std::vector<ForecastPeriod> periods{period(1.23456789e-5, 2.5e-5, 3.3333333e-5), period(1e22, 9e21, 1.1e22),
                                              period(7.123456789, 0, 0, false)};
    const std::vector<double> expect{1.23456789e-5, 1e22, 7.123456789, 2.5e-5, 9e21, 0, 3.3333333e-5, 1.1e22, 0};
    struct Case {
        const char* name;
        const char* text;  // nullptr: no forecast file
        bool held;
    } cases[] = {
        {"no forecast file", nullptr, false},
        {"a damaged file", " H\n        1      2.5x\n", false},
        {"a file of other values", " H\n        1        5.500        4.500        6.500\n", false},
        {"a file held on another unit", " H\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        data_set(1, 24, 3);
        final_table(periods);
        if (c.text != nullptr) write_file(file("QB50PRO.123"), c.text);
        if (c.held) {
            ASSERT_EQ(io_open(40, "QB50PRO.123"), IO_OK);
        }
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(mp(1), 3);
        for (int i = 1; i <= 9; ++i) EXPECT_EQ(F(i), expect[i - 1]) << i;
    }
}

// More forecasts than three blocks of FORECASTS hold: each block holds the first 200
// periods, MODELP(1) says 200 and MODELP(8) 600; the sum covers all periods.
TEST_F(ResultsToHost, LongHorizonIsCappedToTheArray) {
    data_set(1, 24, 250);
    double sum = 0;
    for (int i = 1; i <= 250; ++i) sum += 1000 + i;
    final_table(250);
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(mp(1), 200);
    EXPECT_EQ(mp(8), 600);
    EXPECT_EQ(h.dataprop[4], 24 + 250);  // HISTDATA blocks hold every period
    EXPECT_EQ(F(1), 1001);
    EXPECT_EQ(F(200), 1200);
    EXPECT_EQ(F(201), 1);
    EXPECT_EQ(F(400), 200);
    EXPECT_EQ(F(401), 2001);
    EXPECT_EQ(F(600), 2200);
    EXPECT_NEAR(h.statistics[4], sum, 1e-6);
}

// Under the rolling switch the host gets no forecasts, fit or counts of them.
TEST_F(ResultsToHost, RollingSwitch) {
    data_set(1, 24, 5);
    RSQOUT.R = 0.8;
    final_table(std::vector<ForecastPeriod>(5, period(10, 9, 11)));
    ITRIGGER(SW_ROLLING) = 1;
    run();
    for (int i : {1, 5, 6, 7, 8}) EXPECT_EQ(mp(i), 0) << i;
    EXPECT_EQ(h.statistics[0], 0.0);
    EXPECT_EQ(h.statistics[4], 0.0);
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(F(i), 0.0) << i;
    EXPECT_EQ(F(16), kPreset);
}

// The fitted values: from "FITTED.TXT" when the pass wrote it, otherwise actual less residual;
// a short or damaged file returns no fit while HISTDATA and DATAPROP(5) still describe the data.
TEST_F(ResultsToHost, FittedValues) {
    auto fitted = [](int rows, const std::string& bad) {
        std::string s;
        for (int t = 1; t <= rows; ++t) s += " " + num(90.0 + t) + " " + num(10.0 + t / 100.0) + "\n";
        return s + bad;
    };
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        std::string content;
        int mp5;
    } cases[] = {
        {"no file", nullptr, "", 24},
        {"complete file", "x", fitted(24, ""), 24},
        {"short file", "x", fitted(20, ""), 0},
        {"a record with one value", "x", fitted(20, " 5.0\n"), 0},
        {"a record that is not a number", "x", fitted(20, " 5.0 abc\n"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file("FITTED.TXT"));
        SetUp();
        for (int t = 1; t <= 24; ++t) YW(t) = 1.0;
        if (c.text) write_file(file("FITTED.TXT"), c.content);
        run();
        EXPECT_EQ(mp(5), c.mp5);
        EXPECT_EQ(mp(6), c.mp5);
        EXPECT_EQ(h.dataprop[4], 24);
        EXPECT_EQ(h.histdata[23], 124.0);
        if (c.mp5 == 0) continue;
        for (int t = 1; t <= 24; ++t) {
            if (c.text) {
                EXPECT_NEAR(h.fit[t - 1], 90.0 + t, 1e-9);
                EXPECT_NEAR(h.residuals[t - 1], 10.0 + t / 100.0, 1e-9);
            } else {
                EXPECT_EQ(h.fit[t - 1], 100.0 + t - 1.0);
                EXPECT_EQ(h.residuals[t - 1], 1.0);
            }
        }
    }
}

// The relative error of the fit in STATISTICS(4): the mean of |residual / actual| over the
// rows with a residual whose actuals are above 1.1e-5 in magnitude for data near 100 (1.1e-7
// of the output's scale): the same in any units.
TEST_F(ResultsToHost, RelativeErrorOfTheFit) {
    struct Case {
        const char* name;
        double actual, residual;
        double expect;
    } cases[] = {
        {"actuals of 100, residuals of 10", 100.0, 10.0, 0.1},
        {"actuals of 1e-5, residuals of 1e-6", 1e-5, 1e-6, 0.1},
        {"negative actuals", -50.0, 5.0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int t = 1; t <= 24; ++t) {
            DATVAL.X(t, 1) = c.actual;
            YW(t) = c.residual;
        }
        run();
        EXPECT_NEAR(h.statistics[3], c.expect, 1e-12);
    }
}

// Model lines, lite-model lines and equation lines into MODLINES and EQULINES: the counts, the
// record layouts, the NUL in character 80, and no more lite lines than MODLINES holds.
TEST_F(ResultsToHost, ModelAndEquationLines) {
    std::fill(h.modlines.begin(), h.modlines.end(), 'x');
    write_file(file("PASS2MOD.123"), "MODEL LINE ONE\nMODEL LINE TWO\nMODEL LINE THREE\n");
    std::string equ;
    for (int j = 1; j <= 450; ++j) equ += "EQUATION " + std::to_string(j) + std::string(80, '=') + "\n";
    write_file(file("EQUATION.TXT"), equ);
    std::string lite;
    for (int j = 1; j <= 15000; ++j) lite += "LITE " + std::to_string(j) + "\n";
    write_file(file("QBEXLITE.QBL"), lite);
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(mp(2), 3);
    EXPECT_EQ(mp(3), 400);
    EXPECT_EQ(mp(9), 14343 - 3);
    EXPECT_EQ(modline(1), "MODEL LINE ONE" + std::string(46, ' ') + std::string(36, 'x'));
    EXPECT_EQ(modline(3, 60), "MODEL LINE THREE" + std::string(44, ' '));
    EXPECT_EQ(modline(4), "LITE 1" + std::string(90, ' '));
    EXPECT_EQ(modline(14343), "LITE 14340" + std::string(86, ' '));
    for (int j : {1, 400}) {
        const std::string line(h.equlines.data() + (j - 1) * 80, 80);
        const std::string text = "EQUATION " + std::to_string(j) + std::string(80, '=');
        EXPECT_EQ(line.substr(0, 79), text.substr(0, 79));
        EXPECT_EQ(line[79], '\0');
    }
    // The final model is kept only when asked for; the adjusted series is the actual series.
    EXPECT_FALSE(fs::exists(file("PASS2MOD.123")));
    EXPECT_EQ(h.adjusted[0], 101.0);
}

// Method code 199 estimates nothing: no model lines, equation, fit or adjusted series, and so
// no model's statistics (the residual sums the run held once came back as R-squared 0.6046,
// residual sum of squares 509.05 and 195 degrees of freedom beside no model).
TEST_F(ResultsToHost, MethodWithoutEstimation) {
    METHOD = 199;
    RSQOUT.R = 0.6046;
    RSQOUT.ASOS = 509.05;
    RSQOUT.VARRES = 2.61;
    RSQOUT.IDFRES = 195;
    RSQOUT.NPMOD = 2;
    write_file(file("PASS2MOD.123"), "MODEL LINE\n");
    write_file(file("EQUATION.TXT"), "EQUATION\n");
    write_file(file("FITTED.TXT"), " 1 2\n");
    run();
    for (int i : {2, 3, 5, 6}) EXPECT_EQ(mp(i), 0) << i;
    EXPECT_EQ(h.fit[0], 555.0);
    EXPECT_EQ(h.histdata[0], 555.0);  // the data set is not returned either
    EXPECT_EQ(DATVAL.X(1, 1), 101.0);
    for (int i : {1, 2, 9, 10, 11}) EXPECT_EQ(h.statistics[static_cast<size_t>(i - 1)], 0.0) << i;
}

// "MODIFIED.123" gives the adjusted series when it holds NOB numbers; otherwise the actuals.
TEST_F(ResultsToHost, AdjustedSeries) {
    struct Case {
        const char* name;
        int values;
        const char* tail;
        int mp7;
        double first;
    } cases[] = {{"complete", 24, "", 24, 1.0}, {"short", 10, "", 0, 101.0}, {"not a number", 10, "x\n", 0, 101.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write_file(file("PASS2MOD.123"), "MODEL LINE\n");
        std::string m;
        for (int t = 1; t <= c.values; ++t) m += " " + std::to_string(t) + "\n";
        write_file(file("MODIFIED.123"), m + c.tail);
        run();
        EXPECT_EQ(mp(7), c.mp7);
        EXPECT_EQ(h.adjusted[0], c.first);
        EXPECT_EQ(h.adjusted[23], c.mp7 ? 24.0 : 124.0);
    }
}

// An input with a lead comes back with the lead undone: its block moved back by the lead, so
// that a pulse stands on its event's date again and moves no further. Rows 1..L keep the led
// values of an ordinary input; an event input is off there.
TEST_F(ResultsToHost, LeadsOfInputs) {
    struct Case {
        int nob, nf, lead, type, pulse_row;  // pulse_row: row of X holding 1 before the move
    } cases[] = {{90, 10, 2, 0, 48}, {20, 1, 3, 0, 17}, {30, 5, 2, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nob);
        SetUp();
        data_set(2, c.nob, c.nf);
        IMMODEL.IM_LEAD(1) = c.lead;
        DATSET.ITYPE(1) = c.type;
        final_table(c.nf);
        DATVAL.X(c.pulse_row, 1) = 1.0;
        run();
        const int block = c.nob + c.nf;
        const int date = c.pulse_row + c.lead;
        EXPECT_EQ(h.dataprop[4], block);
        for (int t = 1; t <= c.lead; ++t) EXPECT_EQ(h.histdata[t - 1], c.type == 3 ? 0.0 : 10.0 + t) << t;
        for (int t = c.lead + 1; t <= c.nob; ++t)
            EXPECT_EQ(h.histdata[t - 1], t == date ? 1.0 : 10.0 + (t - c.lead)) << t;
        for (int t = c.nob + 1; t <= block; ++t) EXPECT_EQ(h.histdata[t - 1], 0.0) << t;
        // The output series' block follows untouched.
        for (int t = 1; t <= c.nob; ++t) EXPECT_EQ(h.histdata[block + t - 1], 100.0 + t) << t;
    }
}

// A parameter break moves the returned start; the elapsed time counts across midnight.
TEST_F(ResultsToHost, StartAfterBreakAndElapsedTime) {
    CHOWRES.IBREAK = 13;
    ENTRY.start_stamp = "          Time=23:59:50   ";
    clock_fix({2024, 5, 18, 0, 0, 10});
    run();
    clock_release();
    EXPECT_EQ(h.dataprop[2], 2011);
    EXPECT_EQ(h.dataprop[3], 1);
    EXPECT_EQ(h.statistics[5], 20.0);
}

// The start returned after a break, by periodicity: annual data keep the first period the
// call was given (1), as an annual call without a break returns; a host that counts years
// and periods from it dates the returned rows right (a period of 0 put them a year late).
TEST_F(ResultsToHost, StartAfterBreakByPeriodicity) {
    const struct {
        int32_t iperd, year0, per0, ibreak;
        int16_t year, period;
    } cases[] = {
        {1, 1700, 1, 123, 1822, 1},  // 200 years from 1700, fitted from 1822
        {1, 1950, 1, 2, 1951, 1},
        {4, 2000, 3, 6, 2001, 4},  // quarterly: the 6th quarter from 2000 Q3
        {12, 2010, 1, 13, 2011, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iperd);
        SetUp();
        data_set(1, 200, 0);
        DATSET.IPERD = c.iperd;
        DATSET.IYEAR0 = c.year0;
        DATSET.IPER0 = c.per0;
        CHOWRES.IBREAK = c.ibreak;
        run();
        EXPECT_EQ(h.dataprop[1], c.iperd);
        EXPECT_EQ(h.dataprop[2], c.year);
        EXPECT_EQ(h.dataprop[3], c.period);
    }
}

// The retained values (ISNU), the future values of the inputs (IWNU), the forecasting copy
// ISNUC and the extra rows NEXTRA decide the rows returned beyond NOB, whether forecasts are
// returned at all, and whether FORECASTS holds three blocks or the point forecasts alone.
// DATAPROP(5) places the output's block in HISTDATA.
TEST_F(ResultsToHost, RetainedValuesAndExtraRows) {
    struct Case {
        const char* name;
        int isnu, iwnu, isnuc, nextra;
        bool own;  // input 1 has retained values of its own (type 0)
        int mp1, mp5, mp8, dp5;
    } cases[] = {
        {"no retained values", 0, 0, 0, 0, true, 6, 24, 18, 30},
        {"extra rows returned", 3, 3, 0, 3, false, 6, 27, 18, 33},
        {"forecasting copy equals the extra rows, own values", 3, 3, 3, 3, true, 6, 24, 6, 30},
        {"fewer retained than future values", 2, 3, 0, 2, false, 6, 24, 6, 30},
        {"future values cover retained and horizon, forecasting copy", 2, 8, 1, 2, false, 0, 24, 0, 24},
        {"future values cover retained and horizon", 2, 8, 0, 2, false, 6, 24, 18, 30},
        {"all equal to the horizon, own values", 6, 6, 0, 6, true, 0, 24, 0, 24},
        {"all equal to the horizon", 6, 6, 0, 6, false, 6, 24, 18, 30},
        {"no future values, retained equal to the horizon", 6, 0, 0, 6, false, 6, 24, 18, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        data_set(2, 24, 6);
        final_table(6);
        DATSET.ISNU = c.isnu;
        DATSET.IWNU = c.iwnu;
        ISNUC = c.isnuc;
        FUTVAL.NEXTRA = c.nextra;
        DATSET.ITYPE(1) = c.own ? 0 : 1;
        DATVAL.X(25, 1) = 77.0;  // the input's first row beyond NOB
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(mp(1), c.mp1);
        EXPECT_EQ(mp(5), c.mp5);
        EXPECT_EQ(mp(6), c.mp5);
        EXPECT_EQ(mp(8), c.mp8);
        EXPECT_EQ(h.dataprop[0], 2);
        EXPECT_EQ(h.dataprop[4], c.dp5);
        if (c.mp5 > 24) {
            EXPECT_EQ(h.histdata[24], 77.0);
        }
        for (int t = 1; t <= 24; ++t) ASSERT_EQ(h.histdata[c.dp5 + t - 1], 100.0 + t) << t;
    }
}

// Every series gets its name (trimmed, one NUL, blank-padded) and its type; a name that
// fills its field leaves no room for the NUL and does not run into the next name.
TEST_F(ResultsToHost, NamesAndTypesOfEverySeries) {
    data_set(3, 24, 0);
    DATSET.SERNAM(1) = std::string("ABCDEFGHIJKLMNOPQRSTUV");
    DATSET.ITYPE(1) = 2;
    DATSET.ITYPE(2) = 1;
    DATSET.ITYPE(3) = 0;
    h.datatype[2] = 9;
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(h.dataprop[0], 3);
    auto name = [&](int k) { return std::string(h.dataname.data() + (k - 1) * 22, 22); };
    EXPECT_EQ(name(1), "ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(name(2), std::string("IN2\0", 4) + std::string(18, ' '));
    EXPECT_EQ(name(3), std::string("SALES\0", 6) + std::string(16, ' '));
    EXPECT_EQ(h.datatype[0], 2);
    EXPECT_EQ(h.datatype[1], 1);
    EXPECT_EQ(h.datatype[2], 0);
}

// The interval-data road (the first series is the interval series and "FAST.SPA" is there):
// the host gets the output series alone, as one series of the data description, in the first
// block of HISTDATA; the interval series' block and the inputs' leads play no part, and no
// count promises residuals beyond the fitted values.
TEST_F(ResultsToHost, IntervalDataRoadReturnsTheOutputAlone) {
    data_set(2, 24, 6);
    DATSET.SERNAM(1) = std::string("INTERVAL");
    IMMODEL.IM_LEAD(1) = 2;
    DATVAL.XRAW(24 + 10) = 1.0;  // a value a pulse shift would move
    write_file(file("FAST.SPA"), "interval data\n");
    final_table(6);
    h.datatype[0] = 5;
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.INTERM, 1);
    EXPECT_EQ(h.dataprop[0], 1);
    EXPECT_EQ(h.dataprop[4], 30);
    EXPECT_EQ(std::string(h.dataname.data(), 22), std::string("SALES\0", 6) + std::string(16, ' '));
    EXPECT_EQ(h.datatype[0], 0);
    for (int t = 1; t <= 24; ++t) EXPECT_EQ(h.histdata[t - 1], t == 10 ? 1.0 : 100.0 + t) << t;
    for (int t = 25; t <= 30; ++t) EXPECT_EQ(h.histdata[t - 1], 0.0) << t;
    EXPECT_EQ(h.histdata[30], 555.0);  // no second block
    EXPECT_EQ(mp(1), 6);
    EXPECT_EQ(mp(8), 18);
    EXPECT_EQ(mp(5), 0);  // no fitted values on this road
    EXPECT_EQ(mp(6), 0);
    EXPECT_TRUE(fs::exists(file("FAST.DAT")));
}

// Positive forecasts clamp a negative fit at 0 for the host after its row of the fit table,
// while the output's column of X keeps the fit as computed; the PALUNEK switch keeps it. With
// an adjusted series the fit and the adjusted values are clamped before their row.
TEST_F(ResultsToHost, NegativeFitUnderPositiveForecasts) {
    struct Case {
        const char* name;
        int ipos, palunek;
        bool adjusted;
        double fit1, x1, adj1;
    } cases[] = {
        {"positive forecasts", 1, 0, false, 0.0, -98.0, 101.0},
        {"positive forecasts with PALUNEK.KVP", 1, 1, false, -98.0, -98.0, 101.0},
        {"positive forecasts off", 0, 0, false, -98.0, -98.0, 101.0},
        {"positive forecasts with an adjusted series", 1, 0, true, 0.0, 101.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file("MODIFIED.123"));
        SetUp();
        RUNCTL.IPOS = c.ipos;
        ITRIGGER(SW_PALUNEK) = c.palunek;
        for (int t = 1; t <= 24; ++t) YW(t) = 199.0;  // fit = 100 + t - 199
        write_file(file("PASS2MOD.123"), "MODEL LINE\n");
        if (c.adjusted) {
            std::string m;
            for (int t = 1; t <= 24; ++t) m += " -5.0\n";
            write_file(file("MODIFIED.123"), m);
        }
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(mp(5), 24);
        EXPECT_EQ(h.fit[0], c.fit1);
        EXPECT_EQ(h.fit[23], c.fit1 == 0.0 ? 0.0 : -75.0);
        EXPECT_EQ(h.residuals[0], 199.0);
        EXPECT_EQ(DATVAL.X(1, 1), c.x1);
        EXPECT_EQ(h.adjusted[0], c.adj1);
    }
}

// An open that fails mid-step (the equation file is held on another unit) leaves IER 2300: the
// steps after it that are guarded by it are skipped (data description, statistics 9 to 12,
// forecast count), the property echo, the history file, the intervention listing and the
// clean-up still run.
TEST_F(ResultsToHost, OpenFailureMidStep) {
    struct Case {
        const char* held;
        int mp1;
        double fit1;
    } cases[] = {{"EQUATION.TXT", 6, 101.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        SetUp();
        // An intervention input, so that the intervention list has something to write.
        data_set(2, 24, 6);
        DATSET.SERNAM(1) = "I~P00003SALES";
        DATSET.ISERNO(1) = 0;
        IMMODEL.IM_PAR(1, 1) = 5.0;
        final_table(6);
        write_file(file("EQUATION.TXT"), "EQUATION\n");
        write_file(file("ZYKA.992"), "protected work file\n");
        RSQOUT.R = 0.7;
        RSQOUT.ASOS = 5.0;
        UNITS.LOGU = 17;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(40, c.held), IO_OK);
        MODE = 4;  // so that the R-squared line shows the step ran
        run();
        EXPECT_EQ(IER, 2300);
        EXPECT_EQ(mp(1), c.mp1);
        EXPECT_EQ(mp(3), 0);
        EXPECT_EQ(mp(8), 0);
        // R-squared is that of the returned residuals (which the data return computes from the
        // rows it returned).
        EXPECT_GT(h.statistics[0], 0.0);
        EXPECT_EQ(h.statistics[8], 0.0);
        EXPECT_EQ(h.fit[0], c.fit1);
        const std::string log = testing::read_file(file("QUORBEX.TXT"));
        EXPECT_EQ(testing::file_lines(file("HISTFORE.TXT")).size(), 24u + c.mp1) << "the history file ran";
        fs::remove(file("HISTFORE.TXT"));
        EXPECT_FALSE(fs::exists(file("ZYKA.992"))) << "the clean-up ran";
        EXPECT_NE(log.find(" IN THREECSV "), std::string::npos) << "the intervention maps ran";
        EXPECT_EQ(testing::file_lines(file("SUMMARY.RSQ")).size(), 1u);
        fs::remove(file("SUMMARY.RSQ"));
        EXPECT_EQ(mp(4), 5) << "the intervention list ran";
        EXPECT_TRUE(fs::exists(file("INTRVENT.HTM")));
        fs::remove(file("INTRVENT.HTM"));
        fs::remove(file("QUORBEX.TXT"));
    }
}

}  // namespace
}  // namespace qbx
