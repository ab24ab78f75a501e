// The early-signal summary: the early-warning line with and without a pulse on the last
// observation (probability, actual and expected values, whole numbers, wide values), the
// fourteen head lines of the CSV file, the fixed-column TXT line and its running totals over
// two runs, the fields the intermittent-demand setting leaves out, and the calls that write
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/early_signal.h"
#include "report/report_template.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;

class EarlySignal : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        h.bind(HOSTARGS);
        CHOWRES.IBREAK = 1;
        MODE = 0;
        RUNCTL.INTERM = 0;
    }
    // Output series NAME of NOB observations ending in LAST (raw and modelled), the residual
    // RESID at NOB, NF forecasts of 10 each, and a pulse of EFFECT (standard error SE) at
    // observation PULSE_AT (0: none); three parameters.
    void series(const std::string& name, int32_t nob, double last, double resid, double effect = 0.0,
                int32_t pulse_at = 0, double se = 4.0) {
        DatsetRecord& d = DATSET;
        d.NSERIE = pulse_at > 0 ? 2 : 1;
        d.NOB = nob;
        d.NF = 6;
        d.SERNAM(d.NSERIE) = name;
        if (pulse_at > 0) {
            char n[16];
            std::snprintf(n, sizeof n, "I~P%05d", pulse_at);
            d.SERNAM(1) = n;
            IMMODEL.IM_PAR(1, 1) = effect;
            IMMODEL.IM_SE(1, 1) = se;
        }
        IMMODEL.IM_PWR(d.NSERIE, 1) = 1.0;
        RSQOUT.NPMOD = 3;
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, d.NSERIE) = 100.0 + t;
        DATVAL.X(nob, d.NSERIE) = last;
        DATVAL.XRAW(nob * d.NSERIE) = last;
        YW(nob) = resid;
        for (int i = 0; i < 600; ++i) h.forecasts[static_cast<size_t>(i)] = i < 6 ? 10.0 : 1000.0;
    }
    std::vector<std::string> lines(const std::string& f) const { return file_lines(file(f)); }
    bool exists(const std::string& f) const { return std::filesystem::exists(file(f)); }
    testing::HostCall h;
};

// The head of the CSV file: template rows 181-192 ending in column 100, a blank line and the
// column header; every line 100 columns, commas at the same places in header and lines.
TEST_F(EarlySignal, CsvHead) {
    series("SALES", 30, 130.0, 0.0);
    PRTESIG(HOSTARGS);
    const std::vector<std::string> l = lines("EARLYSIG.CSV");
    ASSERT_EQ(l.size(), 15u);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(l[static_cast<size_t>(i)].size(), 100u);
        EXPECT_EQ(l[static_cast<size_t>(i)].substr(0, 19), std::string(19, ' '));
        EXPECT_EQ(l[static_cast<size_t>(i)].substr(19), std::string(RPTTPL(181 + i).str())) << 181 + i;
    }
    EXPECT_EQ(l[1].substr(19, 30), "The Early Warning System Repor");
    EXPECT_EQ(l[12], std::string(100, ' '));
    EXPECT_EQ(l[13], "ITEM          , NOB, PROB,      ACTUAL,    EXPECTED, % REG DIFF ,   % SEAS DIF  ,         " +
                         std::string(10, ' '));
    for (int c : {15, 20, 26, 39, 52, 65, 81}) {
        EXPECT_EQ(l[13][static_cast<size_t>(c - 1)], ',') << c;
        EXPECT_EQ(l[14][static_cast<size_t>(c - 1)], ',') << c;
    }
    EXPECT_EQ(l[14].size(), 100u);
}

// The early-warning line. With a pulse at NOB: its probability, the last raw value and that
// value less the effect; without one: the observation number before the trim, no
// probability, the last value and the fitted value (value less residual, taken back through
// the output's power).
// R 4.2: pf(9, 1, 27, lower.tail = FALSE) = 0.005617 (t = 12 / 4, NOB 30, three parameters).
TEST_F(EarlySignal, WarningLine) {
    struct Case {
        const char* what;
        double last, resid, effect;
        int32_t pulse_at, ibreak, integ;
        double se;
        const char* expect;  // columns 1-51
        double power = 1.0;  // the output's power transform
        double in_x = 0.0;   // what the output's column of X holds at NOB (0: the actual)
    } cases[] = {
        {"pulse at the end", 130.0, 0.0, 12.0, 30, 1, 0, 4.0,
         "SALES         ,  30,0.006,     130.000,     118.000"},
        {"no standard error", 130.0, 0.0, 12.0, 30, 1, 0, 0.0,
         "SALES         ,  30,*****,     130.000,     118.000"},
        {"whole numbers", 130.4, 0.0, 12.0, 30, 1, 1, 4.0,
         "SALES         ,  30,0.006,         130,         118"},
        {"pulse earlier", 130.0, 2.5, 12.0, 29, 1, 0, 4.0,
         "SALES         ,  30,     ,     130.000,     127.500"},
        {"after a break", 130.0, 2.5, 0.0, 0, 5, 1, 4.0,
         "SALES         ,  34,     ,     130.000,     127.500"},
        {"wide values", 2.5e8, 1e8, 0.0, 0, 1, 0, 4.0,
         "SALES         ,  30,     ,   0.250E+09,   0.150E+09"},
        {"wide negative values", -2.5e7, 0.0, 0.0, 0, 1, 0, 4.0,
         "SALES         ,  30,     ,  -0.250E+08,  -0.250E+08"},
        // Small units: the exponent form of the field, not 0.000.
        {"small values", 4.32e-5, 1e-7, 0.0, 0, 1, 0, 4.0,
         "SALES         ,  30,     ,  0.4320E-04,  0.4310E-04"},
        // Once the fit table is written the output's column of X holds the fitted values
        // (the results step leaves them there): the expected value is still the actual less
        // the residual, not the fitted value less it (125.000).
        {"fitted values in X", 130.0, 2.5, 0.0, 0, 1, 0, 4.0,
         "SALES         ,  30,     ,     130.000,     127.500", 1.0, 127.5},
        // A residual of the logarithms or of the square root, taken back as the fitted-values
        // table takes it: exp(log 130 - 0.02) = 127.42583, (sqrt 130 - 0.2)^2 = 125.47930
        // (python3: 130*math.exp(-0.02), (math.sqrt(130)-0.2)**2).
        {"logarithms", 130.0, 0.02, 0.0, 0, 1, 0, 4.0,
         "SALES         ,  30,     ,     130.000,     127.426", 0.0},
        {"square root", 130.0, 0.2, 0.0, 0, 1, 0, 4.0,
         "SALES         ,  30,     ,     130.000,     125.479", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series("SALES", 30, c.last, c.resid, c.effect, c.pulse_at, c.se);
        IMMODEL.IM_PWR(DATSET.NSERIE, 1) = c.power;
        if (c.in_x != 0.0) DATVAL.X(30, DATSET.NSERIE) = c.in_x;
        CHOWRES.IBREAK = c.ibreak;
        RUNCTL.IINTEG = c.integ;
        PRTESIG(HOSTARGS);
        const std::vector<std::string> l = lines("EARLYSIG.CSV");
        ASSERT_EQ(l.size(), 15u);
        EXPECT_EQ(l[14].substr(0, 51), c.expect);
        EXPECT_EQ(l[14].substr(51), ",            ,               ," + std::string(19, ' '));
        TearDown();
        std::filesystem::remove(file("EARLYSIG.CSV"));
        std::filesystem::remove(file("EARLYSIG.TXT"));
    }
}

// The pulse's probability needs a standard error above 1e-11 for data near 100, a floor that
// goes with the output's units: the series, the effect and the standard error x a give the
// same field.
TEST_F(EarlySignal, PulseProbabilityInOtherUnits) {
    for (const double a : {1e-8, 1e8}) {
        for (const double se : {4.0, 5e-12}) {
            SCOPED_TRACE(::testing::Message() << "a " << a << ", se " << se);
            SetUp();
            series("SALES", 30, 130.0 * a, 0.0, 12.0 * a, 30, se * a);
            for (int32_t t = 1; t < 30; ++t) DATVAL.X(t, 2) *= a;
            PRTESIG(HOSTARGS);
            const std::vector<std::string> l = lines("EARLYSIG.CSV");
            ASSERT_EQ(l.size(), 15u);
            EXPECT_EQ(l[14].substr(20, 5), se > 1.0 ? "0.006" : "*****");
            TearDown();
            std::filesystem::remove(file("EARLYSIG.CSV"));
            std::filesystem::remove(file("EARLYSIG.TXT"));
        }
    }
}

// Two runs: the TXT file holds the second header form and the newest line, whose totals add
// both runs' seconds and forecast sums; the CSV file holds both lines after its head. The
// line's fields stand in their columns.
TEST_F(EarlySignal, TxtLineAndRunningTotals) {
    series("FIRSTSERIESNAMELONG", 30, 130.0, 0.0);
    IELAPS = 7;
    PRTESIG(HOSTARGS);
    std::vector<std::string> t = lines("EARLYSIG.TXT");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].substr(0, 116), std::string("    ITEM         TIME  TIME   R2  FORE  ") +
                                       "    NOB  REG   ERR TR  #        ACF(1)  " +
                                       " AUTOID   VAR CHANGE    SOURCE FILE ");
    EXPECT_EQ(t[1].substr(105, 22), "NOFILE                ");

    SetUp();
    testing::write_file(file("CURRENT.INP"), "MONTHLY SALES OF THE NORTHERN REGION\n");
    series("SECOND", 40, 123.25, 0.0, 5.0, 12);
    DATSET.NF = 3;  // forecasts 10, 10, 10
    IELAPS = 5;
    RSQOUT.R = 0.8765;
    CHOWRES.IBREAK = 3;
    DCSTATE.R1RES = -0.1234;
    ENTRY.itfid_at_run_start = 1;
    TSAYRES.GLSFLAG = 1;
    DATSET.SERNAM(1) = "I~T00012";  // a trend: counted as such and in the total
    PRTESIG(HOSTARGS);
    t = lines("EARLYSIG.TXT");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].substr(0, 118), std::string("    ITEM         TIME  TIME   R2  FORE  ") +
                                       "    NOB  REG   ERR t   #  WARN  ACF(1) T" +
                                       " AUTO   VAR CHANGE     DISK FILE NAME ");
    const std::string& l = t[1];
    ASSERT_GE(l.size(), 175u);
    EXPECT_EQ(l.substr(0, 14), "SECOND        ");
    EXPECT_EQ(l.substr(14, 6), "     5");
    EXPECT_EQ(l.substr(20, 6), "    12") << "7 + 5 seconds";
    EXPECT_EQ(l.substr(26, 6), "  0.88");
    EXPECT_EQ(l.substr(32, 10), "  30.0    ");
    EXPECT_EQ(l.substr(42, 23), "   40    3    0  1   1 ");
    EXPECT_EQ(l.substr(72, 5), "-.123");
    EXPECT_EQ(l.substr(79, 2), " 1");
    EXPECT_EQ(l.substr(89, 2), " 1");
    EXPECT_EQ(l.substr(105, 22), "MONTHLY SALES OF THE N");
    EXPECT_EQ(l.substr(128, 25), "           123.2500000000");
    EXPECT_EQ(l.substr(163, 12), "  0.9000D+02") << "60 + 30 forecast total";
    // Fields not listed stay blank.
    for (int c : {43, 48, 53, 58, 61, 65, 66, 67, 68, 69, 70, 71, 72, 78, 79, 82, 89, 92, 105, 128, 154, 163})
        EXPECT_EQ(l[static_cast<size_t>(c - 1)], ' ') << c;

    const std::vector<std::string> csv = lines("EARLYSIG.CSV");
    ASSERT_EQ(csv.size(), 16u);
    EXPECT_EQ(csv[14].substr(0, 14), "FIRSTSERIESNAM");
    EXPECT_EQ(csv[15].substr(0, 14), "SECOND        ");
}

// A power-transformed output shows 2 in the weighting column; with the intermittent-demand
// test off (INTERM -1) the line keeps only the name, the seconds, the forecast sum and the
// columns from 106 on.
TEST_F(EarlySignal, TransformAndIntermittentOff) {
    series("LOGGED", 30, 130.0, 0.0);
    IMMODEL.IM_PWR(1, 1) = 0.0;
    PRTESIG(HOSTARGS);
    EXPECT_EQ(lines("EARLYSIG.TXT").at(1).substr(89, 2), " 2");

    SetUp();
    series("OFF", 30, 130.0, 0.0);
    RUNCTL.INTERM = -1;
    IELAPS = 3;
    RSQOUT.R = 0.5;
    PRTESIG(HOSTARGS);
    const std::string l = lines("EARLYSIG.TXT").at(1);
    EXPECT_EQ(l.substr(0, 26), "OFF                3     3");
    EXPECT_EQ(l.substr(26, 6), std::string(6, ' '));
    EXPECT_EQ(l.substr(32, 10), "  60.0    ");
    EXPECT_EQ(l.substr(42, 63), std::string(63, ' '));
    EXPECT_EQ(l.substr(105, 6), "NOFILE");
    EXPECT_EQ(l.substr(128, 25), "           130.0000000000");
}

// More forecasts than the host's array holds in three blocks: the point block (200 periods)
// is summed, not the limits after it.
TEST_F(EarlySignal, ForecastTotalOfThePointBlock) {
    series("LONGHORIZON", 30, 130.0, 0.0);
    DATSET.NF = 250;
    for (int i = 0; i < 600; ++i) h.forecasts[static_cast<size_t>(i)] = i < 200 ? 1.0 : 1000.0;
    PRTESIG(HOSTARGS);
    EXPECT_EQ(lines("EARLYSIG.TXT").at(1).substr(32, 10), "  200.    ");
}

TEST_F(EarlySignal, NothingWritten) {
    struct Case {
        const char* what;
        int32_t sw, mode, interm;
        const char* first;
    } cases[] = {
        {"MUTE", SW_MUTE, 0, 0, "SALES"},   {"NOAUX", SW_NOAUX, 0, 0, "SALES"},
        {"NOCSV", SW_NOCSV, 0, 0, "SALES"}, {"AGG", SW_AGG, 0, 0, "SALES"},
        {"mode 2", 0, 2, 0, "SALES"},       {"mode 3", 0, 3, 0, "SALES"},
        {"intermittent", 0, 0, 1, "SALES"}, {"interval model", 0, 0, 0, "INTERVAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series(c.first, 30, 130.0, 0.0);
        if (c.sw) ITRIGGER(c.sw) = 1;
        MODE = c.mode;
        RUNCTL.INTERM = c.interm;
        PRTESIG(HOSTARGS);
        EXPECT_FALSE(exists("EARLYSIG.TXT"));
        EXPECT_FALSE(exists("EARLYSIG.CSV"));
        TearDown();
    }
}

}  // namespace
}  // namespace qbx
