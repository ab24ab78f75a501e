// The frame of a report page: the page header, the section header of each modelling stage and
// the closing banner with the start, end and elapsed times. The stage printers write their
// lines between them on the current report unit RPTPAGE.IREPU.
#pragma once

#include <cstdint>

namespace qbx {

// The page header on the report unit: the page's opening markup, the title line (version
// stamp, output series, run title, settings source, run mode, launcher label), the time and
// date stamps, the link line and the opening of the first section. N is 0 for "DETAILS.HTM"
// and 1 for the summary page; it only labels the trace. Counts the header in NHEAD and
// starts the section count NSECT at 1. The output series' name and the run title, which come
// from outside, are HTML-escaped in the title line.
void HEAD(int32_t N);

// The pages of HEAD (N).
namespace head_page {
constexpr int32_t DETAILS = 0;              // "DETAILS.HTM"
constexpr int32_t SUMMARY = 1;              // the summary page
}  // namespace head_page

// With IFLAG 1 a section header for the current stage ISTAGE (closing the previous section
// unless this is the page's first); with any other IFLAG only blanks columns 1-62 of the
// report line. In mode 1 or with "MUTE.KVP" every call writes one blank line and nothing else.
void HTMSECT(int32_t IFLAG);

// The preformatted blocks a page has open: the page header's last one, and after a section
// header also the block that header opened (the first section header of a page opens its block
// inside the header's, and a later one closes only the block of the section before it). A page
// is closed with as many "</pre>" lines, so that an HTML reader meets as many ends as starts.
int32_t open_pre_blocks();

// The two closing lines: the time the call started and the time now. Sets IELAPS to the
// seconds between them (a call that crosses midnight counts the day it crossed). N only
// labels the trace.
void TELL(int32_t N);

// Call sites of TELL (N).
namespace tell_site {
constexpr int32_t MODELLING_RUN = 1;        // the end of the modelling run
constexpr int32_t CANDIDATE_RUN = 2;        // the end of a candidate's run
constexpr int32_t RUN_END = 4;              // the end of the call's report
}  // namespace tell_site

}  // namespace qbx
