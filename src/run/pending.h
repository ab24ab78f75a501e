// Routines of the run driver that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Argument echo "PARAMIN.TXT" and the "MAXCOMBO.KVP" letter rules.
void WRPARAM(int32_t ICODE, HostArgsRecord& A);
// End-of-pass wrap-up; K is the call-site code (10 at the normal end).
void DONE(int32_t K);
// Rolling-horizon set-up: the origin files and the origin counts of ROLLSET.
void MAKESCA(int32_t WINDOW);
// The file and setting work of starting origin K of a rolling review: the origin's data file
// becomes "ARRAY.API" and the outputs of origin K - 1 are saved under "ROLL" names.
void next_origin(int32_t K);

// ---- The results step's echo file, history-and-forecast file, result copies and clean-up ----

// Sections of the echo file "PARAMOUT.TXT" (unit 98) of the results step, in the order the
// step writes them; what a section needs beyond the host's arguments and the records comes in
// V1 .. V4 as stated.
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
    PulseMove,       // one pulse moved in a returned input: V1 series, V2 row, V3 position,
                     // V4 the position it moved to (0 when it moved past the block)
    ShortEcho,       // the short echo of MODELP(1..9) and DATAPROP(1..6)
    Interventions,   // the count and values of XINTERV
    MuteSwitch,      // the MUTE switch value
    Close,           // close the file; V1 1: delete it
};
void PARAMOUT(ParamoutPart part, const HostArgsRecord& A, int32_t V1 = 0, int32_t V2 = 0, int32_t V3 = 0,
              int32_t V4 = 0);
// "HISTFORE.TXT" (unit 99): the output series' history as returned in HISTDATA, then its NF
// point forecasts POINT(1..NF) (all of them, also those beyond what FORECASTS can hold).
void HISTFORE(const HostArgsRecord& A, FVec<const double> POINT, int32_t NF);
// The per-series copies of the lite model and the deletion of its work files.
void copy_lite_model();

}  // namespace qbx
