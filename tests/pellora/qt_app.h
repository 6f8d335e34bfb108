// The one QApplication of a window test executable, made on first use on the
// thread that runs the tests, plus helpers to let queued signals arrive.
#pragma once

#include <chrono>
#include <functional>

class QApplication;

namespace pellora_test {

QApplication& qt_app();

// Processes events until `done` holds or the time runs out; true when it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace pellora_test
