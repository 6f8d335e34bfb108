// Runs threads: the window's lookup and alternative-release workers.
//
// Stepping through alternative releases under the cover: counter, arrows,
// one resolution at a time, the cache, failures, covers, and answers that
// arrive after the next file has been dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/shell/main_window.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::wait_until;

namespace {

using pellora_test::Gate;

std::string png(QColor colour) { return pellora_test::png(60, 60, colour); }

using pellora_test::cover_colour;

// The window tests' full record with a red cover, `alt_ids` to step
// through and the confidence given.
lookup::LookupResult record_with(const std::string& path, std::vector<std::string> alt_ids, int confidence = 87) {
    lookup::LookupResult r = pellora_test::full_record(path);
    // `at(0)` throws when the list is empty, so this relies on `full_record` supplying at least
    // one comparison.
    r.dr_comparisons.at(0).dr = "9";
    r.cover = png(Qt::red);
    r.confidence = confidence;
    r.alt_release_ids = std::move(alt_ids);
    return r;
}

// Builds the answer the fake resolvers give. The id goes into album, label and catalogue number,
// so a test can read off the screen which alternative is shown. The cover stays unset; a test that
// needs one adds it.
lookup::AlternativeRelease alternative(const std::string& id, int confidence) {
    lookup::AlternativeRelease a;
    a.release_id = id;
    a.album = "Night Songs (" + id + ")";
    // The last digit of the confidence picks the year: 95 gives 10 + 5, so "2015", and 60 gives
    // "2010".
    a.year = "20" + std::to_string(10 + confidence % 10);
    a.label = "Label " + id;
    a.catno = "CAT-" + id;
    a.country = "JP";
    a.media = "SHM-CD";
    a.confidence = confidence;
    return a;
}

// A fake resolve_release that records what it was asked.
struct Resolver {
    // Guards the three vectors, which the window's worker fills while the test thread may be
    // counting calls.
    std::mutex m;
    // Filled together with `fallbacks` under one lock, so the same index in each describes the
    // same call.
    std::vector<std::string> ids, paths;
    std::vector<lookup::Bytes> fallbacks;
    // The three values fall into different colour bands: 60 is shown in YELLOW, 95 in GREEN and 30
    // in RED.
    std::map<std::string, int> confidence = {{"a", 60}, {"b", 95}, {"c", 30}};

    // The returned function keeps a pointer to this object, so a Resolver has to outlive the
    // window using it. The tests get that by declaring it before the window.
    ResolveFn fn() {
        return [this](const std::string& id, const std::string& path, const lookup::Bytes& fallback) {
            {
                std::lock_guard lock(m);
                ids.push_back(id);
                paths.push_back(path);
                fallbacks.push_back(fallback);
            }
            // `count` is asked first because `operator[]` would add an unknown id with confidence
            // 0; an id outside the map gets 50 instead.
            return alternative(id, confidence.count(id) ? confidence[id] : 50);
        };
    }
    size_t calls() {
        std::lock_guard lock(m);
        return ids.size();
    }
};

// Gives each test two files on disk and helpers that drive a window and wait for its workers. Two
// files are needed so that a second drop can carry a path different from the first.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built, so this comes before a
        // test can create a window.
        pellora_test::qt_app();
        song_ = dir_ / "song.flac";
        other_ = dir_ / "other.flac";
        // The content is only a token, since the lookups in these tests are fakes that build a
        // record from the path. The temporary stream closes at the end of the statement, so the
        // file is written before the test starts.
        std::ofstream(song_) << "fLaC";
        std::ofstream(other_) << "fLaC";
    }

    // Starts a lookup and waits until the window is no longer busy, so the caller sees the
    // finished report. A failing ASSERT leaves only this helper, not the test that called it.
    static void look_up(MainWindow& w, const std::filesystem::path& file) {
        w._start_lookup(QString::fromStdString(file.string()));
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    }
    static void step_next(MainWindow& w) {
        // A click on a disabled button does nothing, and the wait below would then succeed at
        // once. Checking here makes that case fail where it happens.
        ASSERT_TRUE(w.btn_next()->isEnabled());
        w.btn_next()->click();
        ASSERT_TRUE(wait_until([&] { return !w.resolving(); }));
    }

    testsupport::TempDir dir_;
    std::filesystem::path song_, other_;
};

// Returns the first palette colour found in the label's style sheet, or an empty string when none
// is there, which then fails the comparison with the expected colour.
QString style_colour(const QLabel* label) {
    for (const char* c : {GREEN, ACCENT, YELLOW, RED, MUTED})
        if (label->styleSheet().contains(c)) return c;
    return {};
}

}  // namespace

// Without alternatives: no arrows, the confidence alone in its band.
TEST_F(Navigation, NoAlternativesShowsConfidenceAlone) {
    struct Case { int confidence; const char* text; const char* colour; };
    // One confidence for each colour band. An identified release at 0 is RED, unlike the entry of
    // a failed resolution, which also reads 0% but is MUTED.
    for (Case c : {Case{95, "95%", GREEN}, {87, "87%", ACCENT}, {55, "55%", YELLOW}, {0, "0%", RED}}) {
        SCOPED_TRACE(c.text);
        Resolver resolver;
        MainWindow w([&](const std::string& p) { return record_with(p, {}, c.confidence); }, {}, resolver.fn());
        look_up(w, song_);
        EXPECT_EQ(w.release_counter()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(style_colour(w.release_counter()), c.colour);
        // `isHidden` tells whether the widget itself was hidden. `isVisible` would be false here
        // in any case, because the window is never shown.
        EXPECT_FALSE(w.release_counter()->isHidden());
        EXPECT_TRUE(w.btn_prev()->isHidden());
        EXPECT_TRUE(w.btn_next()->isHidden());
        // Calls the slots by name, past the hidden buttons, so the slots themselves have to cope
        // with a list of one entry.
        QMetaObject::invokeMethod(&w, "_next_release");
        QMetaObject::invokeMethod(&w, "_prev_release");
        QCoreApplication::processEvents();
        EXPECT_EQ(resolver.calls(), 0u);
        EXPECT_EQ(w.release_index(), 0);
    }
}

// Three alternatives resolved one after the other, in order, each shown with
// its own counter and colour; the bounds disable the arrows; stepping back
// and forth over loaded entries asks nothing more.
TEST_F(Navigation, StepsThroughAlternativesAndCachesThem) {
    Resolver resolver;
    MainWindow w([](const std::string& p) { return record_with(p, {"a", "b", "c"}); }, {}, resolver.fn());
    look_up(w, song_);
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("1/4  ·  87%"));
    EXPECT_FALSE(w.btn_prev()->isHidden());
    EXPECT_FALSE(w.btn_next()->isHidden());
    EXPECT_FALSE(w.btn_prev()->isEnabled());
    EXPECT_TRUE(w.btn_next()->isEnabled());
    EXPECT_EQ(style_colour(w.release_counter()), ACCENT);

    struct Step { const char* counter; const char* album; const char* label; const char* colour; bool next_enabled; };
    // The confidences come from the Resolver's map and the totals count the first release too:
    // three ids make "/4". Only the last step leaves the next arrow disabled.
    const Step steps[] = {
        {"2/4  ·  60%", "Night Songs (a)", "Label a  ·  CAT-a", YELLOW, true},
        {"3/4  ·  95%", "Night Songs (b)", "Label b  ·  CAT-b", GREEN, true},
        {"4/4  ·  30%", "Night Songs (c)", "Label c  ·  CAT-c", RED, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.counter);
        w.btn_next()->click();
        // No events are processed between the click and this check, so the worker's answer cannot
        // have replaced the loading text yet, however quickly the resolver returns.
        EXPECT_EQ(w.status_label()->text(), QStringLiteral("Cargando release alternativa…"));
        ASSERT_TRUE(wait_until([&] { return !w.resolving(); }));
        EXPECT_TRUE(w.status_label()->text().isEmpty());
        EXPECT_EQ(w.release_counter()->text(), QString::fromUtf8(s.counter));
        EXPECT_EQ(w.album_value()->text(), QString::fromUtf8(s.album));
        EXPECT_EQ(w.label_value()->text(), QString::fromUtf8(s.label));
        EXPECT_EQ(w.media_value()->text(), "SHM-CD");
        EXPECT_EQ(w.country_value()->text(), "JP");
        EXPECT_EQ(style_colour(w.release_counter()), s.colour);
        EXPECT_TRUE(w.btn_prev()->isEnabled());
        EXPECT_EQ(w.btn_next()->isEnabled(), s.next_enabled);
    }
    EXPECT_EQ(resolver.ids, (std::vector<std::string>{"a", "b", "c"}));
    for (const auto& p : resolver.paths) EXPECT_EQ(p, song_.string());
    // The list holds the looked-up release plus the alternatives resolved so far, so it reaches 4
    // only after the third step.
    ASSERT_EQ(w.releases().size(), 4u);

    w.btn_next()->click();  // disabled at the last entry
    QMetaObject::invokeMethod(&w, "_next_release");
    EXPECT_EQ(w.release_index(), 3);

    // From here on the entries are loaded, and the checks follow each click without waiting: a
    // cached entry has to be on screen when `click` returns.
    w.btn_prev()->click();
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("3/4  ·  95%"));
    EXPECT_EQ(w.album_value()->text(), "Night Songs (b)");
    w.btn_next()->click();
    EXPECT_FALSE(w.resolving());
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("4/4  ·  30%"));
    EXPECT_EQ(w.album_value()->text(), "Night Songs (c)");

    // Goes from index 3 back to 0. The second and third clicks count only if the arrow is enabled
    // again straight after the one before.
    for (int i = 0; i < 3; ++i) w.btn_prev()->click();
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("1/4  ·  87%"));
    EXPECT_EQ(w.album_value()->text(), "Night Songs");
    EXPECT_EQ(w.label_value()->text(), QStringLiteral("Nordic Tone  ·  NT-001"));
    EXPECT_FALSE(w.btn_prev()->isEnabled());
    QMetaObject::invokeMethod(&w, "_prev_release");  // already at the first entry
    EXPECT_EQ(w.release_index(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(resolver.calls(), 3u);
}

// The file's DR, comparisons and title stay while the releases change.
TEST_F(Navigation, FileFactsStayWhileReleasesChange) {
    Resolver resolver;
    MainWindow w([](const std::string& p) { return record_with(p, {"a"}); }, {}, resolver.fn());
    look_up(w, song_);
    // Both texts are taken before the step and compared after it, so the test does not depend on
    // their exact wording.
    const QString table = w.comparisons()->list_label()->text();
    const QString deviation = w.dr_badge()->deviation_label()->text();
    step_next(w);
    // `alternative` sets neither title nor DR, so these values can only remain if the window keeps
    // them from the first record.
    EXPECT_EQ(w.title_label()->text(), "Blue Hours");
    EXPECT_EQ(w.dr_badge()->value_label()->text(), "DR 12");
    EXPECT_EQ(w.dr_badge()->deviation_label()->text(), deviation);
    EXPECT_EQ(w.comparisons()->list_label()->text(), table);
    EXPECT_EQ(w.path_label()->text(), QString::fromStdString(song_.string()));
}

// While one resolution runs, further clicks start nothing; both arrows are
// disabled until the answer is in.
TEST_F(Navigation, OnlyOneResolutionAtATime) {
    // Holds the resolver inside its call, so the window stays in the resolving state for as long
    // as the test needs. It is declared before the window because the worker uses it.
    Gate gate;
    std::atomic<int> calls{0};
    MainWindow w([](const std::string& p) { return record_with(p, {"a", "b", "c"}); }, {},
                 [&](const std::string& id, const std::string&, const lookup::Bytes&) {
                     ++calls;
                     gate.wait();
                     return alternative(id, 70);
                 });
    look_up(w, song_);
    w.btn_next()->click();
    EXPECT_TRUE(w.resolving());
    EXPECT_FALSE(w.btn_prev()->isEnabled());
    EXPECT_FALSE(w.btn_next()->isEnabled());
    // The click meets a disabled button, while the two calls below reach the slots directly; both
    // ways have to be refused while a resolution is pending.
    w.btn_next()->click();
    QMetaObject::invokeMethod(&w, "_next_release");
    QMetaObject::invokeMethod(&w, "_prev_release");
    QCoreApplication::processEvents();
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !w.resolving(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(w.release_index(), 1);
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("2/4  ·  70%"));
    EXPECT_TRUE(w.btn_prev()->isEnabled());
    EXPECT_TRUE(w.btn_next()->isEnabled());
}

// A resolution that raises still adds an entry: empty rows, placeholder,
// 0 % in MUTED. It can be stepped past and is not asked again.
TEST_F(Navigation, FailingResolutionIsAnEmptyEntry) {
    std::atomic<int> calls{0};
    MainWindow w([](const std::string& p) { return record_with(p, {"bad", "good"}); }, {},
                 [&](const std::string& id, const std::string&, const lookup::Bytes&) {
                     ++calls;
                     // Thrown on the worker, so the window has to catch it there and turn it into
                     // an entry.
                     if (id == "bad") throw std::runtime_error("MusicBrainz no responde");
                     return alternative(id, 75);
                 });
    look_up(w, song_);
    step_next(w);
    for (QLabel* l : std::initializer_list<QLabel*>{w.album_value(), w.year_value(), w.label_value(), w.country_value(), w.media_value()})
        EXPECT_EQ(l->text(), QStringLiteral("—"));
    EXPECT_FALSE(w.cover()->showing_picture());
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("2/3  ·  0%"));
    EXPECT_EQ(style_colour(w.release_counter()), MUTED);
    EXPECT_TRUE(w.status_label()->text().isEmpty());
    EXPECT_TRUE(w.btn_next()->isEnabled());

    step_next(w);
    EXPECT_EQ(w.album_value()->text(), "Night Songs (good)");
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("3/3  ·  75%"));
    w.btn_prev()->click();
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("2/3  ·  0%"));
    // Goes back to the first release and forward again onto the failed entry. Since that entry is
    // kept, `resolving` is false right after the click and the count stays at 2, one call for each
    // id.
    w.btn_prev()->click();
    w.btn_next()->click();
    EXPECT_FALSE(w.resolving());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 2);
}

// The first release's cover goes along as the fallback; an alternative shows
// the cover its record carries, or the placeholder when it carries none.
TEST_F(Navigation, CoversOfAlternatives) {
    struct Case {
        const char* name;
        bool main_cover;     // the lookup found a cover
        bool own_cover;      // the alternative has a cover of its own
        bool use_fallback;   // the resolver hands the fallback back when it has none
        QColor shown;        // invalid: placeholder
    };
    // The main cover is red and the alternative's own is blue, so the colour shows where the
    // picture came from. In the last case the resolver receives the red fallback but returns no
    // cover, and the window must not fill it in by itself.
    const Case cases[] = {
        {"own cover", true, true, true, Qt::blue},
        {"fallback cover", true, false, true, Qt::red},
        {"no cover at all", false, false, true, QColor()},
        {"resolver without cover", true, false, false, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        // A starting value that differs from both expected results, so an empty fallback can be
        // told apart from a resolver that was not called.
        lookup::Bytes fallback_seen = "unset";
        MainWindow w(
            [&](const std::string& p) {
                auto r = record_with(p, {"a"});
                if (!c.main_cover) r.cover.reset();
                return r;
            },
            {},
            [&](const std::string& id, const std::string&, const lookup::Bytes& fallback) {
                {
                    std::lock_guard lock(m);
                    fallback_seen = fallback;
                }
                auto a = alternative(id, 80);
                if (c.own_cover)
                    a.cover = png(Qt::blue);
                else if (c.use_fallback && !fallback.empty())
                    a.cover = fallback;
                return a;
            });
        look_up(w, song_);
        EXPECT_EQ(cover_colour(w), c.main_cover ? QColor(Qt::red) : QColor());
        step_next(w);
        {
            std::lock_guard lock(m);
            EXPECT_EQ(fallback_seen, c.main_cover ? png(Qt::red) : lookup::Bytes());
        }
        EXPECT_EQ(cover_colour(w), c.shown);
        w.btn_prev()->click();
        EXPECT_EQ(cover_colour(w), c.main_cover ? QColor(Qt::red) : QColor());
    }
}

// An alternative that finishes after the next file was dropped belongs to
// the previous file: it never enters the new file's list, and the new file's
// own alternatives are asked for with the new path.
TEST_F(Navigation, LateAlternativeAfterNewLookupIsDropped) {
    // The late answer can arrive in two states: with the new report already shown, or while the
    // new lookup is still blocked and the list is empty.
    struct Case { const char* name; bool new_lookup_still_running; std::vector<std::string> new_ids; };
    const Case cases[] = {
        {"new report on screen", false, {"x", "y"}},
        {"new lookup still running", true, {"x", "y"}},
        {"new file without alternatives", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate resolve_gate, lookup_gate;
        std::atomic<bool> late_returned{false};
        std::mutex m;
        std::vector<std::pair<std::string, std::string>> asked;  // id, path
        int lookups = 0;
        MainWindow w(
            [&](const std::string& p) {
                // The first call is for the first file, the next for the dropped one. Confidence
                // 80 against 91 and the different album show whose record is on screen.
                if (++lookups == 1) return record_with(p, {"a", "b"}, 80);
                if (c.new_lookup_still_running) lookup_gate.wait();
                auto r = record_with(p, c.new_ids, 91);
                r.album = "Other Album";
                return r;
            },
            {},
            [&](const std::string& id, const std::string& path, const lookup::Bytes&) {
                {
                    std::lock_guard lock(m);
                    asked.emplace_back(id, path);
                }
                // Only the old file's "a" is held back; "x" is answered at once when the test
                // later steps to it.
                if (id == "a") {
                    resolve_gate.wait();
                    late_returned = true;
                }
                return alternative(id, 66);
            });
        look_up(w, song_);
        w.btn_next()->click();
        ASSERT_TRUE(w.resolving());

        w._start_lookup(QString::fromStdString(other_.string()));
        // The old worker is still blocked at its gate here, so the new lookup has to end the
        // resolving state without waiting for it.
        EXPECT_FALSE(w.resolving());
        if (!c.new_lookup_still_running) {
            ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        }
        resolve_gate.open();
        ASSERT_TRUE(wait_until([&] { return late_returned.load(); }));
        // Let the late answer's queued signal arrive, if it were to.
        wait_until([] { return false; }, std::chrono::milliseconds(200));
        if (c.new_lookup_still_running) {
            EXPECT_TRUE(w.releases().empty());
            // The new file's counter still waits for its identification.
            EXPECT_EQ(w.release_counter()->text(), QString::fromUtf8(PENDING_TEXT));
            EXPECT_TRUE(w.btn_prev()->isHidden());
            EXPECT_TRUE(w.btn_next()->isHidden());
            lookup_gate.open();
            ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        }

        ASSERT_EQ(w.releases().size(), 1u);
        EXPECT_EQ(w.release_index(), 0);
        EXPECT_EQ(w.album_value()->text(), "Other Album");
        // With "x" and "y" the total is 1 + 2, giving "1/3  ·  91%"; without alternatives the
        // counter is just "91%".
        const QString total = QString::number(1 + c.new_ids.size());
        EXPECT_EQ(w.release_counter()->text(),
                  c.new_ids.empty() ? QStringLiteral("91%") : QStringLiteral("1/%1  ·  91%").arg(total));
        EXPECT_FALSE(w.resolving());
        if (c.new_ids.empty()) continue;

        step_next(w);
        EXPECT_EQ(w.album_value()->text(), "Night Songs (x)");
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("2/3  ·  66%"));
        std::lock_guard lock(m);
        // Exactly two requests: "a" for the old file and "x" for the new one. The old file's "b"
        // was not asked for.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], std::make_pair(std::string("x"), other_.string()));
    }
}

// Closing the window while an alternative is being resolved waits for it.
TEST_F(Navigation, ClosingDuringResolutionWaits) {
    // The gate and the flag sit outside the inner block so that they outlive the window and both
    // threads using them.
    Gate gate;
    std::atomic<bool> finished{false};
    {
        auto w = std::make_unique<MainWindow>([](const std::string& p) { return record_with(p, {"a"}); },
                                              DrFn{}, [&](const std::string& id, const std::string&,
                                                          const lookup::Bytes&) {
                                                  gate.wait();
                                                  finished = true;
                                                  return alternative(id, 50);
                                              });
        look_up(*w, song_);
        w->btn_next()->click();
        ASSERT_TRUE(w->resolving());
        // `reset` blocks the test thread until the resolver returns, so another thread has to open
        // the gate. The delay gives the destructor time to start waiting first.
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.open();
        });
        // If the destructor did not wait for the worker, `finished` could still be false
        // afterwards: joining the opener only proves that the gate was opened.
        w.reset();
        opener.join();
    }
    EXPECT_TRUE(finished.load());
    // Runs whatever the resolution left in the event queue, now that the window is gone.
    QCoreApplication::processEvents();
}
