#include "pellora/pictures/picture_tabs.h"

#include <QSizePolicy>
#include <QWidget>
#include <algorithm>

namespace pellora {
namespace {

// The height a stacked page asks for as its minimum, the way Qt's layouts
// work it out: an explicit minimum height wins, an ignored policy asks for
// nothing, else the hints, bounded by the maximum height.
int smart_min_height(const QWidget* page) {
    if (page->minimumHeight() > 0) return page->minimumHeight();
    const QSizePolicy::Policy policy = page->sizePolicy().verticalPolicy();
    if (policy == QSizePolicy::Ignored) return 0;
    int h = (policy & QSizePolicy::ShrinkFlag) ? page->minimumSizeHint().height()
                                                : std::max(page->sizeHint().height(), page->minimumSizeHint().height());
    return std::max(0, std::min(h, page->maximumHeight()));
}

}  // namespace

PictureTabs::PictureTabs(QWidget* parent) : QTabWidget(parent) {
    // Never taller than the picture on show; spare room of the window is
    // left to the report's layout.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Maximum);
    setSizePolicy(policy);
    // The hints depend on the current page: ask the layout again on a switch.
    connect(this, &QTabWidget::currentChanged, this, [this] { updateGeometry(); });
}

// QTabWidget's hints are the tab bar and frame plus the largest page; the
// largest page is swapped for the current one.
QSize PictureTabs::sizeHint() const {
    QSize whole = QTabWidget::sizeHint();
    const QWidget* current = currentWidget();
    if (!current) return whole;
    int tallest = 0;
    for (int i = 0; i < count(); ++i)
        if (const QWidget* page = widget(i); page && isTabVisible(i))
            tallest = std::max(tallest, page->sizeHint().height());
    whole.setHeight(whole.height() - tallest + std::max(0, current->sizeHint().height()));
    return whole;
}

QSize PictureTabs::minimumSizeHint() const {
    QSize whole = QTabWidget::minimumSizeHint();
    const QWidget* current = currentWidget();
    if (!current) return whole;
    int tallest = 0;
    for (int i = 0; i < count(); ++i)
        if (const QWidget* page = widget(i)) tallest = std::max(tallest, smart_min_height(page));
    whole.setHeight(whole.height() - tallest + smart_min_height(current));
    return whole;
}

}  // namespace pellora
