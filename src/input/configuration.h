// The configuration step: every run setting of RUNCTL gets its value before any modelling.
// GCONM sets the defaults (fixed values, values that follow from the switches, values
// computed from the data set); GCONF decides where the settings come from: the defaults
// alone when there is no "ENGINE.KVP", the file through READKVP when the start-up scan
// found it (IENGIN = 1), and the defaults with a few adjustments when the file appeared
// after the scan.
//
// The two arguments of each routine only label the call in its trace name (A as one digit
// after the fifth character, B as two digits after that).
#pragma once

#include <cstdint>

namespace qbx {

// Where the settings come from; IER is the settings reader's code when it fails (nothing
// else is done then).
void GCONF(int32_t A, int32_t B);

// The defaults. Never sets IER. A switch file that carries a value ("PVALHT.KVP",
// "STEPUPDE.KVP", "MAXLEAD.KVP") but cannot be read as one number leaves the default in force
// and says so in the run log.
void GCONM(int32_t A, int32_t B);

// The default intervention limit for NOB observations, K input series and periodicity IPERD
// (without "STEPUPDE.KVP"); negative with more than 99 inputs and many observations.
int32_t default_outlier_limit(int32_t NOB, int32_t K, int32_t IPERD);

}  // namespace qbx
