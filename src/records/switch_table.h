// The switch files by number and by name: the file each numbered switch stands for, the other
// switch files the engine looks for by their whole name, and the switches the command-line
// host offers with their help lines. Read by the reset of the switch table and by the host;
// the engine names switches by their numbers (records/switches.h), so that a change here
// recompiles only those readers.
// Owned by src/input/ (the switch scans).
#pragma once

#include <cstdint>

#include "records/switches.h"

namespace qbx {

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
// "LIMIT.KVP" (the count of user inputs the revision routine LIMIT keeps) is not among them:
// no road of a call runs that routine, so the file changes nothing and the host warns of it.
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

}  // namespace qbx
