// The discreet list under the report of what the lookup could not do and
// why ("MusicBrainz no responde (tiempo agotado)"); hidden when empty.
#pragma once

#include <QLabel>
#include <string>
#include <vector>

namespace pellora {

class NotesList : public QLabel {
    Q_OBJECT
public:
    explicit NotesList(QWidget* parent = nullptr);

    // One line per note, in order; `leave_out` (the file error shown above
    // the report) is not repeated.
    void set_notes(const std::vector<std::string>& notes, const std::string& leave_out = {});
    int count() const { return count_; }

private:
    int count_ = 0;
};

}  // namespace pellora
