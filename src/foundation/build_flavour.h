// The engine is built twice from the same sources: the current build (libquorbex.so) and the
// earlier build (libquorbex-earlier.so), which compiles every folder with QBX_EARLIER_BUILD=1
// and adds the routines of src/earlier/. Where the two behave differently the code branches
// on the constants below with `if constexpr`, so each library carries only its own form, and
// a call into src/earlier/ inside a discarded branch needs no definition in the current build.
// Every difference between the two builds is one constant here.
#pragma once

#include <string_view>

#ifndef QBX_EARLIER_BUILD
#error "QBX_EARLIER_BUILD must be defined (0 for the current build, 1 for the earlier build)"
#endif

namespace qbx {

inline constexpr bool kEarlierBuild = QBX_EARLIER_BUILD != 0;

namespace flavour {

// The earlier build's file delete spares the critical-value request "LIMITVAL.XXX".
inline constexpr bool kDeleteSparesLimitCopy = kEarlierBuild;
// The earlier build's crossing record leaves the "LIMITVAL.KVP" switch on.
inline constexpr bool kExceedKeepsLimitSwitch = kEarlierBuild;
// The earlier build keeps "LIMITVAL.KVP" at the call start and its initialisation copies it to
// "LIMITVAL.XXX" (modes other than 2 and 3) or deletes it (modes 2 and 3).
inline constexpr bool kLimitRequestCopiedAtStart = kEarlierBuild;
// The earlier build's forecast report checks "LIMITVAL.XXX" (LIMCHK) in place of LIM.
inline constexpr bool kCriticalValueCheckOfCopy = kEarlierBuild;
// The earlier build's forecast report builds the promotion elasticity table (ELA).
inline constexpr bool kElasticityTable = kEarlierBuild;
// The earlier build's initialisation deletes "ELAST.PRO" without "ELASTIC.KVP".
inline constexpr bool kElasticityBaseDroppedAtStart = kEarlierBuild;
// The earlier build's clean-up deletes "QUORBEX.ELA" without "ELASTIC.KVP" and keeps a copy
// of "ELAST.PRO" under the series' name (modes 4 and above, no rolling review).
inline constexpr bool kElasticityFilesAtEnd = kEarlierBuild;

}  // namespace flavour
}  // namespace qbx
