// The engine is built twice from the same sources: the current build (libquorbex.so) and the
// earlier build (libquorbex-earlier.so), which compiles every folder with QBX_EARLIER_BUILD=1
// and adds the routines of src/earlier/. Where the two behave differently the code branches
// on the constants below with `if constexpr`, so each library carries only its own form, and
// a call into src/earlier/ inside a discarded branch needs no definition in the current build.
// Every difference between the two builds is one constant here.
#pragma once

#include <cstdint>
#include <string_view>

#ifndef QBX_EARLIER_BUILD
#error "QBX_EARLIER_BUILD must be defined (0 for the current build, 1 for the earlier build)"
#endif

namespace qbx {

inline constexpr bool kEarlierBuild = QBX_EARLIER_BUILD != 0;

namespace flavour {

// The lead search tries every lead of an event input, also of one with fewer than three events
// (the earlier build; the current build tries such an input at lead 0 only).
inline constexpr bool kAllLeadsForSparseEvents = kEarlierBuild;
// A lead-search trial is skipped when the model already has this many parameters (the
// earlier build skips from 145 on).
inline constexpr int32_t kLeadTrialParameterLimit = kEarlierBuild ? 145 : 150;
// The lead search raises an event input's first start value by 0.1 x its slot (the earlier
// build starts it from the window's plain start value).
inline constexpr bool kRaiseEventStartValues = !kEarlierBuild;

}  // namespace flavour
}  // namespace qbx
