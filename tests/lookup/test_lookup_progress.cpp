// Following a lookup while it runs: every section of the record once, in
// the order the lookup learns it, and the stage with the share decoded.
#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "lookup/pipeline/lookup_state.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

using lookupfixture::LookupTest;
using Clock = std::chrono::steady_clock;
using lookup::Section;

// What an observer saw, copied as the window would copy it.
struct Seen {
    struct Step {
        Section section;
        lookup::LookupResult so_far;
    };
    std::vector<Step> sections;
    std::vector<std::pair<std::string, std::optional<double>>> progress;
    std::vector<Clock::time_point> progress_times;
    std::thread::id thread;
    bool other_thread = false;

    lookup::LookupObserver observer() {
        lookup::LookupObserver o;
        o.on_section = [this](const lookup::LookupResult& so_far, Section s) {
            note_thread();
            sections.push_back({s, so_far});
        };
        o.on_progress = [this](const std::string& stage, std::optional<double> share) {
            note_thread();
            progress.emplace_back(stage, share);
            progress_times.push_back(Clock::now());
        };
        return o;
    }
    void note_thread() {
        if (std::this_thread::get_id() != thread) other_thread = true;
    }
    int count(Section s) const {
        return static_cast<int>(std::count_if(sections.begin(), sections.end(), [&](const Step& x) { return x.section == s; }));
    }
    const lookup::LookupResult& at(Section s) const {
        return std::find_if(sections.begin(), sections.end(), [&](const Step& x) { return x.section == s; })->so_far;
    }
};

constexpr Section kAll[] = {Section::file,        Section::identification, Section::dr,
                            Section::loudness,    Section::waveform,       Section::spectrogram,
                            Section::comparisons, Section::provenance,     Section::finished};

class Progress : public LookupTest {
protected:
    // A tagged FLAC of `seconds`, really decoded by the lookup's own pass.
    std::filesystem::path long_flac(double seconds) {
        return lookupfixture::long_tagged_flac(dir / "Album" / "01.flac", seconds);
    }
};

TEST_F(Progress, EverySectionOnceFileFirstFinishedLast) {
    options.measurements.file_pass = lookup::default_measurement_jobs().file_pass;  // the real decoding pass
    Seen seen;
    seen.thread = std::this_thread::get_id();
    options.observer = seen.observer();
    const auto r = run(long_flac(60));

    for (Section s : kAll) EXPECT_EQ(seen.count(s), 1) << static_cast<unsigned>(s);
    ASSERT_EQ(seen.sections.size(), std::size(kAll));
    EXPECT_EQ(seen.sections.front().section, Section::file);
    EXPECT_EQ(seen.sections[1].section, Section::identification);
    EXPECT_EQ(seen.sections.back().section, Section::finished);
    EXPECT_FALSE(seen.other_thread) << "the observer is called on the lookup's thread";

    // The file block: stream facts and tags, nothing measured yet.
    const auto& file = seen.at(Section::file);
    EXPECT_EQ(file.codec, "flac");
    EXPECT_EQ(file.sample_rate, lookup::SampleRate{44100LL});
    EXPECT_EQ(file.title, "Song");
    EXPECT_EQ(file.artist, "Artist");
    EXPECT_FALSE(file.dr);
    EXPECT_FALSE(file.lufs);
    EXPECT_TRUE(file.interpretation.empty());
    // Each measurement's section carries its figure.
    EXPECT_TRUE(seen.at(Section::dr).dr);
    EXPECT_TRUE(seen.at(Section::loudness).lufs);
    EXPECT_TRUE(seen.at(Section::waveform).waveform);
    EXPECT_TRUE(seen.at(Section::spectrogram).spectrogram);
    EXPECT_EQ(seen.at(Section::comparisons).dr_comparisons.size(), 0u);
    EXPECT_EQ(searched, "Artist / Album");
    // The final record is the one returned.
    EXPECT_EQ(seen.at(Section::finished).interpretation, r.interpretation);
    EXPECT_EQ(seen.at(Section::finished).dr, r.dr);
    EXPECT_FALSE(r.interpretation.empty());

    // Stages in Spanish; the shares of the file decoded rise to 1.
    ASSERT_FALSE(seen.progress.empty());
    EXPECT_EQ(seen.progress.front().first, "Leyendo el archivo");
    const auto has_stage = [&](const std::string& name) {
        return std::any_of(seen.progress.begin(), seen.progress.end(), [&](const auto& p) { return p.first == name; });
    };
    EXPECT_TRUE(has_stage("Identificando"));
    EXPECT_TRUE(has_stage("Midiendo"));
    double last = 0;
    for (const auto& [stage, share] : seen.progress) {
        if (!share) continue;
        EXPECT_GE(*share, last) << stage;
        last = *share;
    }
    EXPECT_GT(last, 0.99);
    // At most about ten a second: besides the few changes of stage (told at
    // once) and the final share, no second holds more than ten calls.
    std::vector<Clock::time_point> repeats;
    for (size_t i = 1; i < seen.progress.size(); ++i)
        if (seen.progress[i].first == seen.progress[i - 1].first) repeats.push_back(seen.progress_times[i]);
    for (size_t i = 0; i < repeats.size(); ++i) {
        const auto in_a_second = std::count_if(repeats.begin() + static_cast<std::ptrdiff_t>(i), repeats.end(),
                                               [&](Clock::time_point t) { return t - repeats[i] < std::chrono::seconds(1); });
        EXPECT_LE(in_a_second, 11) << i;
    }
}

TEST_F(Progress, AFileThatCannotBeReadStillEndsEverySection) {
    Seen seen;
    seen.thread = std::this_thread::get_id();
    options.observer = seen.observer();
    const auto r = run(dir / "missing.flac");
    for (Section s : kAll) EXPECT_EQ(seen.count(s), 1) << static_cast<unsigned>(s);
    EXPECT_EQ(seen.sections.front().section, Section::file);
    EXPECT_EQ(seen.sections.back().section, Section::finished);
    EXPECT_EQ(seen.at(Section::file).file_error, "El archivo no existe");
    EXPECT_EQ(r.file_error, "El archivo no existe");
}

// Without an observer the record is the same.
TEST_F(Progress, TheObserverDoesNotChangeTheRecord) {
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    const auto plain = lookup::to_json(run(path));
    Seen seen;
    seen.thread = std::this_thread::get_id();
    options.observer = seen.observer();
    EXPECT_EQ(lookup::to_json(run(path)), plain);
}

}  // namespace
