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

}  // namespace flavour
}  // namespace qbx
