#include "search/baseline_models.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "estimation/model_printing.h"
#include "estimation/report_switches.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/model_file.h"
#include "modelling/stage_driver.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/forecast_work.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/interval_series.h"
#include "report/model_section.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t KIND_BASELINE = 4;     // the stage driver's call kind of a baseline run
constexpr int32_t MIN_NONZERO = 7;       // fewer non-zero values than this: the mean model
constexpr int32_t MIN_OBSERVATIONS = 5;  // fewer observations: the mean model
constexpr int32_t BASELINE_MAXOUT = 5;   // interventions a baseline run may add
constexpr double HUGE_VARIANCE = 1e20;   // beyond it interventions are not searched
constexpr int32_t SITE_MEAN_MODEL = 105; // data-set restores under POOL
constexpr int32_t SITE_STORED_MODEL = 108;
constexpr int32_t SITE_EQUATION = 100;   // the model printer's site that writes "EQUATION.TXT"

enum class Version { Old, New };

// The data set as the pass found it: the first MAXNOB rows of every column of X (history and,
// as far as they fit, the future rows), the counts, types, series numbers and both name
// lists. 12 MB: static storage, written before every read within the pass.
struct BaselineBackup {
    FArray2<double, MAXNOB, MAXSER> X;
    int32_t NSERIE;
    int32_t NOB;
    int32_t NF;
    FArray<int32_t, MAXSER + 1, 0> ITYPE;
    FArray<int32_t, MAXSER + 1, 0> ISERNO;
    FArray<FChar<22>, MAXSER> SERNAM;
    FArray<FChar<22>, MAXSLOT> SERNAM2;
};
BaselineBackup BACKUP;

// The run settings the pass changes and puts back.
struct SavedSettings {
    int32_t ITFID, IEST, IFORE, IDSUF, IVARCH, INEC, ISSUF, ITREND, NEXTRA, ISNUC, IARBND, IPCON,
        IPCONS, IEARLY, MAXOUT, IINTEG, IPOS, IDEFRUN;
    int32_t IPRTA, IPRTB, IPRSWA, IPRSWB, IPRSWC, IPRSWD, IPRSWF, IPRSWG, IPRFOR, IPRFO1, IPRFO2,
        IPRFOX, IAUX;
};

void save_settings(SavedSettings& s) {
    const RunctlRecord& r = RUNCTL;
    s = {r.ITFID,  r.IEST,   r.IFORE,  r.IDSUF,  r.IVARCH, r.INEC,   r.ISSUF,  r.ITREND, FUTVAL.NEXTRA,
         ISNUC,    r.IARBND, r.IPCON,  r.IPCONS, r.IEARLY, r.MAXOUT, r.IINTEG, r.IPOS,   r.IDEFRUN,
         r.IPRTA,  r.IPRTB,  r.IPRSWA, r.IPRSWB, r.IPRSWC, r.IPRSWD, r.IPRSWF, r.IPRSWG, r.IPRFOR,
         r.IPRFO1, r.IPRFO2, r.IPRFOX, r.IAUX};
}

void restore_settings(const SavedSettings& s) {
    RunctlRecord& r = RUNCTL;
    r.ITFID = s.ITFID;
    r.IEST = s.IEST;
    r.IFORE = s.IFORE;
    r.IDSUF = s.IDSUF;
    r.IVARCH = s.IVARCH;
    r.INEC = s.INEC;
    r.ISSUF = s.ISSUF;
    r.ITREND = s.ITREND;
    FUTVAL.NEXTRA = s.NEXTRA;
    ISNUC = s.ISNUC;
    r.IARBND = s.IARBND;
    r.IPCON = s.IPCON;
    r.IPCONS = s.IPCONS;
    r.IEARLY = s.IEARLY;
    r.MAXOUT = s.MAXOUT;
    r.IINTEG = s.IINTEG;
    r.IPOS = s.IPOS;
    r.IDEFRUN = s.IDEFRUN;
    r.IPRTA = s.IPRTA;
    r.IPRTB = s.IPRTB;
    r.IPRSWA = s.IPRSWA;
    r.IPRSWB = s.IPRSWB;
    r.IPRSWC = s.IPRSWC;
    r.IPRSWD = s.IPRSWD;
    r.IPRSWF = s.IPRSWF;
    r.IPRSWG = s.IPRSWG;
    r.IPRFOR = s.IPRFOR;
    r.IPRFO1 = s.IPRFO1;
    r.IPRFO2 = s.IPRFO2;
    r.IPRFOX = s.IPRFOX;
    r.IAUX = s.IAUX;
}

void report(std::string_view line) { uwrite(RPTPAGE.IREPU, "(200A)", {line}); }

// The series' trimmed name (empty when it is blank).
std::string stem_of(const FChar<22>& name) {
    const int32_t L = lentrm(name.str(), 22);
    return L < 1 ? std::string() : std::string(name.str().substr(0, static_cast<std::size_t>(L)));
}

// The line of asterisks with the name written into columns 13 to 35.
void banner(const FChar<22>& name) {
    FChar<70> line;
    line = "************               *************";
    line.sub(13, 34) = name.str();
    report(line.str());
}

// Slot 1 of the model record without differencing, factors or lags, and the first factor
// and differencing counts of IPMODEL slot 1 cleared: the run identifies from the data.
void empty_first_slot() {
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(1) = 0;
    for (int32_t j = 1; j <= MAXDIF; ++j) m.IM_DLAG(j, 1) = 0;
    m.IM_NF(1, 1) = 0;
    m.IM_NF(2, 1) = 0;
    for (int32_t j = 1; j <= MAXFAC; ++j) m.IM_NPF(j, 1) = 0;
    for (int32_t j = 1; j <= MAXNP; ++j) m.IM_LAG(j, 1) = 0;
    IPMODEL.IP_NF(1, 1) = 0;
    IPMODEL.IP_ND(1) = 0;
}

// The model record's slot NS becomes the constant MEAN alone.
void mean_model(int32_t ns, double mean) {
    ImmodelRecord& m = IMMODEL;
    m.ICONST = 1;
    m.CONVAL = mean;
    m.IM_PWR(ns, 1) = 1.0;
    m.IM_PWR(ns, 2) = 0.0;
    m.IM_NF(1, ns) = 0;
    m.IM_NF(2, ns) = 0;
    for (int32_t j = 1; j <= MAXFAC; ++j) m.IM_NPF(j, ns) = 0;
    m.IM_ND(ns) = 0;
}

double series_mean() {
    double mean = 0.0;
    XMEAN(FVec<const double>(&DATVAL.X(1, 1), DATSET.NOB), DATSET.NOB, mean);
    return mean;
}

// The mean of series I's history as the pass found it. After a run, column 1 may hold an
// event that detection put in front of the series, not the series.
double backup_mean(int32_t i) {
    double mean = 0.0;
    XMEAN(FVec<const double>(&BACKUP.X(1, i), BACKUP.NOB), BACKUP.NOB, mean);
    return mean;
}

// Writes the model of slot NSERIE under the series' name to "PWnnn.123" (single-series form)
// and reads it back into slot I of IPMODEL. SITE labels the data-set restore under POOL.
void store_model(int32_t i, const FChar<22>& name, int32_t site) {
    const std::string file = input_model_name(i);
    int32_t iu = 0;
    if (!open_pooled(iu, file)) return;
    PUTMOD(iu, name.str(), 1, DATSET.NSERIE);
    REWINDU(iu);
    if (IER == 0) GETAPW(iu, i);
    if (ITRIGGER(SW_POOL) == 1) DA2(2, site);
    FILECLOSE(iu, 0);
}

// The column of the series a baseline run models. The run starts with the series alone in
// column 1, but the events detection accepts enter in front of it, so after the run the
// series (and the forecasts the run wrote below its history) stands in the last column.
int32_t modelled_column() { return std::max(DATSET.NSERIE, 1); }

// The rows NOB+1 .. NOB+NF of the modelled series' column written to "<name>.ORP": the name,
// then one value a record, with seventeen significant digits in any units (the reader's
// "(1F25.10)" takes the exponent form; ten decimals kept 2 digits of an input in units of 1e-8).
void write_orp(const std::string& stem) {
    const std::string file = series_file_name(stem, "ORP");
    if (!plain_file_name(file)) return;
    int32_t iu = 0;
    delete_whole_name(file);
    if (!open_plain_if_possible(iu, file)) return;
    uwrite(iu, "(200A)", {stem});
    const int32_t nob = DATSET.NOB;
    const int32_t col = modelled_column();
    for (int32_t h = 1; h <= DATSET.NF; ++h) uwrite(iu, "(1E25.17)", {DATVAL.X(nob + h, col)});
    FILECLOSE(iu, 0);
}

// The type-2 input's future values from its block of "DATAYOU.123" into the rows after NOB
// of the modelled series' column. The blocks are a name record and IWNU values each (NF of them are read), as
// many blocks as the data set has inputs. True when the series' block was found and read.
bool future_values_from_file(const std::string& stem) {
    if (!file_exists("DATAYOU.123")) return false;
    int32_t iu = 0;
    const int32_t kept = IER;
    if (!open_plain_if_possible(iu, "DATAYOU.123")) return false;
    const int32_t nf = DATSET.NF;
    const int32_t col = modelled_column();
    const int32_t block = std::max(DATSET.IWNU, nf);
    bool found = false;
    for (int32_t b = 1; b <= BACKUP.NSERIE - 1 && !found; ++b) {
        FChar<200> rec;
        rec.blank();
        if (uread(iu, "(200A)", {rec}) != IO_OK) break;
        // The whole trimmed name must match, as the forecasting stage's reader of the file
        // asks: "X1" does not take the block of "X10".
        if (trim_right(rec.str().substr(0, 22)) == stem) {
            bool ok = true;
            for (int32_t h = 1; h <= nf && ok; ++h) {
                double v = 0.0;
                ok = uread_list(iu, {v}) == IO_OK && std::isfinite(v);
                if (ok) DATVAL.X(DATSET.NOB + h, col) = v;
            }
            found = ok;
            break;
        }
        bool ok = true;
        for (int32_t h = 1; h <= block && ok; ++h) ok = uread(iu, "(200A)", {rec}) == IO_OK;
        if (!ok) break;
    }
    FILECLOSE(iu, 0);
    IER = kept;
    return found;
}

// Puts the data set, names and types back from the backup, with every series' history in
// XRAW series after series.
void restore_data_set() {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    const BaselineBackup& b = BACKUP;
    d.NSERIE = b.NSERIE;
    d.ITYPE(0) = b.ITYPE(0);
    d.NOB = b.NOB;
    d.NF = b.NF;
    const int32_t rows = std::min(MAXNOB, MAXROW);
    for (int32_t k = 1; k <= b.NSERIE; ++k) {
        for (int32_t t = 1; t <= rows; ++t) v.X(t, k) = b.X(t, k);
        for (int32_t t = 1; t <= b.NOB; ++t) v.XRAW((k - 1) * b.NOB + t) = b.X(t, k);
    }
    for (int32_t k = 0; k <= b.NSERIE; ++k) {
        d.ISERNO(k) = b.ISERNO(k);
        d.ITYPE(k) = b.ITYPE(k);
    }
    for (int32_t k = 1; k <= b.NSERIE; ++k) {
        d.SERNAM(k) = b.SERNAM(k);
        SERNAM2(k) = b.SERNAM2(k);
    }
}

// The settings of one baseline run of series I (the output series when LAST).
void baseline_settings(bool last) {
    RunctlRecord& r = RUNCTL;
    r.ITFID = 1;
    r.IEST = 1;
    if (IDEBUG == 1) {
        debug_report_switches();
        r.IQUIET = 0;
    } else {
        r.IQUIET = 1;
        quiet_report_switches();
        r.IPRES2 = 0;  // the estimation detail
        r.IPRTA = 0;   // the notes
    }
    r.IPRES4 = 0;
    r.IVARCH = 0;
    r.IPCON = 0;
    r.IPCONS = 0;
    ISNUC = 0;
    r.IPRFO2 = 0;
    r.IPRFOX = 0;
    r.IAUX = 0;
    if (IENGIN == 0) {
        r.INEC = 1;
        r.ISSUF = 1;
    }
    r.ARBOUND = single(0.99f);
    r.ITREND = 0;
    r.IEARLY = 0;
    r.NLAMB = 1;
    r.DOITAFLAG = 1;
    // A baseline run is no candidate of a tournament: it runs to its final block and its
    // forecasts whatever the tournament switch says (a near-perfect fit would otherwise end
    // it without forecasts).
    r.IDEFRUN = 0;
    if (last) r.IDSUF = 0;
}

// The baseline run of series I of type TYPE (step after step as the version says). False
// when the pass ends here: the user's stop file (IER 21), or a start model that could not be
// moved aside (the copy's code).
bool baseline_run(Version version, int32_t i, int32_t type, HostVec<int16_t> MODELP) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    const FChar<22> name = BACKUP.SERNAM(i);
    const std::string stem = stem_of(name);
    const bool last = i == BACKUP.NSERIE;
    const bool old = version == Version::Old;

    failure_handled(Boundary::Start);
    d.NSERIE = 1;
    d.ITYPE(0) = 0;
    empty_first_slot();
    if (name.sub(1, 3) == "DYN" || name.sub(1, 5) == "M_DYN") d.ITYPE(i) = 1;
    d.SERNAM(1) = name;
    SERNAM2(1) = name;
    baseline_settings(last);

    // The run identifies the series' model from its data, not from a start model. The host's
    // start model goes only once its copy is whole: deleted after a failed copy it would be
    // lost for the rest of the call, which would then model the series without it.
    if (file_exists("STARTMOD.123")) {
        FILECOPY("STARTMOD.123", "STARTMOD.DPR");
        if (IER != 0) return false;
        FILEDEL("STARTMOD.123");
    }
    const int32_t interm = r.INTERM;
    r.INTERM = 0;
    TSAYRES.GLSFLAG = 0;
    d.NOB = BACKUP.NOB;
    const int32_t nob = d.NOB;

    bool forecast = false;  // the run made forecasts of this series
    const int32_t flat = baseline::flat_steps(&DATVAL.X(1, 1), nob);
    if (static_cast<float>(flat) > 0.5f * static_cast<float>(nob) || nob < MIN_OBSERVATIONS) {
        mean_model(d.NSERIE, series_mean());
        report(" " + std::string(name.str()));
    } else {
        double mean = 0.0, ss = 0.0, var = 0.0;
        SUMSQ(FVec<const double>(&DATVAL.X(1, 1), nob), 1, nob, nob, mean, ss, var);
        failure_handled(Boundary::Fallback);
        // The bound is that of data near 100, carried to the series' scale.
        const double units = history_scale(1, nob) / 100.0;
        if (var > HUGE_VARIANCE * units * units) {
            r.IPULSE = 0;
            r.IDSUF = 0;
        }
        banner(name);
        report(old ? " IN DOITA " : " IN DOITB ");
        uwrite_list(RPTPAGE.IREPU, {i, type, BACKUP.NSERIE});
        report(name.str());
        delete_whole_name(series_file_name(stem, "ORP"));
        delete_whole_name(series_file_name(stem, "QUE"));
        BASEFILES.note(stem);  // the end of the call removes the files if the series is dropped
        if (old && SIMSET.simulated() && MODE == 0)
            uwrite(0, "(200A)", {"* IN DOITA NOW MODELLING " + stem});

        if (old && (d.ISNU != 0 || d.IWNU != 0)) r.IFORE = 0;
        int32_t iu47 = 0;
        int32_t iu46 = 0;
        if (!open_plain_if_possible(iu47, "FORT.47")) iu47 = 0;
        FIOGTU(iu46);
        int32_t iu56 = 0;
        int32_t work = 0;
        int32_t kind = KIND_BASELINE;
        if (d.NF == 0) r.IFORE = 0;
        const int32_t stages = NFSTAGE;
        if (iu47 > 0 && iu46 > 0) {
            const ForecastRunScope final_run(false);  // its forecasts go to "FORT.47"
            BJMAIN(iu46, iu47, iu56, work, kind, MODELP);
        }
        forecast = IER == 0 && NFSTAGE > stages;
        if (iu46 > 0) FILECLOSE(iu46, 0);
        if (iu47 > 0) FILECLOSE(iu47, 0);

        if (!last && d.ISNU == 0) {
            const int32_t kept = IER;
            const int32_t doitaflag = r.DOITAFLAG;
            const int32_t idefrun = r.IDEFRUN;
            const int32_t note = r.IPRTA;
            const int32_t estmod1 = r.IPRES2;
            r.DOITAFLAG = 0;
            r.IDEFRUN = 0;
            r.IPRTA = 1;
            r.IPRES2 = 1;
            print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, SITE_EQUATION);
            r.DOITAFLAG = doitaflag;
            r.IDEFRUN = idefrun;
            r.IPRTA = note;
            r.IPRES2 = estmod1;
            const std::string que = series_file_name(stem, "QUE");
            if (!stem.empty() && plain_file_name(que) && file_exists("EQUATION.TXT"))
                COPYTXT("EQUATION.TXT", 12, que, static_cast<int32_t>(que.size()));
            if (whole_name_exists(que)) report(que + " IS SAVED AND THERE");
            if (whole_name_exists(series_file_name(stem, "ORP"))) report(series_file_name(stem, "ORP") + " IS THERE");
            IER = kept;
        }
        {
            const int32_t kept = IER;
            FILEDEL("FORT.47");
            IER = kept;
        }

        const ImmodelRecord& m = IMMODEL;
        const int32_t ns = d.NSERIE;
        uwrite_list(RPTPAGE.IREPU, {ns, m.IM_NF(1, ns), m.IM_NF(2, ns)});
        uwrite_list(RPTPAGE.IREPU, {m.IM_NPF(1, ns), m.IM_NPF(2, ns)});
        uwrite_list(RPTPAGE.IREPU, {m.IM_LAG(1, ns), m.IM_LAG(2, ns)});
        uwrite_list(RPTPAGE.IREPU, {m.IM_PAR(1, ns), m.IM_PAR(2, ns)});
        banner(name);

        const bool vezedi_ok = BACKUP.SERNAM(1).sub(1, 6) != "VEZEDI" || (d.ISNU == 0 && d.IWNU == 0);
        if (d.NF > 0 && r.IFORE == 1 && vezedi_ok && !stem.empty()) {
            if (old || type == 0) {
                if (forecast) write_orp(stem);
            } else if (type == 2) {
                const int32_t kept = IER;
                if (future_values_from_file(stem) || forecast) write_orp(stem);
                IER = kept;
            }
        }
    }

    r.INTERM = interm;
    if (stop_file_present()) {
        IER = ERR_STOP;
        return false;
    }
    if (IER != 0) {
        // A failed run leaves the series the mean model: no differencing either, since a
        // differenced model with the level's mean as its constant would forecast the input
        // with a drift of that size.
        failure_handled(Boundary::Fallback);
        mean_model(d.NSERIE, backup_mean(i));
    }
    return true;
}

// The whole pass of either version.
void baseline_models(Version version, HostVec<int16_t> MODELP) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    RunctlRecord& r = RUNCTL;
    BaselineBackup& b = BACKUP;

    TOURNEY.ICAND = 0;
    // Only a start model this pass moved aside is put back at its end.
    FILEDEL("STARTMOD.DPR");
    b.NSERIE = d.NSERIE;
    b.NOB = d.NOB;
    b.NF = d.NF;
    const int32_t rows = std::min(MAXNOB, MAXROW);
    for (int32_t i = 1; i <= d.NSERIE; ++i) {
        if (d.ITYPE(i) != 1) {
            const std::string stem = stem_of(d.SERNAM(i));
            // An earlier call's simulated paths go too: a series whose run writes none (the
            // mean model) would otherwise hand them to the output's simulation as its own.
            if (!stem.empty())
                for (const char* ext : {"ARI", "ORP", "QUE", "FUM"}) delete_whole_name(series_file_name(stem, ext));
        }
        for (int32_t t = 1; t <= rows; ++t) b.X(t, i) = v.X(t, i);
    }
    for (int32_t k = 0; k <= d.NSERIE; ++k) {
        b.ISERNO(k) = d.ISERNO(k);
        b.ITYPE(k) = d.ITYPE(k);
    }
    for (int32_t i = 1; i <= d.NSERIE; ++i) {
        b.SERNAM(i) = d.SERNAM(i);
        b.SERNAM2(i) = SERNAM2(i);
        IPMODEL.IP_ICON(i) = 0;
        IPMODEL.IP_CONST(i) = 0.0;
    }
    SavedSettings saved{};
    save_settings(saved);
    r.MAXOUT = BASELINE_MAXOUT;

    int32_t ended = 0;  // the code of a pass broken off before its last series
    for (int32_t i = 1; i <= b.NSERIE; ++i) {
        const int32_t type = b.ITYPE(i);
        r.IFORE = 1;
        r.IINTEG = 0;
        r.IPOS = 0;
        if (interval_series_name(b.SERNAM(i))) {
            r.ISPULS = 0;
            r.ITREND = 0;
        }
        d.NOB = b.NOB;
        d.NF = b.NF;
        for (int32_t t = 1; t <= b.NOB; ++t) {
            v.XRAW(t) = b.X(t, i);
            v.X(t, 1) = b.X(t, i);
        }
        // Values beyond 1e-6 of the series' scale (series_scale) count, whatever its units.
        const double zero = b.NOB >= 1 ? 1e-6 * series_scale(FVec<const double>(&b.X(1, i), b.NOB), b.NOB) : 0.0;
        int32_t nonzero = 0;
        for (int32_t t = 1; t <= b.NOB; ++t)
            if (std::fabs(b.X(t, i)) > zero) ++nonzero;

        if (type == 1) {
            failure_handled(Boundary::Start);
            FILEDEL("FITTED.TXT");
            continue;
        }
        if (nonzero < MIN_NONZERO) {
            // Too few values to model: the series' mean is its model.
            failure_handled(Boundary::Fallback);
            const double mean = series_mean();
            IPMODEL.IP_CONST(i) = mean;
            d.NSERIE = 1;
            empty_first_slot();
            mean_model(1, mean);
            store_model(i, b.SERNAM(i), SITE_MEAN_MODEL);
            continue;
        }
        if (!baseline_run(version, i, type, MODELP)) {
            if (IER == ERR_STOP) return;  // the user's stop: nothing put back
            ended = IER;  // the start model stays; the pass ends with the copy's code
            break;
        }
        TSAYRES.GLSFLAG = 0;
        r.IEARLY = 0;
        store_model(i, b.SERNAM(i), SITE_STORED_MODEL);
        const int32_t kept = IER;
        FILEDEL("FITTED.TXT");
        IER = kept;
    }

    // What the last series left is over; a start model that could not be moved aside keeps
    // its code through the restore.
    failure_handled(Boundary::Start);
    restore_data_set();
    restore_settings(saved);
    if (ended != 0) {
        IER = ended;
        return;
    }
    if (file_exists("STARTMOD.DPR")) {
        FILECOPY("STARTMOD.DPR", "STARTMOD.123");
        if (IER == 0) FILEDEL("STARTMOD.DPR");
    }
}

}  // namespace

std::string input_model_name(int32_t m, const char* ext) {
    FChar<9> name;
    name = "PW000";
    write_internal(name.sub(3, 5), "(I3.3)", {m});
    return std::string(name.str().substr(0, 5)) + ext;
}

namespace baseline {

int32_t flat_steps(const double* x, int32_t nob) {
    if (nob < 2) return 0;
    const double tol = 1e-5 * series_scale(FVec<const double>(x, nob), nob);
    int32_t m = 0;
    for (int32_t t = 0; t + 1 < nob; ++t)
        if (std::fabs(x[t + 1]) < tol || std::fabs(x[t + 1] - x[t]) <= tol) ++m;
    return m;
}

}  // namespace baseline

void DOITA(HostVec<int16_t> MODELP) {
    Trace t("DOITA");
    baseline_models(Version::Old, MODELP);
}

void DOITB(HostVec<int16_t> MODELP) {
    Trace t("DOITB");
    baseline_models(Version::New, MODELP);
}

}  // namespace qbx
