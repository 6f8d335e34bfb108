// Runs threads: settings saved while a lookup reads them.
//
// The preferences dialog: shows, saves (trimmed, owner-only) and reloads the
// keys; Cancel writes nothing; a settings file that cannot be written keeps
// the dialog open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

#include "lookup/services/settings.h"
#include "pellora/shell/main_window.h"
#include "pellora/shell/prefs_dialog.h"
#include "tests/pellora/qt_app.h"
#include "tests/support/test_support.h"

using namespace pellora;

namespace {

// Drives the real dialog through its fields and buttons, then reads the outcome back through the
// lookup settings functions or a second dialog. The tests share one settings path and one loaded
// configuration, so SetUp deletes what lies at the path before it reloads; in the other order the
// previous test's keys could be loaded again.
class Prefs : public ::testing::Test {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        std::filesystem::remove_all(lookup::config_path());
        lookup::reload_config();
    }
};

}  // namespace

TEST_F(Prefs, ShowsStoredValuesWithTheSecretMasked) {
    lookup::Config cfg = lookup::Config::object();
    cfg["acoustid_key"] = "ak";
    cfg["discogs_key"] = "dk";
    cfg["discogs_secret"] = "ds";
    // An entry the dialog has no field for must not disturb the loading of the three strings.
    cfg["extra"] = 1;
    lookup::save_config(cfg);
    // The dialog is never shown here, so the fields must be filled by the time the constructor
    // returns.
    PrefsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferencias — API Keys"));
    EXPECT_EQ(dialog.acoustid_field()->text(), "ak");
    EXPECT_EQ(dialog.discogs_key_field()->text(), "dk");
    EXPECT_EQ(dialog.discogs_secret_field()->text(), "ds");
    EXPECT_EQ(dialog.discogs_secret_field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.acoustid_field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.discogs_secret_field()->placeholderText(), "Consumer Secret de Discogs");
}

TEST_F(Prefs, SaveTrimsWritesOwnerOnlyAndReloads) {
    PrefsDialog dialog;
    dialog.acoustid_field()->setText("  new-key \t");
    dialog.discogs_key_field()->setText(" dk ");
    dialog.discogs_secret_field()->setText("");
    dialog.buttons()->button(QDialogButtonBox::Save)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    lookup::Config saved = lookup::load_config();
    // Comparing the whole text also catches an unexpected entry, and shows that an empty secret is
    // stored as "" rather than left out.
    EXPECT_EQ(saved.dump(), R"({"acoustid_key":"new-key","discogs_key":"dk","discogs_secret":""})");
    struct stat st {};
    ASSERT_EQ(::stat(lookup::config_path().c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(lookup::acoustid_key(), "new-key");  // no restart needed
    // A key with an empty secret must give no Authorization header.
    EXPECT_EQ(lookup::discogs_headers().count("Authorization"), 0u);
}

TEST_F(Prefs, CancelWritesNothing) {
    PrefsDialog dialog;
    dialog.acoustid_field()->setText("typed");
    dialog.buttons()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(lookup::config_path()));
    PrefsDialog again;
    EXPECT_EQ(again.acoustid_field()->text(), "");
}

TEST_F(Prefs, UnwritableSettingsKeepTheDialogOpen) {
    // Opening a folder for writing fails whatever rights the user has, which a read-only file
    // would not ensure when run as root.
    std::filesystem::create_directories(lookup::config_path());  // a folder where the file should be
    PrefsDialog dialog;
    dialog.show();
    dialog.acoustid_field()->setText("k");
    dialog.buttons()->button(QDialogButtonBox::Save)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.error_label()->isHidden());
    // The typed key is k, which JSON text would show followed by a quote, so this finds settings
    // text leaking into the message.
    EXPECT_FALSE(dialog.error_label()->text().contains("k\""));
    std::filesystem::remove_all(lookup::config_path());
}

TEST_F(Prefs, WindowConfirmsSaving) {
    MainWindow window([](const std::string& p) {
        lookup::LookupResult r;
        r.path = p;
        return r;
    });
    // Accept the modal dialog as soon as it is up.
    QTimer::singleShot(0, [] {
        // The dialog is created inside _show_prefs, so the test has no pointer to it and searches
        // the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<PrefsDialog*>(w)) {
                d->acoustid_field()->setText("a");
                d->discogs_key_field()->setText("b");
                d->buttons()->button(QDialogButtonBox::Save)->click();
            }
    });
    // Blocks until the dialog closes, so the timer has to be queued before this call.
    window._show_prefs();
    EXPECT_EQ(window.status_label()->text(), "API keys guardadas");
}
