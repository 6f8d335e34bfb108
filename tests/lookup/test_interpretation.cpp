/*
 * Fills in a few fields of a LookupResult, passes it to technical_interpretation and checks the
 * Spanish text that comes back. Fields left unset add no sentence, so a test can look at one rule
 * alone, and an empty text means that no rule had anything to say. Tables hold values at or near
 * the limits where a sentence appears or changes. Later cases cover what several fields decide
 * together: rate with bit depth and provenance, and the file's DR with those of documented
 * pressings. Expected strings include the rounding and the decimal point, so a change of wording
 * or number format fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lookup/pipeline/interpretation.h"

namespace {

using lookup::LookupResult;
using lookup::PressingEntry;
using ::testing::HasSubstr;
using ::testing::Not;

LookupResult with_dr(std::optional<std::string> dr) {
    LookupResult r;
    r.dr = std::move(dr);
    return r;
}

TEST(Interpretation, FiveSentencesInRuleOrder) {
    LookupResult r = with_dr("13");
    r.peak_dbfs = -0.1;
    r.true_peak = 0.4;
    r.lufs = -8.3;
    r.sample_rate = lookup::SampleRate{44100LL};
    r.bit_depth = 16;
    const std::string t = lookup::technical_interpretation(r);
    const size_t band = t.find("se mantiene en un nivel saludable");
    const size_t peak = t.find("El pico máximo está a -0.1 dBFS");
    const size_t tpk = t.find("El True Peak alcanza +0.4 dBFS");
    const size_t loud = t.find("muy elevada (-8.3 LUFS)");
    const size_t cd = t.find("estándar CD (16-bit / 44.1 kHz)");
    ASSERT_NE(band, std::string::npos);
    ASSERT_NE(peak, std::string::npos);
    ASSERT_NE(tpk, std::string::npos);
    ASSERT_NE(loud, std::string::npos);
    ASSERT_NE(cd, std::string::npos);
    // Each find gives the start of its sentence, so rising positions prove the order: DR, sample
    // peak, true peak, loudness, format.
    EXPECT_TRUE(band < peak && peak < tpk && tpk < loud && loud < cd);
    // Half of 44100 Hz is 22.05 kHz, shown with one decimal as 22.1.
    EXPECT_THAT(t, HasSubstr("hasta 22.1 kHz."));
    // Sentences are joined by a single space; a rule that brought its own padding would show up as
    // a double one.
    EXPECT_EQ(t.find("  "), std::string::npos);
    EXPECT_EQ(t.substr(0, 3), "El ");
}

// The first test has 13 in the "saludable" band, so "amplio" begins at 14; likewise 7 is still
// "moderado" and 6 is "reducido". A DR that is missing, empty or "NA" gives no sentence.
TEST(Interpretation, DrBands) {
    struct Band {
        std::optional<std::string> dr;
        const char* sentence;  // part of the text, or "" for no text at all
    };
    for (const Band& b : std::vector<Band>{{"14", "es amplio"},
                                           {"10", "nivel saludable"},
                                           {"7", "es moderado"},
                                           {"6", "es reducido"},
                                           {"NA", ""},
                                           {std::nullopt, ""},
                                           {"", ""}}) {
        const std::string t = lookup::technical_interpretation(with_dr(b.dr));
        // Tests the first character, so "" goes to the else branch. HasSubstr("") would match any
        // text and prove nothing.
        if (*b.sentence) {
            EXPECT_THAT(t, HasSubstr(b.sentence)) << "DR " << b.dr.value_or("(none)");
        } else {
            EXPECT_EQ(t, "") << "DR " << b.dr.value_or("(none)");
        }
    }
}

struct FigureCase {
    std::optional<double> peak, tpk, lufs;
    const char* expected;  // part of the text, or "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FigureCase. Without it a failing case would be printed as raw bytes; absent figures are left
// out.
void PrintTo(const FigureCase& c, std::ostream* os) {
    auto put = [os](const char* name, const std::optional<double>& v) {
        if (v) *os << name << "=" << *v << " ";
    };
    put("peak", c.peak);
    put("tpk", c.tpk);
    put("lufs", c.lufs);
}

class Figures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(Figures, ChooseTheirSentence) {
    LookupResult r;
    r.peak_dbfs = GetParam().peak;
    r.true_peak = GetParam().tpk;
    r.lufs = GetParam().lufs;
    const std::string t = lookup::technical_interpretation(r);
    // An empty expectation means the whole text must be empty, not merely that one sentence is
    // missing.
    if (std::string(GetParam().expected).empty()) {
        EXPECT_EQ(t, "");
    } else {
        EXPECT_THAT(t, HasSubstr(GetParam().expected));
    }
}

// Values are peak, true peak and LUFS. A peak of -6.0 is silent while -6.1 reports headroom. With
// a peak of -3.0, a true peak of -1.6 is 1.4 dB higher and silent, -1.4 is 1.6 dB higher and
// reported as an excess, and -0.2 gets the level sentence instead. A true peak without a sample
// peak says nothing. The double nearest to -9.95 lies slightly closer to zero, hence "-9.9".
INSTANTIATE_TEST_SUITE_P(
    Thresholds, Figures,
    ::testing::Values(FigureCase{-4.0, {}, {}, ""}, FigureCase{-6.0, {}, {}, ""},
                      FigureCase{-6.1, {}, {}, "Hay 6.1 dB de headroom"},
                      FigureCase{-1.0, {}, {}, "El headroom es reducido (1.0 dB)"},
                      FigureCase{+0.2, {}, {}, "El pico máximo está a +0.2 dBFS"},
                      FigureCase{-3.0, -1.6, {}, ""},
                      FigureCase{-1.0, -0.3, {}, "El headroom es reducido"},
                      FigureCase{-3.0, -0.2, {}, "El True Peak alcanza -0.2 dBFS"},
                      FigureCase{-3.0, -1.4, {}, "El True Peak (-1.4 dBFS) supera el pico muestral (-3.0 dBFS) en +1.6 dB"},
                      FigureCase{{}, 0.5, {}, ""},
                      FigureCase{{}, {}, -14.0, ""},
                      FigureCase{{}, {}, -10.0, "(-10.0 LUFS) está por encima del nivel de referencia de streaming (-14 LUFS)"},
                      FigureCase{{}, {}, -9.95, "muy elevada (-9.9 LUFS)"},
                      FigureCase{{}, {}, -20.0, ""},
                      FigureCase{{}, {}, -20.5, "es baja (-20.5 LUFS)"}));

// The table row with these values only checks that the headroom sentence is there and would not
// notice an extra one. Here -0.3 must stay silent: it is at the limit, and just 0.7 dB above the
// peak.
TEST(Interpretation, TruePeakAtTheLimitWithLowPeak) {
    LookupResult r;
    r.peak_dbfs = -1.0;
    r.true_peak = -0.3;
    EXPECT_THAT(lookup::technical_interpretation(r), Not(HasSubstr("True Peak")));
}

TEST(Interpretation, Formats) {
    auto text = [](std::optional<lookup::SampleRate> sr, std::optional<long long> bits) {
        LookupResult r;
        r.sample_rate = std::move(sr);
        r.bit_depth = bits;
        return lookup::technical_interpretation(r);
    };
    // 24 bits at 44.1 kHz is neither the CD format nor "superior", which starts with 24 bits at 48
    // kHz below. 16 bits at 96 kHz falls between the rules in the same way.
    EXPECT_EQ(text(lookup::SampleRate{44100LL}, 24), "");
    EXPECT_THAT(text(lookup::SampleRate{48000LL}, 24), HasSubstr("La resolución es 24-bit / 48.0 kHz — superior"));
    EXPECT_THAT(text(lookup::SampleRate{22050LL}, 16), HasSubstr("(16-bit / 22.1 kHz)"));
    EXPECT_EQ(text(lookup::SampleRate{96000LL}, 16), "");
    EXPECT_EQ(text(lookup::SampleRate{0LL}, 16), "");
    EXPECT_EQ(text(lookup::SampleRate{44100LL}, std::nullopt), "");
    // A rate given as text is recognised as DSD in either case and repeated as spelled. Other
    // text, such as "3072kHz", gives nothing even with 1 bit.
    EXPECT_THAT(text(lookup::SampleRate{std::string("DSD64")}, 1), HasSubstr("El archivo es DSD64 (1-bit, modulación"));
    EXPECT_THAT(text(lookup::SampleRate{std::string("dsd128")}, 1), HasSubstr("El archivo es dsd128 (1-bit"));
    EXPECT_EQ(text(lookup::SampleRate{std::string("3072kHz")}, 1), "");
}

// The resolution sentence follows the provenance: what the file lacks is
// said, not praised; a genuine or unknown verdict keeps the usual sentence.
TEST(Interpretation, ResolutionFollowsTheProvenance) {
    struct Row { long long rate, bits; lookup::Provenance p; std::string expected; };
    // Effective bits are mentioned only where they are fewer than the container's, as 16 of 24.
    // The first lossy row carries a cutoff of 16614, shown as ~16.6 kHz; the second has none and
    // is worded by its frame grid, with the evidence descriptions joined by "; ". These sentences
    // write "96 kHz" where the usual one writes "96.0 kHz".
    const Row rows[] = {
        {96000, 24, {24, 16, 21448, 44100, std::nullopt, "upsampled", 92},
         "Contenedor de 24 bits / 96 kHz con 16 bits efectivos y ancho de banda de CD: probablemente convertido desde una "
         "fuente de 44.1 kHz."},
        {192000, 24, {24, 24, 23347, 48000, std::nullopt, "upsampled", 93},
         "Contenedor de 24 bits / 192 kHz con ancho de banda de CD: probablemente convertido desde una fuente de 48 kHz."},
        {96000, 24, {24, 16, 45062, std::nullopt, std::nullopt, "padded", 98},
         "Contenedor de 24 bits / 96 kHz con 16 bits efectivos: los bits inferiores están siempre a cero, probablemente "
         "procede de un máster de 16 bits."},
        {44100, 16, {16, 16, 16614, std::nullopt, 16614, "lossy", 75},
         "Contenedor de 16 bits / 44.1 kHz y un corte abrupto del espectro en ~16.6 kHz, propio de un codificador con "
         "pérdida: probablemente decodificado desde un MP3, AAC u Opus."},
        {44100, 16,
         {16, 16, 20800, std::nullopt, std::nullopt, "lossy", 96, {{"frame_grid", 120, 15, "rejilla de tramas de AAC"}, {"x", 0, 0, "otra"}}},
         "Contenedor de 16 bits / 44.1 kHz con la rejilla de tramas de un codificador con pérdida: probablemente decodificado "
         "desde un MP3, AAC, Ogg Vorbis u Opus. Indicios: rejilla de tramas de AAC; otra."},
        {96000, 24, {24, 24, 45062, std::nullopt, std::nullopt, "genuine", 90}, "La resolución es 24-bit / 96.0 kHz — superior"},
        {96000, 24, {24, 24, 0, std::nullopt, std::nullopt, "unknown", 0}, "La resolución es 24-bit / 96.0 kHz — superior"},
    };
    for (const Row& row : rows) {
        LookupResult r;
        r.sample_rate = lookup::SampleRate{row.rate};
        r.bit_depth = row.bits;
        r.provenance = row.p;
        const std::string text = lookup::technical_interpretation(r);
        // With a start of 0, rfind can match only at the very beginning, so this is a prefix test:
        // nothing may come before the resolution sentence.
        EXPECT_EQ(text.rfind(row.expected, 0), 0u) << text;
        if (row.p.verdict != "genuine" && row.p.verdict != "unknown") {
            EXPECT_THAT(text, Not(HasSubstr("superior"))) << text;
        }
    }
}

std::vector<PressingEntry> documented(std::initializer_list<const char*> drs) {
    std::vector<PressingEntry> rows;
    for (const char* d : drs) {
        PressingEntry e;
        // A null pointer stands for a pressing without a DR and must not reach the string
        // assignment; "" is stored as an empty value.
        if (d) e.dr = d;
        rows.push_back(e);
    }
    return rows;
}

TEST(Interpretation, ComparisonWithDocumentedPressings) {
    auto text = [](const char* dr, std::initializer_list<const char*> drs) {
        LookupResult r = with_dr(dr);
        r.dr_comparisons = documented(drs);
        return lookup::technical_interpretation(r);
    };
    // The DR sentence is still present in these texts, so the checks look for "pressings" rather
    // than for an empty result. Two equal pressings are not enough for the "consistente" sentence;
    // three with a mean of 12 are.
    EXPECT_THAT(text("12", {"12", "12"}), Not(HasSubstr("pressings")));
    EXPECT_THAT(text("12", {"12", "11", "13"}), HasSubstr("consistente con la media (DR12) de 3 pressings"));
    // "nope" and the null entry are not counted, which leaves 2 pressings. Their mean of 12.5 is
    // shown as DR12, and the wording depends on the distance from it: 8 is 4.5 below and also gets
    // the range, 10 is 2.5 below and does not.
    EXPECT_THAT(text("8", {"12", "13", "nope", nullptr}), HasSubstr("Comparado con 2 pressings documentados (rango DR12–DR13, media DR12)"));
    EXPECT_THAT(text("10", {"12", "13"}), HasSubstr("Frente a 2 pressings documentados (media DR12)"));
    // Above the mean, a single pressing is enough: 16 against 12 is 4 higher and 14 is 2 higher,
    // each with its own wording.
    EXPECT_THAT(text("16", {"12"}), HasSubstr("Con DR16 frente a una media de DR12 en 1 pressings"));
    EXPECT_THAT(text("14", {"12"}), HasSubstr("supera el promedio (DR12) de 1 pressings"));
    EXPECT_THAT(text("NA", {"12", "11", "13"}), Not(HasSubstr("pressings")));
    EXPECT_THAT(text("12", {"x", ""}), Not(HasSubstr("pressings")));
}

}  // namespace
