/*
 * Runs the full-window slideshow: an image strip fills the view, with a floating control bar, an
 * optional feedback overlay, a key view and a mouse-activity reader stacked above it. Store
 * signals drive refreshImages (which records the strip shows) and refreshControls, and selection
 * changes restart auto-advance and ask for the next page. Auto-advance is a countdown task on the
 * store clock; when it ends it starts a detached step on the review model, and the step re-arms
 * the next countdown through a QPointer. While stepInFlight_ is set no countdown starts. Pointer
 * hover or focus on the bar pins the controls, which cancels their hiding and stops auto-advance.
 */
#include "ui/slideshow/slideshow_view.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QPropertyAnimation>

#include "store/context/store_context.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/projections/store_projections.h"
#include "store/results/results_model.h"
#include "store/review/review_model.h"
#include "ui/common/animations.h"
#include "ui/common/local_image_loader.h"
#include "ui/common/mouse_activity_reader.h"
#include "ui/common/plain_text.h"
#include "ui/slideshow/slideshow_floating_controls.h"
#include "ui/slideshow/slideshow_image_decoding.h"
#include "ui/slideshow/slideshow_image_strip.h"
#include "ui/slideshow/slideshow_key_view.h"

namespace lorvex::ui {

// A null localization falls back to AppLocalization::live() and a null loader to
// slideshowImageLoader().
SlideshowView::SlideshowView(SlideshowModels models, std::function<void()> closeAction,
                             FeedbackOverlayFactory feedbackOverlay, const AppLocalization* localization,
                             LocalImageLoader* loader, QWidget* parent)
    : QWidget(parent),
      models_(models),
      closeAction_(std::move(closeAction)),
      localization_(localization != nullptr ? *localization : AppLocalization::live()) {
  setObjectName(qtText(accessibility_id::kSlideshowView));
  // Black comes from the strip, which covers the whole view; the palette stays the application's,
  // so the banner and other children keep their own colours.

  strip_ = new SlideshowImageStrip(loader != nullptr ? *loader : slideshowImageLoader(), localization_, this);
  StoreContext* context = &models_.context;
  strip_->dragPayload = [context](const ImageRecord& record) -> std::optional<ImageDragPayload> {
    // The service of the moment the drag begins: the placeholder before launch offers nothing.
    const auto service = context->service();
    if (service == nullptr) return std::nullopt;
    return service->imageDragPayload(record);
  };

  // The action is copied before it is called, so it stays alive even if calling it replaces
  // closeAction_ or deletes this view.
  const auto close = [this] {
    const auto action = closeAction_;
    if (action) action();
  };
  controls_ = new SlideshowFloatingControls(models_, close, localization_, this);
  // The bar starts at opacity 0 and transparent to the mouse, so it is neither seen nor clickable
  // until the first reveal; the event filter feeds its Enter, Leave and Resize events to
  // eventFilter.
  controlsOpacity_ = new QGraphicsOpacityEffect(controls_);
  controlsOpacity_->setOpacity(0.0);
  controls_->setGraphicsEffect(controlsOpacity_);
  controls_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  controls_->installEventFilter(this);
  controlsFade_ = new QPropertyAnimation(controlsOpacity_, "opacity", this);
  controlsFade_->setEasingCurve(QEasingCurve::InOutQuad);
  // A finished fade recomputes whether the effect is still needed.
  connect(controlsFade_, &QPropertyAnimation::finished, this, [this] { controlsOpacityDidChange(); });
  // Opacity set outside a running fade, as with a zero duration, gets no finished signal, so it is
  // handled here; during a fade the finished handler is enough.
  connect(controlsOpacity_, &QGraphicsOpacityEffect::opacityChanged, this, [this] {
    if (controlsFade_->state() != QAbstractAnimation::Running) controlsOpacityDidChange();
  });

  if (feedbackOverlay) {
    overlay_ = feedbackOverlay(
        models_.review,
        [this] {
          // The banner's undo also brings the bar back.
          models_.review.undoLastDeleteCandidateAction();
          revealControls();
        },
        this);
    // Reparenting keeps the overlay inside this view, where placeChildren raises it above the bar.
    if (overlay_ != nullptr && overlay_->parentWidget() != this) overlay_->setParent(this);
  }

  keyView_ = new SlideshowKeyView(this);
  SlideshowKeyCallbacks& keys = keyView_->callbacks;
  ReviewModel* review = &models_.review;
  ResultsModel* results = &models_.results;
  ImageLibraryPresentationState* presentation = &models_.presentation;
  const StoreProjections* projections = &models_.projections;
  keys.onPrevious = [review] { review->showPreviousSlideshowImages(); };
  // The next step returns a task because it may load a page, so it is started detached on the
  // context; the previous step is a plain call.
  keys.onNext = [context, review] {
    context->startDetached([review] { return review->showNextSlideshowImages(); });
  };
  keys.onTogglePlayback = [results] { results->toggleSlideshowPlayback(); };
  keys.onIncreaseVisibleCount = [presentation] { presentation->increaseSlideshowVisibleCount(); };
  keys.onDecreaseVisibleCount = [presentation] { presentation->decreaseSlideshowVisibleCount(); };
  // The stepped interval passes through normalizeInterval before it is stored.
  keys.onIncreaseInterval = [presentation] {
    presentation->setSlideshowIntervalSeconds(
        normalizeInterval(presentation->slideshowIntervalSeconds() + kSlideshowIntervalStepSeconds));
  };
  keys.onDecreaseInterval = [presentation] {
    presentation->setSlideshowIntervalSeconds(
        normalizeInterval(presentation->slideshowIntervalSeconds() - kSlideshowIntervalStepSeconds));
  };
  // These callbacks return whether they acted: false when the focused record cannot be reviewed in
  // the slideshow, or when the undo key is not accepted.
  keys.onToggleFavorite = [projections, review] {
    if (!projections->canReviewFocusedRecordInSlideshow()) return false;
    review->toggleFocusedRecordFavorite();
    return true;
  };
  keys.onToggleDeleteCandidate = [projections, review] {
    if (!projections->canReviewFocusedRecordInSlideshow()) return false;
    review->toggleFocusedRecordDeleteCandidate();
    return true;
  };
  keys.onUndoDeleteCandidate = [review] {
    if (!review->acceptsUndoKey()) return false;
    review->undoLastDeleteCandidateAction();
    return true;
  };
  keys.onRevealControls = [this] { revealControls(); };
  keys.onClose = close;

  // The reader covers the whole view (see placeChildren), and any activity it reports reveals the
  // bar.
  activityReader_ = new MouseActivityReader(this);
  connect(activityReader_, &MouseActivityReader::activity, this, [this] { revealControls(); });
  // A press on the strip hands focus back to the key view, so keys work again after focus was in
  // the bar.
  strip_->onPressed = [this] { keyView_->setFocus(Qt::MouseFocusReason); };

  connect(&models_.projections, &StoreProjections::derivedValuesChanged, this, [this] {
    refreshImages();
    refreshControls();
  });
  connect(&models_.results.selection(), &ResultSelection::primaryImageChanged, this, [this] {
    restartAutoAdvance();
    loadNextPageForFocus();
  });
  connect(&models_.results.resultWindow(), &SearchResultWindow::recordsChanged, this,
          [this] { recordsDidChange(); });
  connect(qApp, &QApplication::focusChanged, this, [this] { focusDidChange(); });
  connectPresentation();
  // Seeded with the current count so recordsDidChange ignores notifications that leave the count
  // unchanged.
  lastRecordCount_ = models_.results.resultWindow().records().size();

  refreshImages();
  placeChildren();
}

SlideshowView::~SlideshowView() {
  // Asks a detached step that is still running to stop; it reaches this view only through a
  // QPointer.
  stepStop_.request_stop();
  // Nothing may reach this view while its children go: focus moving away from a deleted control
  // and the bar's last events would otherwise call into members already destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  controls_->removeEventFilter(this);
  disconnect(activityReader_, nullptr, this, nullptr);
  disconnect(&models_.projections, nullptr, this, nullptr);
  disconnect(&models_.results.selection(), nullptr, this, nullptr);
  disconnect(&models_.results.resultWindow(), nullptr, this, nullptr);
  // Presentation connections are kept as handles, so they are disconnected one by one.
  for (const auto& connection : presentationConnections_) disconnect(connection);
  hideControlsTask_.cancel();
  autoAdvanceTask_.cancel();
}

void SlideshowView::connectPresentation() {
  // Old connections go first, so calling this again never leaves two handlers for one signal.
  for (const auto& connection : presentationConnections_) disconnect(connection);
  presentationConnections_.clear();
  ImageLibraryPresentationState* presentation = &models_.presentation;
  const auto restart = [this] {
    refreshControls();
    restartAutoAdvance();
  };
  presentationConnections_ = {
      connect(presentation, &ImageLibraryPresentationState::slideshowIntervalSecondsChanged, this, restart),
      connect(presentation, &ImageLibraryPresentationState::slideshowVisibleCountChanged, this,
              [this] {
                refreshImages();
                refreshControls();
                restartAutoAdvance();
              }),
      connect(presentation, &ImageLibraryPresentationState::isSlideshowPlayingChanged, this, restart),
      connect(presentation, &ImageLibraryPresentationState::isSlideshowPresentedChanged, this,
              [this] { keyView_->setEnabledForKeys(models_.presentation.isSlideshowPresented()); }),
  };
  // The signals report only changes, so the key view takes the current presented state here.
  keyView_->setEnabledForKeys(presentation->isSlideshowPresented());
}

bool SlideshowView::areControlsPinned() const {
  return areSlideshowControlsPinned(isPointerOverControls_, focusedControl_, accessibilityFocusedControl_);
}

bool SlideshowView::isAutoAdvancePending() const {
  // Pending means a countdown exists that has neither ended nor been cancelled.
  return static_cast<bool>(autoAdvanceTask_) && !autoAdvanceTask_.isFinished() &&
         !autoAdvanceTask_.isCancelled();
}

bool SlideshowView::mayAutoAdvance() const {
  const auto& presentation = models_.presentation;
  // The record count is passed so an empty window can block advancing.
  return maySlideshowAutoAdvance(presentation.isSlideshowPresented(), presentation.isSlideshowPlaying(),
                                 models_.results.resultWindow().records().size(), areControlsPinned());
}

// ---- Controls ----

void SlideshowView::setControlsShown(bool shown) {
  controlsVisible_ = shown;
  // Hit-testing follows the target at once: a fading-out bar is already transparent to clicks.
  controls_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  const qreal target = shown ? 1.0 : 0.0;
  // Already at the target with no fade running, so only the effect's enabled state is recomputed;
  // for example, showing a bar at opacity 1 just turns the effect off.
  if (controlsOpacity_->opacity() == target && controlsFade_->state() != QAbstractAnimation::Running) {
    controlsOpacityDidChange();
    return;
  }
  // The fade restarts from the current opacity, so a reveal during a hide at 0.4 fades from 0.4 to
  // 1 without a jump.
  controlsFade_->stop();
  // Rendering must go through the effect for the fade to show.
  controlsOpacity_->setEnabled(true);
  controlsFade_->setDuration(animationDurationMs(shown ? kRevealSeconds : kHideSeconds));
  controlsFade_->setStartValue(controlsOpacity_->opacity());
  controlsFade_->setEndValue(target);
  controlsFade_->start();
  // With a zero duration the target is set directly, so the bar lands on its final opacity at
  // once.
  if (controlsFade_->duration() == 0) controlsOpacity_->setOpacity(target);
}

void SlideshowView::controlsOpacityDidChange() {
  // An effect renders its widget through an offscreen pixmap at every repaint: a fully shown bar
  // paints directly. A hidden one stays (at opacity 0, drawn as nothing) so Tab still reaches it.
  const bool fading = controlsFade_->state() == QAbstractAnimation::Running;
  // The effect is off only at a steady opacity of 1; at 0 it stays on so the bar draws nothing.
  controlsOpacity_->setEnabled(fading || controlsOpacity_->opacity() < 1.0);
}

void SlideshowView::showControlsPersistently() {
  hideControlsTask_.cancel();
  // Clearing the handle leaves no countdown that could hide a pinned bar.
  hideControlsTask_ = {};
  unsetCursor();
  setControlsShown(true);
}

void SlideshowView::revealControls() {
  // A pinned bar is shown with no hide countdown.
  if (areControlsPinned()) {
    showControlsPersistently();
    return;
  }
  unsetCursor();
  setControlsShown(true);
  // Each call cancels the previous countdown, so the bar hides only after a full quiet delay
  // following the latest activity.
  hideControlsTask_.cancel();
  hideControlsTask_ = startStoreTask(scope_, [this](std::stop_token stop) { return runControlsHide(stop); });
}

QCoro::Task<void> SlideshowView::runControlsHide(std::stop_token stop) {
  auto frame = co_await scope_.enter();
  const bool slept = co_await models_.context.clock().sleep(kSlideshowControlsHideDelayNanoseconds, stop);
  // A sleep cut short or a stop request ends the task without hiding.
  if (!slept || stop.stop_requested()) co_return;
  hideControlsAfterQuiet();
}

void SlideshowView::hideControlsAfterQuiet() {
  // Checked again after the sleep: the slideshow may have closed or the bar been pinned meanwhile.
  if (!models_.presentation.isSlideshowPresented() || areControlsPinned()) return;
  // The pointer hides until it moves: the next movement is activity, which shows it again.
  setCursor(Qt::BlankCursor);
  setControlsShown(false);
}

void SlideshowView::pointerEnteredControls() {
  // Hovering pins the bar and holds auto-advance until the pointer leaves.
  isPointerOverControls_ = true;
  showControlsPersistently();
  stopAutoAdvance();
}

void SlideshowView::pointerLeftControls() {
  // Leaving unpins, starts a new hide countdown and re-arms auto-advance.
  isPointerOverControls_ = false;
  revealControls();
  restartAutoAdvance();
}

void SlideshowView::focusDidChange() {
  // Focus as this window keeps it, whether or not the window is active.
  const QWidget* focus = window() != nullptr ? window()->focusWidget() : nullptr;
  // Only a focus widget inside the bar maps to a control; focus anywhere else counts as none.
  const std::optional<SlideshowControlFocus> control =
      focus != nullptr && controls_->isAncestorOf(focus) ? controls_->controlOf(focus) : std::nullopt;
  // Focus moving within the same state changes nothing, so the timers are left alone.
  if (control == focusedControl_) return;
  focusedControl_ = control;
  // Unpinned only when neither keyboard nor accessibility focus is on a control.
  if (!focusedControl_ && !accessibilityFocusedControl_) {
    revealControls();
    restartAutoAdvance();
  } else {
    showControlsPersistently();
    stopAutoAdvance();
  }
}

// ---- Auto-advance ----

void SlideshowView::stopAutoAdvance() {
  autoAdvanceTask_.cancel();
  autoAdvanceTask_ = {};
}

void SlideshowView::restartAutoAdvance() {
  // Stopping first keeps at most one countdown alive.
  stopAutoAdvance();
  // The step that is running arms the next countdown as it ends.
  if (stepInFlight_ || !didAppear_ || !mayAutoAdvance()) return;
  // The delay comes from the interval setting, converted to nanoseconds.
  const std::int64_t delay =
      slideshowAutoAdvanceDelayNanoseconds(models_.presentation.slideshowIntervalSeconds());
  autoAdvanceTask_ = startStoreTask(
      scope_, [this, delay](std::stop_token stop) { return runAutoAdvanceCountdown(delay, stop); });
}

QCoro::Task<void> SlideshowView::runAutoAdvanceCountdown(std::int64_t delay, std::stop_token stop) {
  auto frame = co_await scope_.enter();
  const bool slept = co_await models_.context.clock().sleep(delay, stop);
  // The conditions are checked again after the sleep, since playback or pinning may have changed
  // meanwhile.
  if (!slept || stop.stop_requested() || !mayAutoAdvance()) co_return;
  // The step belongs to the review (it may load a page): a countdown restarted meanwhile must not
  // cut it short, and the view may go before it ends.
  stepInFlight_ = true;
  ReviewModel* review = &models_.review;
  // The detached step holds only a QPointer to this view, so a view deleted mid-step is seen as
  // null.
  const QPointer<SlideshowView> self(this);
  // The step's token comes from stepStop_, not from the countdown, so a restarted countdown does
  // not stop the step but the destructor does.
  const std::stop_token stepStop = stepStop_.get_token();
  models_.context.startDetached(
      [review, self, stepStop] { return runAutoAdvanceStep(review, self, stepStop); });
}

QCoro::Task<void> SlideshowView::runAutoAdvanceStep(ReviewModel* review, QPointer<SlideshowView> view,
                                                    std::stop_token stop) {
  co_await review->showNextSlideshowImages(stop);
  // Only a view that still exists is told the step ended.
  if (view != nullptr) view->autoAdvanceStepEnded();
}

void SlideshowView::autoAdvanceStepEnded() {
  // Clearing the flag before restarting is required: restartAutoAdvance returns early while a step
  // is in flight.
  stepInFlight_ = false;
  restartAutoAdvance();
}

// ---- Model changes ----

void SlideshowView::recordsDidChange() {
  const std::size_t count = models_.results.resultWindow().records().size();
  // Only a change in count restarts the countdown; for example, going from 0 records to 3 may let
  // auto-advance start.
  if (count == lastRecordCount_) return;
  lastRecordCount_ = count;
  restartAutoAdvance();
}

void SlideshowView::refreshImages() {
  const auto& records = models_.results.resultWindow().records();
  std::vector<RecordRef> shown;
  for (const int index : models_.results.slideshowVisibleRecordIndices()) {
    // Indices outside the loaded window are skipped, so the strip may get fewer records than the
    // visible count.
    if (index >= 0 && static_cast<std::size_t>(index) < records.size()) shown.push_back(records[index]);
  }
  strip_->setRecords(std::move(shown));
}

void SlideshowView::refreshControls() {
  controls_->refresh();
  placeChildren();
}

void SlideshowView::loadNextPageForFocus() {
  const RecordRef record = models_.results.selectedRecord();
  // A null selection passes no path on to loadNextPageIfNeeded.
  std::optional<std::string> path;
  if (record != nullptr) path = record->file.path;
  ResultsModel* results = &models_.results;
  models_.context.startDetached([results, path] { return results->loadNextPageIfNeeded(path); });
}

// ---- Widget events ----

void SlideshowView::placeChildren() {
  strip_->setGeometry(rect());
  controls_->adjustSize();
  const QSize bar = controls_->size();
  // The bar is centred above the bottom margin: with a width of 1000 and a bar 300 wide it sits at
  // x = 350.
  controls_->move((width() - bar.width()) / 2, height() - kControlsBottomMargin - bar.height());
  keyView_->setGeometry(rect());
  activityReader_->setGeometry(rect());
  // From bottom to top: strip, bar, overlay, key view, activity reader.
  strip_->lower();
  controls_->raise();
  if (overlay_ != nullptr) overlay_->raise();
  keyView_->raise();
  activityReader_->raise();
}

void SlideshowView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show since the last hide starts the timers and the page load.
  if (didAppear_) return;
  didAppear_ = true;
  placeChildren();
  revealControls();
  restartAutoAdvance();
  loadNextPageForFocus();
}

void SlideshowView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide, sent by the window system, keeps the timers and didAppear_ as they are.
  if (event->spontaneous()) return;
  hideControlsTask_.cancel();
  stopAutoAdvance();
  unsetCursor();
  // Cleared so the next show starts the timers again.
  didAppear_ = false;
}

void SlideshowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

bool SlideshowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == controls_) {
    switch (event->type()) {
      case QEvent::Enter:
        pointerEnteredControls();
        break;
      case QEvent::Leave:
        pointerLeftControls();
        break;
      case QEvent::LayoutRequest:
      case QEvent::Resize:
        // A resize of the bar moves it back to the bottom centre.
        if (event->type() == QEvent::Resize) placeChildren();
        break;
      default:
        break;
    }
  }
  // The base result is returned, so the bar still gets every event.
  return QWidget::eventFilter(watched, event);
}

}  // namespace lorvex::ui
