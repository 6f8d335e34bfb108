// The big DR value under the report's top block, with its deviation from the
// other documented pressings.
#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"

namespace pellora {

class DRBadge : public QWidget {
    Q_OBJECT
public:
    explicit DRBadge(QWidget* parent = nullptr);

    // `dr`: digits, "NA" or empty. Only the `dr` field of the comparisons is read.
    void set_dr(const std::optional<std::string>& dr,
                const std::vector<lookup::PressingEntry>& comparisons = {});
    // A quiet "calculando…" until the DR is measured.
    void set_pending();

    QLabel* value_label() const { return value_; }
    QLabel* caption_label() const { return caption_; }
    QLabel* deviation_label() const { return deviation_; }

private:
    QLabel* value_;
    QLabel* caption_;
    QLabel* deviation_;
};

}  // namespace pellora
