#include "detection/last_observation_alone.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"

namespace qbx {

namespace {

// A row whose part outside the span of the rows kept so far is below this share of its
// squared length lies in that span. The columns hold small whole numbers (a trend's at most
// the number of observations), so a row outside the span leaves far more.
constexpr double IN_SPAN = 1e-10;

// Orthonormal rows spanning the rows added so far, WIDTH values each, in one block.
class RowSpan {
public:
    explicit RowSpan(size_t width) : width_(width), rest_(width) { basis_.reserve(width * width); }
    // The part of A outside the span, squared, over A's squared length (0 for a zero row); the
    // part itself is left in rest_.
    double outside(const double* a) {
        std::copy(a, a + width_, rest_.begin());
        for (size_t q = 0; q < rank_; ++q) {
            const double* b = &basis_[q * width_];
            double dot = 0.0;
            for (size_t j = 0; j < width_; ++j) dot += b[j] * rest_[j];
            for (size_t j = 0; j < width_; ++j) rest_[j] -= dot * b[j];
        }
        double all = 0.0, left = 0.0;
        for (size_t j = 0; j < width_; ++j) {
            all += a[j] * a[j];
            left += rest_[j] * rest_[j];
        }
        return all > 0.0 ? left / all : 0.0;
    }
    // Adds A; true when it widened the span.
    bool add(const double* a) {
        if (!(outside(a) > IN_SPAN)) return false;
        double len = 0.0;
        for (double v : rest_) len += v * v;
        len = std::sqrt(len);
        for (double v : rest_) basis_.push_back(v / len);
        ++rank_;
        return true;
    }
    bool full() const { return rank_ >= width_; }

private:
    size_t width_;
    size_t rank_ = 0;
    std::vector<double> basis_;
    std::vector<double> rest_;
};

}  // namespace

bool acts_on_last_observation_alone(const std::vector<InterventionAt>& ITEMS, int32_t NOB, int32_t PERIOD,
                                    int32_t* LOWEST) {
    if (LOWEST != nullptr) *LOWEST = NOB + 1;
    if (NOB < 1) return false;
    const int32_t period = std::max(PERIOD, 1);
    std::vector<int32_t> pulses;
    std::vector<InterventionAt> lasting;
    for (const InterventionAt& it : ITEMS) {
        if (it.from < 1 || it.from > NOB || kind_by_number(it.kind) == nullptr) continue;
        if (it.kind == KIND_PULSE) {
            if (it.from == NOB) return true;
            pulses.push_back(it.from);
        } else {
            lasting.push_back(it);
        }
    }
    if (lasting.empty()) return false;
    // The pulse observations from the latest down, met in that order by the rows below.
    std::sort(pulses.begin(), pulses.end(), std::greater<int32_t>());
    const size_t m = lasting.size();
    const auto row = [&](int32_t t, std::vector<double>& a) {
        for (size_t j = 0; j < m; ++j) a[j] = kind_by_number(lasting[j].kind)->value(t, lasting[j].from, period);
    };
    std::vector<double> last(m), a(m);
    row(NOB, last);
    RowSpan span(m);
    if (!(span.outside(last.data()) > IN_SPAN)) return false;  // no column acts at the last observation
    size_t p = 0;
    for (int32_t t = NOB - 1; t >= 1; --t) {
        while (p < pulses.size() && pulses[p] > t) ++p;
        if (p < pulses.size() && pulses[p] == t) continue;
        row(t, a);
        if (!span.add(a.data())) continue;
        if (span.full() || !(span.outside(last.data()) > IN_SPAN)) {
            if (LOWEST != nullptr) *LOWEST = t;
            return false;
        }
    }
    if (LOWEST != nullptr) *LOWEST = 1;
    return true;
}

bool intervention_of_input(int32_t K, InterventionAt& AT) {
    const DatsetRecord& d = DATSET;
    const std::string_view name = d.SERNAM(K).str();
    if (const InterventionKind* kind = kind_of_name(name); kind != nullptr) {
        AT = {kind->number, observation_in_name(name)};
        return AT.from >= 1;
    }
    // A fixed seasonal effect of the data's periodicity is 1 at its first occurrence and every
    // period after it, 0 elsewhere: a seasonal pulse from that occurrence.
    const int32_t period = d.IPERD, nob = d.NOB;
    if (name.rfind("FIXED_EFF", 0) != 0 || period < 2) return false;
    int32_t from = 0;
    for (int32_t t = 1; t <= nob; ++t) {
        const double v = DATVAL.X(t, K);
        if (from == 0 && v == 1.0) from = t;
        if (v != (from != 0 && (t - from) % period == 0 ? 1.0 : 0.0)) return false;
    }
    AT = {KIND_SEASONAL, from};
    return from >= 1;
}

bool single_coefficient(int32_t K) {
    const ImmodelRecord& m = IMMODEL;
    return m.IM_NF(1, K) == 0 && m.IM_NF(2, K) == 1 && m.IM_NPF(1, K) == 1 && m.IM_LAG(1, K) == 0;
}

double pulse_input_effect_at(int32_t OBS) {
    InterventionAt at;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (intervention_of_input(k, at) && at.kind == KIND_PULSE && at.from == OBS && single_coefficient(k))
            return IMMODEL.IM_PAR(1, k);
    return 0.0;
}

std::vector<InterventionAt> intervention_inputs_of_model() {
    std::vector<InterventionAt> items;
    InterventionAt at;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (intervention_of_input(k, at)) items.push_back(at);
    return items;
}

bool inputs_act_on_last_observation_alone(const std::vector<InterventionAt>& EXTRA) {
    std::vector<InterventionAt> items = intervention_inputs_of_model();
    items.insert(items.end(), EXTRA.begin(), EXTRA.end());
    return acts_on_last_observation_alone(items, DATSET.NOB, DATSET.IPERD);
}

}  // namespace qbx
