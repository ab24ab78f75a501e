// Fuzz target: the model-file readers GETMOD (the all-series form, and the single-series form
// through GETARI when the data set holds one series), GETARI (one slot of the current model)
// and GETAPW (one slot of the input models) on a file of the fuzzer's bytes. The model records
// are first filled with a model of their own, so that a reader that changes them shows.
//
// Input layout: u8 flags (bits 0-1 the reader: 0 and 3 GETMOD, 1 GETARI, 2 GETAPW; bits 2-4
// the data set's series count less one for GETMOD, the slot less one for the others), then
// the file's bytes up to the end of the input.
//
// Besides the sanitizers: IER is 0 or 2190; a refused file leaves the current model, the input
// models and the series names byte for byte as they were; after a clean read the slots read
// hold no more factors, coefficients or differencing factors than the record holds, differencing
// lags of 1 or more, lags of 0 or more that ascend within each factor, finite coefficients, a
// power from -1 to 1 with a finite offset, a constant flag of 0 or 1 with a finite constant,
// and nothing else of the records changed (no other slot, no standard error, and no lead or
// name that the reader does not read); and writing the model read (PUTMOD), reading that text
// back with the same reader and writing again gives the same text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/model.h"
#include "run/records.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::IER;
using qbx::IMMODEL;
using qbx::IPMODEL;

enum class Reader { Getmod, Getari, Getapw };

constexpr int32_t kUnit = 70;
constexpr int32_t kMaxSlots = 8;

// A model of the records' own in every slot the target uses, so that the readers' work shows
// against it. It is built once; every input starts from a copy of it (resetting and refilling
// the records for each input would cost more than the read).
void fill_records() {
    qbx::DatsetRecord& d = qbx::DATSET;
    d.IYEAR0 = 2001;
    d.IPER0 = 3;
    d.IPERD = 12;
    for (int32_t k = 1; k <= qbx::MAXSER; ++k) d.SERNAM(k) = k <= kMaxSlots ? "SERIES " + std::to_string(k) : "";
    qbx::ImmodelRecord& im = IMMODEL;
    qbx::IpmodelRecord& ip = IPMODEL;
    im.reset();
    ip.reset();
    im.ICONST = 1;
    im.CONVAL = 7.5;
    im.CONSE = 0.25;
    for (int32_t k = 1; k <= kMaxSlots; ++k) {
        im.IM_PWR(k, 1) = ip.IP_PWR(k, 1) = 0.5;
        im.IM_PWR(k, 2) = ip.IP_PWR(k, 2) = 2.0;
        im.IM_NF(1, k) = ip.IP_NF(1, k) = 1;
        im.IM_NF(2, k) = ip.IP_NF(2, k) = 1;
        im.IM_ND(k) = ip.IP_ND(k) = 1;
        im.IM_DLAG(1, k) = ip.IP_DLAG(1, k) = k;
        im.IM_LEAD(k) = k % 3;
        for (int32_t f = 1; f <= 2; ++f) im.IM_NPF(f, k) = ip.IP_NPF(f, k) = 2;
        for (int32_t i = 1; i <= 4; ++i) {
            im.IM_LAG(i, k) = ip.IP_LAG(i, k) = i;
            im.IM_PAR(i, k) = ip.IP_PAR(i, k) = 0.125 * i + k;
            im.IM_SE(i, k) = 0.0625 * i;
        }
        ip.IP_ICON(k) = 1;
        ip.IP_CONST(k) = 3.0 + k;
    }
}

// The records as fill_records leaves them, kept typed so that the checks can compare field by
// field, and compared byte for byte where nothing may change.
template <class R>
void copy_into(R& to, const R& from) {
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof to);
}
template <class R>
bool same_bytes(const R& a, const R& b) {
    return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof a) == 0;
}
struct Preset {
    qbx::ImmodelRecord im;
    qbx::IpmodelRecord ip;
    decltype(qbx::DatsetRecord::SERNAM) names;
};
const Preset& preset() {
    static const Preset* p = [] {
        fill_records();
        auto* made = new Preset;
        copy_into(made->im, IMMODEL);
        copy_into(made->ip, IPMODEL);
        copy_into(made->names, qbx::DATSET.SERNAM);
        return made;
    }();
    return *p;
}

void preset_records(int32_t nserie) {
    const Preset& p = preset();
    copy_into(IMMODEL, p.im);
    copy_into(IPMODEL, p.ip);
    copy_into(qbx::DATSET.SERNAM, p.names);
    qbx::DATSET.NSERIE = nserie;
}

// Runs a reader on the file NAME; the name the single-series readers return goes to name.
void read_with(Reader reader, int32_t k, const std::string& name_of_file, std::string& name) {
    if (qbx::io_open(kUnit, name_of_file) != 0) qbx::fuzz::fail(__FILE__, __LINE__, "cannot open " + name_of_file);
    IER = 0;
    switch (reader) {
        case Reader::Getmod: qbx::GETMOD(1, kUnit); break;
        case Reader::Getari: qbx::GETARI(kUnit, k, name); break;
        case Reader::Getapw: qbx::GETAPW(kUnit, k); break;
    }
    qbx::io_close(kUnit);
}

// A slot's model as the checks see it, taken from either record.
struct Slot {
    double pwr = 0, offset = 0;
    int32_t nf1 = 0, nf2 = 0, nd = 0;
    std::vector<int32_t> dlag, npf, lag;
    std::vector<double> par;
};

Slot im_slot(int32_t k) {
    const qbx::ImmodelRecord& im = IMMODEL;
    Slot s{im.IM_PWR(k, 1), im.IM_PWR(k, 2), im.IM_NF(1, k), im.IM_NF(2, k), im.IM_ND(k), {}, {}, {}, {}};
    for (int32_t i = 1; i <= std::min(s.nd, qbx::MAXDIF); ++i) s.dlag.push_back(im.IM_DLAG(i, k));
    for (int32_t f = 1; f <= std::min(s.nf1 + s.nf2, qbx::MAXFAC); ++f) s.npf.push_back(im.IM_NPF(f, k));
    int32_t m = 0;
    for (int32_t n : s.npf) m += n;
    for (int32_t i = 1; i <= std::min(m, qbx::MAXNP); ++i) {
        s.lag.push_back(im.IM_LAG(i, k));
        s.par.push_back(im.IM_PAR(i, k));
    }
    return s;
}

Slot ip_slot(int32_t k) {
    const qbx::IpmodelRecord& ip = IPMODEL;
    Slot s{ip.IP_PWR(k, 1), ip.IP_PWR(k, 2), ip.IP_NF(1, k), ip.IP_NF(2, k), ip.IP_ND(k), {}, {}, {}, {}};
    for (int32_t i = 1; i <= std::min(s.nd, qbx::MAXDIF); ++i) s.dlag.push_back(ip.IP_DLAG(i, k));
    for (int32_t f = 1; f <= std::min(s.nf1 + s.nf2, qbx::MAXFAC); ++f) s.npf.push_back(ip.IP_NPF(f, k));
    int32_t m = 0;
    for (int32_t n : s.npf) m += n;
    for (int32_t i = 1; i <= std::min(m, qbx::MAXNP); ++i) {
        s.lag.push_back(ip.IP_LAG(i, k));
        s.par.push_back(ip.IP_PAR(i, k));
    }
    return s;
}

// Capacities, lags and values of a slot after a clean read.
void check_slot(const Slot& s, const std::string& where) {
    FUZZ_CHECK(s.nf1 >= 0 && s.nf2 >= 0 && s.nf1 + s.nf2 <= qbx::MAXFAC, where + ": factor counts out of range");
    FUZZ_CHECK(s.nd >= 0 && s.nd <= qbx::MAXDIF, where + ": differencing count out of range");
    for (int32_t d : s.dlag) FUZZ_CHECK(d >= 1, where + ": a differencing lag below 1");
    int32_t m = 0;
    for (int32_t n : s.npf) {
        FUZZ_CHECK(n >= 0, where + ": a negative coefficient count");
        m += n;
    }
    FUZZ_CHECK(m <= qbx::MAXNP, where + ": more coefficients than a slot holds");
    std::size_t at = 0;
    for (int32_t n : s.npf) {
        for (int32_t i = 0; i < n; ++i, ++at) {
            FUZZ_CHECK(s.lag[at] >= 0, where + ": a negative lag");
            FUZZ_CHECK(i == 0 || s.lag[at] > s.lag[at - 1], where + ": lags that do not ascend within a factor");
            FUZZ_CHECK(std::isfinite(s.par[at]), where + ": a coefficient that is not a finite number");
        }
    }
    FUZZ_CHECK(std::isfinite(s.pwr) && s.pwr >= -1.0 && s.pwr <= 1.0,
               where + ": power " + std::to_string(s.pwr) + " outside -1 to 1");
    FUZZ_CHECK(std::isfinite(s.offset), where + ": an offset that is not a finite number");
}

bool same_structure(const Slot& a, const Slot& b) {
    return a.nf1 == b.nf1 && a.nf2 == b.nf2 && a.nd == b.nd && a.dlag == b.dlag && a.npf == b.npf && a.lag == b.lag;
}

// The input-model slot k copied into slot k of the current model, with its constant, so that
// PUTMOD can write it.
void ip_to_im(int32_t k) {
    const qbx::IpmodelRecord& ip = IPMODEL;
    qbx::ImmodelRecord& im = IMMODEL;
    im.ICONST = ip.IP_ICON(k);
    im.CONVAL = ip.IP_CONST(k);
    im.IM_PWR(k, 1) = ip.IP_PWR(k, 1);
    im.IM_PWR(k, 2) = ip.IP_PWR(k, 2);
    im.IM_NF(1, k) = ip.IP_NF(1, k);
    im.IM_NF(2, k) = ip.IP_NF(2, k);
    im.IM_ND(k) = ip.IP_ND(k);
    for (int32_t i = 1; i <= qbx::MAXDIF; ++i) im.IM_DLAG(i, k) = ip.IP_DLAG(i, k);
    for (int32_t f = 1; f <= qbx::MAXFAC; ++f) im.IM_NPF(f, k) = ip.IP_NPF(f, k);
    for (int32_t i = 1; i <= qbx::MAXNP; ++i) {
        im.IM_LAG(i, k) = ip.IP_LAG(i, k);
        im.IM_PAR(i, k) = ip.IP_PAR(i, k);
    }
}

// Writes what the reader read in the form it reads: the whole model for GETMOD with several
// series, else the single-series form of slot k (the input-model slot by way of the current
// model's slot k).
std::string write_model(Reader reader, int32_t k, const std::string& name, const std::string& file) {
    if (reader == Reader::Getapw) ip_to_im(k);
    if (qbx::io_open(kUnit, file) != 0) qbx::fuzz::fail(__FILE__, __LINE__, "cannot open " + file);
    if (reader == Reader::Getmod && qbx::DATSET.NSERIE > 1)
        qbx::PUTMOD(kUnit, "", 2, 0);
    else
        qbx::PUTMOD(kUnit, name, 1, k);
    qbx::io_close(kUnit);
    return qbx::fuzz::read_file(qbx::io_path(file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const qbx::fuzz::TempDir* dir = [] {
        qbx::reset_all_records();
        return new qbx::fuzz::TempDir();
    }();
    qbx::io_set_workdir(dir->path());

    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const Reader reader = (flags & 3) == 1 ? Reader::Getari : (flags & 3) == 2 ? Reader::Getapw : Reader::Getmod;
    const int32_t n = 1 + ((flags >> 2) & 7);
    const int32_t nserie = reader == Reader::Getmod ? n : kMaxSlots;
    const int32_t k = reader == Reader::Getmod ? nserie : n;
    qbx::fuzz::write_file(dir->file("IN.MOD"), in.rest());

    preset_records(nserie);

    std::string name;
    read_with(reader, k, "IN.MOD", name);
    const int32_t ier = IER;
    FUZZ_CHECK(ier == 0 || ier == qbx::ERR_MODEL_FILE, "IER " + std::to_string(ier));
    if (ier != 0) {
        FUZZ_CHECK(same_bytes(IMMODEL, preset().im), "a refused file changed the current model");
        FUZZ_CHECK(same_bytes(IPMODEL, preset().ip), "a refused file changed the input models");
        FUZZ_CHECK(same_bytes(qbx::DATSET.SERNAM, preset().names), "a refused file changed the series names");
        return 0;
    }

    // The slots read, and what must stay as it was.
    const qbx::ImmodelRecord& was = preset().im;
    const qbx::ImmodelRecord& im = IMMODEL;
    const bool all_series = reader == Reader::Getmod && nserie > 1;
    const int32_t first = all_series ? 1 : k;
    std::vector<Slot> read;
    for (int32_t j = first; j <= k; ++j) {
        const Slot s = reader == Reader::Getapw ? ip_slot(j) : im_slot(j);
        check_slot(s, "slot " + std::to_string(j));
        read.push_back(s);
    }
    if (reader == Reader::Getapw) {
        FUZZ_CHECK(IPMODEL.IP_ICON(k) == 0 || IPMODEL.IP_ICON(k) == 1, "a constant flag other than 0 or 1");
        FUZZ_CHECK(std::isfinite(IPMODEL.IP_CONST(k)), "a constant that is not a finite number");
        FUZZ_CHECK(same_bytes(IMMODEL, preset().im), "GETAPW changed the current model");
        // Every other input-model slot as it was: slot k changed, in its own fields only.
        const qbx::IpmodelRecord& ip = IPMODEL;
        const qbx::IpmodelRecord& ipw = preset().ip;
        for (int32_t j = 1; j <= qbx::MAXSLOT; ++j) {
            if (j == k) continue;
            bool same = ip.IP_ICON(j) == ipw.IP_ICON(j) && ip.IP_CONST(j) == ipw.IP_CONST(j) &&
                        ip.IP_PWR(j, 1) == ipw.IP_PWR(j, 1) && ip.IP_PWR(j, 2) == ipw.IP_PWR(j, 2) &&
                        ip.IP_NF(1, j) == ipw.IP_NF(1, j) && ip.IP_NF(2, j) == ipw.IP_NF(2, j) &&
                        ip.IP_ND(j) == ipw.IP_ND(j);
            for (int32_t i = 1; i <= qbx::MAXDIF; ++i) same = same && ip.IP_DLAG(i, j) == ipw.IP_DLAG(i, j);
            for (int32_t f = 1; f <= qbx::MAXFAC; ++f) same = same && ip.IP_NPF(f, j) == ipw.IP_NPF(f, j);
            for (int32_t i = 1; i <= qbx::MAXNP; ++i)
                same = same && ip.IP_LAG(i, j) == ipw.IP_LAG(i, j) && ip.IP_PAR(i, j) == ipw.IP_PAR(i, j);
            FUZZ_CHECK(same, "GETAPW changed input-model slot " + std::to_string(j));
        }
    } else {
        FUZZ_CHECK(im.ICONST == 0 || im.ICONST == 1, "a constant flag " + std::to_string(im.ICONST));
        FUZZ_CHECK(std::isfinite(im.CONVAL), "a constant that is not a finite number");
        // A model file holds no standard errors: a reader clears the constant's (0), or leaves
        // it as it was when it stops before the constant.
        FUZZ_CHECK(im.CONSE == was.CONSE || im.CONSE == 0.0, "the constant's standard error changed");
        FUZZ_CHECK(same_bytes(IPMODEL, preset().ip), "a reader of the current model changed the input models");
        for (int32_t j = 1; j <= qbx::MAXSLOT; ++j) {
            for (int32_t i = 1; i <= qbx::MAXNP; ++i)
                FUZZ_CHECK(im.IM_SE(i, j) == was.IM_SE(i, j), "a standard error changed");
            if (!all_series) FUZZ_CHECK(im.IM_LEAD(j) == was.IM_LEAD(j), "a single-series read changed a lead");
            else if (j <= nserie) FUZZ_CHECK(im.IM_LEAD(j) >= 0, "a negative lead");
            if (j >= first && j <= k) continue;
            bool same = im.IM_PWR(j, 1) == was.IM_PWR(j, 1) && im.IM_PWR(j, 2) == was.IM_PWR(j, 2) &&
                        im.IM_NF(1, j) == was.IM_NF(1, j) && im.IM_NF(2, j) == was.IM_NF(2, j) &&
                        im.IM_ND(j) == was.IM_ND(j) && im.IM_LEAD(j) == was.IM_LEAD(j);
            for (int32_t i = 1; i <= qbx::MAXDIF; ++i) same = same && im.IM_DLAG(i, j) == was.IM_DLAG(i, j);
            for (int32_t f = 1; f <= qbx::MAXFAC; ++f) same = same && im.IM_NPF(f, j) == was.IM_NPF(f, j);
            for (int32_t i = 1; i <= qbx::MAXNP; ++i)
                same = same && im.IM_LAG(i, j) == was.IM_LAG(i, j) && im.IM_PAR(i, j) == was.IM_PAR(i, j);
            FUZZ_CHECK(same, "a read changed slot " + std::to_string(j) + ", which it does not read");
        }
        if (!all_series)
            FUZZ_CHECK(same_bytes(qbx::DATSET.SERNAM, preset().names),
                       "a single-series read changed the series names");
    }

    // Write, read, write: the same text.
    const std::string text1 = write_model(reader, k, name, "ONE.MOD");
    preset_records(nserie);
    std::string name2;
    read_with(reader, k, "ONE.MOD", name2);
    FUZZ_CHECK(IER == 0, "the written model is refused, IER " + std::to_string(IER) + ":\n" + text1);
    for (int32_t j = first; j <= k; ++j)
        FUZZ_CHECK(same_structure(reader == Reader::Getapw ? ip_slot(j) : im_slot(j), read[j - first]),
                   "slot " + std::to_string(j) + " reads back with another structure:\n" + text1);
    const std::string text2 = write_model(reader, k, name2, "TWO.MOD");
    FUZZ_CHECK(text1 == text2, "write, read, write changed the text:\n" + text1 + "---\n" + text2);
    return 0;
}
