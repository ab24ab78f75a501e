// The results step's text files: the echo "PARAMOUT.TXT" of the output arguments and the
// history-and-forecast file "HISTFORE.TXT". Both echo what the host receives, so every value
// is read back through the capacity-checked views of the host's arguments (or, for the
// forecasts of HISTFORE, from the step's own copy of every forecast period); neither file
// changes a value the host receives. Every record is written through the format engine with
// the step's fixed descriptors, and the loops over values allocate nothing per record.
#include "run/result_echoes.h"

#include <initializer_list>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_PARAMOUT = 98;
constexpr int32_t UNIT_HISTFORE = 99;

int32_t modelp(const HostArgsRecord& A, long i) { return A.modelp().get(i); }
int32_t dataprop(const HostArgsRecord& A, long i) { return A.dataprop().get(i); }

// Limits a host count to the entries its argument holds, so that no echo loop runs past it.
long within(long n, long capacity) { return n < 0 ? 0 : (n > capacity ? capacity : n); }

void text(std::string_view t) { uwrite(UNIT_PARAMOUT, "(200A)", {t}); }
void separator() { uwrite(UNIT_PARAMOUT, "(/)", {}); }

// A count record: TEMPLATE padded with blanks to 45 characters, the value written "(BN,I4)"
// into columns FIRST .. FIRST + 3 and a blank after it; WIDE records take the value "(I10)" in
// columns 41-50 instead and are 50 characters long.
void count_record(std::string_view templ, int32_t first, int32_t value, bool wide = false) {
    FChar<50> rec;
    rec = templ;
    if (wide) {
        write_internal(rec.sub(41, 50), "(I10)", {value});
        uwrite(UNIT_PARAMOUT, "(200A)", {rec.sub(1, 50)});
        return;
    }
    write_internal(rec.sub(first, first + 3), "(BN,I4)", {value});
    rec.sub(first + 4, first + 4) = " ";
    uwrite(UNIT_PARAMOUT, "(200A)", {rec.sub(1, 45)});
}

void open_file(int32_t code) {
    KVPOPEN(UNIT_PARAMOUT, "PARAMOUT.TXT");
    text(" JUST IN PARAMOUT ");
    uwrite_list(UNIT_PARAMOUT, {code});
}

void entering_counts(const HostArgsRecord& A, int32_t series) {
    FChar<47> demand;
    demand = " INTERMITTENT DEMAND IS ***NOT*** IN EFFECT ";
    if (ISPFORE == 1) demand.sub(28, 34) = "IN***  ";
    text(demand.str());
    static constexpr std::string_view kTemplates[5] = {
        " NUMBER OF ENTERING  SERIES = XXXXX ACTUAL   ", " NUMBER OF ENTERING  NOB    = XXXXX ACTUAL   ",
        " NUMBER OF ENTERING  IWNU   = XXXXX FUTURE   ", " NUMBER OF ENTERING  ISNU   = XXXXX RETAINED ",
        " NUMBER OF ENTERING  NF     = XXXXX FORECASTS"};
    const int32_t values[5] = {series, dataprop(A, 5), dataprop(A, 6), dataprop(A, 7), dataprop(A, 8)};
    for (int k = 0; k < 5; ++k) count_record(kTemplates[k], 31, values[k]);
    separator();
}

void properties(const HostArgsRecord& A) {
    int32_t kind = 2;
    DATESTMP(kind);
    separator();
    uwrite(UNIT_PARAMOUT, "(200A)", {"[          MODEL PROPERTIES 1-9]  ", DTSTAMP});
    separator();
    for (int32_t i = 1; i <= 9; ++i) uwrite_list(UNIT_PARAMOUT, {i, modelp(A, i)});
    separator();
    text("[           DATA PROPERTIES 1-5]");
    for (int32_t i = 1; i <= 5; ++i) uwrite_list(UNIT_PARAMOUT, {i, dataprop(A, i)});
    const long n = within(dataprop(A, 1), QBX_MAX_SERIES);
    separator();
    text("[          DATA NAMES        ]");
    for (long k = 1; k <= n; ++k) text(A.name(k).str());
    separator();
    text("[          DATA TYPE         ]");
    for (long k = 1; k <= n; ++k) uwrite_list(UNIT_PARAMOUT, {static_cast<int32_t>(k), A.datatype().get(k)});
    separator();
}

// Records FIRST .. FIRST + N - 1 of MODLINES (96 characters each), 60 characters of each.
void model_records(const HostArgsRecord& A, long first, long n) {
    for (long j = first; j < first + n; ++j)
        uwrite(UNIT_PARAMOUT, "(200A)", {A.modline(QBX_MODLINES_OUT_REC, j).sub(1, MODEL_LINE_LEN).str()});
}

void model_lines(const HostArgsRecord& A, bool leave_out_model) {
    const long m2 = modelp(A, 2), m9 = modelp(A, 9), m3 = within(modelp(A, 3), QBX_EQULINES_MAX);
    separator();
    text("[         INTERMITTENT OFF]");
    separator();
    text("[         PASS2MOD MODEL]");
    if (m2 > 0 && !leave_out_model) {
        uwrite_list(UNIT_PARAMOUT, {static_cast<int32_t>(m2)});
        model_records(A, 1, m2);
    }
    separator();
    text("[         LITE      MODEL]");
    if (m9 > 0) {
        uwrite_list(UNIT_PARAMOUT, {static_cast<int32_t>(m9)});
        model_records(A, m2 > 0 ? m2 + 1 : 1, m9);
    }
    separator();
    text("[         FINALEQUATION]");
    if (m3 > 0) {
        uwrite_list(UNIT_PARAMOUT, {static_cast<int32_t>(m3)});
        for (long j = 1; j <= m3; ++j) text(A.equline(j).str());
    }
}

// One row of the fit table: the period (I5), then each value in twenty columns (F20.6, or
// exponent form where that shows under three significant digits or overflows).
void fit_row(long t, std::initializer_list<double> values) {
    FChar<65> line;
    line.blank();
    write_internal(line.sub(1, 5), "(I5)", {static_cast<int32_t>(t)});
    int32_t first = 6;
    for (double v : values) {
        line.sub(first, first + 19) = table_real_text(v, 20, "(F20.6)");
        first += 20;
    }
    uwrite(UNIT_PARAMOUT, "(200A)", {line.sub(1, first - 1)});
}

void fit_table(const HostArgsRecord& A) {
    const HostVec<double> F = A.fit(), R = A.residuals(), ADJ = A.adjusted();
    const long n = within(modelp(A, 5), QBX_FIT_LEN);
    separator();
    if (modelp(A, 7) == 0) {
        text("[        FIT RESIDUALS ]");
        if (ISPFORE != 0) return;
        for (long t = 1; t <= n; ++t)
            fit_row(t, {F.get(t), R.get(t)});
        return;
    }
    separator();
    text("[        FIT RESIDUALS ADJUSTED]");
    const long nob = DATSET.NOB < n ? DATSET.NOB : n;
    for (long t = 1; t <= nob; ++t)
        fit_row(t, {F.get(t), R.get(t), ADJ.get(t)});
    for (long t = (nob > 0 ? nob : 0) + 1; t <= n; ++t)
        fit_row(t, {F.get(t), R.get(t)});
}

void forecasts(const HostArgsRecord& A) {
    const HostVec<double> F = A.forecasts();
    separator();
    text("[          FORECASTS ]");
    const long n = within(modelp(A, 8), QBX_FORECASTS_LEN);
    for (long i = 1; i <= n; ++i) uwrite_list(UNIT_PARAMOUT, {static_cast<int32_t>(i), F.get(i)});
}

void statistics(const HostArgsRecord& A) {
    const HostVec<double> S = A.statistics();
    separator();
    text("[          STATISTICS ]");
    separator();
    for (int32_t i = 1; i <= QBX_STATISTICS_LEN; ++i) uwrite_list(UNIT_PARAMOUT, {i, S.get(i)});
}

void definitions(const HostArgsRecord& A) {
    separator();
    text(" DEFINITION OF RETURNING MODELP PROPERIES");
    count_record(" NUMBER OF FORECASTS", 41, modelp(A, 1));
    count_record(" NUMBER OF ENTRIES IN MODEL PASS2MOD.123", 41, modelp(A, 2));
    count_record(" NUMBER OF ENTRIES IN FINALEQUATION", 41, modelp(A, 3));
    count_record(" NUMBER OF ENTRIES FIT", 41, modelp(A, 5), true);
    count_record(" NUMBER OF ENTRIES RESIDUALS", 41, modelp(A, 6), true);
    count_record(" NUMBER OF ENTRIES ADJUSTED", 41, modelp(A, 7), true);
    count_record(" TOTAL NUMBER OF FORECASTS 3*NF", 41, modelp(A, 8));
    separator();
    count_record(" NUMBER OF ENTRIES IN MODEL FLY.MOD", 41, modelp(A, 9));
    const long lines = (modelp(A, 2) > 0 ? modelp(A, 2) : 0) + (modelp(A, 9) > 0 ? modelp(A, 9) : 0);
    model_records(A, 1, lines);
}

void short_echo(const HostArgsRecord& A) {
    text(" THESE ARE THE MODELP PROPERTIES ");
    for (int32_t i = 1; i <= 9; ++i) uwrite_list(UNIT_PARAMOUT, {modelp(A, i)});
    text(" THESE ARE THE DATA PROPERTIES ");
    for (int32_t i = 1; i <= 6; ++i) uwrite_list(UNIT_PARAMOUT, {dataprop(A, i)});
}

void interventions(const HostArgsRecord& A) {
    const HostVec<double> XI = A.xinterv();
    count_record(" NUMBER OF ENTRIES VARIABLES IN XINTERV      ", 41, modelp(A, 4));
    separator();
    text("[  XINTERV  ]");
    const long n = within(modelp(A, 4), QBX_XINTERV_LEN);
    if (n <= 0) return;
    uwrite_list(UNIT_PARAMOUT, {static_cast<int32_t>(n)});
    for (long i = 1; i <= n; ++i) uwrite_list(UNIT_PARAMOUT, {XI.get(i)});
}

}  // namespace

void PARAMOUT(ParamoutPart part, const HostArgsRecord& A, int32_t V1) {
    if (part == ParamoutPart::Open) {
        open_file(V1);
        return;
    }
    if (!io_connected(UNIT_PARAMOUT)) return;
    switch (part) {
        case ParamoutPart::Open:
            break;
        case ParamoutPart::Counts:
            entering_counts(A, V1);
            break;
        case ParamoutPart::Separator:
            separator();
            break;
        case ParamoutPart::Properties:
            properties(A);
            break;
        case ParamoutPart::ModelLines:
            model_lines(A, V1 == 1);
            break;
        case ParamoutPart::FitTable:
            fit_table(A);
            break;
        case ParamoutPart::IntermittentOn:
            separator();
            text("[         INTERMITTENT ON]");
            separator();
            break;
        case ParamoutPart::Forecasts:
            forecasts(A);
            break;
        case ParamoutPart::Statistics:
            statistics(A);
            break;
        case ParamoutPart::Definitions:
            definitions(A);
            break;
        case ParamoutPart::ShortEcho:
            short_echo(A);
            break;
        case ParamoutPart::Interventions:
            interventions(A);
            break;
        case ParamoutPart::MuteSwitch:
            text(" LOOK AT ITRIGGER(15) ");
            uwrite_list(UNIT_PARAMOUT, {ITRIGGER(SW_MUTE)});
            break;
        case ParamoutPart::Close:
            KVPCLOSE(UNIT_PARAMOUT, V1 == 1 ? 1 : 0);
            break;
    }
}

void HISTFORE(const HostArgsRecord& A, FVec<const double> POINT, int32_t NF) {
    (void)A;  // the start and the history come from the data set, as the step returned them
    const DatsetRecord& D = DATSET;
    // Written afresh: a call with no row to write leaves an empty file, never an old one.
    FILEDEL("HISTFORE.TXT");
    KVPOPEN(UNIT_HISTFORE, "HISTFORE.TXT");
    if (!io_connected(UNIT_HISTFORE)) return;
    const bool have_series = D.NSERIE >= 1 && D.NSERIE <= MAXSER && D.NOB >= 0 && D.NOB <= MAXNOB;
    if (!have_series) {
        KVPCLOSE(UNIT_HISTFORE, 0);
        return;
    }
    const int32_t nob = D.NOB;
    const int32_t nf = NF < 0 ? 0 : (NF > POINT.size() ? static_cast<int32_t>(POINT.size()) : NF);
    const bool rolling = ITRIGGER(SW_ROLLING) == 1;
    const int32_t L = D.LCURNM < 0 ? 0 : (D.LCURNM > QBX_NAME_LEN ? QBX_NAME_LEN : D.LCURNM);
    const std::string_view name = D.SERNAM(D.NSERIE).str().substr(0, static_cast<std::size_t>(L));
    // The history in file order, as the results step returns it in the output's block.
    const long base = static_cast<long>(D.NSERIE - 1) * nob;
    // Row i is observation i of the returned data. The results step has already moved the
    // start to the break's observation, and dropping leading zeros moved it past them, so the
    // periodic dates (annual ones too) count from the start as it stands; the day serial
    // before observation 1 is moved by neither, so the dropped count and the break are added.
    const int32_t first_day = IDAY0 + NDROPD + (CHOWRES.IBREAK > 1 ? CHOWRES.IBREAK - 1 : 0);
    FChar<50> line;
    for (int32_t i = 1; i <= nob + nf; ++i) {
        line.blank();
        int32_t y = 0, p = 0;
        OBSDATEA(i, y, p, D.IPERD, D.IYEAR0, D.IPER0);
        if (p != 0)
            write_internal(line.sub(1, 8), "(I4,1A1,I3)", {y, "/", p});
        else
            write_internal(line.sub(1, 5), "(I4,1A1)", {y, " "});
        if (IDAY0 >= 0) {
            int32_t m = 0, d = 0, yr = 0;
            DAYTODAT(first_day + i, m, d, yr);
            write_internal(line.sub(1, 8), "(I2.2,1A1,I2.2,1A1,I2.2)", {m, "/", d, "/", yr - 2000});
        }
        line.sub(15, 15) = i <= nob ? "H" : "F";
        double v = 0.0;
        if (i <= nob) {
            const long pos = base + i;
            v = pos >= 1 && pos <= DATVAL.XRAW.hi() ? DATVAL.XRAW(pos) : 0.0;
        } else if (!rolling) {
            v = POINT(i - nob);
        }
        line.sub(21, 45) = separated_real_text(v, 25, "(F25.10)");
        uwrite(UNIT_HISTFORE, "(200A)", {line.str(), name});
    }
    KVPCLOSE(UNIT_HISTFORE, 0);
}

}  // namespace qbx
