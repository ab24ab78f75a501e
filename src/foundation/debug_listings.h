// Debug listings: a dump of the data matrix into the run log and two listings of the open
// units. None of them changes any modelling state.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// Dumps the data matrix to the run log for the call-site codes 888 (headed by "RULE     "
// and the output series' name) and 889; any other code, or a rolling pass after the first
// origin (ROLLSET.IPASS > 1), does nothing, not even a trace entry. The dump: the series
// names one per line, then one line per row t = 1..NOB+NF: t in columns 1-4 ("*" in column
// 1 after NOB), then from column 6 one field per series and for the two work columns of X
// after the last series: 7 columns without decimals for an event input (type 3), a fixed
// effect ("FIXED_EFF...") or an intervention ("?~..."), otherwise 10 columns with 3
// decimals (fixed form, exponent form when the value does not fit) and 5 blanks. The output
// series' field is blank after NOB; fields that would start after column 586 are left out.
// A (the caller's unit) is not used. Traced as "MAT " with CODE "(BN,I4)" in columns 5-8.
void MAT(int32_t A, int32_t CODE);

// Call-site codes of MAT (CODE).
namespace mat_code {
constexpr int32_t SEASONAL_DUMMIES = 130;  // the seasonal dummies just generated (no dump)
constexpr int32_t FIXED_EFFECTS = 140;     // the fixed effects just generated (no dump)
constexpr int32_t RULE = 888;              // the forecast rules: the dump headed "RULE     "
constexpr int32_t PLAIN = 889;             // the dump without heading
}  // namespace mat_code

// List the connected units 1..99 other than 5, 6, the run log (17) and the trace file (18)
// into the file NAME: one line per unit with its number in columns 5-7 and its file's name
// without a directory part, then " DONE ". COUNT := the units listed. The listing is written
// on a private unit outside the allocator's pool, so it never closes a file that another
// routine holds open. Nothing in the engine calls them.
void LSTUNIT(int32_t& COUNT, std::string_view NAME);
void LSTUNIT2(int32_t& COUNT, std::string_view NAME);

}  // namespace qbx
