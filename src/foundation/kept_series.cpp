#include "foundation/kept_series.h"

#include <string_view>

#include "foundation/files.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SHORT_NAME = 8;

// TEXT without its trailing blanks (and NULs), at most WIDTH characters of it.
std::string_view trimmed(const FChar<22>& text, int32_t width) {
    return text.str().substr(0, static_cast<std::size_t>(lentrm(text.str(), width)));
}

}  // namespace

bool listed_as_kept(const FChar<22>& NAME, KeptSeriesRule RULE, FChar<22>* MATCH,
                    const std::function<void(const FChar<22>&)>& EACH) {
    const std::string_view name = trimmed(NAME, RULE == KeptSeriesRule::ShortName ? SHORT_NAME : 22);
    if (name.empty()) return false;
    // Opening a missing file would create it, and an empty list left behind would switch the
    // list on for the next call.
    if (!file_exists("CONSTRAN.KVP")) return false;
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, "CONSTRAN.KVP")) return false;
    bool found = false;
    FChar<22> rec;
    while (!found && uread(iu, "(200A)", {rec}) == IO_OK) {
        if (EACH) EACH(rec);
        const std::string_view listed = trimmed(rec, 22);
        found = RULE == KeptSeriesRule::NamePrefix ? listed.substr(0, name.size()) == name : listed == name;
    }
    FILECLOSE(iu, 0);
    if (found && MATCH) *MATCH = rec;
    return found;
}

}  // namespace qbx
