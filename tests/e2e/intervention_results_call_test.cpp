// Whole calls on the intervention results and the combined table: the host's intervention
// vector, its counts and "INTRVENT.HTM" on a series with two planted pulses; the seasonal flag
// of STATISTICS(12) and "<series>.TRA" over a seasonal series and an AR(1) series with and
// without seasonal pulses searched; the annual date of the Nile's level shift.
//
// The series are those of tests/fixtures/detection/ (make_series.R there), R's Nile flows in
// tests/fixtures/public/ and the airline passengers of tests/fixtures/airline.csv.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::file_lines;
using qbx::testing::write_file;

std::string rtrim(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class InterventionResultsCall : public qbx::testing::CallTest {
protected:
    // One series of periodicity PER from FIRST_YEAR/1 with 12 forecasts in mode 0; SWITCHES are
    // the switch files of the call.
    int16_t call(const std::vector<double>& y, const std::string& name, int per, int first_year,
                 const std::vector<const char*>& switches) {
        for (const char* f : switches) write_file(work.file(f), "");
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.dataprop[1] = static_cast<int16_t>(per);
        h.dataprop[2] = static_cast<int16_t>(first_year);
        h.set_name(1, name);
        return h.call();
    }
    // The detection profile: local trends, the constancy and variance tests and the simulation
    // off.
    static std::vector<const char*> detection_profile() {
        return {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP"};
    }
    // Name K (from 1) of the series the host received.
    std::string name(int k) const {
        std::string s(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        return rtrim(s.substr(0, s.find('\0')));
    }
    int series() const { return h.dataprop[0]; }
    double xv(int i) const { return h.xinterv[static_cast<size_t>(i - 1)]; }
    // The first coefficient of series NAME in the model lines (records of 96 characters, the
    // model file's lines in characters 1-60): after its name line come the power line, the
    // counts (denominator factors, differencing factors, numerator factors, lead), the
    // differencing lags when there are any, the coefficient counts, the lags, the coefficients.
    double model_line_coefficient(const std::string& series_name) const {
        const int n = h.modelp[1];
        std::vector<std::string> lines;
        for (int j = 0; j < n; ++j) lines.emplace_back(h.modlines.data() + j * 96, 60);
        for (int j = 0; j < n; ++j) {
            if (rtrim(lines[static_cast<size_t>(j)].substr(0, 22)) != series_name) continue;
            std::istringstream counts(lines.at(static_cast<size_t>(j + 2)));
            int nden = 0, nd = 0, nnum = 0;
            counts >> nden >> nd >> nnum;
            std::string par = lines.at(static_cast<size_t>(j + 3 + (nd > 0 ? 1 : 0) + 2)).substr(0, 12);
            for (char& c : par)
                if (c == 'D') c = 'E';
            return std::stod(par);
        }
        ADD_FAILURE() << "no model lines of " << series_name;
        return NAN;
    }
    // STATISTICS(12) is 1 exactly when the returned model is seasonal: a differencing or model
    // lag of the output equal to the periodicity, or a seasonal-pulse input; "<series>.TRA"
    // holds a line per observation and per forecast, with the CLEANSED column exactly when
    // "ADJUSTED.TXT" exists.
    void check_table(const std::string& stem, int per) {
        const qbx::testing::OutputModel m = qbx::testing::held_output_model();
        bool seasonal = false;
        for (int d : m.dlag) seasonal = seasonal || d == per;
        for (int l : m.lag) seasonal = seasonal || l == per;
        for (int k = 1; k < series(); ++k) seasonal = seasonal || name(k).rfind("I~S", 0) == 0;
        seasonal = seasonal && per != 1;
        EXPECT_EQ(h.statistics[11], seasonal ? 1.0 : 0.0);

        const std::vector<std::string> t = file_lines(work.file(stem + ".TRA"));
        ASSERT_FALSE(t.empty());
        int history = 0, forecast = 0;
        for (const std::string& l : t) {
            const bool hist = l.substr(0, 18) == "\"      HISTORY    ";
            const bool fore = l.substr(0, 18) == "\"     FORECAST    ";
            history += hist;
            forecast += fore;
            if ((hist || fore) && l.size() >= 25) {
                EXPECT_EQ(l[24], seasonal ? 'Y' : 'N');
            }
        }
        EXPECT_EQ(history, 144);
        EXPECT_EQ(forecast, h.modelp[0]);
        EXPECT_EQ(t[0].substr(112, 10) == "  CLEANSED", exists("ADJUSTED.TXT"));
    }
    HostCall h;
};

// Normal noise with pulses of +6 at 30 and -6 at 100 (gout01): "I~P00100..." is returned; for
// every returned intervention, in input order, the vector holds its kind code, its observation
// from the name, the year and period of that observation from 1949/1 and its coefficient as the
// model lines give it (four significant digits); MODELP(4) counts five values per intervention,
// MODELP(7) the 144 observations; "INTRVENT.HTM" holds one 144-character line for each. The
// table check holds for the same call.
TEST_F(InterventionResultsCall, HostVectorOfThePlantedPulses) {
    ASSERT_EQ(call(qbx::testing::fixture_series("detection", "gout01"), "GOUT", 12, 1949, detection_profile()), 0) << h.message();
    std::vector<int> iv;
    bool pulse100 = false;
    for (int k = 1; k < series(); ++k)
        if (name(k).rfind("I~", 0) == 0) {
            iv.push_back(k);
            pulse100 = pulse100 || name(k).rfind("I~P00100", 0) == 0;
        }
    EXPECT_TRUE(pulse100);
    ASSERT_EQ(h.modelp[3], static_cast<int16_t>(5 * iv.size()));
    EXPECT_EQ(h.modelp[6], 144);
    const std::vector<std::string> lines = file_lines(work.file("INTRVENT.HTM"));
    ASSERT_EQ(lines.size(), iv.size());
    for (size_t r = 0; r < iv.size(); ++r) {
        const std::string nm = name(iv[r]);
        SCOPED_TRACE(nm);
        EXPECT_EQ(lines[r].size(), 144u);
        EXPECT_EQ(rtrim(lines[r].substr(0, 22)), nm);
        const int b = 5 * static_cast<int>(r);
        const double code = nm[2] == 'P' ? 1 : nm[2] == 'L' ? 2 : nm[2] == 'S' ? 3 : nm[2] == 'T' ? 4 : -9999;
        const int n = std::stoi(nm.substr(3, 5));
        EXPECT_EQ(xv(b + 1), code);
        EXPECT_EQ(xv(b + 2), n);
        EXPECT_EQ(xv(b + 3), 1949 + (n - 1) / 12);
        EXPECT_EQ(xv(b + 4), (n - 1) % 12 + 1);
        const double coef = model_line_coefficient(nm);
        EXPECT_NEAR(xv(b + 5), coef, 1e-9 * std::fabs(coef));
        if (n == 100) {
            EXPECT_EQ(xv(b + 3), 1957);
            EXPECT_EQ(xv(b + 4), 4);
        }
    }
    check_table("GOUT", 12);
}

// The seasonal flag and the table over three models: the airline passengers (seasonal),
// U-AR with seasonal pulses not searched, and U-AR on the default road, where spurious
// seasonal pulses are common: the rule holds for whatever model comes back.
TEST_F(InterventionResultsCall, SeasonalFlagFollowsTheReturnedModel) {
    struct Case {
        const char* what;
        std::vector<double> y;
        std::vector<const char*> switches;
    } cases[] = {
        {"airline", qbx::testing::read_airline(), detection_profile()},
        {"U-AR without seasonal pulses", qbx::testing::fixture_series("detection", "uar"), {"NOSEASP.KVP"}},
        {"U-AR", qbx::testing::fixture_series("detection", "uar"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(call(c.y, "SERIES", 12, 1949, c.switches), 0) << h.message();
        check_table("SERIES", 12);
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directory(work.path());
    }
}

// The Nile's level shift from 1899 (observation 29 of annual data from 1871): the vector dates
// it by its year, with period 1, as DATAPROP(4) numbers the one period of annual data.
TEST_F(InterventionResultsCall, AnnualDateIsTheYear) {
    ASSERT_EQ(call(qbx::testing::fixture_series("public", "nile"), "NILE", 1, 1871, detection_profile()), 0) << h.message();
    bool found = false;
    for (int r = 0; 5 * r < h.modelp[3]; ++r) {
        const int n = static_cast<int>(xv(5 * r + 2));
        EXPECT_EQ(xv(5 * r + 3), 1871 + n - 1);
        EXPECT_EQ(xv(5 * r + 4), 1.0);
        if (n == 29 && xv(5 * r + 1) == 2.0) {
            found = true;
            EXPECT_EQ(xv(5 * r + 3), 1899);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(h.statistics[11], 0.0) << "annual data are never seasonal";
}

}  // namespace
