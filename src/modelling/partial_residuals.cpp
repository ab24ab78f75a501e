// Kind 7 of the second half of the stage: the partial-residual plots. For each input of the
// final model the residuals get that input's own contribution added back and are plotted on the
// report, so that the effect of one input can be seen at a time.
#include "modelling/partial_residuals.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/line_plot.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t WEEKLY = 52;

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// The period an intervention input acts from, read from name columns 4-8; 0 when they hold
// no number.
int32_t intervention_period(const FChar<22>& name) {
    int32_t p = 0;
    if (read_internal(name.sub(4, 8), "(I5)", {p}) != IO_OK) p = 0;
    return p;
}

// Adds the effect b of intervention input NAME (b times its kind's column) to the partial
// residuals Y(1..NOB). A period outside the sample, or a letter no kind has, adds nothing.
void add_intervention(const FChar<22>& name, double b, FVec<double> y, int32_t nob, int32_t iperd) {
    const InterventionKind* kind = kind_of_name(name.str());
    const int32_t p = intervention_period(name);
    if (kind == nullptr || p < 1 || p > nob) return;
    for (int32_t t = p; t <= nob; ++t) {
        const double v = kind->value(t, p, std::max(iperd, 1));
        if (v != 0.0) y(t) += v * b;
    }
}

// Adds the contribution of regular input i, its expanded polynomial applied to its column of
// the data matrix, to Y(t) for t = L..NOB; rows before L keep the bare residual.
void add_input(int32_t i, FVec<double> y, int32_t nob) {
    const MsexoutRecord& m = MSEXOUT;
    const int32_t L = std::clamp(m.LS(i), 0, MAXTERM);
    for (int32_t t = std::max(L, 1); t <= nob; ++t) {
        double s = 0.0;
        for (int32_t j = 1; j <= L; ++j) s += m.P(j, i) * DATVAL.X(t - j + 1, i);
        y(t) += s;
    }
}

// The ten-character date text of period p: the year and "/" with the period (annual data,
// and years or periods beyond four digits, show p itself); blank for weekly data.
FChar<10> date_text(int32_t p) {
    FChar<10> text;
    text.blank();
    const DatsetRecord& d = DATSET;
    if (d.IPERD == WEEKLY) return text;
    int32_t year = 0, period = 0;
    OBSDATX(d.IYEAR0, d.IPER0, d.IPERD, p, year, period);
    if (d.IPERD != 1 && year <= 9999 && period <= 9999) {
        write_internal(text.sub(1, 4), "(BN,I4)", {year});
        write_internal(text.sub(5, 8), "(BN,I4)", {period});
        text.sub(5, 5) = "/";
    } else {
        write_internal(text.sub(4, 8), "(I5)", {p});
    }
    return text;
}

// The caption of an intervention input: its name with the date of its period from column 9,
// and the label of its kind.
void caption(const FChar<22>& name) {
    FChar<21> field;
    field = name.str();
    FChar<13> tail;
    tail = " " + std::string(date_text(intervention_period(name)).str());
    field.sub(9, 21) = tail.str();
    FChar<60> line;
    line = " PLOT OF PARTIAL RESIDUALS: ";
    line.sub(29, 49) = field.str();
    line.sub(50, 54) = kind_word(name(3));
    uwrite(RPTPAGE.IREPU, "(200A)", {line});
}

}  // namespace

void partial_residual_plots() {
    if (ITRIGGER(SW_YESPLOT) != 1) return;
    const DatsetRecord& d = DATSET;
    const int32_t nob = std::clamp(d.NOB, 0, MAXNOB);
    report_line("");
    report_line(" EVALUATING PARTIAL RESIDUALS ");
    report_line("");
    const FVec<double> y(&DATVAL.YWORK(1), MAXROW);
    for (int32_t i = 1; i <= d.NSERIE - 1; ++i) {
        for (int32_t t = 1; t <= nob; ++t) y(t) = YW(t);
        const FChar<22>& name = d.SERNAM(i);
        const bool intervention = intervention_name(name.str());
        if (intervention)
            add_intervention(name, IMMODEL.IM_PAR(1, i), y, nob, d.IPERD);
        else
            add_input(i, y, nob);
        if (intervention) caption(name);
        double ymin = 0.0, ymax = 0.0;
        int32_t unit = RPTPAGE.IREPU;
        int32_t status = 0;
        PLTLINA({.KPLOT = PLOT_PLAIN, .Y = FVec<const double>(&DATVAL.YWORK(1), nob), .LDY = MAXROW, .NPTS = nob,
                 .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&d.SERNAM(i), 1), .IUNIT = unit,
                 .LBUF = LINBUF, .ISTAT = status});
        report_line("");
    }
    for (int k = 0; k < 3; ++k) report_line("");
}

}  // namespace qbx
