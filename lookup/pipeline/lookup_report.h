// Tells a lookup's observer what the lookup has learnt (each section once)
// and what it is doing now (the stage, and the share of the file decoded,
// at most about ten times a second). Without an observer it does nothing.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "lookup/measuring/finished_queue.h"
#include "lookup/pipeline/lookup.h"

namespace lookup {

class LookupReport {
public:
    LookupReport() = default;
    explicit LookupReport(const LookupObserver* observer) : observer_(observer) {}

    // Where the share of the file decoded is read from.
    void follow(std::shared_ptr<const FinishedQueue> pass) { pass_ = std::move(pass); }

    // `section` has become known; told once, later calls are ignored.
    void section(const LookupResult& so_far, Section section);
    bool told(Section section) const { return (told_ & static_cast<unsigned>(section)) != 0; }

    // A new stage is told at once; the same stage again only when a tenth
    // of a second has passed since the last call.
    void stage(const std::string& name);
    // The current stage again (the share may have grown).
    void tick() { stage(stage_); }
    // The current stage with the share as it is now, whatever the time.
    void flush();

private:
    const LookupObserver* observer_ = nullptr;
    std::shared_ptr<const FinishedQueue> pass_;
    unsigned told_ = 0;
    std::string stage_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace lookup
