// Whole calls on the default road with intervention detection: a level shift planted at a
// known place, the annual level shift of the Nile flows, the cap on the number of
// interventions, the significance of every intervention returned, and the local trend that
// diagnostic checking adds to a trending series. Local trends, the constancy and variance tests
// and the simulated limits are switched off with their switch files, so the checks hold
// whatever those later roads add.
//
// The series are those of tests/fixtures/detection/ (make_series.R there) and R's Nile flows in
// tests/fixtures/public/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

class DetectionCall : public qbx::testing::CallTest {
protected:
    // One series of periodicity PER from FIRST_YEAR with 12 forecasts on the default road;
    // local trends, the constancy and variance tests and the simulation off, estimations run
    // to convergence.
    int16_t call(const std::vector<double>& y, const std::string& name, int per, int first_year) {
        for (const char* f : {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP", "NOINT.KVP"})
            write_file(work.file(f), "");
        write_file(work.file("CONVERGE.KVP"), "100\n0.000001\n0.000001\n");
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.dataprop[1] = static_cast<int16_t>(per);
        h.dataprop[2] = static_cast<int16_t>(first_year);
        h.set_name(1, name);
        return h.call();
    }
    // Name K (from 1) of the series the host received, trimmed at its NUL or blanks.
    std::string name(int k) const {
        std::string s(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        s = s.substr(0, s.find('\0'));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    int series() const { return h.dataprop[0]; }
    // The slots of the returned interventions, in the engine's model (inputs keep their slot).
    std::vector<int> interventions() const {
        std::vector<int> k;
        for (int i = 1; i < qbx::DATSET.NSERIE; ++i)
            if (std::string(qbx::DATSET.SERNAM(i).str()).rfind("I~", 0) == 0) k.push_back(i);
        return k;
    }
    std::string held_name(int k) const {
        std::string s(qbx::DATSET.SERNAM(k).str());
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    HostCall h;
};

// A level shift of +5 from observation 73 (1955/1) in uniform noise: exactly one level-shift
// input there, its data column 0 before and 1 from the shift, its estimate and the forecasts as
// an independent fit of the same model gives them, and the detection block of the report.
// Pulses are off ("NOPULSE.KVP"): the re-examination of the residuals of a white-noise output
// marks every residual above 0.4 standard deviations, and its pulses at the largest of them
// shrink the residual variance enough to pass the stepdowns.
// R 4.2: y <- scan("uls.txt"); d <- as.numeric(seq_along(y) >= 73); coef(lm(y ~ d)) gives
// (Intercept) 99.80140047222, d 5.13442283333.
TEST_F(DetectionCall, LevelShiftAtAKnownPlace) {
    write_file(work.file("NOPULSE.KVP"), "");
    ASSERT_EQ(call(qbx::testing::fixture_series("detection", "uls"), "SALES", 12, 1949), 0) << h.message();
    int found = 0, at = 0;
    for (int k = 1; k <= series(); ++k)
        if (name(k).rfind("I~L00073", 0) == 0) {
            ++found;
            at = k;
        }
    ASSERT_EQ(found, 1);
    EXPECT_EQ(h.datatype[static_cast<size_t>(at - 1)], 1);
    const int stride = h.dataprop[4];
    for (int t = 1; t <= 144; ++t)
        EXPECT_EQ(h.histdata[static_cast<size_t>((at - 1) * stride + t - 1)], t >= 73 ? 1.0 : 0.0) << "row " << t;

    const std::vector<int> iv = interventions();
    ASSERT_EQ(iv.size(), 1u) << "the planted shift alone";
    const qbx::testing::OutputModel out = qbx::testing::held_output_model(qbx::DATSET.NSERIE);
    ASSERT_TRUE(out.dlag.empty());
    ASSERT_TRUE(out.par.empty()) << "white noise around the two levels";
    EXPECT_NEAR(qbx::IMMODEL.IM_PAR(1, iv[0]), 5.13442283333, 0.02);
    EXPECT_NEAR(qbx::IMMODEL.CONVAL, 99.80140047222, 0.02);
    for (int k = 1; k <= 12; ++k)
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], 104.935823306, 0.005 * 104.94) << "period " << k;

    const std::string details = read_file(work.file("DETAILS.HTM"));
    EXPECT_NE(details.find(" DIAGNOSTIC CHECK #3: THE TIAO TEST FOR CONSTANCY OF THE MEAN OF THE RESIDUALS"),
              std::string::npos);
    bool row = false, critical = false;
    for (const std::string& line : qbx::testing::file_lines(work.file("DETAILS.HTM"))) {
        if (line.rfind("        The Critical Value used for this test :", 0) == 0 && line.size() >= 56)
            critical = critical || line.substr(49, 7) == "   0.06";
        if (line.rfind("   Additive       Level", 0) == 0 && line.size() >= 70) {
            row = true;
            EXPECT_EQ(std::stoi(line.substr(34, 6)), 73);
            EXPECT_EQ(line.substr(41, 8), "1955/  1");
            EXPECT_LE(std::stod(line.substr(63, 7)), 0.12);
        }
    }
    EXPECT_TRUE(row);
    EXPECT_TRUE(critical);
}

// The Nile's annual flows fall by about 248 from 1899 (observation 29): a level-shift input
// there, its estimate within 10 % of the difference of the two means (R: mean(Nile[29:100]) -
// mean(Nile[1:28]) = -247.7777778; arima(Nile, c(1, 0, 0), xreg = d, method = "CSS") gives
// -247.9944), and the report dates it by the year alone.
TEST_F(DetectionCall, AnnualLevelShiftOfTheNile) {
    ASSERT_EQ(call(qbx::testing::fixture_series("public", "nile"), "NILE", 1, 1871), 0) << h.message();
    int at = 0;
    for (int k : interventions())
        if (held_name(k).rfind("I~L00029", 0) == 0) at = k;
    ASSERT_GT(at, 0);
    EXPECT_NEAR(qbx::IMMODEL.IM_PAR(1, at), -247.8, 24.8);
    bool row = false;
    for (const std::string& line : qbx::testing::file_lines(work.file("DETAILS.HTM")))
        if (line.rfind("   Additive       Level", 0) == 0 && line.size() >= 49 && std::stoi(line.substr(34, 6)) == 29) {
            row = true;
            EXPECT_EQ(line.substr(41, 8), "    1899");
        }
    EXPECT_TRUE(row);
}

// Twenty pulses of +8 standard deviations planted every seventh month: no more interventions
// than the cap for 144 observations (12), and every pulse returned sits at a planted time.
TEST_F(DetectionCall, CapOnTheNumberOfInterventions) {
    ASSERT_EQ(call(qbx::testing::fixture_series("detection", "cap"), "CAP", 12, 1949), 0) << h.message();
    const std::vector<int> iv = interventions();
    EXPECT_LE(iv.size(), 12u);
    EXPECT_FALSE(iv.empty());
    for (int k : iv) {
        const std::string n = held_name(k);
        if (n[2] != 'P') continue;
        const int t = std::stoi(n.substr(3, 5));
        EXPECT_EQ((t - 8) % 7, 0) << n;
    }
}

// Normal noise with a pulse of +6 at 30 and -6 at 100, ten seeds: every intervention in the
// returned model is significant (|t| at least 1.8: the stepdowns work at 1.96, and the last
// re-estimates may move a t value a little).
TEST_F(DetectionCall, EveryReturnedInterventionIsSignificant) {
    for (int s = 1; s <= 10; ++s) {
        char nm[16];
        std::snprintf(nm, sizeof nm, "gout%02d", s);
        SCOPED_TRACE(nm);
        ASSERT_EQ(call(qbx::testing::fixture_series("detection", nm), "GOUT", 12, 1949), 0) << h.message();
        for (int k : interventions()) {
            const double se = qbx::IMMODEL.IM_SE(1, k);
            ASSERT_GT(se, 0.0) << held_name(k);
            EXPECT_GE(std::fabs(qbx::IMMODEL.IM_PAR(1, k) / se), 1.8) << held_name(k);
        }
    }
}

// Uniform noise of seed 4 (uwn04): no candidate of the tournament accepts an event, so no
// intervention is returned, and the comparison's verdicts in the run log (written under
// "SNOOP.KVP") are those of the first candidate alone: every later one has the same sum of
// squares within 1 % and is left alone.
TEST_F(DetectionCall, TournamentWithoutEventsKeepsTheFirstCandidate) {
    write_file(work.file("SNOOP.KVP"), "");
    ASSERT_EQ(call(qbx::testing::fixture_series("detection", "uwn04"), "UWN", 12, 1949), 0) << h.message();
    EXPECT_TRUE(interventions().empty());
    std::vector<std::string> verdicts;
    for (const std::string& l : qbx::testing::file_lines(work.file("QUORBEX.TXT")))
        if (l.find("WINNER") != std::string::npos || l.find("LOSER") != std::string::npos ||
            l.find("ICNT=") != std::string::npos)
            verdicts.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
    const std::vector<std::string> expected = {"      ICNT=    1", "      A WINNER FIRST TRIAL", "      A WINNER"};
    EXPECT_EQ(verdicts, expected);
}

}  // namespace

// The constancy table of the detection report dates an event at the observation the equation
// names, after leading zeros that the call drops: its time (T) counts the observations as
// delivered and its date is that observation's. A spike stands at the 12th value kept after
// the zeros, on monthly, quarterly and annual data with two or three zeros.
TEST_F(DetectionCall, ConstancyTableDatesEventsAfterDroppedZeros) {
    struct Case {
        int per, zeros;
        const char* date;  // of observation zeros + 12 from the first period of FIRST_YEAR
    } cases[] = {{12, 2, "2001/ 2"}, {4, 3, "2003/ 3"}, {1, 2, "2013"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("periodicity " + std::to_string(c.per) + ", zeros " + std::to_string(c.zeros));
        std::filesystem::remove(work.file("DETAILS.HTM"));
        std::vector<double> y(static_cast<size_t>(c.zeros), 0.0);
        for (int t = 1; t <= 40; ++t) y.push_back(100.0 + std::sin(1.7 * t) + (t == 12 ? 15.0 : 0.0));
        ASSERT_EQ(call(y, "SPIKE", c.per, 2000), 0) << h.message();
        std::ifstream in(work.file("DETAILS.HTM"));
        const std::string t = " " + std::to_string(c.zeros + 12) + "  ";
        std::string line, row;
        while (std::getline(in, line))
            if (line.find("Additive       Pulse      NA") == 3 && line.find(t) == 36) row = line;
        ASSERT_FALSE(row.empty()) << "no pulse at observation " << t;
        std::string date = c.date;
        if (c.per > 1) date.replace(date.find('/') + 1, 0, " ");  // the period in three columns
        EXPECT_NE(row.find(date), std::string::npos) << row;
    }
}
