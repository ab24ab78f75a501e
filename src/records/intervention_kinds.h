// The kinds of an intervention, in one table: the number the search, its event lists and the
// passes use (IVKIND), the letter in column 3 of an intervention input's name, the labels the
// reports print, the column the input holds and how its effect leaves the adjusted series.
// Detection, the calendar's re-forming of generated inputs, the partial residuals, the
// adjusted series and the reports all read this table; a kind is added here, once.
// Owned by src/detection/ (which makes the intervention inputs).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/fchar.h"

namespace qbx {

// The numbers of the kinds (IVKIND), as the search and its event lists hold them.
constexpr int32_t KIND_PULSE = 1;     // "P": 1.0 at its observation
constexpr int32_t KIND_LEVEL = 2;     // "L": 1.0 from its observation on
constexpr int32_t KIND_SEASONAL = 3;  // "S": 1.0 at its observation and every period after it
constexpr int32_t KIND_TREND = 4;     // "T": 1, 2, 3, ... from its observation on

// An intervention input is named INTERVENTION_PREFIX, its kind letter, its observation in five
// digits with leading zeros (name columns 4-8) and the first 14 characters of the output's name.
constexpr std::string_view INTERVENTION_PREFIX = "I~";

// Which adjusted series (the output with the interventions' effects taken out) lose a kind's
// effect: both, only the one made before the parameter-constancy test, or neither.
enum class AdjustedRemoval : int32_t { ALWAYS, BEFORE_CONSTANCY_TEST, NEVER };

struct InterventionKind {
    int32_t number;                   // IVKIND
    char letter;                      // name column 3
    std::string_view search_label;    // the search's " EVALUATING:" line (7 characters)
    std::string_view kind_word;       // the 5-character word of the input labels and plot captions
    std::string_view equation_label;  // the equation file's label, after the name
    std::string_view list_label;      // the intervention list's bold type column
    int32_t event_row;                // the detection report's template row of its event lines
    // The column of the input at row T when it acts from row FROM (FROM >= 1) in data of
    // PERIOD (>= 1) periods a year: 0 before FROM. The effect on the series at row T is the
    // input's coefficient times this value.
    double (*value)(int32_t T, int32_t FROM, int32_t PERIOD);
    bool periodic;  // the column repeats with the periodicity: it cannot be made without one
    AdjustedRemoval adjusted;
};

namespace kind_columns {
constexpr double pulse(int32_t t, int32_t from, int32_t) { return t == from ? 1.0 : 0.0; }
constexpr double level(int32_t t, int32_t from, int32_t) { return t >= from ? 1.0 : 0.0; }
constexpr double seasonal(int32_t t, int32_t from, int32_t period) {
    return t >= from && (t - from) % period == 0 ? 1.0 : 0.0;
}
constexpr double trend(int32_t t, int32_t from, int32_t) { return t >= from ? static_cast<double>(t - from + 1) : 0.0; }
}  // namespace kind_columns

inline constexpr InterventionKind INTERVENTION_KINDS[] = {
    {KIND_PULSE, 'P', " PULSE ", "PULSE", ":PULSE         ", "<B>   PULSE     </B> ", 304,
     kind_columns::pulse, false, AdjustedRemoval::ALWAYS},
    {KIND_LEVEL, 'L', " STEP  ", "LEVEL", ":LEVEL SHIFT   ", "<B>   LEVEL     </B> ", 305,
     kind_columns::level, false, AdjustedRemoval::ALWAYS},
    {KIND_SEASONAL, 'S', " SEAS P", "SEASP", ":SEASONAL PULSE", "<B>SEASONAL PULSE</B>", 306,
     kind_columns::seasonal, true, AdjustedRemoval::NEVER},
    {KIND_TREND, 'T', " TREND ", "TIME ", ":TIME TREND    ", "<B> TIME TREND</B> ", 307,
     kind_columns::trend, false, AdjustedRemoval::BEFORE_CONSTANCY_TEST},
};

// The number of kinds; their numbers run 1..KIND_COUNT in table order.
constexpr int32_t KIND_COUNT = static_cast<int32_t>(sizeof INTERVENTION_KINDS / sizeof INTERVENTION_KINDS[0]);

// The kind of NUMBER, or null when no kind has it.
constexpr const InterventionKind* kind_by_number(int32_t number) {
    return number >= 1 && number <= KIND_COUNT ? &INTERVENTION_KINDS[number - 1] : nullptr;
}

// The kind of LETTER, or null when no kind has it.
constexpr const InterventionKind* kind_by_letter(char letter) {
    for (const InterventionKind& k : INTERVENTION_KINDS)
        if (k.letter == letter) return &k;
    return nullptr;
}

// The kind of an intervention input's name: null when the name does not begin with the prefix,
// or its third character is no kind's letter.
constexpr const InterventionKind* kind_of_name(std::string_view name) {
    if (name.size() < 3 || name.substr(0, 2) != INTERVENTION_PREFIX) return nullptr;
    return kind_by_letter(name[2]);
}

// True when NAME is the name of an intervention input of the kind numbered NUMBER.
constexpr bool name_of_kind(std::string_view name, int32_t number) {
    const InterventionKind* k = kind_of_name(name);
    return k != nullptr && k->number == number;
}

// NAME := the name of the intervention input of KIND at observation T (five digits with
// leading zeros) for the output series named OUTPUT (its first 14 characters).
void intervention_input_name(FChar<22>& NAME, const InterventionKind& KIND, int32_t T, const FChar<22>& OUTPUT);

// True when NAME begins with the prefix of an intervention input (whatever its letter).
constexpr bool intervention_name(std::string_view name) { return name.substr(0, 2) == INTERVENTION_PREFIX; }

// The 5-character kind word of the reports' labels by the third character of an input's name:
// a kind's word, "DYN P" for "D" (a dynamic pulse, a name the host may give an input of its
// own; the engine makes none), and blanks for any other letter.
constexpr std::string_view kind_word(char letter) {
    if (const InterventionKind* k = kind_by_letter(letter)) return k->kind_word;
    return letter == 'D' ? "DYN P" : "     ";
}

// Every kind in table order, numbered 1..KIND_COUNT, with a letter no other kind has.
constexpr bool kinds_well_formed() {
    for (int32_t i = 0; i < KIND_COUNT; ++i) {
        if (INTERVENTION_KINDS[i].number != i + 1) return false;
        if (kind_by_letter(INTERVENTION_KINDS[i].letter) != &INTERVENTION_KINDS[i]) return false;
        if (INTERVENTION_KINDS[i].search_label.size() != 7 || INTERVENTION_KINDS[i].kind_word.size() != 5) return false;
    }
    return true;
}
static_assert(kinds_well_formed(), "intervention kinds: numbers 1..n in order, letters distinct, labels sized");

}  // namespace qbx
