#include "journey_steps.h"

#include <sqlite3.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QShortcut>
#include <QTest>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "app/content_view.h"
#include "app/library_workspace.h"
#include "app/main_window.h"
#include "database/library_database_file.h"
#include "model/image_search_query.h"
#include "platform/file_lock.h"
#include "services/image_library_servicing.h"
#include "services/live_image_library_service.h"
#include "store/filters/filter_selection.h"
#include "store/image_library_store.h"
#include "store/results/results_model.h"
#include "store/store_idle.h"
#include "store/trash/trash_candidate_browser.h"
#include "support/png_image.h"
#include "ui/common/accessibility_identifiers.h"
#include "ui/common/app_localization.h"
#include "ui/common/phrase_line_breaks.h"
#include "ui/common/plain_text.h"
#include "ui/common/selectable_wrapped_text.h"
#include "ui/common/ui_roles.h"
#include "ui/common/wrapped_text_label.h"
#include "ui/detail/image_detail_preview.h"
#include "ui/results/quick_look_preview_overlay.h"
#include "ui/results/results_grid_list_view.h"
#include "ui/review/trash_review_candidate_grid.h"
#include "ui/review/trash_review_tile_appearance.h"
#include "ui/review/trash_summary_view.h"
#include "ui/sidebar/filter_row_list.h"
#include "ui/slideshow/slideshow_playback_rules.h"

namespace lorvex::journeys {

namespace {

namespace id = ui::accessibility_id;
using ui::ResultsGridListView;

QString name(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// ---- What the library holds, asked of the library itself ----

struct Filters {
  std::vector<std::string> tags{};
  std::optional<std::string> model{};
  std::vector<ImageAspectFilter> aspects{};
  bool onlyFavorites = false;
  bool deleteCandidates = false;  // the review's set instead of the normal results
};

// The records of the registered folder a search with `filters` finds; none without a library.
std::vector<ImageRecord> libraryRecords(Driver& d, const Filters& filters) {
  ImageSearchQuery query;
  query.filterTags = filters.tags;
  query.source = filters.model;
  query.aspectFilters = filters.aspects;
  if (filters.onlyFavorites) query.favorite = true;
  query.deleteCandidate = filters.deleteCandidates;
  query.rootPaths = {d.app().pictures().folder.string()};
  query.limit = 100'000;
  const std::shared_ptr<ImageLibraryServicing> service = d.app().store().context().service();
  return service != nullptr ? service->searchImages(query, {}) : std::vector<ImageRecord>{};
}

// The images of the registered folder a search with `filters` finds; empty without a library.
std::vector<std::string> libraryPaths(Driver& d, const Filters& filters) {
  std::vector<std::string> paths;
  for (const ImageRecord& record : libraryRecords(d, filters)) paths.push_back(record.file.path);
  return paths;
}

// How many images of the registered folder a search with `filters` finds.
int libraryCount(Driver& d, const Filters& filters) {
  if (d.app().store().context().service() == nullptr) return -1;
  return static_cast<int>(libraryPaths(d, filters).size());
}

// The filters the window shows as chips now.
Filters shownFilters(Driver& d) {
  const ImageLibraryStore& store = d.app().store();
  Filters filters;
  filters.tags = store.filters().selectedFilterTags();
  filters.model = store.filters().selectedModelSource();
  filters.aspects = store.filters().selectedAspectFilters();
  filters.onlyFavorites = store.filters().onlyFavorites();
  return filters;
}

// The number a text holds ("40 images", "40枚", "Registered, 1,234 images").
int numberIn(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits += c;
  }
  return digits.isEmpty() ? -1 : digits.toInt();
}

// The number in the results header.
int statusCount(Driver& d) {
  auto* status = d.control<QLabel>("results.status");
  return status != nullptr ? numberIn(status->text()) : -1;
}

// Counts the presses that reach a widget while it lives.
struct WidgetPresses final : QObject {
  WidgetPresses() { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched->isWidgetType() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick))
      ++count;
    return false;
  }
  int count = 0;
};

// ---- The grid ----

ResultsGridListView* grid(Driver& d) {
  return d.control<ResultsGridListView>("results.grid");
}

int gridRows(Driver& d) {
  auto* shown = qobject_cast<ResultsGridListView*>(d.shown("results.grid"));
  return shown != nullptr ? shown->gridModel().rowCount() : -1;
}

// The header's count, the grid's tiles and the library's own search agree, once the window has
// caught up with the filters it shows.
void countsMatch(Driver& d, const std::string& what) {
  const int expected = libraryCount(d, shownFilters(d));
  d.waitUntil([&] { return gridRows(d) == expected && !d.app().store().results().isLoading(); },
              what + ": the grid shows the " + std::to_string(expected) +
                  " images the library finds (it shows " + std::to_string(gridRows(d)) + ")");
  d.check(statusCount(d) == expected, what + ": the header counts " + std::to_string(statusCount(d)) +
                                          " images, the library finds " + std::to_string(expected));
}

// The row of the tile whose identifier names `fileName`, as automation finds a tile.
std::optional<int> tileRow(ResultsGridListView& view, const std::string& fileName) {
  const QString prefix = name(id::kResultTilePrefix) + QString::fromStdString(fileName) + ".";
  ui::ResultsGridModel& model = view.gridModel();
  for (int row = 0; row < model.rowCount(); ++row) {
    if (model.index(row).data(ui::ResultsGridModel::IdentifierRole).toString().startsWith(prefix)) return row;
  }
  return std::nullopt;
}

std::string pathAt(ResultsGridListView& view, int row) {
  const RecordRef& record = view.gridModel().recordAt(row);
  return record != nullptr ? record->file.path : std::string();
}

// The tile of `row` scrolled into view with the wheel, as a person scrolls to it: down while its
// centre lies below the viewport's last row of pixels, up while above its first. Both edges are the
// ones the on-screen test uses: a centre on the row just past the bottom is below, not above, or the
// wheel would turn up and down between two positions without ever showing it.
void scrollToTile(Driver& d, ResultsGridListView& view, int row) {
  const QRect shown = view.viewport()->rect();
  for (int turn = 0; turn < 40; ++turn) {
    const QRect tile = view.tileRect(row).toAlignedRect();
    if (shown.contains(tile.center())) return;
    d.wheel(view.viewport(), QPoint(0, tile.center().y() > shown.bottom() ? -120 : 120));
  }
}

// A click on the tile of `row`, scrolled into view first.
void clickTile(Driver& d, ResultsGridListView& view, int row,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  scrollToTile(d, view, row);
  const QRect tile = view.tileRect(row).toAlignedRect();
  d.check(view.viewport()->rect().contains(tile.center()),
          "the tile of row " + std::to_string(row) + " is on screen");
  d.click(view.viewport(), modifiers, tile.center());
}

// Whether the tile shows its image: a decoded picture has many colours, the placeholder a few.
bool tileShowsImage(ResultsGridListView& view, int row) {
  const QRect tile = view.tileRect(row).toAlignedRect().intersected(view.viewport()->rect());
  if (tile.isEmpty()) return false;
  const QImage shot = view.viewport()->grab(tile).toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  }
  return colours.size() > 24;
}

// Where the focused image is, as the window shows it; nothing while no loaded image is focused.
std::optional<std::string> primaryPath(Driver& d) {
  const RecordRef focused = d.app().store().results().selectedRecord();
  return focused ? std::optional(focused->file.path) : std::nullopt;
}
std::size_t selectedCount(Driver& d) {
  return d.app().store().results().selection().effectiveSelectedImages().size();
}
// Where the selected images are, as the window shows them.
PathSet selectedPaths(Driver& d) {
  PathSet paths;
  for (const RecordRef& record : d.app().store().results().selectedRecords()) paths.insert(record->file.path);
  return paths;
}

// ---- Popover lists ----

// The row of a popover's suggestion list whose text is `text`; nothing until it shows.
std::optional<int> suggestionRow(QListView& list, const QString& text) {
  for (int row = 0; row < list.model()->rowCount(); ++row) {
    if (list.model()->index(row, 0).data(Qt::DisplayRole).toString() == text) return row;
  }
  return std::nullopt;
}

void clickRow(Driver& d, QListView& list, int row) {
  list.scrollTo(list.model()->index(row, 0));
  d.click(list.viewport(), Qt::NoModifier, list.visualRect(list.model()->index(row, 0)).center());
}

// ---- The journeys ----

// A chip of the filter row, or Reset Filters: chips cut their titles in the middle at their width,
// Reset Filters shows whole. Scrolled into view with the wheel when the row is wider than the bar.
QWidget* chip(Driver& d, const QString& chipName, Driver::Where where = Driver::Where::current()) {
  const TextFit fit = chipName == QStringLiteral("results.filterReset") ? TextFit::whole : TextFit::mayElide;
  return d.control(chipName, {.fit = fit}, where);
}

// A caption that wraps never leaves the end of its sentence alone on its last line ("い。"), as the
// label lays its text out at its width.
void noLoneLastLine(Driver& d, const QString& captionName) {
  auto* caption = qobject_cast<QLabel*>(d.control(captionName));
  if (caption == nullptr) return;
  QTextLayout layout(caption->text(), caption->font());
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(caption->contentsRect().width());
    lines << caption->text().mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  d.check(lines.size() < 2 || lines.back().size() >= 3,
          Driver::nameOf(caption) + ": \"" + lines.back().toStdString() + "\" stands alone on its last line");
}

// Reset Filters shows whole beside the chips however many there are, with the row turned back to
// its start as a person leaves it after reading it; a row wider than its room shows so at its edge,
// and a click on that edge's chevron scrolls the row on without removing the chip under it.
void resetFiltersInReach(Driver& d, const std::string& when) {
  auto* row = qobject_cast<QScrollArea*>(d.shown("results.filterSummary.scroll"));
  if (!d.check(row != nullptr, when + ": the chips row shows")) return;
  const auto toStart = [&] {
    for (int turn = 0; turn < 40 && row->horizontalScrollBar()->value() > 0; ++turn) {
      d.wheel(row->viewport(), QPoint(0, 120));
    }
  };
  toStart();
  const std::vector<std::string> problems = d.unseen(d.shown("results.filterReset"));
  d.check(problems.empty(), when + ": Reset Filters is seen with the chips at their start" +
                                (problems.empty() ? std::string() : ": " + problems.front()));
  if (row->widget()->width() > row->viewport()->width()) {
    QWidget* cue = d.shown("results.filterSummary.more");
    if (!d.check(cue != nullptr, when + ": the chips row shows that more chips lie beyond its edge")) return;
    const FilterSelection filters = d.app().store().filters().selection();
    d.click(cue, Qt::NoModifier, QPoint(cue->width() - 7, cue->height() / 2));
    d.settle();
    d.check(row->horizontalScrollBar()->value() > 0 && d.app().store().filters().selection() == filters,
            when + ": a click on the chevron at the row's edge scrolls it and removes no chip");
    toStart();
  }
}

// Clicks on the trailing cue, more than there are chips to pass, with the pointer kept where it is:
// quick ones (each press within a double-click interval of the one before) and slow ones (each
// after the window has done with the one before, more than a double-click interval later). Either
// way the row goes to its end, the cue stays where it was, and no click removes a chip.
void cueClickedPastTheEnd(Driver& d, const std::string& when) {
  auto* row = qobject_cast<QScrollArea*>(d.shown("results.filterSummary.scroll"));
  if (!d.check(row != nullptr, when + ": the chips row shows")) return;
  if (row->widget()->width() <= row->viewport()->width()) return;  // every chip shows: no cue
  QScrollBar* bar = row->horizontalScrollBar();
  const FilterSelection filters = d.app().store().filters().selection();
  for (const bool quick : {true, false}) {
    for (int turn = 0; turn < 40 && bar->value() > 0; ++turn) d.wheel(row->viewport(), QPoint(0, 120));
    QWidget* cue = d.shown("results.filterSummary.more");
    if (!d.check(cue != nullptr && bar->value() < bar->maximum(), when + ": the row shows a cue at its end"))
      return;
    QWidget* top = cue->window();
    const QPoint at = cue->mapTo(top, QPoint(cue->width() - 7, cue->height() / 2));
    for (int click = 0; click < row->widget()->layout()->count() + 2; ++click) {
      if (quick && click > 0) QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
      if (!quick) QTest::lastMouseTimestamp += QApplication::doubleClickInterval();
      QWidget* under = top->childAt(at);
      d.check(under == cue, when + ": the cue is under the pointer for click " + std::to_string(click + 1) +
                                " (" + Driver::nameOf(under) + " is)");
      QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
      if (!quick) d.settle();
    }
    d.settle();
    d.check(bar->value() == bar->maximum() && d.app().store().filters().selection() == filters,
            when + (quick ? ": quick" : ": slow") +
                " clicks on the cue take the row to its end and remove no chip");
  }
  d.step("chipsAtTheirEnd");
}

// A click on `control` that starts a search (a sidebar row, a chip, a button), waited on until the
// search it started has landed: the keys pressed after it act on what it shows.
void clickStartingSearch(Driver& d, QWidget* control, Driver::Where where = Driver::Where::current()) {
  ResultsModel& results = d.app().store().results();
  int started = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&results, &ResultsModel::searchStarted, [&started] { ++started; });
  d.click(control, Qt::NoModifier, std::nullopt, Qt::LeftButton, where);
  d.waitUntil([&] { return started > 0 && !results.isLoading(); }, "the search the click started to land",
              std::chrono::seconds(30), where);
  QObject::disconnect(counting);
}

// Space previews the focused image; Escape closes the preview and gives the grid the keyboard back.
void spacePreviews(Driver& d, const std::string& after) {
  const std::optional<std::string> focused = primaryPath(d);
  d.press(Qt::Key_Space);
  auto* preview = qobject_cast<ui::QuickLookPreviewOverlay*>(d.shown("quickLookPreview"));
  d.check(preview != nullptr && focused && preview->path() == *focused,
          after + ": Space previews the focused image (the keyboard is on " +
              Driver::nameOf(QApplication::focusWidget()) + ")");
  if (preview == nullptr) return;
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return d.shown("quickLook.image") == nullptr && QApplication::focusWidget() == grid(d); },
              "the preview to close and give the grid the keyboard back");
}

// What keeps the focused image from being marked now, as a failure's words: nothing, or ", " and
// the states that do.
std::string reviewBlockers(Driver& d) {
  ImageLibraryStore& store = d.app().store();
  std::string blockers;
  const auto add = [&](bool holds, const char* what) {
    if (holds) blockers += std::string(", ") + what;
  };
  add(store.results().selectedRecord() == nullptr, "no focused record");
  add(store.results().isLoadingNextPage(), "a page loading");
  add(store.presentation().isTagAdditionPopoverPresented(), "the tag popover presented");
  add(store.presentation().isModelSelectionPopoverPresented(), "the model popover presented");
  // The letters are the window's shortcuts: they act only while it is the active window.
  add(QApplication::activeWindow() != &d.app().window(), "the window not active");
  const auto* button = d.app().window().findChild<QWidget*>(QStringLiteral("detail.review.deleteCandidate"));
  add(button == nullptr || !button->isEnabled() || !button->isVisible(),
      "the inspector's Delete Candidate button out of use");
  return blockers;
}

// What a lost press leaves to see, for a failure's words: the undo still being applied (a mark
// waits for it), the error the window shows, whether the letter's shortcut matched the press, and
// where the keys went.
std::string markDiagnostics(Driver& d, const char* letter, int activations, int ambiguous) {
  ImageLibraryStore& store = d.app().store();
  std::string text = std::string("; ") + letter + " shortcut activated " + std::to_string(activations) +
                     ", ambiguous " + std::to_string(ambiguous);
  if (store.review().deleteCandidateRestoreTask()) text += ", an undo still being applied";
  if (const std::optional<std::string>& error = store.context().errorMessage())
    text += ", error \"" + *error + "\"";
  if (QWidget* popup = QApplication::activePopupWidget()) text += ", popup " + Driver::nameOf(popup);
  if (QWidget* modal = QApplication::activeModalWidget()) text += ", modal " + Driver::nameOf(modal);
  if (QGuiApplication::focusWindow() != d.app().window().windowHandle()) text += ", the focus window another";
  // Where the window system delivers a key: the focus window's focus object.
  if (QObject* object = QGuiApplication::focusObject(); object != QApplication::focusWidget())
    text += ", the focus object " + Driver::nameOf(object);
  return text;
}

// Counts what the window's shortcut for `key` does while it lives.
struct ShortcutCount {
  ShortcutCount(Driver& d, Qt::Key key) {
    for (QShortcut* shortcut : d.app().window().findChildren<QShortcut*>()) {
      if (shortcut->key() != QKeySequence(key)) continue;
      const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
      state += std::string(shortcut->isEnabled() ? " on" : " off") + " (" + Driver::nameOf(owner) +
               (owner != nullptr && owner->isEnabled() ? " enabled" : " disabled") +
               (owner != nullptr && owner->isVisible() ? " shown" : " hidden") + ")";
      connections.push_back(QObject::connect(shortcut, &QShortcut::activated, [this] { ++activated; }));
      connections.push_back(
          QObject::connect(shortcut, &QShortcut::activatedAmbiguously, [this] { ++ambiguous; }));
    }
  }
  ~ShortcutCount() {
    for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
  }
  std::vector<QMetaObject::Connection> connections;
  std::string state;  // each shortcut's switch and its owner's state before the press
  int activated = 0;
  int ambiguous = 0;
};

// The grid's keys act on it after a click elsewhere in the window (`after`) that left it the
// keyboard: an arrow moves its focus (Right, or Left from the last tile), Space previews the image
// focused then, D marks that image and Ctrl+Z takes the mark back. The banner is closed after.
void gridKeysAct(Driver& d, const std::string& after) {
  ResultsGridListView* view = grid(d);
  if (!d.check(view != nullptr && gridRows(d) >= 2, after + ": the grid shows two images or more")) return;
  const std::optional<std::string> before = primaryPath(d);
  const std::optional<int> row = before ? view->gridModel().rowOf(*before) : std::nullopt;
  const bool last = row && *row == gridRows(d) - 1;
  const std::string keyboard = Driver::nameOf(QApplication::focusWidget());
  d.press(last ? Qt::Key_Left : Qt::Key_Right);
  const std::optional<std::string> moved = primaryPath(d);
  d.check(moved && moved != before, after + ": " + (last ? "Left" : "Right") +
                                        " moves the grid's focus (the keyboard is on " + keyboard + ")");
  spacePreviews(d, after);
  const std::optional<std::string> marked = primaryPath(d);
  // A search or refresh still landing leaves the letters out of use for a moment, as a person
  // sees on the inspector's buttons: the press waits for them.
  d.waitUntil([&] { return reviewBlockers(d).empty(); }, after + ": D to be in use");
  const ShortcutCount pressed(d, Qt::Key_D);
  d.press(Qt::Key_D);
  // The mark is written on a pool, which a loaded machine may keep longer than the press settles.
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) != 0; },
              after + ": D to reach the library", std::chrono::seconds(10));
  const std::vector<std::string> candidates = libraryPaths(d, {.deleteCandidates = true});
  d.check(marked && candidates == std::vector{*marked},
          after + ": D marks the focused image (" + std::to_string(candidates.size()) +
              " marked, the keyboard on " + Driver::nameOf(QApplication::focusWidget()) + reviewBlockers(d) +
              markDiagnostics(d, "D", pressed.activated, pressed.ambiguous) + ", before the press" +
              pressed.state + ")");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) == 0; },
              after + ": Ctrl+Z to take the mark back");
  if (QWidget* banner = d.shown("review.deleteCandidate.feedback")) {
    d.click(d.control("common.close", {.within = banner}));
    d.waitUntil([&] { return d.shown("review.deleteCandidate.feedback") == nullptr; }, "the banner to close");
  }
  countsMatch(d, after);
}

// Once a sidebar popover has closed (`after`), the keyboard is the grid's again, as it was when a
// click opened the popover: Space previews at once, its arrows, Space, D and Ctrl+Z act on it
// (gridKeysAct), and F marks the focused image a favourite, F again takes the mark off.
void keysActAfterPopover(Driver& d, const std::string& after) {
  ResultsGridListView* view = grid(d);
  d.waitUntil([&] { return view != nullptr && QApplication::focusWidget() == view; },
              after + ": the keyboard to come back to the grid (it is on " +
                  Driver::nameOf(QApplication::focusWidget()) + ")",
              std::chrono::seconds(5));
  spacePreviews(d, after + ", before any other key");
  gridKeysAct(d, after);
  const std::optional<std::string> focused = primaryPath(d);
  if (!d.check(focused.has_value(), after + ": an image has the grid's focus")) return;
  const auto isFavorite = [&] {
    const std::vector<std::string> favorites = libraryPaths(d, {.onlyFavorites = true});
    return std::find(favorites.begin(), favorites.end(), *focused) != favorites.end();
  };
  const bool before = isFavorite();
  for (const bool marked : {!before, before}) {
    d.waitUntil([&] { return reviewBlockers(d).empty(); }, after + ": F to be in use");
    const ShortcutCount pressed(d, Qt::Key_F);
    d.press(Qt::Key_F);
    d.waitUntil([&] { return isFavorite() == marked; },
                after + ": F to " + (marked ? "mark" : "unmark") +
                    " the focused image a favourite (the keyboard on " +
                    Driver::nameOf(QApplication::focusWidget()) +
                    markDiagnostics(d, "F", pressed.activated, pressed.ambiguous) + ")",
                std::chrono::seconds(10));
  }
}

void firstLaunch(Driver& d) {
  // An empty library: the grid says why it is empty and offers the folder picker, as the sidebar
  // does. (The journey benchmark starts over a library of its own.)
  if (d.app().store().library().registeredFolderSummaries().empty()) {
    d.control("results.empty");
    d.control("results.empty.chooseFolder");
    QWidget* addFolder = d.control(name(id::kSidebarLibraryAddFolder));
    d.step("empty");
    d.click(addFolder);
  } else {
    // Folders are registered: Add Folder is the first entry of the library section's menu.
    d.clickMenuEntry(d.control(name(id::kSidebarLibraryActions)), 0);
  }
  app::testing::ScriptedFolderPicker& picker = d.app().picker();
  if (!d.check(picker.openings.size() == 1, "Add Folder opens the folder picker once")) return;
  d.check(picker.openings.back().allowsMultipleSelection, "the picker lets several folders be chosen");
  std::vector<std::string> chosen{d.app().pictures().folder.string()};
  for (const std::filesystem::path& folder : d.app().pictures().alsoChosen) chosen.push_back(folder.string());
  picker.answer(chosen);

  // While the folder is read, the sidebar says what the library is doing.
  d.control("sidebar.library.summary");
  d.step("progress");

  const JourneyPictures& pictures = d.app().pictures();
  const int files = pictures.generated + pictures.copiedFixtures;
  ImageLibraryStore& store = d.app().store();
  if (pictures.alsoChosen.empty()) {
    d.waitUntil(
        [&] { return gridRows(d) == files && !store.library().isIndexing() && !store.results().isLoading(); },
        "every picture of the folder in the grid", std::chrono::seconds(120));
  } else {
    // The other folders go on being indexed.
    d.waitUntil([&] { return libraryCount(d, {}) == files; }, "every picture of the folder in the library",
                std::chrono::seconds(120));
  }
  countsMatch(d, "the folder's images");
  // The sidebar counts the folder's images too, as assistive technology reads it.
  QWidget* summary = d.control("sidebar.library.summary");
  d.check(summary != nullptr && numberIn(summary->accessibleName()) == libraryCount(d, {}),
          "the sidebar counts the images the library finds");
  d.check(shownFilters(d).tags.empty() && !d.shown("results.filterSummary"),
          "no filter chips on a first launch");

  // The first thumbnails: the newest generated picture, near the top, shows its image.
  ResultsGridListView* view = grid(d);
  if (view == nullptr) return;
  const std::optional<int> row = tileRow(*view, "夕焼け-04.png");
  if (!d.check(row.has_value(), "a tile for 夕焼け-04.png")) return;
  scrollToTile(d, *view, *row);
  d.waitUntil([&] { return tileShowsImage(*view, *row); }, "the thumbnail of 夕焼け-04.png");
  d.step("thumbnails");
}

// A click on the results header's empty space, between its count and its buttons.
void clickHeaderSpace(Driver& d) {
  QWidget* header = d.control("results.header");
  QWidget* status = d.control("results.status");
  QWidget* help = d.control("results.shortcutHelp");
  if (header == nullptr || status == nullptr || help == nullptr) return;
  const int left = status->mapTo(header, QPoint(status->width(), 0)).x();
  const int right = help->mapTo(header, QPoint(0, 0)).x();
  d.click(header, Qt::NoModifier,
          QPoint((left + right) / 2, status->mapTo(header, status->rect().center()).y()));
}

// The sort of `row` chosen from the header's menu with the mouse: a new search.
void clickSort(Driver& d, int row) {
  auto* sort = d.control<QComboBox>("results.sort");
  if (sort == nullptr) return;
  d.click(sort);
  auto* list = qobject_cast<QAbstractItemView*>(sort->view());
  if (!d.waitUntil([&] { return list != nullptr && list->isVisible(); }, "the sort menu to open")) return;
  d.click(list->viewport(), Qt::NoModifier, list->visualRect(list->model()->index(row, 0)).center());
  d.waitUntil([&] { return !list->isVisible() && sort->currentIndex() == row; }, "the sort to be chosen");
}

// The sort of `row` chosen, its results shown.
void chooseSort(Driver& d, int row) {
  clickSort(d, row);
  countsMatch(d, "the sort chosen");
}

void browse(Driver& d) {
  ResultsGridListView* view = grid(d);
  if (view == nullptr || view->gridModel().rowCount() < 8) {
    d.check(false, "the grid holds the folder's images");
    return;
  }
  const int columns = view->keyboardColumns();
  clickTile(d, *view, 0);
  d.check(primaryPath(d) == pathAt(*view, 0), "a click on the first tile focuses it");
  d.press(Qt::Key_Right);
  d.check(primaryPath(d) == pathAt(*view, 1), "Right focuses the second tile");
  d.press(Qt::Key_Down);
  d.check(primaryPath(d) == pathAt(*view, 1 + columns),
          "Down moves by the " + std::to_string(columns) + " columns shown");
  d.press(Qt::Key_Up);
  d.check(primaryPath(d) == pathAt(*view, 1), "Up comes back");
  d.check(QApplication::focusWidget() == view, "the grid has the keyboard");
  d.control("detail.panel");
  d.step("focused");

  // Space shows the focused image over the window; Right steps on; Escape closes it.
  d.press(Qt::Key_Space);
  d.control("quickLook.image", {.fit = TextFit::mayElide});
  d.step("preview");
  d.press(Qt::Key_Right);
  d.check(primaryPath(d) == pathAt(*view, 2), "Right in the preview shows the next image");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return d.shown("quickLook.image") == nullptr; }, "the preview to close");
  d.check(QApplication::focusWidget() == view, "the grid has the keyboard again after the preview");
  // The letters act at once on the image the preview showed last: its Right moved the focus while
  // the window behind the preview was out of use.
  const std::string lastPreviewed = pathAt(*view, 2);
  d.press(Qt::Key_D);
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) != 0; },
              "D right after the preview to reach the library", std::chrono::seconds(10));
  d.check(libraryPaths(d, {.deleteCandidates = true}) == std::vector{lastPreviewed},
          "D right after the preview marks the image it showed last");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.waitUntil(
      [&] { return libraryCount(d, {.deleteCandidates = true}) == 0 && primaryPath(d) == lastPreviewed; },
      "Ctrl+Z to take the mark back");

  // Shift extends from the focused tile, Ctrl adds one more.
  d.press(Qt::Key_Right, Qt::ShiftModifier);
  d.press(Qt::Key_Right, Qt::ShiftModifier);
  d.check(selectedCount(d) == 3,
          "Shift+Right twice selects three tiles (" + std::to_string(selectedCount(d)) + ")");
  clickTile(d, *view, 6, Qt::ControlModifier);
  d.check(selectedCount(d) == 4, "Ctrl+click adds a fourth (" + std::to_string(selectedCount(d)) + ")");
  clickTile(d, *view, 6, Qt::ControlModifier);
  d.check(selectedCount(d) == 3, "a second Ctrl+click takes it out again");
  clickTile(d, *view, 4, Qt::ShiftModifier);
  d.check(selectedCount(d) >= 3, "Shift+click extends the selection to the clicked tile");
  d.step("selection");

  // Clicks in the header leave the grid every one of its keys: on its count, on its empty space, and a
  // sort chosen from its menu. D marks the focused image and Ctrl+Z takes the mark back, Space
  // previews the image focused then; the sort chosen back, an arrow moves on.
  clickTile(d, *view, 2);
  auto* sort = d.control<QComboBox>("results.sort");
  const int sortBefore = sort != nullptr ? sort->currentIndex() : 0;
  d.click(d.control("results.status"));
  clickHeaderSpace(d);
  chooseSort(d, sortBefore == 0 ? 1 : 0);
  const std::optional<std::string> marked = primaryPath(d);
  d.press(Qt::Key_D);
  d.check(marked && libraryPaths(d, {.deleteCandidates = true}) == std::vector{*marked},
          "D after clicks in the header marks the focused image");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.check(libraryCount(d, {.deleteCandidates = true}) == 0, "Ctrl+Z after clicks in the header unmarks it");
  const std::optional<std::string> previewed = primaryPath(d);
  d.press(Qt::Key_Space);
  auto* preview = qobject_cast<ui::QuickLookPreviewOverlay*>(d.shown("quickLookPreview"));
  d.check(preview != nullptr && previewed && preview->path() == *previewed,
          "Space after clicks in the header previews the focused image");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return d.shown("quickLook.image") == nullptr; }, "the preview to close");
  d.waitUntil([&] { return d.shown("review.deleteCandidate.feedback") == nullptr; },
              "the banner to leave the header");
  chooseSort(d, sortBefore);
  clickTile(d, *view, 2);
  d.press(Qt::Key_Right);
  d.check(primaryPath(d) == pathAt(*view, 3), "an arrow moves the focus");
  d.step("keysAfterHeaderClicks");

  // A choice clicked in a tile's context menu (the first tile's favourite, on, then off) leaves the
  // grid its keys.
  const auto chooseFavorite = [&] {
    scrollToTile(d, *view, 0);
    d.clickMenuEntry(view->viewport(), 1, view->tileRect(0).center().toPoint(), Qt::RightButton);
  };
  chooseFavorite();
  d.press(Qt::Key_Space);
  d.check(d.shown("quickLook.image") != nullptr, "Space after a context-menu choice opens the preview");
  d.press(Qt::Key_Escape);
  chooseFavorite();
  d.press(Qt::Key_Delete);
  d.check(libraryCount(d, {.deleteCandidates = true}) == 1, "Delete after a context-menu choice marks");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.check(libraryCount(d, {.deleteCandidates = true}) == 0, "Ctrl+Z then unmarks");
  d.press(Qt::Key_A, Qt::ControlModifier);
  d.check(static_cast<int>(selectedCount(d)) == gridRows(d), "Ctrl+A then selects every image");
  d.step("afterContextMenu");

  // A click on a control of the inspector (its favourite button, on, then off) leaves the grid its
  // keys.
  clickTile(d, *view, 0);
  d.click(d.control("detail.review.favorite"));
  d.check(libraryPaths(d, {.onlyFavorites = true}) == std::vector{pathAt(*view, 0)},
          "the inspector's favourite button marks the focused image");
  gridKeysAct(d, "after a click on the inspector's favourite button");
  d.step("keysAfterInspectorClick");
  clickTile(d, *view, 0);
  d.click(d.control("detail.review.favorite"));
  d.check(libraryCount(d, {.onlyFavorites = true}) == 0, "a second click on it takes the mark off");
}

void tags(Driver& d) {
  // The popover opened by a click while the grid had the keyboard, and closed at once with Escape,
  // gives the grid its keys back.
  QWidget* addTag = d.control(name(id::kSidebarFilterAddTag));
  d.click(addTag);
  QPointer<QWidget> popover = d.control("tagPopover.panel");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return popover == nullptr || !popover->isVisible(); }, "the tag popover to close");
  keysActAfterPopover(d, "after the tag popover closed with Escape");
  d.step("keysAfterEscape");

  d.click(addTag);
  // The popovers are deleted once closed.
  popover = d.control("tagPopover.panel");
  if (popover == nullptr) return;
  d.step("popover");

  // A tag typed into the custom field and Return: it is saved in the sidebar and filters.
  d.click(d.control(name(id::kTagPopoverCustomTagField), {.within = popover}));
  d.type(QStringLiteral("cat ears"));
  d.press(Qt::Key_Return);
  d.check(popover != nullptr && popover->isVisible(),
          "Return in the custom tag field keeps the popover open");
  chip(d, QStringLiteral("results.filterChip.tag:cat ears"));
  d.control(QString::fromStdString(id::savedFilterTagIdentifier("cat ears")), {.fit = TextFit::mayElide});

  // A suggestion found by typing and clicked.
  d.click(d.control(name(id::kTagPopoverSearchField), {.within = popover}));
  d.type(QStringLiteral("smile"));
  auto* list = d.control<QListView>("tagPopover.list", {.within = popover});
  if (list == nullptr) return;
  std::optional<int> row;
  d.waitUntil([&] { return (row = suggestionRow(*list, QStringLiteral("smile"))).has_value(); },
              "the suggestion \"smile\"");
  if (!row) return;
  clickRow(d, *list, *row);
  chip(d, QStringLiteral("results.filterChip.tag:smile"));

  // Return in the search field adds what was typed, as the shortcut sheet says.
  d.click(d.control(name(id::kTagPopoverSearchField), {.within = popover}));
  d.press(Qt::Key_A, Qt::ControlModifier);
  d.type(QStringLiteral("night sky"));
  d.press(Qt::Key_Return);
  chip(d, QStringLiteral("results.filterChip.tag:night sky"));
  d.waitUntil(
      [&] { return list->isVisible() && suggestionRow(*list, QStringLiteral("night sky")).has_value(); },
      "the suggestion \"night sky\", marked as filtering");
  d.step("added");

  // Done after the choices: the grid has its keys back.
  d.click(d.control(name(id::kTagPopoverDone), {.within = popover}));
  d.waitUntil([&] { return popover == nullptr || !popover->isVisible(); }, "the tag popover to close");
  d.control("results.filterSummary");
  chip(d, QStringLiteral("results.filterReset"));
  countsMatch(d, "three tag filters");
  keysActAfterPopover(d, "after the tag popover closed with Done");
  d.step("chips");

  // Closed by a click outside it, on the header's count: the grid has its keys back too.
  d.click(addTag);
  popover = d.control("tagPopover.panel");
  QWidget* status = d.control("results.status");
  if (popover == nullptr || status == nullptr) return;
  d.check(!popover->frameGeometry().intersects(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())),
          "the header's count lies outside the tag popover");
  d.click(status);
  d.waitUntil([&] { return popover == nullptr || !popover->isVisible(); },
              "the tag popover to close at a click outside it");
  keysActAfterPopover(d, "after the tag popover closed at a click outside it");
  d.step("keysAfterClickOutside");
}

// A search that kept the picked image shows it: its tile scrolled into view and alone highlighted,
// the inspector on it (the image D would mark).
void keptPickShown(Driver& d, ResultsGridListView& view, const std::string& picked, const std::string& what) {
  const std::optional<int> kept = view.gridModel().rowOf(picked);
  d.check(kept && view.viewport()->rect().contains(view.tileRect(*kept).toAlignedRect()),
          what + "'s tile is scrolled into view");
  d.check(kept && view.gridModel().isSelected(*kept) && selectedCount(d) == 1,
          "its tile alone is highlighted");
  auto* shown = qobject_cast<ui::ImageDetailPreview*>(d.shown("detail.preview"));
  d.check(shown != nullptr && shown->record() != nullptr && shown->record()->file.path == picked,
          "the inspector shows " + what);
}

void filters(Driver& d) {
  // The model: its popover, the first model, Done.
  d.click(d.control(name(id::kSidebarFilterModel), {.fit = TextFit::mayElide}));
  QPointer<QWidget> popover = d.control("modelPopover.panel");
  if (popover == nullptr) return;
  auto* list = d.control<QListView>("modelPopover.list", {.within = popover});
  if (list == nullptr) return;
  d.waitUntil([&] { return list->model()->rowCount() > 0; }, "the model suggestions");
  if (list->model()->rowCount() == 0) return;
  clickRow(d, *list, 0);
  d.waitUntil([&] { return d.app().store().filters().selectedModelSource().has_value(); },
              "the model filter");
  d.step("model");
  d.click(d.control("modelPopover.done", {.within = popover}));
  d.waitUntil([&] { return popover == nullptr || !popover->isVisible(); }, "the model popover to close");
  chip(d, QStringLiteral("results.filterChip.model"));
  countsMatch(d, "the model filter");
  // The grid has its keys back: Space previews the focused image, and removes no filter.
  const std::optional<std::string> model = d.app().store().filters().selectedModelSource();
  keysActAfterPopover(d, "after a model chosen in its popover");
  d.check(model.has_value() && d.app().store().filters().selectedModelSource() == model,
          "the model filter stays after the grid's keys");
  d.step("keysAfterModel");

  // An aspect row clicked while the grid has the keyboard leaves the grid its keys.
  clickStartingSearch(d, d.control(name(id::kSidebarFilterAspectPrefix) + "portrait"));
  chip(d, QStringLiteral("results.filterChip.aspect:portrait"));
  countsMatch(d, "the portrait filter");
  gridKeysAct(d, "after a click on an aspect row");
  d.step("aspect");

  // Favourites only, with none yet: the empty grid says so and offers the reset.
  clickStartingSearch(d, d.control(name(id::kSidebarFilterFavoriteOnly)));
  chip(d, QStringLiteral("results.filterChip.favorite"));
  countsMatch(d, "the favourites filter");
  resetFiltersInReach(d, "six filter chips");
  cueClickedPastTheEnd(d, "six filter chips");
  d.control("results.empty");
  d.step("favorites");

  // One chip removed: the favourites come off, the rest stay. The clicks on the sidebar, the cues
  // and the chip left the grid its keys.
  clickStartingSearch(d, chip(d, QStringLiteral("results.filterChip.favorite")));
  d.waitUntil([&] { return d.shown("results.filterChip.favorite") == nullptr; }, "the favourites chip to go");
  d.check(!d.app().store().filters().onlyFavorites(), "the favourites chip clears that filter");
  chip(d, QStringLiteral("results.filterChip.model"));
  countsMatch(d, "one chip removed");
  gridKeysAct(d, "after a click on a chip's remove button");
  d.step("chipRemoved");

  // A click on the chips row's cue, once the row is wider than its room, leaves the grid its keys.
  auto* row = qobject_cast<QScrollArea*>(d.shown("results.filterSummary.scroll"));
  if (row != nullptr && row->widget()->width() > row->viewport()->width()) {
    d.click(d.control("results.filterSummary.more"));
    gridKeysAct(d, "after a click on the chips row's cue");
    d.step("keysAfterCue");
  }

  clickStartingSearch(d, chip(d, QStringLiteral("results.filterReset")));
  d.waitUntil([&] { return d.shown("results.filterSummary") == nullptr; },
              "the chips to go after Reset Filters");
  countsMatch(d, "Reset Filters");
  d.step("reset");

  // A search the person starts that leaves the focused image out (a landscape one is clicked, then
  // the portrait row): its first result takes the focus, the inspector shows it and Space previews
  // it. The row clicked again takes the filter off.
  if (ResultsGridListView* view = grid(d)) {
    const std::vector<std::string> portraits = libraryPaths(d, {.aspects = {ImageAspectFilter::portrait}});
    const auto isPortrait = [&](const std::string& path) {
      return std::find(portraits.begin(), portraits.end(), path) != portraits.end();
    };
    // The portrait image furthest down the whole results.
    std::string farPortrait;
    for (int row = 0; row < gridRows(d); ++row) {
      if (isPortrait(pathAt(*view, row))) farPortrait = pathAt(*view, row);
    }
    for (int row = 0; row < gridRows(d); ++row) {
      if (std::find(portraits.begin(), portraits.end(), pathAt(*view, row)) == portraits.end()) {
        clickTile(d, *view, row);
        break;
      }
    }
    const std::optional<std::string> leftOut = primaryPath(d);
    d.check(leftOut && std::find(portraits.begin(), portraits.end(), *leftOut) == portraits.end(),
            "a landscape image has the focus");
    QWidget* portraitRow = d.control(name(id::kSidebarFilterAspectPrefix) + "portrait");
    clickStartingSearch(d, portraitRow);
    const std::string first = gridRows(d) > 0 ? pathAt(*view, 0) : std::string();
    d.check(primaryPath(d) == first,
            "the portrait filter leaves the focused image out: its first result takes the focus (it is on " +
                primaryPath(d).value_or("nothing") + ")");
    auto* preview = qobject_cast<ui::ImageDetailPreview*>(d.shown("detail.preview"));
    d.check(preview != nullptr && preview->record() != nullptr && preview->record()->file.path == first,
            "the inspector shows the portrait filter's first result");
    spacePreviews(d, "after the portrait filter's search");
    d.step("firstResultFocused");
    // A search that keeps the picked image shows it: the portrait furthest down the whole results
    // picked, the filter taken off: its tile is on screen, highlighted alone, and the inspector shows
    // it, the image D would mark.
    if (const std::optional<int> farRow = view->gridModel().rowOf(farPortrait)) clickTile(d, *view, *farRow);
    d.check(primaryPath(d) == farPortrait, "a click focuses the portrait furthest down the results");
    clickStartingSearch(d, portraitRow);
    countsMatch(d, "the portrait filter taken off");
    d.check(primaryPath(d) == farPortrait, "the search without the filter keeps the picked portrait");
    d.check(view->verticalScrollBar()->value() > 0, "the picked portrait lies below the first screen");
    keptPickShown(d, *view, farPortrait, "the picked portrait");
    d.step("keptPickShown");
  }

  // Favourites only again, and the empty grid's own Reset Filters: the images come back, and the
  // grid has its keys for them.
  clickStartingSearch(d, d.control(name(id::kSidebarFilterFavoriteOnly)));
  countsMatch(d, "the favourites filter again");
  clickStartingSearch(d, d.control("results.empty.chooseFolder"));
  d.waitUntil([&] { return d.shown("results.filterSummary") == nullptr; },
              "the chips to go after the empty grid's Reset Filters");
  countsMatch(d, "the empty grid's Reset Filters");
  gridKeysAct(d, "after a click on the empty grid's button");
  d.step("emptyGridReset");
}

void marks(Driver& d) {
  ResultsGridListView* view = grid(d);
  if (view == nullptr) return;
  const int all = view->gridModel().rowCount();
  clickTile(d, *view, 0);
  const std::string first = pathAt(*view, 0);

  // F marks the focused image a favourite.
  d.press(Qt::Key_F);
  d.waitUntil([&] { return libraryCount(d, {.onlyFavorites = true}) == 1; }, "F to make one favourite");
  d.step("favorite");

  // D marks it for deletion: it leaves the results and the banner offers Undo.
  d.press(Qt::Key_D);
  QWidget* banner = d.control("review.deleteCandidate.feedback");
  d.control("review.deleteCandidate.feedback.message");
  d.waitUntil([&] { return gridRows(d) == all - 1; }, "the marked image to leave the grid");
  d.step("banner");
  d.click(d.control("review.deleteCandidate.feedback.undo", {.within = banner}));
  d.waitUntil([&] { return gridRows(d) == all; }, "Undo to bring the image back");
  d.check(libraryCount(d, {.deleteCandidates = true}) == 0, "the banner's Undo unmarks it");

  // The keyboard is the grid's again: Delete marks the focused image, Ctrl+Z brings it back.
  d.check(QApplication::focusWidget() == view, "the grid has the keyboard after the banner's Undo (it is " +
                                                   Driver::nameOf(QApplication::focusWidget()) + ")");
  d.press(Qt::Key_Delete);
  d.waitUntil([&] { return gridRows(d) == all - 1; },
              "Delete after the banner's Undo to mark the focused image");
  d.control("review.deleteCandidate.feedback");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.waitUntil([&] { return gridRows(d) == all; }, "Ctrl+Z to bring it back");

  // Two images marked, then a double-click on the banner's Undo: once with both clicks landing
  // while its restore is held (every thread of the pool kept busy), once with the restore applied
  // between them. The banner stays, its Undo in place and disabled, until the restore is applied;
  // then the newer marking alone is back, and the second click reached nothing under the banner.
  d.press(Qt::Key_D);
  d.waitUntil([&] { return gridRows(d) == all - 1; }, "D to mark the focused image");
  const auto restoreRuns = [&] { return bool(d.app().store().review().deleteCandidateRestoreTask()); };
  QThreadPool& pool = d.app().store().context().userInitiatedPool();
  for (const bool held : {true, false}) {
    if (held) {
      // The next marking written while the banner of the one before is up: the banner keeps its
      // Undo in place, disabled, until the new banner takes its place.
      const auto gate = std::make_shared<QSemaphore>();
      for (int thread = 0; thread < pool.maxThreadCount(); ++thread) pool.start([gate] { gate->acquire(); });
      d.pressUnsettled(Qt::Key_D);
      QWidget* shown = d.shown("review.deleteCandidate.feedback");
      auto* undo = qobject_cast<QAbstractButton*>(
          shown != nullptr ? d.shown("review.deleteCandidate.feedback.undo", shown) : nullptr);
      d.check(
          d.app().store().review().reviewWriteTask() && undo != nullptr && !undo->isEnabled() && d.seen(undo),
          "while the next marking is written the banner stays, its Undo in place and disabled");
      gate->release(pool.maxThreadCount());
    } else {
      d.press(Qt::Key_D);
    }
    d.waitUntil([&] { return gridRows(d) == all - 2; }, "D to mark one more");
    banner = d.control("review.deleteCandidate.feedback");
    auto* undo = d.control<QAbstractButton>("review.deleteCandidate.feedback.undo", {.within = banner});
    if (undo == nullptr) return;
    const auto gate = std::make_shared<QSemaphore>();
    for (int thread = 0; held && thread < pool.maxThreadCount(); ++thread)
      pool.start([gate] { gate->acquire(); });
    QWindow* window = banner->window()->windowHandle();
    const QPoint at = undo->mapTo(banner->window(), undo->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    if (!held)
      d.waitUntil([&] { return !restoreRuns() && d.shown("review.deleteCandidate.feedback") == nullptr; },
                  "the restore to be applied before the second click", std::chrono::seconds(10));
    WidgetPresses presses;
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;  // the next click makes a double-click
    QTest::mouseClick(window, Qt::LeftButton, {}, at, 40);
    if (held)
      d.check(restoreRuns() && undo->isVisible() && !undo->isEnabled() && d.seen(banner),
              "while the restore runs the banner stays, its Undo in place and disabled");
    gate->release(pool.maxThreadCount());
    d.waitUntil([&] { return !restoreRuns(); }, "the restore to be applied", std::chrono::seconds(10));
    d.settle();
    d.check(libraryCount(d, {.deleteCandidates = true}) == 1 && gridRows(d) == all - 1 &&
                d.shown("review.deleteCandidate.feedback") == nullptr,
            "a double-click on Undo takes back the newer marking alone, and the banner goes then");
    d.check(presses.count == 0, "the second click on Undo reaches nothing under the banner (it reached " +
                                    std::to_string(presses.count) + " widgets)");
  }
  d.step("undoneOnce");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.waitUntil([&] { return gridRows(d) == all; }, "Ctrl+Z to take back the older one");
  clickTile(d, *view, 0);

  // And on with the keyboard: two images marked together.
  d.check(primaryPath(d) == first, "the focus stays on the image brought back");
  d.press(Qt::Key_Right);
  d.press(Qt::Key_Right, Qt::ShiftModifier);
  d.check(selectedCount(d) == 2, "Shift+Right selects two");
  d.press(Qt::Key_Delete);
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) == 2; }, "Delete to mark the two");
  d.waitUntil([&] { return gridRows(d) == all - 2; }, "the two to leave the grid");
  d.control("review.deleteCandidate.feedback");
  d.step("marked");
}

// ---- The Trash review ----

// Whether assistive technology reads the review's tile of `row` as selected.
bool reviewTileSelected(QListView& tiles, int row) {
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&tiles);
  QAccessibleInterface* cell = grid != nullptr ? grid->child(row) : nullptr;
  return cell != nullptr && cell->state().selected;
}

// The row of the review's tile of the image at `path`; nothing while it is not listed.
std::optional<int> reviewRow(QListView& tiles, const std::filesystem::path& path) {
  for (int row = 0; row < tiles.model()->rowCount(); ++row) {
    if (tiles.model()->index(row, 0).data(ui::TrashReviewCandidateModel::PathRole).toString() ==
        QString::fromStdString(path.string()))
      return row;
  }
  return std::nullopt;
}

void review(Driver& d) {
  const std::vector<std::string> marked = libraryPaths(d, {.deleteCandidates = true});
  if (!d.check(marked.size() == 2, "two images are marked for the Trash")) return;

  d.click(d.control("deleteCandidateReview.toolbarAction"));
  QPointer<QWidget> sheet = d.control("deleteCandidateReview");
  auto* tiles = d.control<QListView>("deleteCandidateReview.candidateGrid", {.within = sheet});
  if (sheet == nullptr || tiles == nullptr) return;
  d.waitUntil([&] { return tiles->model()->rowCount() == 2; }, "the two candidates in the review");
  noLoneLastLine(d, "deleteCandidateReview.action.trashSelected.disabledReason");
  d.step("sheet");

  // A click selects the first tile; Right and Return select the second from the keyboard; each
  // tile tells assistive technology whether it is selected.
  const auto tileSelected = [&](int row) { return reviewTileSelected(*tiles, row); };
  d.click(tiles->viewport(), Qt::NoModifier, tiles->visualRect(tiles->model()->index(0, 0)).center());
  d.check(tileSelected(0), "a clicked tile reads as selected");
  d.check(!tileSelected(1), "the other does not");
  d.press(Qt::Key_Right);
  d.press(Qt::Key_Return);
  d.check(tileSelected(1), "Return selects the focused tile");
  d.press(Qt::Key_Return);
  d.check(!tileSelected(1), "Return again unselects it");
  d.press(Qt::Key_Enter);
  d.check(tileSelected(1), "and Enter selects it again");
  d.step("selected");

  d.click(d.control("deleteCandidateReview.action.trashSelected", {.within = sheet}));
  QWidget* confirmation = d.control("deleteCandidateReview.confirmation");
  // Wide enough for the window manager to show its title whole, bold, beside three buttons.
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  if (confirmation != nullptr) {
    const int needed = QFontMetrics(titleFont).horizontalAdvance(confirmation->windowTitle()) + 3 * 32;
    d.check(confirmation->width() >= needed, "the confirmation is " + std::to_string(confirmation->width()) +
                                                 " px wide, its title needs " + std::to_string(needed));
  }
  d.step("confirmation");
  d.click(d.control("deleteCandidateReview.confirmation.destructiveAction", {.within = confirmation}));

  const std::filesystem::path trash = d.app().trashFiles();
  d.waitUntil(
      [&] {
        return std::all_of(marked.begin(), marked.end(), [&](const std::string& path) {
          return !std::filesystem::exists(path) &&
                 std::filesystem::exists(trash / std::filesystem::path(path).filename());
        });
      },
      "both files to be in the home's Trash (" + trash.string() + ")");
  // The sheet reports the move; once it has ended (not before) Escape closes the sheet.
  d.control("deleteCandidateReview.summary.headline", {.within = sheet});
  d.waitUntil([&] { return !d.app().store().trash().isTrashingDeleteCandidates(); },
              "the move to the Trash to end");
  // Nothing is left to move: each button says why under it, whole (in Japanese on two lines, also
  // under the wider button).
  for (const char* reason : {"deleteCandidateReview.action.trashSelected.disabledReason",
                             "deleteCandidateReview.action.trashLoaded.disabledReason"}) {
    d.control(reason, {.within = sheet});
  }
  d.step("trashed");
  if (sheet != nullptr && sheet->isVisible()) d.press(Qt::Key_Escape);
  d.waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, "the review sheet to close");
  countsMatch(d, "after the move to the Trash");
}

// Runs the window's events until a timer of Qt's started now, `interval` ms long, has had its turn:
// Qt lets such a timer run up to a twentieth late, and a timer of our own due later than that fires
// in the same turn as Qt's or after it, however loaded the machine is.
void letQtTimerRun(Driver& d, int interval, const std::string& what) {
  QTimer after;
  after.setTimerType(Qt::PreciseTimer);
  after.setSingleShot(true);
  bool passed = false;
  QObject::connect(&after, &QTimer::timeout, [&passed] { passed = true; });
  after.start(interval * 11 / 10 + 1);
  d.waitUntil([&] { return passed; }, what);
}

// The item view's delayed scroll of a tile just pressed: Qt starts it at the press, a double-click
// interval and 100 ms long.
void letDelayedScrollRun(Driver& d) {
  letQtTimerRun(d, QApplication::doubleClickInterval() + 100,
                "the item view's delayed scroll to have had its turn");
}

// The item view's scroll while a button is held near its edge: Qt starts it at a move of the pointer,
// and scrolls every 50 ms; three of its turns.
void letHeldScrollRun(Driver& d) {
  letQtTimerRun(d, 3 * 50, "the item view's scroll under a held button to have had its turns");
}

// The review's grid, its selection cleared and scrolled to show a row cut at its top and one at its
// bottom: a click, a Ctrl-click and a Shift-click on them select exactly those two images, and none
// moves the tiles, at once or once the item view's delayed scroll would have run (the outcome above
// the footer takes each selection in without a change of its height).
void clickTilesAtTheEdges(Driver& d, QListView& tiles) {
  d.click(d.control("deleteCandidateReview.clearSelection", {.within = tiles.window()}));
  QScrollBar* bar = tiles.verticalScrollBar();
  for (int turn = 0; turn < 40 && bar->value() < bar->maximum(); ++turn) d.wheel(&tiles, QPoint(0, -120));
  // Back from the end by a little at a time, until the last row is cut at the bottom.
  const int height = tiles.viewport()->height();
  const int x = tiles.visualRect(tiles.model()->index(0, 0)).center().x();
  const auto bottomRect = [&] { return tiles.visualRect(tiles.indexAt(QPoint(x, height - 3))); };
  for (int turn = 0; turn < 40 && bar->value() > 0 && bottomRect().bottom() < height; ++turn)
    d.wheel(&tiles, QPoint(0, 4));
  const QModelIndex top = tiles.indexAt(QPoint(x, 2));
  const QModelIndex bottom = tiles.indexAt(QPoint(x, height - 3));
  const QRect topRect = tiles.visualRect(top);
  if (!d.check(top.isValid() && bottom.isValid() && topRect.top() < 0 && bottomRect().bottom() >= height,
               "the review's grid shows a tile cut at its top and one cut at its bottom"))
    return;
  const int scrolled = bar->value();
  const auto pathOf = [](const QModelIndex& index) {
    return index.data(ui::TrashReviewCandidateModel::PathRole).toString().toStdString();
  };
  const PathSet meant{pathOf(top), pathOf(bottom)};
  const QPoint onTop(x, topRect.bottom() / 2);
  const QPoint onBottom(x, (bottomRect().top() + height) / 2);
  // The bottom tile toggled three times: selected in the end.
  for (const auto& [at, modifiers] : {std::pair{onTop, Qt::KeyboardModifiers(Qt::NoModifier)},
                                      {onBottom, Qt::ControlModifier},
                                      {onBottom, Qt::ShiftModifier},
                                      {onBottom, Qt::NoModifier}}) {
    d.click(tiles.viewport(), modifiers, at);
    const int atOnce = bar->value();
    letDelayedScrollRun(d);
    d.check(atOnce == scrolled && bar->value() == scrolled,
            "a click on a tile leaves the grid where it was (it moved from " + std::to_string(scrolled) +
                " to " + std::to_string(atOnce) + " at once, to " + std::to_string(bar->value()) + " later)");
  }
  d.check(d.app().store().trash().trashReviewBrowser().selectedPaths() == meant,
          "exactly the two clicked images are selected");
  d.step("edgeTilesSelected");

  // A hand is never quite still: a press on a tile near each edge of the grid, moved a pixel at a
  // time towards the edge while held (three in all), then let go. The grid stays where it was while
  // the button is held, and after.
  QWindow* window = tiles.window()->windowHandle();
  for (const bool top : {true, false}) {
    // Within the item view's 16 px margin at the edge, and still inside the grid after the moves.
    const QPoint at(x, top ? 8 : height - 9);
    const QPoint pressed = tiles.viewport()->mapTo(tiles.window(), at);
    const QPoint towardsEdge(0, top ? -1 : 1);
    QTest::mousePress(window, Qt::LeftButton, {}, pressed);
    for (int pixel = 1; pixel <= 3; ++pixel) QTest::mouseMove(window, pressed + pixel * towardsEdge);
    letHeldScrollRun(d);
    const int held = bar->value();
    QTest::mouseRelease(window, Qt::LeftButton, {}, pressed + 3 * towardsEdge);
    letDelayedScrollRun(d);
    d.check(held == scrolled && bar->value() == scrolled,
            std::string("a press on the tile at the ") + (top ? "top" : "bottom") +
                " moved while held leaves the grid where it was (it moved from " + std::to_string(scrolled) +
                " to " + std::to_string(held) + " while held, to " + std::to_string(bar->value()) +
                " later)");
  }
  d.step("edgeTilesPressedAndMoved");

  // The keys scroll to the tile they move to: the last, then the first.
  for (const auto& [key, row] :
       {std::pair{Qt::Key_End, tiles.model()->rowCount() - 1}, std::pair{Qt::Key_Home, 0}}) {
    d.press(key);
    const QModelIndex current = tiles.currentIndex();
    d.check(current.row() == row && tiles.viewport()->rect().contains(tiles.visualRect(current)),
            "the key " + QKeySequence(key).toString().toStdString() + " shows the tile it moves to whole");
  }
}

// A move the Trash cannot take says why: with a file where the home's Trash goes (which refuses root
// too), the failure's line and its recovery row tell the kind in the window's language, then the
// system's reason and its name. With the Trash back, Retry moves it.
void trashRefused(Driver& d) {
  namespace fs = std::filesystem;
  ResultsGridListView* view = grid(d);
  if (view == nullptr) return;
  const std::optional<int> row = tileRow(*view, "portrait-07.png");
  if (!d.check(row.has_value(), "a tile for portrait-07.png")) return;
  const fs::path path = pathAt(*view, *row);
  // Marked with the other portraits but the favourite, enough tiles for the review to scroll:
  // chosen with Ctrl and marked from the context menu (the window has no keyboard focus once the
  // review sheet closed).
  const std::vector<std::string> favorites = libraryPaths(d, {.onlyFavorites = true});
  const std::string favorite = favorites.empty() ? std::string() : favorites.front();
  clickTile(d, *view, *row);
  for (int other = 0; other < view->gridModel().rowCount(); ++other) {
    const std::string otherPath = pathAt(*view, other);
    const std::string fileName = fs::path(otherPath).filename().string();
    if (other != *row && otherPath != favorite && fileName.starts_with("portrait-"))
      clickTile(d, *view, other, Qt::ControlModifier);
  }
  const int marking = static_cast<int>(selectedCount(d));
  // Several images have no Show in Folder: marking is the menu's second entry.
  scrollToTile(d, *view, *row);
  d.clickMenuEntry(view->viewport(), 1, view->tileRect(*row).center().toPoint(), Qt::RightButton);
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) == marking; },
              "the menu to mark them");
  const fs::path trash = d.app().trashFiles().parent_path();
  fs::rename(trash, trash.string() + ".kept");
  std::ofstream(trash) << "not a folder";

  d.click(d.control("deleteCandidateReview.toolbarAction"));
  QPointer<QWidget> sheet = d.control("deleteCandidateReview");
  auto* tiles = d.control<QListView>("deleteCandidateReview.candidateGrid", {.within = sheet});
  d.waitUntil([&] { return tiles != nullptr && tiles->model()->rowCount() == marking; },
              "the candidates in the review");
  const auto moveAll = [&](const char* name) {  // once no scan holds the button back
    QWidget* button = d.control(name, {.within = sheet});
    d.waitUntil([&] { return button == nullptr || button->isEnabled(); }, std::string(name) + " enabled");
    d.click(button);
    d.click(d.control("deleteCandidateReview.confirmation.destructiveAction",
                      {.within = d.control("deleteCandidateReview.confirmation")}));
    d.waitUntil([&] { return !d.app().store().trash().isTrashingDeleteCandidates(); }, "the move to end");
  };
  moveAll("deleteCandidateReview.action.trashLoaded");
  std::string reason = ui::AppLocalization::live().lookup("error.trash.unavailable");
  reason.resize(reason.size() - (reason.ends_with("。") ? 3 : 1));  // its closing full stop
  reason += ": " + std::string(std::strerror(ENOTDIR)) + " (ENOTDIR)";
  auto* line = d.control<QLabel>("deleteCandidateReview.summary.failure.0", {.fit = TextFit::mayElide});
  d.check(fs::exists(path) && line && line->accessibleName().toStdString().starts_with("portrait-") &&
              line->accessibleName().toStdString().ends_with(".png: " + reason),
          "the files stay and a line says why: " + (line ? line->accessibleName().toStdString() : ""));
  d.step("refused");
  if (tiles != nullptr) clickTilesAtTheEdges(d, *tiles);

  d.click(d.control("deleteCandidateReview.recovery.details", {.within = sheet}));
  auto* failures = d.control<QListView>("deleteCandidateReview.recovery.failures");
  const QModelIndex failure = failures ? failures->model()->index(0, 0) : QModelIndex();
  const QString message = failure.data(ui::TrashFailureRecoveryListModel::MessageRole).toString();
  d.check(failures && failures->viewport()->rect().contains(failures->visualRect(failure)) &&
              message.toStdString() == reason,
          "the recovery sheet shows the row whole, saying why: " + message.toStdString());
  d.step("recoveryRow");
  d.press(Qt::Key_Escape);

  fs::remove(trash);
  fs::rename(trash.string() + ".kept", trash);
  moveAll("deleteCandidateReview.recovery.retryFailed");
  d.check(fs::exists(trash / "files" / path.filename()), "Retry moves the portrait to the Trash");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, "the review sheet to close");
  countsMatch(d, "after the retry");
}

void slideshow(Driver& d) {
  d.click(d.control("results.slideshow"));
  QPointer<QWidget> window = d.control(name(ui::accessibility_id::kSlideshowWindow));
  auto* position = d.control<QLabel>(name(ui::accessibility_id::kSlideshowPosition));
  if (window == nullptr || position == nullptr) return;
  // Behind it, the header's sort menu and slideshow button, now saying stop, keep their spacing.
  if (QWidget* sort = d.shown("results.sort"), *stop = d.shown("results.slideshow"); sort && stop) {
    const int gap =
        stop->mapTo(stop->window(), QPoint()).x() - sort->mapTo(sort->window(), QPoint()).x() - sort->width();
    d.check(gap >= 8, "the sort menu and the slideshow button are " + std::to_string(gap) + " px apart");
  }
  d.step("open");
  const QString before = position->text();
  d.press(Qt::Key_Right);
  d.waitUntil([&] { return position->text() != before; }, "Right to show the next image");
  d.press(Qt::Key_Space);
  d.press(Qt::Key_Up);
  d.control(name(ui::accessibility_id::kSlideshowControls));
  d.step("keys");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return window == nullptr || !window->isVisible(); }, "Escape to close the slideshow");
  d.check(!d.app().store().presentation().isSlideshowPresented(), "the store knows the slideshow closed");
}

void relaunch(Driver& d) {
  // Things a person leaves behind: the inspector closed, a saved tag, a favourite, the folder.
  QWidget* inspectorToggle = d.control("imageDetailPanel");
  d.click(inspectorToggle);
  d.waitUntil([&] { return d.shown("detail.panel") == nullptr; }, "the inspector to close");
  const int rows = gridRows(d);
  const QSize size = d.app().window().size();
  d.step("beforeQuit");

  // Ctrl+Q quits from under a sheet as the menu's Quit does: the window closes, keeping its state.
  d.click(d.control("results.shortcutHelp"));
  QPointer<QWidget> sheet = d.control("shortcutHelp");
  d.step("sheetBeforeQuit");
  bool closed = false;
  const QMetaObject::Connection closing =
      QObject::connect(&d.app().window(), &app::MainWindow::closed, [&closed] { closed = true; });
  d.press(Qt::Key_Q, Qt::ControlModifier);
  QObject::disconnect(closing);
  d.check(sheet != nullptr && closed && !d.app().window().isVisible(),
          "Ctrl+Q under the shortcut help closes the window as Quit does");
  d.check(d.app().quit(), "quitting leaves no library work running");
  // Until the folder list is read the window does not yet know it holds a folder: it never greets
  // the person as on a first launch meanwhile.
  bool welcomed = false;
  d.app().start(std::nullopt);
  const bool ended = d.app().waitForLaunch([&] {
    welcomed =
        welcomed || d.shown(name(id::kSidebarLibraryAddFolder)) || d.shown("results.empty.chooseFolder");
  });
  if (!d.check(ended, "the second launch ends")) return;
  d.check(!welcomed, "the relaunch shows no first-run welcome before its folder list is read");
  d.waitUntil([&] { return gridRows(d) == rows; },
              "the same " + std::to_string(rows) + " images after the relaunch");
  countsMatch(d, "after the relaunch");
  d.check(d.shown("detail.panel") == nullptr, "the inspector stays closed");
  d.control(QString::fromStdString(id::savedFilterTagIdentifier("cat ears")), {.fit = TextFit::mayElide});
  d.check(libraryCount(d, {.onlyFavorites = true}) == 1, "the favourite stays");
  d.check(d.app().window().size() == size, "the window opens at the size it was left at");
  d.step("relaunched");
  // The window still works: the inspector opens again.
  d.click(d.control("imageDetailPanel"));
  d.control("detail.panel");

  // Help > Acknowledgments opens inside the screen; Escape closes it.
  QMenuBar* bar = d.app().window().menuBar();
  d.clickMenuEntry(bar, 1, bar->actionGeometry(bar->findChild<QMenu*>("menu.help")->menuAction()).center());
  QWidget* acknowledgments = d.control("acknowledgments");
  if (acknowledgments == nullptr) return;
  d.check(acknowledgments->screen()->availableGeometry().contains(acknowledgments->frameGeometry()),
          "the acknowledgments window opens inside the screen's available area");
  d.step("acknowledgments");
  d.press(Qt::Key_Escape);
  d.check(!acknowledgments->isVisible(), "Escape closes the acknowledgments window");
}

// Folders renamed under the open window: the focused image's subfolder, then the registered folder
// and back. The focus stays on its image, the folder's row follows each name, and a picture saved
// into the folder afterwards shows up.
void folderRenamed(Driver& d) {
  namespace fs = std::filesystem;
  ResultsGridListView* view = grid(d);
  fs::path folder = d.app().pictures().folder;
  // Two new pictures saved in the same instant, kept.png in a subfolder and its peer beside it.
  fs::create_directory(folder / "sub");
  for (const fs::path& picture : {folder / "sub" / "kept.png", folder / "peer.png"}) {
    fs::copy_file(folder / "landscape-01.png", picture);
    std::ofstream(picture, std::ios::app) << picture.string();  // content of its own
    fs::last_write_time(picture, fs::last_write_time(folder / "landscape-01.png") + std::chrono::hours(1));
    d.waitUntil([&] { return view != nullptr && tileRow(*view, picture.filename().string()); },
                picture.filename().string() + " to show up");
  }
  if (!view || !tileRow(*view, "kept.png")) return;
  clickTile(d, *view, *tileRow(*view, "kept.png"));
  fs::rename(folder / "sub", folder / "sub renamed");
  d.waitUntil([&] { return primaryPath(d) == (folder / "sub renamed" / "kept.png").string(); },
              "the focus to stay on kept.png in its renamed folder");
  for (const std::string newName : {"Lorvex renamed", "Lorvex"}) {
    fs::rename(folder, folder.parent_path() / newName);
    folder = folder.parent_path() / newName;
    const QString folderRow = QString::fromStdString(id::registeredFolderActionsIdentifier(folder.string()));
    d.waitUntil([&] { return d.shown(folderRow) != nullptr && d.unseen(d.shown(folderRow)).empty(); },
                "the folder's row under the name " + newName);
    d.control(folderRow);
    const std::string saved = "saved in " + newName + ".png";
    fs::copy_file(folder / "landscape-01.png", folder / saved);
    d.waitUntil([&] { return tileRow(*view, saved).has_value(); }, saved + " to show up");
    d.check(primaryPath(d) == (folder / "sub renamed" / "kept.png").string(), "the focus stays on kept.png");
    d.step(newName == "Lorvex" ? "renamedBack" : "renamed");
  }

  // An image with a newer copy, focused beside peer.png: renamed or deleted, the focus skips the copy.
  const fs::path twin = folder / "twin.png";
  const fs::path renamed = folder / "twin renamed.png";
  const std::string peer = (folder / "peer.png").string();
  fs::copy_file(folder / "landscape-01.png", twin);
  std::ofstream(twin, std::ios::app) << "twin";
  fs::copy_file(twin, folder / "twin copy.png");
  fs::last_write_time(folder / "twin copy.png", fs::last_write_time(twin) + std::chrono::hours(2));
  d.waitUntil([&] { return tileRow(*view, "twin.png") && tileRow(*view, "twin copy.png"); },
              "twin.png and its copy to show up");
  clickTile(d, *view, tileRow(*view, "peer.png").value_or(0));
  clickTile(d, *view, tileRow(*view, "twin.png").value_or(0), Qt::ControlModifier);
  fs::rename(twin, renamed);
  d.waitUntil([&] { return primaryPath(d) == renamed.string(); }, "the focus to follow twin.png");
  d.check(selectedCount(d) == 2, "peer.png stays selected beside it");
  // The focus on peer.png, the renamed image selected beside it and renamed again, and back: it
  // stays selected under each name.
  clickTile(d, *view, tileRow(*view, "twin renamed.png").value_or(0));
  clickTile(d, *view, tileRow(*view, "peer.png").value_or(0), Qt::ControlModifier);
  const fs::path moved = folder / "twin moved.png";
  for (const auto& [from, to] : {std::pair{renamed, moved}, std::pair{moved, renamed}}) {
    fs::rename(from, to);
    const auto selected = [&] { return selectedPaths(d); };
    d.waitUntil([&] { return selected().contains(to.string()); },
                "the image renamed " + to.filename().string() + " to stay selected beside the focus");
    d.check(primaryPath(d) == peer && selectedCount(d) == 2, "the focus stays on peer.png beside it");
  }
  clickTile(d, *view, tileRow(*view, "peer.png").value_or(0));
  clickTile(d, *view, tileRow(*view, "twin renamed.png").value_or(0), Qt::ControlModifier);
  fs::remove(renamed);
  d.waitUntil([&] { return !tileRow(*view, "twin renamed.png"); }, "the deleted image to go");
  d.check(primaryPath(d) == peer && selectedCount(d) == 1, "the focus goes to peer.png, not to the copy");

  // kept.png marked with Delete, then its folder renamed: Ctrl+Z takes the mark back where the image now is.
  // Once more, with the image deleted after the rename: the window says the undo could not find it. The
  // present delete candidates of kept.png's folders.
  const auto candidates = [&] {
    ImageSearchQuery query;
    query.deleteCandidate = true;
    query.rootPaths = {folder.string()};
    query.limit = 100'000;
    std::set<std::string> paths;
    for (const ImageRecord& record : d.app().store().context().service()->searchImages(query, {})) {
      if (record.file.path.find("/sub ") != std::string::npos) paths.insert(record.file.path);
    }
    return paths;
  };
  fs::path sub = folder / "sub renamed";
  for (const bool deleted : {false, true}) {
    clickTile(d, *view, tileRow(*view, "kept.png").value_or(0));
    d.press(Qt::Key_Delete);
    d.waitUntil([&] { return candidates() == std::set{(sub / "kept.png").string()}; },
                "Delete to mark kept.png");
    const fs::path renamedSub = folder / (deleted ? "sub renamed" : "sub marked");
    fs::rename(sub, renamedSub);
    sub = renamedSub;
    const fs::path kept = sub / "kept.png";
    d.waitUntil([&] { return candidates() == std::set{kept.string()}; },
                "the mark to follow kept.png into " + sub.filename().string());
    if (deleted) {
      fs::remove(kept);
      d.waitUntil([&] { return candidates().empty(); }, "the deleted kept.png to go");
    }
    // Once the window has caught up with the scan: an undo is not offered while a page of results
    // loads, and a refresh that succeeds clears the error line.
    d.waitUntil([&] { return isStoreSettled(d.app().store()); }, "the window to catch up with the scan");
    d.press(Qt::Key_Z, Qt::ControlModifier);
    if (!deleted) {
      d.waitUntil([&] { return candidates().empty() && tileRow(*view, "kept.png").has_value(); },
                  "Ctrl+Z to take the mark back at kept.png's new place");
      d.check(!d.shown("sidebar.error"), "the undo reports no error");
      d.step("undoneAfterRename");
    } else {
      d.waitUntil(
          [&] {
            auto* error = qobject_cast<ui::SelectableWrappedText*>(d.shown("sidebar.error"));
            return error != nullptr && error->text().contains("kept.png");
          },
          "the window to say the undo could not find the deleted kept.png");
      d.step("undoOfDeletedImage");
    }
  }
}

// The Trash review open while the folder of its images is renamed from outside: once the library
// has found them at their new place, the review lists them there, and the move takes every one of
// them to the Trash from there.
void reviewFollowsRename(Driver& d) {
  namespace fs = std::filesystem;
  ResultsGridListView* view = grid(d);
  const fs::path folder = d.app().pictures().folder;
  const fs::path sub = folder / "to review";
  const fs::path renamed = folder / "reviewed";
  fs::create_directory(sub);
  std::set<std::string> atNewPlace;
  for (const std::string name : {"review-a.png", "review-b.png", "review-c.png"}) {
    fs::copy_file(folder / "landscape-01.png", sub / name);
    std::ofstream(sub / name, std::ios::app) << name;  // content of its own
    atNewPlace.insert((renamed / name).string());
    d.waitUntil([&] { return view != nullptr && tileRow(*view, name); }, name + " to show up");
  }
  if (view == nullptr) return;
  clickTile(d, *view, tileRow(*view, "review-a.png").value_or(0));
  for (const std::string name : {"review-b.png", "review-c.png"})
    clickTile(d, *view, tileRow(*view, name).value_or(0), Qt::ControlModifier);
  d.press(Qt::Key_Delete);
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) == 3; }, "Delete to mark the three");

  d.click(d.control("deleteCandidateReview.toolbarAction"));
  QPointer<QWidget> sheet = d.control("deleteCandidateReview");
  auto* tiles = d.control<QListView>("deleteCandidateReview.candidateGrid", {.within = sheet});
  if (tiles == nullptr) return;
  d.waitUntil([&] { return tiles->model()->rowCount() == 3; }, "the three candidates in the review");
  fs::rename(sub, renamed);
  d.waitUntil(
      [&] {
        const std::vector<std::string> marked = libraryPaths(d, {.deleteCandidates = true});
        return std::set(marked.begin(), marked.end()) == atNewPlace && isStoreSettled(d.app().store());
      },
      "the library to find the marked images in the renamed folder");
  std::set<std::string> listed;
  for (int row = 0; row < tiles->model()->rowCount(); ++row)
    listed.insert(
        tiles->model()->index(row, 0).data(ui::TrashReviewCandidateModel::PathRole).toString().toStdString());
  d.check(listed == atNewPlace, "the review lists the images in the renamed folder");
  d.step("followed");

  QWidget* button = d.control("deleteCandidateReview.action.trashLoaded", {.within = sheet});
  d.waitUntil([&] { return button != nullptr && button->isEnabled(); }, "Move All Loaded to Trash enabled");
  d.click(button);
  d.click(d.control("deleteCandidateReview.confirmation.destructiveAction",
                    {.within = d.control("deleteCandidateReview.confirmation")}));
  d.waitUntil([&] { return !d.app().store().trash().isTrashingDeleteCandidates(); }, "the move to end");
  const fs::path trash = d.app().trashFiles();
  d.check(std::all_of(atNewPlace.begin(), atNewPlace.end(),
                      [&](const std::string& path) {
                        return !fs::exists(path) && fs::exists(trash / fs::path(path).filename());
                      }),
          "every image is moved to the Trash from the renamed folder");
  d.check(d.shown("deleteCandidateReview.summary.failure.0", sheet) == nullptr, "no move failed");
  d.step("moved");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, "the review sheet to close");
  countsMatch(d, "after the move from the renamed folder");
}

// A marked image that another program edits: the review lists it as changed since it was marked,
// says so whole on its tile, and never ticks it.
void changedSinceMarked(Driver& d) {
  namespace fs = std::filesystem;
  ResultsGridListView* view = grid(d);
  const fs::path folder = d.app().pictures().folder;
  const fs::path edited = folder / "edited-a.png";
  const fs::path kept = folder / "edited-b.png";
  for (const fs::path& path : {edited, kept}) {
    fs::copy_file(folder / "landscape-01.png", path);
    std::ofstream(path, std::ios::app) << path.filename().string();  // content of its own
    d.waitUntil([&] { return view != nullptr && tileRow(*view, path.filename().string()); },
                path.filename().string() + " to show up");
  }
  if (view == nullptr) return;
  clickTile(d, *view, tileRow(*view, "edited-a.png").value_or(0));
  clickTile(d, *view, tileRow(*view, "edited-b.png").value_or(0), Qt::ControlModifier);
  d.press(Qt::Key_Delete);
  d.waitUntil([&] { return libraryCount(d, {.deleteCandidates = true}) == 2; }, "Delete to mark the two");

  // The marked image is edited by another program; the library reads it again.
  std::ofstream(edited, std::ios::app) << " and edited since";
  const auto editedSize = static_cast<std::int64_t>(fs::file_size(edited));
  d.waitUntil(
      [&] {
        const std::vector<ImageRecord> marked = libraryRecords(d, {.deleteCandidates = true});
        return std::any_of(marked.begin(), marked.end(),
                           [&](const ImageRecord& record) {
                             return record.file.path == edited.string() && record.file.fileSize == editedSize;
                           }) &&
               isStoreSettled(d.app().store());
      },
      "the library to read the edited image again, still marked");

  // The review lists it as changed since it was marked, whole, and never ticks it.
  d.click(d.control("deleteCandidateReview.toolbarAction"));
  QPointer<QWidget> sheet = d.control("deleteCandidateReview");
  auto* tiles = d.control<QListView>("deleteCandidateReview.candidateGrid", {.within = sheet});
  if (tiles == nullptr) return;
  d.waitUntil([&] { return tiles->model()->rowCount() == 2; }, "the two candidates in the review");
  const std::optional<int> editedRow = reviewRow(*tiles, edited);
  if (!d.check(editedRow.has_value(), "the edited image is listed")) return;
  const QModelIndex tile = tiles->model()->index(*editedRow, 0);
  const QString changedText = tile.data(ui::TrashReviewCandidateModel::ChangedSinceMarkedTextRole).toString();
  const QString expectedText = ui::qtText(
      ui::AppLocalization::live().lookup(ui::AppLocalizationKey::deleteCandidateReviewChangedSinceMarked));
  d.check(changedText == expectedText,
          "the edited image's tile says it changed since it was marked (it says \"" +
              changedText.toStdString() + "\")");
  const auto* delegate = qobject_cast<ui::TrashReviewTileDelegate*>(tiles->itemDelegate());
  if (delegate != nullptr) {
    const double width = delegate->tileWidth() - 2 * ui::trash_review_tile_metrics::kPadding;
    const QRectF laidOut = QFontMetricsF(ui::roleFont(ui::FontRole::caption))
                               .boundingRect(QRectF(0, 0, width, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap,
                                             ui::withPhraseJoiners(changedText));
    d.check(laidOut.width() <= width && laidOut.height() <= ui::TrashReviewTileDelegate::pathAreaHeight(),
            "the tile's text fits its two lines");
  }
  d.check(tiles->viewport()->rect().contains(tiles->visualRect(tile)),
          "the edited image's tile is on screen");
  const auto tileSelected = [&](int row) { return reviewTileSelected(*tiles, row); };
  d.click(tiles->viewport(), Qt::NoModifier, tiles->visualRect(tile).center());
  d.check(!tileSelected(*editedRow), "a click does not tick the edited image");
  d.click(d.control("deleteCandidateReview.selectLoaded", {.within = sheet}));
  d.check(!tileSelected(*editedRow) && tileSelected(1 - *editedRow),
          "Select All Loaded ticks the other image alone");
  d.step("changedShown");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, "the review sheet to close");
  countsMatch(d, "after the review of the edited image");
}

// The colour at the middle of the square image area that tops a tile of `rect` (grid or review).
QColor tileImageColor(QListView& view, const QRect& rect) {
  const QPoint at(rect.center().x(), rect.top() + rect.width() / 2);
  if (!view.viewport()->rect().contains(at)) return {};
  return view.viewport()->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

// A square picture of one colour, 64 pixels wide, written to `path`.
void writeSolidPicture(const std::filesystem::path& path, const QColor& color) {
  const std::string bytes = testing::solidColorPNG(
      64,
      {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
       static_cast<std::uint8_t>(color.blue())},
      1024);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whether `shown` is nearer to `own` than to `other`, and near it.
bool showsColor(const QColor& shown, const QColor& own, const QColor& other) {
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  return shown.isValid() && distance(shown, own) < 90 && distance(shown, own) < distance(shown, other);
}

// Two pictures alike in size and time (one a padded copy of the other's size, both touched to one
// time) that swap names, while Lorvex runs and while it is closed: every tile and the inspector
// show each file's own picture; in the review, moving one to the Trash leaves the other's picture.
void swappedPictures(Driver& d) {
  namespace fs = std::filesystem;
  ResultsGridListView* view = grid(d);
  const fs::path folder = d.app().pictures().folder;
  const fs::path first = folder / "swap-a.png";
  const fs::path second = folder / "swap-b.png";
  const QColor red(220, 40, 40);
  const QColor blue(40, 60, 220);
  std::map<fs::path, QColor> colorOf{{first, red}, {second, blue}};
  for (const auto& [path, color] : colorOf) writeSolidPicture(path, color);
  fs::last_write_time(second, fs::last_write_time(first));
  const auto record = [&](const fs::path& path) -> std::optional<ImageRecord> {
    for (ImageRecord& found : libraryRecords(d, {}))
      if (found.file.path == path.string()) return std::move(found);
    return std::nullopt;
  };
  // Both have thumbnails, swap-a.png holds `content` (any when none), and the window caught up.
  const auto holds = [&](const std::optional<std::string>& content) {
    const std::optional<ImageRecord> a = record(first);
    const std::optional<ImageRecord> b = record(second);
    return a && b && a->thumbnailPath && b->thumbnailPath && (!content || a->contentSHA256 == content) &&
           isStoreSettled(d.app().store());
  };
  d.waitUntil([&] { return holds(std::nullopt); }, "both pictures indexed with their thumbnails");
  const std::optional<std::string> redBytes = record(first) ? record(first)->contentSHA256 : std::nullopt;
  const std::optional<std::string> blueBytes = record(second) ? record(second)->contentSHA256 : std::nullopt;
  if (view == nullptr || !redBytes || !blueBytes) return;
  const auto tilesShowTheirOwn = [&](const std::string& when) {
    for (const auto& [path, color] : colorOf) {
      const QColor other = color == red ? blue : red;
      d.waitUntil(
          [&] {
            const std::optional<int> row = tileRow(*view, path.filename().string());
            if (!row) return false;
            scrollToTile(d, *view, *row);
            return showsColor(tileImageColor(*view, view->tileRect(*row).toAlignedRect()), color, other);
          },
          when + ": the tile of " + path.filename().string() + " shows its own picture");
    }
  };
  const auto swap = [&] {
    const fs::path aside = folder.parent_path() / "swap-aside.png";
    fs::rename(first, aside);
    fs::rename(second, first);
    fs::rename(aside, second);
    std::swap(colorOf[first], colorOf[second]);
  };
  // The inspector shows the focused image whole.
  const auto inspectorShows = [&](const QColor& own, const QColor& other, const std::string& when) {
    clickTile(d, *view, tileRow(*view, first.filename().string()).value_or(0));
    d.waitUntil(
        [&] {
          QWidget* preview = d.shown("detail.preview");
          if (preview == nullptr) return false;
          const QImage shot = preview->grab().toImage();
          return showsColor(shot.pixelColor(shot.width() / 2, shot.height() / 2), own, other);
        },
        when + ": the inspector shows swap-a.png's own picture");
  };
  tilesShowTheirOwn("before the swap");
  inspectorShows(red, blue, "before the swap");

  // Swapped while Lorvex runs: the library follows the bytes, and so do the pictures.
  swap();
  d.waitUntil([&] { return holds(blueBytes); }, "the library to follow the swap");
  tilesShowTheirOwn("swapped while running");
  inspectorShows(blue, red, "swapped while running");
  d.step("swappedWhileRunning");

  // Swapped back while Lorvex is closed.
  if (!d.check(d.app().quit(), "quitting leaves no library work running")) return;
  swap();
  if (!d.check(d.app().launch(std::nullopt), "the launch after the swap ends")) return;
  view = grid(d);
  if (view == nullptr) return;
  d.waitUntil([&] { return holds(redBytes); }, "the library to follow the swap");
  tilesShowTheirOwn("swapped while closed");
  d.step("swappedWhileClosed");

  // swap-a.png marked and moved to the Trash from the review, which shows its own picture:
  // swap-b.png keeps its picture.
  const auto marked = [&] {
    const std::vector<std::string> paths = libraryPaths(d, {.deleteCandidates = true});
    return std::find(paths.begin(), paths.end(), first.string()) != paths.end();
  };
  clickTile(d, *view, tileRow(*view, first.filename().string()).value_or(0));
  d.press(Qt::Key_Delete);
  d.waitUntil(marked, "Delete to mark swap-a.png");
  d.click(d.control("deleteCandidateReview.toolbarAction"));
  QPointer<QWidget> sheet = d.control("deleteCandidateReview");
  auto* tiles = d.control<QListView>("deleteCandidateReview.candidateGrid", {.within = sheet});
  if (tiles == nullptr) return;
  d.waitUntil(
      [&] {
        const std::optional<int> row = reviewRow(*tiles, first);
        return row && showsColor(tileImageColor(*tiles, tiles->visualRect(tiles->model()->index(*row, 0))),
                                 red, blue);
      },
      "the review to show swap-a.png's own picture");
  const std::optional<int> row = reviewRow(*tiles, first);
  if (!row) return;
  d.click(tiles->viewport(), Qt::NoModifier, tiles->visualRect(tiles->model()->index(*row, 0)).center());
  d.check(reviewTileSelected(*tiles, *row), "swap-a.png's tile is selected");
  d.click(d.control("deleteCandidateReview.action.trashSelected", {.within = sheet}));
  d.click(d.control("deleteCandidateReview.confirmation.destructiveAction",
                    {.within = d.control("deleteCandidateReview.confirmation")}));
  d.waitUntil([&] { return !fs::exists(first) && !d.app().store().trash().isTrashingDeleteCandidates(); },
              "swap-a.png to be moved to the Trash");
  d.press(Qt::Key_Escape);
  d.waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, "the review sheet to close");
  const std::optional<ImageRecord> kept = record(second);
  d.check(kept && kept->thumbnailPath && fs::exists(*kept->thumbnailPath), "swap-b.png's thumbnail stays");
  colorOf.erase(first);
  tilesShowTheirOwn("after the other was moved to the Trash");
  d.step("otherTrashed");
}

// Nine pictures img1.png … img9.png, each of its own colour, all of one size and time, renumbered
// under the running window as a shell renumbers them, the highest first (img9 → img10, img8 → img9,
// img7 → img8), and back, with img8.png picked by a click, in either sort by date. The window's
// searches are held while the scan of the first renumbering reports what it moved, as a machine
// whose searches are slower than its scans holds them: the window then shows the library only as
// the scan left it. Each time the focus, its highlighted tile and the inspector stay with the
// picked picture, never with the picture that took its name, and D, pressed after both, marks it.
void renumberedUnderThePick(Driver& d) {
  namespace fs = std::filesystem;
  ResultsGridListView* view = grid(d);
  auto* sort = d.control<QComboBox>("results.sort");
  if (view == nullptr || sort == nullptr) return;
  const fs::path folder = d.app().pictures().folder / "renumbered";
  fs::create_directories(folder);
  const auto file = [&](int number) { return folder / ("img" + std::to_string(number) + ".png"); };
  const auto colorOfNumber = [](int number) { return QColor::fromHsv(number * 40 % 360, 220, 230); };
  for (int number = 1; number <= 9; ++number) writeSolidPicture(file(number), colorOfNumber(number));
  for (int number = 2; number <= 9; ++number) fs::last_write_time(file(number), fs::last_write_time(file(1)));
  // The content the library holds at each path of the folder (of the pictures with thumbnails
  // only, when asked).
  const auto contents = [&](bool withThumbnails) {
    std::map<fs::path, std::string> held;
    for (const ImageRecord& record : libraryRecords(d, {})) {
      if (fs::path(record.file.path).parent_path() == folder && record.contentSHA256 &&
          (record.thumbnailPath || !withThumbnails))
        held.emplace(record.file.path, *record.contentSHA256);
    }
    return held;
  };
  // The folder's pictures marked for deletion, by content.
  const auto marked = [&] {
    std::vector<std::string> found;
    for (const ImageRecord& record : libraryRecords(d, {.deleteCandidates = true})) {
      if (fs::path(record.file.path).parent_path() == folder)
        found.push_back(record.contentSHA256.value_or(""));
    }
    return found;
  };
  const ImageLibraryStore& store = d.app().store();
  std::map<fs::path, std::string> before;
  d.waitUntil([&] { return (before = contents(true)).size() == 9 && isStoreSettled(store); },
              "the nine pictures indexed with their thumbnails");
  if (before.size() != 9) return;
  std::map<std::string, QColor> colorOf;  // by content
  for (int number = 1; number <= 9; ++number) colorOf[before[file(number)]] = colorOfNumber(number);
  const std::string picked = before[file(8)];
  const QColor& other = colorOf[before[file(7)]];  // the picture that takes img8.png's name
  const auto renumber = [&](bool up) {
    for (int step = 0; step < 3; ++step) {
      const int number = up ? 9 - step : 7 + step;
      fs::rename(file(up ? number : number + 1), file(up ? number + 1 : number));
    }
  };
  // The focus, its tile (highlighted alone, showing the picked picture) and the inspector's
  // picture are on `path`.
  const auto pickFollowed = [&](const fs::path& path, const std::string& when) {
    d.check(primaryPath(d) == path.string(), when + ": the focus follows the picked picture to " +
                                                 path.filename().string() + " (it is on " +
                                                 primaryPath(d).value_or("nothing") + ")");
    const std::optional<int> row = view->gridModel().rowOf(path.string());
    if (row) scrollToTile(d, *view, *row);
    d.check(row && view->gridModel().isSelected(*row) && selectedCount(d) == 1,
            when + ": its tile alone is highlighted");
    d.waitUntil(
        [&] {
          return row && showsColor(tileImageColor(*view, view->tileRect(*row).toAlignedRect()),
                                   colorOf[picked], other);
        },
        when + ": the highlighted tile shows the picked picture", std::chrono::seconds(10));
    d.waitUntil(
        [&] {
          auto* preview = qobject_cast<ui::ImageDetailPreview*>(d.shown("detail.preview"));
          if (preview == nullptr || preview->record() == nullptr ||
              preview->record()->file.path != path.string())
            return false;
          const QImage shot = preview->grab().toImage();
          return showsColor(shot.pixelColor(shot.width() / 2, shot.height() / 2), colorOf[picked], other);
        },
        when + ": the inspector shows the picked picture", std::chrono::seconds(10));
  };
  QThreadPool& searches = d.app().store().context().userInitiatedPool();
  for (const ImageSearchSort order :
       {ImageSearchSort::modificationDateAscending, ImageSearchSort::modificationDateDescending}) {
    const std::string sortName(rawValue(order));
    chooseSort(d, sort->findData(name(rawValue(order))));
    clickTile(d, *view, tileRow(*view, "img8.png").value_or(0));
    if (!d.check(primaryPath(d) == file(8).string(), sortName + ": a click on img8.png focuses it")) return;
    for (const bool up : {true, false}) {
      const fs::path pickedPath = file(up ? 9 : 8);
      const std::string when = sortName + (up ? ", renumbered up" : ", renumbered back");
      const auto lastScan = store.library().lastScanDiagnosticContext();
      const auto gate = std::make_shared<QSemaphore>();
      if (up) {
        for (int thread = 0; thread < searches.maxThreadCount(); ++thread)
          searches.start([gate] { gate->acquire(); });
      }
      renumber(up);
      d.waitUntil(
          [&] {
            const std::map<fs::path, std::string> held = contents(false);
            const auto at = held.find(pickedPath);
            return held.size() == 9 && at != held.end() && at->second == picked &&
                   store.library().lastScanDiagnosticContext() != lastScan;
          },
          when + ": the scan to follow the renumbering", std::chrono::minutes(1));
      if (up) {
        pickFollowed(pickedPath, when + ", before the window searches again");
        gate->release(searches.maxThreadCount());
      }
      d.waitUntil([&] { return isStoreSettled(store); }, when + ": the window to catch up");
      pickFollowed(pickedPath, when);
      d.step(std::string(up ? "renumbered" : "renumberedBack") +
             (order == ImageSearchSort::modificationDateAscending ? "OldestFirst" : "NewestFirst"));
    }
    d.press(Qt::Key_D);
    d.waitUntil([&] { return !marked().empty(); }, sortName + ": D to reach the library",
                std::chrono::seconds(10));
    d.check(marked() == std::vector{picked},
            sortName + ": D marks the picked picture (" + std::to_string(marked().size()) + " marked)");
    d.press(Qt::Key_Z, Qt::ControlModifier);
    d.waitUntil([&] { return marked().empty(); }, sortName + ": Ctrl+Z to take the mark back");
    if (QWidget* banner = d.shown("review.deleteCandidate.feedback")) {
      d.click(d.control("common.close", {.within = banner}));
      d.waitUntil([&] { return d.shown("review.deleteCandidate.feedback") == nullptr; },
                  "the banner to close");
    }
  }

  // Renumbered under the pick while a scan runs: the scan is held (its pool kept busy) once the
  // window's monitoring has started it, so that the library still holds img8.png as the picked
  // picture while the file there is img7's. D then marks nothing, and the window says the image
  // changed since it was shown; once the scan has run, the focus is on the picked picture at
  // img9.png and D marks it.
  const std::string when = "renumbered while a scan runs";
  clickTile(d, *view, tileRow(*view, "img8.png").value_or(0));
  if (!d.check(primaryPath(d) == file(8).string(), when + ": a click on img8.png focuses it")) return;
  QThreadPool& scans = d.app().store().context().utilityPool();
  const auto gate = std::make_shared<QSemaphore>();
  for (int thread = 0; thread < scans.maxThreadCount(); ++thread) scans.start([gate] { gate->acquire(); });
  renumber(true);
  d.waitUntil([&] { return store.library().isLibrarySyncInProgress(); }, when + ": the scan to start");
  const auto errorShown = [&] {
    auto* error = qobject_cast<ui::SelectableWrappedText*>(d.shown("sidebar.error"));
    return error != nullptr && error->text().contains("img8.png");
  };
  d.press(Qt::Key_D);
  d.waitUntil(errorShown, when + ": the window to say that D marked nothing");
  d.check(marked().empty(), when + ": D marks no picture while the scan has not read img8.png (" +
                                std::to_string(marked().size()) + " marked)");
  d.step("dWhileAScanWaits");
  gate->release(scans.maxThreadCount());
  // The library holds the picked picture at `path`, and the window has caught up.
  const auto scanPutsPickedAt = [&](const fs::path& path, const std::string& what) {
    d.waitUntil(
        [&] {
          const std::map<fs::path, std::string> held = contents(false);
          const auto at = held.find(path);
          return at != held.end() && at->second == picked && isStoreSettled(store);
        },
        what, std::chrono::minutes(1));
  };
  scanPutsPickedAt(file(9), when + ": the scan to follow the renumbering");
  pickFollowed(file(9), when);
  d.press(Qt::Key_D);
  d.waitUntil([&] { return !marked().empty(); }, when + ": D to reach the library", std::chrono::seconds(10));
  d.check(marked() == std::vector{picked}, when + ": D marks the picked picture at img9.png");
  d.check(!d.shown("sidebar.error"), when + ": the mark clears the error line");
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.waitUntil([&] { return marked().empty(); }, when + ": Ctrl+Z to take the mark back");
  renumber(false);
  scanPutsPickedAt(file(8), when + ": the scan to follow the renumbering back");
}

// `count` small pictures of content of their own (seeded from `firstSeed`) written into `folder`,
// named `prefix` and a number.
void writeSmallPictures(const std::filesystem::path& folder, const std::string& prefix, int count,
                        std::uint64_t firstSeed) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    testing::PNGImageSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.colorType = testing::PNGColorType::rgb;
    spec.noiseSeed = firstSeed + static_cast<std::uint64_t>(i);
    const std::string bytes = testing::encodePNGImage(spec);
    std::ofstream(folder / (prefix + std::to_string(i) + ".png"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// Newest first, an image past the first page clicked, then 2,000 new pictures arrive in the folder
// at once, newer than every image shown, so that they come in front of it. The window's searches
// are held until the scan has indexed them all, as a machine whose searches are slower than its
// indexing holds them: the refresh then meets more new images than it reads at once. The focus, the
// tile on screen and D stay on the clicked image; and they stay when the new pictures are deleted
// again (the library is left as it was for what follows).
void focusKeptWhileImagesArrive(Driver& d) {
  namespace fs = std::filesystem;
  const int page = ResultsModel::kPageSize;
  const int arriving = 2000;
  ResultsGridListView* view = grid(d);
  auto* sort = d.control<QComboBox>("results.sort");
  if (view == nullptr || sort == nullptr) return;
  const ResultsModel& results = d.app().store().results();
  clickSort(d, sort->findData(name(rawValue(ImageSearchSort::modificationDateDescending))));
  d.waitUntil([&] { return !results.isLoading() && gridRows(d) >= page; }, "the newest images first");
  // The last tiles of the first page bring the second page in.
  for (int turn = 0; turn < 20 && gridRows(d) <= page; ++turn) {
    scrollToTile(d, *view, gridRows(d) - 1);
    d.waitUntil([&] { return !results.isLoadingNextPage(); }, "the next page to load");
  }
  const int row = page + 5;
  if (!d.check(gridRows(d) > row,
               "the grid holds the second page (it holds " + std::to_string(gridRows(d)) + " images)"))
    return;
  clickTile(d, *view, row);
  const std::string clicked = pathAt(*view, row);
  if (!d.check(primaryPath(d) == clicked, "a click on a tile past the first page focuses it")) return;
  const double top = view->tileRect(row).top();
  const std::vector<std::string> markedBefore = libraryPaths(d, {.deleteCandidates = true});
  const int before = libraryCount(d, {});

  const fs::path staging = d.app().home() / "arriving";
  writeSmallPictures(staging, "arrived-", arriving, 100'000);
  QThreadPool& pool = d.app().store().context().userInitiatedPool();
  const auto gate = std::make_shared<QSemaphore>();
  for (int thread = 0; thread < pool.maxThreadCount(); ++thread) pool.start([gate] { gate->acquire(); });
  // One move brings them all into the folder: one change, one scan.
  fs::rename(staging, d.app().pictures().folder / "arrived");
  d.waitUntil(
      [&] {
        return libraryCount(d, {}) == before + arriving && !d.app().store().library().indexingProgress();
      },
      "the " + std::to_string(arriving) + " new images to be indexed", std::chrono::minutes(2));
  gate->release(pool.maxThreadCount());
  d.waitUntil([&] { return isStoreSettled(d.app().store()); }, "the window to take the new images in",
              std::chrono::minutes(1));
  d.check(primaryPath(d) == clicked,
          "the focus stays on the clicked image (it is on " + primaryPath(d).value_or("nothing") + ")");
  const std::optional<int> now = view->gridModel().rowOf(clicked);
  const QRectF tile = now ? view->tileRect(*now) : QRectF();
  d.check(now && *now >= arriving && QRectF(view->viewport()->rect()).intersects(tile) &&
              std::abs(tile.top() - top) < 1,
          "the grid shows the clicked image where it was, behind the new ones");
  d.step("imagesArrived");

  d.press(Qt::Key_D);
  d.waitUntil([&] { return libraryPaths(d, {.deleteCandidates = true}).size() > markedBefore.size(); },
              "D to reach the library", std::chrono::seconds(10));
  std::vector<std::string> marked;
  for (const std::string& path : libraryPaths(d, {.deleteCandidates = true})) {
    if (std::find(markedBefore.begin(), markedBefore.end(), path) == markedBefore.end())
      marked.push_back(path);
  }
  d.check(marked == std::vector{clicked}, "D marks the clicked image (it marked " +
                                              (marked.empty() ? std::string("nothing") : marked.front()) +
                                              ")");

  // The mark taken back, and the new pictures deleted again: the focus and the tile stay as the
  // images in front of it leave.
  d.press(Qt::Key_Z, Qt::ControlModifier);
  d.waitUntil(
      [&] {
        return libraryPaths(d, {.deleteCandidates = true}) == markedBefore && primaryPath(d) == clicked;
      },
      "Ctrl+Z to take the mark back");
  if (QWidget* banner = d.shown("review.deleteCandidate.feedback")) {
    d.click(d.control("common.close", {.within = banner}));
    d.waitUntil([&] { return d.shown("review.deleteCandidate.feedback") == nullptr; }, "the banner to close");
  }
  const std::optional<int> markedBack = view->gridModel().rowOf(clicked);
  const double topBeforeLeaving = markedBack ? view->tileRect(*markedBack).top() : 0;
  fs::remove_all(d.app().pictures().folder / "arrived");
  d.waitUntil([&] { return libraryCount(d, {}) == before && isStoreSettled(d.app().store()); },
              "the deleted images to leave the library", std::chrono::minutes(1));
  d.waitUntil([&] { return gridRows(d) == before; }, "the deleted images to leave the grid");
  const std::optional<int> back = view->gridModel().rowOf(clicked);
  d.check(
      primaryPath(d) == clicked && back == row && std::abs(view->tileRect(row).top() - topBeforeLeaving) < 1,
      "the clicked image stays focused where it was as the new images leave");
}

// Reset Filters with the picked image past the first page of the results it brings: more new
// pictures than a page arrive, newest of all (no generator wrote them, so no aspect filter holds
// them); the square filter on, newest first, its first square clicked, then Reset Filters: the new
// pictures come before the square, and the search reads on until it is loaded, which keeps the
// focus, its tile alone highlighted and scrolled into view, the inspector on it. The pictures leave
// again afterwards, whatever was seen.
void resetKeepsPickPastThePage(Driver& d) {
  namespace fs = std::filesystem;
  const int page = ResultsModel::kFirstPageLimit;
  const int arriving = page + 100;
  ResultsGridListView* view = grid(d);
  if (view == nullptr) return;
  const ResultsModel& results = d.app().store().results();
  const int before = libraryCount(d, {});
  const fs::path staging = d.app().home() / "newest";
  writeSmallPictures(staging, "newest-", arriving, 200'000);
  fs::rename(staging, d.app().pictures().folder / "newest");
  d.waitUntil([&] { return libraryCount(d, {}) == before + arriving && isStoreSettled(d.app().store()); },
              "the " + std::to_string(arriving) + " new pictures to be indexed", std::chrono::minutes(2));

  [&] {
    clickStartingSearch(d, d.control(name(id::kSidebarFilterAspectPrefix) + "square"));
    chip(d, QStringLiteral("results.filterChip.aspect:square"));
    d.waitUntil([&] { return !results.isLoading() && gridRows(d) > 0; }, "the squares");
    if (!d.check(gridRows(d) > 0, "the square filter holds a square")) return;
    clickTile(d, *view, 0);
    const std::string picked = pathAt(*view, 0);
    if (!d.check(primaryPath(d) == picked, "a click on the first square focuses it")) return;

    clickStartingSearch(d, chip(d, QStringLiteral("results.filterReset")));
    d.waitUntil([&] { return d.shown("results.filterSummary") == nullptr && !results.isLoading(); },
                "the chips to go after Reset Filters");
    d.check(primaryPath(d) == picked,
            "Reset Filters keeps the picked square past the first page (the focus is on " +
                primaryPath(d).value_or("nothing") + ")");
    const std::optional<int> kept = view->gridModel().rowOf(picked);
    d.check(kept && *kept >= arriving, "the picked square lies past the new pictures, beyond the first page");
    keptPickShown(d, *view, picked, "the picked square");
    d.step("resetKeepsPickPastThePage");
  }();

  fs::remove_all(d.app().pictures().folder / "newest");
  d.waitUntil([&] { return libraryCount(d, {}) == before && isStoreSettled(d.app().store()); },
              "the new pictures to leave the library", std::chrono::minutes(1));
}

void markEveryLoaded(Driver& d) {
  const int page = ResultsModel::kPageSize;
  // More images than a page: the pictures folder gets what it lacks, small ones of its own content.
  // They are written while Lorvex is closed, so that the launch's catch-up takes them in and no
  // folder change comes later: the refresh after it would fill the grid whatever the marks left.
  const int total = libraryCount(d, {});
  const int added = std::max(page + 20 - total, 0);
  if (added > 0) {
    if (!d.check(d.app().quit(), "quitting leaves no library work running")) return;
    writeSmallPictures(d.app().pictures().folder / "more", "more-", added, 1);
    if (!d.check(d.app().launch(std::nullopt), "the launch over the added images ends")) return;
    d.waitUntil([&] { return libraryCount(d, {}) == total + added && isStoreSettled(d.app().store()); },
                "the added images to be indexed", std::chrono::minutes(2));
  }
  focusKeptWhileImagesArrive(d);
  resetKeepsPickPastThePage(d);
  const int unmarked = libraryCount(d, {});

  // A new search shows a page of them, and says more match.
  ResultsGridListView* view = grid(d);
  auto* sort = d.control<QComboBox>("results.sort");
  if (view == nullptr || sort == nullptr) return;
  clickSort(d, sort->currentIndex() == 0 ? 1 : 0);
  const ResultsModel& results = d.app().store().results();
  if (!d.waitUntil([&] { return gridRows(d) == page && !results.isLoading(); },
                   "a page of " + std::to_string(page) + " images (the grid shows " +
                       std::to_string(gridRows(d)) + ")"))
    return;
  d.check(results.resultWindow().hasMoreRecords(), "more images than the page match");

  // Every loaded image marked: the grid has nothing left to scroll, and shows the images after them.
  clickTile(d, *view, 0);
  d.press(Qt::Key_A, Qt::ControlModifier);
  d.check(selectedCount(d) == static_cast<std::size_t>(page), "Ctrl+A selects the page");
  d.press(Qt::Key_Delete);
  const int left = std::min(unmarked - page, page);
  d.waitUntil([&] { return libraryCount(d, {}) == unmarked - page; }, "Delete to mark the page");
  d.waitUntil([&] { return gridRows(d) == left && !results.isLoadingNextPage(); },
              "the " + std::to_string(left) + " images after the marked ones in the grid (it shows " +
                  std::to_string(gridRows(d)) + ")");
  d.check(!d.shown("results.empty"), "no empty-results message over the grid");
  d.check(primaryPath(d).has_value(), "an image of the new page has the focus");
  d.step("nextPageShown");
}

// Overwrites the pages of every index of the images' table with junk, as a failing disk might; the
// table's own rows stay whole. False when the file cannot be read or written so.
bool damageImageIndexes(const std::filesystem::path& databaseFile) {
  std::error_code error;
  if (std::filesystem::file_size(databaseFile.string() + "-wal", error) > 0 && !error) return false;
  sqlite3* db = nullptr;
  std::vector<std::int64_t> pages;
  std::int64_t pageSize = 0;
  if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'media_files'",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) pageSize = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  if (pages.empty() || pageSize <= 0) return false;
  std::fstream file(databaseFile, std::ios::in | std::ios::out | std::ios::binary);
  const std::string junk(static_cast<std::size_t>(pageSize), '\x5A');
  for (const std::int64_t page : pages) {
    file.seekp((page - 1) * pageSize);
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  return static_cast<bool>(file);
}

void reopen(Driver& d) {
  const int rows = gridRows(d);
  const std::filesystem::path library = d.app().libraryFolder();
  const ui::AppLocalization& localizer = ui::AppLocalization::live();
  d.check(d.app().quit(), "quitting leaves no library work running");
  {
    // Another process (lorvex-index, say) holds the library as Lorvex itself does.
    std::optional<platform::ExclusiveFileLock> held =
        platform::ExclusiveFileLock::tryAcquire((library / kLibraryLockFileName).string());
    if (!d.check(held.has_value(), "the journey holds the library")) return;
    d.app().start(std::nullopt);
    // The window says that the library could not be opened, why and where, and offers nothing else.
    auto* message = d.control<ui::WrappedTextLabel>("indexing.card.message");
    auto* reason = d.control<ui::WrappedTextLabel>("indexing.card.reason");
    auto* location = d.control<ui::WrappedTextLabel>("indexing.card.location");
    if (message == nullptr || reason == nullptr || location == nullptr) return;
    d.check(
        message->text().toStdString() == localizer.lookup(ui::AppLocalizationKey::libraryUnavailableTitle),
        "the card says the library could not be opened");
    d.check(reason->text().toStdString() == localizer.lookup(ui::AppLocalizationKey::libraryUnavailableInUse),
            "the card says another process uses it");
    d.check(location->text().contains(QString::fromStdString(library.string())),
            "the card names the library");
    d.check(!d.shown("splitView") && !d.shown(name(id::kSidebarLibraryAddFolder)) &&
                !d.shown("results.empty.chooseFolder"),
            "no sidebar, grid or Add Folder while no library is open");
    d.step("libraryInUse");
  }
  // Let go: the window opens the library by itself and goes on as any launch.
  d.waitUntil([&] { return gridRows(d) == rows && !d.shown("indexing.card.reason"); },
              "the library opened once the other process let go");
  if (!d.check(d.app().waitForLaunch(), "the launch ends once the library is open")) return;
  countsMatch(d, "after the library was let go");
  d.step("libraryOpened");

  // An index of the library damaged while it was closed: the launch that meets it repairs it.
  d.check(d.app().quit(), "quitting leaves no library work running");
  if (!d.check(damageImageIndexes(library / kLibraryDatabaseFileName),
               "the journey damages the images' indexes"))
    return;
  if (!d.check(d.app().launch(std::nullopt), "the launch over the damaged index ends")) return;
  d.waitUntil([&] { return gridRows(d) == rows; }, "the grid shows the library after the repair");
  countsMatch(d, "after the repair");
  d.check(!d.shown("sidebar.error"), "no error is left after the repair");
  d.step("indexRepaired");
}

}  // namespace

const std::vector<JourneyDefinition>& allJourneys() {
  static const std::vector<JourneyDefinition> journeys{
      {"firstLaunch", firstLaunch},
      {"browse", browse},
      {"tags", tags},
      {"filters", filters},
      {"marks", marks},
      {"review", review},
      {"trashRefused", trashRefused},
      {"slideshow", slideshow},
      {"relaunch", relaunch},
      {"folderRenamed", folderRenamed},
      {"reviewFollowsRename", reviewFollowsRename},
      {"changedSinceMarked", changedSinceMarked},
      {"swappedPictures", swappedPictures},
      {"renumberedUnderThePick", renumberedUnderThePick},
      {"markEveryLoaded", markEveryLoaded},
      {"reopen", reopen},
  };
  return journeys;
}

}  // namespace lorvex::journeys
