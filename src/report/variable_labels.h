// The head that opens the identification, model-statistics and forecast-accuracy tables: the
// variable the table is about, with its label ("Y" for the output series, "X" and the series
// number for an input) and its name, and for the output series the list of its inputs.
// Interventions found by the detection carry their observation number in their name
// ("I~" + kind letter + five digits + the output name); their label shows it as a date and a
// kind word.
#pragma once

#include <cstdint>

namespace qbx {

// Prints the four template rows from ICUR on the report unit, with the variable K of the table
// in the second row and, when K is the output series NS of a model with inputs, every input on
// a line of its own in place of the third row (a detected intervention marked as newly
// identified, a "FIXED_DAY..." input as a very special day); then two empty lines. The label
// and name positions are descriptors 1 and 2 of RPTFLD, parsed by the caller from its block.
// ICUR is advanced by 4. Series names are HTML-escaped where they enter an HTML page.
void PRTVLAB(int32_t& ICUR, int32_t K, int32_t NS);

// Writes the label of series K (0: the output series NS) into the report line: its first 4
// characters at descriptor 1, then the 21-character name and the 5-character kind word at
// descriptor 2. Each write blanks the line from its first column to the end.
void IVLABEL(int32_t K, int32_t NS);

}  // namespace qbx
