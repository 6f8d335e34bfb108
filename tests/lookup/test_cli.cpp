/*
 * Runs the built lookup program as a child process and checks what a user or a script sees of it:
 * exit status, standard output and standard error. The fixture points the services at addresses
 * that refuse connections, so a test that needs answers starts a fake server and overrides those
 * addresses for its own duration. Test files are synthesised in a temporary folder. The printed
 * text is split into lines and stripped of its notes before lines are counted or picked by index,
 * because the notes vary with what the lookup met.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/lookup/fake_services.h"
#include "tests/lookup/lookup_fixture.h"
#include "tests/support/test_support.h"
#include "pellora_version.h"

namespace {

// A line break at the very end adds no empty line: "a\nb\n" gives two lines. The counts in the
// tests below rely on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines before the notes block ("", "Avisos:", "  - ..."), which
// follows the main fields when the lookup has notes.
std::vector<std::string> without_notes(std::vector<std::string> lines) {
    // Written as i + 1 < size because size - 1 would wrap round for an empty list. An empty line
    // alone is not enough to start the block, since one also stands before each alternative.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].empty() && lines[i + 1] == "Avisos:") {
            size_t end = i + 2;
            while (end < lines.size() && lines[end].rfind("  - ", 0) == 0) ++end;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(end));
            break;
        }
    }
    return lines;
}

// The program learns the service addresses from its environment, so these variables keep it off
// the real services. A refused connection fails at once instead of running into a time limit,
// which keeps the lookups short.
class Cli : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", fakes::refusing_url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", fakes::refusing_url()};
    testsupport::ScopedEnv ac{"PELLORA_ACOUSTID_URL", fakes::refusing_url()};
    testsupport::ScopedEnv dc{"PELLORA_DISCOGS_URL", fakes::refusing_url()};
};

TEST_F(Cli, WithoutAnArgumentPrintsTheUsageLine) {
    const auto r = testsupport::run({testsupport::bin("lookup").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Uso: lookup [--json] [--alternatives] archivo.flac\n");
    // Options alone, or the "--" that ends them, still name no file, so the status is the same as
    // with no argument at all.
    for (const auto& options : std::vector<std::vector<std::string>>{{"--json"}, {"--alternatives", "--json"}, {"--"}}) {
        std::vector<std::string> argv{testsupport::bin("lookup").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        const auto only_options = testsupport::run(argv);
        EXPECT_EQ(only_options.exit_code, 1) << options[0];
        EXPECT_EQ(only_options.out, "");
    }
}

// The output against a stored expected file, in which "{path}" stands for
// the looked-up path and a line ending in "{measured}" for any value after
// its text (figures measured from the synthesised file).
TEST_F(Cli, PrintsTheMainFields) {
    // Accents, a long dash, quotes and a space in the path must come through to the printed line
    // unchanged.
    const auto path = lookupfixture::tagged_flac(dir / "Álbum (Japan) 2001" / "01 – it's \"x\".flac",
                                                 {{"TITLE", "Canción"}, {"DATE", "1999"}});
    // The extra argument must leave standard output as it is; the warning it causes goes to
    // standard error, which is not compared here.
    const auto r = testsupport::run({testsupport::bin("lookup").string(), path.string(), "ignored"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string expected = testsupport::read_file(std::string(PELLORA_TEST_DATA_DIR) + "/golden/lookup_main_fields.txt");
    const std::vector<std::string> wanted = lines_of(expected);
    ASSERT_FALSE(wanted.empty());
    std::string shown;
    std::vector<std::string> lines = without_notes(lines_of(r.out));
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        // The temporary folder differs from run to run, so its path is swapped for the placeholder
        // before the comparison.
        if (const size_t at = line.find(path.string()); at != std::string::npos) line.replace(at, path.string().size(), "{path}");
        const std::string_view measured = "{measured}";
        // For a wanted line "X: {measured}" the printed "X: 12" is rewritten to the placeholder
        // and matches. A bare "X: " stays as it is and fails, because a measured value must not be
        // empty. The check on i covers output longer than the expected file.
        if (i < wanted.size() && wanted[i].ends_with(measured)) {
            const std::string text = wanted[i].substr(0, wanted[i].size() - measured.size());
            if (line.starts_with(text) && line.size() > text.size()) line = text + std::string(measured);
        }
        shown += line + "\n";
    }
    // Compared as one text, so missing, extra or reordered lines fail too.
    EXPECT_EQ(shown, expected);
}

// Options come before the file; what follows the file is looked at by no
// one, and each such argument is named on standard error.
TEST_F(Cli, TheFirstArgumentThatIsNoOptionIsTheFileAndWhatFollowsIsIgnoredAloud) {
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"TITLE", "Canción"}});
    // Real audio files whose names look like options, so that a lookup of them can succeed and
    // show its title.
    lookupfixture::tagged_flac(dir / "F" / "-h.flac", {{"TITLE", "Guion"}});
    lookupfixture::tagged_flac(dir / "F" / "--help", {{"TITLE", "Ayuda"}});
    const std::string lookup_bin = testsupport::bin("lookup").string();
    // Such names only look like options when they are given relative to their folder, hence the
    // cd. The folder and the program reach the script as $0 and $1, which spares them any quoting,
    // while args is pasted in as shell text. With exec the shell is replaced, so the status is the
    // program's own.
    auto in_folder = [&](const std::string& args) {
        return std::vector<std::string>{"sh", "-c", "cd \"$0\" && exec \"$1\" " + args, (dir / "F").string(), lookup_bin};
    };
    struct Case {
        std::vector<std::string> argv;
        std::string shown_path;
        std::string title_line;
        std::string err;
    };
    const std::vector<Case> cases{
        {{lookup_bin, path.string(), "--help"}, path.string(), "  Título:     Canción",
         "Aviso: se ignora «--help»: las opciones van antes del archivo\n"},
        {{lookup_bin, path.string(), "-h", "--json"}, path.string(), "  Título:     Canción",
         "Aviso: se ignora «-h»: las opciones van antes del archivo\n"
         "Aviso: se ignora «--json»: las opciones van antes del archivo\n"},
        {{lookup_bin, path.string(), "other.flac"}, path.string(), "  Título:     Canción",
         "Aviso: se ignora «other.flac»: se examina un solo archivo\n"},
        // file names that look like options, after "--"
        {in_folder("-- -h.flac"), "-h.flac", "  Título:     Guion", ""},
        {in_folder("-- --help --json"), "--help", "  Título:     Ayuda",
         "Aviso: se ignora «--json»: las opciones van antes del archivo\n"},
    };
    for (const auto& c : cases) {
        const auto r = testsupport::run(c.argv);
        ASSERT_EQ(r.exit_code, 0) << c.argv.back() << " " << r.err;
        const auto lines = without_notes(lines_of(r.out));
        // Guards the indexes below and pins the number of main lines, which the test of the
        // alternatives builds on.
        ASSERT_EQ(lines.size(), 20u) << r.out;
        EXPECT_EQ(lines[0], "Procesando: " + c.shown_path);
        EXPECT_EQ(lines[3], c.title_line);
        EXPECT_EQ(r.err, c.err) << c.argv.back();
    }
}

// Every exit status the command line has, from its arguments alone (no
// lookup runs in these cases).
TEST_F(Cli, StatusesOfTheArguments) {
    const std::string lookup_bin = testsupport::bin("lookup").string();
    // An existing folder for the case in which the path is there but is no file.
    std::filesystem::create_directories(dir / "album");
    const std::string usage = "Uso: lookup [--json] [--alternatives] archivo.flac";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_begins;  // the whole standard output when `whole_out`
        std::string err;
        // False only for the help, of which just the beginning is compared; for the other cases an
        // empty out_begins means that nothing may be printed.
        bool whole_out = true;
    };
    const std::string refused = " (" + usage + "; lookup --help lo explica)\n";
    // Help wins even when a file is named that does not exist. No file, a missing file and a
    // folder end with 1, while an unknown option ends with 2. The message names the option as it
    // was typed, and "--json=1" counts as unknown because --json takes no value.
    const std::vector<Case> cases{
        {{"--help"}, 0, usage + "\n\n", "", false},
        {{"-h"}, 0, usage + "\n\n", "", false},
        {{"--json", "--help", "x.flac"}, 0, usage + "\n\n", "", false},
        {{"--version"}, 0, std::string("lookup ") + PELLORA_VERSION + "\n", ""},
        {{}, 1, "", usage + "\n"},
        {{"--json", "--"}, 1, "", usage + "\n"},
        {{(dir / "missing.flac").string()}, 1, "", "Error: El archivo no existe: " + (dir / "missing.flac").string() + "\n"},
        {{"--", (dir / "album").string()}, 1, "",
         "Error: No es un archivo de audio (es una carpeta): " + (dir / "album").string() + "\n"},
        {{"--jsn", "x.flac"}, 2, "", "lookup: opción desconocida «--jsn»" + refused},
        {{"--json", "-x"}, 2, "", "lookup: opción desconocida «-x»" + refused},
        {{"--json=1", "x.flac"}, 2, "", "lookup: opción desconocida «--json=1»" + refused},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{lookup_bin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testsupport::run(argv);
        const std::string shown = c.args.empty() ? std::string("(none)") : c.args.front();
        EXPECT_EQ(r.exit_code, c.status) << shown;
        if (c.whole_out)
            EXPECT_EQ(r.out, c.out_begins) << shown;
        else
            EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << shown << ": " << r.out;
        EXPECT_EQ(r.err, c.err) << shown;
    }
    // The help names every option and every status.
    const std::string help = testsupport::run({lookup_bin, "--help"}).out;
    // Plain substrings, so the wording around them may change. The spaces around 0 and 1 make them
    // match as entries in the list of statuses and not as digits elsewhere.
    for (const char* text : {"--json", "--alternatives", "-h, --help", "--version", "Estado de salida:", "  0  ",
                             "  1  ", "  2  opción desconocida"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

// Tags and names with escape sequences and line breaks reach no terminal
// raw: the printed fields show them as escapes, one field a line; the JSON
// keeps them as JSON escapes.
TEST_F(Cli, ControlCharactersInTagsAndNamesAreShownAsEscapes) {
    // ESC ]0; sets a terminal's window title and ESC [2J clears its screen. The line break in the
    // file name is followed by text shaped like a field, which would pass for a printed value if
    // it started a line of its own.
    const auto path = lookupfixture::tagged_flac(dir / "F\x1b]0;owned\x07" / "01\nDR:          99.flac",
                                                 {{"TITLE", "T\x1b[2J\x1b[H"}, {"ARTIST", "A\rB\xc2\x9b"}});
    const auto r = testsupport::run({testsupport::bin("lookup").string(), path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The bytes are read as unsigned because accented letters are encoded with bytes of 0x80 and
    // above; as signed values they would be negative and count as control characters.
    for (unsigned char c : r.out + r.err)
        EXPECT_TRUE(c >= 0x20 || c == '\n') << "raw control " << int(c) << " in " << r.out;
    // U+009B is a control character too, but both bytes of its UTF-8 form lie above 0x20 and pass
    // the loop, so it is looked for separately.
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
    for (const std::string& line : lines_of(r.out)) EXPECT_NE(line.rfind("DR:", 0), 0u) << "a forged line: " << line;
    EXPECT_NE(r.out.find("  Título:     T\\x1B[2J\\x1B[H\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Artista:    A\\rB\\u009B\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("F\\x1B]0;owned\\x07/01\\nDR:          99.flac"), std::string::npos) << r.out;

    const auto j = testsupport::run({testsupport::bin("lookup").string(), "--json", path.string()});
    ASSERT_EQ(j.exit_code, 0) << j.err;
    // A raw line break from the file name would have split the record into two lines.
    EXPECT_EQ(lines_of(j.out).size(), 1u);
    // Parsing turns the escapes back into the original characters, so a reader of the JSON loses
    // nothing.
    EXPECT_EQ(nlohmann::json::parse(j.out)["title"], "T\x1b[2J\x1b[H");
}

TEST_F(Cli, JsonPrintsOnlyTheWholeRecordOnOneLine) {
    const auto cover = dir / "front.png";
    // A tiny picture to embed in the file: with the cover services refusing connections, the
    // record's cover has to come from the file itself.
    ASSERT_TRUE(testsupport::run({"ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=blue:s=4x4", "-frames:v", "1",
                                  cover.string()}).ok());
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    ASSERT_TRUE(testsupport::run({"metaflac", "--import-picture-from=" + cover.string(), path.string()}).ok());
    // Measured around the child process only, leaving out the time spent making the files.
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = testsupport::run({testsupport::bin("lookup").string(), "--json", path.string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const auto j = nlohmann::json::parse(lines.back());
    EXPECT_EQ(j["path"], path.string());
    EXPECT_EQ(j["artist"], "A");
    EXPECT_TRUE(j["cover"].is_string());
    EXPECT_TRUE(j["waveform"].is_string());
    // The levels that the spectrogram's colours run between: a 0.5 sine
    // (tagged_flac's tone) peaks at 20·log10(0.5) - 15 dB/Hz at most, and
    // the file's empty bins lie below.
    ASSERT_TRUE(j["spectrogram_db_range"].is_object()) << j["spectrogram_db_range"];
    const double low = j["spectrogram_db_range"]["low"], high = j["spectrogram_db_range"]["high"];
    // 20·log10(0.5) is about -6 dB, and 15 less gives about -21, so the upper level must lie below
    // -20. The range must also span at least 10 dB.
    EXPECT_LT(high, -20.0);
    EXPECT_GT(high, -100.0);
    EXPECT_LE(low, high - 10.0);
    EXPECT_TRUE(j["alt_release_ids"].is_array());
    EXPECT_TRUE(j["dr_comparisons"].is_array());
    EXPECT_TRUE(j["notes"].is_array());
    // A 44.1 kHz stream has no whole-band picture beside the spectrogram.
    EXPECT_TRUE(j["spectrogram_full_band"].is_null());
    // With the duration, the loudness range, the notes, the provenance and the spectrograms' levels.
    EXPECT_EQ(j.size(), 35u);
    EXPECT_NEAR(j["duration"].get<double>(), 0.5, 0.05);  // the fixture's half second
    // Refused connections cost no time limit, only the paced waits (two
    // release-group searches of two forms each).
    EXPECT_LT(seconds, 25.0);
}

TEST_F(Cli, AlternativesAreResolvedAfterTheMainRecord) {
    fakes::FakeServer server;
    // One group holds two releases, a CD and a vinyl. For a FLAC file the CD becomes the main
    // record and the vinyl is left as the single alternative.
    server.json("GET", "/ws/2/release-group", R"({"release-groups": [
        {"id": "rg-1", "title": "Blue Hours", "score": 100, "primary-type": "Album"}]})");
    server.json("GET", "/ws/2/release", R"({"releases": [{"id": "main", "media": [{"format": "CD"}]},
                                                         {"id": "alt", "media": [{"format": "Vinyl"}]}]})");
    server.json("GET", "/ws/2/release/main", R"({"id": "main", "title": "Blue Hours", "release-group": {"id": "rg-1"}})");
    server.json("GET", "/ws/2/release/alt", R"({"id": "alt", "title": "Blue Hours", "date": "1999-01-01",
        "country": "GB", "label-info": [{"label": {"name": "Blue Note"}, "catalog-number": "BN 1"}],
        "media": [{"format": "12\" Vinyl"}]})");
    // The picture exists only for the release group, not for either release.
    server.on("GET", "/release-group/rg-1/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(lookupfixture::picture(11), "image/png");
    });
    // These hide the fixture's refusing addresses until the test ends; AcoustID keeps refusing.
    // Declared after the server, they are undone before it stops.
    testsupport::ScopedEnv mb_here{"PELLORA_MUSICBRAINZ_URL", server.url()};
    testsupport::ScopedEnv caa_here{"PELLORA_COVERART_URL", server.url()};
    testsupport::ScopedEnv discogs_here{"PELLORA_DISCOGS_URL", server.url()};
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "Blue Hours"}});
    const std::string lookup_bin = testsupport::bin("lookup").string();

    const auto as_json = testsupport::run({lookup_bin, "--alternatives", "--json", path.string()});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
    const auto lines = lines_of(as_json.out);
    ASSERT_EQ(lines.size(), 1u) << as_json.out;
    const auto j = nlohmann::ordered_json::parse(lines[0]);  // keys in the order written
    EXPECT_EQ(j["release_id"], "main");
    EXPECT_EQ(j["alt_release_ids"], nlohmann::ordered_json::array({"alt"}));
    ASSERT_EQ(j["alternatives"].size(), 1u);
    const auto& alt = j["alternatives"][0];
    // The order of the keys is part of the output that is checked, so they are collected as they
    // come and compared as a list.
    std::vector<std::string> keys;
    for (const auto& [key, value] : alt.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"release_id", "album", "year", "label", "country", "media", "catno",
                                              "cover", "confidence"}));
    EXPECT_EQ(alt["release_id"], "alt");
    EXPECT_EQ(alt["year"], "1999");
    EXPECT_EQ(alt["catno"], "BN 1");
    EXPECT_EQ(alt["media"], "12\" Vinyl");
    EXPECT_EQ(alt["cover"], lookup::base64_encode(lookupfixture::picture(11)));  // the main record's, as the fallback
    // The points add up to 65, the same figure that the printed form shows as a percentage below.
    EXPECT_EQ(alt["confidence"], 25 + 10 + 5 + 5 + 5 + 15);

    const auto human = testsupport::run({lookup_bin, "--alternatives", path.string()});
    ASSERT_EQ(human.exit_code, 0) << human.err;
    const auto shown = without_notes(lines_of(human.out));
    // An alternative takes ten lines: an empty one, its heading and eight fields. The indexes from
    // 20 on hold because the notes between the main fields and the alternatives have been taken
    // out.
    ASSERT_EQ(shown.size(), 20u + 10u) << human.out;
    EXPECT_EQ(shown[20], "");
    EXPECT_EQ(shown[21], "Alternativa 1/1: alt");
    EXPECT_EQ(shown[22], "  Álbum:         Blue Hours");
    EXPECT_EQ(shown[26], "  Soporte:       12\" Vinyl");
    EXPECT_EQ(shown[27], "  Catálogo:      BN 1");
    EXPECT_EQ(shown[29], "  Confianza:     65%");
}

// 1 with one error line and no fields for a path that is no readable file;
// 1 with the fields and the notes for a file no decoder reads; 0 otherwise.
// An MP3 has no bit depth, and its provenance says so instead of counting
// the bits of the decoder's floats.
TEST_F(Cli, ALossyFormatShowsNoBitDepthInItsProvenance) {
    const auto mp3 = dir / "song.mp3";
    testsupport::Tone tone;
    // Noise spreads over the whole band, which gives the provenance line a bandwidth to report,
    // unlike a single tone.
    tone.wave = "noise";
    tone.seconds = 3;
    ASSERT_TRUE(testsupport::synth(mp3, tone, {"-b:a", "128k"}));
    const auto r = testsupport::run({testsupport::bin("lookup").string(), mp3.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("  Bit depth:     -\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Procedencia:   formato con pérdida — ancho de banda "), std::string::npos) << r.out;
    // The count of effective bits must be left out altogether, not printed with some other value.
    EXPECT_EQ(r.out.find("bits efectivos"), std::string::npos) << r.out;
}

TEST_F(Cli, TheStatusSaysWhetherTheFileCouldBeRead) {
    const std::string lookup_bin = testsupport::bin("lookup").string();
    const auto text = dir / "text.flac";
    // Has the name of a FLAC file but plain text inside, so the refusal has to come from the
    // decoding and not from the extension.
    testsupport::write_file(text, "this is not audio at all\n");
    std::filesystem::create_directories(dir / "folder.flac");
    const auto good = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"TITLE", "Canción"}});

    struct Refused {
        std::filesystem::path path;
        std::string reason;
    };
    for (const auto& c : std::vector<Refused>{{dir / "missing.flac", "El archivo no existe"},
                                              {dir / "folder.flac", "No es un archivo de audio (es una carpeta)"}}) {
        // With --json the refusal looks the same: standard output stays empty rather than holding
        // a record, and the reason goes to standard error.
        for (const bool json : {false, true}) {
            std::vector<std::string> argv{lookup_bin};
            if (json) argv.push_back("--json");
            argv.push_back(c.path.string());
            const auto r = testsupport::run(argv);
            EXPECT_EQ(r.exit_code, 1) << c.path;
            EXPECT_EQ(r.out, "") << c.path;
            EXPECT_EQ(r.err, "Error: " + c.reason + ": " + c.path.string() + "\n");
        }
    }

    // Unlike a missing path, a file that exists but cannot be decoded still gets the full set of
    // fields, with "-" where nothing could be measured. Only the status and the first note tell it
    // apart.
    const auto human = testsupport::run({lookup_bin, text.string()});
    EXPECT_EQ(human.exit_code, 1);
    const auto lines = lines_of(human.out);
    EXPECT_EQ(without_notes(lines).size(), 20u) << human.out;
    // Searched in the unstripped lines, as the notes are what is wanted here.
    const auto avisos = std::find(lines.begin(), lines.end(), "Avisos:");
    ASSERT_NE(avisos, lines.end()) << human.out;
    // Makes sure that a line follows the heading before avisos[1] is read.
    ASSERT_NE(avisos + 1, lines.end());
    EXPECT_EQ(avisos[1].rfind("  - El archivo no se puede decodificar", 0), 0u) << human.out;
    EXPECT_NE(human.out.find("  Sample rate:   -"), std::string::npos) << human.out;

    const auto as_json = testsupport::run({lookup_bin, "--json", text.string()});
    EXPECT_EQ(as_json.exit_code, 1);
    const auto j = nlohmann::json::parse(as_json.out);
    ASSERT_FALSE(j["notes"].empty());
    // The same note comes first in the record, so a script can find the reason without reading the
    // printed form.
    EXPECT_EQ(j["notes"][0].get<std::string>().rfind("El archivo no se puede decodificar", 0), 0u);
    EXPECT_TRUE(j["codec"].is_null());

    // The services refuse connections in this test as well, and the status is still 0: it speaks
    // of the file, not of what the services answered.
    EXPECT_EQ(testsupport::run({lookup_bin, good.string()}).exit_code, 0);
    EXPECT_EQ(testsupport::run({lookup_bin, "--json", good.string()}).exit_code, 0);
}

}  // namespace
