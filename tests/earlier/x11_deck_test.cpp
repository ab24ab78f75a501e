// The input deck of the outside X-11 job: the data deck "<series>.X11" of the output series
// and the parameter file "XTSESTIM", written from the prepared data set for monthly,
// quarterly and weekly data with "MAKEX11.KVP" on, and nothing otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "earlier/x11_deck.h"
#include "records/datset.h"
#include "records/switches.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;

class X11Deck : public qbx::testing::EngineTest {
protected:
    // A data set of an input and the output NAME (stem of LCURNM characters): NOB values each
    // from YEAR/PERIOD at periodicity IPERD; the output's values are returned.
    std::vector<double> data_set(int32_t nob, int32_t iperd, int32_t year, int32_t period, const std::string& name,
                                 int32_t lcurnm) {
        qbx::DatsetRecord& d = qbx::DATSET;
        d.NSERIE = 2;
        d.NOB = nob;
        d.IPERD = iperd;
        d.IYEAR0 = year;
        d.IPER0 = period;
        d.SERNAM(1) = "PRICE";
        d.SERNAM(2) = name;
        d.CURNAM = name;
        d.LCURNM = lcurnm;
        std::vector<double> y;
        for (int32_t t = 1; t <= nob; ++t) {
            qbx::DATVAL.XRAW(t) = -1.0;  // the input: never in the deck
            // Values over several magnitudes and of both signs.
            y.push_back((t % 7 == 3 ? -1.0 : 1.0) * 1234.56789 * std::pow(10.0, t % 5 - 2) / 3.0);
            qbx::DATVAL.XRAW(nob + t) = y.back();
        }
        qbx::ITRIGGER(qbx::SW_MAKEX11) = 1;
        return y;
    }
};

// Monthly data from January 1995 to March 2003: the deck's counts and calendar, every value in
// exponent form equal to the data to seven significant digits, and the parameter file's span.
TEST_F(X11Deck, MonthlyDeckAndParameters) {
    const std::vector<double> y = data_set(99, 12, 1995, 1, "SALES", 5);
    qbx::MAKEX11();
    const std::vector<std::string> deck = file_lines(file("SALES.X11"));
    ASSERT_EQ(deck.size(), 99u + 4u);
    EXPECT_EQ(deck[0], "SALES" + std::string(17, ' '));
    EXPECT_EQ(deck[1], "  99  12  95   1   3   3");
    EXPECT_EQ(deck[2], "(1E20.7)");
    for (int t = 1; t <= 99; ++t) {
        const std::string& r = deck[static_cast<size_t>(t + 2)];
        ASSERT_EQ(r.size(), 20u) << r;
        EXPECT_NE(r.find("0."), std::string::npos) << r;
        char seven[32];
        std::snprintf(seven, sizeof seven, "%.6e", y[static_cast<size_t>(t - 1)]);
        EXPECT_EQ(std::stod(r), std::stod(seven)) << "observation " << t << ": " << r;
    }
    EXPECT_EQ(deck.back(), "10 10 1. 1. 1. 1. 1. 1. 1. 1. 1. 1.");

    const std::vector<std::string> p = file_lines(file("XTSESTIM"));
    ASSERT_EQ(p.size(), 15u);
    EXPECT_EQ(p[0], "0 12 1");
    EXPECT_EQ(p[1], "1 95 12  3");
    // Records 3 to 15: the outside program's fixed options, each blank-filled to 20 columns.
    const char* fixed[] = {"0 0 0 0", "0 2 12 1 1 1 1 1", "0 0 1 1 1 0 1", "0 0 1 1 1 0", "0 0 0 0 0 0 1 0",
                           "0 1 1",   "1 1",              "0 1 2",         "0 1 2",       ".002 .1 .1",
                           "1",       "0 .01 8 0 0",      "30 0 1 12 15 36 6 1"};
    for (size_t i = 2; i < 15; ++i) {
        std::string want = fixed[i - 2];
        want.resize(20, ' ');
        EXPECT_EQ(p[i], want) << "record " << i + 1;
    }
}

// The other periodicities and calendars: record 2 of the deck, records 1 and 2 of the
// parameter file, and the deck's name; a daily series writes nothing.
TEST_F(X11Deck, PeriodicitiesAndCalendars) {
    struct Case {
        const char* name;
        int32_t nob, iperd, year, period, lcurnm;
        const char* deck;  // nullptr: no files
        const char* counts;
        const char* line1;
        const char* line2;
    } cases[] = {
        {"quarterly into 2000", 10, 4, 1998, 3, 5, "SALES.X11", "  10   4  98   3   0   4", "0  4 1", "1 98  4  0"},
        {"weekly over a year end", 20, 52, 2013, 50, 5, "SALES.X11", "  20  52  13  50  14  17", "0 52 1", "1 13 52 14"},
        {"monthly ending in 2015", 12, 12, 2015, 1, 5, "SALES.X11", "  12  12  15   1  15  12", "0 12 1", "1 15 12 15"},
        // Two-digit years outside 0..99: the deck shows them, the 2-column fields cannot.
        {"a year before 1900", 12, 12, 1850, 1, 5, "SALES.X11", "  12  12 -50   1 -50  12", "0 12 1", "1 ** 12 **"},
        {"a stem of no characters", 12, 12, 2001, 1, 0, ".X11", "  12  12   1   1   1  12", "0 12 1", "1  1 12  1"},
        {"daily", 30, 7, 2020, 1, 5, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"SALES.X11", ".X11", "XTSESTIM"}) std::filesystem::remove(file(f));
        data_set(c.nob, c.iperd, c.year, c.period, "SALES", c.lcurnm);
        qbx::MAKEX11();
        if (!c.deck) {
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
            continue;
        }
        const std::vector<std::string> deck = file_lines(file(c.deck));
        ASSERT_EQ(deck.size(), static_cast<size_t>(c.nob) + 4u);
        EXPECT_EQ(deck[1], c.counts);
        const std::vector<std::string> p = file_lines(file("XTSESTIM"));
        ASSERT_EQ(p.size(), 15u);
        EXPECT_EQ(p[0], c.line1);
        EXPECT_EQ(p[1], c.line2);
    }
}

// With the switch off nothing is written, whatever the periodicity.
TEST_F(X11Deck, SwitchOffWritesNothing) {
    data_set(24, 12, 2020, 1, "SALES", 5);
    qbx::ITRIGGER(qbx::SW_MAKEX11) = 0;
    qbx::MAKEX11();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
