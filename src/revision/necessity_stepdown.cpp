#include "revision/necessity_stepdown.h"

#include <cmath>
#include <string>
#include <string_view>

#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/kept_series.h"
#include "foundation/notes.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "report/html_text.h"
#include "revision/coefficient_analysis.h"
#include "revision/simplification.h"
#include "revision/structure_deletion.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// A smaller constant standard error is replaced by this one; both for data near 100, carried
// to the output's units by output_units_ratio().
constexpr double NO_CONSE = 1e-31;
constexpr double CONSE_STANDIN = 0.1;
constexpr double GAIN_SE_FLOOR = 1e-10;   // the same for the gain and denominator tests
constexpr double PASS_FACTOR = 0.9;       // the critical value shrinks by it on every pass
constexpr double CONSTANT_T = 2.0;        // the constant's |t| of the general deletion
constexpr double TCON_UNDIFFERENCED = single(99.99f);
constexpr double TCON_NO_SE = single(1.23456f);
constexpr double TREND_CONSTANT = single(0.1f);  // constant a removed local trend leaves
constexpr double NEAR_CANCEL = 0.1;       // |d + second numerator coefficient| of the entry rule
constexpr double UNIT_DENOMINATOR = 0.9;  // a denominator that cancels the input's differencing
constexpr double UNIT_GAIN = 0.01;        // |w0 - 1| of a transfer function reduced to its gain
constexpr double GAIN_CANCEL = 1.0;       // |d + w1| of the same
constexpr int32_t FIXED_EFFECT_PASSES = 20;

// The call sites handed to the structure deletion.
constexpr int32_t SITE_UNIT_ROOT = 61;
constexpr int32_t SITE_GAIN_DENOMINATOR = 62;
constexpr int32_t SITE_GAIN_SECOND = 63;
constexpr int32_t SITE_NO_GAIN_DENOMINATOR = 64;
constexpr int32_t SITE_NO_GAIN_NUMERATOR = 65;
constexpr int32_t SITE_DENOMINATOR = 66;
constexpr int32_t SITE_SIMPLIFY = 67;
constexpr int32_t SITE_GENERAL = 68;
// The sites of delete_input's restore of the data kept before the intermittent-demand conversion.
constexpr int32_t RESTORE_NO_GAIN = 31;    // after an input reduced to no gain
constexpr int32_t RESTORE_EMPTY = 33;      // after an input left without factors

// Deletion bookkeeping of one call (DELBOOK).
struct Delbook {
    int32_t NPMOD0 = 0;  // parameters at the set-up
    int32_t MAXDEL = 1;  // "MAXDEL.KVP"; shown in a debug line only
    int32_t NPASS = 1;   // passes of the call
    int32_t NHALF = 0;   // passes that may follow an input deletion
    int32_t i = 0;       // pass counter
    double c = 0.0;      // the pass's critical value
};

bool begins(const FChar<22>& name, std::string_view prefix) { return name.str().substr(0, prefix.size()) == prefix; }

int32_t factors_of(int32_t k) {
    const int32_t n = IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k);
    return n < 0 ? 0 : (n > MAXFAC ? MAXFAC : n);
}

int32_t coefficients_of(int32_t k) {
    int32_t n = 0;
    for (int32_t f = 1; f <= factors_of(k); ++f) n += IMMODEL.IM_NPF(f, k);
    return n;
}

// What tells whether the model changed: any deletion, addition or differencing alters one of
// these.
struct Shape {
    int32_t nserie = 0, iconst = 0, coefficients = 0, factors = 0, differences = 0;
    bool operator==(const Shape&) const = default;
};

Shape shape_now() {
    Shape s;
    s.nserie = DATSET.NSERIE;
    s.iconst = IMMODEL.ICONST;
    for (int32_t k = 1; k <= DATSET.NSERIE && k <= MAXSLOT; ++k) {
        s.coefficients += coefficients_of(k);
        s.factors += factors_of(k);
        s.differences += IMMODEL.IM_ND(k);
    }
    return s;
}

bool log_open() { return UNITS.LOGU != 0 && io_connected(UNITS.LOGU); }

void blank_line(int32_t unit) { uwrite(unit, "(/)", {}); }

bool is_html(int32_t unit) {
    const std::string name = io_unit_name(unit);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& ch : ext)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return ext == ".HTM" || ext == ".HTML";
}

// A report line made of the engine's TEXT and an outside NAME (escaped on an HTML page).
void report_named(std::string_view text, std::string_view name) {
    const int32_t unit = RPTPAGE.IREPU;
    const std::string field = is_html(unit) ? html_escape(name) : std::string(name);
    uwrite(unit, "(200A)", {std::string(text) + field});
}

// The single free-format integer of "MAXDEL.KVP"; 1 when the file holds none.
int32_t read_maxdel() {
    int32_t v = 1;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return v;
    KVPOPEN(iu, "MAXDEL.KVP");
    int32_t got = 0;
    if (io_connected(iu) && uread_list(iu, {got}) == IO_OK) v = got;
    FILECLOSE(iu, 0);
    return v;
}

// Removes one coefficient (KIND 0) or factor (KIND 1) of series K.
void delete_part(int32_t kind, int32_t ipoly, int32_t ipar, int32_t k, int32_t site, int32_t& MSCALL) {
    ImmodelRecord& m = IMMODEL;
    MSCALL = site;
    MSDELM(kind, ipoly, ipar, m.IM_NF.col(k), site, m.IM_SE.col(k), m.IM_NPF.col(k), m.IM_LAG.col(k),
           m.IM_PAR.col(k), k, m.ICONST);
}

// With only the output series left, the data kept before the intermittent-demand conversion
// ("FAST.SPA") come back.
void restore_sparse_data(int32_t site) {
    if (DATSET.NSERIE != 1 || !file_exists("FAST.SPA")) return;
    FILECOPY("FAST.SPA", "FAST.DAT");
    if (IER) return;
    RDA2(site);
    if (IER) return;
    RUNCTL.INTERM = 0;
    FILEDEL("FAST.SPA");
}

// Deletes input K; a local time trend leaves a constant in its place.
void delete_input(int32_t k, FVec<FChar<22>> NAMES, int32_t site, int32_t restore_site) {
    if (name_of_kind(NAMES(k), KIND_TREND)) {
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = start_in_output_units(TREND_CONSTANT);
    }
    DEL(k, NAMES, site);
    if (IER) return;
    restore_sparse_data(restore_site);
}

// The debug line of the set-up, written to the report between two blank lines.
void debug_line(int32_t ICALL, int32_t INEC) {
    FChar<83> line;
    line = " IDCN=12 NC=X MAXDEL=XX NPMOD=1234 NSERIE=1234 NOBR=1234 R=123456 ASOS=";
    const int32_t nobr = SERIESRUN.NRES - RSQOUT.NPMOD > 0 ? SERIESRUN.NRES - RSQOUT.NPMOD : 0;
    write_internal(line.sub(7, 8), "(I2)", {ICALL});
    write_internal(line.sub(13, 13), "(I1)", {INEC});
    write_internal(line.sub(22, 23), "(I2)", {2});
    write_internal(line.sub(31, 34), "(I4)", {RSQOUT.NPMOD});
    write_internal(line.sub(42, 46), "(I4)", {DATSET.NSERIE});
    write_internal(line.sub(53, 56), "(I4)", {nobr});
    write_internal(line.sub(60, 65), "(F6.5)", {RSQOUT.R});
    write_internal(line.sub(71, 83), "(G13.6)", {RSQOUT.ASOS});
    const int32_t unit = RPTPAGE.IREPU;
    blank_line(unit);
    uwrite(unit, "(200A)", {line.sub(1, 80).str()});
    blank_line(unit);
}

// The protection of "CONSTRAN.KVP" for series 1: true when the file lists its name.
bool protected_by_constran(const FChar<22>& name) {
    const int32_t logu = log_open() ? UNITS.LOGU : 0;
    const bool exists = file_exists("CONSTRAN.KVP");
    const int32_t held = io_unit_of("CONSTRAN.KVP");
    if (logu) {
        uwrite_list(logu, {exists ? " IT EXISTS " : " IT DOES NOT EXIST ", held});
        uwrite_list(logu, {held != 0 ? " IT IS OPEN " : " IT IS NOT OPEN "});
    }
    if (held != 0) FILECLOSE(held, 0);
    if (!exists) return false;
    // In run mode 0 the list names a series by its first eight characters.
    const KeptSeriesRule rule = MODE == 0 ? KeptSeriesRule::ShortName : KeptSeriesRule::WholeName;
    const int32_t ln = lentrm(name.str(), MODE == 0 ? 8 : 22);
    const std::string_view own = name.str().substr(0, static_cast<std::size_t>(ln));
    const auto log_comparison = [&](const FChar<22>& rec) {
        if (!logu) return;
        const int32_t lr = lentrm(rec.str(), 22);
        uwrite_list(logu, {lr, ln, rec.str().substr(0, static_cast<std::size_t>(lr)), own});
    };
    FChar<22> listed;
    if (!listed_as_kept(name, rule, &listed, log_comparison)) return false;
    const int32_t unit = RPTPAGE.IREPU;
    blank_line(unit);
    report_named(" BYPASSING THE DELETION OF ", listed.str());
    blank_line(unit);
    return true;
}

// Drops an input's only denominator factor when it nearly cancels its numerator: the entry
// rule. True when it did.
bool drop_cancelling_denominator(int32_t l) {
    const ImmodelRecord& m = IMMODEL;
    if (m.IM_NF(1, l) != 1 || m.IM_NF(2, l) < 2 || coefficients_of(l) < 3) return false;
    if (!(std::fabs(m.IM_PAR(1, l) + m.IM_PAR(3, l)) < NEAR_CANCEL)) return false;
    // This clean-up of the input's form is no deletion of the stepdown: MSCALL keeps what it
    // came with, as callers read a non-zero MSCALL as a structure deleted and drop a restart.
    int32_t site = 0;
    delete_part(msdelm_kind::FACTOR, 1, 1, l, SITE_UNIT_ROOT, site);
    return true;
}

// Removes the last coefficient of the first factor of series K (a factor of more than one
// coefficient): the later coefficients move up one place with their lags and standard errors.
void drop_last_of_first(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    const int32_t n = coefficients_of(k);
    const int32_t p = m.IM_NPF(1, k);
    for (int32_t j = p; j < n; ++j) {
        m.IM_LAG(j, k) = m.IM_LAG(j + 1, k);
        m.IM_PAR(j, k) = m.IM_PAR(j + 1, k);
        m.IM_SE(j, k) = m.IM_SE(j + 1, k);
    }
    m.IM_NPF(1, k) = p - 1;
}

// Removes the empty factor F of series K from the counts.
void drop_empty_factor(int32_t k, int32_t f) {
    ImmodelRecord& m = IMMODEL;
    const int32_t nf = factors_of(k);
    for (int32_t g = f; g < nf; ++g) m.IM_NPF(g, k) = m.IM_NPF(g + 1, k);
    m.IM_NPF(nf, k) = 0;
    if (f <= m.IM_NF(1, k))
        m.IM_NF(1, k) -= 1;
    else
        m.IM_NF(2, k) -= 1;
}

enum class Flow { NextPass, Return, EndBlock };

void stepdown(int32_t& INEC, int32_t IPRT, double TCRIT, int32_t& IRET, FVec<FChar<22>> NAMES, double& TCON,
              int32_t& MSCALL, int32_t ICALL) {
    ImmodelRecord& m = IMMODEL;
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    if (d.NSERIE < 1 || d.NSERIE > MAXSLOT || NAMES.size() < d.NSERIE) return;

    Delbook b;
    bool fixed_effects = false;
    const int32_t inputs = d.ITYPE(0) < d.NSERIE - 1 ? d.ITYPE(0) : d.NSERIE - 1;
    for (int32_t l = 1; l <= inputs; ++l) {
        if (begins(NAMES(l), "FIXED_EFF")) fixed_effects = true;
        if (drop_cancelling_denominator(l)) {
            IRET = 2;
            return;
        }
    }

    IRET = 0;
    if ((d.NSERIE == 2 && interval_series_name(NAMES(1))) || INEC == 0) return;
    if (RSQOUT.R > EXACT_FIT_R2) INEC = 0;
    int32_t ns = d.NSERIE;
    if (INEC != 1) {
        // An exactly zero constant of a differenced output goes (tested on the value itself,
        // as its standard error may be zero).
        if (r.IDEFRUN == 0 && m.ICONST == 1 && m.IM_ND(ns) > 0 && m.CONVAL == 0.0) {
            m.ICONST = 0;
            IRET = 2;
        }
        return;
    }

    NPAZ(npaz_site::STEPDOWN_START);
    b.NPMOD0 = RSQOUT.NPMOD;
    if (ITRIGGER(SW_MAXDEL) == 1) b.MAXDEL = read_maxdel();
    if (log_open()) {
        uwrite_list(UNITS.LOGU, {RSQOUT.NPMOD, 1});
        uwrite_list(UNITS.LOGU, {RSQOUT.NPMOD, 1});
    }
    if (r.IDEFRUN == 0 && r.DOITAFLAG == 0 && IDEBUG == 1) debug_line(ICALL, INEC);
    b.NPASS = fixed_effects ? FIXED_EFFECT_PASSES : 1;
    b.NHALF = static_cast<int32_t>(0.5f * static_cast<float>(b.NPASS));
    b.c = TCRIT;

    for (;;) {
        if (b.i > 0) b.c *= PASS_FACTOR;
        ++b.i;
        NPAZ(npaz_site::STEPDOWN_PASS);
        ns = d.NSERIE;
        const bool differenced = m.IM_ND(ns) > 0;
        if (!differenced && RSQOUT.NPMOD == 1) return;
        if (const double u = output_units_ratio(); std::fabs(m.CONSE) <= NO_CONSE * u) m.CONSE = CONSE_STANDIN * u;
        if (r.IDEFRUN == 0 && m.ICONST == 1 && differenced && std::fabs(m.CONVAL / m.CONSE) <= TCRIT) {
            m.ICONST = 0;
            IRET = 2;
            if (b.i < b.NPASS) continue;
            return;
        }
        if (RSQOUT.NPMOD == 0) return;
        IRET = 0;

        int32_t ISER = ns, IPOLY = 0, IPAR = 0, IFLAG = 0;
        ACAN(ICALL, TCRIT, IRET, FVec<const FChar<22>>(NAMES), r.ICAUS, ISER, IPOLY, IPAR, IFLAG);
        if (IER) return;

        if (ISER == 1 && ITRIGGER(SW_CONSTRAN) == 1 && protected_by_constran(NAMES(1))) {
            INEC = 0;
            r.ISSUF = 0;
            return;
        }
        if (IDEBUG == 1 && log_open()) {
            uwrite_list(UNITS.LOGU, {" AFTER ACAN", ISER, IPOLY, IPAR, ISER});
            if (ISER > 1) {
                int32_t before = 0;
                for (int32_t k = 1; k < ISER; ++k) before += coefficients_of(k);
                uwrite_list(UNITS.LOGU, {" ISER IS > 1 ", IPAR, before});
            }
        }
        if (ISER == -1) {
            INEC = 0;
            IRET = 0;
            return;
        }
        if (IFLAG == 1) {
            IRET = 2;
            return;
        }
        if (ISER < 1 || ISER > ns) return;  // no series of the model: nothing to remove

        const bool input = ISER < ns;
        if (input && m.IM_NF(1, ISER) == 1 && m.IM_ND(ISER) == 1 && m.IM_DLAG(1, ISER) == 1 &&
            m.IM_PAR(1, ISER) > UNIT_DENOMINATOR) {
            r.ISSUF = 1;
            m.IM_ND(ISER) = 0;
            delete_part(msdelm_kind::FACTOR, 1, 1, ISER, SITE_UNIT_ROOT, MSCALL);
            IRET = 2;
            return;
        }

        // The input rules; each either settles the pass or hands the candidate on to the
        // general deletion.
        Flow flow = Flow::NextPass;
        bool general = !input;
        bool clean_up = false;
        if (input) {
            IRET = 2;
            if (IDEBUG == 1) uwrite_list(RPTPAGE.IREPU, {1, ISER, IPAR});
            bool simplify = true;
            if (m.IM_NF(1, ISER) == 1 && m.IM_NPF(1, ISER) == 1 && m.IM_NF(2, ISER) == 1) {
                const double den = m.IM_PAR(1, ISER);
                if (m.IM_NPF(2, ISER) == 2) {
                    // The numerator's coefficients in the units of an input near 1 and an
                    // output near 100 (input_coefficient_units), where the rule's 1 stands.
                    const double u = input_coefficient_units(ISER);
                    const double w0 = m.IM_PAR(2, ISER) / u, w1 = m.IM_PAR(3, ISER) / u;
                    if (std::fabs(w0 - 1.0) <= UNIT_GAIN && std::fabs(den + w1) <= GAIN_CANCEL) {
                        delete_part(msdelm_kind::FACTOR, 1, 1, ISER, SITE_GAIN_DENOMINATOR, MSCALL);
                        if (IER) return;
                        delete_part(msdelm_kind::COEFFICIENT, 1, 2, ISER, SITE_GAIN_SECOND, MSCALL);
                        if (IER) return;
                        simplify = false;
                        flow = b.i < b.NPASS ? Flow::NextPass : Flow::EndBlock;
                    }
                } else if (m.IM_NPF(2, ISER) == 1) {
                    const double sd = m.IM_SE(1, ISER), sw = m.IM_SE(2, ISER);
                    // The gain's standard error has the output's units per unit of the input:
                    // its floor is that of data near 100 and an input near 1 carried to them.
                    const bool measured = std::fabs(sd) > GAIN_SE_FLOOR &&
                                          std::fabs(sw) > GAIN_SE_FLOOR * input_coefficient_units(ISER);
                    const double tw = measured ? std::fabs(m.IM_PAR(2, ISER) / sw) : 0.0;
                    const double td = measured ? std::fabs(den / sd) : 0.0;
                    if (b.c > tw) {
                        simplify = false;
                        const bool kept = r.ICAUS == 1 && d.ISERNO(ISER) != 0 && !intervention_name(NAMES(ISER));
                        if (kept) {
                            IRET = 0;  // the pass changed nothing
                            flow = b.i < b.NPASS ? Flow::NextPass : Flow::Return;
                        } else {
                            delete_part(msdelm_kind::FACTOR, 1, 1, ISER, SITE_NO_GAIN_DENOMINATOR, MSCALL);
                            if (IER) return;
                            delete_part(msdelm_kind::FACTOR, 1, 1, ISER, SITE_NO_GAIN_NUMERATOR, MSCALL);
                            if (IER) return;
                            if (r.ICAUS == 0 || (r.ICAUS == 1 && d.ISERNO(ISER) == 0)) {
                                delete_input(ISER, NAMES, del_site::STEPDOWN, RESTORE_NO_GAIN);
                                if (IER) return;
                            }
                            flow = b.i < b.NPASS ? Flow::NextPass : Flow::EndBlock;
                        }
                    } else if (b.c > td) {
                        simplify = false;
                        delete_part(msdelm_kind::FACTOR, 1, 1, ISER, SITE_DENOMINATOR, MSCALL);
                        if (IER) return;
                        IRET = 2;
                        clean_up = true;
                    }
                }
            }
            if (simplify) {
                // The input's numerator factor count is left as it stands: forcing it to 1 here
                // would orphan the coefficients of a second numerator factor, or revive a stale
                // count of a factor already removed.
                int32_t nfac = 0, icoef = 0, idone = 0, site = SITE_SIMPLIFY;
                FArray<double, MAXNP> work{};
                SIMP(4, ISER, 0, nfac, NAMES(ISER), icoef, idone, work.view(), site);
                if (IER) return;
                if (site != 51) MSCALL = site;
                if (idone == 1) {
                    IRET = 2;
                    if (m.ICONST == 0) m.ICONST = 1;
                    if (b.i >= b.NPASS) {
                        if (IPRT == 1) PRTNOTE(43, 2, 1);
                        return;
                    }
                    clean_up = true;
                } else {
                    general = true;
                }
            }
        }

        if (general) {
            const int32_t f = ISER;
            const bool f_input = f < ns;
            IRET = f_input ? 2 : 0;
            if (!differenced) {
                TCON = m.CONSE != 0.0 ? TCON_UNDIFFERENCED : TCON_NO_SE;
            } else if (m.ICONST == 1 && m.CONSE != 0.0) {
                TCON = std::fabs(m.CONVAL / m.CONSE);
                // A baseline run of an input holds the constant to the pass's critical value.
                if (TCON < (r.DOITAFLAG == 1 ? b.c : CONSTANT_T)) {
                    m.ICONST = 0;
                    m.CONVAL = 0.0;
                    IRET = 2;
                    return;
                }
            }
            if (!f_input) {
                NPAZ(npaz_site::STEPDOWN_NOISE);
                if (RSQOUT.NPMOD != b.NPMOD0) IRET = 2;
            }
            const int32_t nf = factors_of(f);
            clean_up = true;
            if (IPAR == 0) {
                // nothing named: on to the clean-up
            } else if (ITRIGGER(SW_RETFIXED) == 1 && begins(NAMES(f), "FIXED_EFF")) {
                INEC = 0;
                return;
            } else if (IPOLY < 1 || IPOLY > MAXFAC || IPOLY > nf || IPAR > m.IM_NPF(IPOLY, f)) {
                // no coefficient of the series: on to the clean-up
            } else if (f_input && nf == 1 && m.IM_NPF(1, f) == 1 && r.ICAUS == 1) {
                // a protected input
            } else if (m.IM_NF(1, f) == 0 && IPOLY == 1 && IPAR == m.IM_NPF(1, f) && IPAR > 1) {
                drop_last_of_first(f);
                IRET = 2;
                // One deletion per pass: the next pass (with fixed-effect inputs) sees the
                // model as it now stands.
                if (b.i < b.NPASS) continue;
                return;
            } else if (coefficients_of(f) > 0) {
                if (!f_input) {
                    bool below = false;
                    const int32_t n = coefficients_of(f);
                    for (int32_t j = 1; j <= n && !below; ++j) {
                        const double se = m.IM_SE(j, f);
                        below = std::fabs(se) > SE_FLOOR && std::fabs(m.IM_PAR(j, f) / se) <= b.c;
                    }
                    if (!below) return;
                }
                const int32_t kind = m.IM_NPF(IPOLY, f) == 1 ? 1 : 0;
                delete_part(kind, IPOLY, coefficient_position(f, IPOLY, IPAR), f, SITE_GENERAL, MSCALL);
                if (IER) return;
                if (kind == 0 && m.IM_NF(1, f) == 2 && m.IM_NPF(1, f) == 0) drop_empty_factor(f, 1);
                if (!f_input) {
                    while (factors_of(f) > 0 && m.IM_NPF(1, f) == 0) drop_empty_factor(f, 1);
                    const bool none = factors_of(f) == 0;
                    const bool ar2 = m.IM_NF(1, f) == 1 && m.IM_NF(2, f) == 0 && m.IM_NPF(1, f) == 2 &&
                                     m.IM_LAG(1, f) == 1 && m.IM_LAG(2, f) == 2;
                    if (none || ar2) {
                        IRET = 2;  // a coefficient went: the model must be estimated again
                        return;
                    }
                }
                // The input emptied?
                if (f_input && coefficients_of(f) == 0) {
                    if (interval_series_name(NAMES(f))) {
                        INEC = 0;
                        r.ISSUF = 0;
                    } else if ((r.ICAUS != 0 && (r.ICAUS != 1 || d.ISERNO(f) != 0)) || name_of_kind(NAMES(f), KIND_TREND)) {
                        return;
                    } else {
                        const int32_t unit = RPTPAGE.IREPU;
                        blank_line(unit);
                        report_named(" (M3>DELETING ", NAMES(f).str());
                        blank_line(unit);
                        DEL(f, NAMES, del_site::STEPDOWN);
                        if (IER) return;
                        if (IDEBUG == 1) uwrite_list(RPTPAGE.IREPU, {b.i, b.MAXDEL});
                        b.MAXDEL = b.NHALF;
                        IRET = 2;
                        if (b.i <= b.NHALF) continue;
                        return;
                    }
                } else {
                    IRET = 2;
                }
            }
        }

        if (clean_up && flow == Flow::NextPass) {
            // An input left without factors leaves the model.
            const int32_t k = ISER;
            if (k >= 1 && k < d.NSERIE && factors_of(k) == 0) {
                if (IPRT == 1 && r.IQUIET == 0) PRTNOTE(7, 1, 1);
                delete_input(k, NAMES, del_site::STEPDOWN_EMPTY, RESTORE_EMPTY);
                if (IER) return;
            }
            flow = b.i < b.NPASS ? Flow::NextPass : Flow::EndBlock;
        }
        if (flow == Flow::Return) return;
        if (flow == Flow::NextPass) continue;
        break;
    }

    // End block.
    NPAZ(npaz_site::STEPDOWN_END);
    if (RSQOUT.NPMOD != b.NPMOD0) IRET = 2;
    if (IRET != 0) return;
    ns = d.NSERIE;
    if (m.ICONST != 1 || m.IM_ND(ns) <= 0) return;
    if (std::fabs(m.CONSE) > constant_se_floor()) {
        if (b.c > std::fabs(m.CONVAL / m.CONSE)) {
            m.ICONST = 0;
            IRET = 2;
        }
    } else if (r.IDEFRUN == 0 && std::fabs(m.CONVAL / m.CONSE) <= b.c) {
        m.ICONST = 0;
        IRET = 2;
    }
}

}  // namespace

void BJDCN(int32_t& INEC, int32_t IPRT, double TCRIT, int32_t, int32_t& IRET, FVec<FChar<22>> NAMES, double& TCON,
           int32_t& MSCALL, int32_t ICALL) {
    Trace t("BJDCN-", 7, 8, "(I2)", {ICALL});
    // With no stepdown wanted ("NOSTEPDN.KVP", or parameter runs without a settings file)
    // nothing at all happens: IRET stays as the caller left it, so a restart request made by
    // the diagnostic checking just before survives the call.
    if (ITRIGGER(SW_NOSTEPDN) == 1 || (ITRIGGER(SW_ZANTHORP) == 1 && IENGIN == 0)) return;
    const Shape before = shape_now();
    stepdown(INEC, IPRT, TCRIT, IRET, NAMES, TCON, MSCALL, ICALL);
    // IRET says whether the model changed: a call that changed nothing never asks for another
    // estimation, and a pass that finds nothing more does not hide what earlier passes of the
    // same call removed.
    const bool changed = !(shape_now() == before);
    if (IRET == 2 && !changed) IRET = 0;
    if (IRET == 0 && changed) IRET = 2;
}

}  // namespace qbx
