/*
 * quorbex.h - the public interface of the Quorbex forecasting engine (libquorbex.so).
 *
 * One call of QUORBEX runs one modelling problem to the end on the caller's thread: one
 * output series (the last series) and any number of input series. Every argument is passed
 * by pointer. Integers marked 16-bit are int16_t; reals are IEEE doubles; character
 * arguments are fixed-length, blank-padded fields with no terminating NUL and no hidden
 * length argument. The sizes below are the capacities a host must provide: the engine never
 * reads or writes beyond them.
 *
 * Besides the arguments the engine works through files in the working directory (PATH, or
 * the host's current directory): the data file "FAST.DAT" when no observations are passed,
 * the settings file "ENGINE.KVP", switch files whose existence turns options on, and the
 * reports and tables it writes back. A few switch files are requests for one call, which the
 * call removes: "ENGINE.KVP" in every call, whichever way it ends, a refusal or an error
 * included (settings meant for every call go in "ENGINE.GO", copied to "ENGINE.KVP" by each
 * call and removed in run modes 2 and 3; a call refused before its first file step, below,
 * leaves it), and, with a settings
 * file in force, "CONVERGE.KVP", "STEPUPDE.KVP", "NOARIMA.KVP" and "NOTREND.KVP". Every other
 * file the host placed stays: "ZANTHORP.KVP" and the other switch files as they were, and
 * "FAST.DAT" is never removed (a call that reads it writes the data as modelled back). A
 * "FAST.DAT" the engine wrote from the arrays carries the stamp of its last write in
 * "FASTDAT.ENG", so a later call without observations never models it (result 1005). Every
 * argument is checked before the call's first file step: a refused argument (a run mode out of
 * range, a count of DATAPROP, a NaN in the data arrays) ends the call with its code and
 * message and no file written or removed. The working directory is settled before the
 * call's first file step: every file of the call is in it, and the host's current directory is only
 * read for "SPATH.TXT" (and the switch files copied from it when "SPATH.TXT" names the
 * working directory). The engine never changes the host process's current directory. One
 * call runs at a time in a process: a call made while another call of the same library runs
 * (from another thread) ends at once with 2416, its outputs at their presets and no file
 * written or removed, as a call whose working directory another process's call holds does.
 * A call marks its working directory with "QUORBEX.RUN" from its first file step and removes
 * the mark only when it succeeds: a directory that holds "QUORBEX.RUN" holds no finished
 * result (a call runs there, was killed, or failed), whatever result files it shows.
 *
 * After a call that succeeded (result 0, 2350 or 9800), FORECASTS, MODELP and STATISTICS hold
 * what the run wrote into them and their presets elsewhere (FORECASTS -999.999, MODELP and
 * STATISTICS 0). After any other result they hold their presets, so no count in MODELP covers
 * a value of the other outputs, and the arguments the engine may rewrite (MODE, PATH,
 * OBJECTIVES, DATAPROP, DATANAME, DATATYPE, HISTDATA, RETDATA) hold what the host passed.
 * A file of the call that cannot be created or written ends the call with 2415, whose message
 * names the file.
 */
#ifndef QUORBEX_H
#define QUORBEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities of the host's arrays (elements). Every array argument must be at least as large
 * as stated; the engine reads an input array only as far as the counts in DATAPROP say, after
 * it has checked those counts, and writes an output array only up to the capacity given here:
 * what does not fit is left out (the result files in the working directory keep all of it). */
#define QBX_PATH_LEN        64      /* PATH: characters */
#define QBX_NAME_LEN        22      /* one series name in DATANAME */
#define QBX_MAX_SERIES      150     /* series, output series included */
#define QBX_MAX_OBS         10000   /* observations per series */
#define QBX_MAX_ROWS        10600   /* observations plus the longest horizon */
#define QBX_MAX_FORECASTS   600     /* forecasts, DATAPROP(8) */

/* Limits of one problem that the engine checks once the data are read, whichever way they
 * come (arrays or "FAST.DAT"). They are not capacities of an argument: the call ends with the
 * code named. */
#define QBX_MAX_OBS_PLUS_FORECASTS 10000   /* observations + forecasts, else 16 */
#define QBX_MAX_PERIODICITY 200   /* observations per year, DATAPROP(2): 1 to 200 (else
                                     1007); the first period, DATAPROP(4), at most the
                                     periodicity (1009) */
#define QBX_MAX_RETAINED    52      /* retained values per series, DATAPROP(7) */
#define QBX_MAX_FUTURE      652     /* future values per input, DATAPROP(6): forecasts + retained */

#define QBX_OBJECTIVES_LEN  3
#define QBX_DATAPROP_LEN    8
#define QBX_DATANAME_LEN    (QBX_MAX_SERIES * QBX_NAME_LEN)   /* 3300 characters */
#define QBX_DATATYPE_LEN    QBX_MAX_SERIES                   /* 150 16-bit integers */
#define QBX_HISTDATA_LEN    (QBX_MAX_SERIES * QBX_MAX_ROWS)   /* 1,590,000 doubles */
#define QBX_FUTDATA_LEN     ((QBX_MAX_SERIES - 1) * QBX_MAX_FUTURE)    /* 97,148 doubles */
#define QBX_RETDATA_LEN     (QBX_MAX_SERIES * QBX_MAX_RETAINED)        /* 7800 doubles */
/* The engine's own comma-separated tables, by the name before ".CSV", separated by blanks. An
 * output series of one of these names would have its forecast table "<name>.CSV" written over
 * the table (or the table over it): the call refuses such a name with 2434. */
#define QBX_TABLE_NAMES "CANWE CRITIQU1 CRITIQU2 EARLYSIG EQUATION EXCEED FITTED FORECAST LEVELRPT " \
                        "MAPECOMP MININT NUMBINT PARCHRPT POOLCOEF PULSERPT RESIDACF SEASPULS SUMMAPE " \
                        "TRENDRPT VARCHRPT"
/* Names the output series cannot have either (the call refuses them with 2434, as the table
 * names): each would give a file of the series ("<name>.TXT", "<name>.000", "<name>.001",
 * "<name>.ASC", "<name>.MOD", "<name>.PRO", ...) the name of a file the engine keeps or writes
 * under a fixed name ("MEM.TXT", the call history; "QUORBEX.TXT", the run log; "PARAMIN.TXT",
 * the argument echo; "ZANTHORP.000"; "QUICKF.MOD"; ...), which the clean-up of the series' files
 * would delete or a file of the series replace. So is a name "ROLL" and four digits, that of a
 * rolling review's files of one origin ("ROLL0001.EQU"). Input series are not concerned: their
 * files (".ARI", ".ORP", ".QUE", ".FUM") meet none of the engine's. */
#define QBX_FILE_NAMES "ADJUSTED ANNKVP AUDIT BAD BARRIER BEGHIST BOX-COX BREAKIN BREAKOUT CARRIER " \
                       "CHANGVAR CHECK31 CURRENT CURRENT1 DATAYOU DOPARCON DTARRR ELAST ENDHIST " \
                       "EXPLICIT FIRST FOREMUL HISTFORE IMPLICIT IRF KITCSNK2 KVP KVPA LASTPULS MEM " \
                       "MEMOLD MINUS MODELNOP MODELOUT MONDAY MONTHKVP NAMECHK1 NAMECHK2 PARAMIN " \
                       "PARAMOUT PI PMMLDAT PMMLMOD PREFILT QBEXLITE QUARTKVP QUICKF QUORBEX RBEXLITE " \
                       "RECOVER RECOVERY REGLIM REWIND RHSIDE ROBUST SEASADJ SESAME SIM SIMDATA " \
                       "SIMFORE SIMHIST SIMULATE SIPLIM SNOOPOUT SORT SPARSE SPATH SPECIAL STARTMOD " \
                       "STORE SUMMARY TEMP TEST TESTCON THETA TRIMMED VERBAL WDD WEEKKVP ZANTHORP"

#define QBX_MODELP_LEN      20
#define QBX_MODLINES_IN_REC   612   /* model lines passed in (method code 99) */
#define QBX_MODLINES_OUT_REC  96    /* model lines returned */
#define QBX_MODLINES_LITE_REC 60    /* lines of a stored lite model */
#define QBX_MODLINES_MAX_IN   2250  /* model lines read in */
#define QBX_MODLINES_LEN    (QBX_MODLINES_MAX_IN * QBX_MODLINES_IN_REC) /* 1,377,000 characters */
#define QBX_EQULINE_LEN     80
#define QBX_EQULINES_MAX    400
#define QBX_EQULINES_LEN    (QBX_EQULINES_MAX * QBX_EQULINE_LEN)    /* 32,000 characters */
#define QBX_FORECASTS_LEN   600     /* doubles */
#define QBX_FIT_LEN         QBX_MAX_ROWS  /* FIT, RESIDUALS and ADJUSTED: 10600 doubles each */
#define QBX_XINTERV_LEN     (5 * QBX_MAX_SERIES)   /* 750 doubles: five per intervention */
#define QBX_STATISTICS_LEN  20

/*
 * The arguments, all by pointer, and what the engine does with each:
 *  1 MODE        1 int16, in and out: 0..6; 99 is rewritten to 4 in place; any other value
 *                ends the call with 2189 before any file is touched.
 *  2 PATH        QBX_PATH_LEN characters, in and out: the directory to work in (absolute, or
 *                relative to the host's current directory); blanks, or a NUL in the first
 *                character, mean the host's current directory. Used in modes 1 and above. A file
 *                "SPATH.TXT" in the current directory replaces it, and is copied into PATH. A
 *                PATH that is not a directory the engine can enter, or that is the root
 *                directory "/", or a "SPATH.TXT" that names no directory (empty, blank, or
 *                holding a control character), ends the call with 2401 before any file is
 *                touched.
 *  3 OBJECTIVES  QBX_OBJECTIVES_LEN int16, in; (1) may be rewritten. (1) is the method code:
 *                0 automatic identification; a predefined family, estimated by the run:
 *                1 constant, 2-3 constant with AR(1) or AR(1,2), 4-5 one or two differences
 *                with MA, 6-7 one difference without or with a constant, 8-9 regression on a
 *                time trend (white noise or AR(1)), 10 Fourier terms, 11 seasonal fixed
 *                effects with a trend, 12 one difference with AR(1) and MA(1,2), 13-14
 *                seasonal differences with a seasonal MA factor, 15 the seasonal airline
 *                model, 16 constant with AR at lags 3 and 12, 17-18 ARMA(1,1) without or
 *                with a constant, 51-52 regression on the inputs without or with AR(1)
 *                noise; 99 the model lines passed in MODLINES (MODELP(2) of them; with
 *                none it acts as 0); 200 and 201 automatic identification as 0 in every run
 *                mode (201 with input series ends with 2195); 199 the series' stored model as
 *                it stands, taken only with "USEMOD.KVP" (as every code is under that switch),
 *                else refused with 2479; the inputs the engine made for it (interventions,
 *                seasonal dummies, the trend "TIME", the Fourier terms, the month effects
 *                of daily data, the holidays and long weekends of daily data, and in the
 *                earlier build the holidays of weekly data, from the call's calendar
 *                "ROSnn.HLD") are made again (interventions at the dates the model file's
 *                start gives them, the trend and the Fourier terms counted from that start;
 *                for daily data dated by the name, the start is the date of the header's
 *                name moved by the header's period, and the distance is counted in days),
 *                and a week-of-month input, or a month effect or holiday input of such data
 *                this call cannot make, that the data lack, an intervention before the data's
 *                first or after their last observation, or a seasonal dummy whose cycle the
 *                distance of the starts is not a whole number of, refuses it with 2458; on
 *                other data a holiday's name is the user's input, left out when missing.
 *                A code not offered for the data
 *                acts as 0, negative codes, 96 and 98 among them. (2) and (3): barrier values, read in run
 *                modes 2 and above when (3) is not 0 ((3) is set to 0 when (2) is 0): (3) is a critical
 *                value, and the output's forecast table "<name>.CSV" then gives for each
 *                period that value and the chance, in whole per cent (the fraction cut off),
 *                that the actual exceeds it: from the t distribution of the model's residual
 *                degrees of freedom, the period's forecast and its standard deviation (the
 *                table's columns; the forecast's own, from the model's forecast variance, not
 *                from a limit, whether the limits are floored or simulated; under a power
 *                transform the chance is formed in the model's metric, the critical value taken
 *                through the power); (2) is kept with it in "BARRIER.TXT" and not used.
 *  4 DATAPROP    QBX_DATAPROP_LEN int16, in and out: series, periodicity, first year, first
 *                period, observations (0: read "FAST.DAT"), future values per input, retained
 *                values, forecasts. Rewritten on return after a success to describe the data
 *                set the call returns in DATANAME, DATATYPE and HISTDATA: (1) its series
 *                (generated calendar inputs and detected interventions included), (2)-(4) its
 *                calendar, (5) the length of each HISTDATA block (the rows modelled plus the
 *                forecast periods), (6) the forecast count when calendar inputs were
 *                generated. A host that calls again with the same buffers must first put
 *                back what it passed: all eight DATAPROP values, DATANAME, DATATYPE and
 *                HISTDATA (and OBJECTIVES(1), which the checks may set to 0); a call on the
 *                returned values takes the forecast rows for observations or ends in a count
 *                check such as 2191. Checked before any other array is read: at most 150 series
 *                (1051), 10000 observations (1010), 52 retained values (2232), 652 future values
 *                per input (also with one series, which reads none) and with inputs
 *                observations + future values at most 10600 (2405), 600
 *                forecasts, with inputs or without (2238); no negative count (2404); no
 *                observations without series (2403). Then, with the data: observations +
 *                forecasts at most 10000 (16; so 10000 observations leave no room for a
 *                forecast), a periodicity from 1 to 200 (1007), a first year from 1 to 9999
 *                (1008) and a first period from 0 (taken as 1) to the periodicity (1009);
 *                for data passed in the arrays these, the types, the names and the future
 *                counts (1070, 2219, 2217, 2434, 2191) are checked before any file is
 *                touched, so such a refusal leaves the working directory as it was.
 *                NaN or an infinity in HISTDATA, FUTDATA or RETDATA is refused (2424) before
 *                any file is written.
 *  5 DATANAME    QBX_DATANAME_LEN characters: 22 per series, output series last; in: DATAPROP(1)
 *                names; out: up to 150 names of the final data set. A blank name, one
 *                holding a backslash or a control character, or two names that clean to one end the
 *                call with 2217; an output named as one of QBX_TABLE_NAMES or QBX_FILE_NAMES with 2434.
 *  6 DATATYPE    QBX_DATATYPE_LEN int16: in DATAPROP(1) types, out up to 150. The output
 *                series is the last series and must be type 0 (else 2219); an input is 0
 *                (stochastic: forecast from its own model), 1 or 2 (deterministic: its future
 *                values are passed in FUTDATA) or 3 (an event series, retyped 1 when two of
 *                its ones lie at most six observations apart). An input of another type
 *                ends the call with 1070, its message naming DATATYPE(k) and the type.
 *  7 HISTDATA    QBX_HISTDATA_LEN doubles: in DATAPROP(5) values per series, series after series;
 *                out the final data set, observations plus forecasts per series.
 *  8 FUTDATA     QBX_FUTDATA_LEN doubles: future values, DATAPROP(6) per input series.
 *  9 RETDATA     QBX_RETDATA_LEN doubles: retained values, DATAPROP(7) per series, taken as
 *                given (a daily output's weekend days become 0 only under "SATSUN.KVP", as
 *                its history's do). A call with retained values returns its forecasts in
 *                FORECASTS (MODELP(1) periods), with inputs as with one series.
 * 10 MODELP      QBX_MODELP_LEN int16: counts of what the outputs hold; (2) in: the number of
 *                model lines passed in MODLINES with method code 99. Out: (1) forecast
 *                periods in each FORECASTS block (at most 200), (2) model lines in MODLINES,
 *                (3) lines in EQULINES, (4) values in XINTERV (five per intervention),
 *                (5) values in FIT, (6) in RESIDUALS, (7) in ADJUSTED, (8) values written to
 *                FORECASTS (3 x (1), or (1) for point forecasts without limits), (9) lite-model
 *                lines in MODLINES after the (2) model lines; (10)-(20) 0. The count of an
 *                output passed as a null pointer is 0.
 * 11 MODLINES    QBX_MODLINES_LEN characters: in, records of 612 characters (at most 2250);
 *                out, records of 96 characters (at most 14,343) or of 60 (at most 22,950), or
 *                the 60-character message of the result code in characters 1-60.
 * 12 EQULINES    QBX_EQULINES_LEN characters, or a null pointer (optional): at most 400
 *                lines of 80 characters, the model equation of "EQUATION.TXT".
 * 13 FORECASTS   QBX_FORECASTS_LEN doubles, preset to -999.999: forecasts, lower limits, upper
 *                limits, each block NF long; when 3 x NF exceeds 600, each block holds the first
 *                200 periods and MODELP(8) says how many values were written. Under a power
 *                transform each limit is taken back through the power; one the way back cannot
 *                take is bounded by its range: a lower limit becomes 0, an upper limit the
 *                largest finite double (also under a negative power, where a transformed
 *                limit at or below 0 has no bound on the way back; the result files show
 *                asterisks across its field); the other periods' limits stay as they are, beside
 *                an unbounded limit or a bounded one of 1e10: an upper limit is returned as 0
 *                only where its forecast is (rounding noise beside the largest forecast).
 * 14-16 FIT, RESIDUALS, ADJUSTED   QBX_FIT_LEN doubles each, or null pointers (optional):
 *                fitted values, residuals (actual less fitted) and the output series with the
 *                interventions' effects removed, one per row of the data set returned. The
 *                rows before the model's first residual (the starting values its differences
 *                and lags use up: 13 for a seasonal difference and an AR(1) on monthly data)
 *                have no fit: FIT holds the actual value there and RESIDUALS 0 ("FITTED.CSV"
 *                writes NA), so leave those rows out of an error computed from the two; they
 *                are the first n - (STATISTICS(10) + STATISTICS(11)) rows, n the observations of
 *                the data set returned.
 * 17 XINTERV     QBX_XINTERV_LEN doubles, or a null pointer (optional): five values per
 *                detected intervention, in the order of the data set's inputs: the kind (1
 *                pulse, 2 level shift, 3 seasonal pulse, 4 local trend, -9999 another), the
 *                observation number, that observation's year and period, and the effect to
 *                four significant digits; MODELP(4) is five times their number. Under two
 *                regular differences of the output no pulse or level shift lies at the last
 *                observation.
 * 18 STATISTICS  QBX_STATISTICS_LEN doubles, preset to 0; slots the call does not set stay 0:
 *                (1) R-squared (0 under "ROLLING.KVP" or an iteration limit of 0),
 *                (2) residual standard error, (3) 0, (4) mean absolute relative error of
 *                the fit (the mean of |RESIDUALS / actual| over the rows from the first
 *                residual on whose |actual| is above 1.1e-5), (5) sum of the point
 *                forecasts (0 under "ROLLING.KVP"), (6) elapsed wall-clock seconds of the
 *                call, counted in whole seconds of the clock (0 for a call within one second;
 *                a call past midnight counts the day it crossed), (7) not set,
 *                (8) confidence level of the limits in per cent, (9) residual sum of
 *                squares, (10) residual degrees of freedom, (11) number of parameters,
 *                (12) 1 when the final model is seasonal, (13) 0, or what the limits of the
 *                forecasts do not measure: 1 a fit that leaves no error variance (every
 *                period's forecast standard error below 1e-6 of the output's standard
 *                deviation), 2 pulses that carry at least half of the output's sum of squares
 *                and came in more periods than the limits leave outside them (over 5 % of the
 *                observations at 95 %): the run log says which; (14)-(20) not set. Slots 2, 3,
 *                6 and 9-13 are set only when the call ended without error. Slots 1, 2, 4, 9
 *                and 10 describe the model returned and its residuals in RESIDUALS (the
 *                actual less the fitted value) on the data's own scale, over the rows from
 *                the first residual on: a model of a power of the output (logarithms) or
 *                estimated with the weights of a change of variance gets the sums of those
 *                residuals, not of the transformed or weighted ones its estimation
 *                minimised. So (9) is the sum of their squares, (10) their count less (11)
 *                (at least 0), (2) the square root of (9) / (10) and (1) one less (9) over
 *                the output's sum of squares about its mean over the same rows, never below
 *                0: a fit worse than that mean gives 0. A call that asked for no forecasts
 *                and returns no model lines returns no model: it leaves (1), (2) and (9)-(11)
 *                at 0. A stored model used as it stands ("USEMOD.KVP" with a settings file)
 *                returns FIT, RESIDUALS and these slots as an estimated model does, on the
 *                data's own scale.
 * 19 IRESULT     1 int16: 0 after a normal run, 2350 at the end of a rolling review (modes
 *                other than 0 and 4), 9800 after a simulation-only run (the histogram draws
 *                of "VEZEDI.KVP"; a simulation of a stored model returns 0), else the error code
 *                whose message MODLINES carries. Codes the engine adds to the message table:
 *                2401 PATH cannot be entered, 2402 internal failure (for example out of memory),
 *                2479 method code 199 without "USEMOD.KVP", 2487 "ECM.KVP" with one input
 *                (the error-correction road: nothing is modelled),
 *                2403, 2404, 2405 counts in DATAPROP out of range, 2406 a required argument is a
 *                null pointer. Arguments 1-4, 10, 11, 13, 18 and 19 are always required.
 */

void QUORBEX(int16_t* MODE,          /* 1: run mode 0..6 (99 is rewritten to 4) */
             char* PATH,             /* 2: working directory, QBX_PATH_LEN characters */
             int16_t* OBJECTIVES,    /* 3: 3 values: method code, two barrier values */
             int16_t* DATAPROP,      /* 4: 8 values: series, periodicity, first year, first
                                           period, observations, future values per input,
                                           retained values, forecasts */
             char* DATANAME,         /* 5: names, QBX_NAME_LEN characters per series */
             int16_t* DATATYPE,      /* 6: series types 0..3, one per series */
             double* HISTDATA,       /* 7: history, series after series */
             double* FUTDATA,        /* 8: future values of the inputs */
             double* RETDATA,        /* 9: retained (hold-out) values */
             int16_t* MODELP,        /* 10: 20 counts of what the outputs hold */
             char* MODLINES,         /* 11: model lines in and out, or the error message */
             char* EQULINES,         /* 12: equation lines, 80 characters each */
             double* FORECASTS,      /* 13: forecasts, lower and upper limits */
             double* FIT,            /* 14: fitted values */
             double* RESIDUALS,      /* 15: residuals */
             double* ADJUSTED,       /* 16: adjusted (cleansed) series */
             double* XINTERV,        /* 17: intervention variables, five values each */
             double* STATISTICS,     /* 18: 20 fit statistics */
             int16_t* IRESULT);      /* 19: result code */

#ifdef __cplusplus
}
#endif

#endif /* QUORBEX_H */
