/*
 * Passes a lookup's findings and progress to the observer's callbacks; repeated calls for one
 * stage are held back by a clock that every progress call resets.
 */
#include "lookup/pipeline/lookup_report.h"

namespace lookup {

void LookupReport::section(const LookupResult& so_far, Section section) {
    if (told(section)) return;
    // Marked even without an observer, so told() answers the same either way.
    told_ |= static_cast<unsigned>(section);
    if (observer_ && observer_->on_section) observer_->on_section(so_far, section);
}

void LookupReport::stage(const std::string& name) {
    if (!observer_ || !observer_->on_progress) return;
    if (name == stage_ && std::chrono::steady_clock::now() - last_ < std::chrono::milliseconds(100)) return;
    stage_ = name;
    flush();
}

void LookupReport::flush() {
    if (!observer_ || !observer_->on_progress) return;
    last_ = std::chrono::steady_clock::now();
    std::optional<double> share;
    if (pass_) share = pass_->share();
    observer_->on_progress(stage_, share);
}

}  // namespace lookup
