/*
 * Takes the per-series file stem from a series name and stores the current name and its stem
 * length in the dataset record.
 */
#include "foundation/output_stem.h"

#include "records/datset.h"
#include "records/runstate.h"
#include "runtime/fchar.h"

namespace qbx {

std::string_view output_stem(std::string_view series) {
    const std::string_view stem = trim_right(series);
    return MODE == 0 ? stem.substr(0, 8) : stem;
}

void name_output_files(int32_t K) {
    DatsetRecord& d = DATSET;
    d.CURNAM = d.SERNAM(K);
    d.LCURNM = static_cast<int32_t>(output_stem(d.CURNAM.str()).size());
}

}  // namespace qbx
