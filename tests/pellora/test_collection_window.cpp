// Runs threads: the "Colección" window's scan worker.
// The "Colección" window over an index of a made-up library: the table's
// order, sorting, filters and search, the verdict badges and their
// tooltips, review marks, the way to the inspector, exports, and an index
// that is missing, busy, damaged or newer.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "collection/index/index_store.h"
#include "pellora/collection/collection_text.h"
#include "pellora/collection/collection_window.h"
#include "pellora/look/palette.h"
#include "pellora/shell/main_window.h"
#include "pellora/shell/window_menus.h"
#include "tests/pellora/made_up_index.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;
using madeup::tracks;
using pellora_test::wait_until;
namespace fs = std::filesystem;

namespace {

// Eight albums, in the index's order (worst first).
const std::vector<std::string> kWorstFirst = {"Broken", "Unmeasured", "Lossy", "Upsampled", "Padded", "Better", "Genuine", "Gone"};

// The albums are listed in another order than `kWorstFirst`, so a table that merely kept the order
// of insertion would fail the order checks. The DR values differ from album to album (6, 7, 9, 10,
// 11, 13, 14, and none for "Unmeasured"), which leaves no ties when sorting by DR.
std::vector<madeup::AlbumSpec> library() {
    auto album = [](const char* folder, const char* artist, const char* title, const char* year,
                    std::vector<madeup::TrackSpec> list) {
        madeup::AlbumSpec a;
        a.folder = folder;
        a.artist = artist;
        a.album = title;
        a.year = year;
        a.tracks = std::move(list);
        return a;
    };
    // The one album with an identification of its own, so the one whose PRESSING cell has text.
    madeup::AlbumSpec genuine = album("Genuine", "Ada Lindqvist", "Night Songs", "1999", tracks(10, "genuine", 13));
    genuine.label = "Nordic Tone";
    genuine.catno = "NT-001";
    genuine.release_year = "1999";
    // Both other pressings beat this album's DR 6, so the tests can tell that the highest (11) is
    // shown and not just any higher one. It has no label of its own; `write_index` then stores
    // nulls for those fields and its PRESSING cell stays empty.
    madeup::AlbumSpec better = album("Better", "Eve", "Loud Master", "2010", tracks(6, "genuine", 6));
    better.others = {madeup::pressing("11", "Old Label", "OL-1", "1987"), madeup::pressing("7", "New Label", "NL-2", "2010")};
    // With `on_disk` false, `write_index` stores the rows as for any album but makes neither
    // folder nor files, which is how a folder removed after a scan looks.
    madeup::AlbumSpec gone = album("Gone", "Gil", "Perdida", "2007", tracks(2, "genuine", 14));
    gone.on_disk = false;
    // The `+` between track lists is madeup's operator, found through the TrackSpec element type
    // although only `tracks` is brought in by name. "Upsampled" and "Broken" mix two kinds on
    // purpose: 3 of 12 and 1 of 4 tracks give the partial counts that the badges show.
    return {genuine,
            album("Upsampled", "Björk Test", "Subido", "2001", tracks(3, "upsampled", 9) + tracks(9, "genuine", 9)),
            album("Lossy", "carl", "Perdido", "2003", tracks(4, "mp3", 7)),
            album("Padded", "Dora", "Relleno", "2004", tracks(5, "padded", 11)),
            better,
            album("Broken", "Fay", "Roto", "2005", tracks(3, "genuine", 10) + tracks(1, "error")),
            album("Unmeasured", "Hal", "Nada", "2006", tracks(2, "error")),
            gone};
}

// As a user double-clicks: press and release, then the double click.
void double_click(QAbstractItemView* view, const QModelIndex& index) {
    // `visualRect` answers in the viewport's coordinates, so the clicks must go to `viewport()`
    // and not to the view itself.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Gives each test a temporary folder with a freshly written index of `library()`. The index is
// there before the test body makes its window, so marks or changes made by one test do not reach
// the next.
class CollectionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        madeup::write_index(index(), root(), library());
    }
    fs::path root() const { return dir_ / "lib"; }
    fs::path index() const { return dir_ / "data" / "collection.sqlite"; }
    CollectionWindow::Setup setup() const { return {index(), {}, true, 1}; }

    // The folder names of the table's rows, top to bottom.
    static std::vector<std::string> shown(const CollectionWindow& w) {
        // Folder names are unique in `library()`, so the last part of the path is enough to name
        // an album.
        std::vector<std::string> out;
        for (int r = 0; r < w.album_model()->rowCount(); ++r)
            out.push_back(fs::path(w.album_model()->album_at(r)->folder).filename().string());
        return out;
    }
    // A row number holds only for the current sort and filter, so look it up again after either
    // changes. The result is -1 when the album is not in the table.
    static int row_of(const CollectionWindow& w, const std::string& name) {
        for (int r = 0; r < w.album_model()->rowCount(); ++r)
            if (fs::path(w.album_model()->album_at(r)->folder).filename() == name) return r;
        return -1;
    }
    // The value is turned into text whatever the role, which lets colours be compared with the
    // palette's constants as strings.
    static QString cell(const CollectionWindow& w, const std::string& name, int column, int role = Qt::DisplayRole) {
        const AlbumTableModel* m = w.album_model();
        return m->data(m->index(row_of(w, name), column), role).toString();
    }

    // A member, so it outlives the windows, which are locals of the test bodies and may still have
    // the index open.
    testsupport::TempDir dir_;
};

TEST_F(CollectionWindowTest, ShowsTheAlbumsWorstFirstWithTheirFiguresInTheWindowsNumberStyle) {
    CollectionWindow w(setup());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Colección — Pellora"));
    EXPECT_EQ(shown(w), kWorstFirst);
    EXPECT_EQ(w.count_label()->text(), QStringLiteral("8 álbumes"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::ARTIST), QStringLiteral("Ada Lindqvist"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::ALBUM), QStringLiteral("Night Songs"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::YEAR), QStringLiteral("1999"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::FORMAT), QStringLiteral("FLAC 24/96"));
    EXPECT_EQ(cell(w, "Lossy", AlbumTableModel::FORMAT), QStringLiteral("MP3"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::DR), QStringLiteral("13"));
    // The colour follows the figure: DR 13 gets the accent and DR 6 the red.
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::DR, Qt::ForegroundRole), QString(ACCENT));
    EXPECT_EQ(cell(w, "Better", AlbumTableModel::DR, Qt::ForegroundRole), QString(RED));
    // Both of its tracks are errors, and `track_row` returns before setting any figure for those,
    // so there is no DR to show.
    EXPECT_EQ(cell(w, "Unmeasured", AlbumTableModel::DR), QStringLiteral("—"));
    // One decimal with its sign, as the inspector's loudness figures.
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::LUFS), QStringLiteral("-15.5"));
    // True peak falls with the track number as 0.4 - 0.5 * n: -0.1 for track 1 down to -4.6 for
    // track 10. The album shows the highest of them, not an average.
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::TRUE_PEAK), QStringLiteral("-0.1"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::TRUE_PEAK, Qt::ForegroundRole), QString(RED));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::PRESSING), QStringLiteral("Nordic Tone  ·  NT-001  ·  1999"));
    EXPECT_EQ(cell(w, "Upsampled", AlbumTableModel::PRESSING), QString());
    EXPECT_EQ(cell(w, "Better", AlbumTableModel::BETTER), QStringLiteral("DR 11  ·  Old Label  ·  OL-1  ·  1987"));
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::BETTER), QString());
    EXPECT_EQ(cell(w, "Genuine", AlbumTableModel::ARTIST, Qt::ToolTipRole), QString::fromStdString((root() / "Genuine").string()));

    // The tracks of the album selected, and its better pressing.
    w.select_album(row_of(w, "Better"));
    // Selecting the row fills the track table before `select_album` returns; no events need to be
    // processed in between.
    ASSERT_EQ(w.track_model()->rowCount(), 6);
    const TrackTableModel* t = w.track_model();
    EXPECT_EQ(t->data(t->index(0, TrackTableModel::TITLE)).toString(), QStringLiteral("Pista 1"));
    EXPECT_EQ(t->data(t->index(0, TrackTableModel::DR)).toString(), QStringLiteral("6"));
    // For track 1 at DR 6 the peak is -0.1 - 0.3 = -0.4 and the loudness -9 - 6/2 = -12.0.
    EXPECT_EQ(t->data(t->index(0, TrackTableModel::PEAK)).toString(), QStringLiteral("-0.4"));
    EXPECT_EQ(t->data(t->index(0, TrackTableModel::LUFS)).toString(), QStringLiteral("-12.0"));
    EXPECT_FALSE(w.better_label()->isHidden());
    EXPECT_EQ(w.better_label()->text(), QStringLiteral("Edición mejor conocida: DR 11  ·  Old Label  ·  OL-1  ·  1987  (esta: DR 6)"));
    EXPECT_TRUE(w.album_heading()->text().startsWith(QStringLiteral("Eve  —  Loud Master (2010)\n")));
    // `t` stays valid across the selection: the same track model is refilled, not replaced.
    w.select_album(row_of(w, "Broken"));
    ASSERT_EQ(w.track_model()->rowCount(), 4);
    // Row 3 is the error track, which `library()` puts after the three genuine ones.
    EXPECT_EQ(t->data(t->index(3, TrackTableModel::ERROR)).toString(), QStringLiteral("No se pudo decodificar el archivo"));
    EXPECT_EQ(t->data(t->index(3, TrackTableModel::VERDICT)).toString(), QStringLiteral("Error"));
    EXPECT_TRUE(w.better_label()->isHidden());
}

TEST_F(CollectionWindowTest, SortsByAnyColumnWithEmptyValuesLastAndCanGoBackToWorstFirst) {
    CollectionWindow w(setup());
    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<std::string> expected;
    };
    // "Unmeasured" has no DR and comes last in both directions, so the descending order is not the
    // ascending one reversed. Where albums tie, as with BETTER and PRESSING, which are empty for
    // all but one, the rest stand worst first. Column -1 means no column, which brings back the
    // index's own order.
    const std::vector<Case> cases = {
        {AlbumTableModel::DR, Qt::AscendingOrder, {"Better", "Lossy", "Upsampled", "Broken", "Padded", "Genuine", "Gone", "Unmeasured"}},
        {AlbumTableModel::DR, Qt::DescendingOrder, {"Gone", "Genuine", "Padded", "Broken", "Upsampled", "Lossy", "Better", "Unmeasured"}},
        // Letters without regard to case: "carl" between "Björk" and "Dora".
        {AlbumTableModel::ARTIST, Qt::AscendingOrder, {"Genuine", "Upsampled", "Lossy", "Padded", "Better", "Broken", "Gone", "Unmeasured"}},
        {AlbumTableModel::VERDICT, Qt::DescendingOrder, {"Broken", "Unmeasured", "Lossy", "Upsampled", "Padded", "Better", "Genuine", "Gone"}},
        {AlbumTableModel::BETTER, Qt::DescendingOrder, {"Better", "Broken", "Unmeasured", "Lossy", "Upsampled", "Padded", "Genuine", "Gone"}},
        {AlbumTableModel::PRESSING, Qt::AscendingOrder, {"Genuine", "Broken", "Unmeasured", "Lossy", "Upsampled", "Padded", "Better", "Gone"}},
        {-1, Qt::AscendingOrder, kWorstFirst},
    };
    // One window goes through all the cases, so ties must not depend on the order before. After
    // the BETTER case has put "Better" on top, the PRESSING case expects it back between "Padded"
    // and "Gone".
    for (const Case& c : cases) {
        w.album_view()->sortByColumn(c.column, c.order);
        EXPECT_EQ(shown(w), c.expected) << "column " << c.column << " order " << c.order;
    }
    // The order chosen holds for the next query, and the selection follows
    // its album.
    w.album_view()->sortByColumn(AlbumTableModel::DR, Qt::AscendingOrder);
    // "Padded" is at row 4 here and at row 2 once the filter is on. Its five tracks, a number no
    // other album has, show that the selection moved with the album and did not stay on a row.
    w.select_album(row_of(w, "Padded"));
    w.filter_button(CollectionWindow::SUSPICIOUS)->click();
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Lossy", "Upsampled", "Padded"}));
    EXPECT_EQ(w.album_view()->currentIndex().row(), 2);
    EXPECT_EQ(w.track_model()->rowCount(), 5);
}

TEST_F(CollectionWindowTest, FiltersAndSearchAnswerAsTheIndexDoes) {
    CollectionWindow w(setup());
    struct Case {
        CollectionWindow::Filter filter;
        QString search;
        int dr_below;
        std::vector<std::string> expected;
    };
    // The bound is strict: below 10 takes "Upsampled" (9) and leaves "Broken" (10) out. Search and
    // filter must both hold: "per" is in the titles of "Lossy" (Perdido) and "Gone" (Perdida), but
    // only the first is suspicious. "LINDQ", "relleno" and "gone" match by artist, album and
    // folder in turn.
    const std::vector<Case> cases = {
        {CollectionWindow::ALL, "", 8, kWorstFirst},
        {CollectionWindow::SUSPICIOUS, "", 8, {"Lossy", "Upsampled", "Padded"}},
        {CollectionWindow::BETTER_PRESSING, "", 8, {"Better"}},
        {CollectionWindow::ERRORS, "", 8, {"Broken", "Unmeasured"}},
        {CollectionWindow::REVIEWED, "", 8, {}},
        {CollectionWindow::DR_BELOW, "", 8, {"Lossy", "Better"}},
        {CollectionWindow::DR_BELOW, "", 10, {"Lossy", "Upsampled", "Better"}},
        // Artist, album or folder, in any case.
        {CollectionWindow::ALL, "LINDQ", 8, {"Genuine"}},
        {CollectionWindow::ALL, "relleno", 8, {"Padded"}},
        {CollectionWindow::ALL, "gone", 8, {"Gone"}},
        {CollectionWindow::SUSPICIOUS, "per", 8, {"Lossy"}},
        {CollectionWindow::ALL, "50%_off", 8, {}},
    };
    for (const Case& c : cases) {
        w.search_box()->setText(c.search);
        w.dr_below_box()->setValue(c.dr_below);
        // The click must come after `setValue`, because a changed DR bound chooses the DR_BELOW
        // filter by itself and would override the case's own. The table is read straight after the
        // click, so the query has to run within it.
        w.filter_button(c.filter)->click();
        EXPECT_EQ(shown(w), c.expected) << c.filter << " '" << c.search.toStdString() << "' " << c.dr_below;
        EXPECT_TRUE(w.filter_button(c.filter)->isChecked());
    }
    // Changing the DR bound chooses that filter.
    w.search_box()->clear();
    w.filter_button(CollectionWindow::ALL)->click();
    // The box still holds 8 from the last case, so 7 is a real change; setting the value it
    // already has would emit no signal. "Lossy" has exactly DR 7 and falls outside the strict
    // bound.
    w.dr_below_box()->setValue(7);
    EXPECT_TRUE(w.filter_button(CollectionWindow::DR_BELOW)->isChecked());
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Better"}));
    EXPECT_EQ(w.count_label()->text(), QStringLiteral("1 álbum"));
}

TEST_F(CollectionWindowTest, VerdictBadgesAndTheirTooltipsTellTheEvidence) {
    CollectionWindow w(setup());
    struct Case {
        std::string album;
        QString badges;   // the cell's words
        QString tooltip;  // its first line
    };
    // The count is part of the badge only when some tracks differ: 3/12 for "Upsampled", nothing
    // for "Lossy", where all 4 agree. The evidence after the dot is the text that `track_row`
    // stored with the track.
    const std::vector<Case> cases = {
        {"Upsampled", "Posible upsampling 3/12", "3 de 12 pistas: posible upsampling · escalón de 38 dB en 22.05 kHz"},
        {"Lossy", "Con pérdida", "4 de 4 pistas: posible origen con pérdida · formato con pérdida (mp3)"},
        {"Padded", "Bits de relleno", "5 de 5 pistas: bits de relleno · 16 bits efectivos de 24"},
        {"Genuine", "Sin indicios", "Sin indicios de conversión en 10 pistas"},
        {"Better", "Sin indicios", "Edición mejor conocida: Old Label OL-1 (1987), DR11 frente a DR6"},
        {"Broken", "Sin indicios · 1 error", "1 de 4 pistas no se pudieron medir"},
        {"Unmeasured", "2 errores", "2 de 2 pistas no se pudieron medir"},  // nothing measured, no verdict
        // Gone since the scan: not an error of its audio.
        {"Gone", "Carpeta no encontrada",
         "La carpeta ya no está en " + QString::fromStdString((root() / "Gone").string()) +
             "; lo que sigue es de la última exploración."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell(w, c.album, AlbumTableModel::VERDICT), c.badges) << c.album;
        // Only the first line of the tooltip is compared; further lines may follow, such as the
        // review note that another test looks for at the end.
        EXPECT_EQ(cell(w, c.album, AlbumTableModel::VERDICT, Qt::ToolTipRole).split('\n').first(), c.tooltip) << c.album;
    }
    // The badges drawn carry their colours.
    const AlbumTableModel* m = w.album_model();
    // `BadgesRole` gives the separate badges as a list of maps, while the display role joins their
    // words with a dot. For "Broken" the verdict comes first and the error count second.
    const QVariantList badges = m->data(m->index(row_of(w, "Broken"), AlbumTableModel::VERDICT), AlbumTableModel::BadgesRole).toList();
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[0].toMap()["colour"].toString(), QString(GREEN));
    EXPECT_EQ(badges[1].toMap()["colour"].toString(), QString(RED));

    // A track's badge in the inspector's words.
    struct TrackCase {
        std::string kind;
        Badge badge;
    };
    // "lossy" is a FLAC file made from a lossy source and "mp3" a lossy format, so they share the
    // red but not the words.
    const std::vector<TrackCase> track_cases = {
        {"genuine", {"Hi-res real", GREEN}},     {"upsampled", {"Posible upsampling", YELLOW}},
        {"padded", {"16 bits efectivos", YELLOW}}, {"lossy", {"Posible origen con pérdida", RED}},
        {"mp3", {"Formato con pérdida", RED}},   {"unknown", {"Sin veredicto", MUTED}},
        {"error", {"Error", RED}},
    };
    for (const TrackCase& c : track_cases) {
        // The row is built directly with an empty album, without index or disk: the badge and
        // tooltip depend on the track's own fields, and "/x/01.flac" need not exist.
        const collection::TrackRow t = madeup::track_row("/x/01.flac", {}, {c.kind, 10}, 1);
        EXPECT_EQ(track_badge(t), c.badge) << c.kind;
        EXPECT_FALSE(track_tooltip(t).empty()) << c.kind;
    }
}

TEST_F(CollectionWindowTest, ReviewMarksTakeAnAlbumOutOfTheFlaggedOnes) {
    CollectionWindow w(setup());
    // The mark adds to the verdict and does not replace it: the cell keeps "3/12" and the tooltip
    // its evidence, with the note as the last line. Only the SUSPICIOUS filter stops listing the
    // album.
    ASSERT_TRUE(w.mark_reviewed(row_of(w, "Upsampled"), QStringLiteral("ripeado por mí del CD")));
    EXPECT_EQ(cell(w, "Upsampled", AlbumTableModel::VERDICT), QStringLiteral("Posible upsampling 3/12 · Revisado"));
    EXPECT_TRUE(cell(w, "Upsampled", AlbumTableModel::VERDICT, Qt::ToolTipRole).endsWith(QStringLiteral("\nRevisado: ripeado por mí del CD")));
    w.filter_button(CollectionWindow::SUSPICIOUS)->click();
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Lossy", "Padded"}));
    w.filter_button(CollectionWindow::REVIEWED)->click();
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Upsampled"}));
    w.select_album(0);
    EXPECT_TRUE(w.album_heading()->text().endsWith(QStringLiteral("\nRevisado: ripeado por mí del CD")));

    // The menu offers to take the mark away, which does it.
    auto menu = w.album_menu(0);
    ASSERT_TRUE(menu);
    // Separators are left out of `entries` but still count in `actions()`. One stands at index 2,
    // so "Abrir carpeta" and "Volver a medir", the third and fourth entries, are actions 3 and 4
    // where other tests use them.
    QStringList entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"&Marcar como revisado…", "&Quitar la marca", "&Abrir carpeta", "&Volver a medir"}));
    // The REVIEWED filter is still on, so taking the mark away empties the table at once.
    menu->actions()[1]->trigger();
    EXPECT_TRUE(shown(w).empty());
    w.filter_button(CollectionWindow::SUSPICIOUS)->click();
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Lossy", "Upsampled", "Padded"}));
    // Row 0 is now "Lossy", which was never marked.
    EXPECT_FALSE(w.album_menu(0)->actions()[1]->isEnabled());  // nothing to take away
}

TEST_F(CollectionWindowTest, DoubleClickOpensTheTrackInTheInspectorEvenWhileItIsBusy) {
    // The lookup function runs on another thread than the test, so `looked_up` is read and written
    // under this mutex. Both are declared before `main`, whose function holds references to them,
    // and so outlive it.
    std::mutex m;
    std::vector<std::string> looked_up;
    // Shared because the lambda keeps its own copy, so the gate stays alive as long as the
    // function that may be waiting on it.
    auto gate = std::make_shared<pellora_test::Gate>();
    MainWindow main([&, gate](const std::string& path) {
        {
            // The lock ends with this block, before the wait on the gate. Held any longer, it
            // would block `count()` on the test's thread while the lookup waits for that same
            // thread to open the gate.
            std::lock_guard lock(m);
            looked_up.push_back(path);
        }
        // Only the path with "held" in it waits, so the test decides how long that one lookup
        // lasts while the others finish at once.
        if (path.find("held") != std::string::npos) gate->wait();
        return pellora_test::full_record(path);
    });
    main.set_collection_setup(setup());
    // "Herramientas → Colección…"
    QAction* entry = main.menus()->collection_action();
    EXPECT_EQ(entry->text(), QStringLiteral("&Colección…"));
    EXPECT_EQ(main.menus()->tools_menu()->title(), QStringLiteral("&Herramientas"));
    EXPECT_TRUE(main.menus()->tools_menu()->actions().contains(entry));
    entry->trigger();
    CollectionWindow* w = main.collection_window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(wait_until([&] { return w->isVisible() && w->album_model()->rowCount() == 8; }));
    auto count = [&] {
        std::lock_guard lock(m);
        return looked_up.size();
    };
    auto last = [&] {
        std::lock_guard lock(m);
        return looked_up.back();
    };

    // An album: its first track.
    QTableView* albums = w->album_view();
    const QModelIndex album = w->album_model()->index(row_of(*w, "Upsampled"), AlbumTableModel::ALBUM);
    // Besides opening the first track, the click selects the album, which is why the track table
    // below lists the tracks of "Upsampled".
    double_click(albums, album);
    // Both conditions are needed: the count rises when a lookup starts, while `busy()` ends only
    // when its result is in.
    ASSERT_TRUE(wait_until([&] { return count() == 1 && !main.busy(); }));
    EXPECT_EQ(last(), (root() / "Upsampled" / "01.flac").string());

    // A track of the album selected: that track, also while the inspector
    // is busy with another file, which it stops for it.
    const fs::path held = dir_ / "held.flac";
    std::ofstream(held) << "x";
    main._start_lookup(QString::fromStdString(held.string()));
    // The path is recorded before the wait on the gate, so a count of 2 means that the held lookup
    // has really begun.
    ASSERT_TRUE(wait_until([&] { return count() == 2; }));
    ASSERT_TRUE(main.busy());
    QTableView* tracks_view = w->track_view();
    // Row 2 is the third track, which `write_index` named "03.flac".
    const QModelIndex third = w->track_model()->index(2, TrackTableModel::TITLE);
    double_click(tracks_view, third);
    EXPECT_TRUE(main.stopping());
    // The gate opens only after `stopping()` has been checked; opened before the double click, the
    // held lookup could end by itself and there would be nothing to stop.
    gate->open();
    ASSERT_TRUE(wait_until([&] { return count() == 3 && !main.busy(); }));
    EXPECT_EQ(last(), (root() / "Upsampled" / "03.flac").string());

    // A file gone since the scan is said so, not handed over.
    w->select_album(row_of(*w, "Gone"));
    // Called directly, without a click. The count stays at 3 because the missing file is noticed
    // before any lookup starts.
    w->inspect_track(0);
    EXPECT_EQ(count(), 3u);
    EXPECT_TRUE(w->status_label()->text().startsWith(QStringLiteral("El archivo ya no está")));
}

TEST_F(CollectionWindowTest, ExportsTheCurrentFilterThroughTheCollectionsExporters) {
    CollectionWindow w(setup());
    w.filter_button(CollectionWindow::SUSPICIOUS)->click();
    const fs::path csv = dir_ / "out" / "sospechosos.csv";
    const fs::path html = dir_ / "out" / "sospechosos.html";
    // The export does not make missing folders, as the failing case at the end of this test shows,
    // so "out" has to exist first.
    fs::create_directories(csv.parent_path());
    ASSERT_TRUE(w.export_to(QString::fromStdString(csv.string())));
    EXPECT_EQ(w.status_label()->text(), QString::fromStdString("Exportado a " + csv.string() + " (3 álbumes)"));
    const std::string csv_text = testsupport::read_file(csv);
    // The slashes make each name match a whole folder in a track's path, not a word that happens
    // to appear in another column.
    for (const char* name : {"/Lossy/", "/Upsampled/", "/Padded/"}) EXPECT_NE(csv_text.find(name), std::string::npos) << name;
    for (const char* name : {"/Genuine/", "/Better/", "/Broken/"}) EXPECT_EQ(csv_text.find(name), std::string::npos) << name;
    // One row per track, under a header.
    EXPECT_EQ(std::count(csv_text.begin(), csv_text.end(), '\n'), 1 + 4 + 12 + 5);
    ASSERT_TRUE(w.export_to(QString::fromStdString(html.string())));
    const std::string page = testsupport::read_file(html);
    // `rfind` with position 0 can match only at the start, so this checks that the page begins
    // with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("Relleno"), std::string::npos);
    // "Night Songs" is the title of "Genuine", which the filter leaves out.
    EXPECT_EQ(page.find("Night Songs"), std::string::npos);

    EXPECT_FALSE(w.export_to(QString::fromStdString((dir_ / "no-such-folder" / "x.csv").string())));
    EXPECT_TRUE(w.status_label()->text().startsWith(QStringLiteral("No se pudo guardar")));
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

TEST_F(CollectionWindowTest, AFolderGoneSinceTheScanIsMissingNotAnError) {
    CollectionWindow w(setup());
    w.filter_button(CollectionWindow::ERRORS)->click();
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Broken", "Unmeasured"}));
    w.filter_button(CollectionWindow::ALL)->click();
    const int gone = row_of(w, "Gone");
    EXPECT_EQ(cell(w, "Gone", AlbumTableModel::DR), QStringLiteral("14"));
    // The DR of the last scan stays visible but muted; a figure of 14 in a folder that exists
    // would not be.
    EXPECT_EQ(cell(w, "Gone", AlbumTableModel::DR, Qt::ForegroundRole), QString(MUTED));
    auto menu = w.album_menu(gone);
    EXPECT_FALSE(menu->actions()[3]->isEnabled());  // "Abrir carpeta"
    EXPECT_FALSE(menu->actions()[4]->isEnabled());  // "Volver a medir"
    EXPECT_TRUE(menu->actions()[0]->isEnabled());   // it can still be marked
    // Back in its place, it is an album like the others when the window
    // looks again.
    fs::create_directories(root() / "Gone");
    // Showing the window again is what makes it look at the folders. The folder made above is
    // empty, so its presence alone clears the mark, and the verdict still comes from the index.
    w.hide();
    w.show();
    EXPECT_EQ(cell(w, "Gone", AlbumTableModel::VERDICT), QStringLiteral("Sin indicios"));
}

// An index that is missing, busy with another program's scan, damaged or
// newer: the window says so, and what it offers fits.
TEST_F(CollectionWindowTest, WithoutAnIndexItSaysSoAndOffersToExploreAFolder) {
    // Not even the parent folder exists, so the last check would catch a window that makes the
    // folder or an empty index just by opening.
    CollectionWindow w({dir_ / "nowhere" / "collection.sqlite", {}, true, 1});
    EXPECT_EQ(w.index().state(), IndexView::State::missing);
    EXPECT_FALSE(w.message_page()->isHidden());
    EXPECT_TRUE(w.message_label()->text().startsWith(QStringLiteral("Aún no hay un índice de la colección en ")));
    EXPECT_TRUE(w.new_index_button()->isHidden());
    EXPECT_TRUE(w.scan_button()->isEnabled());
    EXPECT_FALSE(w.export_button()->isEnabled());
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));  // looking makes nothing
}

TEST_F(CollectionWindowTest, ABusyIndexIsShownReadOnlyUntilTheOtherScanEnds) {
    // Held by the test itself, in place of another program's scan. It has to be taken before the
    // window opens, and it sits in a pointer so that it can be released halfway through.
    auto lock = std::make_unique<collection::ScanLock>(index());
    CollectionWindow w(setup());
    EXPECT_TRUE(w.read_only());
    EXPECT_EQ(shown(w), kWorstFirst);
    EXPECT_FALSE(w.notice_label()->isHidden());
    EXPECT_TRUE(w.notice_label()->text().contains(QStringLiteral("solo lectura")));
    EXPECT_FALSE(w.scan_button()->isEnabled());
    EXPECT_TRUE(w.export_button()->isEnabled());
    auto menu = w.album_menu(0);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    // Reading and exporting go on while the lock is held; what would write to the index is
    // refused, both as a disabled menu entry and when called directly.
    EXPECT_FALSE(w.mark_reviewed(0, QStringLiteral("x")));
    EXPECT_TRUE(w.status_label()->text().startsWith(QStringLiteral("No se pudo marcar")));
    lock.reset();
    // Nothing tells the window that the lock is gone. It has to find out by itself while
    // `wait_until` processes its events.
    ASSERT_TRUE(wait_until([&] { return !w.read_only(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(w.notice_label()->isHidden());
    EXPECT_TRUE(w.scan_button()->isEnabled());
    EXPECT_TRUE(w.mark_reviewed(0, QStringLiteral("x")));
}

TEST_F(CollectionWindowTest, ADamagedOrNewerIndexIsExplainedAndANewOneCanStartElsewhere) {
    const fs::path damaged = dir_ / "damaged.sqlite";
    // Its first bytes are not the header that SQLite requires, so the file cannot be read as a
    // database at all.
    testsupport::write_file(damaged, std::string(4096, 'x'));
    const fs::path newer = dir_ / "newer.sqlite";
    // A copy of a good index in which only the version changes, so the version alone must be the
    // reason it is refused.
    fs::copy_file(index(), newer);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
        // `user_version` is a number in the database header that SQLite leaves to the application.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the window opens the file, so no other connection is left on it and the
        // bytes read as `before` are final.
        sqlite3_close(db);
    }
    struct Case {
        fs::path index;
        QString says;
    };
    for (const Case& c : {Case{damaged, "dañado"}, Case{newer, "versión más nueva"}}) {
        // Compared again at the end of the loop, after a refused scan and a move to another index,
        // to show that neither wrote to the file.
        const std::string before = testsupport::read_file(c.index);
        CollectionWindow w({c.index, {}, true, 1});
        EXPECT_EQ(w.index().state(), IndexView::State::unusable) << c.index;
        EXPECT_FALSE(w.message_page()->isHidden());
        EXPECT_TRUE(w.message_label()->text().contains(c.says)) << w.message_label()->text().toStdString();
        EXPECT_FALSE(w.new_index_button()->isHidden());
        EXPECT_FALSE(w.scan_button()->isEnabled());
        // The button is disabled, so the scan is asked for directly: the refusal must not depend
        // on the button.
        w.scan_folders({QString::fromStdString(root().string())});
        EXPECT_FALSE(w.scanning());
        // A new place: an empty start there, the old file untouched.
        w.open_index(dir_ / "elsewhere" / "collection.sqlite");
        EXPECT_EQ(w.index().state(), IndexView::State::missing);
        EXPECT_TRUE(w.scan_button()->isEnabled());
        EXPECT_EQ(testsupport::read_file(c.index), before);
    }
}

}  // namespace
