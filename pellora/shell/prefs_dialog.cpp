/*
 * Edits the three API credentials kept in the pipeline's configuration. The constructor reads the
 * stored values once into the line edits, and nothing is written until the Save button leads to
 * _save(). That collects the fields, writes them, reloads the configuration and only then accepts
 * the dialog; a failed write shows the red label and keeps the typed text for another try. Cancel
 * rejects without writing.
 */
#include "pellora/shell/prefs_dialog.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "lookup/services/settings.h"
#include "pellora/look/palette.h"

namespace pellora {
namespace {

// A key that is absent or holds something other than a string reads as empty text, so a number
// such as 123 leaves the field blank instead of making get<std::string>() throw.
QString text_of(const lookup::Config& cfg, const char* key) {
    auto it = cfg.find(key);
    if (it == cfg.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

PrefsDialog::PrefsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Preferencias — API Keys"));
    setMinimumWidth(480);
    // The six colours fill %1 to %6 in the order given to arg(), and a number may recur: %2 is
    // TEXT for both the dialog and the line edits. Inserting a colour in the middle means
    // renumbering those after it.
    setStyleSheet(QStringLiteral(
                      "QDialog { background-color: %1; color: %2; }"
                      "QLabel { background: transparent; color: %3; font-size: 12px; }"
                      "QLineEdit { background-color: %4; color: %2; border: 1px solid %5; border-radius: 4px; "
                      "padding: 6px; font-size: 13px; }"
                      "QLineEdit:focus { border: 1px solid %6; }")
                      .arg(BG, TEXT, MUTED, PANEL, BORDER, ACCENT));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* info = new QLabel(QStringLiteral("Para usar la app necesitas API keys gratuitas.\n"
                                           "AcoustID: https://acoustid.org/new-application\n"
                                           "Discogs: https://www.discogs.com/settings/developers"),
                            this);
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding: 4px;").arg(MUTED));
    layout->addWidget(info);

    const lookup::Config cfg = lookup::load_config();
    auto* form = new QFormLayout();
    form->setSpacing(8);
    // The placeholder shows only while the field is empty, so a stored value hides it. The dialog
    // is the parent and frees the edit.
    auto field = [&](const char* key, const char* placeholder) {
        auto* edit = new QLineEdit(text_of(cfg, key), this);
        edit->setPlaceholderText(QString::fromUtf8(placeholder));
        return edit;
    };
    acoustid_ = field("acoustid_key", "API key de AcoustID");
    discogs_key_ = field("discogs_key", "Consumer Key de Discogs");
    discogs_secret_ = field("discogs_secret", "Consumer Secret de Discogs");
    discogs_secret_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("AcoustID Key:"), acoustid_);
    form->addRow(QStringLiteral("Discogs Key:"), discogs_key_);
    form->addRow(QStringLiteral("Discogs Secret:"), discogs_secret_);
    layout->addLayout(form);

    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(RED));
    error_->hide();
    layout->addWidget(error_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 4px; padding: 6px 16px; font-size: 12px; }"
                                           "QPushButton:hover { background-color: %3; }"
                                           "QPushButton:focus { border-color: %2; }")
                                .arg(PANEL, ACCENT, BORDER));
    // Qt's own Save and Cancel, with their Alt letters.
    buttons_->button(QDialogButtonBox::Save)->setText(QStringLiteral("&Guardar"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    // Save goes to _save() and not straight to accept(), because the dialog may close only once
    // the values have been written.
    connect(buttons_, &QDialogButtonBox::accepted, this, &PrefsDialog::_save);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
}

void PrefsDialog::_save() {
    lookup::Config cfg = lookup::Config::object();
    cfg["acoustid_key"] = acoustid_->text().trimmed().toStdString();
    cfg["discogs_key"] = discogs_key_->text().trimmed().toStdString();
    cfg["discogs_secret"] = discogs_secret_->text().trimmed().toStdString();
    try {
        lookup::save_config(cfg);
    } catch (const std::exception&) {
        // The message names the file; the values are never shown.
        QString where = QStringLiteral("config.json");
        // Asking for the path can throw as well; the plain file name set above then stays in the
        // message.
        try {
            where = QString::fromStdString(lookup::config_path().string());
        } catch (const std::exception&) {
        }
        error_->setText(QStringLiteral("No se pudo guardar la configuración en %1.").arg(where));
        error_->show();
        return;
    }
    // Reached only after a successful write, and run before accept(), so that code waiting for the
    // dialog to close finds the configuration already reloaded.
    lookup::reload_config();
    accept();
}

}  // namespace pellora
