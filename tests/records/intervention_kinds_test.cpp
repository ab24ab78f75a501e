// The table of intervention kinds: every kind found again by its number, its letter and an
// input's name, with the labels the reports print; numbers and letters no kind has are none.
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

}  // namespace
}  // namespace qbx
