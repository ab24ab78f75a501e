// Whole calls on the rare roads of the set-up: an output that never changes (forecast as a
// constant once its inputs are gone), the short-series rule for a near-constant short monthly
// series, and the search for the seasonal period of a series given as annual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::write_file;

class RareRoadsCall : public qbx::testing::CallTest {
protected:
    // The profile that keeps the other roads out.
    static void profile(const qbx::testing::TempDir& dir) {
        write_file(dir.file("STEPUPDE.KVP"), "0\n");
        for (const char* f : {"NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP", "NOINT.KVP"}) write_file(dir.file(f), "");
        write_file(dir.file("CONVERGE.KVP"), "100\n1e-10\n1e-10\n");
        write_file(dir.file("CURRENT.INP"), "RARE ROADS\n");
    }
    std::string name(const HostCall& h, int k) const {
        std::string s(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        return s.substr(0, s.find_first_of(std::string(" \0", 2)));
    }
};

// A constant output with inputs: the inputs leave before the constant model, which forecasts
// the constant. A near-constant short monthly series alone: the short-series rule asks for as
// many forecasts as observations and turns detection and the tests off, but its preset model
// needs more changes than such a series has, so no model file is written; its code files are
// gone after the call. With an input as well, the rule changes nothing.
TEST_F(RareRoadsCall, ConstantOutputAndShortSeriesRule) {
    struct Case {
        const char* what;
        int nserie, nob;
        bool constant;       // the output holds 7.5 throughout, else two level changes
        int nseries_back;    // DATAPROP(1) returned (0: not looked at, the modelling decides)
        int nf_back;         // DATAPROP(8) returned
    } cases[] = {
        {"constant output, two inputs", 3, 36, true, 1, 6},
        {"one series, 20 values, two changes", 1, 20, false, 1, 20},
        {"two series, 20 values, two changes", 2, 20, false, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        profile(dir);
        HostCall h;
        const int16_t props[QBX_DATAPROP_LEN] = {static_cast<int16_t>(c.nserie), 12, 2020, 1,
                                                 static_cast<int16_t>(c.nob), 0, 0, 6};
        std::memcpy(h.dataprop, props, sizeof props);
        h.mode = 0;
        for (int k = 1; k < c.nserie; ++k) {
            h.set_name(k, "X" + std::to_string(k));
            h.datatype[static_cast<size_t>(k - 1)] = 0;
            for (int t = 0; t < c.nob; ++t)
                h.histdata[static_cast<size_t>((k - 1) * c.nob + t)] = 10.0 * k + std::sin(0.7 * t * k);
        }
        h.set_name(c.nserie, "OUT");
        for (int t = 0; t < c.nob; ++t)
            h.histdata[static_cast<size_t>((c.nserie - 1) * c.nob + t)] =
                c.constant ? 7.5 : (t < 7 ? 50.0 : t < 14 ? 52.0 : 51.0);
        ASSERT_EQ(h.call(), 0) << h.message();
        if (c.nseries_back > 0) {
            EXPECT_EQ(h.dataprop[0], c.nseries_back);
            EXPECT_EQ(name(h, c.nseries_back), "OUT");
        }
        EXPECT_EQ(h.dataprop[7], c.nf_back);
        if (c.constant) {
            for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(h.forecasts[static_cast<size_t>(k)], 7.5) << k;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("SPECIAL.MDL")));
        for (const char* f : {"ZANTHORP.KVP", "ZANTHORP.000", "NUMBFORE.KVP"})
            EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f;
    }
}

// 120 values with a strong period-12 pattern, given as annual, and "UCM.KVP" asking for the
// periods 2 to 24: the call finds 12, and "FINDSEAS.HTM" reports all 23 trials, the smallest
// score at 12, and the period found in columns 44-47 of its closing line.
TEST_F(RareRoadsCall, SeasonalPeriodSearchFindsTheSeason) {
    profile(work);
    write_file(work.file("UCM.KVP"), "2 24\n");
    HostCall h;
    const int16_t props[QBX_DATAPROP_LEN] = {1, 1, 1900, 1, 120, 0, 0, 6};
    std::memcpy(h.dataprop, props, sizeof props);
    h.mode = 0;
    h.set_name(1, "SEASON");
    std::uint32_t state = 2024u;
    const double pattern[12] = {0, 8, 15, 11, 4, -3, -9, -14, -10, -6, -2, 6};
    for (int t = 0; t < 120; ++t) {
        state = state * 1664525u + 1013904223u;
        const double u = static_cast<double>(state >> 8) / 16777216.0 - 0.5;  // uniform, sd 0.29
        h.histdata[static_cast<size_t>(t)] = 100.0 + pattern[t % 12] + 2.0 * u;
    }
    ASSERT_EQ(h.call(), 0) << h.message();
    EXPECT_EQ(h.dataprop[1], 12);

    const auto lines = file_lines(work.file("FINDSEAS.HTM"));
    ASSERT_FALSE(lines.empty());
    std::vector<int> periods;
    std::vector<double> ssr;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == " TRIAL SEASON " && i + 1 < lines.size()) periods.push_back(std::stoi(lines[i + 1]));
        if (lines[i] == "JUDGEMENT DAY " && i + 1 < lines.size()) {
            int p = 0;
            double best = 0.0, s = 0.0;
            ASSERT_EQ(std::sscanf(lines[i + 1].c_str(), "%d %lf %lf", &p, &best, &s), 3) << lines[i + 1];
            EXPECT_EQ(p, periods.empty() ? -1 : periods.back());
            ssr.push_back(s);
        }
    }
    ASSERT_EQ(periods.size(), 23u);
    ASSERT_EQ(ssr.size(), 23u);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(periods[static_cast<size_t>(i)], i + 2);
    // The smallest score, the earliest period on a tie, is the period found.
    size_t argmin = 0;
    for (size_t i = 1; i < ssr.size(); ++i)
        if (ssr[i] < ssr[argmin]) argmin = i;
    EXPECT_EQ(periods[argmin], 12);
    const std::string& closing = lines.back();
    ASSERT_GE(closing.size(), 47u);
    EXPECT_EQ(closing.substr(0, 42), " THE DATA APPEARS TO HAVE A SEASONALITY OF");
    EXPECT_EQ(closing.substr(43, 4), "  12");
}

}  // namespace

namespace {

// The columns of a comma-separated example file after its year and period columns.
std::vector<std::vector<double>> example_columns(const std::string& file) {
    const std::vector<std::string> rows = file_lines(std::string(QBX_SOURCE_DIR) + "/examples/" + file);
    std::vector<std::vector<double>> cols;
    for (size_t i = 1; i < rows.size(); ++i) {
        std::vector<double> v;
        size_t at = 0;
        for (std::string rest = rows[i]; at != std::string::npos; rest = rest.substr(at + 1)) {
            v.push_back(std::stod(rest));
            at = rest.find(',');
        }
        cols.resize(v.size() - 2);
        for (size_t k = 2; k < v.size(); ++k) cols[k - 2].push_back(v[k]);
    }
    return cols;
}

}  // namespace

// "ECM.KVP" with exactly one input hands the modelling to an error-correction road that builds
// no model: the call says so with its own code, where it once returned 0 with no model and the
// statistics of a perfect fit (R-squared 1, standard error 0 on 150 degrees of freedom). Where
// the switch is left aside (one series, two inputs, run modes 2 and 3) the call models the data.
TEST_F(RareRoadsCall, EcmModelsNothingAndSaysSo) {
    const std::vector<std::vector<double>> sales = example_columns("sales-lead.csv");
    // A second pair: an input that leads the output by two periods, with the draws of a
    // fixed generator.
    std::vector<double> lead(90), out(90);
    uint32_t r = 2024u;
    const auto draw = [&r] {
        r = r * 1103515245u + 12345u;
        return (static_cast<double>((r >> 8) % 2001u) - 1000.0) / 1000.0;
    };
    for (size_t t = 0; t < lead.size(); ++t) {
        lead[t] = 20.0 + 0.05 * static_cast<double>(t) + draw();
        out[t] = 100.0 + 3.0 * (t >= 2 ? lead[t - 2] : 20.0) + 0.5 * draw();
    }
    struct Case {
        const char* name;
        std::vector<std::vector<double>> series;  // inputs first, the output last
        int16_t mode;
        int16_t expected;
    };
    const std::vector<Case> cases = {
        {"sales and lead, mode 1", sales, 1, 2487},
        {"generated pair, mode 0", {lead, out}, 0, 2487},
        {"generated pair, mode 4", {lead, out}, 4, 2487},
        {"generated pair, mode 2", {lead, out}, 2, 0},
        {"output alone", {out}, 1, 0},
        {"two inputs", {lead, sales[0], out}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        profile(dir);
        write_file(dir.file("ECM.KVP"), "");
        HostCall h;
        h.mode = c.mode;
        const size_t n = c.series.back().size();
        h.dataprop[0] = static_cast<int16_t>(c.series.size());
        h.dataprop[1] = 1;
        h.dataprop[2] = 1;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(n);
        h.dataprop[7] = 6;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        for (size_t k = 0; k < c.series.size(); ++k) {
            h.set_name(static_cast<int>(k + 1), k + 1 == c.series.size() ? "SALES" : "IN" + std::to_string(k + 1));
            std::copy_n(c.series[k].end() - static_cast<long>(n), n, h.histdata.begin() + static_cast<long>(k * n));
        }
        ASSERT_EQ(h.call(), c.expected) << h.message();
        if (c.expected != 0) {
            EXPECT_EQ(h.message().substr(0, 39), " 2487 ECM.KVP: ERROR-CORRECTION ROAD, N");
            EXPECT_EQ(h.modelp[1], 0);
            EXPECT_EQ(h.statistics[0], 0.0) << "no R-squared of a fit that was not made";
        } else {
            EXPECT_GT(h.modelp[1], 0) << "model lines";
            EXPECT_LT(h.statistics[0], 1.0);
            EXPECT_GT(h.statistics[1], 0.0);
        }
    }
    qbx::testing_hooks::set_call_directory(work.path());
}
