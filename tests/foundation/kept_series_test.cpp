// The list of series the model keeps, "CONSTRAN.KVP", under the matching rule of each stage
// that asks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/kept_series.h"
#include "runtime/fchar.h"
#include "test_support.h"

namespace qbx {
namespace {

class KeptSeriesTest : public testing::EngineTest {};

TEST_F(KeptSeriesTest, EachRuleMatchesItsOwnRecords) {
    // A blank record, a short name, an eight-character cut of a long name, a trailing-blank
    // record and a name that another begins with.
    testing::write_file(file("CONSTRAN.KVP"), "\nPRICE\nADVERTIS\nTEMP   \nPRICE2\n");
    struct Case {
        const char* name;
        KeptSeriesRule rule;
        const char* match;  // the record that lists it; "" for none
        int records;        // records read up to the answer
    };
    const Case cases[] = {
        {"PRICE", KeptSeriesRule::WholeName, "PRICE", 2},
        {"PRIC", KeptSeriesRule::WholeName, "", 5},
        {"PRIC", KeptSeriesRule::NamePrefix, "PRICE", 2},
        {"PRICE2", KeptSeriesRule::NamePrefix, "PRICE2", 5},
        {"PRICES", KeptSeriesRule::NamePrefix, "", 5},
        {"TEMP", KeptSeriesRule::WholeName, "TEMP", 4},
        {"ADVERTISING", KeptSeriesRule::WholeName, "", 5},
        {"ADVERTISING", KeptSeriesRule::ShortName, "ADVERTIS", 3},
        {"ADVERTIS", KeptSeriesRule::ShortName, "ADVERTIS", 3},
        {"TEMPERATURE", KeptSeriesRule::ShortName, "", 5},
        // A blank name is listed by no record, not even a blank one.
        {"", KeptSeriesRule::WholeName, "", 0},
        {"", KeptSeriesRule::NamePrefix, "", 0},
        {"", KeptSeriesRule::ShortName, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " rule " + std::to_string(static_cast<int>(c.rule)));
        FChar<22> name, match;
        name = c.name;
        match = "UNCHANGED";
        int records = 0;
        const bool listed = listed_as_kept(name, c.rule, &match, [&](const FChar<22>&) { ++records; });
        EXPECT_EQ(listed, *c.match != '\0');
        EXPECT_EQ(std::string(match.trim()), listed ? std::string(c.match) : "UNCHANGED");
        EXPECT_EQ(records, c.records);
    }
}

TEST_F(KeptSeriesTest, NoListKeepsNothing) {
    FChar<22> name;
    name = "PRICE";
    EXPECT_FALSE(listed_as_kept(name, KeptSeriesRule::WholeName));
    EXPECT_FALSE(std::filesystem::exists(file("CONSTRAN.KVP")));
}

}  // namespace
}  // namespace qbx
