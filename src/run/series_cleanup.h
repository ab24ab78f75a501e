// The per-series clean-up before a run: the files an earlier run left under the output
// series' name are removed, so that the host never finds an old table, page or model listing
// next to the new results.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qbx {

// The endings of the per-series files INITIAM removes, in the order it removes them. The
// stored model "<stem>.MOD" is not among them: a model the host keeps survives the clean-up.
// "TRA", "RHS", "OUT", "004" and "A" come last: the combined table, the right-hand-side
// report, the sorted pulses, the plain-summary files and the delivered values of the
// per-series file set are written under these endings too, and a call that does not rewrite
// one of them (no interventions, a log model, no "SWISS.KVP") must not leave the one of an
// earlier call behind.
inline constexpr std::array<std::string_view, 84> INITEXT = {
    "INT", "ASK", "PTH", "LIN", "INF", "MAG", "SOR", "HWM", "LED", "HIS", "FUT", "GRP", "GRH", "NAS",
    "DA",  "000", "NOK", "TRN", "VVV", "PRE", "M",   "001", "002", "003", "005", "006", "007", "008",
    "009", "010", "011", "012", "LIZ", "QBL", "B01", "B02", "B03", "FUM", "CAR", "EQU", "VRB", "TXT",
    "SNP", "ELA", "PAR", "RRR", "ACF", "ROP", "ERR", "JQX", "ELV", "AC1", "AC2", "CAN", "ORP", "MAP",
    "MMM", "BMA", "BIN", "BOT", "SAF", "ADJ", "FIT", "RIG", "STA", "SES", "PCH", "ARI", "PMD", "PMM",
    "XML", "SAV", "CSV", "CR1", "CR2", "RES", "EEE", "AC3", "ASD", "TRA", "RHS", "OUT", "004", "A"};

// Removes the files an earlier run left for the output series (DATSET.SERNAM(NSERIE), trimmed
// of blanks and NULs, cut to 8 characters in run mode 0): the stem with each ending of
// INITEXT (not for a name that begins with "VEZEDI"), "<stem>CRIT.CSV" and "<stem>001.LDR" to
// "<stem>099.LDR". A missing file is no error; the routine sets no error.
void INITIAM();

}  // namespace qbx
