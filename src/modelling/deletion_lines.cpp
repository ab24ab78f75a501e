/*
 * Turns a deletion code into a report line and removes input series. Each lookup searches the
 * fixed reason table by code, and the line is built as prefix, name field and suffix.
 * write_deletion_line escapes only the name field for an HTML page. delete_input checks the slot,
 * writes the line and then calls DEL.
 */
#include "modelling/deletion_lines.h"

#include <string>

#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "report/html_text.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Codes 9 and 10 have no row, so their lookup gives null; only code 5 trims the name.
constexpr DeletionReason kReasons[] = {
    {1, " (B1>DELETING ", "   NOT-SIGNIFICANT", false},
    {2, " (B2>DELETING INPUT SERIES ", "", false},
    {3, " (B3>DELETING INPUT SERIES ", "", false},
    {4, " (B4>DELETING INPUT SERIES ", "", false},
    {5, " (B5>DELETING INPUT SERIES ", " DUE TO A PAUCITY OF OBSERVATIONS. ", true},
    {6, " (B6>DELETING INPUT SERIES ", "", false},
    {7, " (B7>DELETING INPUT SERIES ", "", false},
    {8, " (B8>DELETING INPUT SERIES ", "", false},
    {11, "(B11>DELETING OFFENDING SERIES(B)", "", false},
    {12, " (B12>DELETING OFFENDING SERIES(C)", "", false},
    {13, " (B13>DELETING OFFENDING SERIES(D)", "", false},
    {14, " (B14>DELETING DETERMINISTIC SERIES(E) ", "", false},
    {15, " (B15>DELETING INTERVENTION SERIES ", "", false},
    {16, " (B16>DELETING INTERVENTION SERIES(F)", "", false},
    {17, "(B17>DELETING OFFENDING SERIES(G)", "", false},
};

constexpr std::size_t kNameWidth = 22;

// The name as the line shows it: its 22-character field, or cut at its last non-blank.
std::string name_field(std::string_view name, bool trimmed) {
    // Longer names are cut to 22 characters; untrimmed, "ABC" becomes "ABC" followed by 19 blanks.
    std::string s(name.substr(0, kNameWidth));
    if (trimmed) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    } else {
        s.resize(kNameWidth, ' ');
    }
    return s;
}

}  // namespace

const DeletionReason* deletion_reason(int32_t code) {
    // Linear search over the 15 rows; the first row with the code wins.
    for (const DeletionReason& r : kReasons)
        if (r.code == code) return &r;
    return nullptr;
}

std::string deletion_text(int32_t code, std::string_view name) {
    const DeletionReason* r = deletion_reason(code);
    if (!r) return {};
    return std::string(r->prefix) + name_field(name, r->trimmed) + std::string(r->suffix);
}

void write_deletion_line(int32_t code, std::string_view name) {
    const DeletionReason* r = deletion_reason(code);
    if (!r) return;
    const int32_t unit = RPTPAGE.IREPU;
    std::string field = name_field(name, r->trimmed);
    if (report_is_html(unit)) field = html_escape(field);
    uwrite(unit, "(/)", {});
    uwrite(unit, "(200A)", {std::string(r->prefix) + field + std::string(r->suffix)});
}

bool delete_input(int32_t code, int32_t K, int32_t SITE) {
    DatsetRecord& d = DATSET;
    // Slot NSERIE holds the output, so only slots 1 to NSERIE - 1 can be deleted.
    if (K < 1 || K >= d.NSERIE) return false;
    // The line is written before DEL, while slot K still holds this name.
    write_deletion_line(code, d.SERNAM(K).str());
    const int32_t before = d.NSERIE;
    DEL(K, d.SERNAM.view(), SITE);
    // Success is judged by the count dropping, because DEL may refuse the series.
    return d.NSERIE < before;
}

}  // namespace qbx
