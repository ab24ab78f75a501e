// The two text files the results step leaves for the host: the echo "PARAMOUT.TXT" of what the
// step hands back through the output arguments, written section by section as the step
// reaches them, and "HISTFORE.TXT", the output series' history followed by its forecasts, one
// dated line per period.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

constexpr int32_t MODEL_LINE_LEN = 60;  // characters of a model line returned and echoed

// Sections of the echo file "PARAMOUT.TXT" (unit 98) of the results step, in the order the
// step writes them; what a section needs beyond the host's arguments and the records comes in
// V1 .. V4 as stated. A section other than Open writes nothing while the file is not open.
enum class ParamoutPart : int32_t {
    Open = 1,        // open the file and write its head; V1 the call code
    Counts,          // the intermittent-demand record and the entering counts; V1 the series
                     // count to show (DATAPROP(1), or NOBIMP on the intermittent-demand road)
    Separator,       // one separator (two empty records)
    Properties,      // model-properties header with the date stamp, MODELP(1..9), DATAPROP(1..5),
                     // the names and the types
    ModelLines,      // intermittent-off marker, the model lines (V1 1: left out), the lite-model
                     // lines and the equation lines
    FitTable,        // the fit table: FIT and RESIDUALS, with ADJUSTED when MODELP(7) is not 0
    IntermittentOn,  // the marker of the interval-data road
    Forecasts,       // FORECASTS(1..MODELP(8))
    Statistics,      // the twenty statistics
    Definitions,     // the definitions of the returned counts and all model lines
    ShortEcho,       // the short echo of MODELP(1..9) and DATAPROP(1..6)
    Interventions,   // the count and values of XINTERV
    MuteSwitch,      // the MUTE switch value
    Close,           // close the file; V1 1: delete it
};
void PARAMOUT(ParamoutPart part, const HostArgsRecord& A, int32_t V1 = 0);

// "HISTFORE.TXT" (unit 99), written afresh: NOB records flagged "H" with the output series'
// history as the results step returns it in HISTDATA (its values in file order), then NF
// records flagged "F" with the point forecasts POINT(1..NF) (all of them, also those beyond
// what FORECASTS can hold; 0 under the rolling switch, which clears the forecasts). Row i is
// dated as observation i of the returned data, from the start the step returns in
// DATAPROP(3), (4) (after a parameter break, the break's observation). Each value is F25.10
// where that shows three significant digits, else exponent form in the same columns.
void HISTFORE(const HostArgsRecord& A, FVec<const double> POINT, int32_t NF);

}  // namespace qbx
