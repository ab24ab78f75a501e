// The model section of the report: the common printer of every model the engine shows (the
// estimated model after each estimation, the prewhitening filters, starting, final and
// forecast models). Besides printing it turns report switches on, which later stages rely on.
// It prints the model as it is given: the stages replace the standard errors too small for a
// T value before they call it (print_model_section, src/estimation/model_printing.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "records/model.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr double P_NONE = static_cast<double>(9999.99f);  // P value without degrees of freedom

// Rows of the report template's model block (the directory's entry of block 5), counted from
// its first row: the model printer and the coefficient table walk the same rows.
namespace model_block {
constexpr int32_t R_LAMBDA = 17;     // "Lambda Value" of the output series
constexpr int32_t R_DIFF = 18;       // "Differencing" of the output series
constexpr int32_t R_CONST = 19;      // "CONSTANT"
constexpr int32_t R_AR = 20;         // "Autoregressive-Factor #"
constexpr int32_t R_MA = 21;         // "Moving Average-Factor #"
constexpr int32_t R_IN_FIELD = 22;   // field row of the input number's columns
constexpr int32_t R_IN_BLANK = 23;   // blank row before an input's header
constexpr int32_t R_IN_HEAD = 24;    // "  INPUT SERIES X"
constexpr int32_t R_IN_BLANK2 = 25;  // blank row after it
constexpr int32_t R_IN_LAMBDA = 26;  // "Lambda Value" of an input
constexpr int32_t R_IN_DIFF = 27;    // "Differencing" of an input
constexpr int32_t R_DELTA = 28;      // "Delta (output)-Factor #"
constexpr int32_t R_OMEGA = 29;      // "Omega (input) -Factor #"
constexpr int32_t R_CLOSE = 30;      // blank closing row of the table
constexpr int32_t R_END = 31;        // blank row after the equation; the cursor handed to EQUA
}  // namespace model_block

// Prints model M on the report unit RPTPAGE.IREPU as a parameter table laid out by the
// model block of the report template, with one header per input series (kind and dates for
// intervention inputs), then hands the model to the equation writer.
//  KODE  0 estimated model (value, standard error, P value and T value columns); 1 and 2 the
//        filters applied to the input and to the output series; 3 a starting model; 4 a
//        forecast model (1-4: value column only);
//  NSER  series slots of M: slot NSER is the output (noise) series, 1..NSER-1 the inputs;
//  M     the current model, or a scratch record holding one slot of the input models;
//  ISITE the caller's site number (100: the final model, whose equation also goes to
//        "EQUATION.TXT"; 2 prints whatever the stage marker says).
// On every call (unless "TWEXO.KVP" exists, which silences the routine altogether)
// RUNCTL.IPREST is set, whether or not anything prints; the other report switches that showing
// a model turns on are set by the caller (model_section_switches). M is only read: its constant
// is shown in the equation times constant_scale(M, NSER). NPMOD is the model's parameter count,
// from which the P values take their degrees of freedom; without it, the current model's
// (RSQOUT.NPMOD).
void PRM(int32_t KODE, int32_t NSER, const ImmodelRecord& M, int32_t ISITE, int32_t NPMOD);
void PRM(int32_t KODE, int32_t NSER, const ImmodelRecord& M, int32_t ISITE);

// Whether PRM runs past its start for a model of NSER slots: not while "TWEXO.KVP" exists,
// nor for a slot count outside 1..MAXSLOT. Reads the working directory; changes nothing.
bool model_section_runs(int32_t NSER);

// The kinds of model PRM prints (KODE).
namespace prm_kode {
constexpr int32_t ESTIMATED = 0;            // an estimated model: value, standard error, P and T values
constexpr int32_t INPUT_FILTER = 1;         // the prewhitening filter applied to the input series
constexpr int32_t OUTPUT_FILTER = 2;        // the same filter applied to the output series
constexpr int32_t START_MODEL = 3;          // a starting model
constexpr int32_t FORECAST_MODEL = 4;       // a forecast model
}  // namespace prm_kode
// Callers' sites of PRM (ISITE).
namespace prm_site {
constexpr int32_t ALWAYS_PRINTED = 2;       // the power search's model, printed whatever the step marker says
constexpr int32_t FINAL_MODEL = 100;        // the final model, whose equation also goes to "EQUATION.TXT"
constexpr int32_t CANDIDATE_LOG = 411;      // a tournament candidate's model in the run log
constexpr int32_t SUMMARY_PAGE = 471;       // the final model on the executive summary page
constexpr int32_t CANDIDATE_LOG_AGAIN = 412;  // printed a second time there
}  // namespace prm_site

// The 50-character label of an input named NAME in its header: the name (21 characters) and,
// for an intervention input ("I~", its kind letter and the observation number in characters
// 4-8), its calendar date (columns 10-19 and 41-50), kind word (22-31) and period (32-39).
// build_label makes it afresh; input_label gives the label kept from an earlier call with the
// same name and dating (the data set's start, periodicity, first name, day serial, break and
// dropped observations), making and keeping it when there is none.
void build_label(FChar<50>& label, std::string_view name);
void input_label(FChar<50>& label, std::string_view name);

// The upper tail probability of tt, the square of a T value, under the F distribution with 1
// and DF degrees of freedom (FPROBU(tt, 1, DF)): the same value, kept from an earlier call with
// the same tt and DF where there was one.
double t_square_p_value(double tt, int32_t df);

// Whether the constant's standard error SE is too small to give a T value (within twice the
// rounding of the output's magnitude).
bool constant_without_se(double SE);

}  // namespace qbx
