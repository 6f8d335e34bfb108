// The AcoustID key and the Discogs secret stay where they belong: a
// Preferences save and a lookup (in process and through the lookup command)
// with distinctive values never show them on standard output, standard
// error, in a log, an error text or a note, and config.json is 0600 after
// every save, whatever the umask.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "lookup/pipeline/lookup.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "pellora/shell/prefs_dialog.h"
#include "tests/lookup/fake_services.h"
#include "tests/pellora/qt_app.h"
#include "tests/redudedid/meter_capture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kKey = "AKEY-7f3a9c51e2d4-XYZZY";
const std::string kDiscogsKey = "DKEY-0b9e44c1";
const std::string kSecret = "DSEC-51b2e8d0c7aa-PLUGH";

// What the body writes to descriptors 1 and 2, both.
std::string captured_output(const std::function<void()>& body) {
    const metertest::Captured c = metertest::capture([&] {
        body();
        return 0;
    });
    return c.out + c.err;
}

void expect_no_secret(const std::string& text, const std::string& where) {
    for (const std::string& secret : {kKey, kSecret, kDiscogsKey})
        EXPECT_EQ(text.find(secret), std::string::npos) << where << " shows a secret:\n" << text.substr(0, 2000);
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(Secrets, NeverShownAndTheSettingsFileStaysOwnerOnly) {
    pellora_test::qt_app();
    fs::remove_all(lookup::config_path());
    const mode_t old_mask = ::umask(0);

    // Three saves through the dialog, then one that fails.
    std::string output = captured_output([&] {
        for (int i = 0; i < 3; ++i) {
            pellora::PrefsDialog dialog;
            dialog.acoustid_field()->setText(QString::fromStdString(kKey));
            dialog.discogs_key_field()->setText(QString::fromStdString(kDiscogsKey));
            dialog.discogs_secret_field()->setText(QString::fromStdString(kSecret + (i ? "" : " ")));
            dialog.buttons()->button(QDialogButtonBox::Save)->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(mode_of(lookup::config_path()), 0600u) << "after save " << i;
            EXPECT_EQ(mode_of(lookup::config_dir()), 0700u);
        }
    });
    ::umask(old_mask);
    expect_no_secret(output, "the Preferences saves");
    EXPECT_EQ(lookup::acoustid_key(), kKey);

    // A lookup whose services all fail, one way or another: refused,
    // AcoustID error status, MusicBrainz errors.
    fakes::FakeServer server;
    server.json("POST", "/v2/lookup", R"({"status": "error", "error": {"message": "invalid API key"}})", 400);
    server.json("GET", "/ws/2/", R"({"error": "Not Found"})", 404);
    testsupport::ScopedEnv acoustid{"PELLORA_ACOUSTID_URL", server.url()};
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", server.url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", fakes::refusing_url()};
    testsupport::ScopedEnv discogs{"PELLORA_DISCOGS_URL", fakes::refusing_url()};
    testsupport::ScopedEnv drdb{"PELLORA_DR_DATABASE_URL", fakes::refusing_url()};
    lookup::set_service_timing(fakes::quick_timing(std::chrono::milliseconds(5)));

    testsupport::TempDir dir;
    testsupport::Tone tone;
    tone.seconds = 0.5;
    const fs::path track = dir / "Artist - Album" / "01.flac";
    fs::create_directories(track.parent_path());
    ASSERT_TRUE(testsupport::synth(track, tone, {"-metadata", "artist=Artist", "-metadata", "album=Album"}));

    lookup::LookupOptions options;
    options.fingerprint = [](const std::string&) { return lookup::Fingerprint{"FP", 100}; };
    lookup::LookupResult record;
    output = captured_output([&] { record = lookup::lookup(track.string(), options); });
    lookup::set_service_timing({});
    expect_no_secret(output, "the lookup");
    for (const auto& note : record.notes) expect_no_secret(note, "a note");
    expect_no_secret(lookup::to_json(record).dump(), "the record");
    // The key did travel, to AcoustID only, in the form body.
    const auto posts = server.requests_to("/v2/lookup");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts[0].param("client"), kKey);
    for (const auto& r : server.requests_to("/ws/2/")) {
        EXPECT_EQ(r.path.find(kKey), std::string::npos);
        EXPECT_FALSE(r.has_header("Authorization"));
    }

    // The command line, with the same settings (the test's home folder).
    common::process::Options o;
    o.timeout = std::chrono::seconds(120);
    const auto cli = common::process::run({testsupport::bin("lookup").string(), "--json", track.string()}, o);
    EXPECT_EQ(cli.exit_code, 0) << cli.err;
    expect_no_secret(cli.out, "the lookup command's output");
    expect_no_secret(cli.err, "the lookup command's errors");

    // Nothing but config.json holds a secret: no log, no temporary file.
    for (const fs::path& root : {fs::path(std::getenv("HOME")), dir.path()}) {
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
            if (!it->is_regular_file() || it->path() == lookup::config_path()) continue;
            expect_no_secret(testsupport::read_file(it->path()), it->path().string());
        }
    }

    // A save that fails names the file, never a value.
    fs::remove(lookup::config_path());
    fs::create_directories(lookup::config_path());
    pellora::PrefsDialog failing;
    failing.acoustid_field()->setText(QString::fromStdString(kKey));
    failing.discogs_secret_field()->setText(QString::fromStdString(kSecret));
    output = captured_output([&] { failing.buttons()->button(QDialogButtonBox::Save)->click(); });
    expect_no_secret(output, "the failed save");
    expect_no_secret(failing.error_label()->text().toStdString(), "the error label");
    fs::remove_all(lookup::config_path());
    lookup::reload_config();
}

}  // namespace
