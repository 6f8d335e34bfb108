/*
 * Holds the backend in a function-local static, built on first use, which registration hands
 * ownership to and lookups borrow from.
 */
#include "redudedid/analysis/plot_backend.h"

#include <utility>

namespace redudedid {

namespace {
std::unique_ptr<PlotBackend>& slot() {
    static std::unique_ptr<PlotBackend> backend;
    return backend;
}
}  // namespace

void register_plot_backend(std::unique_ptr<PlotBackend> backend) { slot() = std::move(backend); }

PlotBackend* plot_backend() { return slot().get(); }

}  // namespace redudedid
