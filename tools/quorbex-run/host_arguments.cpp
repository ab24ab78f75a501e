#include "host_arguments.h"

#include <algorithm>

namespace qbx::host {

HostArguments::HostArguments()
    : dataname_(capacity::dataname, ' '),
      datatype_(capacity::datatype, 0),
      histdata_(capacity::histdata, 0.0),
      futdata_(capacity::futdata, 0.0),
      retdata_(capacity::retdata, 0.0),
      modlines_(capacity::modlines, ' '),
      equlines_(capacity::equlines, ' '),
      forecasts_(capacity::forecasts, 0.0),
      fit_(capacity::fit, 0.0),
      residuals_(capacity::fit, 0.0),
      adjusted_(capacity::fit, 0.0),
      xinterv_(capacity::xinterv, 0.0) {
    path_.fill(' ');
}

void HostArguments::set_path(std::string_view dir) {
    path_.fill(' ');
    std::copy_n(dir.begin(), std::min(dir.size(), path_.size()), path_.begin());
}

void HostArguments::set_name(std::size_t k, std::string_view name) {
    const auto field = dataname_.begin() + static_cast<std::ptrdiff_t>((k - 1) * capacity::name);
    std::fill_n(field, capacity::name, ' ');
    std::copy_n(name.begin(), std::min(name.size(), capacity::name), field);
}

std::string_view HostArguments::modlines(std::size_t from, std::size_t count) const {
    if (from >= modlines_.size()) return {};
    return std::string_view(modlines_.data() + from, std::min(count, modlines_.size() - from));
}

void HostArguments::call() {
    objectives_[0] = method;
    QUORBEX(&mode, path_.data(), objectives_.data(), dataprop_.data(), dataname_.data(), datatype_.data(),
            histdata_.data(), futdata_.data(), retdata_.data(), modelp_.data(), modlines_.data(), equlines_.data(),
            forecasts_.data(), fit_.data(), residuals_.data(), adjusted_.data(), xinterv_.data(),
            statistics_.data(), &iresult);
}

}  // namespace qbx::host
