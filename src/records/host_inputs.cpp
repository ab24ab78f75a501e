#include "records/host_inputs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qbx {

namespace {

// One argument area: where it lies in the host's memory and what it held.
template <typename T>
struct Kept {
    T* where = nullptr;
    std::vector<T> was;

    void take(T* p, long n) {
        where = p;
        was.assign(p, p + (p ? std::max(n, 0L) : 0L));
    }
    // Extends the copy to n elements; the added ones are read now, before they are written.
    void extend(long n) {
        const long have = static_cast<long>(was.size());
        if (!where || n <= have) return;
        was.insert(was.end(), where + have, where + n);
    }
    void put_back() const {
        if (where && !was.empty()) std::memcpy(where, was.data(), was.size() * sizeof(T));
    }
};

struct Inputs {
    bool taken = false;
    Kept<int16_t> mode, objectives, dataprop, datatype;
    Kept<char> path, dataname;
    Kept<double> histdata, futdata, retdata;
};

Inputs g_inputs;

long count(const HostArgsRecord& A, long i, long cap) {
    return std::clamp<long>(A.dataprop().get(i), 0, cap);
}

}  // namespace

void keep_host_inputs(const HostArgsRecord& A) {
    drop_host_inputs();
    Inputs& k = g_inputs;
    k.mode.take(A.MODE, 1);
    k.path.take(A.PATH, QBX_PATH_LEN);
    k.objectives.take(A.OBJECTIVES, QBX_OBJECTIVES_LEN);
    k.dataprop.take(A.DATAPROP, QBX_DATAPROP_LEN);
    k.dataname.take(A.DATANAME, QBX_DATANAME_LEN);
    k.datatype.take(A.DATATYPE, QBX_DATATYPE_LEN);
    // The counts are not checked yet: the copy covers what they say, within the capacity.
    const long history = count(A, 1, QBX_MAX_SERIES) * count(A, 5, QBX_MAX_ROWS);
    k.histdata.take(A.HISTDATA, std::min<long>(history, QBX_HISTDATA_LEN));
    k.futdata.take(A.FUTDATA, 0);
    k.retdata.take(A.RETDATA, 1);
    k.taken = true;
}

void keep_host_history(long n) {
    if (g_inputs.taken) g_inputs.histdata.extend(std::min<long>(n, QBX_HISTDATA_LEN));
}

void keep_host_future(long n) {
    if (g_inputs.taken) g_inputs.futdata.extend(std::min<long>(n, QBX_FUTDATA_LEN));
}

void keep_host_retained(long n) {
    if (g_inputs.taken) g_inputs.retdata.extend(std::min<long>(n, QBX_RETDATA_LEN));
}

void restore_host_data() {
    const Inputs& k = g_inputs;
    if (!k.taken) return;
    k.objectives.put_back();
    k.dataprop.put_back();
    k.dataname.put_back();
    k.datatype.put_back();
    k.histdata.put_back();
    k.futdata.put_back();
    k.retdata.put_back();
}

void restore_host_inputs() {
    const Inputs& k = g_inputs;
    if (!k.taken) return;
    k.mode.put_back();
    k.path.put_back();
    restore_host_data();
}

void drop_host_inputs() {
    // Swapped with empty vectors so that the memory of a large history goes with the call.
    g_inputs = Inputs{};
}

}  // namespace qbx
