// The short-series rule. The code file "ZANTHORP.KVP" carries the preset model from the call
// site that writes it to the ones that read it; "NUMBFORE.KVP" carries the forecast count to
// the run driver. Both stay on disk after closing (the call's clean-up removes them).
#include "model/short_series_rule.h"

#include <optional>
#include <string>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/predefined_models.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SEASONAL_PRESET = 11;
constexpr int32_t STORED_MODEL = 51;  // the code a high code becomes with more than two series
constexpr int32_t SERIES_CAPACITY = 150;

// One whole number written list-directed to NAME. False (IER set) when it cannot be written.
bool write_number(std::string_view name, int32_t value) {
    int32_t iu = 0;
    if (!open_pooled(iu, name)) return false;
    uwrite_list(iu, {value});
    FILECLOSE(iu, 0);
    return IER == 0;
}

// The run log's note that the short-series rule asks for as many forecasts as there are
// observations, when that is not the number the host asked for.
void horizon_note(int32_t n) {
    const int32_t asked = HOSTARGS.dataprop().get(8);
    if (n == asked || UNITS.LOGU == 0 || !io_connected(UNITS.LOGU)) return;
    const std::optional<std::string> text = msg_text(NOTE_HORIZON);
    const std::string line = " 2427 " + text.value_or("") + ": " + std::to_string(n) + " FORECASTS, " +
                             std::to_string(asked) + " ASKED";
    uwrite(UNITS.LOGU, "(200A)", {std::string_view(line)});
}

// The model code of "ZANTHORP.KVP". False, with ERR_PRESET_CODE, when the file cannot be
// opened or its first value is not a whole number: a preset model the host asked for is
// never silently replaced by another.
bool read_code(int32_t& code) {
    int32_t iu = 0;
    FIOGTU(iu);
    bool ok = false;
    if (iu > 0) {
        KVPOPEN(iu, "ZANTHORP.KVP");
        ok = io_connected(iu) && uread_list(iu, {code}) == IO_OK;
        FILECLOSE(iu, 0);
    }
    if (!ok) IER = ERR_PRESET_CODE;
    return ok;
}

// The seasonal preset model: pulses, level steps and local trends searched, no seasonal
// pulses or fixed effects, at most 11 interventions.
void install_seasonal_preset(HostVec<int16_t> OBJECTIVES) {
    RunctlRecord& r = RUNCTL;
    r.IPULSE = 1;
    r.ISTEP = 1;
    r.ISPULS = 0;
    r.ITREND = 1;
    r.IFIXUP = 0;
    OBJECTIVES.put(1, static_cast<int16_t>(SEASONAL_PRESET));
    MAKEBJ4(SEASONAL_PRESET);
    r.MAXOUT = 11;
}

}  // namespace

void HARD(int32_t ICALL, double SIGVAR, int32_t IONE, int32_t NCHG, int32_t& IPREDEF,
          HostVec<int16_t> OBJECTIVES) {
    Trace t("HARD", 5, 6, "(I2)", {ICALL});
    const DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    const int32_t n = d.NOB, p = d.IPERD, ns = d.NSERIE;

    // Step 7: with the code file in force, the forecast count unless it is written already.
    const auto finish = [&] {
        if (on(SW_ZANTHORP) && !on(SW_NUMBFORE)) {
            if (!write_number("NUMBFORE.KVP", p)) return;
            ITRIGGER(SW_NUMBFORE) = 1;
        }
    };

    if (IPRESET == 0) {
        if (ns > 1) return;
        // A code file the host placed is its request: the code-file rule below reads it, and
        // the file is never replaced.
        if (p == 12 && n <= 24 && ns == 1 && r.ISIM == 0 && r.INTERM == 0 && !on(SW_NUMBFORE) && !on(SW_ZANTHORP)) {
            IPREFLG = 0;
            ITRIGGER(SW_ZANTHORP) = 1;
            if (!write_number("ZANTHORP.KVP", SEASONAL_PRESET)) return;
            IPRESET = SEASONAL_PRESET;
            FILECOPY("ZANTHORP.KVP", "ZANTHORP.000");
            if (IER != 0) return;
        }
    } else if (IPRESET == 98) {
        finish();
        return;
    }

    if (on(SW_ZANTHORP)) {
        // The code-file rule.
        if (!on(SW_NUMBFORE)) {
            if (!write_number("NUMBFORE.KVP", n)) return;
            ITRIGGER(SW_NUMBFORE) = 1;
            horizon_note(n);
        }
        int32_t e = 0;
        if (!read_code(e)) return;
        if (e == SEASONAL_PRESET) {
            if (p + 4 < n && n - p < NCHG) {
                ITRIGGER(SW_ALLOWMOD) = 1;
                IPREDEF = 1;
                r.ITFID = 0;
                IPREFLG = 1;
                if (n < 2 * p) {
                    // Less than two seasons: automatic identification off, no model file.
                    ITRIGGER(SW_NUMBFORE) = 0;
                    ITRIGGER(SW_ZANTHORP) = 0;
                    return;
                }
                install_seasonal_preset(OBJECTIVES);
                if (IER != 0) return;
            } else {
                r.ITFID = 1;
                IPREFLG = 0;
                IPREDEF = 0;
                ITRIGGER(SW_ALLOWMOD) = 0;
            }
        } else if (e != 0) {
            ITRIGGER(SW_ALLOWMOD) = 1;
            r.ITFID = 0;
            IPREDEF = 1;
            IPREFLG = 1;
            if (ns > 2 && e > 15) e = STORED_MODEL;
            // A code that names no predefined model leaves the request file as the host wrote
            // it; without one the start model would be read from an empty file and refused as
            // malformed, which does not say that the code is at fault.
            std::vector<std::string> request;
            long start = 0;
            if (!predefined_model(e) && !(TAILRECS("SPECIAL.MDL", 1, request, start) && !request.empty())) {
                uwrite(UNITS.LOGU, "(A,I12,A)",
                       {" ZANTHORP.KVP: CODE", e, " NAMES NO PREDEFINED MODEL AND SPECIAL.MDL HOLDS NO MODEL"});
                IER = ERR_PRESET_CODE;
                return;
            }
            MAKEBJ4(e);
            if (IER != 0) return;
            r.ISPULS = 0;
            r.ITREND = 0;
            if (IENGIN == 0) {
                // (The run flag the original settings record keeps between ITREND and IFIXUP
                // is held by no record here.)
                r.IDSUF = 0;
                r.MAXOUT = 0;
                r.INEC = 0;
                r.ISSUF = 0;
                r.IVARCH = 0;
                r.IPCON = 0;
                r.IPULSE = 0;
                r.ISTEP = 0;
                r.IFIXUP = 0;
            }
        }
    } else if (ns == 1 && IPRESET == 0) {
        // The automatic rule.
        if (IENGIN == 0 && r.ITFID == 1 && SIGVAR > 1e-5 * output_units_ratio() * output_units_ratio() && ns == 1 && n <= 2 * p && !on(SW_STARTMOD) &&
            n > p + 4 && IONE == 1 && n - p < NCHG && p + 3 <= SERIES_CAPACITY) {
            r.ITFID = 0;
            r.IDSUF = 1;
            IPREFLG = 1;
            ITRIGGER(SW_ALLOWMOD) = 1;
            IPRESET = SEASONAL_PRESET;
            install_seasonal_preset(OBJECTIVES);
            if (IER != 0) return;
            IPREDEF = 1;
        }
    } else {
        return;
    }
    finish();
}

}  // namespace qbx
