#include "report/page.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "report/html_text.h"
#include "runtime/clock.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The program files a host may leave in the working directory, in the order they are looked
// for, with the label of each; the last one found names the launcher in the title line.
struct Launcher {
    std::string_view file;
    std::string_view label;
};
constexpr Launcher LAUNCHERS[] = {
    {"QBEXDN.EXE", "QUORBEX 7.0"},
    {"platform", "platform - sol"},
    {"plrun.sh", "plrun.sh - aix"},
    {"ENGINE.EXE", "ENGINE.EXE"},
    {"QUORBEX.EXE", "QUORBEX.EXE"},
    {"QBEXB.EXE", "QBEXB.EXE"},
    {"runplatform.sh", "runplatform.sh -linux/solaris"},
};

// Section titles of the stages 2 to 7, 28 columns each.
constexpr std::string_view STAGETTL[] = {
    "ITERATIVELY REVISING MODEL", "ITERATIVELY REVISING MODEL", "TESTING PARAMETERS",
    "VALIDATING ASSUMPTIONS",     "ESTIMATING SUFFICIENT MODEL", "FORECASTING WITH FINAL MODEL",
};

void put(std::string_view record) { uwrite(RPTPAGE.IREPU, "(200A)", {record}); }

void put_line(long last) { put(RPTPAGE.LINE.sub(1, last)); }

// The report line blank, with TEXT from column FIRST.
void set_line(std::string_view text = {}, long first = 1) {
    FChar<251>& line = RPTPAGE.LINE;
    line.blank();
    if (!text.empty()) line.sub(first, first + static_cast<long>(text.size()) - 1) = text;
}

// Columns 1-80 of the report line, blank but for TEXT from column FIRST.
void put_blank_line_with(std::string_view text = {}, long first = 1) {
    set_line(text, first);
    put_line(80);
}

// The launcher label (29 columns): "A", or the label of the last host program file found.
// The full names are tested: the file helpers' 12-column name field would cut
// "runplatform.sh".
std::string_view launcher_label() {
    std::string_view label = "A";
    for (const Launcher& l : LAUNCHERS) {
        if (l.file == "QBEXB.EXE" && (MODE == 2 || MODE == 3)) continue;
        if (whole_name_exists(l.file)) label = l.label;
    }
    return label;
}

// The run title: the first record of "CURRENT.INP" (64 columns) while its switch is on, else
// "Z"; under the rolling switch "ROLLING" in the length found (the earlier build keeps the
// title). LEN is the printed length.
// False when "CURRENT.INP" cannot be opened (IER as the open set it).
bool run_title(FChar<64>& title, int32_t& len) {
    title = "Z";
    len = 1;
    if (ITRIGGER(SW_CURRENT_INP) == 1) {
        int32_t iu = 0;
        if (!open_pooled(iu, "CURRENT.INP")) return false;
        title.blank();
        uread(iu, "(200A)", {title});
        LENTRM(title.str(), 64, len);
        FILECLOSE(iu, 0);
    }
    if constexpr (flavour::kRollingTitle) {
        if (ITRIGGER(SW_ROLLING) == 1) title = "ROLLING";
    }
    return true;
}

}  // namespace

void HEAD(int32_t N) {
    Trace t("HEAD", 5, 7, "(I3.3)", {N});
    RptpageRecord& p = RPTPAGE;
    p.NHEAD += 1;
    p.NSECT = 1;
    for (std::string_view s : {"<html>", "<body>", "<pre>"}) put(s);

    const std::string_view label = launcher_label();
    FChar<64> title;
    int32_t tlen = 0;
    if (!run_title(title, tlen)) return;

    // The title line: a blank, the version stamp, 18 blanks, the output series, a blank, the
    // run title, a blank and the launcher label; then the settings source and the mode.
    const int32_t nlen = std::clamp<int32_t>(DATSET.LCURNM, 0, 22);
    std::string text = " ";
    text += VERSTAMP.str();
    text.append(18, ' ');
    text += DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(nlen));
    text += ' ';
    text += title.str().substr(0, static_cast<std::size_t>(tlen));
    text += ' ';
    FChar<29> lab;
    lab = label;
    text += lab.str();
    LINBUF = text;
    if (IENGIN == 0) LINBUF.sub(32, 43) = " KVP RULES  ";
    if (IENGIN == 1) LINBUF.sub(32, 43) = " USER RULES ";
    write_internal(LINBUF.sub(45, 47), "(I3.3)", {MODE + 70});
    // The series name from column 50 and the title after it come from outside the engine.
    const int first_outside = 50;
    const int last_outside = first_outside + nlen + tlen;
    put(escape_columns(LINBUF.sub(1, 96), first_outside, last_outside));

    for (int i = 0; i < 3; ++i) uwrite(p.IREPU, "(/)", {});

    put_blank_line_with();
    int32_t kind = 1;
    DATESTMP(kind);
    put_blank_line_with(DTSTAMP.str(), 47);
    kind = 2;
    DATESTMP(kind);
    put_blank_line_with(DTSTAMP.str(), 47);
    put_blank_line_with("</pre>");
    uwrite(p.IREPU, "(/)", {});
    // The heading names the page's place in the report; it is an anchor, not a link (the page has
    // no target of that name to link to).
    p.LINE = "<h2><a name=section  >Section               </a></h2>";
    write_internal(p.LINE.sub(31, 31), "(I1)", {p.NHEAD});
    put_line(53);
    put_blank_line_with();
    put_blank_line_with("<pre>");
    put_blank_line_with("</pre>");
    for (int i = 0; i < 4; ++i) put_blank_line_with();
    for (int i = 0; i < 3; ++i) uwrite(p.IREPU, "(/)", {});
    put("<pre>");
}

void HTMSECT(int32_t IFLAG) {
    RptpageRecord& p = RPTPAGE;
    if (MODE == 1 || ITRIGGER(SW_MUTE) == 1) {
        put(" ");
        return;
    }
    p.LINE.sub(1, 62) = "";
    if (IFLAG != 1) return;
    if (p.NSECT > 1) {
        p.LINE = "</pre>";
        put_line(62);
    }
    p.NSECT += 1;
    p.LINE = "<h1><a name=\"SECTION \">                              </a></h1>";
    write_internal(p.LINE.sub(21, 21), "(I1)", {ISTAGE});
    write_internal(p.LINE.sub(32, 32), "(I1)", {ISTAGE});
    if (ISTAGE >= 2 && ISTAGE <= 7) p.LINE.sub(24, 51) = STAGETTL[ISTAGE - 2];
    put_line(62);
    put("<pre>");
    p.LINE.sub(1, 62) = "";
    put_line(62);
}

int32_t open_pre_blocks() { return RPTPAGE.NSECT > 1 ? 2 : 1; }

void TELL(int32_t N) {
    Trace t("TELL", 5, 5, "(I1)", {N});
    // Seconds after midnight of a time stamp; a stamp that does not read counts as 0.
    const auto seconds_of = [](std::string_view stamp) {
        int32_t h = 0, m = 0, s = 0;
        read_internal(stamp.substr(15, 2), "(I2)", {h});
        read_internal(stamp.substr(18, 2), "(I2)", {m});
        read_internal(stamp.substr(21, 2), "(I2)", {s});
        return 3600 * h + 60 * m + s;
    };
    set_line(" THE WORK WAS STARTED AT:");
    RPTPAGE.LINE.sub(51, 76) = STARTTIME.str();
    put_line(80);
    const int32_t start = seconds_of(STARTTIME.str());

    int32_t kind = 1;
    DATESTMP(kind);
    IELAPS = seconds_of(DTSTAMP.str()) - start;
    // The clock reads the time of day: a call that ran past midnight counts the day it crossed.
    if (IELAPS < 0) IELAPS += SECONDS_PER_DAY;
    set_line(" IT IS TIME TO STOP AND ADMIRE THE WORK ! ");
    RPTPAGE.LINE.sub(51, 76) = DTSTAMP.str();
    put_line(80);
}

}  // namespace qbx
