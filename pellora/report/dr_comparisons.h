// The panel under the DR badge that lists the DR of other pressings of the
// same album, the current pressing first.
#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "pellora/report/comparisons_table.h"

namespace pellora {

class DRComparisons : public QWidget {
    Q_OBJECT
public:
    explicit DRComparisons(QWidget* parent = nullptr);

    // Rebuilds the panel; hides it when there is nothing to show.
    void set_data(const std::vector<lookup::PressingEntry>& comparisons,
                  const std::optional<CurrentPressing>& current);
    // Shown with a quiet "calculando…" while the DR database is searched.
    void set_pending();

    // The panel as plain text: the header, one line per pressing (its cells
    // joined by "  ·  ") and the concluding sentence.
    QString plain_text() const;

    QLabel* header_label() const { return header_; }
    QLabel* list_label() const { return list_; }

    static PressingView view_of(const lookup::PressingEntry& entry);

private:
    QLabel* header_;
    QLabel* list_;
};

}  // namespace pellora
