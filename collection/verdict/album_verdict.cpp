/*
 * Derives an album's summary from its tracks: tags, format, dynamic range, loudness, verdict,
 * flags, evidence lines and a severity number. judge_album does the whole by reading the tracks,
 * the folder error and the other pressings and overwriting the derived fields, so it can be run
 * again on the same row when its inputs change. Each track's verdict has a rank, and the highest
 * rank among the measured tracks becomes the album's. The order inside matters, since the better
 * pressing needs the album's DR and the severity needs the flags.
 */
#include "collection/verdict/album_verdict.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "lookup/measuring/loudness_blocks.h"
#include "redudedid/measuring/audio_math.h"

namespace collection {

namespace {

// Takes up to four plain digits, so stoi cannot overflow; a sign, a space or a letter gives
// nothing.
std::optional<int> whole_number(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 4) return std::nullopt;
    for (char c : *text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoi(*text);
}

// What made a track's verdict, in words: the texts of its provenance's
// findings.
std::string evidence_of(const TrackRow& t) {
    if (t.lossy) return "formato con pérdida (" + (t.codec ? *t.codec : std::string("?")) + ")";
    if (!t.provenance) return {};
    std::string out;
    for (const lookup::Evidence& e : t.provenance->evidence) {
        if (e.text.empty()) continue;
        if (!out.empty()) out += "; ";
        out += e.text;
    }
    return out;
}

double round_tenth(double value) { return std::round(value * 10.0) / 10.0; }

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

bool AlbumRow::has_flag(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool is_suspicious(const AlbumRow& a) { return a.has_flag("upsampled") || a.has_flag("padded") || a.has_flag("lossy"); }

// Any text not listed ranks 0, the same as genuine, so a new verdict must be added here before it
// can become an album's.
int verdict_rank(const std::string& v) {
    if (v == "lossy") return 4;
    if (v == "upsampled") return 3;
    if (v == "padded") return 2;
    if (v == "unknown") return 1;
    return 0;  // genuine
}

std::string track_verdict(const TrackRow& t) {
    if (t.error) return "unknown";
    if (t.lossy) return "lossy";
    return t.provenance ? t.provenance->verdict : "unknown";
}

std::string verdict_words(const std::string& v) {
    if (v == "lossy") return "posible origen con pérdida";
    if (v == "upsampled") return "posible upsampling";
    if (v == "padded") return "bits de relleno";
    if (v == "genuine") return "sin indicios de conversión";
    return "sin veredicto";
}

std::optional<int> album_dr(const std::vector<TrackRow>& tracks) {
    long long sum = 0;
    int count = 0;
    for (const TrackRow& t : tracks)
        if (t.dr) {
            sum += *t.dr;
            ++count;
        }
    if (count == 0) return std::nullopt;
    // Halves go to the even number: tracks of 10 and 11 average 10.5 and give 10, while 11 and 12
    // average 11.5 and give 12.
    return static_cast<int>(redudedid::round_half_even(static_cast<double>(sum) / count));
}

// The tracks' gating blocks gated together as one programme. A track
// measured before the blocks were kept has only its figure: then the album's
// loudness is the energy mean of the tracks' integrated loudness, each
// weighted by its duration (exact when every track's gated blocks span the
// whole track), until the next scan measures it again.
std::optional<double> album_lufs(const std::vector<TrackRow>& tracks) {
    std::vector<lookup::LoudnessBlocks> blocks;
    bool complete = true;
    for (const TrackRow& t : tracks) {
        if (t.error) continue;
        std::optional<lookup::LoudnessBlocks> summary;
        if (t.loudness_blocks) summary = lookup::LoudnessBlocks::parse(*t.loudness_blocks);
        // A track with neither readable blocks nor a finite loudness adds nothing and does not
        // force the fallback below.
        if (summary)
            blocks.push_back(*summary);
        else if (t.lufs && std::isfinite(*t.lufs))
            complete = false;
    }
    if (complete) {
        const auto lufs = lookup::album_loudness(blocks);
        return lufs ? std::optional(round_tenth(*lufs)) : std::nullopt;
    }
    double energy = 0, seconds = 0;
    for (const TrackRow& t : tracks) {
        if (!t.lufs || !std::isfinite(*t.lufs) || !t.duration || *t.duration <= 0) continue;
        // Decibels are turned into energy before averaging: 100 s at -10 and 300 s at -20 give 10
        // + 3 = 13, which divided by 400 is 0.0325, or -14.9 after rounding.
        energy += *t.duration * std::pow(10.0, *t.lufs / 10.0);
        seconds += *t.duration;
    }
    if (seconds <= 0) return std::nullopt;
    return round_tenth(10.0 * std::log10(energy / seconds));
}

std::optional<lookup::PressingEntry> better_pressing(const std::vector<lookup::PressingEntry>& others,
                                                     std::optional<int> dr) {
    if (!dr) return std::nullopt;
    std::optional<lookup::PressingEntry> best;
    // Starting one above makes two points the least gain that counts. For an album of DR 8 a
    // pressing of 9 is passed over, 10 is taken, and a later one must then have 11 or more, so the
    // first of equals stays.
    int best_dr = *dr + 1;
    for (const auto& p : others) {
        const auto value = whole_number(p.dr);
        if (value && *value >= *dr + 2 && *value > best_dr) {
            best = p;
            best_dr = *value;
        }
    }
    return best;
}

void judge_album(AlbumRow& a) {
    const auto& tracks = a.tracks;
    a.track_count = static_cast<int>(tracks.size());
    a.error_count = 0;
    for (const TrackRow& t : tracks) a.error_count += t.error ? 1 : 0;

    // What the tags say, when the tracks agree on it (the first one found).
    auto first_of = [&](auto member) -> std::optional<std::string> {
        for (const TrackRow& t : tracks)
            if (t.*member) return t.*member;
        return std::nullopt;
    };
    a.artist = first_of(&TrackRow::artist);
    a.album = first_of(&TrackRow::album);
    a.year = first_of(&TrackRow::year);

    std::set<std::string> formats;
    for (const TrackRow& t : tracks)
        if (!t.format.empty()) formats.insert(t.format);
    a.format = formats.empty() ? std::string() : formats.size() == 1 ? *formats.begin() : std::string("varios");

    a.album_dr = collection::album_dr(tracks);
    a.lufs = album_lufs(tracks);
    a.true_peak.reset();
    for (const TrackRow& t : tracks)
        if (t.true_peak && (!a.true_peak || *t.true_peak > *a.true_peak)) a.true_peak = t.true_peak;

    // The worst verdict, its count, and the evidence of each kind found.
    a.verdict = tracks.empty() ? "unknown" : "genuine";
    a.verdict_tracks = 0;
    std::map<std::string, int> counts;
    for (const TrackRow& t : tracks) {
        // Tracks with an error count in track_count but have no verdict here, so the share below
        // can stay under 100 even when the measured tracks all agree.
        if (t.error) continue;
        const std::string v = track_verdict(t);
        ++counts[v];
        if (verdict_rank(v) > verdict_rank(a.verdict)) a.verdict = v;
    }
    a.verdict_tracks = counts[a.verdict];
    a.evidence.clear();
    a.flags.clear();
    for (const char* kind : {"lossy", "upsampled", "padded"}) {
        // count() is asked because counts[kind] would create an entry; flags and lines thus appear
        // only for kinds that occurred, worst first.
        if (!counts.count(kind)) continue;
        a.flags.push_back(kind);
        std::string line = std::to_string(counts[kind]) + " de " + plural(a.track_count, "pista", "pistas") + ": " +
                           verdict_words(kind);
        for (const TrackRow& t : tracks)
            if (!t.error && track_verdict(t) == kind) {
                const std::string why = evidence_of(t);
                if (!why.empty()) line += " · " + why;
                break;
            }
        a.evidence.push_back(line);
    }
    // Only ranks 2 and up get a sentence, such as 3 de 12 pistas: posible upsampling; genuine and
    // unknown leave it empty.
    a.verdict_text = verdict_rank(a.verdict) >= 2 ? std::to_string(a.verdict_tracks) + " de " +
                                                        plural(a.track_count, "pista", "pistas") + ": " +
                                                        verdict_words(a.verdict)
                                                  : std::string();

    // Needs album_dr from above. A result implies that it is set, which the dereference below
    // relies on.
    a.better_pressing = collection::better_pressing(a.other_pressings, a.album_dr);
    if (a.better_pressing) {
        a.flags.push_back("better_pressing");
        const auto& b = *a.better_pressing;
        a.evidence.push_back("Edición mejor conocida: " + b.label.value_or("?") + " " + b.catno.value_or("") + " (" +
                             b.year.value_or("?") + "), DR" + b.dr.value_or("?") + " frente a DR" +
                             std::to_string(*a.album_dr));
    }
    if (a.error_count > 0 || a.folder_error) {
        a.flags.push_back("error");
        if (a.folder_error) a.evidence.push_back(*a.folder_error);
        if (a.error_count > 0)
            a.evidence.push_back(std::to_string(a.error_count) + " de " + plural(a.track_count, "pista", "pistas") +
                                 " no se pudieron medir");
    }

    // Errors first, then the worst verdict, the share of tracks it touches,
    // a better pressing.
    int severity = 0;
    // The larger steps outweigh the smaller ones together: the share adds at most 100 and a
    // pressing 500, less than the 1000 between ranks, and without an error the sum stays below
    // 10000. An error, 3 of 12 tracks upsampled and a better pressing give 10000 + 3000 + 25 + 500
    // = 13525.
    if (a.has_flag("error")) severity += 10000;
    if (verdict_rank(a.verdict) >= 2) {
        severity += verdict_rank(a.verdict) * 1000;
        severity += a.track_count > 0 ? (a.verdict_tracks * 100) / a.track_count : 0;
    }
    if (a.better_pressing) severity += 500;
    a.severity = severity;
}

}  // namespace collection
