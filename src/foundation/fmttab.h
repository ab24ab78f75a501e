// The run-time table of record descriptors: 95 slots of 21 characters and six short
// descriptors in fields of their own length. Routines name a descriptor by its text; the
// format engine parses each text once.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

struct FmttabRecord {
    FArray<FChar<21>, 95> SLOT;
    FChar<8> BN_I7;   // "(BN,I7)"
    FChar<6> A200;    // "(200A)": a whole line as characters
    FChar<4> I8;      // "(I8)"
    FChar<4> SLASH;   // "(/)": ends the current record and the next
    FChar<8> BN_I4;   // "(BN,I4)": a unit number, count or depth in four columns
    FChar<8> A1_81;   // "(1A81)"

    FmttabRecord() = default;
    FmttabRecord(const FmttabRecord&) = delete;
    FmttabRecord& operator=(const FmttabRecord&) = delete;
};

extern FmttabRecord FMTTAB;

// Fills all 95 slots and the six short descriptors; may be called again at any time.
void MAKEFMTS();

}  // namespace qbx
