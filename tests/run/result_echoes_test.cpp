// The results step's text files on prepared records and host arguments: the fixed-column
// records of the echo "PARAMOUT.TXT", and the dated lines of "HISTFORE.TXT", written on their
// own and by the results step after a parameter break.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "run/result_echoes.h"
#include "run/results_to_host.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::HostCall;
using testing::write_file;

std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// One line of "HISTFORE.TXT": the date in columns 1-8, the flag in 15, the value F25.10 in
// 21-45, the name from 51.
std::string histfore_line(const std::string& date, char flag, double v, const std::string& name) {
    return pad(date, 14) + flag + std::string(5, ' ') + fmt("%25.10f", v) + std::string(5, ' ') + name;
}

class ResultEchoes : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        h.bind(A);
        preset_host_outputs(A);
    }
    // One output series SALES of NOB observations with the values VALUES (file order).
    void output_series(int nob, const std::vector<double>& values) {
        DATSET.NSERIE = 1;
        DATSET.NOB = DATSET.NOBIMP = nob;
        DATSET.SERNAM(1) = "SALES";
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
        DATSET.ISERNO(0) = 1;
        DATSET.ISERNO(1) = 1;
        for (int t = 1; t <= nob; ++t) DATVAL.XRAW(t) = DATVAL.X(t, 1) = values[static_cast<size_t>(t - 1)];
    }
    HostCall h;
    HostArgsRecord A;
};

// The fixed-column records of the echo: the intermittent-demand record on both roads, the
// entering counts (value in columns 31-34), the fit table with the adjusted series and the
// rows beyond the observations without it, the definitions (values in columns 41-44, or
// 41-50 for the three fit counts) with every model line, and the intervention section.
TEST_F(ResultEchoes, ParamoutFixedColumnRecords) {
    for (int road = 0; road <= 1; ++road) {
        SCOPED_TRACE(road);
        ISPFORE = road;
        DATSET.NOB = 2;
        const int16_t props[8] = {2, 12, 2010, 1, 3, 0, 0, 12};
        std::copy(props, props + 8, h.dataprop);
        const int16_t mp[9] = {6, 2, 1, 5, 3, 3, 2, 18, 1};
        std::copy(mp, mp + 9, h.modelp);
        for (int j = 1; j <= 3; ++j) {
            const std::string line = pad("LINE " + std::to_string(j), 96);
            std::copy(line.begin(), line.end(), h.modlines.begin() + (j - 1) * 96);
        }
        for (int t = 1; t <= 3; ++t) {
            h.fit[t - 1] = 10.0 * t;
            h.residuals[t - 1] = -0.5 * t;
            h.adjusted[t - 1] = 100.0 + t;
        }
        for (int i = 1; i <= 5; ++i) h.xinterv[i - 1] = i;
        ITRIGGER(SW_MUTE) = 1;
        PARAMOUT(ParamoutPart::Open, A, 2);
        PARAMOUT(ParamoutPart::Counts, A, 2);
        PARAMOUT(ParamoutPart::FitTable, A);
        PARAMOUT(ParamoutPart::Definitions, A);
        PARAMOUT(ParamoutPart::Interventions, A);
        PARAMOUT(ParamoutPart::MuteSwitch, A);
        PARAMOUT(ParamoutPart::Close, A);

        auto count = [](const std::string& t, int v) { return pad(t, 40) + fmt("%4.0f", v) + " "; };
        auto wide = [](const std::string& t, int v) { return pad(t, 40) + fmt("%10.0f", v); };
        auto fit_row = [](int t, double f, double r) { return fmt("%5.0f", t) + fmt("%20.6f", f) + fmt("%20.6f", r); };
        const std::vector<std::string> expected = {
            " JUST IN PARAMOUT ",
            " 2",
            pad(road == 1 ? " INTERMITTENT DEMAND IS ***IN***  IN EFFECT " : " INTERMITTENT DEMAND IS ***NOT*** IN EFFECT ", 47),
            " NUMBER OF ENTERING  SERIES =    2  ACTUAL   ",
            " NUMBER OF ENTERING  NOB    =    3  ACTUAL   ",
            " NUMBER OF ENTERING  IWNU   =    0  FUTURE   ",
            " NUMBER OF ENTERING  ISNU   =    0  RETAINED ",
            " NUMBER OF ENTERING  NF     =   12  FORECASTS",
            "", "",
            "", "", "", "",
            "[        FIT RESIDUALS ADJUSTED]",
            fit_row(1, 10, -0.5) + fmt("%20.6f", 101),
            fit_row(2, 20, -1.0) + fmt("%20.6f", 102),
            fit_row(3, 30, -1.5),
            "", "",
            " DEFINITION OF RETURNING MODELP PROPERIES",
            count(" NUMBER OF FORECASTS", 6),
            count(" NUMBER OF ENTRIES IN MODEL PASS2MOD.123", 2),
            count(" NUMBER OF ENTRIES IN FINALEQUATION", 1),
            wide(" NUMBER OF ENTRIES FIT", 3),
            wide(" NUMBER OF ENTRIES RESIDUALS", 3),
            wide(" NUMBER OF ENTRIES ADJUSTED", 2),
            count(" TOTAL NUMBER OF FORECASTS 3*NF", 18),
            "", "",
            count(" NUMBER OF ENTRIES IN MODEL FLY.MOD", 1),
            pad("LINE 1", 60), pad("LINE 2", 60), pad("LINE 3", 60),
            count(" NUMBER OF ENTRIES VARIABLES IN XINTERV", 5),
            "", "",
            "[  XINTERV  ]",
        };
        const std::vector<std::string> r = file_lines(file("PARAMOUT.TXT"));
        ASSERT_EQ(r.size(), expected.size() + 1 + 5 + 2);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r[i], expected[i]) << "record " << i + 1;
        std::vector<double> values;
        for (size_t i = expected.size(); i < r.size(); ++i)
            if (r[i].find_first_not_of(' ') != std::string::npos && r[i][1] != 'L') values.push_back(std::stod(r[i]));
        EXPECT_EQ(values, (std::vector<double>{5, 1, 2, 3, 4, 5, 1}));
        EXPECT_EQ(r[r.size() - 2], " LOOK AT ITRIGGER(15) ");
    }
}

// "HISTFORE.TXT" on its own: the dates of periodic data (year, slash, period in three
// columns), of annual data (the year alone and a blank) and of day-based
// data (month/day/year of the day serial); "F" records carry the forecasts, or 0 under the
// rolling switch, and every forecast period passed is written.
TEST_F(ResultEchoes, HistforeDatesAndValues) {
    struct Case {
        const char* what;
        int iperd, year0, per0, dropped, day0, rolling, nf;
        std::vector<std::string> dates;
    } cases[] = {
        {"monthly from July 2016", 12, 2016, 7, 0, -1, 0, 2,
         {"2016/  7", "2016/  8", "2016/  9", "2016/ 10", "2016/ 11"}},
        // Leading zeros dropped: the drop step has already moved the start past them (1990
        // and 1991 dropped leave a start of 1992), so no period is dated late by them.
        {"annual, two dropped", 1, 1992, 0, 2, -1, 0, 1, {"1992 ", "1993 ", "1994 ", "1995 "}},
        {"annual, one dropped", 1, 2001, 0, 1, -1, 0, 2, {"2001 ", "2002 ", "2003 ", "2004 "}},
        {"quarterly, three dropped", 4, 2015, 4, 3, -1, 0, 1, {"2015/  4", "2016/  1", "2016/  2", "2016/  3"}},
        {"daily from 1 July 2016", 7, 2016, 1, 0, 42551, 0, 2,
         {"07/01/16", "07/02/16", "07/03/16", "07/04/16", "07/05/16"}},
        {"rolling", 12, 2016, 7, 0, -1, 1, 2, {"2016/  7", "2016/  8", "2016/  9", "2016/ 10", "2016/ 11"}},
        {"no forecasts", 4, 2016, 3, 0, -1, 0, 0, {"2016/  3", "2016/  4", "2017/  1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int nob = static_cast<int>(c.dates.size()) - c.nf;
        output_series(nob, {1.5, 2.25, 1e6 / 3});
        DATSET.IPERD = c.iperd;
        DATSET.IYEAR0 = c.year0;
        DATSET.IPER0 = c.per0;
        NDROPD = c.dropped;
        IDAY0 = c.day0;
        CHOWRES.IBREAK = 1;
        ITRIGGER(SW_ROLLING) = c.rolling;
        const double point[3] = {10.0, -20.125, 30.0};
        HISTFORE(A, FVec<const double>(point, 3), c.nf);
        const std::vector<std::string> r = file_lines(file("HISTFORE.TXT"));
        ASSERT_EQ(r.size(), c.dates.size());
        const double history[3] = {1.5, 2.25, 1e6 / 3};
        for (size_t i = 0; i < r.size(); ++i) {
            const bool h_row = static_cast<int>(i) < nob;
            const double v = h_row ? history[i] : (c.rolling ? 0.0 : point[i - static_cast<size_t>(nob)]);
            EXPECT_EQ(r[i], histfore_line(c.dates[i], h_row ? 'H' : 'F', v, "SALES")) << "row " << i + 1;
        }
    }
}

// After a parameter break the results step returns the data from the break's observation and
// says so in DATAPROP(3), (4). "HISTFORE.TXT" dates row i as observation i of those returned
// data, not IBREAK - 1 periods later; its values are those of HISTDATA and FORECASTS.
TEST_F(ResultEchoes, HistforeAfterBreakStartsAtTheReturnedStart) {
    // Monthly from January 2010, cut at observation 13: twelve observations from January 2011.
    std::vector<double> y;
    for (int t = 1; t <= 12; ++t) y.push_back(200.0 + t / 4.0);
    output_series(12, y);
    DATSET.NF = 2;
    DATSET.IPERD = 12;
    DATSET.IYEAR0 = 2010;
    DATSET.IPER0 = 1;
    CHOWRES.IBREAK = 13;
    MODE = MODEIN = 2;
    RUNCTL.CLFORE = 95.0;
    // The final forecast table of two periods.
    FCTABLE.FILE = FORECAST_FILE;
    FCTABLE.FINAL = true;
    for (const auto& [point, lower, upper] : {std::tuple{301.5, 290.0, 310.0}, std::tuple{302.25, 291.0, 311.0}}) {
        ForecastPeriod p;
        p.point = point;
        p.lower = lower;
        p.upper = upper;
        p.limits = true;
        FCTABLE.PERIODS.push_back(p);
    }
    IER = 0;
    PARAM(A, 2);
    io_close_all();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(h.dataprop[2], 2011);
    EXPECT_EQ(h.dataprop[3], 1);
    ASSERT_EQ(h.modelp[0], 2);

    const std::vector<std::string> r = file_lines(file("HISTFORE.TXT"));
    ASSERT_EQ(r.size(), 14u);
    for (int i = 1; i <= 14; ++i) {
        const std::string date = i <= 12 ? fmt("2011/%3.0f", i) : fmt("2012/%3.0f", i - 12);
        const double v = i <= 12 ? h.histdata[static_cast<size_t>(i - 1)] : h.forecasts[static_cast<size_t>(i - 13)];
        EXPECT_EQ(r[static_cast<size_t>(i - 1)], histfore_line(date, i <= 12 ? 'H' : 'F', v, "SALES")) << i;
    }
    EXPECT_EQ(h.histdata[0], 200.25);
    EXPECT_EQ(h.forecasts[1], 302.25);
}

}  // namespace
}  // namespace qbx
