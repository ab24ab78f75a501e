#include "report/summary_files.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {


constexpr std::string_view kSummapeHeader = flavour::kSummapeHeader;
constexpr std::string_view kMapecompHeader =
    "NAME          , NOB,         MODEL    , RANDOM WALK ,   AVERAGE   ,  INPUT";

// The largest weighted percent error the SMAPE column shows, and the actual totals below
// which there is no error worth the name (for data near 100; the output's scale over 100
// carries them to its units).
constexpr double kLargestPercent = 100000.0;
constexpr double kNoActuals = 1e-6;
constexpr double kNoActualsShown = 0.001;

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// Adds LINES to the summary file NAME, which starts with HEADER (none when empty). A file
// holding more than LIMIT records is started afresh, header first: its earlier lines are
// dropped, and the run log says so. False, with IER set only when no error was in force, when
// the file cannot be opened; false when a record cannot be written.
bool add_lines(std::string_view name, int32_t limit, std::string_view header,
               std::initializer_list<std::string_view> lines) {
    const bool existed = file_exists(name);
    int32_t iu = 0;
    if (!open_keeping_error(iu, name)) {
        log_text(std::string(" ") + std::string(name) + " CANNOT BE OPENED: ITS LINE IS NOT WRITTEN");
        return false;
    }
    bool fresh = !existed;
    if (existed) {
        int32_t count = 0;
        std::string rec;
        while (io_read_record(iu, rec) == IO_OK) ++count;
        if (count > limit) {
            fresh = true;
            REWINDU(iu);
            FChar<80> msg;
            write_internal(msg, "(1X,A12,A,I9,A)", {name, " STARTED AFRESH AFTER", count, " RECORDS"});
            log_text(msg.trim());
        }
    }
    bool ok = true;
    if (fresh && !header.empty()) ok = uwrite(iu, "(200A)", {header}) == IO_OK;
    for (std::string_view line : lines) ok = ok && uwrite(iu, "(200A)", {line}) == IO_OK;
    FILECLOSE(iu, 0);
    if (!ok) log_text(std::string(" ") + std::string(name) + " COULD NOT BE WRITTEN WHOLE");
    return ok;
}

// The name of the run's input file: the first record of "CURRENT.INP" when its switch is set
// (and the record can be read), else "ARRAY.API".
FChar<22> input_file_name() {
    FChar<22> n;
    n = "ARRAY.API";
    if (ITRIGGER(SW_CURRENT_INP) != 1 || !file_exists("CURRENT.INP")) return n;
    int32_t iu = 0;
    if (!open_keeping_error(iu, "CURRENT.INP")) return n;
    FChar<22> rec;
    rec.blank();
    if (uread(iu, "(200A)", {rec}) == IO_OK && rec.len_trim() > 0) n = rec;
    FILECLOSE(iu, 0);
    return n;
}

// A sum of the "SUMMAPE.CSV" line in its 13 columns: "(F13.3)" for a magnitude of 1 and more
// (four digits or more), else, and where the fixed field overflows, "(E13.6)", so that a sum
// in small units reads as what it is, not 0.000.
void put_sum(FSub field, double v) {
    write_internal(field, "(F13.3)", {v});
    if (v != 0.0 && (std::fabs(v) < 1.0 || field.str().find('*') != std::string_view::npos))
        write_internal(field, "(E13.6)", {v});
}

// The output series' name cut or blank-padded to columns 1-14 of a line.
void put_output_name(FChar<80>& line) { line.sub(1, 14) = DATSET.SERNAM(DATSET.NSERIE).sub(1, 14); }

}  // namespace

void SUMMAPE(double& WMAPE, double& SUMA, double& SUMFC) {
    const DatsetRecord& d = DATSET;
    if (d.ISNU == 0 || (ROLLSET.NORIG1 != 0 && ROLLSET.IPASS == 0)) return;
    Trace t("SUMMAPE");
    FILEDEL("MAPE.DAT");
    FILEDEL("MAPE.TXT");
    FChar<80> line;
    line.blank();
    put_output_name(line);
    write_internal(line.sub(16, 19), "(BN,I4)", {d.NOB});
    write_internal(line.sub(21, 24), "(BN,I4)", {d.NF});
    const double units = units_ratio(history_scale(d.NSERIE, d.NOB), 1.0);
    if (SUMA < kNoActuals * units) WMAPE = 0.0;
    if (WMAPE < kLargestPercent) write_internal(line.sub(26, 33), "(F8.2)", {WMAPE});
    put_sum(line.sub(35, 47), SUMA);
    put_sum(line.sub(49, 61), SUMFC);
    line.sub(66, 79) = input_file_name().sub(1, 14);
    for (int32_t c : {15, 20, 25, 34, 48, 62}) line(c) = ',';
    line(80) = '+';
    if (SUMA <= kNoActualsShown * units) line.sub(26, 33) = " NA     ";
    add_lines("SUMMAPE.CSV", SUMMAPE_LIMIT, kSummapeHeader, {line.str()});
    if (MODE == 4 || MODE == 0) uwrite(UNIT_STDERR, "(1X,A)", {line.sub(1, 78)});
    const int32_t kept = IER;
    FILECOPY("SUMMAPE.CSV", "MAPE.DAT");
    if (kept != 0) IER = kept;
}

void MAPC(double PMOD, double PRW, double PAVG) {
    if (ITRIGGER(SW_NOAUX) == 1 || ITRIGGER(SW_AGG) == 1 || ITRIGGER(SW_NOCSV) == 1) return;
    Trace t("MAPC");
    if (!file_exists("MAPECOMP.CSV")) log_text(" MAKING NEW MAPECOMP.CSV ");
    FChar<80> line;
    line.blank();
    put_output_name(line);
    write_internal(line.sub(16, 19), "(BN,I4)", {DATSET.NOB});
    write_internal(line.sub(26, 33), "(F8.2)", {PMOD});
    write_internal(line.sub(40, 47), "(F8.2)", {PRW});
    write_internal(line.sub(54, 61), "(F8.2)", {PAVG});
    line.sub(68, 79) = input_file_name().sub(1, 12);
    for (int32_t c : {15, 20, 39, 53, 67}) line(c) = ',';
    line(80) = '+';
    FChar<80> header;
    header = kMapecompHeader;
    add_lines("MAPECOMP.CSV", MAPECOMP_LIMIT, header.str(), {line.str()});
}

void SAVERSQ(const FChar<22>& SNAME, double RSQV) {
    Trace t("SAVERSQ");
    if (MODE <= 3) return;
    FChar<45> line;
    line.blank();
    write_internal(line.sub(1, 20), "(1E20.10)", {RSQV});
    line.sub(21, 39) = SNAME.sub(1, 19);
    write_internal(line.sub(40, 44), "(I5)", {DATSET.NOB});
    if (SNAME.sub(1, 2) == std::string_view("__")) {
        // A daily name that carries its start date: the second line shows the name after it.
        FChar<45> plain = line;
        plain.sub(21, 39) = SNAME.sub(9, 22);
        add_lines("SUMMARY.RSQ", SUMMARY_LIMIT, "", {line.str(), plain.str()});
    } else {
        add_lines("SUMMARY.RSQ", SUMMARY_LIMIT, "", {line.str()});
    }
    FILEDEL("SUMMARY.001");
}

}  // namespace qbx
