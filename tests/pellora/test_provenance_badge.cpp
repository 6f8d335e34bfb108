// The provenance badge beside the stream facts: its text and colour follow
// the verdict, the tooltip explains it, and a lookup without one hides it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pellora/shell/main_window.h"
#include "pellora/look/palette.h"
#include "pellora/report/provenance_badge.h"
#include "lookup/provenance/provenance_text.h"
#include "tests/pellora/qt_app.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::wait_until;

namespace {

// Feeds a table of provenance records through a real window and checks the badge after each
// lookup. record_with wraps a row's rate and provenance in a result, which the window's lookup
// function returns instead of measuring a file. One window serves the whole table, so each row
// must replace what the one before it left, and the last, without provenance, must hide a badge
// that was showing.
lookup::LookupResult record_with(const std::string& path, long long rate, std::optional<lookup::Provenance> provenance) {
    lookup::LookupResult r;
    r.path = path;
    r.sample_rate = lookup::SampleRate{rate};
    // Stays 24 even for rows whose tooltip says 16 bits: the tooltip takes the container's depth
    // from the provenance, not from here.
    r.bit_depth = 24;
    r.channels = 2;
    r.provenance = std::move(provenance);
    return r;
}

TEST(ProvenanceBadgeWindow, FollowsTheVerdictOfEachLookup) {
    pellora_test::qt_app();
    const testsupport::TempDir dir;
    const auto song = dir / "song.flac";
    // One byte is enough, as the lookup function below makes up its result without opening the
    // file.
    std::ofstream(song) << "x";

    // Lets a row list the leading provenance fields in braces and give the evidence apart.
    auto with = [](lookup::Provenance p, std::vector<lookup::Evidence> evidence) {
        p.evidence = std::move(evidence);
        return p;
    };
    lookup::FrameGrid opus;  // judged by its empty band's level, not by a share of zeros
    opus.codec = "Opus";
    opus.window = "celt";
    opus.block = 960;
    opus.offset = 228;
    // -133 against the usual -100 is the contrast of 33, which the tooltip words as 33 dB below
    // the other phases.
    opus.band_db = -133;
    opus.usual_band_db = -100;
    opus.contrast = 33;
    opus.stretches_agreeing = opus.stretches = 3;
    // An empty text means the badge must be hidden, and colour and tip are then not read. The tip
    // need only be the start of the tooltip, so a row may stop in mid-sentence.
    struct Row { long long rate; std::optional<lookup::Provenance> p; QString text; const char* colour; QString tip; };
    // The evidence texts come from the real functions, so the rows also pin their rounding and
    // units: 38.2 dB for a 44100 Hz source reads as 38 dB at 22.05 kHz, half that rate, and zero
    // shares of 0.3 and 0.011 read as 30 % and 1 %.
    const Row rows[] = {
        {96000,
         with({24, 16, 21448, 44100, std::nullopt, "upsampled", 92},
              {{"nyquist_step", 38, 20, lookup::evidence_nyquist_step(38.2, 44100)}}),
         QStringLiteral("Posible upsampling"), YELLOW,
         QStringLiteral("Contenedor de 24 bits / 96 kHz con 16 bits efectivos y ancho de banda de CD: probablemente convertido "
                        "desde una fuente de 44.1 kHz. Indicios: escalón de 38 dB en 22.05 kHz, donde termina una fuente de "
                        "44.1 kHz. Confianza: 92 %.")},
        {44100,
         with({16, 16, 21000, std::nullopt, std::nullopt, "lossy", 95},
              {{"frame_grid", 140, 15, lookup::evidence_frame_grid({"AAC", "kbd", 1024, 0, 0.3, 0.011, 140, 3, 3})}}),
         QStringLiteral("Posible origen con pérdida"), RED,
         QStringLiteral("Contenedor de 16 bits / 44.1 kHz con la rejilla de tramas de un codificador con pérdida: probablemente "
                        "decodificado desde un MP3, AAC, Ogg Vorbis u Opus. Indicios: rejilla de tramas de AAC (1024 muestras, fase 0): 30 % "
                        "de coeficientes nulos frente a 1 % en otras fases, en 3 de 3 tramos. Confianza: 95 %.")},
        {48000,
         with({24, 24, 20000, std::nullopt, std::nullopt, "lossy", 82}, {{"frame_grid", 33, 20, lookup::evidence_frame_grid(opus)}}),
         QStringLiteral("Posible origen con pérdida"), RED,
         QStringLiteral("Contenedor de 24 bits / 48 kHz con la rejilla de tramas de un codificador con pérdida: probablemente "
                        "decodificado desde un MP3, AAC, Ogg Vorbis u Opus. Indicios: rejilla de tramas de Opus (960 muestras, fase "
                        "228): la banda por encima de 20 kHz, que el códec deja vacía, queda 33 dB por debajo de las demás fases, en 3 "
                        "de 3 tramos. Confianza: 82 %.")},
        {44100,
         with({16, 16, 20100, std::nullopt, 20100, "unknown", 0}, {{"cutoff_alone", 20100, 19500, lookup::evidence_cutoff_alone(20100)}}),
         QStringLiteral("Origen incierto"), MUTED,
         QStringLiteral("Indicios: corte abrupto en 20.1 kHz sin otra señal de un codificador: muchos másteres terminan ahí, el "
                        "origen queda sin determinar.")},
        {96000, lookup::Provenance{24, 24, 45062, std::nullopt, std::nullopt, "genuine", 90}, QStringLiteral("Hi-res real"), GREEN,
         QStringLiteral("Sin indicios de conversión: 24 de 24 bits efectivos y contenido hasta 45.1 kHz. Confianza: 90 %.")},
        {44100, lookup::Provenance{16, 16, 16614, std::nullopt, 16614, "lossy", 75}, QStringLiteral("Posible origen con pérdida"), RED,
         QStringLiteral("Contenedor de 16 bits / 44.1 kHz y un corte abrupto")},
        {96000, lookup::Provenance{24, 16, 45062, std::nullopt, std::nullopt, "padded", 98}, QStringLiteral("16 bits efectivos"), YELLOW,
         QStringLiteral("Contenedor de 24 bits / 96 kHz con 16 bits efectivos: los bits inferiores")},
        {96000, std::nullopt, QString(), nullptr, QString()},
    };
    // The lookup function captures this and the rows by reference, so both are declared before the
    // window and outlive it.
    std::size_t next = 0;
    MainWindow w([&](const std::string& p) { return record_with(p, rows[next].rate, rows[next].p); });
    for (; next < std::size(rows); ++next) {
        const Row& row = rows[next];
        w._start_lookup(QString::fromStdString(song.string()));
        // Reading the badge or advancing the index before the lookup ends would pair one row's
        // result with another's expectations. A timeout ends the test, since later rows would meet
        // a window that is still busy.
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        ProvenanceBadge* badge = w.provenance_badge();
        if (row.text.isEmpty()) {
            // The window is never shown, so isVisible() would be false for every row; isHidden()
            // tells the badge's own state.
            EXPECT_TRUE(badge->isHidden());
            // Going on would pass the row's null colour to contains().
            continue;
        }
        EXPECT_FALSE(badge->isHidden()) << row.text.toStdString();
        EXPECT_EQ(badge->text(), row.text);
        EXPECT_TRUE(badge->toolTip().startsWith(row.tip)) << badge->toolTip().toStdString();
        EXPECT_TRUE(badge->styleSheet().contains(row.colour)) << row.text.toStdString();
    }
}

}  // namespace
