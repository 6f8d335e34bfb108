/*
 * Holds the one QApplication of the test executable in a function-local static, builds it with the
 * program's style sheet on the first `qt_app()` call, and ends it from a GoogleTest environment
 * while main is still running. `wait_until` runs its event loop on the calling thread in short
 * slices until a condition holds or the limit passes.
 */
#include "tests/pellora/qt_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

#include "pellora/look/style.h"

namespace pellora_test {

namespace {

std::unique_ptr<QApplication>& app_slot() {
    static std::unique_ptr<QApplication> app;
    return app;
}

// The application must end before main returns: torn down among the static
// objects, it would outlive parts of Qt it still uses.
class QtEnvironment : public ::testing::Environment {
public:
    void TearDown() override { app_slot().reset(); }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& qt_app() {
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "pellora-tests";
    static char* argv[] = {name, nullptr};
    auto& app = app_slot();
    if (!app) {
        app = std::make_unique<QApplication>(argc, argv);
        app->setStyleSheet(QString::fromStdString(pellora::style_sheet()));
    }
    return *app;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    qt_app();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return true;
}

}  // namespace pellora_test
