// Text that comes from outside the engine (series names, run titles, file names) is escaped
// where it enters an HTML page, so a name holding '<', '&', '>' or '"' cannot change the page's
// markup. The report lines are built in fixed columns; the columns that hold outside text are
// escaped when the line is written, so the layout of the line is built as for any other text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// TEXT with '&', '<', '>' and '"' replaced by their HTML entities.
std::string html_escape(std::string_view text);

// LINE with its columns FIRST..LAST (1-based, inclusive, clipped to the line) escaped and
// every other column as it stands.
std::string escape_columns(std::string_view line, int first, int last);

// Whether the file open on UNIT is an HTML page (its name ends ".HTM" or ".HTML", in either
// case), so that outside text written to it must be escaped.
bool report_is_html(int32_t unit);

// LINE as it is written to UNIT: its columns FIRST..LAST, which hold outside text, escaped
// when UNIT is an HTML page, the line as it stands otherwise.
std::string line_for_unit(int32_t unit, std::string_view line, int first, int last);

}  // namespace qbx
