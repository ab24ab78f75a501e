/*
 * Defines the data-set records and their resets: each reset zeroes the whole record, blanks the
 * name fields and registers the named arrays.
 */
#include "records/datset.h"

#include <cstring>

#include "runtime/memory.h"

namespace qbx {

DatsetRecord DATSET;
DatvalRecord DATVAL;

void DatsetRecord::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Zero bytes are not blanks, so the character fields are blanked after the memset.
    CURNAM.blank();
    export_file.blank();
    for (auto& s : SERNAM) s.blank();
    register_array_name(ITYPE.data(), sizeof ITYPE, "ITYPE");
    register_array_name(ISERNO.data(), sizeof ISERNO, "ISERNO");
    register_array_name(SERNAM.data(), sizeof SERNAM, "SERNAM");
}

void DatvalRecord::reset() {
    zero_bytes(this, sizeof *this);  // tens of megabytes: only used pages cost
    register_array_name(X.data(), sizeof X, "X");
    register_array_name(XRAW.data(), sizeof XRAW, "XRAW");
    register_array_name(YWORK.data(), sizeof YWORK, "YWORK");
}

}  // namespace qbx
