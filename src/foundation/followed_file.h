// Whether a file's writes are followed with a stamp (follow_with_stamp, files.h).
#pragma once

#include <string_view>

namespace qbx {

// True while the writes of NAME are followed with a stamp.
bool followed_with_stamp(std::string_view NAME);

}  // namespace qbx
