#include <string>
#include <vector>

#include "common/interrupt_cleanup.h"
#include "redudedid/ovra_main.h"
#ifdef REDUDEDID_HAVE_PLOT
#include "redudedid/plot/qt_plot_backend.h"
#endif

int main(int argc, char** argv) {
    // Ctrl-C or a kill leaves no temporary files and no child programs behind.
    common::cleanup::install_signal_handlers();
#ifdef REDUDEDID_HAVE_PLOT
    // The plot actions draw through the Qt backend when the meter was built with it.
    redudedid::plot::register_qt_plot_backend();
#endif
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.emplace_back("redudedid");
    return redudedid::ovra_main(args);
}
