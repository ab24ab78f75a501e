// The settings file "ENGINE.KVP": 45 fixed lines, a free label in columns 1 to 51 and the
// value from column 52 (integers "(51X,I4)", reals the first field of "(51X,10F4.0)", the
// lead and differencing lines the first field of "(51X,6I4)"). READKVP overwrites the run
// settings of RUNCTL with the lines it reads, after the configuration defaults are in place.
//
// Which lines are read depends on the run: lines 2 to 4 only when a start model
// "STARTMOD.123" exists; line 6 only with one series, lines 8 to 10 only with several (the
// start model's series count stands for the data set's when it has one); line 31 only when
// lambdas are asked for. The other lines are passed over, and may hold any text.
//
// A line that cannot be read as the number it carries, or whose number is written wider than
// its field (it would be read cut: "-0.25" in four columns as -0.2), stops the reading with
// that line's code in IER; "ENGINE.KVP" is closed and kept, the lines read before keep their values and
// the rest keep their defaults. A file that ends early fails the same way at the first line
// it cannot supply (a line that is only passed over fails at the next line that is read).
#pragma once

#include <cstdint>

namespace qbx {

// Reads "ENGINE.KVP" into RUNCTL; writes "BOX-COX.TXT" when lambdas are asked for and
// "ALLIN.KVP" when causal coefficients are constrained. IER: 0, or the code of the first line
// that failed.
void READKVP();

// The seed taken from the clock when line 4 asks for it (0) and the host gave none in
// "SEED.KVP" (a seed the host gives wins over a line that asks for none): (second x 20 x minute) / hour in
// integer arithmetic, the hour after midnight counted as 24 so that the seed is defined at
// every time of day.
int32_t clock_seed();

}  // namespace qbx
