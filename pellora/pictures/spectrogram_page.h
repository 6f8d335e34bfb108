// The spectrogram tab: the picture, and above it a switch between the
// 44.1 kHz picture and the whole band of a faster stream. The switch is
// disabled when the file has only the one picture (48 kHz and below).
#pragma once

#include <QWidget>

class QToolButton;

namespace pellora {

class SpectrogramView;

class SpectrogramPage : public QWidget {
    Q_OBJECT
public:
    explicit SpectrogramPage(QWidget* parent = nullptr);

    SpectrogramView* view() const { return view_; }
    QToolButton* standard_button() const { return standard_; }
    QToolButton* full_band_button() const { return full_band_; }

private:
    void follow_view();

    SpectrogramView* view_;
    QToolButton* standard_;
    QToolButton* full_band_;
};

}  // namespace pellora
