// The run settings: one field per line of the settings file "ENGINE.KVP" and the values that
// follow from them, the preset-model code, and the tables of work-file names. The
// configuration step gives every field its default; the settings reader overwrites the
// fields the file carries.
// Owned by src/input/ (the configuration defaults and the settings reader).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The series and interventions the run's rules leave room for: the series capacity (MAXSER)
// less 10 kept free. MAXOUT is cut to it less the series in use.
constexpr int32_t INTERVENTION_ROOM = 140;
// DOITAFLAG while an input's (predictor's) forecasts are made and reported.
constexpr int32_t PREDICTOR_ECHO = 99;

struct RunctlRecord {
    // Fields carried by the settings lines (line number in the comment).
    int32_t ISIM;     // 2 simulation enabled
    double VARNOI;    // 3 variance of the noise series
    double ISEED;     // 4 seed of the random numbers, an integer held in a real (0 = clock)
    int32_t INTERM;   // 6 intermittent demand: -1 off, 0 test, 1 on
    int32_t MAXLED;   // 8 maximum lead for input series named MOVE...
    int32_t IDIFTF;   // 9 use the ARIMA differencing in the transfer-function model
    int32_t ICAUS;    // 10 constrain causal coefficients
    int32_t IEST;     // 11 enable estimation
    int32_t IEST2;    // 12 number of groups (sub-periods) of the sample, at least 1
    double PCTSS;     // 14 convergence: relative change of the sum of squares (fraction)
    double PCTPAR;    // 15 convergence: relative change of the parameters (fraction)
    int32_t MAXIT;    // 16 maximum iterations
    int32_t INEC;     // 17 necessity testing on
    double CLNEC;     // 18 confidence for necessity, percent
    int32_t ISSUF;    // 19 stochastic sufficiency testing on
    double CLSS;      // 20 confidence for stochastic sufficiency, percent
    int32_t IDSUF;    // 21 deterministic sufficiency (intervention detection) on
    double CLDS;      // 22 confidence for deterministic sufficiency, percent
    int32_t MAXOUT;   // 23 maximum number of interventions
    int32_t IPULSE;   // 24 include pulses
    int32_t ISTEP;    // 25 include level shifts
    int32_t NST;      // 26 minimum observations in a group
    int32_t ISPULS;   // 27 include seasonal pulses
    int32_t ITREND;   // 28 include local time trends
    int32_t IFIXUP;   // 29 automatic fix-up of seasonal dummies
    int32_t NLAMB;    // 30 number of Box-Cox lambdas, 0..10
    FArray<double, 10> ALAMB;  // 31 the lambdas
    int32_t IVARCH;   // 32 variance-change test on
    double CLVAR;     // 33 confidence for the variance test, percent
    int32_t MINPOL;   // 34 minimum residuals to pool
    int32_t IPCON;    // 35 parameter-constancy test on (also ICONSTCY)
    int32_t ICLCON;   // 36 confidence for the constancy test, percent, rounded
    int32_t ISTORE;   // 37 store the model form
    int32_t IEXCEP;   // 38 print the exception report
    int32_t IFORE;    // 39 enable forecasting
    double CLFORE;    // 41 confidence of the forecast limits, percent
    int32_t IPOS;     // 42 positive forecasts
    int32_t IINTEG;   // 43 integer forecasts
    int32_t IPLSTP;   // 44 a pulse at the last observation becomes a step
    int32_t IPLSPL;   // 45 a pulse becomes a seasonal pulse

    // Values that follow from the lines.
    double ZFORE;     // multiplier of the limits at CLFORE (set with it: set_forecast_confidence)
    int32_t NSTAUX;   // 3 x NST (also NST3)
    int32_t IPCONS;   // second copy of the constancy switch
    int32_t IAID;     // intervention search of the detection stage
    int32_t IVARCH2;  // companion of IVARCH
    int32_t ITFID;    // 1 when no start model is given ("STARTMOD.123" absent; also IAUTOID)
    // 1: a candidate of the tournament searches for interventions in the raw data before
    // identification; set per candidate by the modelling driver, cleared by the first pass.
    int32_t IEARLY;

    // Set by the configuration step.
    int32_t IDEFRUN;  // 1 while the run goes with the built-in defaults (also IAUTOP, ITOURN, ITRIAL)
    int32_t IAUX;     // auxiliary reports: follows the NOAUX switch (also IAUXRPT)
    // 1 while (and after) an input series is modelled on its own for its baseline forecast,
    // else 0; the residuals then cover the whole sample as one group, and the stages skip
    // what only the final run of the output series needs (also IBASE, IPREDR, ISUBRUN).
    int32_t DOITAFLAG;
    int32_t SEASMAX;  // longest seasonal period the modelling driver considers
    double ARBOUND;   // coefficient bound of the near-unit autoregressive rules of the checks
    int32_t IARBND;   // 1: the near-unit autoregressive rules use ARBOUND
    // 1 while a tournament candidate runs without the debug switch: the stepdown and detection
    // stages then write no report lines.
    int32_t IQUIET;
    // 1 once the modelling driver has filled the forecast file from the future values
    // ("DATAYOU.123" copied to "QB50PRO.123").
    int32_t FUTCOPY;

    // Report flags, in three groups of a group flag and its members. Before a modelling pass
    // the per-series driver clears a group flag whose members are all 0; the note printer
    // prints while a group flag is set. Each member means what the listing or report routine
    // that reads it makes of it.
    // Group 1, identification listings.
    int32_t IPRTA;    // group flag (also IPRID)
    int32_t IPRTB;    // residual autocorrelations after a differencing step
    int32_t IPRSWA;   // further switches of the modelling stages and the statistics printer
    int32_t IPRSWB;
    int32_t IPRSWC;
    int32_t IPRSWD;
    int32_t IPRSWF;
    int32_t IPRSWG;
    // Group 2, estimation tables.
    int32_t IPREST;   // group flag
    int32_t IPRES2;   // estimation detail: statistics block, coefficient table (also ESTMOD1)
    int32_t IPRES3;   // estimation detail of the statistics block (also ESTMOD2)
    int32_t IPRES4;   // estimation detail: fitted values and residuals (also ESTMOD3)
    int32_t effect_report;  // cleared by the estimation when a parameter has no measurable effect
    // Group 3, forecast tables (IAUX above is a member too).
    int32_t IPRFOR;   // group flag
    int32_t IPRFO1;   // forecast table of the output series in the original metric
    int32_t IPRFO2;   // forecast table of the output series in the transformed metric
    int32_t IPRFOX;   // forecast tables of the other series
    int32_t residual_report;   // residual report of the forecasting stage
    int32_t predictor_report;  // predictor banners of the input series' forecasts
    int32_t IPRSIM;   // simulation tables; not preset, so off unless a stage sets it
    int32_t settings_report;   // the member the settings reader turns on

    RunctlRecord() = default;
    RunctlRecord(const RunctlRecord&) = delete;
    RunctlRecord& operator=(const RunctlRecord&) = delete;
    void reset();
};

extern RunctlRecord RUNCTL;
extern int32_t IPRESET;                   // preset model in force, 0 = none
// 1 while a preset model that the short-series rule put in force stands; the first pass of
// every call clears it.
extern int32_t IPREFLG;
extern int32_t IFUTV;                     // 1: future values of inputs from WFNAME(3)
extern FArray<FChar<12>, 12> WFNAME;      // work-file names; 1 data file, 8 simulation, 9 second-pass model
// The unit numbers of the standard work files, set by the first pass of a call; with WFNAME
// the run's work-file table (also RUNFILES).
extern FArray<int32_t, 10> WFUNIT;
extern FChar<3> WFEXT;                    // extension of the work files, "123"
extern FArray<FChar<12>, 150> PWNAME;     // per-series work files "PW001.123" ...

void reset_runctl_state();

}  // namespace qbx
