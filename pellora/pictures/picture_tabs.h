// The waveform and spectrogram tabs. QTabWidget makes room for its tallest
// page even while a shorter one is shown, which leaves an empty band below
// the waveform; this one takes the height of the page on show.
#pragma once

#include <QSize>
#include <QTabWidget>

namespace pellora {

class PictureTabs : public QTabWidget {
public:
    explicit PictureTabs(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace pellora
