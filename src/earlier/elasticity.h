// The promotion elasticity table of the earlier build, built over two runs: a base run keeps
// its one-period forecast of the output series in "ELAST.PRO"; the next run, made with the
// promoted input values, relates the relative change of its forecast to the relative change
// of the promotion that the user puts into "ELASTIC.KVP" and appends one line to the table
// "QUORBEX.ELA". The forecast report calls it through the hook table (foundation/
// earlier_hooks.h); only the earlier build defines it.
#pragma once

namespace qbx {

// The elasticity step for F, the forecast of period 1 of the output series. With a base in
// "ELAST.PRO" (which it then deletes) it appends the line ITEM, base, F, relative change D,
// promotion change P and D / P, under the heading when the table is new; without one it
// stores F as the base when series 1 is a delivered input. A change P that cannot be read or
// is 0 does nothing (the files stay for a corrected run); a base that cannot be read or is 0
// is used up without a line. Sets no error code of its own (an open that fails reports its
// own).
void ELA(double F);

}  // namespace qbx
