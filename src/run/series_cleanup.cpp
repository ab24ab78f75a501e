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
    const std::string stem = file_stem(output.str(), MODE == 0 ? SHORT_FILE_STEM : WHOLE_FILE_STEM);
    if (stem.empty()) return;  // no name, no files of the series

    // A batch reads the directory once instead of asking the system for every one of the ~180
    // names.
    IoDirectoryBatch batch;
    if (!(output.sub(1, 6) == VEZEDI_PREFIX))
        for (std::string_view ext : INITEXT) delete_whole_name(series_file_name(stem, ext));
    std::string name;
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
