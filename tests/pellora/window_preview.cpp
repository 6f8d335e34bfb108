// Saves pictures of the main window filled from a made-up report that has
// everything at once: alternative releases, enriched DR database rows, a
// deviation, loudness figures and an interpretation. No pipeline runs.
//
//   pellora_window_preview OUT_PREFIX [STEPS]
//
// Writes OUT_PREFIX-0.png while the report is still filling in (stream
// facts, tags, identification, loudness and DR known; pictures, other
// pressings and interpretation still being worked out), OUT_PREFIX-1.png
// with the finished report and the file's own release on show, then
// presses "▶" STEPS times (default 2) and writes OUT_PREFIX-N.png after
// each step.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pellora/shell/main_window.h"
#include "pellora/look/style.h"
#include "tests/pellora/window_fakes.h"

namespace {

std::string picture(int w, int h, QColor a, QColor b) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

lookup::PressingEntry pressing(const char* dr, const char* year, const char* album, const char* source,
                               const char* url, const char* label, const char* country, const char* engineer) {
    lookup::PressingEntry e;
    e.dr = dr;
    e.year = year;
    e.album = album;
    e.source = source;
    e.url = url;
    if (label) e.label = label;
    if (country) e.country = country;
    if (engineer) e.engineer = engineer;
    return e;
}

// The window tests' full record, made to look like a real album: a plain
// artist name, a Japanese pressing at 96 kHz, four other pressings with
// their details, pictures with some colour, a note and four alternatives.
lookup::LookupResult report(const std::string& path) {
    lookup::LookupResult r = pellora_test::full_record(path);
    r.artist = "Ada Lindqvist";
    r.catno = "UCCJ-9001";
    r.country = "Japan";
    r.media = "SHM-CD (MQA)";
    r.sample_rate = lookup::SampleRate{96000LL};
    r.bit_depth = 24;
    r.dr = "9";
    r.dr_comparisons = {
        pressing("13", "1999", "Night Songs", "CD", "https://dr.loudness-war.info/album/view/101", "Nordic Tone",
                 "Sweden", "Bernie Grundman"),
        pressing("12", "2009", "Night Songs (2009 Remaster, EU)", "CD", "https://dr.loudness-war.info/album/view/102",
                 "EMI", "Europe", nullptr),
        pressing("14", "2016", "Night Songs [SACD]", "SACD", "https://dr.loudness-war.info/album/view/103",
                 "Esoteric", "Japan", "Kevin Gray"),
        pressing("11", "2021", "Night Songs (2xLP, 45 RPM)", "Vinyl", "https://dr.loudness-war.info/album/view/104",
                 nullptr, nullptr, nullptr),
    };
    r.rms_db = -13.4;
    r.lufs = -10.2;
    r.true_peak = 0.4;
    r.lra = 6.1;
    r.cover = picture(500, 500, QColor("#305080"), QColor("#d08040"));
    r.waveform = picture(1200, 160, QColor("#203050"), QColor("#7c83fd"));
    r.spectrogram = picture(1200, 300, QColor("#000000"), QColor("#f0a030"));
    r.notes = {"Sin clave de AcoustID: identificación por huella omitida"};
    r.alt_release_ids = {"alt-1", "alt-2", "alt-3", "alt-4"};
    r.interpretation =
        "DR9: compresión moderada. Los otros pressings documentados muestran más dinámica (media DR12); "
        "la edición SACD de 2016 alcanza DR14.";
    return r;
}

// The first DURING_STAGES stages are on show in the picture taken while
// the lookup runs.
constexpr int DURING_STAGES = 5;

lookup::AlternativeRelease alternative(const std::string& id, const lookup::Bytes& fallback) {
    lookup::AlternativeRelease a;
    a.release_id = id;
    if (id == "alt-1") {
        a.album = "Night Songs";
        a.year = "2016";
        a.label = "Esoteric";
        a.catno = "ESSO-90123";
        a.country = "Japan";
        a.media = "SACD";
        a.cover = picture(400, 400, QColor("#602040"), QColor("#e0c060"));
        a.confidence = 62;
    } else if (id == "alt-2") {
        a.album = "Night Songs (2009 Remaster)";
        a.year = "2009";
        a.media = "CD";
        a.cover = fallback;
        a.confidence = 45;
    } else {
        a.confidence = 0;  // as a failed resolution shows
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_PREFIX [STEPS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromStdString(pellora::style_sheet()));
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int steps = argc > 2 ? std::atoi(argv[2]) : 2;

    // The window reads the file's size before it looks anything up.
    const auto file = std::filesystem::temp_directory_path() / "pellora-preview-01 - Blue Hours.flac";
    std::ofstream(file) << std::string(1 << 20, 'x');

    pellora_test::StagedLookup staged(pellora_test::report_stages(report(file.string())));
    pellora::MainWindow window(staged.fn(), {},
                               [](const std::string& id, const std::string&, const lookup::Bytes& fallback) {
                                   return alternative(id, fallback);
                               });
    window.resize(900, 1250);
    window.show();

    int shot = 0;
    auto save = [&] {
        const QString out = QStringLiteral("%1-%2.png").arg(prefix).arg(++shot);
        if (!window.grab().save(out, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            QApplication::exit(1);
            return false;
        }
        std::printf("%s\n", qPrintable(out));
        return true;
    };
    // Pictures are taken once the window has settled after each change.
    auto* poll = new QTimer(&window);
    int done_steps = 0;
    QObject::connect(poll, &QTimer::timeout, &window, [&] {
        if (window.busy() || window.resolving()) return;
        poll->stop();
        QTimer::singleShot(300, &window, [&] {
            if (!save()) return;
            if (done_steps == steps) {
                QApplication::exit(0);
                return;
            }
            ++done_steps;
            window.btn_next()->click();
            poll->start(50);
        });
    });
    QObject::connect(&window, &pellora::MainWindow::report_ready, poll, [poll] { poll->start(50); });
    window._start_lookup(QString::fromStdString(file.string()));
    staged.release(DURING_STAGES);
    auto* during = new QTimer(&window);
    QObject::connect(during, &QTimer::timeout, &window, [&] {
        if (staged.reported() < DURING_STAGES) return;
        during->stop();
        QTimer::singleShot(300, &window, [&] {
            --shot;
            if (!save()) return;
            staged.release(100);  // the rest, and the end of the lookup
        });
    });
    during->start(50);
    const int rc = app.exec();
    std::filesystem::remove(file);
    return rc;
}
