// The switch files: the numbered table of the 150 file names whose existence turns an
// option on, the switch array the scans fill from it, and the flags derived from it.
// Owned by src/input/ (the switch scans).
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

// The file of each numbered switch (SWTAB.NAME(number) after the reset). Numbers missing
// here (145 among them) have no file; 81 and 147 share one file.
struct SwitchFile {
    int32_t number;
    const char* name;
};
inline constexpr SwitchFile SWITCH_FILES[] = {
    {SW_2SEASON, "2SEASON.KVP"},
    {SW_ARRAY_API, "ARRAY.API"},
    {SW_SNOOP, "SNOOP.KVP"},
    {SW_BREAK, "BREAK.KVP"},
    {SW_ENGINE_GO, "ENGINE.GO"},
    {SW_ENGINE, "ENGINE.KVP"},
    {SW_FORECONF, "FORECONF.KVP"},
    {SW_KVP2SIP, "KVP2SIP.KVP"},
    {SW_COUNTRY, "COUNTRY.KVP"},
    {SW_STARTMOD, "STARTMOD.123"},
    {SW_VEZEDI, "VEZEDI.KVP"},
    {SW_NOMGMT, "NOMGMT.KVP"},
    {SW_CLASSIC, "CLASSIC.KVP"},
    {SW_MUTE, "MUTE.KVP"},
    {SW_SIMSIMP, "SIMSIMP.KVP"},
    {SW_AR2, "AR2.KVP"},
    {SW_MINUS, "MINUS.KVP"},
    {SW_SPARSE, "SPARSE.KVP"},
    {SW_NOMOD, "NOMOD.KVP"},
    {SW_PMML, "PMML.KVP"},
    {SW_NOCSV, "NOCSV.KVP"},
    {SW_INTRVENT, "INTRVENT.KVP"},
    {SW_DEADCUST, "DEADCUST.KVP"},
    {SW_CONSTRAN, "CONSTRAN.KVP"},
    {SW_AGG, "AGG.KVP"},
    {SW_PALUNEK, "PALUNEK.KVP"},
    {SW_LOGICAL, "LOGICAL.KVP"},
    {SW_JUSTARMA, "JUSTARMA.KVP"},
    {SW_CONVERGE, "CONVERGE.KVP"},
    {SW_MININT, "MININT.KVP"},
    {SW_NOARIMA, "NOARIMA.KVP"},
    {SW_NOSTEPDN, "NOSTEPDN.KVP"},
    {SW_LIMITVAL, "LIMITVAL.KVP"},
    {SW_NOFIXDAY, "NOFIXDAY.KVP"},
    {SW_STEPDOWN, "STEPDOWN.KVP"},
    {SW_NOHOLWEK, "NOHOLWEK.KVP"},
    {SW_POSITIVE, "POSITIVE.KVP"},
    {SW_STEPUPDE, "STEPUPDE.KVP"},
    {SW_STEPUPST, "STEPUPST.KVP"},
    {SW_NOMONFRI, "NOMONFRI.KVP"},
    {SW_MINCOUNT, "MINCOUNT.KVP"},
    {SW_NUMBFORE, "NUMBFORE.KVP"},
    {SW_INTERP, "INTERP.KVP"},
    {SW_PUL2STEP, "PUL2STEP.KVP"},
    {SW_SAVEMOD, "SAVEMOD.KVP"},
    {SW_RETFIXED, "RETFIXED.KVP"},
    {SW_BOXCOX, "BOX-COX.KVP"},
    {SW_USEMOD, "USEMOD.KVP"},
    {SW_ADJUSTED, "ADJUSTED.KVP"},
    {SW_NOTREND, "NOTREND.KVP"},
    {SW_NOAUX, "NOAUX.KVP"},
    {SW_SATSUN, "SATSUN.KVP"},
    {SW_INTEGER, "INTEGER.KVP"},
    {SW_ALLOWMOD, "ALLOWMOD.KVP"},
    {SW_ALLIN, "ALLIN.KVP"},
    {SW_PUL2SPUL, "PUL2SPUL.KVP"},
    {SW_UCM, "UCM.KVP"},
    {SW_MAXLAG, "MAXLAG.KVP"},
    {SW_NOPULADJ, "NOPULADJ.KVP"},
    {SW_CHOWPCT, "CHOWPCT.KVP"},
    {SW_LOGICAL1, "LOGICAL1.KVP"},
    {SW_NOSEASAR, "NOSEASAR.KVP"},
    {SW_NOWEEKLY, "NOWEEKLY.KVP"},
    {SW_MAXLEAD, "MAXLEAD.KVP"},
    {SW_NOINTERM, "NOINTERM.KVP"},
    {SW_NOPULSE, "NOPULSE.KVP"},
    {SW_WEEKPCT, "WEEKPCT.KVP"},
    {SW_CROSSCOR, "CROSSCOR.KVP"},
    {SW_NOCAUSAL, "NOCAUSAL.KVP"},
    {SW_MAKEALLI, "MAKEALLI.KVP"},
    {SW_NOLEAD, "NOLEAD.KVP"},
    {SW_COPSNOOP, "COPSNOOP.KVP"},
    {SW_ROBUST, "ROBUST.KVP"},
    {SW_INVERT, "INVERT.KVP"},
    {SW_BUCKET, "BUCKET.KVP"},
    {SW_SETLEVEL, "SETLEVEL.KVP"},
    {SW_SETTREND, "SETTREND.KVP"},
    {SW_NOSIM, "NOSIM.KVP"},
    {81, "MAKENOTR.KVP"},
    {SW_NOCONSTA, "NOCONSTA.KVP"},
    {SW_MAKERFIL, "MAKERFIL.KVP"},
    {SW_USEDUM11, "USEDUM11.KVP"},
    {SW_SIG, "SIG.KVP"},
    {SW_ECM, "ECM.KVP"},
    {SW_SEED, "SEED.KVP"},
    {SW_RETAINED, "RETAINED.KVP"},
    {SW_CURRENT_INP, "CURRENT.INP"},
    {SW_USEACT, "USEACT.KVP"},
    {SW_NOFIXED, "NOFIXED.KVP"},
    {SW_MODELNOP, "MODELNOP.KVP"},
    {SW_NOMONDUM, "NOMONDUM.KVP"},
    {SW_NOHOLDUM, "NOHOLDUM.KVP"},
    {SW_REMAIN, "REMAIN.KVP"},
    {SW_NOINT, "NOINT.KVP"},
    {SW_PARGROUP, "PARGROUP.KVP"},
    {SW_NOTSAY, "NOTSAY.KVP"},
    {SW_GRANGER, "GRANGER.KVP"},
    {SW_NOLEVEL, "NOLEVEL.KVP"},
    {SW_NOPARCON, "NOPARCON.KVP"},
    {SW_NOVARCON, "NOVARCON.KVP"},
    {SW_USEDATE, "USEDATE.KVP"},
    {SW_NODIF, "NODIF.KVP"},
    {SW_SAVELITE, "SAVELITE.KVP"},
    {SW_PVALHT, "PVALHT.KVP"},
    {SW_MINSTEP, "MINSTEP.KVP"},
    {SW_POOL, "POOL.KVP"},
    {SW_CLEANSED, "CLEANSED.KVP"},
    {SW_NOSEASP, "NOSEASP.KVP"},
    {SW_NODATE, "NODATE.KVP"},
    {SW_USEINTER, "USEINTER.KVP"},
    {SW_EARLYOUT, "EARLYOUT.KVP"},
    {SW_FOREMON, "FORE-MON.KVP"},
    {SW_ZANTHORP, "ZANTHORP.KVP"},
    {SW_NODAY, "NODAY.KVP"},
    {SW_SPECIFYM, "SPECIFYM.KVP"},
    {SW_NOB2MEAN, "NOB2MEAN.KVP"},
    {SW_MAXLEVEL, "MAXLEVEL.KVP"},
    {SW_SMOOTHY, "SMOOTHY.KVP"},
    {SW_YESPLOT, "YESPLOT.KVP"},
    {SW_NODROP, "NODROP.KVP"},
    {SW_PROB, "PROB.KVP"},
    {SW_NORULE, "NORULE.KVP"},
    {SW_LASTPULS, "LASTPULS.KVP"},
    {SW_NUMBINT, "NUMBINT.KVP"},
    {SW_ROLLING, "ROLLING.KVP"},
    {SW_STEPNUMB, "STEPNUMB.KVP"},
    {SW_FAMILY, "FAMILY.KVP"},
    {SW_USEARIMA, "USEARIMA.KVP"},
    {SW_MAKEX11, "MAKEX11.KVP"},
    {SW_NOINTEGR, "NOINTEGR.KVP"},
    {SW_PARTWEEK, "PARTWEEK.KVP"},
    {SW_USEMIN, "USEMIN.KVP"},
    {SW_DISABLES, "DISABLES.KVP"},
    {SW_NODYN, "NODYN.KVP"},
    {SW_MAKENOTR, "MAKENOTR.KVP"},
    {SW_WEEKINMO, "WEEKINMO.KVP"},
    {SW_SIMFORE, "SIMFORE.KVP"},
    {SW_MAXDEL, "MAXDEL.KVP"},
};

// The other switch files: the engine tests or reads these by their whole name where it needs
// them, outside the numbered table (each with where). With SWITCH_FILES they are every switch
// file the engine looks for; the command-line host warns of a switch file of any other name.
inline constexpr const char* OTHER_SWITCH_FILES[] = {
    "B33.KVP",       // deleted at the end of the call (the wrap-up's deletion list)
    "CROSS.KVP",     // transfer-function identification: correlations of the raw series
    "DAILYVAR.KVP",  // forecast recomputation: turns the daily variance of "USEDAILY.KVP" off
    "ELASTIC.KVP",   // forecast report (earlier build): promotion elasticity; first pass and end: its files kept
    "FINDWIND.KVP",  // data import: the window of the rolling review
    "FORECON.KVP",   // settings rules: the forecast confidence behind the lead cap
    "GORVINME.KVP",  // forecast recomputation (a mixed simulation goes on), results: input model files kept
    "GROUPLST.KVP",  // call start, calendar set-up and rolling review: a group list needs a start model
    "KILLFREE.KVP",  // the user's stop request, seen during estimation and at the end of the call
    "LIMIT.KVP",     // revision: how many user input series the model keeps
    "LIMITDBM.KVP",  // host arrays: the critical values of the output series, by series name
    "MAKEPAIR.KVP",  // data import: the pass ends with the pairs file (result 9800)
    "MAXCOMBO.KVP",  // switch scan, argument echo, power search and fitted values: the name's restrictions
    "QBEXLITE.KVP",  // host arrays: the lite list, rewritten (first pass: copied from "QBEXLITE.DYN")
    "QUILDERN.KVP",  // result housekeeping and exits: "CURRENT.INP" and the work files are kept
    "SUBTRACT.KVP",  // rolling review: the retained-value run's count held back
    "SWISS.KVP",     // call start and first pass (ISWISS): the per-series output set, the detection cap
    "TWEXO.KVP",     // call start, reports, results: the restricted profile, report files not written
    "USEDAILY.KVP",  // inflation factors and simulation: daily variance factors
    "USEWHOL.KVP",   // the earlier build's weekly holidays
};

// The switches a user of the command-line host sets by name ("--switch NAME[=VALUE]"), each
// with the one line that says what its file does. The host's help lists exactly these, and a
// test runs each and checks its line; a switch joins the list only with such a check. NAME is
// the file's name without ".KVP" (the file is SWTAB.NAME(number)); VALUE names the record the
// file holds, empty when the file's existence alone is the switch.
struct UserSwitch {
    int32_t number;
    const char* name;
    const char* value;
    const char* does;
};
inline constexpr UserSwitch USER_SWITCHES[] = {
    {SW_NOSIM, "NOSIM", "", "limits from the model's psi weights, no simulated limits"},
    {SW_FORECONF, "FORECONF", "P", "the confidence of the forecast limits, in per cent (default 95)"},
    {SW_STEPUPDE, "STEPUPDE", "N",
     "at most N interventions are detected, but a refit on the data after a parameter break "
     "detects up to its own cap: with NOPARCON, 0 gives no intervention detection"},
    {SW_PVALHT, "PVALHT", "P",
     "the confidence, in per cent, that the test of each intervention the search adds must reach "
     "(default 88, or 94 above 70 observations): a higher value makes each test stricter, yet the "
     "candidate runs may then settle on a model with more interventions, not fewer"},
    {SW_NOPARCON, "NOPARCON", "", "no parameter-constancy test, so no refit on the data after a break"},
    {SW_NOINT, "NOINT", "", "forecasts of whole-number data are not rounded to whole numbers"},
    {SW_USEARIMA, "USEARIMA", "",
     "daily data also get an ARIMA noise model (the daily road otherwise fits its calendar "
     "regression with white noise)"},
};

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
