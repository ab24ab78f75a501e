#include "earlier/x11_deck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/switches.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The fixed parameter records 3 to 15 of "XTSESTIM", each written blank-filled to 20 columns.
constexpr std::string_view kFixedParameters[] = {
    "0 0 0 0",         "0 2 12 1 1 1 1 1", "0 0 1 1 1 0 1", "0 0 1 1 1 0", "0 0 0 0 0 0 1 0",
    "0 1 1",           "1 1",              "0 1 2",         "0 1 2",       ".002 .1 .1",
    "1",               "0 .01 8 0 0",      "30 0 1 12 15 36 6 1",
};

// The year as the deck writes it: years up to 1999 less 1900, later years less 2000.
int32_t two_digit_year(int32_t year) { return year <= 1999 ? year - 1900 : year - 2000; }

// Writes columns 1..LEN of TEXT as one record (blank-filled when TEXT is shorter).
void write_columns(int32_t iu, std::string_view text, std::size_t len) {
    std::string record(text.substr(0, std::min(len, text.size())));
    record.resize(len, ' ');
    uwrite(iu, "(200A)", {record});
}

}  // namespace

void MAKEX11() {
    const DatsetRecord& d = DATSET;
    if (ITRIGGER(SW_MAKEX11) == 0 || (d.IPERD != 12 && d.IPERD != 4 && d.IPERD != 52)) return;
    Trace trace("MAKEX11");

    int32_t end_year = 0, end_period = 0;
    OBSDATEA(d.NOB, end_year, end_period, d.IPERD, d.IYEAR0, d.IPER0);
    const int32_t yy0 = two_digit_year(d.IYEAR0);
    const int32_t yy1 = two_digit_year(end_year);

    // The deck: name, counts and calendar, the format of the value records, the values of the
    // output series (the last in file order), and the closing control record.
    const std::string deck = output_file_name("X11");
    int32_t iu = 0;
    if (open_plain_if_possible(iu, deck)) {
        uwrite(iu, "(200A)", {d.SERNAM(d.NSERIE)});
        LINBUF.blank();
        const int32_t counts[] = {d.NOB, d.IPERD, yy0, d.IPER0, yy1, end_period};
        for (int32_t i = 0; i < 6; ++i) write_internal(LINBUF.sub(4 * i + 1, 4 * i + 4), "(BN,I4)", {counts[i]});
        uwrite(iu, "(200A)", {LINBUF.sub(1, 24)});
        uwrite(iu, "(200A)", {"(1E20.7)"});
        const int64_t first = static_cast<int64_t>(d.NSERIE - 1) * d.NOB;
        for (int32_t t = 1; t <= d.NOB; ++t) uwrite(iu, "(1E20.7)", {DATVAL.XRAW(first + t)});
        uwrite(iu, "(200A)", {"10 10 1. 1. 1. 1. 1. 1. 1. 1. 1. 1."});
        FILECLOSE(iu, 0);
    }

    // The parameter file: the periodicity, the span in two-digit years, and the fixed records.
    if (open_plain_if_possible(iu, "XTSESTIM")) {
        LINBUF.blank();
        LINBUF.sub(1, 6) = "0    1";
        write_internal(LINBUF.sub(3, 4), "(I2)", {d.IPERD});
        uwrite(iu, "(200A)", {LINBUF.sub(1, 6)});
        LINBUF.blank();
        LINBUF.sub(1, 1) = "1";
        write_internal(LINBUF.sub(3, 4), "(I2)", {yy0});
        write_internal(LINBUF.sub(6, 7), "(I2)", {d.IPERD});
        write_internal(LINBUF.sub(9, 10), "(I2)", {yy1});
        uwrite(iu, "(200A)", {LINBUF.sub(1, 10)});
        for (const std::string_view text : kFixedParameters) write_columns(iu, text, 20);
        FILECLOSE(iu, 0);
    }
}

}  // namespace qbx
