// The first phase of the set-up before modelling: the checks of the host's data properties,
// the import of the observations (from the host's arrays, from the host's "FAST.DAT", or on a
// later pass of a rolling review from the data already read from "ARRAY.API"), the rolling
// review's first pass, the removal of what cannot be modelled (constant inputs, leading
// zeros) and the series that need no model (too short, constant, a single value).
#pragma once

#include <cstdint>
#include <string_view>

#include "run/entry.h"

namespace qbx {

// Runs the data import and data checks; SetupEnd::Model means "go on with the set-up".
// Every stop leaves IER (and, for the error exit, ENTRY.result_value) set for the exit that
// the returned value names.
SetupEnd import_and_check_data(SetupEntry from);

// The refusals of the host's "FAST.DAT" that a call would make only after its clean-up had
// deleted an earlier call's results: what the reader refuses in the file (data_file_refusal,
// its detail set), and a daily output dated by its name ("__MMDDYY") in a year the daily
// calendars do not cover (2355). 0 when none applies. Writes no file.
int32_t host_data_file_refusal();

// Removes every input whose history does not vary: no value further than 1e-5 from the
// mean, or a variance of at most 1e-201 with a mean of at most 0.001 in size. Inputs are
// taken from the last to the first; the retained values of a removed input leave
// "DATARET.123" with it. Returns the number of inputs removed; IER is set only by a failed
// removal or a failed rewrite of the retained values.
int32_t remove_constant_inputs();

// The date of a daily output name "__MMDDYY": true when columns 3-4, 5-6 and 7-8 all read as
// whole numbers (month, day, two-digit year). A name whose date columns are not numbers
// carries no date.
bool name_date(std::string_view name, int32_t& month, int32_t& day, int32_t& yy);

// Whether an output name dated by its daily start ("__MMDDYY") holds a year outside the daily
// calendars (two-digit years 01 to 30): the call is refused with 2355.
bool daily_name_year_refused(std::string_view name);

}  // namespace qbx
