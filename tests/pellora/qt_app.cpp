#include "tests/pellora/qt_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

#include "pellora/style.h"

namespace pellora_test {

QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "pellora-tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        auto made = std::make_unique<QApplication>(argc, argv);
        made->setStyleSheet(QString::fromStdString(pellora::style_sheet()));
        return made;
    }();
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
