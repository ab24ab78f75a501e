#include "forecast/lite_scoring.h"

#include <cmath>
#include <string>
#include <string_view>

#include "forecast/lite_forecasts.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/random.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/histogram.h"
#include "runtime/exact_real.h"
#include "runtime/fortran.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_QBL = 51;
constexpr int32_t UNIT_HIS = 52;
constexpr int32_t UNIT_FUT = 53;
constexpr int32_t UNIT_PRE = 55;
constexpr int32_t MAXTERMS = 10000;   // terms per series of the lag and coefficient areas
constexpr int32_t LITE_RECL = QBX_MODLINES_LITE_REC;
constexpr int32_t MAX_LITE_RECORDS = QBX_MODLINES_LEN / QBX_MODLINES_LITE_REC;  // 22,950
constexpr int32_t NDRAWS = 10000;     // normal draws of the opening histogram

constexpr int32_t ERR_MALFORMED = 2450;
constexpr int32_t ERR_TOO_LARGE = 2451;
constexpr int32_t ERR_LAG = 2452;

// The lags of the terms, 10,000 per series (the coefficients are in the forecast work area).
FArray2<int32_t, MAXTERMS, MAXSER> LAGS;
FArray<int32_t, MAXSER> NHIS;   // h(i): history values of input i
FArray<int32_t, MAXSER> NFUT;   // f(i): future values of input i
FArray<int32_t, MAXSER> NTERM;  // n(i): terms of input i
FArray<int32_t, 55> IA;         // the random source's table

struct Scoring {
    HostArgsRecord& A;
    int32_t iu = 0;     // "SIMFORE.TXT"
    int32_t nrec = 0;   // records of "RBEXLITE.QBL" in MODLINES
    int32_t next = 1;   // the next record to parse
    bool his_open = false;

    void say(std::string_view text) const { uwrite(iu, "(200A)", {text}); }
    std::string_view record(int32_t j) const { return A.modline(LITE_RECL, j).str(); }
    // Stops the scoring with CODE and the reason in the trace.
    bool fail(int32_t code, std::string_view why) {
        say(std::string(" LITE MODEL NOT SCORED: ") + std::string(why));
        IER = code;
        return false;
    }
    // Reads the next record of the model text with FMT.
    bool parse(std::string_view fmt, InList items, std::string_view what) {
        if (next > nrec) return fail(ERR_MALFORMED, std::string("RBEXLITE.QBL ENDS BEFORE ") + std::string(what));
        if (read_internal(record(next), fmt, items) != IO_OK)
            return fail(ERR_MALFORMED, std::string("RBEXLITE.QBL CANNOT BE READ AT ") + std::string(what));
        ++next;
        return true;
    }
    bool open_history() {
        if (his_open) return true;
        say(file_exists("RBEXLITE.HIS") ? " RBEXLITE.HIS EXISTS" : " RBEXLITE.HIS DOES NOT EXIST");
        if (!file_exists("RBEXLITE.HIS")) return fail(ERR_MALFORMED, "RBEXLITE.HIS IS MISSING");
        KVPOPEN(UNIT_HIS, "RBEXLITE.HIS");
        if (!io_connected(UNIT_HIS)) return fail(ERR_MALFORMED, "RBEXLITE.HIS CANNOT BE OPENED");
        his_open = true;
        return true;
    }
};

bool all_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The model text: every record of "RBEXLITE.QBL" into MODLINES, at most as many as it holds.
bool read_model_text(Scoring& s) {
    KVPOPEN(UNIT_QBL, "RBEXLITE.QBL");
    if (!io_connected(UNIT_QBL)) return s.fail(ERR_MALFORMED, "RBEXLITE.QBL CANNOT BE OPENED");
    FChar<LITE_RECL> line;
    bool ok = true;
    while (uread(UNIT_QBL, "(A)", {line}) == IO_OK) {
        if (s.nrec >= MAX_LITE_RECORDS) {
            ok = s.fail(ERR_TOO_LARGE, "RBEXLITE.QBL HAS MORE RECORDS THAN MODLINES HOLDS");
            break;
        }
        ++s.nrec;
        s.A.modline(LITE_RECL, s.nrec).assign(line.str());
        line.blank();
    }
    KVPCLOSE(UNIT_QBL, 0);
    return ok;
}

// Reads n(terms) term records into the lag and coefficient areas of series k.
bool read_terms(Scoring& s, int32_t k, int32_t n, std::string_view what) {
    for (int32_t j = 1; j <= n; ++j) {
        int32_t lag = 0;
        double coef = 0.0;
        if (!s.parse("(I4,F25.10)", {lag, coef}, what)) return false;
        if (!std::isfinite(coef)) return s.fail(ERR_MALFORMED, std::string("A COEFFICIENT OF ") + std::string(what) + " IS NOT A NUMBER");
        LAGS(j, k) = lag;
        RWORK(int64_t{k - 1} * MAXTERMS + j) = coef;
        uwrite_list(s.iu, {k, j, lag, coef});
    }
    return true;
}

bool score(Scoring& s, FVec<double> result, int32_t& nf_out) {
    DatsetRecord& d = DATSET;
    if (!read_model_text(s)) return false;

    // Header.
    int32_t nob = 0, nf = 0, iperd = 0, y0 = 0, p0 = 0, q = 0;
    double lambda = 1.0;
    if (!s.parse("(15X,I5,5I4)", {nob, nf, iperd, y0, p0, q}, "THE HEADER")) return false;
    const std::string_view head = s.record(1);
    if (!all_blank(head.substr(40, 10)) && read_internal(head.substr(40, 10), "(F10.3)", {lambda}) != IO_OK)
        return s.fail(ERR_MALFORMED, "THE POWER OF THE HEADER CANNOT BE READ");
    s.say(" IN THE BEGINNING");
    s.say(head);
    if (nob < 1 || nf < 1 || q < 0 || iperd < 1) return s.fail(ERR_MALFORMED, "A COUNT OF THE HEADER IS NOT POSITIVE");
    if (nob > MAXNOB || nf > MAXNF || q + 1 > MAXSER || nob + nf > MAXROW)
        return s.fail(ERR_TOO_LARGE, "THE COUNTS OF THE HEADER PASS THE ENGINE'S LIMITS");
    if (!std::isfinite(lambda)) return s.fail(ERR_MALFORMED, "THE POWER OF THE HEADER IS NOT A NUMBER");
    const int32_t ns = q + 1;
    if (!rwork_reserve(int64_t{MAXTERMS} * ns + nf)) return s.fail(ERR_TOO_LARGE, "NO ROOM FOR THE TERMS");
    d.NOB = nob;
    d.NF = nf;
    d.IPERD = iperd;
    d.IYEAR0 = y0;
    d.IPER0 = p0;
    d.NSERIE = ns;

    for (int32_t i = 1; i <= q; ++i) {
        int32_t h = 0, f = 0, lead = 0;
        if (!s.parse("(24X,3I4)", {h, f, lead}, "AN INPUT RECORD")) return false;
        if (h < 0 || f < 0) return s.fail(ERR_MALFORMED, "AN INPUT'S COUNT IS NEGATIVE");
        if (h > nob || nob + f > MAXROW) return s.fail(ERR_TOO_LARGE, "AN INPUT'S VALUES PASS THE DATA ROWS");
        NHIS(i) = h;
        NFUT(i) = f;
        IMMODEL.IM_LEAD(i) = lead;
        uwrite_list(s.iu, {i, h, f, lead});
    }
    int32_t hout = 0;
    if (!s.parse("(24X,I4)", {hout}, "THE OUTPUT RECORD")) return false;
    const std::string name(trim_right(s.record(s.next - 1).substr(0, 22)));
    s.say(" THE OUTPUT SERIES");
    s.say(s.record(s.next - 1));
    if (hout < 0) return s.fail(ERR_MALFORMED, "THE OUTPUT'S HISTORY COUNT IS NEGATIVE");
    if (hout > nob) return s.fail(ERR_TOO_LARGE, "THE OUTPUT'S HISTORY PASSES THE DATA ROWS");

    // The dynamic inputs: terms and history.
    if (q < 1) {
        s.say("NO DYNAMIC INPUT SERIES");
    } else {
        s.say("AT POINT D1");
        for (int32_t i = 1; i <= q; ++i) {
            int32_t n = 0;
            if (!s.parse("(I4)", {n}, "AN INPUT'S TERM COUNT")) return false;
            uwrite_list(s.iu, {std::string("AT POINT D2"), i, q, n});
            if (n < 0) return s.fail(ERR_MALFORMED, "AN INPUT'S TERM COUNT IS NEGATIVE");
            if (n > MAXTERMS) return s.fail(ERR_TOO_LARGE, "AN INPUT HAS MORE THAN 10000 TERMS");
            NTERM(i) = n;
            if (!read_terms(s, i, n, "AN INPUT'S TERMS")) return false;
            // Every term of every period must meet a stored value: rows NOB - h + 1 .. NOB + f.
            const int32_t lead = IMMODEL.IM_LEAD(i);
            for (int32_t j = 1; j <= n; ++j) {
                const int64_t lo = int64_t{nob} + 1 + lead - LAGS(j, i), hi = int64_t{nob} + nf + lead - LAGS(j, i);
                if (LAGS(j, i) < 0 || lo < int64_t{nob} - NHIS(i) + 1 || hi > int64_t{nob} + NFUT(i))
                    return s.fail(ERR_LAG, "AN INPUT'S LAG REACHES VALUES THE FILES DO NOT HOLD");
            }
            s.say("AT POINT D4");
            if (NHIS(i) > 0) {
                if (!s.open_history()) return false;
                s.say("AT POINT D6");
                for (int32_t t = nob - NHIS(i) + 1; t <= nob; ++t) {
                    double v = 0.0;
                    if (uread(UNIT_HIS, "(F25.10)", {v}) != IO_OK || !std::isfinite(v))
                        return s.fail(ERR_MALFORMED, "RBEXLITE.HIS IS SHORT OR HOLDS A VALUE THAT IS NOT A NUMBER");
                    DATVAL.X(t, i) = v;
                    uwrite_list(s.iu, {t, v});
                }
            }
        }
    }

    // The lagged output.
    int32_t m = 0;
    if (!s.parse("(I4)", {m}, "THE OUTPUT'S TERM COUNT")) return false;
    s.say("AT POINT D7");
    if (m < 0) return s.fail(ERR_MALFORMED, "THE OUTPUT'S TERM COUNT IS NEGATIVE");
    if (m > MAXTERMS) return s.fail(ERR_TOO_LARGE, "THE OUTPUT HAS MORE THAN 10000 TERMS");
    if (!read_terms(s, ns, m, "THE OUTPUT'S TERMS")) return false;
    for (int32_t j = 1; j <= m; ++j) {
        const int32_t lag = LAGS(j, ns);
        const bool used = std::fabs(RWORK(int64_t{ns - 1} * MAXTERMS + j)) > SMALL_TERM;
        if (lag < 0 || lag > hout || (used && lag == 0))
            return s.fail(ERR_LAG, "AN OUTPUT LAG REACHES VALUES THE FILES DO NOT HOLD");
    }
    // The stored model decides whether the output has a lagged memory, never the current run.
    // The writer lists the longest lag first; a file from elsewhere may not, so the memory is
    // the longest lag of all the terms, and the stored history is read whenever one reaches it.
    int32_t longest = 0;
    for (int32_t j = 1; j <= m; ++j) longest = std::max(longest, LAGS(j, ns));
    IAAPTR = longest + 1;
    s.say("AT POINT D8");
    uwrite_list(s.iu, {std::string("AT POINT D9"), IAAPTR});
    if (IAAPTR >= 2) {
        if (!s.open_history()) return false;
        uwrite_list(s.iu, {std::string("AT POINT D11"), hout});
        for (int32_t t = nob - hout + 1; t <= nob; ++t) {
            double v = 0.0;
            if (uread_list(UNIT_HIS, {v}) != IO_OK || !std::isfinite(v))
                return s.fail(ERR_MALFORMED, "RBEXLITE.HIS IS SHORT OR HOLDS A VALUE THAT IS NOT A NUMBER");
            DATVAL.X(t, ns) = v;
            uwrite_list(s.iu, {t, v});
        }
    }
    s.say(s.his_open ? "CLOSING AT D13" : "CLOSING AT D12");
    if (s.his_open) {
        KVPCLOSE(UNIT_HIS, 0);
        s.his_open = false;
    }

    // The separator and the baselines.
    if (s.next > s.nrec) return s.fail(ERR_MALFORMED, "RBEXLITE.QBL ENDS BEFORE THE BASELINE");
    s.say("AT POINT D14");
    s.say(s.record(s.next));
    uwrite_list(s.iu, {s.next, nf});
    ++s.next;
    for (int32_t k = 1; k <= nf; ++k) {
        double b = 0.0;
        if (!s.parse("(F25.10)", {b}, "THE BASELINE")) return false;
        if (!std::isfinite(b)) return s.fail(ERR_MALFORMED, "A BASELINE IS NOT A NUMBER");
        DATVAL.X(nob + k, ns) = b;
        uwrite_list(s.iu, {k, nob + k, b});
    }

    // The future values of the dynamic inputs.
    s.say("AT POINT D15");
    if (q >= 1) {
        if (!file_exists("RBEXLITE.FUT")) return s.fail(ERR_MALFORMED, "RBEXLITE.FUT IS MISSING");
        KVPOPEN(UNIT_FUT, "RBEXLITE.FUT");
        if (!io_connected(UNIT_FUT)) return s.fail(ERR_MALFORMED, "RBEXLITE.FUT CANNOT BE OPENED");
        s.say("AT POINT D16");
        for (int32_t i = 1; i <= q; ++i) {
            uwrite_list(s.iu, {std::string("AT POINT D17"), i, q, NFUT(i)});
            for (int32_t t = nob + 1; t <= nob + NFUT(i); ++t) {
                double v = 0.0;
                if (uread_list(UNIT_FUT, {v}) != IO_OK || !std::isfinite(v)) {
                    KVPCLOSE(UNIT_FUT, 0);
                    return s.fail(ERR_MALFORMED, "RBEXLITE.FUT IS SHORT OR HOLDS A VALUE THAT IS NOT A NUMBER");
                }
                DATVAL.X(t, i) = v;
                uwrite_list(s.iu, {t, v});
            }
        }
        KVPCLOSE(UNIT_FUT, 0);
    }
    s.say("AT POINT D18");

    // The forecasts, period by period. The recursion runs on the model's own scale: a later
    // period's lagged output is the earlier forecast before it is taken back through the power
    // transform, as the stored history is.
    const FVec<const double> cout(&RWORK(int64_t{ns - 1} * MAXTERMS + 1), MAXTERMS);
    for (int32_t k = 1; k <= nf; ++k) {
        const int32_t t = nob + k;
        double& y = DATVAL.X(t, ns);
        uwrite_list(s.iu, {std::string(" START COMPUTE"), k, t, y, IAAPTR});
        if (IAAPTR < 1) {
            s.say(" THERE IS NO LAGGED MEMORY OF Y");
        } else {
            double sum = 0.0;
            for (int32_t j = 1; j <= m; ++j) {
                const double c = cout(j), v = DATVAL.X(t - LAGS(j, ns), ns);
                if (std::fabs(c) <= SMALL_TERM || std::fabs(v) <= SMALL_TERM) continue;
                sum += c * v;
            }
            y += sum;
            uwrite_list(s.iu, {std::string(" AFTER ADJ FOR LAG Y WE SHOW FORECAST & ADJ"), y, sum});
        }
        for (int32_t i = 1; i <= q; ++i) {
            const int32_t n = NTERM(i), lead = IMMODEL.IM_LEAD(i);
            const double* ci = &RWORK(int64_t{i - 1} * MAXTERMS + 1);
            bool all32 = true;
            for (int32_t j = 1; j <= n && all32; ++j) all32 = std::fabs(DATVAL.X(t + lead - LAGS(j, i), i) - 32.0) <= 1e-6;
            double sum = 0.0;
            if (all32) {
                // The marker value 32.0 throughout the period's window: no contribution.
                for (int32_t j = 1; j <= n; ++j) DATVAL.X(t + lead - LAGS(j, i), i) = 0.0;
            } else {
                for (int32_t j = 1; j <= n; ++j) {
                    const double c = ci[j - 1], v = DATVAL.X(t + lead - LAGS(j, i), i);
                    if (std::fabs(c) <= SMALL_TERM || std::fabs(v) <= SMALL_TERM) continue;
                    sum += c * v;
                }
            }
            y += sum;
            uwrite_list(s.iu, {std::string(" AFTER ADJ FOR THIS INPUT SERIES RHS"), i, y, sum});
        }
        double f = y;
        if (takes_power(lambda)) {
            double offset = 0.0;
            int32_t dir = 2;
            PWRTRN(FVec<double>(&f, 1), 1, lambda, offset, dir);
            if (dir == -1) return s.fail(ERR_BACK_TRANSFORM, "A FORECAST CANNOT BE TAKEN BACK THROUGH THE POWER TRANSFORM");
        }
        result(k) = f;
        FChar<50> line;
        line.blank();
        write_internal(line, "(A15,2I4,1X,F25.10)", {std::string("*FINAL FORECAST"), k, t, f});
        // A forecast too large for ten decimals in 25 columns (or too small to show three
        // digits in them) in exponent form, not asterisks.
        line.sub(25, 49) = table_real_text(f, 25, "(F25.10)");
        s.say(line.str());
    }
    nf_out = nf;

    // The trace's closing lines and the debug copy of the forecasts.
    uwrite_list(s.iu, {std::string("AT POINT D30"), IDEBUG, static_cast<int32_t>(name.size())});
    s.say(" " + name);
    bool pre = false;
    if (IDEBUG == 1 && !name.empty()) {
        s.say("AT POINT D35");
        KVPOPEN(UNIT_PRE, name + ".PRE");
        pre = io_connected(UNIT_PRE);
    }
    for (int32_t k = 1; k <= nf; ++k) {
        uwrite_list(s.iu, {k, result(k)});
        if (pre) uwrite(UNIT_PRE, "(200A)", {table_real_text(result(k), 15, "(F15.6)")});
    }
    uwrite_list(s.iu, {nf, nf, nf, IDEBUG});
    s.say(pre ? name + ".PRE" : std::string(" "));
    s.say(pre ? " OPENED " : " CLOSED ");
    if (pre) {
        s.say(" CLOSING ");
        KVPCLOSE(UNIT_PRE, 0);
    }
    return true;
}

}  // namespace

void LITESCOR(HostArgsRecord& A) {
    Trace trace("LITESCOR");
    if (!file_exists("RBEXLITE.QBL")) return;
    DatsetRecord& d = DATSET;
    Scoring s{A};
    FILEDEL("SIMFORE.TXT");
    if (!open_pooled(s.iu, "SIMFORE.TXT")) return;

    // The opening histogram of standard normal draws.
    RUNCTL.ISEED = single(45.2f);
    MSRNG(NDRAWS, 1.0, RUNCTL.ISEED, YW.view(), IA.view());
    for (int32_t i = 1; i <= NDRAWS; ++i) DATVAL.YWORK(i) = YW(i);
    double mean = 0.0;
    HIST(1, FVec<const double>(&DATVAL.YWORK(1), NDRAWS), NDRAWS, s.iu, 2, mean);

    // What a failed scoring puts back.
    const int32_t nob = d.NOB, nf = d.NF, iperd = d.IPERD, y0 = d.IYEAR0, p0 = d.IPER0, ns = d.NSERIE;
    const int32_t iaaptr = IAAPTR;
    FArray<int32_t, MAXSER> leads;
    for (int32_t k = 1; k <= MAXSER; ++k) leads(k) = IMMODEL.IM_LEAD(k);

    int32_t scored = 0;
    FArray<double, MAXNF> forecasts;
    const bool ok = score(s, forecasts.view(), scored);
    if (s.nrec > 0) {
        // MODLINES now holds the lite records, and no model line of the run.
        A.modelp().put(2, 0);
        A.modelp().put(9, static_cast<int16_t>(s.nrec));
    }
    if (ok) {
        // The result area follows the coefficient areas of the stored model's series.
        const int64_t at = int64_t{MAXTERMS} * d.NSERIE;
        for (int32_t k = 1; k <= scored; ++k) {
            RWORK(at + k) = forecasts(k);
            A.forecasts().put(k, forecasts(k));
        }
        A.modelp().put(1, static_cast<int16_t>(scored));
        A.modelp().put(8, static_cast<int16_t>(scored));
    } else {
        if (s.his_open) KVPCLOSE(UNIT_HIS, 0);
        d.NOB = nob;
        d.NF = nf;
        d.IPERD = iperd;
        d.IYEAR0 = y0;
        d.IPER0 = p0;
        d.NSERIE = ns;
        IAAPTR = iaaptr;
        for (int32_t k = 1; k <= MAXSER; ++k) IMMODEL.IM_LEAD(k) = leads(k);
    }
    FILECLOSE(s.iu, 0);
}

}  // namespace qbx
