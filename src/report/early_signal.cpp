#include "report/early_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/distributions.h"
#include "foundation/appended_table.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/fitted_values.h"
#include "runtime/fchar.h"
#include "runtime/csv_text.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view TXT_FILE = "EARLYSIG.TXT";
constexpr std::string_view CSV_FILE = "EARLYSIG.CSV";
constexpr int32_t TXT_WIDTH = 200;
constexpr int32_t CSV_WIDTH = 100;
constexpr int32_t MAX_TXT_LINES = 10000;  // lines of an earlier "EARLYSIG.TXT" looked at
constexpr int32_t FIRST_EXPLANATION_ROW = 181;
constexpr int32_t LAST_EXPLANATION_ROW = 192;
// A probability that cannot be formed: no standard error or no degrees of freedom.
constexpr double NO_PROBABILITY = 9999.990234375;

constexpr std::string_view TXT_HEAD = "    ITEM         TIME  TIME   R2  FORE  ";
constexpr std::string_view TXT_HEAD_NEW_2 = "    NOB  REG   ERR TR  #        ACF(1)";
constexpr std::string_view TXT_HEAD_NEW_3 = " AUTOID   VAR CHANGE    SOURCE FILE ";
constexpr std::string_view TXT_HEAD_OLD_2 = "    NOB  REG   ERR t   #  WARN  ACF(1) TREND  # COEFF  ACF(1)";
constexpr std::string_view TXT_HEAD_OLD_3 = " AUTO   VAR CHANGE     DISK FILE NAME ";
constexpr std::string_view CSV_HEAD =
    "ITEM          , NOB, PROB,      ACTUAL,    EXPECTED, % REG DIFF ,   % SEAS DIF  ,         ";
constexpr int32_t CSV_COMMAS[] = {15, 20, 26, 39, 52, 65, 81};

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

void append(std::string_view name, std::string_view record) {
    if (!APPENDREC(name, record)) io_note_unwritten(name);
}

// What the model says about the interventions: the counts by kind and a pulse on the last
// observation, with its effect and tail probability.
struct Interventions {
    int32_t np = 0, nl = 0, ns = 0, nt = 0;
    bool last_pulse = false;
    double effect = 0.0;
    double probability = 0.0;
};

Interventions count_interventions() {
    const DatsetRecord& D = DATSET;
    Interventions iv;
    for (int32_t k = 1; k <= D.NSERIE - 1; ++k) {
        const FChar<22>& name = D.SERNAM(k);
        const InterventionKind* kind = kind_of_name(name.str());
        if (kind == nullptr) continue;
        switch (kind->number) {
            case KIND_PULSE: ++iv.np; break;
            case KIND_LEVEL: ++iv.nl; break;
            case KIND_SEASONAL: ++iv.ns; break;
            case KIND_TREND: ++iv.nt; break;
        }
        int32_t n = 0;
        if (kind->number != KIND_PULSE || read_internal(name.sub(4, 8), "(I5)", {n}) != IO_OK || n != D.NOB) continue;
        iv.last_pulse = true;
        iv.effect = IMMODEL.IM_PAR(1, k);
        const double se = IMMODEL.IM_SE(1, k);
        const int32_t df = D.NOB - RSQOUT.NPMOD;
        // The pulse's standard error is in the output's units (input_coefficient_units):
        // the floor of 1e-11 for data near 100 goes with them.
        if (std::fabs(se) <= 1e-11 * input_coefficient_units(k) || df < 1) {
            iv.probability = NO_PROBABILITY;
        } else {
            const double t = iv.effect / se;
            iv.probability = FPROBU(t * t, 1.0, df);
        }
    }
    return iv;
}

// The point forecasts the host received: the first NF values of FORECASTS, or the first 200
// when the three blocks of NF periods do not fit its 600 places.
double forecast_total(const HostArgsRecord& A) {
    const int32_t nf = DATSET.NF;
    const int32_t n = 3 * nf <= QBX_FORECASTS_LEN ? nf : QBX_FORECASTS_LEN / 3;
    const HostVec<double> f = A.forecasts();
    double s = 0.0;
    for (int32_t i = 1; i <= n; ++i) s += f.get(i);
    return s;
}

// The running seconds and forecast total of the last line of an earlier "EARLYSIG.TXT" (0
// when it has no line); the file is deleted. Lines whose totals cannot be read are passed over
// (the run log says so).
void read_totals(int32_t& ct, double& cf) {
    ct = 0;
    cf = 0.0;
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, TXT_FILE)) return;
    static std::string rec;  // reused: one record at a time, no allocation per line
    bool unreadable = false;
    if (io_read_record(iu, rec) == IO_OK) {
        for (int32_t i = 1; i <= MAX_TXT_LINES && io_read_record(iu, rec) == IO_OK; ++i) {
            rec.resize(TXT_WIDTH, ' ');
            int32_t c = 0;
            double f = 0.0;
            if (read_internal(std::string_view(rec).substr(20, 6), "(25I6)", {c}) != IO_OK ||
                read_internal(std::string_view(rec).substr(163, 12), "(25D12.4)", {f}) != IO_OK) {
                unreadable = true;
                continue;
            }
            ct = c;
            cf = f;
        }
    }
    FILECLOSE(iu, 1);
    if (unreadable) log_line(" EARLYSIG.TXT: A LINE WITHOUT READABLE TOTALS WAS PASSED OVER");
}

// The first 22 characters of the run title in "CURRENT.INP", "NOFILE" without that file.
void put_title(FSub field) {
    if (!file_exists("CURRENT.INP")) {
        field = "NOFILE";
        return;
    }
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, "CURRENT.INP")) return;
    static std::string rec;
    if (io_read_record(iu, rec) == IO_OK) field = std::string_view(rec).substr(0, 22);
    FILECLOSE(iu, 0);
}

void write_txt(const HostArgsRecord& A, const Interventions& iv) {
    const DatsetRecord& D = DATSET;
    const bool existed = table_started(TXT_FILE);
    int32_t ct = 0;
    double cf = 0.0;
    if (existed) read_totals(ct, cf);

    FChar<TXT_WIDTH> h;
    h.blank();
    h.sub(1, 40) = TXT_HEAD;
    if (existed) {
        h.sub(41, 80) = TXT_HEAD_OLD_2.substr(0, 40);
        h.sub(81, 80 + TXT_HEAD_OLD_3.size()) = TXT_HEAD_OLD_3;
    } else {
        h.sub(41, 40 + TXT_HEAD_NEW_2.size()) = TXT_HEAD_NEW_2;
        h.sub(81, 80 + TXT_HEAD_NEW_3.size()) = TXT_HEAD_NEW_3;
    }
    FILEDEL(TXT_FILE);
    append(TXT_FILE, h.str());

    FChar<TXT_WIDTH> l;
    l.blank();
    l.sub(1, 14) = D.SERNAM(D.NSERIE).sub(1, 14);
    write_internal(l.sub(15, 20), "(25I6)", {IELAPS});
    ct += IELAPS;
    write_internal(l.sub(21, 26), "(25I6)", {ct});
    const double s = forecast_total(A);
    cf += s;
    write_internal(l.sub(33, 42), "(1G10.3)", {s});
    if (RUNCTL.INTERM == 0) {
        write_internal(l.sub(27, 32), "(F6.2)", {RSQOUT.R});
        write_internal(l.sub(44, 47), "(BN,I4)", {D.NOB});
        write_internal(l.sub(49, 52), "(BN,I4)", {CHOWRES.IBREAK});
        write_internal(l.sub(54, 57), "(BN,I4)", {IER});
        write_internal(l.sub(59, 60), "(I2)", {iv.nt});
        write_internal(l.sub(62, 64), "(I3)", {iv.np + iv.nl + iv.ns + iv.nt});
        write_internal(l.sub(73, 77), "(F5.3)", {DCSTATE.R1RES});
        write_internal(l.sub(80, 81), "(I2)", {ENTRY.itfid_at_run_start});
        const bool transformed = takes_power(IMMODEL.IM_PWR(D.NSERIE, 1));
        write_internal(l.sub(90, 91), "(I2)", {transformed ? 2 : TSAYRES.GLSFLAG});
    }
    put_title(l.sub(106, 127));
    // The last value in the output's units: a number in every unit (read back is only the
    // totals' columns).
    if (D.NOB >= 1) l.sub(129, 153) = table_real_text(DATVAL.X(D.NOB, D.NSERIE), 25, "(1F25.10)");
    write_internal(l.sub(164, 175), "(25D12.4)", {cf});
    append(TXT_FILE, l.str());
}

// A value of the early-warning line in its 12 columns: whole numbers with the integer
// setting (for a last pulse), "(G12.3)" for values F12.3 cannot hold, F12.3 otherwise where
// it shows the value's leading digits and an exponent form of the same width where it does
// not (a value in small units is no 0.000).
void put_value(FSub field, double v, bool whole) {
    if (whole && std::fabs(v) + 0.5 < 2147483647.0) {
        write_internal(field, "(I12)", {INT(v + 0.5)});
        return;
    }
    if (v >= 1e8 || v <= -1e7)
        write_internal(field, "(G12.3)", {v});
    else
        field = separated_real_text(v, 12, "(F12.3)");
}

void write_csv(const Interventions& iv) {
    const DatsetRecord& D = DATSET;
    // The records of this call go to the file in one append: a new file's explanation and
    // heading, then the line.
    static std::string records;
    records.clear();
    const auto add = [](std::string_view record) {
        records.append(record);
        records.push_back('\n');
    };
    if (!table_started(CSV_FILE)) {
        FChar<CSV_WIDTH> h;
        for (int32_t row = FIRST_EXPLANATION_ROW; row <= LAST_EXPLANATION_ROW; ++row) {
            h.blank();
            h.sub(CSV_WIDTH - RPTTPL_WIDTH + 1, CSV_WIDTH) = RPTTPL(row).str();
            add(h.str());
        }
        h.blank();
        add(h.str());
        h = CSV_HEAD;
        add(h.str());
    }

    FChar<CSV_WIDTH> l;
    l.blank();
    l.sub(1, 14) = csv_plain_field(D.SERNAM(D.NSERIE).sub(1, 14), 14);
    const int32_t nob = D.NOB, ns = D.NSERIE;
    const double actual = nob >= 1 ? DATVAL.XRAW(nob * ns) : 0.0;
    if (iv.last_pulse) {
        write_internal(l.sub(16, 19), "(BN,I4)", {nob});
        write_internal(l.sub(21, 25), "(F5.3)", {iv.probability});
        const bool whole = RUNCTL.IINTEG == 1;
        put_value(l.sub(27, 38), actual, whole);
        put_value(l.sub(40, 51), actual - iv.effect, whole);
    } else {
        write_internal(l.sub(16, 19), "(BN,I4)", {nob + std::max(CHOWRES.IBREAK, 1) - 1});
        put_value(l.sub(27, 38), actual, false);
        // The expected value is the fitted value at the last observation, as the fitted-values
        // table gives it: the actual less the model's residual, taken back through the output's
        // power when it has one. The output's column of X cannot stand for the actual here: once
        // the fit table is written it holds the fitted values.
        double e = nob >= 1 ? YW(nob) : 0.0;
        if (nob >= 1) put_value(l.sub(40, 51), fitted_on_own_scale(actual, e), false);
    }
    for (int32_t c : CSV_COMMAS) l(c) = ',';
    records.append(l.str());
    append(CSV_FILE, records);
}

}  // namespace

void PRTESIG(HostArgsRecord& A) {
    const DatsetRecord& D = DATSET;
    if (RUNCTL.INTERM == 1 || (D.NSERIE >= 1 && interval_series_name(D.SERNAM(1))) || on(SW_MUTE) ||
        on(SW_NOAUX) || on(SW_NOCSV) || on(SW_AGG))
        return;
    if (D.NSERIE < 1) return;
    const Interventions iv = count_interventions();
    if (MODE == 2 || MODE == 3) return;
    write_txt(A, iv);
    write_csv(iv);
}

}  // namespace qbx
