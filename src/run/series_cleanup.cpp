#include "run/series_cleanup.h"

#include <cstdint>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

constexpr std::string_view VEZEDI_PREFIX = "VEZEDI";
constexpr int32_t LOAD_FILES = 99;  // "<stem>001.LDR" .. "<stem>099.LDR"

}  // namespace

void INITIAM() {
    Trace t("INITIAM");
    const DatsetRecord& d = DATSET;
    if (d.NSERIE < 1 || d.NSERIE > MAXSER) return;
    const FChar<22>& output = d.SERNAM(d.NSERIE);
    std::string_view stem = output.str().substr(0, static_cast<std::size_t>(lentrm(output.str(), 22)));
    if (MODE == 0) stem = utf8_head(stem, 8);
    if (stem.empty()) return;  // no name, no files of the series

    // The names are built in one buffer, so the ~180 deletions allocate once; a batch reads the
    // directory once instead of asking the system for every name.
    IoDirectoryBatch batch;
    std::string name;
    name.reserve(stem.size() + 16);
    if (!(output.sub(1, 6) == VEZEDI_PREFIX)) {
        for (std::string_view ext : INITEXT) {
            name.assign(stem).append(".").append(ext);
            delete_whole_name(name);
        }
    }
    name.assign(stem).append("CRIT.CSV");
    delete_whole_name(name);
    FChar<3> digits;
    for (int32_t j = 1; j <= LOAD_FILES; ++j) {
        write_internal(digits, "(I3.3)", {j});
        name.assign(stem).append(digits.str()).append(".LDR");
        delete_whole_name(name);
    }
}

}  // namespace qbx
