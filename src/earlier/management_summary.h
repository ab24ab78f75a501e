// The plain-language management summary of the earlier build: "VERBAL.TXT", a page of fixed
// sentences about the final model of the output series (fit, time trends, interventions,
// volatile periods, the inputs' roles, stochastic trend and drift, memory structure, parameter
// changes, power transform), followed by the partition table of the fitted values
// ("BREAKOUT.TXT") when one exists. The host shows the file to its user; nothing reads it.
//
// Declared in both builds; defined in the earlier build only, so every call sits in an
// `if constexpr (kEarlierBuild)` branch.
#pragma once

namespace qbx {

// Writes "VERBAL.TXT" from the shared records, which it leaves as they were. Nothing at all
// (no file, no trace entry) under "NOAUX.KVP" or "ROLLING.KVP". Observation n of the modelled
// sample is dated as observation n + IBREAK - 1 from the data set's start (the start after the
// dropped leading values), as every other dated report dates it. Sets no error code of its own;
// a file that cannot be opened leaves the file routines' code.
void MAKEMGTA();

}  // namespace qbx
