// The routines of the earlier build that the core calls: the forecasting and report steps, the
// import of the host's arrays, the stage driver's closing summary and the entry point's data
// and calendar steps reach them through this table and never name them, so no file outside
// src/earlier/ depends on the earlier build's own routines. The earlier build defines the table with its routines (src/earlier/
// earlier_hooks.cpp); the current build defines it empty (earlier_hooks.cpp here), so its
// library holds none of them. The table is constant, filled when the library is linked and
// loaded: no registration runs and nothing changes from one call to the next.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

struct EarlierHooks {
    // Removes "LIMITVAL.XXX", the copy of the critical-value request (the earlier build's
    // file delete spares that name).
    void (*drop_limit_copy)();
    // Checks one forecast period against the copied critical-value request.
    void (*LIMCHK)(double F, double U, int32_t IT, int32_t IOFF, double Z0);
    // The promotion elasticity step for the forecast of period 1 of the output series.
    void (*ELA)(double F);
    // Writes the final model as "PMMLMOD.TXT" from the weights the forecasting step left.
    void (*PMMLMOD)(int32_t N, int32_t F);
    // The plain-language summary of the final model of the output series.
    void (*MAKEMGTA)();
    // The seasonal-adjustment deck of the data set.
    void (*MAKEX11)();
    // The holiday inputs of weekly data (one event input per holiday of the country calendar).
    void (*HOLW)();
    // The values HOLW gives a holiday of dates DAYS (day numbers) over rows 1..T of weekly data
    // whose first week holds day number START_DAY: T values, 1.0 in each week that holds one
    // of the dates, 0.0 elsewhere.
    void (*holiday_weeks)(const std::vector<int32_t>& DAYS, int32_t START_DAY, int32_t T, std::vector<double>& VALUES);
};

extern const EarlierHooks kEarlierHooks;

// Calls a hook of the table when the build set it; without it (the current build) does
// nothing.
template <class... Params, class... Args>
void call_hook(void (*hook)(Params...), Args... args) {
    if (hook != nullptr) hook(args...);
}

}  // namespace qbx
