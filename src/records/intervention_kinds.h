// The kinds of an intervention, in one table: the number the search, its event lists and the
// passes use (IVKIND), the letter in column 3 of an intervention input's name, the labels the
// reports print, the column the input holds, how its effect leaves the adjusted series, the
// constancy test's advisory and the occurrence map. Detection, the calendar's re-forming of
// generated inputs, the partial residuals, the adjusted series, the constancy test, the
// future values' rules and the reports all read this table; a kind is added here, once.
// The tests of an intervention input's name (its prefix, or the mark alone) and the
// observation it carries live here too. scripts/check-kind-rules keeps them here.
// Owned by src/detection/ (which makes the intervention inputs).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/fchar.h"

namespace qbx {

// The numbers of the kinds (IVKIND), as the search and its event lists hold them. An unscoped
// enumeration over int32_t, so the event lists and the routines that take a kind number keep
// plain integers, while a switch over a kind's number names every kind: with no `default:`,
// the compiler's -Wswitch stops the build at each switch a new kind would pass unhandled.
enum KindNumber : int32_t {
    KIND_PULSE = 1,     // "P": 1.0 at its observation
    KIND_LEVEL = 2,     // "L": 1.0 from its observation on
    KIND_SEASONAL = 3,  // "S": 1.0 at its observation and every period after it
    KIND_TREND = 4,     // "T": 1, 2, 3, ... from its observation on
};

// An intervention input is named INTERVENTION_PREFIX, its kind letter, its observation in five
// digits with leading zeros (name columns 4-8) and the first 14 characters of the output's name.
constexpr std::string_view INTERVENTION_PREFIX = "I~";

// Which adjusted series (the output with the interventions' effects taken out) lose a kind's
// effect: both, only the one made before the parameter-constancy test, or neither.
enum class AdjustedRemoval : int32_t { ALWAYS, BEFORE_CONSTANCY_TEST, NEVER };

struct InterventionKind {
    KindNumber number;                // IVKIND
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
    // The column is non-zero at its observation alone: a one-off event, which the rules of
    // the future values list among their event inputs (the lasting kinds they pass over).
    bool one_off;
    AdjustedRemoval adjusted;
    // The advisory that an input of the kind voids the parameter-constancy test with; empty
    // for a kind the test does not refuse (its pulses are deleted before the test instead).
    std::string_view constancy_advisory;
    // The occurrence map of the kind's events: its file and its place among the maps (the
    // maps are written in that order, before the parameter-break and variance-change maps).
    std::string_view map_file;
    int32_t map_place;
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
     kind_columns::pulse, false, true, AdjustedRemoval::ALWAYS, "", "PULSERPT.CSV", 1},
    {KIND_LEVEL, 'L', " STEP  ", "LEVEL", ":LEVEL SHIFT   ", "<B>   LEVEL     </B> ", 305,
     kind_columns::level, false, false, AdjustedRemoval::ALWAYS,
     " CHOW TEST CONSTANCY CAN NOT BE PERFORMED WITH A LEVEL SHIFT IN THE MODEL", "LEVELRPT.CSV", 2},
    {KIND_SEASONAL, 'S', " SEAS P", "SEASP", ":SEASONAL PULSE", "<B>SEASONAL PULSE</B>", 306,
     kind_columns::seasonal, true, false, AdjustedRemoval::NEVER,
     " CHOW TEST CAN NOT BE PERFORMED WITH A SESONAL PULSE IN THE MODEL", "SEASPULS.CSV", 4},
    {KIND_TREND, 'T', " TREND ", "TIME ", ":TIME TREND    ", "<B> TIME TREND</B> ", 307,
     kind_columns::trend, false, false, AdjustedRemoval::BEFORE_CONSTANCY_TEST,
     " CHOW TEST CAN NOT BE PERFORMED WITH A DETERMINSTIC TREND IN THE MODEL", "TRENDRPT.CSV", 3},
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

// True when NAME is the name of an intervention input whose kind voids the
// parameter-constancy test (a kind with an advisory).
constexpr bool voids_constancy_test(std::string_view name) {
    const InterventionKind* k = kind_of_name(name);
    return k != nullptr && !k->constancy_advisory.empty();
}

// NAME := the name of the intervention input of KIND at observation T (five digits with
// leading zeros) for the output series named OUTPUT (its first 14 characters).
void intervention_input_name(FChar<22>& NAME, const InterventionKind& KIND, int32_t T, const FChar<22>& OUTPUT);

// True when NAME begins with the prefix of an intervention input (whatever its letter).
constexpr bool intervention_name(std::string_view name) { return name.substr(0, 2) == INTERVENTION_PREFIX; }

// The intervention mark: the prefix's second character.
constexpr char INTERVENTION_MARK = INTERVENTION_PREFIX[1];

// True when NAME carries the intervention mark in its second character, whatever its first.
// Some steps recognise an intervention input by the mark alone, the others by the whole
// prefix (intervention_name); a host's input named "X~..." passes this test and not that
// one, and each step keeps the test its rule states.
constexpr bool intervention_mark(std::string_view name) { return name.size() >= 2 && name[1] == INTERVENTION_MARK; }

// The kind of a name tested by the mark alone: the kind of its third character when its
// second is the mark; null otherwise.
constexpr const InterventionKind* kind_of_marked_name(std::string_view name) {
    return name.size() >= 3 && intervention_mark(name) ? kind_by_letter(name[2]) : nullptr;
}

// The observation an intervention input's name carries in columns 4-8: the five digits the
// engine writes there; 0 when any of the five is no digit (a name the host made).
constexpr int32_t observation_in_name(std::string_view name) {
    if (name.size() < 8) return 0;
    int32_t t = 0;
    for (std::size_t i = 3; i < 8; ++i) {
        const char ch = name[i];
        if (ch < '0' || ch > '9') return 0;
        t = 10 * t + (ch - '0');
    }
    return t;
}

// The kind whose occurrence map is the PLACE-th, or null when no kind has that place.
constexpr const InterventionKind* kind_of_map(int32_t place) {
    for (const InterventionKind& k : INTERVENTION_KINDS)
        if (k.map_place == place) return &k;
    return nullptr;
}

// A letter the reports' labels know and the table does not: "D", a dynamic pulse, is a name
// a host may give an input of its own. The engine makes, detects and re-forms no such input
// and gives it no column or map, so it is no kind (every kind of the table is searched for
// and made again from its name); it has only its label word, here beside the table.
constexpr char LABEL_ONLY_LETTER = 'D';
constexpr std::string_view LABEL_ONLY_WORD = "DYN P";

// The 5-character kind word of the reports' labels by the third character of an input's name:
// a kind's word, the label-only letter's word, and blanks for any other letter.
constexpr std::string_view kind_word(char letter) {
    if (const InterventionKind* k = kind_by_letter(letter)) return k->kind_word;
    return letter == LABEL_ONLY_LETTER ? LABEL_ONLY_WORD : "     ";
}

// True when the column of KIND is non-zero at its observation and, for a one-off kind, zero
// on every later row of a sample stretch (and for any other kind non-zero somewhere there).
constexpr bool one_off_agrees(const InterventionKind& kind) {
    constexpr int32_t from = 5, period = 4;
    bool later = false;
    for (int32_t t = from + 1; t <= from + 4 * period; ++t) later = later || kind.value(t, from, period) != 0.0;
    return kind.value(from, from, period) != 0.0 && later != kind.one_off;
}

// Every kind in table order, numbered 1..KIND_COUNT, with a letter no other kind has (nor the
// label-only letter), labels of their sizes, a one-off mark that its column bears out, and
// one occurrence map of its own among places 1..KIND_COUNT.
constexpr bool kinds_well_formed() {
    if (kind_by_letter(LABEL_ONLY_LETTER) != nullptr || LABEL_ONLY_WORD.size() != 5) return false;
    for (int32_t i = 0; i < KIND_COUNT; ++i) {
        const InterventionKind& k = INTERVENTION_KINDS[i];
        if (k.number != i + 1) return false;
        if (kind_by_letter(k.letter) != &k) return false;
        if (k.search_label.size() != 7 || k.kind_word.size() != 5) return false;
        if (!one_off_agrees(k) || k.map_file.empty()) return false;
        int32_t at_place = 0;  // the kinds whose map is the (i + 1)-th: one
        for (const InterventionKind& other : INTERVENTION_KINDS) at_place += other.map_place == i + 1 ? 1 : 0;
        if (at_place != 1) return false;
    }
    return true;
}
static_assert(kinds_well_formed(),
              "intervention kinds: numbers 1..n in order, letters distinct, labels sized, one-off marks true, "
              "one map each");

}  // namespace qbx
