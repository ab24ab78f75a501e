// Probes of the data set and model records for the save-and-restore tests: a state filler that
// gives every field a value of its own (distinct between fields and between states), and a
// list of probes that read the fields back as text, each tagged with its field and its slot
// and entry, so that a test can say field by field which value it expects after a restore.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/expansion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/work_areas.h"

namespace qbx::testing {

// The counts that shape a state: series, observations and the model slots' structure (the
// same in every slot).
struct StateShape {
    int32_t nserie, nob;
    int32_t nd;        // differencing factors
    int32_t nf1, nf2;  // denominator and numerator factors
    int32_t npf[4];    // coefficients per factor (beyond nf1 + nf2 the filler's stale values stay)

    int32_t factors() const { return nf1 + nf2; }
    int32_t coefs() const {
        int32_t n = 0;
        for (int32_t f = 0; f < factors(); ++f) n += npf[f];
        return n;
    }
};

constexpr int32_t PROBE_SLOTS = 5;  // slots and columns probed (states use at most 4)

// Fills the records with a state: every probed field gets base + a running number (names get
// "N" and that number), then the counts of the shape are put in place.
inline void fill_state(double base, const StateShape& s) {
    double v = base;
    auto next = [&v] { return v += 1.0; };
    auto inext = [&] { return static_cast<int32_t>(next()); };
    auto name = [&] { return "N" + std::to_string(inext()); };
    DatsetRecord& d = DATSET;
    d.NSERIE = s.nserie;
    d.NOB = s.nob;
    d.IPERD = inext(), d.IYEAR0 = inext(), d.IPER0 = inext(), d.NZDROP = inext();
    d.LCURNM = inext(), d.CURNAM = name();
    d.NF = inext(), d.IWNU = inext(), d.ISNU = inext();
    d.ISERNO(0) = inext();
    d.ITYPE(0) = s.nserie - 1;  // as every traced call leaves it
    ImmodelRecord& m = IMMODEL;
    m.ICONST = inext(), m.CONVAL = next(), m.CONSE = next();
    RSQOUT.NPMOD = inext();
    IAAPTR = inext();
    for (int32_t k = 1; k <= PROBE_SLOTS; ++k) {
        d.ITYPE(k) = inext(), d.ISERNO(k) = inext();
        d.SERNAM(k) = name();
        SERNAM2(k) = name();
        m.IM_LEAD(k) = inext();
        m.IM_PWR(k, 1) = next(), m.IM_PWR(k, 2) = next();
        m.IM_ND(k) = inext();
        for (int32_t i = 1; i <= MAXDIF; ++i) m.IM_DLAG(i, k) = inext();
        m.IM_NF(1, k) = inext(), m.IM_NF(2, k) = inext();
        for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, k) = inext();
        for (int32_t i = 1; i <= MAXNP; ++i)
            m.IM_LAG(i, k) = inext(), m.IM_PAR(i, k) = next(), m.IM_SE(i, k) = next();
        IpmodelRecord& p = IPMODEL;
        p.IP_ICON(k) = inext(), p.IP_CONST(k) = next();
        p.IP_PWR(k, 1) = next(), p.IP_PWR(k, 2) = next();
        p.IP_NF(1, k) = inext(), p.IP_NF(2, k) = inext();
        for (int32_t f = 1; f <= MAXFAC; ++f) p.IP_NPF(f, k) = inext();
        for (int32_t i = 1; i <= MAXNP; ++i) p.IP_LAG(i, k) = inext(), p.IP_PAR(i, k) = next();
        p.IP_ND(k) = inext();
        for (int32_t i = 1; i <= MAXDIF; ++i) p.IP_DLAG(i, k) = inext();
        MSEXOUT.LS(k) = inext();
        for (int32_t r = 1; r <= MAXROW; ++r) DATVAL.X(r, k) = next();
    }
    for (int32_t i = 1; i <= PROBE_SLOTS * MAXNOB; ++i) DATVAL.XRAW(i) = next();
    // The shape.
    for (int32_t k = 1; k <= PROBE_SLOTS; ++k) {
        m.IM_ND(k) = s.nd;
        m.IM_NF(1, k) = s.nf1, m.IM_NF(2, k) = s.nf2;
        for (int32_t f = 1; f <= s.factors(); ++f) m.IM_NPF(f, k) = s.npf[f - 1];
    }
}

// One probed field: its name, its slot (0 for a scalar), its entry within the slot (0 for
// none), and a reader.
struct Probe {
    std::string field;
    int32_t k, i;
    std::function<std::string()> read;
    std::string label() const {
        return field + "(" + std::to_string(k) + (i ? "," + std::to_string(i) : "") + ")";
    }
};

inline std::string text(double x) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", x);
    return b;
}
inline std::string text(int32_t x) { return std::to_string(x); }
template <std::size_t N>
std::string text(const FChar<N>& s) {
    return s.string();
}

// Rows of X that the probes read in every probed column.
inline std::vector<int32_t> probed_rows() {
    std::vector<int32_t> rows;
    for (int32_t r = 1; r <= 12; ++r) rows.push_back(r);
    for (int32_t r : {300, 605, 606, 607, 608, 609, 610, MAXROW}) rows.push_back(r);
    return rows;
}

inline std::vector<Probe> record_probes() {
    std::vector<Probe> p;
    auto add = [&p](std::string f, int32_t k, int32_t i, std::function<std::string()> r) {
        p.push_back({std::move(f), k, i, std::move(r)});
    };
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    add("NSERIE", 0, 0, [&d] { return text(d.NSERIE); });
    add("NOB", 0, 0, [&d] { return text(d.NOB); });
    add("IPERD", 0, 0, [&d] { return text(d.IPERD); });
    add("IYEAR0", 0, 0, [&d] { return text(d.IYEAR0); });
    add("IPER0", 0, 0, [&d] { return text(d.IPER0); });
    add("NZDROP", 0, 0, [&d] { return text(d.NZDROP); });
    add("LCURNM", 0, 0, [&d] { return text(d.LCURNM); });
    add("CURNAM", 0, 0, [&d] { return text(d.CURNAM); });
    add("NF", 0, 0, [&d] { return text(d.NF); });
    add("IWNU", 0, 0, [&d] { return text(d.IWNU); });
    add("ISNU", 0, 0, [&d] { return text(d.ISNU); });
    add("ITYPE(0)", 0, 0, [&d] { return text(d.ITYPE(0)); });
    add("ISERNO(0)", 0, 0, [&d] { return text(d.ISERNO(0)); });
    add("ICONST", 0, 0, [&m] { return text(m.ICONST); });
    add("CONVAL", 0, 0, [&m] { return text(m.CONVAL); });
    add("CONSE", 0, 0, [&m] { return text(m.CONSE); });
    add("NPMOD", 0, 0, [] { return text(RSQOUT.NPMOD); });
    add("IAAPTR", 0, 0, [] { return text(IAAPTR); });
    for (int32_t k = 1; k <= PROBE_SLOTS; ++k) {
        add("ITYPE", k, 0, [&d, k] { return text(d.ITYPE(k)); });
        add("ISERNO", k, 0, [&d, k] { return text(d.ISERNO(k)); });
        add("SERNAM", k, 0, [&d, k] { return text(d.SERNAM(k)); });
        add("SERNAM2", k, 0, [k] { return text(SERNAM2(k)); });
        add("IM_LEAD", k, 0, [&m, k] { return text(m.IM_LEAD(k)); });
        for (int32_t j = 1; j <= 2; ++j) add("IM_PWR", k, j, [&m, k, j] { return text(m.IM_PWR(k, j)); });
        add("IM_ND", k, 0, [&m, k] { return text(m.IM_ND(k)); });
        for (int32_t i = 1; i <= MAXDIF; ++i)
            add("IM_DLAG", k, i, [&m, k, i] { return text(m.IM_DLAG(i, k)); });
        for (int32_t j = 1; j <= 2; ++j) add("IM_NF", k, j, [&m, k, j] { return text(m.IM_NF(j, k)); });
        for (int32_t f = 1; f <= MAXFAC; ++f)
            add("IM_NPF", k, f, [&m, k, f] { return text(m.IM_NPF(f, k)); });
        for (int32_t i = 1; i <= MAXNP; ++i) {
            add("IM_LAG", k, i, [&m, k, i] { return text(m.IM_LAG(i, k)); });
            add("IM_PAR", k, i, [&m, k, i] { return text(m.IM_PAR(i, k)); });
            add("IM_SE", k, i, [&m, k, i] { return text(m.IM_SE(i, k)); });
        }
        IpmodelRecord& q = IPMODEL;
        add("IP_ICON", k, 0, [&q, k] { return text(q.IP_ICON(k)); });
        add("IP_CONST", k, 0, [&q, k] { return text(q.IP_CONST(k)); });
        for (int32_t j = 1; j <= 2; ++j) add("IP_PWR", k, j, [&q, k, j] { return text(q.IP_PWR(k, j)); });
        for (int32_t j = 1; j <= 2; ++j) add("IP_NF", k, j, [&q, k, j] { return text(q.IP_NF(j, k)); });
        for (int32_t f = 1; f <= MAXFAC; ++f)
            add("IP_NPF", k, f, [&q, k, f] { return text(q.IP_NPF(f, k)); });
        for (int32_t i = 1; i <= MAXNP; ++i) {
            add("IP_LAG", k, i, [&q, k, i] { return text(q.IP_LAG(i, k)); });
            add("IP_PAR", k, i, [&q, k, i] { return text(q.IP_PAR(i, k)); });
        }
        add("IP_ND", k, 0, [&q, k] { return text(q.IP_ND(k)); });
        for (int32_t i = 1; i <= MAXDIF; ++i)
            add("IP_DLAG", k, i, [&q, k, i] { return text(q.IP_DLAG(i, k)); });
        add("LS", k, 0, [k] { return text(MSEXOUT.LS(k)); });
        for (int32_t r : probed_rows()) add("X", k, r, [k, r] { return text(DATVAL.X(r, k)); });
    }
    for (int32_t i = 1; i <= 8 * PROBE_SLOTS + 5; ++i)
        add("XRAW", 0, i, [i] { return text(DATVAL.XRAW(i)); });
    return p;
}

inline std::vector<std::string> snapshot(const std::vector<Probe>& probes) {
    std::vector<std::string> s;
    s.reserve(probes.size());
    for (const Probe& p : probes) s.push_back(p.read());
    return s;
}

// What each restore brings back, field by field: true where the restore puts the saved value
// back, false where the field keeps the value the trial left. A restore covers only the saved
// series 1..NSERIE, and of a model slot only the entries the saved counts make meaningful (the
// IM_ND differencing lags, the IM_NPF counts of the IM_NF factors and the coefficient entries
// of those factors). The rows of X are split by the saved NOB.
enum SaveArea { EQ2_AREA, STOEQUA_AREA, SAFE_AREA, DA2_AREA };

struct RestoreRule {
    const char* field;
    bool restored[4];  // EQ2, STOEQUA, SAFE, DA2
};

// clang-format off
inline const RestoreRule RESTORE_TABLE[] = {
    //  field                   EQ2    STOEQUA SAFE   DA2
    {"NSERIE",                {true,  true,  true,  true }},
    {"ITYPE(0)",              {false, false, true,  true }},  // := NSERIE - 1
    {"NOB",                   {false, false, true,  true }},
    {"IYEAR0",                {false, false, false, true }},
    {"IPER0",                 {false, false, false, true }},
    {"IPERD",                 {false, false, false, false}},
    {"NZDROP",                {false, false, false, false}},
    {"LCURNM",                {false, false, false, false}},
    {"CURNAM",                {false, false, false, false}},
    {"NF",                    {false, false, false, false}},
    {"IWNU",                  {false, false, false, false}},
    {"ISNU",                  {false, false, false, false}},
    {"ISERNO(0)",             {false, false, false, false}},
    {"ICONST",                {true,  true,  true,  false}},
    {"CONVAL",                {true,  true,  true,  false}},
    {"CONSE",                 {false, false, true,  false}},
    {"NPMOD",                 {false, false, true,  false}},
    {"IAAPTR",                {false, false, true,  false}},
    {"ITYPE",                 {true,  true,  false, true }},
    {"ISERNO",                {false, false, false, true }},
    {"SERNAM",                {false, true,  true,  true }},
    {"SERNAM2",               {false, false, false, true }},  // DA2: the saved SERNAM
    {"IM_LEAD",               {true,  true,  true,  true }},
    {"IM_PWR",                {true,  true,  false, false}},
    {"IM_ND",                 {true,  true,  true,  false}},
    {"IM_DLAG",               {true,  true,  true,  false}},
    {"IM_NF",                 {true,  true,  true,  false}},
    {"IM_NPF",                {true,  true,  true,  false}},
    {"IM_LAG",                {true,  true,  true,  false}},
    {"IM_PAR",                {true,  true,  true,  false}},
    {"IM_SE",                 {true,  true,  true,  false}},
    {"IP_ICON",               {false, false, false, false}},
    {"IP_CONST",              {false, false, false, false}},
    {"IP_PWR",                {false, false, false, false}},
    {"IP_NF",                 {false, false, false, false}},
    {"IP_NPF",                {false, false, false, false}},
    {"IP_LAG",                {false, false, false, false}},
    {"IP_PAR",                {false, false, false, false}},
    {"IP_ND",                 {false, false, false, false}},
    {"IP_DLAG",               {false, false, false, false}},
    {"LS",                    {false, false, true,  false}},
    {"XRAW history",          {false, false, true,  true }},  // 1..NSERIE x NOB
    {"XRAW beyond",           {false, false, false, false}},
    {"X history rows",        {false, false, true,  false}},  // SAFE: from the saved XRAW block
    {"X future rows",         {false, false, false, true }},  // NOB+1..NOB+600
    {"X later rows",          {false, false, false, false}},
};
// clang-format on

// The row of the table that governs a probe, given the saved shape.
inline std::string restore_row(const Probe& p, const StateShape& saved) {
    if (p.field == "X") {
        if (p.i <= saved.nob) return "X history rows";
        if (p.i <= saved.nob + 600) return "X future rows";
        return "X later rows";
    }
    if (p.field == "XRAW") return p.i <= saved.nserie * saved.nob ? "XRAW history" : "XRAW beyond";
    return p.field;
}

// Within the saved series and the meaningful part of their slots.
inline bool within_saved(const Probe& p, const StateShape& saved) {
    if (p.k > saved.nserie) return false;
    if (p.field == "IM_DLAG") return p.i <= saved.nd;
    if (p.field == "IM_NPF") return p.i <= saved.factors();
    if (p.field == "IM_LAG" || p.field == "IM_PAR" || p.field == "IM_SE") return p.i <= saved.coefs();
    return true;
}

// Checks every probe after a restore of AREA: the saved state's value where the table says the
// field comes back, the trial's value elsewhere. Every probe must differ between the two
// states, or the check could not tell them apart.
inline void expect_restored_fields(SaveArea area, const StateShape& saved,
                                   const std::vector<Probe>& probes,
                                   const std::vector<std::string>& saved_values,
                                   const std::vector<std::string>& trial_values,
                                   const std::vector<std::string>& after) {
    std::map<std::string, bool> rule;
    for (const RestoreRule& r : RESTORE_TABLE) rule[r.field] = r.restored[area];
    std::map<std::string, std::size_t> at;
    for (std::size_t n = 0; n < probes.size(); ++n) at[probes[n].label()] = n;
    for (std::size_t n = 0; n < probes.size(); ++n) {
        const Probe& p = probes[n];
        ASSERT_NE(saved_values[n], trial_values[n]) << p.label() << " does not tell the states apart";
        const std::string row = restore_row(p, saved);
        ASSERT_TRUE(rule.count(row)) << "no rule for " << row;
        std::string want = trial_values[n];
        if (rule[row] && within_saved(p, saved)) {
            std::size_t from = n;
            if (area == DA2_AREA && p.field == "SERNAM2")
                from = at.at("SERNAM(" + std::to_string(p.k) + ")");
            if (area == SAFE_AREA && row == "X history rows")
                from = at.at("XRAW(0," + std::to_string((p.k - 1) * saved.nob + p.i) + ")");
            want = saved_values[from];
        }
        EXPECT_EQ(after[n], want) << p.label() << " [" << row << "]";
    }
}

}  // namespace qbx::testing
