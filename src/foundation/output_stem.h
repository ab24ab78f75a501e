// The stem of the output's per-series files, taken from a series' name.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// The stem the output's per-series files take from the series name SERIES: the name without
// its trailing blanks, cut to 8 characters in run mode 0.
std::string_view output_stem(std::string_view series);
// Names the output's per-series files after series K: CURNAM := SERNAM(K), LCURNM := the
// length of its stem (output_stem).
void name_output_files(int32_t K);

}  // namespace qbx
