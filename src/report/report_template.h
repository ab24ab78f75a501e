// The report template table: filling it, finding a block through its directory, and walking
// a block's rows (value positions parsed, rows passed over, heading rows printed).
#pragma once

#include <cstdint>

namespace qbx {

// Fills the whole template table RPTTPL (directory, text rows and field rows); every other
// row blank. Reads nothing, so every call gives the same table; it also restores the table
// after its storage was used as scratch.
void MAKEBJ1A();

// The start row of report block K, read from directory row K with "(BN,I4)"; 0 for a block
// that has no directory entry (7, 9) and for K outside 1-19.
int32_t template_block_start(int32_t K);

// Walks the template from row ICUR, which it advances past every row it loads:
//  - parses NP field rows into RPTFLD (descriptors 1..NP);
//  - passes over NSKIP rows unprinted;
//  - with NPRINT > 0, prints NPRINT rows (columns 1-80, "(200A)" on RPTPAGE.IREPU) and then
//    loads the row after them into RPTPAGE.LINE for the caller to fill.
// Each loaded row goes to RPTPAGE.LINE(1:81). The third argument is not read.
// NP beyond the capacity of RPTFLD parses the rows but keeps the first 35 descriptors; a row
// number outside the table loads as a blank row, and a row that is not a field row parses as
// a blank one (columns 0, 0 and a blank format), so a wrong count never reads or writes
// outside the table and never stops the run.
void TBLINES(int32_t NP, int32_t NSKIP, int32_t, int32_t NPRINT, int32_t& ICUR);

}  // namespace qbx
