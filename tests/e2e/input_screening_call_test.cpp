// More candidate inputs than 30 monthly observations support: 30 inputs with supplied future
// values (tests/fixtures/screening, see make_series.R there), three of them driving the output
// at lags 0, 1 and 2. The call screens them before any modelling and returns the strongest
// 20, each with one weight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;

constexpr int kInputs = 30, kNob = 30, kFuture = 6;

// R (make_series.R): the score of every input, the largest |r| over lags 0..3 of
//   r <- ccf(y, x[j, 1:30], lag.max = 3, plot = FALSE); abs(r$acf[r$lag >= 0])
// (sums of products about the means over the full sums of squares, the input leading), and
// the lag of that largest value.
constexpr double kScore[kInputs] = {0.275151, 0.355943, 0.443301, 0.349755, 0.688046, 0.318809, 0.298615, 0.439769,
                                    0.119398, 0.426398, 0.139108, 0.359925, 0.242512, 0.218362, 0.203359, 0.292623,
                                    0.671245, 0.297543, 0.446044, 0.263099, 0.345082, 0.446209, 0.309173, 0.250198,
                                    0.297732, 0.392175, 0.189019, 0.217031, 0.242678, 0.295864};
constexpr int kDelay[kInputs] = {3, 2, 3, 0, 0, 2, 1, 3, 1, 1, 3, 2, 3, 0, 2, 0, 1, 0, 0, 0, 3, 2, 0, 2, 2, 2, 1, 0, 2, 0};
// R: sort(order(score)[1:10]), the ten weakest; the 10th and 11th smallest scores are 0.2631
// and 0.2752.
const std::set<int> kWeakest = {9, 11, 13, 14, 15, 20, 24, 27, 28, 29};

std::string input_name(int j) {
    char name[8];
    std::snprintf(name, sizeof name, "X%02d", j);
    return name;
}

void prepare(HostCall& h) {
    const std::vector<double> x = qbx::testing::fixture_series("screening", "inputs");
    const std::vector<double> y = qbx::testing::fixture_series("screening", "output");
    ASSERT_EQ(x.size(), static_cast<size_t>(kInputs * (kNob + kFuture)));
    ASSERT_EQ(y.size(), static_cast<size_t>(kNob));
    const int16_t props[QBX_DATAPROP_LEN] = {kInputs + 1, 12, 2020, 1, kNob, kFuture, 0, kFuture};
    std::memcpy(h.dataprop, props, sizeof props);
    h.mode = 0;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    for (int j = 0; j < kInputs; ++j) {
        h.set_name(j + 1, input_name(j + 1));
        h.datatype[static_cast<size_t>(j)] = 2;
        for (int t = 0; t < kNob + kFuture; ++t) {
            const double v = x[static_cast<size_t>(j * (kNob + kFuture) + t)];
            if (t < kNob) h.histdata[static_cast<size_t>(j * kNob + t)] = v;
            else h.futdata[static_cast<size_t>(j * kFuture + t - kNob)] = v;
        }
    }
    h.set_name(kInputs + 1, "SALES");
    for (int t = 0; t < kNob; ++t) h.histdata[static_cast<size_t>(kInputs * kNob + t)] = y[static_cast<size_t>(t)];
}

// The names the host receives (trimmed, each ended by a NUL in its 22-character field).
std::vector<std::string> returned_names(const HostCall& h) {
    std::vector<std::string> names;
    for (int k = 0; k < h.dataprop[0]; ++k) names.emplace_back(h.dataname.data() + k * QBX_NAME_LEN);
    return names;
}

class InputScreeningCall : public qbx::testing::CallTest {};

// The screening prewhitens by the mean alone, so its scores are R's cross-correlations of the
// raw series (the report's ranking table, three decimals); the ten weakest go (D = int(31 -
// 0.7 x 30) = 10), the other 20 and the output come back, and the survivors keep one weight
// each ("NOSTEPDN.KVP" keeps them in the model). With "CONSTRAN.KVP" listing the weakest, X09,
// it survives its rank. Ranking by the feedback direction, prewhitening by another filter or
// ranking the output would change the scores, the delays or the survivors.
TEST_F(InputScreeningCall, WeakestInputsGoBeforeModelling) {
    for (const bool constran : {false, true}) {
        SCOPED_TRACE(constran);
        qbx::testing::write_first_forecast_profile(work.path(), "INPUT SCREENING", true);
        qbx::testing::write_file(work.file("NOSTEPDN.KVP"), "");
        if (constran) qbx::testing::write_file(work.file("CONSTRAN.KVP"), "X09\n");
        HostCall h;
        prepare(h);
        ASSERT_EQ(h.call(), 0) << h.message();

        std::vector<std::string> expected;
        for (int j = 1; j <= kInputs; ++j)
            if (kWeakest.count(j) == 0 || (constran && j == 9)) expected.push_back(input_name(j));
        expected.push_back("SALES");
        EXPECT_EQ(h.dataprop[0], constran ? 22 : 21);
        EXPECT_EQ(returned_names(h), expected);

        // Each returned input carries one weight.
        const qbx::ImmodelRecord& m = qbx::IMMODEL;
        ASSERT_EQ(qbx::DATSET.NSERIE, h.dataprop[0]);
        for (int k = 1; k < qbx::DATSET.NSERIE; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(m.IM_NF(1, k), 0);
            EXPECT_EQ(m.IM_NF(2, k), 1);
            EXPECT_EQ(m.IM_NPF(1, k), 1);
        }

        // The ranking table: series, rank, delay and score of every candidate, then its name.
        const std::vector<std::string> lines = qbx::testing::file_lines(work.file("KITCSNK2.TXT"));
        size_t at = 0;
        while (at < lines.size() && lines[at].rfind("     SERIES                 CCF RANK DELAY", 0) != 0) ++at;
        ASSERT_LT(at + 2 * kInputs + 1, lines.size());
        std::set<int> ranks;
        for (int j = 1; j <= kInputs; ++j) {
            SCOPED_TRACE(j);
            const std::string& row = lines[at + 2 * static_cast<size_t>(j)];
            EXPECT_EQ(std::stoi(row.substr(0, 5)), j);
            const int rank = std::stoi(row.substr(5, 5));
            ranks.insert(rank);
            EXPECT_EQ(rank <= 10, kWeakest.count(j) == 1);
            EXPECT_EQ(std::stoi(row.substr(10, 5)), kDelay[j - 1]);
            EXPECT_NEAR(std::stod(row.substr(15, 6)), kScore[j - 1], 0.0005);
            EXPECT_EQ(lines[at + 2 * static_cast<size_t>(j) + 1].substr(0, 3), input_name(j));
        }
        EXPECT_EQ(ranks.size(), static_cast<size_t>(kInputs));
        std::remove(work.file("CONSTRAN.KVP").c_str());
    }
}

}  // namespace
