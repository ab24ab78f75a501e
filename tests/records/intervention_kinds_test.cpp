// The table of intervention kinds: every kind found again by its number, its letter and an
// input's name, with the labels the reports print; numbers and letters no kind has are none;
// the two tests of an intervention input's name (the prefix, the mark alone) and the
// observation its name carries.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>
#include <string_view>

#include "records/intervention_kinds.h"

namespace qbx {
namespace {

TEST(InterventionKindsTest, NumberLetterAndLabelsRoundTrip) {
    struct Row {
        int32_t number;
        char letter;
        std::string_view search_label, kind_word, equation_label;
    };
    const Row rows[] = {
        {1, 'P', " PULSE ", "PULSE", ":PULSE         "},
        {2, 'L', " STEP  ", "LEVEL", ":LEVEL SHIFT   "},
        {3, 'S', " SEAS P", "SEASP", ":SEASONAL PULSE"},
        {4, 'T', " TREND ", "TIME ", ":TIME TREND    "},
    };
    EXPECT_EQ(KIND_COUNT, static_cast<int32_t>(std::size(rows)));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.letter);
        const InterventionKind* by_number = kind_by_number(r.number);
        ASSERT_NE(by_number, nullptr);
        EXPECT_EQ(by_number->letter, r.letter);
        EXPECT_EQ(kind_by_letter(r.letter), by_number);
        const std::string name = std::string("I~") + r.letter + "00012SALES";
        EXPECT_EQ(kind_of_name(name), by_number);
        EXPECT_TRUE(intervention_name(name));
        EXPECT_EQ(by_number->search_label, r.search_label);
        EXPECT_EQ(kind_word(r.letter), r.kind_word);
        EXPECT_EQ(by_number->equation_label, r.equation_label);
    }
}

TEST(InterventionKindsTest, NumbersAndLettersOfNoKind) {
    for (int32_t number : {0, -1, KIND_COUNT + 1, INT_MAX, INT_MIN}) EXPECT_EQ(kind_by_number(number), nullptr) << number;
    // "D" labels a dynamic pulse the host may name, but is no kind the engine makes.
    for (char letter : {'D', 'X', 'p', ' ', '~', '\0'}) EXPECT_EQ(kind_by_letter(letter), nullptr) << letter;
    for (std::string_view name : {"I~X00012SALES", "I~D00012SALES", "IXP00012SALES", "I~", "", "P00012"})
        EXPECT_EQ(kind_of_name(name), nullptr) << name;
    EXPECT_FALSE(intervention_name("IXP00012SALES"));
    EXPECT_TRUE(intervention_name("I~X00012SALES"));  // an intervention's name, of no kind
    EXPECT_EQ(kind_word('D'), "DYN P");
    EXPECT_EQ(kind_word('X'), "     ");
}

// What a name says: the prefix test, the mark test (second character alone), the kind by
// each, and the observation in columns 4-8 (five digits, else 0).
TEST(InterventionKindsTest, WhatANameSays) {
    struct Case {
        std::string_view name;
        bool prefix, mark;
        char kind_by_prefix, kind_by_mark;  // the kind's letter, or '-' for none
        int32_t observation;
    };
    const Case cases[] = {
        {"I~P00012SALES         ", true, true, 'P', 'P', 12},
        {"I~T10600SALES", true, true, 'T', 'T', 10600},
        {"I~S00000", true, true, 'S', 'S', 0},
        {"X~L00040SALES", false, true, '-', 'L', 40},  // a host's name: the mark without the prefix
        {"~~S00007", false, true, '-', 'S', 7},
        {"I~D00012SALES", true, true, '-', '-', 12},  // a label-only letter: no kind
        {"I~P 0012SALES", true, true, 'P', 'P', 0},   // a blank among the digits
        {"I~P-0012SALES", true, true, 'P', 'P', 0},
        {"I~P0001", true, true, 'P', 'P', 0},  // fewer than five columns
        {"IXP00012SALES", false, false, '-', '-', 12},
        {"I~", true, true, '-', '-', 0},
        {"~", false, false, '-', '-', 0},
        {"", false, false, '-', '-', 0},
    };
    const auto letter = [](const InterventionKind* k) { return k != nullptr ? k->letter : '-'; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(intervention_name(c.name), c.prefix);
        EXPECT_EQ(intervention_mark(c.name), c.mark);
        EXPECT_EQ(letter(kind_of_name(c.name)), c.kind_by_prefix);
        EXPECT_EQ(letter(kind_of_marked_name(c.name)), c.kind_by_mark);
        EXPECT_EQ(observation_in_name(c.name), c.observation);
    }
}

// The kinds that void the parameter-constancy test carry its advisory; the pulse does not
// (its inputs are deleted before the test). The occurrence maps: one per kind, in the order
// of their files.
TEST(InterventionKindsTest, ConstancyAdvisoriesAndMaps) {
    EXPECT_FALSE(voids_constancy_test("I~P00012SALES"));
    EXPECT_TRUE(voids_constancy_test("I~L00012SALES"));
    EXPECT_TRUE(voids_constancy_test("I~S00012SALES"));
    EXPECT_TRUE(voids_constancy_test("I~T00012SALES"));
    EXPECT_FALSE(voids_constancy_test("X~T00012SALES"));
    EXPECT_EQ(kind_by_number(KIND_LEVEL)->constancy_advisory,
              " CHOW TEST CONSTANCY CAN NOT BE PERFORMED WITH A LEVEL SHIFT IN THE MODEL");
    const std::string_view files[] = {"PULSERPT.CSV", "LEVELRPT.CSV", "TRENDRPT.CSV", "SEASPULS.CSV"};
    for (int32_t place = 1; place <= KIND_COUNT; ++place) {
        ASSERT_NE(kind_of_map(place), nullptr) << place;
        EXPECT_EQ(kind_of_map(place)->map_file, files[place - 1]) << place;
    }
    EXPECT_EQ(kind_of_map(0), nullptr);
    EXPECT_EQ(kind_of_map(KIND_COUNT + 1), nullptr);
}

}  // namespace
}  // namespace qbx
