// The error report ER, the report deletion DELDETL and the exits of the entry point: the
// error exit, the page-only error report, the early exits of the argument checks, the common
// exit, the returns after a rolling review and after the intermittent-demand results, and the
// two exits that this engine adds (a working directory that cannot be entered, and an
// internal failure caught before it reaches the host).
#include <string>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "input/series_names.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/host_inputs.h"
#include "records/hostargs.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "run/end_of_run.h"
#include "run/entry.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kNotFound = " ERROR NOT FOUND  .... PLEASE REPORT THIS TO KVP";

// The code of a message row (columns 1-5); false for an unused row.
bool row_code(const FChar<81>& row, int32_t& code) {
    if (trim_right(row.sub(1, 5)).empty()) return false;
    return read_internal(row.sub(1, 5), "(I5)", {code}) == IO_OK;
}

// Report line and message := the not-found text, then := the matching row of MSGTAB: the
// last row with the code when last is true, else the first. The host's message carries the
// detail of the error in place of the row's text when one was set; the report line keeps
// the row.
void take_message(int32_t code, bool last) {
    FChar<251>& line = RPTPAGE.LINE;
    line = kNotFound;
    HOSTARGS.message().assign(line.sub(1, 60));
    for (int32_t i = 1; i <= MAXMSG; ++i) {
        int32_t k = 0;
        const FChar<81>& row = MSGTAB(i);
        if (!row_code(row, k) || k != code) continue;
        line.sub(1, 79) = row.sub(1, 79);
        HOSTARGS.message().assign(host_message(code, row));
        if (!last) break;
    }
}

// The host's message := the text of the code's row (the not-found text for a code without
// one), leaving the report line alone. The table is built at the first pass; an exit taken
// before that builds it here.
void put_host_message(int32_t code) {
    FChar<81> row;
    row.blank();
    bool found = msg_lookup(code, row);
    if (!found && trim_right(MSGTAB(1).str()).empty()) {
        MAKEBJ1C();
        found = msg_lookup(code, row);
    }
    if (found)
        HOSTARGS.message().assign(host_message(code, row));
    else
        HOSTARGS.message().assign(kNotFound.substr(0, 60));
}

// Reads the series names of an array-interface data file and deletes the simulation paths,
// baseline forecasts and scratch models of each series (except the simulation-only ones).
void delete_files_of_listed_series(const std::string& datafile) {
    if (!whole_name_exists(datafile)) return;  // never create a file by a name read from a file
    KVPOPEN(1, datafile);
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) ok = uread(1, "(200A)", {LINBUF}) == IO_OK;
    int32_t n = 0;
    ok = ok && uread_list(1, {n}) == IO_OK && n >= 1 && n <= MAXSER;
    for (int i = 0; i < 7 && ok; ++i) ok = uread(1, "(200A)", {LINBUF}) == IO_OK;
    for (int32_t k = 1; k <= n && ok; ++k) {
        FChar<22> name;
        name.blank();
        if (uread(1, "(200A)", {name}) != IO_OK) break;
        const int32_t L = lentrm(name.str(), 22);
        if (L < 1 || name.sub(1, 6) == "VEZEDI") continue;
        const std::string stem(name.str().substr(0, static_cast<std::size_t>(L)));
        for (const char* ext : {"FUM", "ORP", "ARI"}) delete_whole_name(series_file_name(stem, ext));
    }
    KVPCLOSE(1, 0);
}

void close_if_open(std::string_view name, int32_t mode) {
    const int32_t u = io_unit_of(name);
    if (u != 0) FILECLOSE(u, mode);
}

void drop_parameter_files() {
    if (file_exists("ZANTHORP.000")) {
        FILEDEL("ZANTHORP.KVP");
        FILEDEL("ZANTHORP.000");
    }
}

int32_t length_of(const std::string& s) { return static_cast<int32_t>(s.size()); }

// COPYTXT of the first LA characters of A to the file of series STEM with extension EXT.
void copy_to_series_file(std::string_view A, int32_t LA, const std::string& stem, std::string_view ext) {
    const std::string to = series_file_name(stem, ext);
    COPYTXT(A, LA, to, length_of(to));
}

}  // namespace

void ER(int32_t K) {
    Trace t("", 1, 8, "(A2,I2.2,I4)", {"ER", K, IER});
    // The run's code is held here: the opens below clear IER as every successful open does.
    const int32_t incoming = IER;
    if (IER == ERR_STOP) failure_handled(Boundary::Signal);  // a stop the user asked for returns 0
    FILEDEL("STARTMOD.123");
    const int32_t result = IER;
    HOSTARGS.set_result(result);
    close_if_open(RPTPAGE.RPTFILE.trim(), 0);

    if (DATSET.LCURNM < 1) {
        DATSET.CURNAM = "Z";
        DATSET.LCURNM = 1;
    } else {
        for (int32_t i = 1; i <= DATSET.LCURNM && i <= 22; ++i) {
            char& c = DATSET.CURNAM(i);
            if (c == ' ' || c == '?' || c == '*') c = 'Z';
        }
    }
    IER = incoming;
    if (incoming == 0) {
        RPTPAGE.LINE = "QUORBEX FINISHED CLEAN AND GREEN !";
        IER = result;
        return;
    }
    const std::string n = series_stem();
    if (MODE < 4)
        COPYTXT("DETAILS.HTM", 11, "DETAILS.BAD", 11);
    else
        copy_to_series_file("DETAILS.HTM", 11, n, "BAD");
    copy_to_series_file("DETAILS.HTM", 11, n, "B02");

    int32_t u = 0;
    FIOGTU(u);
    SESAME(u, "DETAILS.HTM");
    uwrite(u, "(200A)", {" DEPARTING DETWRITE WITH A DEFICIENT OUTPUT"});
    take_message(incoming, true);
    uwrite(u, "(200A)", {RPTPAGE.LINE.sub(1, 79)});
    FILECLOSE(u, 0);
    take_message(incoming, false);

    const std::string err = series_file_name(n, "ERR");
    KVPOPEN(95, err);
    uwrite(95, "(200A)", {n});
    uwrite(95, "(200A)", {RPTPAGE.LINE.sub(1, 80)});
    uwrite_list(95, {incoming});
    KVPCLOSE(95, 0);
    copy_to_series_file(err, length_of(err), n, "B03");

    // The data file of the run: the one named by the first record of the run description, or
    // "CURRENT.ASC". A name read from a file is used only when it is a plain name of an
    // existing file of the working directory.
    std::string datafile;
    if (file_exists("CURRENT.INP")) {
        FILECOPY("CURRENT.INP", series_file_name(n, "B01"));
        FChar<64> first;
        first.blank();
        KVPOPEN(1, "CURRENT.INP");
        uread(1, "(200A)", {first});
        KVPCLOSE(1, 0);
        datafile.assign(first.str().substr(0, static_cast<std::size_t>(lentrm(first.str(), 64))));
    } else if (file_exists("CURRENT.ASC")) {
        FILECOPY("CURRENT.ASC", series_file_name(n, "B01"));
        datafile = "CURRENT.ASC";
    }
    if (!datafile.empty() && plain_file_name(datafile)) delete_files_of_listed_series(datafile);
    IER = result;
}

void DELDETL() {
    Trace t("DELDETL");
    const int32_t u = io_unit_of("DETAILS.HTM");
    if (u != 0) {
        FILECLOSE(u, 1);
    } else {
        KVPOPEN(1, "DETAILS.HTM");
        KVPCLOSE(1, 1);
    }
}

Flow error_exit() {
    checkpoint(MONDAY_070);
    // A refused start model that holds the host's own MODLINES: the message names those
    // lines rather than "STARTMOD.123", a file the host never wrote.
    if (IER == ERR_MODEL_FILE && ENTRY.start_model_from_host == 1)
        set_error_detail(IER, "MODLINES: MODEL LINES PASSED IN ARE MALFORMED");
    // So does one copied from the series' stored model: the message names the file the user
    // keeps, which a save or the user can mend, as well as the copy.
    else if (IER == ERR_MODEL_FILE && !ENTRY.stored_model_file.trim().empty() && error_detail(IER).empty())
        set_error_detail(IER, std::string(ENTRY.stored_model_file.trim()) + " MALFORMED (STARTMOD.123)");
    const int32_t ns = DATSET.NSERIE;
    // An output name the call refused because its files would meet the engine's own (a table,
    // the call history "MEM.TXT" ...) names none of the exit's files either: its error copies
    // and the deletions of the MUTE switch would meet them too. The exit then names its files
    // as for an output without a name.
    if (ns >= 1 && ns <= MAXSER && !names_an_engine_table(DATSET.SERNAM(ns).trim()) &&
        !names_an_engine_file(DATSET.SERNAM(ns).trim()))
        DATSET.CURNAM = DATSET.SERNAM(ns);
    else
        DATSET.CURNAM.blank();
    DATSET.LCURNM = lentrm(DATSET.CURNAM.str(), 22);
    ER(ER_ERROR_EXIT);
    DONE(ER_ERROR_EXIT);
    HOSTARGS.set_result(ENTRY.result_value);
    FILEDEL("SPECIAL.MDL");
    if (IDEBUG == 0) {
        FILEDEL("ZZZZ.CHK");
        FILEDEL("TEST.110");
    }
    if (MODE == 2 || MODE == 3) FILEDEL("STARTMOD.123");
    if (!file_exists("DETAILS.HTM")) {
        HOSTARGS.set_result(IER);
        DATSET.CURNAM = "INITI";
        DATSET.LCURNM = 5;
        KVPOPEN(1, "DETAILS.HTM");
        uwrite_list(1, {IER});
        KVPCLOSE(1, 0);
    }
    return common_exit();
}

Flow early_error_exit(int32_t site) {
    ER(site);
    DONE(site);
    return common_exit();
}

Flow page_only_report() {
    preset_host_outputs(HOSTARGS);  // this exit comes before the host's arguments were taken
    HOSTARGS.set_result(IER);
    DATSET.CURNAM = "INITI";
    DATSET.LCURNM = 5;
    KVPOPEN(91, "DETAILS.HTM");
    uwrite(91, "(I4)", {IER});
    KVPCLOSE(91, 0);
    ER(ER_PAGE_ONLY);
    return common_exit();
}

Flow common_exit() {
    checkpoint(MONDAY_080);
    close_if_open("DETAILS.HTM", 0);
    if (MODE == 2 || MODE == 3)
        copy_file("DETAILS.HTM", "DETAILS.NEW");
    else if (ITRIGGER(SW_MUTE) == 1)
        DELDETL();
    drop_parameter_files();
    HOSTARGS.set_result(IER);
    // A result other than 0 always carries its text. The exits through the error report have
    // put it there already (the same row again); a step that ends the call here directly,
    // such as a results step that fails after handing over what it read, has not.
    if (IER != 0) put_host_message(IER);
    close_if_open("QB50PRO.123", 0);
    checkpoint(MONDAY_090);
    return Flow::Return;
}

Flow rolling_review_end(int32_t k) {
    // The review's data taken from the host's arrays is the engine's copy, never a later
    // call's input. The host's own file is put back byte for byte at the end of the call.
    if (MODE == 0 && ENTRY.review_of_host_file == 0) {
        copy_file("CURRENT.000", "ARRAY.API");
        mark_engine_array_file();
    }
    // The run description the origins kept goes now, as a call's results step removes it.
    if (!file_exists("QUILDERN.KVP")) FILEDEL("CURRENT.INP");
    checkpoint(MONDAY_060);
    // The critical values shared by the origins go with the review, also when its last origin
    // ended before the step that removes them.
    FILEDEL("TVALS.ROL");
    FChar<60> text;
    text = "FINISHED     ROLLING HORIZONS REVIEW SUMMAPE.CSV";
    write_internal(text.sub(9, 12), "(I4)", {k - 1});
    HOSTARGS.message().assign(text.str());
    HOSTARGS.set_result(MODE == 0 || MODE == 4 ? 0 : RESULT_REVIEW_FINISHED);
    drop_parameter_files();
    close_if_open("QB50PRO.123", 0);
    if (MODE != 2 && MODE != 3 && ITRIGGER(SW_MUTE) == 1) DELDETL();
    return Flow::Return;
}

Flow sparse_data_exit() {
    drop_parameter_files();
    KVPCLOSE(UNITS.LOGU, 0);
    if (UNITS.ISNOOP != 0) {
        KVPCLOSE(UNITS.ISNOOP, 0);
        UNITS.ISNOOP = 0;
    }
    HOSTARGS.set_result(0);
    close_if_open("QB50PRO.123", 0);
    if (MODE != 2 && MODE != 3 && ITRIGGER(SW_MUTE) == 1) DELDETL();
    return Flow::Return;
}

// The engine cannot work in the directory the host asked for. The directory is resolved before
// the call's first file step, so nothing has been written and nothing more is: every file of
// the call would land in the wrong directory. The host gets the presets of its output
// arguments, the code and its message.
Flow directory_exit() { return argument_exit(ERR_PATH); }

Flow argument_exit(int32_t code) {
    IER = code;
    preset_host_outputs(HOSTARGS);
    MAKEBJ1C();
    take_message(code, true);
    HOSTARGS.set_result(code);
    return Flow::Return;
}

Flow lock_exit(bool busy) {
    const int32_t code = busy ? ERR_BUSY : ERR_FILE_NOT_WRITTEN;
    IER = code;
    preset_host_outputs(HOSTARGS);
    MAKEBJ1C();
    take_message(code, true);
    HOSTARGS.set_result(code);
    return Flow::Return;
}

bool result_is_success(int32_t result) { return result == 0 || result == RESULT_REVIEW_FINISHED || result == RESULT_SIMULATION_ONLY; }

void unwritten_exit() noexcept {
    IER = ERR_FILE_NOT_WRITTEN;
    preset_host_outputs(HOSTARGS);
    try {
        MAKEBJ1C();
        // The message names the first file the call could not write, after the row's text.
        const std::vector<std::string>& names = io_unwritten();
        if (!names.empty()) set_error_detail(ERR_FILE_NOT_WRITTEN, "FILE NOT WRITTEN: " + names.front());
        take_message(ERR_FILE_NOT_WRITTEN, true);
    } catch (...) {
    }
    HOSTARGS.set_result(ERR_FILE_NOT_WRITTEN);
}

void failed_call_arguments() noexcept {
    if (HOSTARGS.IRESULT == nullptr) return;
    const int16_t result = *HOSTARGS.IRESULT;
    preset_host_outputs(HOSTARGS);
    HOSTARGS.set_result(result);
    restore_host_inputs();
}

void count_only_passed_outputs() noexcept {
    const HostArgsRecord& A = HOSTARGS;
    if (A.MODELP == nullptr) return;
    if (A.EQULINES == nullptr) A.MODELP[2] = 0;
    if (A.XINTERV == nullptr) A.MODELP[3] = 0;
    if (A.FIT == nullptr) A.MODELP[4] = 0;
    if (A.RESIDUALS == nullptr) A.MODELP[5] = 0;
    if (A.ADJUSTED == nullptr) A.MODELP[6] = 0;
}

void internal_failure() noexcept {
    IER = ERR_INTERNAL;
    // Whatever the abandoned run had written is not a result: the outputs go back to presets.
    preset_host_outputs(HOSTARGS);
    try {
        MAKEBJ1C();
        FChar<81> row;
        row.blank();
        if (msg_lookup(ERR_INTERNAL, row)) HOSTARGS.message().assign(row.sub(1, 60));
        uwrite(UNITS.LOGU, "(200A)", {row.sub(1, 60)});
    } catch (...) {
    }
    HOSTARGS.set_result(ERR_INTERNAL);
}

}  // namespace qbx
