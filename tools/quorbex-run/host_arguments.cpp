/*
 * Fills and reads the argument areas of one QUORBEX call and makes the call. Text areas are
 * blank-padded, not NUL-terminated, and DATANAME holds one fixed slot of capacity::name characters
 * per series, with slot k at offset (k - 1) * capacity::name.
 */
#include "host_arguments.h"

#include <algorithm>

namespace qbx::host {

HostArguments::HostArguments()
    : dataname_(capacity::dataname),
      datatype_(capacity::datatype),
      histdata_(capacity::histdata),
      futdata_(capacity::futdata),
      retdata_(capacity::retdata),
      modlines_(capacity::modlines),
      equlines_(capacity::equlines),
      forecasts_(capacity::forecasts),
      fit_(capacity::fit),
      residuals_(capacity::fit),
      adjusted_(capacity::fit),
      xinterv_(capacity::xinterv) {
    // PATH and every DATANAME slot start as blanks, so an unset name reads as blanks; the numeric
    // areas stay as the system zeroed them.
    path_.fill(' ');
    std::fill_n(dataname_.data(), dataname_.size(), ' ');
}

void HostArguments::set_path(std::string_view dir) {
    // Blanks go first so that a shorter directory leaves nothing of an earlier one; a longer one
    // is cut at the size of PATH.
    path_.fill(' ');
    std::copy_n(dir.begin(), std::min(dir.size(), path_.size()), path_.begin());
}

void HostArguments::set_name(std::size_t k, std::string_view name) {
    // Slot k starts (k - 1) names in: k = 3 starts at 2 * capacity::name.
    char* const field = dataname_.data() + (k - 1) * capacity::name;
    std::fill_n(field, capacity::name, ' ');
    std::copy_n(name.begin(), std::min(name.size(), capacity::name), field);
}

std::string_view HostArguments::name(std::size_t k) const {
    // The whole slot comes back, trailing blanks included; callers trim it.
    if (k < 1 || k > capacity::series) return {};
    return std::string_view(dataname_.data() + (k - 1) * capacity::name, capacity::name);
}

std::string_view HostArguments::modlines(std::size_t from, std::size_t count) const {
    // A start past the area gives an empty view, and a count that runs past it is cut at the
    // area's end.
    if (from >= modlines_.size()) return {};
    return std::string_view(modlines_.data() + from, std::min(count, modlines_.size() - from));
}

void HostArguments::call() {
    // OBJECTIVES(1) is taken from `method` at each call. Mode and iresult are passed by address,
    // and iresult receives the engine's result code.
    objectives_[0] = method;
    QUORBEX(&mode, path_.data(), objectives_.data(), dataprop_.data(), dataname_.data(), datatype_.data(),
            histdata_.data(), futdata_.data(), retdata_.data(), modelp_.data(), modlines_.data(), equlines_.data(),
            forecasts_.data(), fit_.data(), residuals_.data(), adjusted_.data(), xinterv_.data(),
            statistics_.data(), &iresult);
}

}  // namespace qbx::host
