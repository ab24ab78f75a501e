// The earlier build's hook table: its routines that the forecasting, report and import steps
// of the core call (foundation/earlier_hooks.h). A constant table, so it is in place from
// the moment the library is loaded; the core's reference to it also brings this file into
// every link of the earlier build.
#include "foundation/earlier_hooks.h"

#include "earlier/critical_value_check.h"
#include "earlier/elasticity.h"
#include "earlier/management_summary.h"
#include "earlier/pmml_export.h"
#include "earlier/weekly_holidays.h"
#include "earlier/x11_deck.h"

namespace qbx {

const EarlierHooks kEarlierHooks{
    .drop_limit_copy = drop_limit_copy,
    .LIMCHK = LIMCHK,
    .ELA = ELA,
    .PMMLMOD = PMMLMOD,
    .MAKEMGTA = MAKEMGTA,
    .MAKEX11 = MAKEX11,
    .HOLW = HOLW,
    .holiday_weeks = holiday_weeks,
};

}  // namespace qbx
