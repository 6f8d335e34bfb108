// A small badge beside the stream facts with the verdict on the file's
// provenance ("Hi-res real", "Posible upsampling", "Posible origen con
// pérdida", "16 bits efectivos"); its tooltip explains the finding.
#pragma once

#include <QLabel>
#include <optional>

#include "lookup/provenance/provenance.h"

namespace pellora {

class ProvenanceBadge : public QLabel {
    Q_OBJECT
public:
    explicit ProvenanceBadge(QWidget* parent = nullptr);

    // Shows the verdict of `provenance` for a stream of `rate_hz` (nullopt
    // for DSD); hidden when there is none or nothing worth a badge.
    void set_provenance(const std::optional<lookup::Provenance>& provenance, std::optional<long long> rate_hz);
};

}  // namespace pellora
