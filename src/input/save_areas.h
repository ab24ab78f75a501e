// The save areas of the data set and of the run settings: several stages change the data set
// or the settings for a trial (another seasonal period, a lead search, a reduced set of
// inputs, a tournament candidate) and then put them back. Each routine saves in mode 1 and
// restores in any other mode; each area holds one state, and a new save replaces it.
//
// What each restore brings back (everything else keeps the value the trial left):
//   DA2   IYEAR0, IPER0, NSERIE, ITYPE(0) := NSERIE - 1, NOB; per series 1..NSERIE: SERNAM
//         and SERNAM2 (both the saved name), IM_LEAD, ISERNO, ITYPE; the history in XRAW;
//         rows NOB+1..NOB+600 of every column of X. Not rows 1..NOB of X, not the rest of
//         the model slots, not IPERD, NF or the other counts.
//   STO2  every field of RUNCTL except MAXLED, INTERM, ICAUS and IEXCEP; NF; ZCRIT; the
//         stepdown critical value CRITVALS.CRITT; and the restored MAXOUT also into the
//         detection's working limit EVCAP.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "records/runctl.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t DA2_FUTURE_ROWS = 600;  // future rows of X kept per series

// The save area of DA2.
struct DataSaveArea {
    int32_t IYEAR0;
    int32_t IPER0;
    int32_t NSERIE;
    int32_t NOB;
    FArray<int32_t, MAXSER> ISERNO;
    FArray<int32_t, MAXSER> ITYPE;
    FArray<int32_t, MAXSER> IM_LEAD;
    FArray<FChar<22>, MAXSER> SERNAM;
    FArray<double, MAXSER * MAXNOB> XRAW;           // NSERIE blocks of NOB values, as in XRAW
    FArray2<double, DA2_FUTURE_ROWS, MAXSER> XFUT;  // column k: rows NOB+1..NOB+600 of X
    int32_t history_used;  // values of XRAW and columns of XFUT written since the last reset
    int32_t future_cols;

    DataSaveArea() = default;
    DataSaveArea(const DataSaveArea&) = delete;
    DataSaveArea& operator=(const DataSaveArea&) = delete;
    // Load state; clears only what saves have written since the last reset.
    void reset();
};

// The settings save area of STO2: an image of RUNCTL, and the settings kept elsewhere.
struct OptsaveRecord {
    alignas(RunctlRecord) unsigned char RUNCTL_IMAGE[sizeof(RunctlRecord)];
    int32_t NF;
    double ZCRIT;
    double CRITT;

    OptsaveRecord() = default;
    OptsaveRecord(const OptsaveRecord&) = delete;
    OptsaveRecord& operator=(const OptsaveRecord&) = delete;
    void reset();
};

extern DataSaveArea data_save_area;
extern OptsaveRecord OPTSAVE;

// Saves the data set (MODE 1, traced "DA1-") or restores it (traced "DA2-"); ICALL, the call
// site, is written "(I4)" into columns 5-8 of the trace name.
void DA2(int32_t MODE, int32_t ICALL);

// Call sites of DA2 (ICALL).
namespace da2_site {
constexpr int32_t VARIANCE_CHECKS = 73;     // the data set before the variance and power checks
constexpr int32_t VARIANCE_RESTORE = 150;   // the variance-change test puts the data set back
constexpr int32_t REGRESSION_SAVE = 180;    // the regression fits: the data set before the fit
constexpr int32_t REGRESSION_RESTORE = 181; // and after it
}  // namespace da2_site

// Saves the run settings (MODE 1, traced "STO1-") or restores them (traced "STO2-"); ICALL
// is written "(I3)" into columns 6-8 of the trace name.
void STO2(int32_t MODE, int32_t ICALL);

// Call sites of STO2 (ICALL).
namespace sto2_site {
constexpr int32_t VARIANCE_CHECKS = 1;      // the settings before the variance and power checks
constexpr int32_t FINAL_RULES = 9;          // the run's settings after its closing rules
constexpr int32_t SETTINGS_RULES = 10;      // the settings after the rules of the settings file
constexpr int32_t INTERMITTENT = 11;        // the settings of the intermittent-demand road
constexpr int32_t VARIANCE_RESTORE = 501;   // the variance-change test puts the settings back
}  // namespace sto2_site

// Puts both areas back into their load state.
void reset_input_save_areas();

}  // namespace qbx
