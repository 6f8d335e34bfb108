// An album's figures and verdict from its tracks and its other pressings:
// the album DR as the meter's reports compute it (the mean of the track
// values, rounded half to even), the loudness over all tracks, the highest
// true peak, the worst provenance verdict with its count, the flags, a
// better pressing when one is known, and how bad it all is (severity).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collection/collection.h"

namespace collection {

// Worse verdicts rank higher: lossy, upsampled, padded, unknown, genuine.
int verdict_rank(const std::string& verdict);

// A track's verdict: "lossy" for a lossy format, else its provenance's
// ("unknown" without one or for a track that failed).
std::string track_verdict(const TrackRow& track);

// "posible upsampling", "origen con pérdida"... for a verdict.
std::string verdict_words(const std::string& verdict);

// The album DR of track values: their mean rounded half to even; none
// without any value.
std::optional<int> album_dr(const std::vector<TrackRow>& tracks);

// Integrated loudness of the album as one programme, from its tracks.
std::optional<double> album_lufs(const std::vector<TrackRow>& tracks);

// The other pressing whose album DR is at least 2 above `dr` (the highest).
std::optional<lookup::PressingEntry> better_pressing(const std::vector<lookup::PressingEntry>& others,
                                                     std::optional<int> dr);

// Fills every derived member of `album` from its tracks, other pressings
// and folder error; keeps its identity, review and identification.
void judge_album(AlbumRow& album);

}  // namespace collection
