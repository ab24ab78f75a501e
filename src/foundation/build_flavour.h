// The engine is built twice from the same sources: the current build (libquorbex.so) and the
// earlier build (libquorbex-earlier.so), which compiles every folder with QBX_EARLIER_BUILD=1
// and adds the routines of src/earlier/. Where the two behave differently the code branches
// on the constants below with `if constexpr`, so each library carries only its own form, and
// a call into src/earlier/ inside a discarded branch needs no definition in the current build.
// Folders below src/earlier/ in the folder order call its routines through the hook table of
// earlier_hooks.h instead, which the current build leaves empty.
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

// The report template's directory lists the lead-time accuracy block (15) and the rule of
// dashes (17); the earlier build leaves both directory rows blank.
inline constexpr bool kTemplateListsBlocks15And17 = !kEarlierBuild;

// Under the rolling switch the report's run title reads "ROLLING"; the earlier build keeps the
// title it found.
inline constexpr bool kRollingTitle = !kEarlierBuild;

// The model statistics print two lines of caution under the Akaike value and log its
// working; the earlier build prints neither the caution nor the log lines.
inline constexpr bool kAicCaveatAndLog = !kEarlierBuild;

// The header of "FITTED.CSV" ends with ",SERIES NAME"; the earlier build's header stops
// before that field.
inline constexpr std::string_view kFittedCsvHeader =
    kEarlierBuild ? "TIME,DATE,WEIGHTS TO STABILIZE,ACTUAL,FIT,RESIDUAL,% ERROR"
                  : "TIME,DATE,WEIGHTS TO STABILIZE,ACTUAL,FIT,RESIDUAL,% ERROR,SERIES NAME";

// The header record of "SUMMAPE.CSV"; the earlier build heads the error column "MAPE".
inline constexpr std::string_view kSummapeHeader =
    kEarlierBuild ? "    ITEM,       NOB,  NF,    MAPE,    ACTUAL   ,     FORECAST,     INP          "
                  : "    ITEM,       NOB,  NF,   SMAPE,    ACTUAL   ,     FORECAST,     INP          ";

// "TWEXO.KVP" silences the right-hand-side report ("RHSIDE.TXT" and ".RHS"); the earlier
// build writes them regardless.
inline constexpr bool kTwexoSilencesRightHandSide = !kEarlierBuild;

// "TWEXO.KVP" silences the coefficient table "EQUATION.CSV"; the earlier build writes it
// regardless.
inline constexpr bool kTwexoSilencesCoefficientTable = !kEarlierBuild;

// The histogram's column heading, on the report unit (the histogram file gets it without its
// last character); the earlier build prints "     LOWER       UPPER  CUM-PCT #" on both.
inline constexpr std::string_view kHistogramHeading =
    kEarlierBuild ? "     LOWER       UPPER  CUM-PCT #" : "    LOWER          UPPER    CUM-PCT  COUNT  ";

// The lead search tries every lead of an event input, also of one with fewer than three events
// (the earlier build; the current build tries such an input at lead 0 only).
inline constexpr bool kAllLeadsForSparseEvents = kEarlierBuild;

// A lead-search trial is skipped when the model already has this many parameters (the
// earlier build skips from 145 on).
inline constexpr int32_t kLeadTrialParameterLimit = kEarlierBuild ? 145 : 150;

// The lead search raises an event input's first start value by 0.1 x its slot (the earlier
// build starts it from the window's plain start value).
inline constexpr bool kRaiseEventStartValues = !kEarlierBuild;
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

// Switch files that the earlier build's routines look for by name, outside the switch table
// (both builds share the current table); a change of working directory brings them across
// like the table's own files. The current build looks for none.
inline constexpr std::string_view kSwitchFilesByName[] = {"USEWHOL.KVP", "ELASTIC.KVP"};
inline constexpr int kSwitchFilesByNameCount = kEarlierBuild ? 2 : 0;

}  // namespace flavour
}  // namespace qbx
