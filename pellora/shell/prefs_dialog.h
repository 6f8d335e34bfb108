// "Preferencias — API Keys": the AcoustID key and the Discogs key and secret.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>

namespace pellora {

class PrefsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrefsDialog(QWidget* parent = nullptr);

    QLineEdit* acoustid_field() const { return acoustid_; }
    QLineEdit* discogs_key_field() const { return discogs_key_; }
    QLineEdit* discogs_secret_field() const { return discogs_secret_; }
    QDialogButtonBox* buttons() const { return buttons_; }
    QLabel* error_label() const { return error_; }

public slots:
    // Writes the trimmed values and makes the pipeline use them; stays open
    // when the settings file cannot be written.
    void _save();

private:
    QLineEdit* acoustid_;
    QLineEdit* discogs_key_;
    QLineEdit* discogs_secret_;
    QDialogButtonBox* buttons_;
    QLabel* error_;
};

}  // namespace pellora
