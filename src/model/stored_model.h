// A stored model ("STARTMOD.123", written by the host, by an earlier run or by the special-model
// builds) brought together with the data at hand. Its series are matched to the data set by
// name, exactly and case-sensitively after trailing blanks are removed; the series the engine
// makes itself (names beginning "I~", "FIXED_EFF", "FIXED_DAY" or "FIXED_MON", and, among the
// model's series, its trend "TIME") need no partner on the other side.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/model_file.h"
#include "runtime/fchar.h"

namespace qbx {

// The error of a stored-model input that is neither in the data nor made from its name.
constexpr int32_t ERR_NO_INPUT_SOURCE = 2458;

// The deterministic trend the engine adds itself (the trend models of method codes 8 and 9, the
// Fourier and seasonal-factor models): 1, 2, 3, ... from the first observation on, forecast
// rows included. Known by the whole name, not by its beginning.
constexpr std::string_view NAME_ENGINE_TREND = "TIME";

// The inputs the engine makes itself, known by their names (beside the prefixes "I~",
// "FIXED_EFF", "FIXED_DAY" and "FIXED_MON"), that a stored model may hold and the data lack:
enum class EngineInput {
    NONE,     // not one of them: an ordinary input, matched in the data or left out
    TREND,    // "TIME": 1, 2, 3, ... from the first observation
    FOURIER,  // "TRIGC01", "TRIGS02" .. "TRIGS06": cosine (odd number) or sine (even) of
              // harmonic (number + 1) / 2 of the periodicity, from the first observation
    MONTH,    // "MONTH_EFFmm" (mm 01..12): 1.0 on the days of calendar month mm of daily data
              // dated by the output's name
    HOLIDAY,  // a holiday of the country calendar (holiday_input_name: "M_CHRISTMAS",
              // "M_EASTER..." ...) or one of its long weekends ("FRIDAY-BEFORE",
              // "MONDAY_AFTER", "LONGWEEKEND"), as the holiday step of daily data (or, in the
              // earlier build, of weekly data: no long weekends) made it
    NOT_MADE  // made by the fitting call from what a later call does not know (the week of
              // the month "WKINM01".."WKINM03", dated after the days that call dropped): never
              // made again
};
// The kind of NAME, by its name alone.
EngineInput engine_input(const FChar<22>& name);

class CallCalendar;

// The kind of the input NAME of a stored model that the data lack, as the engine makes it for
// the data set at hand (its periodicity and the output's name, series NSERIE): the trend;
// the Fourier inputs for a periodicity above 1; the month effects for daily data
// (periodicity 7) dated by the output's name; a holiday (or, for daily data, a long weekend)
// that CALENDAR, the call's calendar, makes (CallCalendar::values), also under a name that is
// not one of the known holiday names. Holidays are the engine's only on data a holiday step
// of this build serves (holidays_made_for_data: daily, and weekly in the earlier build); on
// other data a holiday's name, known or of the calendar, is an ordinary input, and so is a
// long weekend on weekly data. NOT_MADE for an input of the engine that it cannot make here,
// and NONE for an ordinary input.
EngineInput engine_input_source(const FChar<22>& name, CallCalendar& calendar);

// Refuses the stored model for its input NAME, which has no source of values: IER 2458, and
// the name in the run log.
void refuse_input_without_values(const FChar<22>& name);

// Makes the series of the stored model "STARTMOD.123" and of the data set agree. The header name
// of "STARTMOD.123" becomes the output series' name and the file is copied to "QUICKF.MOD".
// Then, on the data side, every input the model does not name is deleted from the data set,
// from "FAST.DAT" and (its block, found by its name record) from "DATAYOU.123" ("DATAYOU.TMP"
// keeps the file as it was); on the model side every series the data lack is removed from the
// model ("BAD.MOD" keeps the model as it was; "QUICKF.MOD" and "STARTMOD.123" receive the
// reduced model, whose constant is dropped when it is 0 and whose output block loses its lead
// count). Any change deletes "DATARET.123" and sets ISNU to 0. Under switch POOL, or with
// exactly two series, nothing happens; a "FOURIER" start model and a special-model request
// ("SPECIAL.MDL") stop after the copy. At the end the data set is read again from "FAST.DAT"
// and IMMODEL holds the model of "QUICKF.MOD". IER 2226 when no series of the model is left;
// 2190 when the model file cannot be read; the codes of DEL, MAKD and RDA1.
void NAMECHEK();

// Completes the data set for a stored model that holds more series than the data: the data
// set becomes the model's list of series, in the model's order. An input the data hold keeps
// its history and future values (found by its name, not its place); an intervention ("I~")
// or seasonal-dummy ("FIXED_EFF_N") input is made again from its name over the history and the
// forecast rows, and so is the engine's trend "TIME" the data lack (1, 2, 3, ... from the model's
// first observation); a fixed-day or month input the data lack is made by its calendar generator,
// a holiday or long weekend from the call's calendar file (engine_input_source, the file read
// once);
// the output keeps its history and its name. "FAST.DAT" is rewritten and read back, and
// "DATAYOU.123" then holds the fixed effects' future values. IER 1073 without "FAST.DAT",
// 1074 without "QUICKF.MOD" (nothing changes then), 2190 when the model file cannot be read,
// 2458 when an input of the model has no source of values (the data set stays as it was), or
// the code of the routines it calls. OFFSET is the model's start less the data's, in
// observations: the model counted its trend and the phase of its Fourier and seasonal inputs
// from its own start, so the trend is made as t - OFFSET and the Fourier inputs at t - OFFSET;
// a seasonal dummy whose cycle OFFSET is not a multiple of refuses the model (2458).
void FASTFOR1(int32_t OFFSET = 0);

// Reads the names of the stored model in "QUICKF.MOD": NSERIE := its series count m (columns
// 38-41 of its first record) and SERNAM(1..m) its names, inputs in file order and the output
// last; with more than one series GETMOD reads the whole model into IMMODEL, with one the
// name is that of the header. Returns m, or 0 with IER set (2190 for a count that is not one
// of 1 to 150, the file's own errors otherwise) and NSERIE as it was. SITE is the call site.
int32_t read_stored_model_names(int32_t SITE);
// Refuses a stored model: IER CODE (2190, a model file that cannot be read, unless given)
// and WHY in the run log.
void refuse_stored_model(std::string_view WHY, int32_t CODE = ERR_MODEL_FILE);

}  // namespace qbx
