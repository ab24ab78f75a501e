// Whole calls on the limits of the forecast report's TOTAL line, the sum of the forecasts over
// the horizon, and on the safety-stock table "<name>.SAF" beside it. Both come from the
// variance of the sum of the forecast errors that the forecast stage forms from the psi
// weights (the errors of different periods are correlated through them), whether or not the
// safety-stock table runs (too few observations for it, or a rolling run). Never the total
// itself on both sides, nor a sum that treats the errors of the periods as nearly
// uncorrelated because the model's residuals are.
//
// The series is a random walk (python3: r = random.Random(59); y = 100; y += r.gauss(0, 1)
// forty times, rounded to 2 decimals), forecast 6 periods by the random-walk model (method 6)
// without simulation and without intervention detection; its first 25 values have too few
// observations for the safety-stock table, all 40 have enough.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::write_file;

const std::vector<double> RW40 = {100.38, 102.67, 102.87, 102.80, 103.70, 102.40, 102.34, 102.21, 102.67, 101.81,
                                  102.24, 101.08, 101.20, 99.58,  98.80,  100.06, 102.13, 101.72, 102.11, 101.85,
                                  100.63, 99.13,  99.03,  99.31,  99.30,  98.01,  98.76,  98.59,  99.71,  100.41,
                                  101.22, 100.02, 100.74, 101.30, 102.01, 102.74, 102.93, 101.85, 101.16, 100.99};
constexpr int NF = 6;

// One table of the report: the limits of its NF rows and of its TOTAL line (columns 14-25,
// 26-37 and 38-49 of the rows; the TOTAL line writes its values from the same columns).
struct Table {
    std::vector<double> low, up, fc;
    double tlow = 0.0, tup = 0.0, total = 0.0;
};

double field(const std::string& line, std::size_t first, std::size_t last) {
    if (line.size() < last) return std::nan("");
    return std::strtod(line.substr(first - 1, last - first + 1).c_str(), nullptr);
}

std::vector<Table> tables(const std::vector<std::string>& report) {
    std::vector<Table> out;
    for (std::size_t i = NF; i < report.size(); ++i) {
        if (report[i].size() < 9 || report[i].substr(4, 5) != "TOTAL") continue;
        Table t;
        // The TOTAL line follows the rows after one template row.
        for (std::size_t k = i - NF - 1; k < i - 1; ++k) {
            t.low.push_back(field(report[k], 14, 25));
            t.up.push_back(field(report[k], 26, 37));
            t.fc.push_back(field(report[k], 38, 49));
        }
        t.tlow = field(report[i], 14, 25);
        t.tup = field(report[i], 26, 37);
        t.total = field(report[i], 38, 49);
        out.push_back(t);
    }
    return out;
}

// The residual autocorrelations of lags 1..L read from "<name>.AC3" (the second field of each
// lag record).
std::vector<double> ac3(const std::string& path) {
    std::vector<double> r;
    const std::vector<std::string> lines = file_lines(path);
    for (std::size_t i = 1; i < lines.size(); ++i) r.push_back(field(lines[i], 6, 30));
    return r;
}

class ForecastTotalCall : public qbx::testing::CallTest {
protected:
    int16_t call(int nob, const std::vector<const char*>& switches) {
        for (const char* s : switches) write_file(work.file(s), "");
        h.dataprop[1] = 1;  // annual, from year 1
        h.dataprop[2] = 1;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(nob);
        h.dataprop[7] = NF;
        h.objectives[0] = 6;  // the random-walk model
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(RW40.begin(), RW40.begin() + nob, h.histdata.begin());
        h.set_name(1, "RW");
        return h.call();  // run mode 2: the call keeps "RW.AC3"
    }
    HostCall h;
};

// The half-width of the TOTAL limits against the rows' own. With psi weights psi(0) = 1,
// psi(1), ... the rows have half-widths h_k = z s sqrt(A(k)), A(k) = psi(0)^2 + ... +
// psi(k-1)^2, and the variance of the forecast total is s^2 times the sum over the pairs of
// periods k, k' of psi(0) psi(|k - k'|) + ... + psi(min(k, k') - 1) psi(max(k, k') - 1): 91 for
// the random walk's weights 1, 1, ... (6 periods), a rolling review's origins included: they
// keep the call's method code (once they took the automatic road's constant model, 6 for white
// noise). The safety-stock table's cycle L gives the same
// over the first L periods, for the random walk s^2 (1 + 4 + ... + L^2) (s = h_1 / z).
TEST_F(ForecastTotalCall, TotalLimitsHaveTheWidthOfTheTotalsVariance) {
    struct Case {
        const char* what;
        int nob;
        std::vector<const char*> switches;
        double psi;  // the weights of lags 1, 2, ...
        bool safety_stock;
        int16_t result;  // a rolling review ends with its own code
    };
    const std::vector<Case> cases = {
        {"25 values: too few for the safety stock", 25, {"NOSIM.KVP", "NOINT.KVP"}, 1.0, false, 0},
        {"25 values, rolling run", 25, {"NOSIM.KVP", "NOINT.KVP", "ROLLING.KVP"}, 1.0, false, 2350},
        {"40 values: the safety-stock table runs", 40, {"NOSIM.KVP", "NOINT.KVP"}, 1.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(call(c.nob, c.switches), c.result) << h.message();
        for (const char* s : c.switches) std::filesystem::remove(work.file(s));
        EXPECT_EQ(exists("RW.SAF"), c.safety_stock);

        // The autocorrelations in "RW.AC3" are those of the model's residuals, for the random
        // walk the changes of the series (centred on their mean), not those of the series
        // itself. A rolling review leaves those of its last origin's history.
        std::vector<double> r;
        if (c.result == 0) {
            std::vector<double> d;
            for (size_t t = 1; t < static_cast<size_t>(c.nob); ++t) d.push_back(RW40[t] - RW40[t - 1]);
            double mean = 0.0, ss = 0.0;
            for (const double v : d) mean += v / static_cast<double>(d.size());
            for (const double v : d) ss += (v - mean) * (v - mean);
            r = ac3(work.file("RW.AC3"));
            ASSERT_GE(r.size(), static_cast<size_t>(NF));
            for (size_t j = 1; j <= r.size(); ++j) {
                double cross = 0.0;
                for (size_t t = 0; t + j < d.size(); ++t) cross += (d[t] - mean) * (d[t + j] - mean);
                EXPECT_NEAR(r[j - 1], cross / ss, 1e-9) << "lag " << j;
        }
        }

        const std::vector<Table> found = tables(file_lines(work.file("DETAILS.HTM")));
        ASSERT_FALSE(found.empty());
        for (const Table& t : found) {
            std::vector<double> hw;
            for (size_t k = 0; k < NF; ++k) hw.push_back((t.up[k] - t.low[k]) / 2.0);
            // The rows follow the model's weights.
            for (int k = 1; k <= NF; ++k)
                EXPECT_NEAR(hw[static_cast<size_t>(k - 1)], hw[0] * std::sqrt(1.0 + (k - 1) * c.psi * c.psi), 0.02);
            const auto psi = [&](int j) { return j == 0 ? 1.0 : c.psi; };
            double pairs = 0.0;
            for (int k = 1; k <= NF; ++k)
                for (int k2 = 1; k2 <= NF; ++k2)
                    for (int i = 0; i < std::min(k, k2); ++i) pairs += psi(i) * psi(i + std::abs(k - k2));
            const double want = hw[0] * std::sqrt(pairs);
            if (c.safety_stock) {
                // The cycles' standard deviations, whole units in columns 13-24; z = 2.0211,
                // the two-sided 95 % t quantile with 40 degrees of freedom.
                const std::vector<std::string> saf = file_lines(work.file("RW.SAF"));
                ASSERT_EQ(saf.size(), 4u + NF);
                const double s = hw[0] / 2.0211;
                for (int L = 1; L <= NF; ++L) {
                    const double sd = s * std::sqrt(L * (L + 1) * (2.0 * L + 1) / 6.0);
                    EXPECT_NEAR(field(saf[3 + static_cast<size_t>(L)], 13, 24), sd, 0.55) << "cycle " << L;
                }
            }
            EXPECT_GT(want, 1.0);
            EXPECT_NEAR(t.tup - t.total, want, 0.15) << "TOTAL " << t.tlow << " " << t.tup << " " << t.total;
            EXPECT_NEAR(t.total - t.tlow, want, 0.15);
        }
    }
}

}  // namespace
