// The model file: the one text layout in which models leave and enter the engine
// ("STARTMOD.123", "PASS2MOD.123", "QUICKF.MOD", the input series' own model files, the
// predefined models). Integers are written "(25I6)", reals "(25D12.4)", 25 items a record.
//
// All-series form: a header (the output series' name in columns 1-22, then the first year,
// first period, periodicity and series count, "(1A22,4(I4,1X))"), the constant flag, the
// constant when the flag is 1, the block of the output slot, then for each input a record
// with its name and its block. A block: the power pair; the counts (denominator factors,
// differencing factors, numerator factors, lead); the differencing lags; the coefficients
// per factor; the lags; the coefficient values (the last four only when non-empty).
// Single-series form: the same with the count 1 in the header, one block whose counts record
// holds three counts, and no name records. Standard errors are not stored.
//
// The readers check every count against the model record's capacities, every field for a
// number (a blank record where numbers belong holds none), the lags (none negative, ascending
// within a factor, differencing lags from 1, none above 9999, the largest an expanded
// polynomial holds, and from 1 in a series' own autoregressive and moving-average factors),
// the constant flag (0 or 1) and the power (from -2 to 2, the powers the settings take); a file that
// fails a check leaves the model untouched, sets IER 2190 and writes the reason to the run log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

constexpr const char* INTS = "(25I6)";     // the integer records of a model file
constexpr const char* REALS = "(25D12.4)";  // and its real records

// The error of a model file that does not fit the data set or cannot be read.
constexpr int32_t ERR_MODEL_FILE = 2190;

// Writes a model on the open unit IU: MODE 1 the single-series form of IMMODEL slot K under
// the header NAME, any other MODE the all-series form of the whole IMMODEL (NAME and K are
// not used). Leaves the unit open.
void PUTMOD(int32_t IU, std::string_view NAME, int32_t MODE, int32_t K);
// Reads the all-series form from the open unit IU into IMMODEL and the series names
// (DATSET.SERNAM); with one series it reads the single-series form through GETARI. IER 2190
// when the file's series count differs from NSERIE or the file is malformed. ICALL is the
// call site.
void GETMOD(int32_t ICALL, int32_t IU);

// Call sites of GETMOD (ICALL).
namespace getmod_site {
constexpr int32_t START_MODEL = 1;          // the modelling run reads the start model "STARTMOD.123"
}  // namespace getmod_site

// Reads one single-series model from the open unit IU into slot K of IMMODEL; NAME receives
// the header's name (columns 1-22). IER 2190 on a malformed file.
void GETARI(int32_t IU, int32_t K, std::string& NAME);
// Reads one single-series model from the open unit IU into slot K of IPMODEL. IER 2190 on a
// malformed file.
void GETAPW(int32_t IU, int32_t K);
// Copies one series block of a model file from the open unit IN to the open unit OUT in the
// writer's formats: the power pair, the counts (four with the lead when FOUR_IN, else three;
// written with four when FOUR_OUT, else the first three, so the lead is dropped), and the
// lists the counts call for. WRITE false reads the block and writes nothing. Null when the
// block was read whole and passes the reader's checks, else the reason it fails them (nothing
// further is written then).
const char* copy_model_block(int32_t IN, int32_t OUT, bool FOUR_IN, bool FOUR_OUT, bool WRITE);
// Writes the current model to "PASS2MOD.123" (the model lines returned to the host), except
// for an intermittent-demand model, a run with the built-in defaults and the baseline
// modelling of an input series. ICALL is the call site.
void PASS2MO(int32_t ICALL);

// Call sites of PASS2MO (ICALL).
namespace pass2mo_site {
constexpr int32_t LEAD_SEARCH = 1;          // the model after the lead search of the event inputs
constexpr int32_t START_MODEL = 2;          // the start model, written as "STARTMOD.123"
constexpr int32_t PREDEFINED = 3;           // a predefined model with the constant of the output's mean
constexpr int32_t FITTED_VALUES = 5;        // the fitted-values table's model
constexpr int32_t NOT_ESTIMATED = 6;        // a final model the run did not estimate
constexpr int32_t NOT_ESTIMATED_NO_ANALYSIS = 7;  // the same, left without residual analysis
constexpr int32_t SAVED_MODEL = 8;          // the saved model (ISAVMD) without the residual plot
}  // namespace pass2mo_site

}  // namespace qbx
