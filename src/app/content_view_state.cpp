/*
 * Holds the main window's preview, folder-picker, shortcut-help and layout conditions over an
 * ImageLibraryStore, turning child-view actions into store calls and signalling each change. The
 * constructor wires store signals so a new primary image moves an open preview and any input of
 * the preparing or disabled conditions re-emits compositionChanged. Preview navigation shares
 * navigationStop_, navigationTask_ and the generation counter: cancelQuickLookNavigation advances
 * the generation and stops any pending step, while showNextQuickLookImage starts a detached
 * coroutine, stepToNextImage, that checks both before it writes the URL. Folder-import work and
 * the next-image step are started through the store context and never awaited here.
 */
#include "app/content_view_state.h"

#include <QPointer>

#include "store/image_library_store.h"

namespace lorvex::app {

ContentViewState::ContentViewState(ImageLibraryStore& store, QObject* parent)
    : QObject(parent), store_(store) {
  // A primary-image change, such as the grid moving focus, re-points an open preview;
  // followPrimaryPath returns at once while the preview is closed.
  connect(&store_.results().selection(), &ResultSelection::primaryImageChanged, this,
          &ContentViewState::followPrimaryPath);
  connect(&store_.context(), &StoreContext::needsLiveServicePreparationChanged, this,
          &ContentViewState::compositionChanged);
  connect(&store_.library(), &LibraryModel::isPreparingLibraryChanged, this,
          &ContentViewState::compositionChanged);
  connect(&store_.library(), &LibraryModel::libraryOpenFailureChanged, this,
          &ContentViewState::compositionChanged);
  // quickLookURL_ is an input of isSplitViewDisabled, so a URL change is also a composition
  // change.
  connect(this, &ContentViewState::quickLookURLChanged, this, &ContentViewState::compositionChanged);
}

ContentViewState::~ContentViewState() {
  // A step still waiting on the next page is told to stop; the coroutine also checks its QPointer,
  // so it touches nothing once this object is gone.
  if (navigationStop_) navigationStop_->request_stop();
}

// ---- Folder picker ----

void ContentViewState::presentFolderImporter() {
  folderImport_.present(FolderImportRequest::registration());
  Q_EMIT folderImportRequestChanged();
}

void ContentViewState::presentFolderReauthorization(const std::string& path) {
  folderImport_.present(FolderImportRequest::reauthorization(path));
  Q_EMIT folderImportRequestChanged();
}

void ContentViewState::dismissFolderImporter() {
  if (!folderImport_.isPresented()) return;
  folderImport_.dismiss();
  Q_EMIT folderImportRequestChanged();
}

void ContentViewState::completeFolderImport(const FolderPickerResult& result) {
  // Read before complete(), which closes the request; the signal fires only if a request was
  // showing.
  const bool wasPresented = folderImport_.isPresented();
  const FolderImportOutcome outcome = folderImport_.complete(result);
  if (wasPresented) Q_EMIT folderImportRequestChanged();
  // The lambdas capture the store pointer and copies of the outcome's values, because outcome is a
  // local that ends with this call.
  ImageLibraryStore* store = &store_;
  if (const auto* registration = std::get_if<RegisterFolders>(&outcome)) {
    store_.context().startDetached(
        [store, folders = registration->folders] { return store->library().registerFolders(folders); });
  } else if (const auto* reauthorization = std::get_if<ReauthorizeFolder>(&outcome)) {
    store_.context().startDetached(
        [store, chosen = reauthorization->chosenFolder, path = reauthorization->registeredPath] {
          return store->library().reauthorizeFolder(chosen, path);
        });
  } else if (const auto* error = std::get_if<ShowFolderImportError>(&outcome)) {
    // An error needs no background work, only the message; an outcome matching none of the three
    // starts nothing.
    store_.context().setErrorMessage(error->message, error->notice);
  }
}

// ---- Shortcut help ----

void ContentViewState::setShortcutHelpPresented(bool presented) {
  if (isShortcutHelpPresented_ == presented) return;
  isShortcutHelpPresented_ = presented;
  Q_EMIT shortcutHelpPresentedChanged();
}

// ---- Preview ----

void ContentViewState::setQuickLookURL(std::optional<std::string> url) {
  // Equal values return early, so re-setting the same URL sends no signal.
  if (quickLookURL_ == url) return;
  quickLookURL_ = std::move(url);
  Q_EMIT quickLookURLChanged();
}

void ContentViewState::presentQuickLook(const std::string& url) {
  setQuickLookURL(url);
}

void ContentViewState::cancelQuickLookNavigation() {
  // Advancing the generation as well as requesting stop makes a step that already passed its stop
  // check still drop its answer.
  ++quickLookNavigationGeneration_;
  if (navigationStop_) navigationStop_->request_stop();
  navigationStop_.reset();
  navigationTask_ = {};
}

void ContentViewState::showPreviousQuickLookImage() {
  if (!quickLookURL_) return;
  // Moving back is synchronous, so it only cancels a pending forward step and reads the new URL at
  // once.
  cancelQuickLookNavigation();
  store_.results().moveFocus(-1, true);
  setQuickLookURL(store_.results().selectedRecordFileURL());
}

void ContentViewState::showNextQuickLookImage() {
  if (!quickLookURL_) return;
  const int generation = ++quickLookNavigationGeneration_;
  std::optional<ImageID> fromImage = store_.results().selection().primaryImage();
  if (navigationStop_) navigationStop_->request_stop();
  // A fresh stop source per step, the previous one already asked to stop, so only the newest step
  // holds a live token.
  navigationStop_.emplace();
  const std::stop_token stop = navigationStop_->get_token();
  ImageLibraryStore* store = &store_;
  // Lets the coroutine detect that this object was destroyed while it waited.
  QPointer<ContentViewState> self(this);
  navigationTask_ = store_.context().startDetached([store, self, generation, fromImage, stop] {
    return stepToNextImage(store, self, generation, fromImage, stop);
  });
}

QCoro::Task<void> ContentViewState::stepToNextImage(ImageLibraryStore* store,
                                                    QPointer<ContentViewState> state, int generation,
                                                    std::optional<ImageID> fromImage, std::stop_token stop) {
  if (state.isNull() || !state->quickLookURL_) co_return;
  const bool moved = co_await store->results().advanceFocusLoadingMore(fromImage, stop);
  // Checked right after the await and before any member access.
  if (stop.stop_requested() || state.isNull()) co_return;
  // Example: next pressed twice captures generation 1, then 2; when the first answer arrives, 1
  // differs from 2 and it returns without touching the URL or the newer step's stop source.
  if (state->quickLookNavigationGeneration_ != generation || !moved || !state->quickLookURL_) co_return;
  state->setQuickLookURL(store->results().selectedRecordFileURL());
  // Reached only with a matching generation, so it never clears a newer step's bookkeeping.
  state->navigationStop_.reset();
  state->navigationTask_ = {};
}

void ContentViewState::startSlideshowFromQuickLook() {
  if (!quickLookURL_) return;
  // Read before the URL is cleared; for a non-file URL the path is absent, no image is selected,
  // and the slideshow starts from the current selection.
  const std::optional<std::string> path = filePathOfFileURL(*quickLookURL_);
  cancelQuickLookNavigation();
  setQuickLookURL(std::nullopt);
  // The image the preview showed last, as the window holds it there now.
  if (const std::optional<int> index = path ? store_.results().resultWindow().index(*path) : std::nullopt)
    store_.results().selection().selectSingle(
        store_.results().resultWindow().records()[static_cast<std::size_t>(*index)]->imageID);
  store_.results().startSlideshow();
}

void ContentViewState::dismissQuickLook() {
  cancelQuickLookNavigation();
  setQuickLookURL(std::nullopt);
}

void ContentViewState::followPrimaryPath() {
  if (!quickLookURL_) return;
  setQuickLookURL(store_.results().selectedRecordFileURL());
}

// ---- Composition and undo ----

bool ContentViewState::isPreparing() const {
  return store_.context().needsLiveServicePreparation() || store_.library().isPreparingLibrary();
}

bool ContentViewState::isLibraryUnavailable() const {
  return store_.library().libraryOpenFailure().has_value();
}

bool ContentViewState::isUndoKeyEnabled() const {
  const ImageLibraryPresentationState& presentation = store_.presentation();
  return !(store_.context().needsLiveServicePreparation() || store_.library().isPreparingLibrary() ||
           quickLookURL_.has_value() || presentation.isSlideshowPresented() ||
           presentation.isTagAdditionPopoverPresented() || presentation.isModelSelectionPopoverPresented());
}

bool ContentViewState::undoFromKey() {
  // Both this window's conditions and the review's own acceptance must hold; false lets the key
  // pass on.
  if (!isUndoKeyEnabled() || !store_.review().acceptsUndoKey()) return false;
  store_.review().undoLastDeleteCandidateAction();
  return true;
}

void ContentViewState::undoFromFeedback() {
  // Skips both checks undoFromKey makes.
  store_.review().undoLastDeleteCandidateAction();
}

void ContentViewState::closeSlideshow() {
  store_.presentation().setIsSlideshowPresented(false);
}

// ---- URLs ----

std::optional<std::string> filePathOfFileURL(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  // starts_with is case-sensitive, so only the lowercase scheme matches.
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  // Decoding never lengthens the text: each three-character escape becomes one byte.
  path.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    // A trailing "%" or "%4" yields -1 and the whole URL is rejected; "%20" gives 2*16+0=32.
    const int high = i + 1 < url.size() ? hexValue(url[i + 1]) : -1;
    const int low = i + 2 < url.size() ? hexValue(url[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    // Skips the two hex digits; the loop's ++i steps past the last.
    i += 2;
  }
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

}  // namespace lorvex::app
