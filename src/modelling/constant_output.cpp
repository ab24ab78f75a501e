// The constant model of an output series that is not worth modelling. The output stands
// alone first: the model, its mean, the forecasts and the file names are the output's even
// when the series came with inputs.
#include "modelling/constant_output.h"

#include <algorithm>
#include <string>

#include "forecast/forecast_table.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/output_stem.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/series_deletion.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/right_hand_side.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_CONSTANT = 45;  // call site of the data-file rewrite, in its trace name

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// The inputs leave the data set, the output moves to slot 1, and the data file follows, so
// that no later read of it brings the inputs back. Their future values go with them; the
// retained values are laid out per series and would be read for the wrong series, so they go
// too (the run log says so).
void output_alone() {
    DatsetRecord& d = DATSET;
    if (d.NSERIE <= 1) return;
    for (int32_t k = d.NSERIE - 1; k >= 1; --k) DEZ(k, d.SERNAM.view(), SITE_CONSTANT);
    d.ITYPE(0) = 0;
    d.ITYPE(1) = 0;
    d.IWNU = 0;
    FUTVAL.NEXTRA = 0;
    FILEDEL("DATAYOU.123");
    if (d.ISNU > 0) {
        d.ISNU = 0;
        FILEDEL("DATARET.123");
        log_line(" CONSTANT OUTPUT: THE INPUT SERIES AND THE RETAINED VALUES ARE DROPPED");
    } else {
        log_line(" CONSTANT OUTPUT: THE INPUT SERIES ARE DROPPED");
    }
    if (d.NOB > 0) MAKD(SITE_CONSTANT);
}

// The per-series file of the output: its name cut to LCURNM characters and EXT.
std::string series_file(std::string_view ext) {
    const DatsetRecord& d = DATSET;
    const int32_t L = std::clamp(d.LCURNM, 0, 22);
    return series_file_name(d.SERNAM(d.NSERIE).str().substr(0, static_cast<std::size_t>(L)), ext);
}

// The forecast rows and both limits of the NF periods at VALUE.
void constant_rows(double value, FArray<double, MAXNF>& lower, FArray<double, MAXNF>& upper) {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k <= d.NF; ++k) {
        lower(k) = value;
        upper(k) = value;
        if (d.NOB + k >= 1 && d.NOB + k <= MAXROW) DATVAL.X(d.NOB + k, d.NSERIE) = value;
    }
}

// "QB50PRO.123" written with the forecast rows and limits; false when it cannot be opened.
bool write_forecast_file(const FArray<double, MAXNF>& lower, const FArray<double, MAXNF>& upper) {
    const DatsetRecord& d = DATSET;
    int32_t iu = 0;
    if (!open_keeping_error(iu, "QB50PRO.123")) return false;
    WRF(1, FVec<const double>(&lower(1), MAXNF), FVec<const double>(&upper(1), MAXNF), iu, d.NF, 0,
        d.SERNAM(d.NSERIE), wrf_site::CONSTANT_OUTPUT);
    FCTABLE.FINAL = true;  // the table went to the forecast file opened here
    FILECLOSE(iu, 0);
    return true;
}

void copy_forecast_file() {
    const std::string pro = series_file("PRO");
    COPYTXT("QB50PRO.123", 11, pro, static_cast<int32_t>(pro.size()));
}

// A line of the report: on the report unit when it is open, else the report file opened for
// it and closed again.
struct ReportNote {
    bool opened = false;
    ReportNote() {
        if (!io_connected(RPTPAGE.IREPU)) {
            KVPOPEN(RPTPAGE.IREPU, RPTPAGE.RPTFILE.trim());
            opened = io_connected(RPTPAGE.IREPU);
        }
    }
    ~ReportNote() {
        if (opened) KVPCLOSE(RPTPAGE.IREPU, 0);
    }
    bool usable() const { return io_connected(RPTPAGE.IREPU); }
};

// The start of the data as imported: the current start moved back over the observations
// dropped since.
void import_start(int32_t back, int32_t& year, int32_t& period) {
    const DatsetRecord& d = DATSET;
    if (d.IPERD <= 1) {
        year = d.IYEAR0 - back;
        period = d.IPER0;
        return;
    }
    const int64_t index = static_cast<int64_t>(d.IYEAR0) * d.IPERD + (d.IPER0 - 1) - back;
    year = static_cast<int32_t>(index / d.IPERD);
    period = static_cast<int32_t>(index % d.IPERD) + 1;
}

// "QBEXLITE.QBL", the lite model of the constant model.
void write_lite_model() {
    const DatsetRecord& d = DATSET;
    const int32_t saved = std::max(d.NOBIMP, d.NOB);
    int32_t y0 = 0, p0 = 0;
    import_start(saved - d.NOB, y0, p0);
    int32_t ylast = 0, plast = 0;
    OBSDATEA(saved, ylast, plast, d.IPERD, y0, p0);

    int32_t iu = 0;
    if (!open_keeping_error(iu, "QBEXLITE.QBL")) return;
    FChar<251>& line = RPTPAGE.LINE;
    line.blank();
    write_internal(line.sub(7, 10), "(I4)", {ylast});
    line.sub(11, 11) = "/";
    write_internal(line.sub(12, 15), "(I4)", {plast});
    write_internal(line.sub(17, 20), "(I4)", {saved});
    write_internal(line.sub(21, 24), "(I4)", {d.NF});
    write_internal(line.sub(25, 28), "(I4)", {d.IPERD});
    write_internal(line.sub(29, 32), "(I4)", {y0});
    write_internal(line.sub(33, 36), "(I4)", {p0});
    write_internal(line.sub(37, 40), "(I4)", {int32_t{0}});
    write_internal(line.sub(41, 50), "(1F10.3)", {1.0});
    uwrite(iu, "(200A)", {std::string_view(line.str()).substr(0, 80)});
    uwrite(iu, "(200A)", {d.SERNAM(d.NSERIE).str()});
    uwrite(iu, "(BN,I4)", {int32_t{1}});
    uwrite(iu, "(200A)", {std::string_view("   0             0.0000000000  ")});
    uwrite(iu, "(200A)", {std::string_view("*****BASELINE****              ")});
    // The baseline in its 25 columns as the fixed field holds it, else in its exact text: the
    // scorer reads the constant back in any units (a mean of 5e-5 is not 0.000).
    const std::string baseline = exact_real_text(IMMODEL.CONVAL, 25, "(F25.3)") + exact_real_text(0.0, 25, "(F25.3)");
    for (int32_t k = 1; k <= d.NF; ++k) uwrite(iu, "(200A)", {baseline});
    FILECLOSE(iu, 0);
}

}  // namespace

void CONST(int32_t CODE) {
    Trace t("CONS", 5, 7, "(I3)", {CODE});
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;

    d.NF = std::clamp<int32_t>(HOSTARGS.dataprop().get(8), 0, MAXNF);
    output_alone();
    d.LCURNM = lentrm(d.SERNAM(d.NSERIE).str(), 22);
    int32_t iz = 0;
    if (open_plain_if_possible(iz, "CONSTANT.ZZZ")) {
        uwrite_list(iz, {CODE});
        FILECLOSE(iz, 0);
    }

    // The mean is what every constant of this model is: the forecasts, the limits, the lite
    // model and the model file agree on it.
    double mean = 0.0;
    if (d.NOB > 0) {
        double ss = 0.0, var = 0.0;
        SUMSQ(FVec<const double>(&DATVAL.XRAW(static_cast<long>(d.NSERIE - 1) * d.NOB + 1), d.NOB), 0, d.NOB,
              d.NOB, mean, ss, var);
        XMEAN(FVec<const double>(&DATVAL.X(1, d.NSERIE), d.NOB), d.NOB, mean);
    }
    m.ICONST = 1;
    m.CONVAL = mean;
    if (d.NOB > 0) {
        const double one = 1.0;
        const int32_t len = 1;
        if (PRTRST(1, FVec<const double>(&one, 1), 1, FVec<const double>(&one, 1), FVec<const int32_t>(&len, 1), 1,
                   m.CONVAL))
            name_output_files(1);
    }

    FArray<double, MAXNF> lower{}, upper{};
    if (d.NOB <= 0) {
        // An output without observations: zero forecasts, the forecast copy made from them.
        m.CONVAL = 0.0;
        constant_rows(0.0, lower, upper);
        if (write_forecast_file(lower, upper)) copy_forecast_file();
        d.NOB = std::clamp(d.NOBIMP, 0, MAXNOB);
        RPTPAGE.RPTFILE = "DETAILS.HTM";
        {
            ReportNote report;
            if (report.usable()) uwrite(RPTPAGE.IREPU, "(200A)", {" SERIES IS NOT STOCHASTIC (Z)"});
        }
        constant_rows(0.0, lower, upper);
        write_forecast_file(lower, upper);
        for (int32_t t = 1; t <= d.NOB; ++t) YW(t) = DATVAL.XRAW(t);
    } else {
        {
            ReportNote report;
            if (report.usable()) uwrite(RPTPAGE.IREPU, "(200A)", {" SERIES IS NOT STOCHASTIC (B)"});
            constant_rows(m.CONVAL, lower, upper);
            write_forecast_file(lower, upper);
            int32_t exists = 0;
            FILEXIST("QB50PRO.123", exists);
            if (report.usable()) uwrite_list(RPTPAGE.IREPU, {exists});
        }
        RUNCTL.IEST = 0;
    }

    if (MODE >= 4 && d.CURNAM.str().substr(0, 2) != "__" && (file_exists("PLRUN.EXE") || file_exists("QBEXDN.EXE")))
        copy_forecast_file();

    m.CONVAL = 0.0;
    if (d.NOB > 0) XMEAN(FVec<const double>(&DATVAL.X(1, d.NSERIE), d.NOB), d.NOB, m.CONVAL);
    write_lite_model();

    m.ICONST = 1;
    m.IM_NF(1, 1) = 0;
    m.IM_NF(2, 1) = 0;
    m.IM_ND(1) = 0;
    int32_t iu = 0;
    const std::string mod = series_file("MOD");
    if (open_keeping_error(iu, mod)) {
        FChar<22> name;
        name = d.SERNAM(d.NSERIE).trim();
        PUTMOD(iu, name.str(), 1, d.NSERIE);
        FILECLOSE(iu, 0);
    }
    if (ITRIGGER(SW_SAVELITE) == 1 && ITRIGGER(SW_POOL) != 1) {
        const std::string qbl = series_file("QBL");
        COPYTXT("QBEXLITE.QBL", 12, qbl, static_cast<int32_t>(qbl.size()));
    }
}

}  // namespace qbx
