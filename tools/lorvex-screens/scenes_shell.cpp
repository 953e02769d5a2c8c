// The application shell: the main window while the library is prepared, when a newer Lorvex made
// it (so it cannot be opened), empty, with its first
// page, with a focused record and with the preview open, its File menu, the folder picker it
// opens, the message when no file manager answers, and the shortcut help and acknowledgments
// windows.
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/acknowledgments_window.h"
#include "app/content_view.h"
#include "app/main_window.h"
#include "app/shortcut_help_sheet.h"
#include "model/image_record.h"
#include "scene_registry.h"
#include "store/library/library_model_test_access.h"
#include "support/png_image.h"
#include "ui/common/reveal_in_file_manager.h"

namespace lorvex::screens {
namespace {

// Scenes never open the picker.
class NoFolderPicker final : public app::FolderPicker {
 public:
  // Accepts the request and does nothing, so neither callback is ever called and no dialog
  // appears; the scene that must show the real picker passes its own instead.
  void open(QWidget*, bool, std::function<void(app::FolderPickerResult)>, std::function<void()>) override {}
};

// Writes `count` small RGB PNG files named "image 1.png", "image 2.png" and so on into `folder`,
// creating it if needed, and returns one record per file with its real path and size on disk.
// Sizes cycle so the grid shows mixed shapes: width follows i % 3 and height i % 2, so i = 0 gives
// 240×320, i = 1 gives 320×240, i = 2 gives 400×320 and i = 3 gives 240×240.
std::vector<ImageRecord> writeImages(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  std::vector<ImageRecord> records;
  for (int i = 0; i < count; ++i) {
    testing::PNGImageSpec spec;
    spec.width = 240 + static_cast<std::uint32_t>((i % 3) * 80);
    spec.height = 320 - static_cast<std::uint32_t>((i % 2) * 80);
    spec.colorType = testing::PNGColorType::rgb;
    const std::filesystem::path path = folder / ("image " + std::to_string(i + 1) + ".png");
    std::ofstream(path, std::ios::binary) << testing::encodePNGImage(spec);
    ImageRecord record;
    record.file.path = path.string();
    // The temporary stream on the line above is destroyed at the end of its statement, so the file
    // is flushed and closed before its size is read here.
    record.file.fileSize = static_cast<std::int64_t>(std::filesystem::file_size(path));
    // Each later file is one second older than the one before it, so no two records share a
    // modification date.
    record.file.modificationDate = 1'700'000'000.0 - i;
    records.push_back(record);
  }
  return records;
}

// Builds the main window over the scene's store, with its settings kept under the scene's scratch
// folder. The views and the default picker are function-local statics, so the references the
// window holds stay valid for every scene built in the process. A null `folderPicker` selects the
// do-nothing picker.
std::unique_ptr<QWidget> mainWindow(SceneContext& context, app::FolderPicker* folderPicker = nullptr) {
  static app::ShellViews views = app::liveShellViews();
  static NoFolderPicker picker;
  return std::make_unique<app::MainWindow>(
      *context.store, ui::ViewResourceDisplay{}, platform::Settings("shell-scene", context.scratch), views,
      folderPicker != nullptr ? *folderPicker : picker, nullptr, [] {}, context.localization);
}

// Fills a fake store with `count` images written under scratch/Pictures and builds the window over
// it. It yields null when the store could not be made, so callers must check before touching the
// results.
std::unique_ptr<QWidget> withResults(SceneContext& context, int count) {
  if (context.makeFakeStoreWithResults(writeImages(context.scratch / "Pictures", count)) == nullptr)
    return nullptr;
  return mainWindow(context);
}

// Precondition: `root` was made by mainWindow, because the cast is not checked.
app::MainWindow& asMainWindow(QWidget& root) {
  return static_cast<app::MainWindow&>(root);
}

const bool preparing = registerScene({
    .name = "shell.preparing",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          context.makeFakeStore();
          return mainWindow(context);
        },
    .afterShow = [](SceneContext& context, QWidget&) -> QWidget* {
      // The moment before the library is ready: the card covers the disabled split view. (The
      // preparing flag counts as work in progress, which a scene cannot wait out.)
      context.store->context().setNeedsLiveServicePreparation(true);
      return nullptr;
    },
});

const bool fromNewerVersion = registerScene({
    .name = "shell.libraryFromNewerVersion",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          context.makeFakeStore();
          return mainWindow(context);
        },
    .afterShow = [](SceneContext& context, QWidget&) -> QWidget* {
      // Marks the library as written by a newer version. The failure points at a data folder
      // inside the scratch area rather than the real home folder.
      LibraryModelTestAccess::setLibraryOpenFailure(
          context.store->library(), LibraryOpenFailure{{ErrorNoticeKind::libraryFromNewerVersion, {}},
                                                       (context.scratch / ".local/share/Lorvex").string(),
                                                       false});
      return nullptr;
    },
});

const bool empty = registerScene({
    .name = "shell.empty",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          context.makeFakeStore();
          // With a fake store that holds no results, the window shows its empty state.
          return mainWindow(context);
        },
    .afterShow = nullptr,
});

const bool firstPage = registerScene({
    .name = "shell.firstPage",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build = [](SceneContext& context) { return withResults(context, 24); },
    .afterShow = nullptr,
});

const bool recordFocused = registerScene({
    .name = "shell.recordFocused",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          auto root = withResults(context, 24);
          // Selects the fifth record before the window is shown. Index [4] needs at least five
          // results, which the 24 written images provide; a null root means there is no store to
          // select in.
          if (root)
            context.store->results().selection().selectSingle(
                context.store->results().resultWindow().records()[4]->imageID);
          return root;
        },
    .afterShow = nullptr,
});

const bool preview = registerScene({
    .name = "shell.preview",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build = [](SceneContext& context) { return withResults(context, 24); },
    .afterShow = [](SceneContext& context, QWidget& root) -> QWidget* {
      // Selects the second record after the window exists, then opens the preview on its file.
      // When the record has no file URL the preview stays closed.
      context.store->results().selection().selectSingle(
          context.store->results().resultWindow().records()[1]->imageID);
      if (const auto url = context.store->results().selectedRecordFileURL()) {
        asMainWindow(root).contentView().state().presentQuickLook(*url);
      }
      // Lets pending work finish so the preview is laid out by the time afterShow returns.
      context.settle();
      return nullptr;
    },
});

const bool fileMenu = registerScene({
    .name = "shell.fileMenu",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          context.makeFakeStore();
          return mainWindow(context);
        },
    .afterShow = [](SceneContext& context, QWidget& root) -> QWidget* {
      // Finds the menu by its object name; when the window has none, only the window is shown.
      auto* menu = root.findChild<QMenu*>(QStringLiteral("menu.file"));
      if (menu == nullptr) return nullptr;
      // Opens the menu 24 pixels below the window's top-left corner. The point is mapped to screen
      // coordinates because popup takes a global position.
      menu->popup(root.mapToGlobal(QPoint(0, 24)));
      context.settle();
      // The menu is its own popup window, so it is handed back to the framework along with the
      // root.
      return menu;
    },
});

// The picker the sidebar's "Add Folder" opens: titled for adding folders, in the home folder.
const bool folderPicker = registerScene({
    .name = "shell.folderPicker",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          context.makeFakeStore();
          // Makes one real dialog-based picker on first use and keeps it for the whole run,
          // because the window holds it by reference.
          static std::unique_ptr<app::FolderPicker> picker = app::makeFileDialogFolderPicker();
          return mainWindow(context, picker.get());
        },
    .afterShow = [](SceneContext& context, QWidget& root) -> QWidget* {
      // Asks the content view's state to present the folder importer, which opens the picker that
      // was passed in at build time.
      asMainWindow(root).contentView().state().presentFolderImporter();
      context.settle();
      // Looks for the dialog among the root's children by object name; the result is null if it
      // did not open.
      return root.findChild<QDialog*>(QStringLiteral("folderPicker"));
    },
});

const bool revealFailure = registerScene({
    .name = "shell.revealFailure",
    .source = SceneSource::fakeService,
    .size = {1200, 760},
    .build =
        [](SceneContext& context) {
          context.makeFakeStore();
          return mainWindow(context);
        },
    .afterShow = [](SceneContext& context, QWidget& root) -> QWidget* {
      QApplication::setActiveWindow(&root);
      ui::showRevealFailure("/home/ann/Pictures/NovelAI", context.localization);
      context.settle();
      // The failure message is a top-level window of its own, not a child of the root. It is
      // therefore searched for among all top-level widgets and must be visible; the result is null
      // when none matches.
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("revealFailure") && window->isVisible()) return window;
      }
      return nullptr;
    },
});

const bool shortcutHelp = registerScene({
    .name = "shell.shortcutHelp",
    .source = SceneSource::widgetsOnly,
    .size = {620, 640},
    .build = [](SceneContext& context) -> std::unique_ptr<QWidget> {
      // The sheet is built from a presentation made for the scene's language, with the default
      // layout.
      auto sheet =
          std::make_unique<app::ShortcutHelpSheet>(app::ShortcutHelpPresentation::make(context.localization),
                                                   app::ShortcutHelpSheetLayout{}, context.localization);
      sheet->setWindowModality(Qt::NonModal);  // alone on screen: nothing to be modal over
      return sheet;
    },
    .afterShow = nullptr,
});

const bool acknowledgments = registerScene({
    .name = "shell.acknowledgments",
    .source = SceneSource::widgetsOnly,
    .size = {640, 600},
    .build = [](SceneContext& context) -> std::unique_ptr<QWidget> {
      return std::make_unique<app::AcknowledgmentsWindow>(context.localization);
    },
    .afterShow = nullptr,
});

}  // namespace
}  // namespace lorvex::screens
