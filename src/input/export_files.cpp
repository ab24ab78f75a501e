#include "input/export_files.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/intervention_kinds.h"
#include "records/runctl.h"
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Writes one integer of the header with "(BN,I4)", or with a wider field when it does not
// fit four columns (a wider year, say), so that the record always reads back.
int write_count(int32_t u, int32_t v, std::string_view wide) {
    return uwrite(u, v >= -999 && v <= 9999 ? "(BN,I4)" : wide, {v});
}

// One value with the fixed-point descriptor of its record ("(F20.6)", "(F30.10)") where that
// text reads back as the value, or else in free format (the shortest text that reads back as
// the value): a value too large for the field, or with digits beyond its decimals (5.352e-05
// is not 0.000054), so that the file repeats the data set to the last digit in any units.
int write_value(int32_t u, double v, std::string_view fixed, std::size_t width) {
    char field[30];
    write_internal(field, width, fixed, {v});
    const std::string_view text(field, width);
    if (reads_back_as(text, v)) return uwrite(u, "(200A)", {text});
    return uwrite_list(u, {v});
}

// The name of series k as the export writes it: whole, or in mode 10 without the prefix of a
// generated input.
std::string_view export_name(const FChar<22>& name, int32_t kode) {
    if (kode == 10 && intervention_name(name.str())) return name.sub(3, 22);
    if (kode == 10 && name.sub(1, 9) == std::string_view("FIXED_EFF")) return name.sub(10, 22);
    return name.str();
}

// Copies the block of input k from "DATAYOU.123", open on unit f, to unit u: the file is
// searched from its start for the input's name record, each block being a name record and
// IWNU values; the block's values are read as they were written (free format) and written
// "(F30.10)". A block that is missing or short, or a value that is not a finite number, is a
// damaged file: the error code, else 0.
int32_t copy_future_block(int32_t f, int32_t u, int32_t k, int& st) {
    const DatsetRecord& s = DATSET;
    const std::string_view want = trim_right(s.SERNAM(k).str());
    REWINDU(f);
    FChar<22> name;
    FChar<30> text;
    for (;;) {
        if (uread(f, "(200A)", {name}) != IO_OK) return ERR_FUTURE_VALUES_FILE;  // no block of its own
        const bool mine = trim_right(name.str()) == want;
        for (int32_t i = 1; i <= s.IWNU; ++i) {
            if (uread(f, "(200A)", {text}) != IO_OK) return ERR_FUTURE_VALUES_FILE;
            if (!mine) continue;
            // A null value (an empty field, a slash) assigns nothing and leaves the NaN.
            double v = std::numeric_limits<double>::quiet_NaN();
            if (read_list_internal(text.str(), {v}) != IO_OK || !std::isfinite(v)) return ERR_FUTURE_VALUES_FILE;
            if (st == IO_OK) st = write_value(u, v, "(F30.10)", 30);
        }
        if (mine) return 0;
    }
}

// Group 15 of modes 1 and 2: the future values of every typed input from "DATAYOU.123",
// then the retained values of "DATARET.123". The error code, or 0.
int32_t copy_future_and_retained(int32_t u, bool blocks, int& st) {
    const DatsetRecord& s = DATSET;
    int32_t code = 0;
    if (blocks) {
        int32_t f = 0;
        if (!open_pooled(f, kFutureFile)) return IER;
        for (int32_t k = 1; k < s.NSERIE && code == 0; ++k)
            if (s.ITYPE(k) != 0) code = copy_future_block(f, u, k, st);
        FILECLOSE(f, 0);
        if (code != 0) return code;
    }
    if (!file_exists(kRetainedFile)) {
        FUTVAL.NEXTRA = 0;
        return 0;
    }
    int32_t r = 0;
    if (!open_pooled(r, kRetainedFile)) return IER;
    FChar<30> text;
    while (st == IO_OK && uread(r, "(200A)", {text}) == IO_OK) st = uwrite(u, "(200A)", {text});
    FILECLOSE(r, 0);
    return 0;
}

}  // namespace

void MAS(int32_t KODE, HostArgsRecord& A, int32_t N) {
    Trace trace("MAS", 4, 8, "(I1,1X,I3)", {N, KODE});
    DatsetRecord& s = DATSET;
    if (s.NOB < 1 || s.NSERIE < 1) {
        IER = ERR_ZERO_OBSERVATIONS;
        return;
    }
    if (s.NSERIE > MAXSER) {
        IER = ERR_TOO_MANY_SERIES;
        return;
    }
    if (s.NOB > MAXNOB) {
        IER = ERR_TOO_MANY_OBSERVATIONS;
        return;
    }
    std::string_view file;
    switch (KODE) {
    case 1:
        file = "CURRENT.ASC";
        break;
    case 2:
        file = "SIM.ASC";
        break;
    case 10:
        file = s.export_file.trim().empty() ? std::string_view("CURRENT.ASC") : s.export_file.trim();
        break;
    default:
        IER = ERR_INTERNAL;
        return;
    }
    const std::string name(file);
    s.export_file = name;

    const HostVec<int16_t> objectives = A.objectives();
    const HostVec<int16_t> dataprop = A.dataprop();
    if (objectives.get(2) == 0) objectives.put(3, 0);
    s.CURNAM = s.SERNAM(s.NSERIE);

    bool typed = false;
    for (int32_t k = 1; k < s.NSERIE; ++k) typed = typed || s.ITYPE(k) != 0;
    if (typed && s.NF > 0) dataprop.put(6, static_cast<int16_t>(s.NF));
    // Record 9 says how many values each typed input's block carries, so that the file reads
    // back in the array-interface layout.
    const bool from_records = KODE == 10 && s.NSERIE > 1;
    const bool blocks = !from_records && s.NSERIE > 1 && typed && file_exists(kFutureFile);
    int32_t per_input = dataprop.get(6);
    if (typed) {
        // X holds MAXROW rows: no more future rows than lie after NOB.
        const int32_t nf = s.NF < 0 ? 0 : (s.NF > MAXROW - s.NOB ? MAXROW - s.NOB : s.NF);
        per_input = from_records ? nf : (blocks ? s.IWNU : 0);
    }

    const int32_t u = UNIT_EXPORT;
    KVPOPEN(u, name);
    if (!io_connected(u)) {
        IER = ERR_OPEN;
        return;
    }
    int st = uwrite_list(u, {IPRESET});
    if (st == IO_OK) st = write_count(u, objectives.get(2), "(I12)");
    if (st == IO_OK) st = write_count(u, objectives.get(3), "(I12)");
    if (st == IO_OK) st = write_count(u, s.NSERIE, "(I12)");
    if (st == IO_OK) st = write_count(u, s.IPERD, "(I12)");
    if (st == IO_OK) st = write_count(u, s.IYEAR0, "(I12)");
    if (st == IO_OK) st = write_count(u, s.IPER0, "(I12)");
    if (st == IO_OK) st = write_count(u, s.NOB, "(I8)");
    if (st == IO_OK) st = uwrite_list(u, {per_input});
    if (st == IO_OK) st = uwrite_list(u, {dataprop.get(7)});
    if (st == IO_OK) st = uwrite_list(u, {dataprop.get(8)});
    for (int32_t k = 1; k <= s.NSERIE && st == IO_OK; ++k)
        st = uwrite(u, "(200A)", {export_name(s.SERNAM(k), KODE)});
    FChar<14> type;
    for (int32_t k = 1; k <= s.NSERIE && st == IO_OK; ++k) {
        type.blank();
        write_internal(type.sub(11, 14), "(I4)", {s.ITYPE(k)});
        st = uwrite(u, "(200A)", {type});
    }
    const long values = static_cast<long>(s.NSERIE) * s.NOB;
    for (long i = 1; i <= values && st == IO_OK; ++i) st = write_value(u, DATVAL.XRAW(i), "(F20.6)", 20);

    int32_t code = 0;
    if (from_records) {
        for (int32_t k = 1; k < s.NSERIE && st == IO_OK; ++k) {
            if (s.ITYPE(k) == 0) continue;
            for (int32_t t = s.NOB + 1; t <= s.NOB + per_input && st == IO_OK; ++t)
                st = uwrite_list(u, {DATVAL.X(t, k)});
        }
    } else if (st == IO_OK) {
        code = copy_future_and_retained(u, blocks, st);
    }
    KVPCLOSE(u, 0);
    if (code != 0) {
        IER = code;
        return;
    }
    if (st != IO_OK) IER = ERR_OPEN;
}

}  // namespace qbx
