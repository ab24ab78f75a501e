// The switch numbers: the 150 switches whose file's existence turns an option on, the table of
// their file names and the switch array the scans fill from it, and the flags derived from it.
// Which file each number names, the other switch files and the command-line host's switches
// with their help lines are in records/switch_table.h, which only the table's reset and the
// host read. Owned by src/input/ (the switch scans).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t NSWITCH = 150;   // switches backed by a file
constexpr int32_t NTRIGGER = 160;  // with the internal flags 151..160
constexpr int32_t MAXFOREMON = 10000;  // values "FORE-MON.KVP" can hand over

// The switch numbers: entry j of SWTAB.NAME and of ITRIGGER, each named after its switch file
// (in the comment, with what it turns on where the name alone does not say it); 153 and 155 to
// 157 are internal flags. Code names a switch by these, never by its number.
inline constexpr int32_t SW_2SEASON = 1;  // "2SEASON.KVP"
inline constexpr int32_t SW_ARRAY_API = 2;  // "ARRAY.API"
inline constexpr int32_t SW_SNOOP = 4;  // "SNOOP.KVP": extra trace lines, work files kept
inline constexpr int32_t SW_BREAK = 5;  // "BREAK.KVP": a break in the run (run modes 2 and 3 set it)
inline constexpr int32_t SW_ENGINE_GO = 6;  // "ENGINE.GO": settings, taken over as "ENGINE.KVP"
inline constexpr int32_t SW_ENGINE = 7;  // "ENGINE.KVP": the settings file
inline constexpr int32_t SW_FORECONF = 8;  // "FORECONF.KVP"
inline constexpr int32_t SW_KVP2SIP = 9;  // "KVP2SIP.KVP": simulation settings: paths and future pulses
inline constexpr int32_t SW_COUNTRY = 10;  // "COUNTRY.KVP"
inline constexpr int32_t SW_STARTMOD = 11;  // "STARTMOD.123": a start model is given
inline constexpr int32_t SW_VEZEDI = 12;  // "VEZEDI.KVP": random numbers drawn from a histogram
inline constexpr int32_t SW_NOMGMT = 13;  // "NOMGMT.KVP"
inline constexpr int32_t SW_CLASSIC = 14;  // "CLASSIC.KVP"
inline constexpr int32_t SW_MUTE = 15;  // "MUTE.KVP"
inline constexpr int32_t SW_SIMSIMP = 16;  // "SIMSIMP.KVP"
inline constexpr int32_t SW_AR2 = 17;  // "AR2.KVP"
inline constexpr int32_t SW_MINUS = 18;  // "MINUS.KVP"
inline constexpr int32_t SW_SPARSE = 19;  // "SPARSE.KVP": the zero share of the sparseness test
inline constexpr int32_t SW_NOMOD = 20;  // "NOMOD.KVP"
inline constexpr int32_t SW_PMML = 21;  // "PMML.KVP": the final model is exported as PMML
inline constexpr int32_t SW_NOCSV = 22;  // "NOCSV.KVP"
inline constexpr int32_t SW_INTRVENT = 23;  // "INTRVENT.KVP"
inline constexpr int32_t SW_DEADCUST = 24;  // "DEADCUST.KVP"
inline constexpr int32_t SW_CONSTRAN = 25;  // "CONSTRAN.KVP": inputs the screening and the stepdown keep
inline constexpr int32_t SW_AGG = 26;  // "AGG.KVP"
inline constexpr int32_t SW_PALUNEK = 27;  // "PALUNEK.KVP": forecasts as computed, summary in every mode
inline constexpr int32_t SW_LOGICAL = 28;  // "LOGICAL.KVP"
inline constexpr int32_t SW_JUSTARMA = 29;  // "JUSTARMA.KVP"
inline constexpr int32_t SW_CONVERGE = 31;  // "CONVERGE.KVP"
inline constexpr int32_t SW_MININT = 32;  // "MININT.KVP"
inline constexpr int32_t SW_NOARIMA = 33;  // "NOARIMA.KVP": no noise model for the output
inline constexpr int32_t SW_NOSTEPDN = 34;  // "NOSTEPDN.KVP": no stepdown at all
inline constexpr int32_t SW_LIMITVAL = 35;  // "LIMITVAL.KVP": critical-value test of the forecasts
inline constexpr int32_t SW_NOFIXDAY = 36;  // "NOFIXDAY.KVP"
inline constexpr int32_t SW_STEPDOWN = 37;  // "STEPDOWN.KVP"
inline constexpr int32_t SW_NOHOLWEK = 38;  // "NOHOLWEK.KVP"
inline constexpr int32_t SW_POSITIVE = 39;  // "POSITIVE.KVP": forecasts and limits at least 0
inline constexpr int32_t SW_STEPUPDE = 40;  // "STEPUPDE.KVP"
inline constexpr int32_t SW_STEPUPST = 41;  // "STEPUPST.KVP"
inline constexpr int32_t SW_NOMONFRI = 42;  // "NOMONFRI.KVP"
inline constexpr int32_t SW_MINCOUNT = 43;  // "MINCOUNT.KVP"
inline constexpr int32_t SW_NUMBFORE = 44;  // "NUMBFORE.KVP": the forecast count
inline constexpr int32_t SW_INTERP = 45;  // "INTERP.KVP"
inline constexpr int32_t SW_PUL2STEP = 46;  // "PUL2STEP.KVP"
inline constexpr int32_t SW_SAVEMOD = 47;  // "SAVEMOD.KVP"
inline constexpr int32_t SW_RETFIXED = 48;  // "RETFIXED.KVP": fixed-effect inputs are kept
inline constexpr int32_t SW_BOXCOX = 49;  // "BOX-COX.KVP": the number of trial powers of the power transform
inline constexpr int32_t SW_USEMOD = 50;  // "USEMOD.KVP": a stored model is used
inline constexpr int32_t SW_ADJUSTED = 51;  // "ADJUSTED.KVP"
inline constexpr int32_t SW_NOTREND = 52;  // "NOTREND.KVP"
inline constexpr int32_t SW_NOAUX = 53;  // "NOAUX.KVP"
inline constexpr int32_t SW_SATSUN = 54;  // "SATSUN.KVP": no sales on Saturdays and Sundays
inline constexpr int32_t SW_INTEGER = 55;  // "INTEGER.KVP"
inline constexpr int32_t SW_ALLOWMOD = 56;  // "ALLOWMOD.KVP": the model may be changed
inline constexpr int32_t SW_ALLIN = 57;  // "ALLIN.KVP"
inline constexpr int32_t SW_PUL2SPUL = 58;  // "PUL2SPUL.KVP"
inline constexpr int32_t SW_UCM = 59;  // "UCM.KVP"
inline constexpr int32_t SW_MAXLAG = 60;  // "MAXLAG.KVP": lifts the span limit of 8
inline constexpr int32_t SW_NOPULADJ = 61;  // "NOPULADJ.KVP": no average pulse effect for intermittent demand
inline constexpr int32_t SW_CHOWPCT = 62;  // "CHOWPCT.KVP"
inline constexpr int32_t SW_LOGICAL1 = 63;  // "LOGICAL1.KVP"
inline constexpr int32_t SW_NOSEASAR = 64;  // "NOSEASAR.KVP": no seasonal differencing or factors
inline constexpr int32_t SW_NOWEEKLY = 65;  // "NOWEEKLY.KVP"
inline constexpr int32_t SW_MAXLEAD = 66;  // "MAXLEAD.KVP"
inline constexpr int32_t SW_NOINTERM = 67;  // "NOINTERM.KVP"
inline constexpr int32_t SW_NOPULSE = 68;  // "NOPULSE.KVP"
inline constexpr int32_t SW_WEEKPCT = 69;  // "WEEKPCT.KVP"
inline constexpr int32_t SW_CROSSCOR = 70;  // "CROSSCOR.KVP"
inline constexpr int32_t SW_NOCAUSAL = 71;  // "NOCAUSAL.KVP"
inline constexpr int32_t SW_MAKEALLI = 72;  // "MAKEALLI.KVP": taken over as "ALLIN.KVP"
inline constexpr int32_t SW_NOLEAD = 73;  // "NOLEAD.KVP"
inline constexpr int32_t SW_COPSNOOP = 74;  // "COPSNOOP.KVP": turns the snoop switch on
inline constexpr int32_t SW_ROBUST = 75;  // "ROBUST.KVP"
inline constexpr int32_t SW_INVERT = 76;  // "INVERT.KVP"
inline constexpr int32_t SW_BUCKET = 77;  // "BUCKET.KVP": subtotals of daily forecasts
inline constexpr int32_t SW_SETLEVEL = 78;  // "SETLEVEL.KVP"
inline constexpr int32_t SW_SETTREND = 79;  // "SETTREND.KVP"
inline constexpr int32_t SW_NOSIM = 80;  // "NOSIM.KVP": no simulated limits
inline constexpr int32_t SW_NOCONSTA = 82;  // "NOCONSTA.KVP": no constant
inline constexpr int32_t SW_MAKERFIL = 83;  // "MAKERFIL.KVP"
inline constexpr int32_t SW_USEDUM11 = 84;  // "USEDUM11.KVP"
inline constexpr int32_t SW_SIG = 85;  // "SIG.KVP"
inline constexpr int32_t SW_ECM = 86;  // "ECM.KVP"
inline constexpr int32_t SW_SEED = 87;  // "SEED.KVP": the random seed
inline constexpr int32_t SW_RETAINED = 88;  // "RETAINED.KVP"
inline constexpr int32_t SW_CURRENT_INP = 89;  // "CURRENT.INP"
inline constexpr int32_t SW_USEACT = 90;  // "USEACT.KVP"
inline constexpr int32_t SW_NOFIXED = 92;  // "NOFIXED.KVP"
inline constexpr int32_t SW_MODELNOP = 93;  // "MODELNOP.KVP"
inline constexpr int32_t SW_NOMONDUM = 94;  // "NOMONDUM.KVP"
inline constexpr int32_t SW_NOHOLDUM = 95;  // "NOHOLDUM.KVP"
inline constexpr int32_t SW_REMAIN = 96;  // "REMAIN.KVP"
inline constexpr int32_t SW_NOINT = 97;  // "NOINT.KVP"
inline constexpr int32_t SW_PARGROUP = 98;  // "PARGROUP.KVP"
inline constexpr int32_t SW_NOTSAY = 99;  // "NOTSAY.KVP": no Tsay test of a variance change
inline constexpr int32_t SW_GRANGER = 100;  // "GRANGER.KVP"
inline constexpr int32_t SW_NOLEVEL = 101;  // "NOLEVEL.KVP"
inline constexpr int32_t SW_NOPARCON = 102;  // "NOPARCON.KVP"
inline constexpr int32_t SW_NOVARCON = 103;  // "NOVARCON.KVP"
inline constexpr int32_t SW_USEDATE = 104;  // "USEDATE.KVP"
inline constexpr int32_t SW_NODIF = 105;  // "NODIF.KVP"
inline constexpr int32_t SW_SAVELITE = 106;  // "SAVELITE.KVP": keep a copy of the lite model
inline constexpr int32_t SW_PVALHT = 107;  // "PVALHT.KVP"
inline constexpr int32_t SW_MINSTEP = 108;  // "MINSTEP.KVP": the least size of a level shift
inline constexpr int32_t SW_POOL = 109;  // "POOL.KVP"
inline constexpr int32_t SW_CLEANSED = 110;  // "CLEANSED.KVP"
inline constexpr int32_t SW_NOSEASP = 111;  // "NOSEASP.KVP"
inline constexpr int32_t SW_NODATE = 112;  // "NODATE.KVP"
inline constexpr int32_t SW_USEINTER = 113;  // "USEINTER.KVP"
inline constexpr int32_t SW_EARLYOUT = 114;  // "EARLYOUT.KVP"
inline constexpr int32_t SW_FOREMON = 115;  // "FORE-MON.KVP": values handed to the forecasts (FOREMON)
inline constexpr int32_t SW_ZANTHORP = 116;  // "ZANTHORP.KVP": the preset model code (parameter runs)
inline constexpr int32_t SW_NODAY = 117;  // "NODAY.KVP"
inline constexpr int32_t SW_SPECIFYM = 118;  // "SPECIFYM.KVP"
inline constexpr int32_t SW_NOB2MEAN = 119;  // "NOB2MEAN.KVP"
inline constexpr int32_t SW_MAXLEVEL = 120;  // "MAXLEVEL.KVP"
inline constexpr int32_t SW_SMOOTHY = 121;  // "SMOOTHY.KVP"
inline constexpr int32_t SW_YESPLOT = 122;  // "YESPLOT.KVP"
inline constexpr int32_t SW_NODROP = 123;  // "NODROP.KVP"
inline constexpr int32_t SW_PROB = 124;  // "PROB.KVP"
inline constexpr int32_t SW_NORULE = 125;  // "NORULE.KVP"
inline constexpr int32_t SW_LASTPULS = 126;  // "LASTPULS.KVP"
inline constexpr int32_t SW_NUMBINT = 127;  // "NUMBINT.KVP"
inline constexpr int32_t SW_ROLLING = 128;  // "ROLLING.KVP": rolling-horizon passes (no listings)
inline constexpr int32_t SW_STEPNUMB = 129;  // "STEPNUMB.KVP"
inline constexpr int32_t SW_FAMILY = 130;  // "FAMILY.KVP"
inline constexpr int32_t SW_USEARIMA = 139;  // "USEARIMA.KVP"
inline constexpr int32_t SW_MAKEX11 = 140;  // "MAKEX11.KVP"
inline constexpr int32_t SW_NOINTEGR = 141;  // "NOINTEGR.KVP"
inline constexpr int32_t SW_PARTWEEK = 142;  // "PARTWEEK.KVP"
inline constexpr int32_t SW_USEMIN = 143;  // "USEMIN.KVP"
inline constexpr int32_t SW_DISABLES = 144;  // "DISABLES.KVP"
inline constexpr int32_t SW_NODYN = 146;  // "NODYN.KVP"
inline constexpr int32_t SW_MAKENOTR = 147;  // "MAKENOTR.KVP": taken over as "NOTREND.KVP" (entry 81 names the same file; nothing reads 81)
inline constexpr int32_t SW_WEEKINMO = 148;  // "WEEKINMO.KVP"
inline constexpr int32_t SW_SIMFORE = 149;  // "SIMFORE.KVP"
inline constexpr int32_t SW_MAXDEL = 150;  // "MAXDEL.KVP"
inline constexpr int32_t SW_OBJECTIVE_201 = 153;  // internal: the first objective code 201
inline constexpr int32_t SW_ZEROS_DROPPED = 155;  // internal: leading zeros dropped from the output
inline constexpr int32_t SW_START_YEAR = 156;  // internal: the data set's start year
inline constexpr int32_t SW_START_PERIOD = 157;  // internal: the data set's start period

struct SwtabRecord {
    FArray<FChar<12>, NSWITCH> NAME;  // entry j: the file of switch j, blank when it has none

    SwtabRecord() = default;
    SwtabRecord(const SwtabRecord&) = delete;
    SwtabRecord& operator=(const SwtabRecord&) = delete;
    void reset();  // fills the fixed table
};

extern SwtabRecord SWTAB;
// Entries 1..150: 1 when the file SWTAB.NAME(j) existed at the last scan (then as changed by
// the run); 151..160 internal flags: 153 first objective code 201, 155 leading zeros dropped,
// 156 and 157 the data set's start year and period.
extern FArray<int32_t, NTRIGGER> ITRIGGER;
// Whether switch j (an SW_ number) is on.
inline bool on(int32_t j) { return ITRIGGER(j) == 1; }
extern int32_t IDEBUG;  // 1 with the snoop switch: extra trace lines, work files kept
extern int32_t IENGIN;  // 1 when the settings file "ENGINE.KVP" exists
// 1 once the data import prepared the future and retained values without smoothing or
// interpolation ("SMOOTHY.KVP", "INTERP.KVP"): the character plots then omit their scale line.
extern int32_t NOPLTSCL;
// Values of "FORE-MON.KVP"; also a work area of the forecasting and report routines.
extern FArray<double, MAXFOREMON> FOREMON;
extern int32_t NFOREMON;  // values read into FOREMON, at most MAXFOREMON

void reset_switch_state();

}  // namespace qbx
