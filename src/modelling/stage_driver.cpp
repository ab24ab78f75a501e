// The stage driver: the set-up of one modelling run, the main loop over full and shortened
// passes with its limits, and the scratch-file closer of every exit. The stages themselves
// run as blocks (modelling/stage_run.h); each tells the driver where to go next.
#include "modelling/stage_driver.h"

#include <algorithm>
#include <string_view>

#include "estimation/estimation_stage.h"
#include "estimation/identification_statistics.h"
#include "estimation/model_printing.h"
#include "foundation/error_codes.h"
#include "foundation/fit_statistics.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/maxlag_file.h"
#include "model/expansion.h"
#include "model/model.h"
#include "modelling/second_half.h"
#include "modelling/stage_run.h"
#include "modelling/work_partitions.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/fitted_values.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "revision/simplification.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t ERR_PASSES = 12;   // more than MAXPASS full passes (the work-space codes: error_codes.h)

constexpr int32_t MAXPASS = 40;      // full passes of one run
constexpr int32_t MAXREV_RUN = 5;    // repetitions of the estimate-and-stepdown loops
constexpr int32_t MAXEST_RUN = 100;  // estimations of one run

// Call-site numbers in the trace names of the routines called here.
constexpr int32_t SITE_PRINT = 76;   // the print-only evaluation
constexpr int32_t SITE_EVCAP = 19;   // the parameter count behind the intervention cap

// A group flag of the report switches is cleared when every member of its group is 0.
void normalise_report_groups() {
    RunctlRecord& r = RUNCTL;
    const auto all_off = [](std::initializer_list<int32_t> members) {
        return std::all_of(members.begin(), members.end(), [](int32_t v) { return v == 0; });
    };
    if (all_off({r.IPRTB, r.IPRSWA, r.IPRSWB, r.IPRSWC, r.IPRSWD, r.IPRSWF, r.IPRSWG})) r.IPRTA = 0;
    if (all_off({r.IPRES2, r.IPRES3, r.IPRES4, r.effect_report})) r.IPREST = 0;
    if (all_off({r.IPRFO1, r.IPRFO2, r.IPRFOX, r.residual_report, r.predictor_report, r.IPRSIM,
                 r.settings_report, r.IAUX}))
        r.IPRFOR = 0;
}

// The expanded polynomials of the previous model are not carried into this run. They are
// cleared over the terms the earlier expansions wrote.
void clear_expansion() { MSEXOUT.clear_polynomials(); }

// Slot k without factors. Its coefficients and lags are cleared when it had factors; a slot
// without factors holds no coefficient that any stage reads, and leaving its columns alone
// keeps the pages of unused slots untouched.
void clear_factors(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    bool had = m.IM_NF(1, k) != 0 || m.IM_NF(2, k) != 0;
    m.IM_NF(1, k) = 0;
    m.IM_NF(2, k) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) {
        had = had || m.IM_NPF(f, k) != 0;
        m.IM_NPF(f, k) = 0;
    }
    if (!had) return;
    for (int32_t u = 1; u <= MAXNP; ++u) {
        m.IM_LAG(u, k) = 0;
        m.IM_PAR(u, k) = 0.0;
        m.IM_SE(u, k) = 0.0;
    }
}

// Slot k without differencing, transformation or factors.
void clear_slot(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(k) = 0;
    for (int32_t d = 1; d <= MAXDIF; ++d) m.IM_DLAG(d, k) = 0;
    m.IM_PWR(k, 1) = 1.0;
    m.IM_PWR(k, 2) = 0.0;
    clear_factors(k);
}

// Lags of the residual autocorrelations for NOB observations, NSERIE series and periodicity
// IPERD. Never below 1: a periodic-1 data set with nearly as many series as observations
// would otherwise get a count of 0 or less.
int32_t residual_lags(int32_t nob, int32_t nserie, int32_t iperd) {
    if (iperd == 1) {
        if (nob < 6) return 2;
        if (nob <= 10) return 4;
        return std::max(1, std::min(nob - std::max(nserie + 3, 7), 400));
    }
    int32_t L = std::min(nob >= 401 ? 400 : nob - 1, 2 * iperd);
    if (L < 0) L = 1;
    if (nob < 20) L = std::max(L, INT(0.2 * nob));
    L = std::max(L, 2);
    if (iperd >= L && iperd + nserie + 3 < nob) L = iperd;
    return L;
}

// The output series evaluated with the model as it stands, without estimation: residuals
// into YW, the model and the fit printed.
void evaluate_and_print() {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    SERIESRUN.NRES = nob;
    if (METHOD == METHOD_MEAN) {
        double mean = 0.0;
        XMEAN(FVec<const double>(&DATVAL.X(1, ns), nob), nob, mean);
        m.ICONST = 1;
        m.CONVAL = mean;
    }
    NPAZ(SITE_PRINT);
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, RWORK.from(RW_BETA), RWORK.from(RW_SE), ns, ns, expansion_model(m), kb,
         expansion_output(x), SITE_PRINT);
    if (IER) return;
    for (int32_t t = 1; t <= nob; ++t) YW(t) = 0.0;
    const double c = m.ICONST != 0 ? m.CONVAL : 0.0;
    MSFILT(1, ns, std::min(x.MLOST + 1, nob), nob, nob, x.P0.view(), x.L0, x.P.flat(), x.LS.view(),
           MAXTERM, c, DATVAL.X.flat(), MAXROW, YW.view());
    if (IER) return;
    print_model_section(prm_kode::START_MODEL, ns, IMMODEL, SITE_PRINT);
    for (int32_t t = 1; t <= nob; ++t) TSAYRES.WEIGHT(t) = 1.0;
    PRTFAT(1, YW.view(), DATVAL.X.col(ns), TSAYRES.WEIGHT.view(), 1);  // every observation has a residual
    double ss = 0.0;
    for (int32_t t = 1; t <= nob; ++t) ss += YW(t) * YW(t);
    RSQOUT.store_statistics(RSQOUT.R, RSQOUT.VARRES, ss);
    int32_t n = SERIESRUN.NRES;
    int32_t first = IAAPTR;
    RSQOUT.store(FITSTAT(RSQOUT.value(), nob, YW.view(), DATVAL.X.col(ns), false));
    store_fit_aic(nob, YW.view());
    PRTEH(1, 0, ns, n, nob, RSQOUT.NPMOD, YW.view(), DATVAL.X.col(ns), first, prteh_kind::ESTIMATION);
}

// The set-up of one run. False when the run ends here (IER set; the caller closes the
// scratch files when close is set).
bool set_up(int32_t KIND, StageRun& run, bool& close) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;

    if (r.DOITAFLAG == 1 && d.NOB <= 20) {
        r.INEC = 1;
        r.IDSUF = 0;
    }
    clear_expansion();
    if (r.IVARCH == 0) r.NLAMB = 0;
    s.ESTPASS = 1;
    s.MAXREV = MAXREV_RUN;
    s.ESTPLIM = MAXEST_RUN;
    s.DRVPASS = 0;
    if (r.MAXOUT == 0) r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = r.IDSUF = 0;
    read_maxlag_file();
    RSQOUT.store_df(0);
    RSQOUT.store_statistics(0.0, RSQOUT.VARRES, RSQOUT.ASOS);
    IAAPTR = 1;
    RSQOUT.store_parameters(0);

    if (KIND == 3 && r.IEST == 0 && r.IFORE == 0) evaluate_and_print();

    if (ITRIGGER(SW_NOARIMA) == 1 && ITRIGGER(SW_STARTMOD) != 1 && r.IDEFRUN == 0 && r.DOITAFLAG == 0 &&
        ITRIGGER(SW_POOL) != 1 && r.ITFID == 1)
        clear_factors(d.NSERIE);  // the output series starts without noise factors
    if (r.IDEFRUN == 1) r.IVARCH = 0;

    // The counters of identification and estimation start again; the re-run request and the
    // saved parameter count belong to this run only.
    reset_estimation_stage();
    s.NRES = d.NOB;
    s.IEDONE = 0;
    NSTGID = 0;
    s.KCCF = 0;
    s.IAGAIN = 0;
    s.NPSAVE = 0;
    if (d.NF == 0) r.IFORE = 0;
    normalise_report_groups();

    if (r.IDEFRUN == 0 && r.DOITAFLAG == 0) {
        BJMMM();
        int32_t kind = 1;
        int32_t issuf = r.ISSUF;
        int32_t iexist = 0;
        int32_t estmod2 = r.IPRES3;
        int32_t estmod1 = r.IPRES2;
        BJM2(kind, *run.IUSCR, *run.IUFORE, issuf, iexist, estmod2, estmod1, run.MODELP);
        if (IER) {
            close = false;
            return false;
        }
    }
    if (stop_file_present()) {
        IER = ERR_STOP;
        return false;
    }

    IAAPTR = 0;
    if (d.NF == 0) r.IFORE = 0;
    if (r.IFORE == 0) d.NF = 0;
    if (r.MAXIT == 0) r.IPRES2 = r.IPRES3 = r.IPRES4 = 0;
    if (r.INTERM == 1) XMEAN(FVec<const double>(&DATVAL.X(1, d.NSERIE), d.NOB), d.NOB, run.YMEAN);
    normalise_report_groups();
    d.ITYPE(0) = d.NSERIE - 1;

    if (r.ITFID == 1)
        for (int32_t k = 1; k <= MAXSLOT; ++k) clear_slot(k);
    failure_handled(Boundary::Start);
    if (r.ITFID == 0 && r.MAXIT == 0) r.IPRES2 = r.IPRES3 = r.IPRES4 = 0;

    NPAZ(SITE_EVCAP);
    EVCAP = std::min({INT(single(0.45f) * d.NOB), r.MAXOUT, d.NOB - RSQOUT.NPMOD - 1, MAXSER - RSQOUT.NPMOD});
    if (EVCAP < 1) {
        EVCAP = 0;
        s.KEARLY = 0;
    }

    NLAGS = residual_lags(d.NOB, d.NSERIE, d.IPERD);
    if (d.NSERIE >= 2) s.KCCF = d.NOB >= 18 ? 13 : d.NOB >= 5 ? d.NOB - 5 : 0;

    if (r.ITFID == 1 || r.IEST == 1 || r.IFORE == 1) {
        for (int32_t k = 1; k <= MAXSLOT; ++k) IMMODEL.IM_PWR(k, 2) = 0.0;
        if (TSAYRES.GLSFLAG != 1)
            for (int32_t t = 1; t <= MAXROW; ++t) TSAYRES.WEIGHT(t) = 1.0;
        if (d.NSERIE == 1 && r.ITFID == 1) IMMODEL.IM_ND(1) = 0;
    }

    // What the stages put back at their restore points.
    run.ISSUF0 = r.ISSUF;
    run.IDSUF_SETUP = r.IDSUF;
    run.INEC_SETUP = r.INEC;
    run.IPULSE_SETUP = r.IPULSE;
    run.ESTMOD1_SETUP = r.IPRES2;
    run.ESTMOD2_SETUP = r.IPRES3;
    run.NSERIE_SETUP = d.NSERIE;
    s.IDSUF0 = r.IDSUF;
    return true;
}

// The cross-correlation lags and the work partition of transfer-function identification,
// fixed on the first full pass of a data set with inputs. False (IER set) when the
// partition does not fit.
bool fix_cross_correlation_lags() {
    const DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    const int32_t k0 = d.IPERD >= 5 ? s.KCCF : d.IPERD == 1 ? 10 : 9;
    s.KCCF = std::min(k0, INT(single(0.2f) * d.NOB));
    if (s.KCCF == 0) s.KCCF = 1;
    if (ITRIGGER(SW_MAXLAG) == 1) {
        read_maxlag_file();
        s.KCCF = std::max(MAXLAG, s.KCCF);
        if (s.KCCF > single(0.4f) * d.NOB) s.KCCF = INT(single(0.4f) * d.NOB + 1.0);
    }
    return tf_identification_fits(d.NSERIE - 1, s.KCCF, d.NOB);
}

}  // namespace

bool tf_identification_fits(int32_t M, int32_t KCCF, int32_t NOB) {
    const int64_t m = M;
    const int64_t k = KCCF;
    if (2 * m * (k + 2) + 4 * m * k + 2 * static_cast<int64_t>(NOB) + 1 > MAXRWS) {
        IER = ERR_TF_REAL;
        return false;
    }
    if (k + 1 > MAXIWS) {
        IER = ERR_TF_INT;
        return false;
    }
    return true;
}

bool univariate_identification_fits(int32_t NLAGS_, int32_t IPERD) {
    if (5 * static_cast<int64_t>(std::max(NLAGS_, IPERD)) + 20004 > MAXRWS) {
        IER = ERR_UNI_REAL;
        return false;
    }
    if (NLAGS_ > MAXIWS) {
        IER = ERR_UNI_INT;
        return false;
    }
    return true;
}

bool diagnostic_checking_fits(int32_t M, int32_t NLAGS_, int32_t KCCF, int32_t NOB, int32_t EVCAP_,
                              int32_t NSERIE, int32_t IPERD) {
    const int64_t m = M;
    const int64_t real = 6 * static_cast<int64_t>(NLAGS_) + 4 * m * KCCF + 4 * m +
                         2 * static_cast<int64_t>(NOB) + EVCAP_ + 10057;
    if (real > MAXRWS) {
        IER = ERR_DC_REAL;
        return false;
    }
    // The index partition must fit the integer area itself (22,952 values).
    const int64_t index = 4 * static_cast<int64_t>(EVCAP_) + std::max(NLAGS_, KCCF) +
                          4 * static_cast<int64_t>(NSERIE) + IPERD + 7;
    if (index > MAXIWS) {
        IER = ERR_DC_INT;
        return false;
    }
    return true;
}

void BJMAIN(int32_t& IUSCR, int32_t& IUFORE, int32_t&, int32_t&, int32_t& KIND, HostVec<int16_t> MODELP) {
    SERIESRUN.KEARLY = RUNCTL.IEARLY;
    Trace t("BJMAIN", 7, 8, "(I2)", {KIND});
    // The guards of diagnostic checking and simplification count within this run: the
    // candidates of a tournament do not spend the final run's checking or cancellations.
    DCSTATE.NDCPASS = 0;
    NSIMP3 = 0;

    StageRun run;
    run.KIND = KIND;
    run.IUSCR = &IUSCR;
    run.IUFORE = &IUFORE;
    run.MODELP = MODELP;
    bool close = true;
    if (!set_up(KIND, run, close)) {
        if (close) DELSCR();
        return;
    }

    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    int32_t full_passes = 0;
    int32_t short_passes = 0;
    bool shortened = false;  // once a shortened restart happened, every later pass is shortened
    for (;;) {
        if (stop_file_present()) {
            IER = ERR_STOP;
            final_block(run);
            DELSCR();
            return;
        }
        run.full = !shortened;
        if (run.full) {
            r.ISSUF = run.ISSUF0;
            if (++full_passes > MAXPASS) {
                IER = ERR_PASSES;
                DELSCR();
                return;
            }
            const int32_t ns = DATSET.NSERIE;
            run.IDFLAG = ns == 1 || r.ITFID == 1 ? 1 : r.ITFID == 0 && r.IEST + r.IFORE > 0 ? 0 : 1;
            if (full_passes == 1 && ns >= 2 && !fix_cross_correlation_lags()) {
                DELSCR();
                return;
            }
        } else {
            ++short_passes;
        }

        StageNext next = run.full ? start_and_identification(run) : StageNext::Next;
        if (next == StageNext::Next) next = first_estimation(run);
        if (next == StageNext::Next) next = revision_loop(run);
        if (next == StageNext::Next) next = constancy_and_variance_decision(run);
        if (next == StageNext::Next) next = significance_reexamination(run);

        // A shortened pass is taken while the run may still estimate; a run that has made as
        // many shortened passes as it may make estimations is finished with the model it has,
        // so a stage that keeps asking can never hold the run in the loop.
        const bool may_shorten = short_passes < s.ESTPLIM;
        switch (next) {
            case StageNext::FullRestart:
                if (!shortened || may_shorten) continue;
                break;
            case StageNext::ShortRestart:
                if (s.ESTPASS < s.ESTPLIM && may_shorten) {
                    shortened = true;
                    continue;
                }
                break;
            case StageNext::ShortRestartAlways:
                if (may_shorten) {
                    shortened = true;
                    continue;
                }
                break;
            case StageNext::Return:
                DELSCR();
                return;
            case StageNext::ReturnKeepScratch:
                return;
            case StageNext::Next:
            case StageNext::FinalBlock:
                break;
        }
        final_block(run);
        DELSCR();
        return;
    }
}

}  // namespace qbx
