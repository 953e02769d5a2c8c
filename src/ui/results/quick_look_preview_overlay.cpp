/*
 * Shows one image over its host widget, with a dimmed picture of the window behind its margins and
 * a fading capsule holding slideshow and close buttons, and handles keys, a context menu and
 * dragging the image out. An event filter on the host keeps the overlay covering it; the image
 * follows the selection's primary-image signal, and the menu and drag act only when the displayed
 * image and the selected record both match the overlay's path. Hiding the controls and refreshing
 * the backdrop run as detached tasks on the context's clock, each stopped through its own
 * stop_source and guarded by a QPointer. Since the overlay paints opaquely and makes its host
 * opaque while shown, it paints its backdrop itself from the widgets beneath it.
 */
#include "ui/results/quick_look_preview_overlay.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "store/concepts/tag_concepts_model.h"
#include "store/context/store_context.h"
#include "store/results/results_model.h"
#include "store/review/review_model.h"
#include "ui/common/animations.h"
#include "ui/common/clip_rect_painting.h"
#include "ui/common/floating_toolbar.h"
#include "ui/common/image_context_menu_model.h"
#include "ui/common/image_context_menu_widget.h"
#include "ui/common/image_drag.h"
#include "ui/common/local_image_load_request.h"
#include "ui/common/local_image_view.h"
#include "ui/common/mouse_activity_reader.h"
#include "ui/common/plain_text.h"
#include "ui/common/reveal_in_file_manager.h"

namespace lorvex::ui {
namespace {

// The margin around the image; this margin is the only area the backdrop paints.
constexpr int kImagePadding = 24;
constexpr int kControlsInset = 28;
constexpr int kControlsPadding = 12;
constexpr int kControlsSpacing = 12;
constexpr double kControlsCornerRadius = 15;
// The black shade's alpha laid over the picture of the window.
constexpr double kBackdropOpacity = 0.92;

// The path a "file://" URL names, its percent-escapes decoded byte for byte (paths need not be
// UTF-8).
std::string pathOfFileURL(const std::string& url) {
  constexpr std::string_view scheme = "file://";
  const std::string_view encoded =
      url.rfind(scheme, 0) == 0 ? std::string_view(url).substr(scheme.size()) : std::string_view(url);
  return QByteArray::fromPercentEncoding(QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())))
      .toStdString();
}

// The capsule behind the two controls: a dark translucent rounded rectangle, drawn once per size
// and then copied (it is drawn again over every new image).
class ControlsCapsule : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal ratio = devicePixelRatioF();
    // Compared in device pixels, so a resize or a new pixel ratio draws the shape again.
    if (shape_.size() != size() * ratio) {
      shape_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
      shape_.setDevicePixelRatio(ratio);
      shape_.fill(Qt::transparent);
      QPainter painter(&shape_);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()), kControlsCornerRadius, kControlsCornerRadius);
      painter.fillPath(path, QColor(40, 40, 40, 200));
    }
    QPainter painter(this);
    // Only the cached image is copied here; the rounded path is not drawn again.
    paintPerClipRect(painter, rect(), [&] { painter.drawImage(QPoint(0, 0), shape_); });
  }

 private:
  QImage shape_;
};

// Paints into `painter` what the window shows under `widget` within `region` (`widget`'s
// coordinates; `widget`'s origin lands at `at`): from the window down to `widget`'s parent, each
// one's own painting and then its children stacked below the next one, as the window draws them.
void renderUnder(const QWidget& widget, QPainter& painter, const QRegion& region, QPoint at) {
  // Inserting at the front leaves the outermost ancestor first; the walk stops at the window so
  // nothing beyond it is drawn.
  std::vector<QWidget*> ancestors;
  for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
    ancestors.insert(ancestors.begin(), ancestor);
    if (ancestor->isWindow()) break;
  }
  const auto render = [&](QWidget& source, QWidget& ancestor, QWidget::RenderFlags flags) {
    // The region in `source`'s coordinates, and where they start in `widget`'s.
    const QPoint origin = &source == &ancestor ? -widget.mapTo(&ancestor, QPoint(0, 0))
                                               : source.pos() - widget.mapTo(&ancestor, QPoint(0, 0));
    // The region is moved into `source`'s coordinates and clipped to it; a source that misses the
    // region is skipped.
    const QRegion sourceRegion = region.translated(-origin) & source.rect();
    if (sourceRegion.isEmpty()) return;
    // The offset places the region's bounding-rect corner, not `source`'s origin, at its spot in
    // the painter.
    source.render(&painter, at + origin + sourceRegion.boundingRect().topLeft(), sourceRegion, flags);
  };
  for (std::size_t level = 0; level < ancestors.size(); ++level) {
    QWidget& ancestor = *ancestors[level];
    // The child on the path down to `widget`; siblings before it in children() are stacked below
    // it and are drawn, the rest lie above it.
    const QObject* next = level + 1 < ancestors.size() ? static_cast<const QObject*>(ancestors[level + 1])
                                                       : static_cast<const QObject*>(&widget);
    // Only the window draws its background; inner levels paint just themselves.
    render(ancestor, ancestor, ancestor.isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    for (QObject* object : ancestor.children()) {
      // Children after `next` are stacked above it and would cover the overlay, so they are left
      // out.
      if (object == next) break;
      auto* below = qobject_cast<QWidget*>(object);
      // Non-widget children, separate windows and hidden widgets draw nothing here.
      if (below == nullptr || below->isWindow() || below->isHidden()) continue;
      render(*below, ancestor, QWidget::DrawChildren);
    }
  }
}

// Runs `action` on the overlay after `delay` of the context's clock, unless stopped first.
QCoro::Task<void> afterDelay(StoreContext* context, QPointer<QuickLookPreviewOverlay> overlay,
                             std::stop_token stop, std::int64_t delay,
                             std::function<void(QuickLookPreviewOverlay&)> action) {
  auto frame = co_await context->scope().enter();
  // A failed sleep, a requested stop or a destroyed overlay each end the task without running
  // `action`.
  const bool slept = co_await context->clock().sleep(delay, stop);
  if (!slept || stop.stop_requested() || overlay == nullptr) co_return;
  action(*overlay);
}

}  // namespace

// setFileURL() comes after image_ exists because updateImage() uses it, and the selection signal
// is connected only after that.
QuickLookPreviewOverlay::QuickLookPreviewOverlay(ResultsModel& results, ReviewModel& review,
                                                 TagConceptsModel& concepts, StoreContext& context,
                                                 std::string fileURL, QuickLookPreviewActions actions,
                                                 QWidget* host, AppLocalization localizer,
                                                 LocalImageLoader& loader)
    : QWidget(host),
      results_(results),
      review_(review),
      concepts_(concepts),
      context_(context),
      actions_(std::move(actions)),
      localizer_(std::move(localizer)),
      host_(host) {
  setObjectName("quickLook.overlay");
  setFocusPolicy(Qt::StrongFocus);
  // Every pixel is painted, by the image view or by the backdrop, so Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setAccessibleName(qtText(localizer_.lookup(AppLocalizationKey::imageAccessibilityLabel)));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kImagePadding, kImagePadding, kImagePadding, kImagePadding);
  image_ = new LocalImageView(this, true, loader, &localizer_);
  image_->setObjectName("quickLook.image");
  image_->setContentMode(LocalImageView::ContentMode::fit);
  image_->setBackgroundColor(Qt::black);
  // Kept so the menu and drag can check that the view really shows path_.
  image_->setOnDisplayedPathChange(
      [this](const std::optional<std::string>& path) { displayedImagePath_ = path; });
  // The image view would otherwise take key presses meant for the overlay.
  image_->installEventFilter(this);
  layout->addWidget(image_);

  controls_ = new ControlsCapsule(this);
  controls_->setObjectName("quickLook.controls");
  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(kControlsPadding, kControlsPadding, kControlsPadding, kControlsPadding);
  row->setSpacing(kControlsSpacing);
  startSlideshow_ = new FloatingToolbarButton(qtText(localizer_.lookup(AppLocalizationKey::slideshowStart)),
                                              "play.rectangle", controls_);
  startSlideshow_->setObjectName("quickLook.startSlideshow");
  close_ = new FloatingToolbarButton(qtText(localizer_.lookup(AppLocalizationKey::commonClose)),
                                     "xmark.circle", controls_);
  close_->setObjectName("quickLook.close");
  row->addWidget(startSlideshow_);
  row->addWidget(close_);
  connect(startSlideshow_, &QAbstractButton::clicked, this, [this] {
    if (actions_.startSlideshow) actions_.startSlideshow();
  });
  connect(close_, &QAbstractButton::clicked, this, [this] {
    if (actions_.dismiss) actions_.dismiss();
  });
  // Enter, Leave and focus changes of the capsule and its buttons drive pinning in eventFilter().
  for (QWidget* watched : {static_cast<QWidget*>(controls_), static_cast<QWidget*>(startSlideshow_),
                           static_cast<QWidget*>(close_)}) {
    watched->installEventFilter(this);
  }
  controlsOpacity_ = new QGraphicsOpacityEffect(controls_);
  // Controls start hidden and let clicks pass, so they cannot be hit while invisible.
  controlsOpacity_->setOpacity(0);
  controls_->setGraphicsEffect(controlsOpacity_);
  controls_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  fade_ = new QPropertyAnimation(controlsOpacity_, "opacity", this);
  fade_->setEasingCurve(QEasingCurve::InOutQuad);

  activity_ = new MouseActivityReader(this);
  activity_->setOnActivity([this] { revealControls(); });

  installEventFilter(this);
  // The host's resizes reach eventFilter(), which keeps the overlay the host's size.
  if (host_ != nullptr) {
    host_->installEventFilter(this);
    setGeometry(host_->rect());
  }
  setFileURL(std::move(fileURL));
  connect(&results_.selection(), &ResultSelection::primaryImageChanged, this,
          &QuickLookPreviewOverlay::updateImage);
}

// Stops both pending tasks, gives the host back its own opacity attribute and removes the filter
// from a host that may outlive the overlay.
QuickLookPreviewOverlay::~QuickLookPreviewOverlay() {
  cancelHide();
  backdropRefreshStop_.request_stop();
  setHostOpaque(false);
  if (host_ != nullptr) host_->removeEventFilter(this);
}

void QuickLookPreviewOverlay::setFileURL(std::string fileURL) {
  fileURL_ = std::move(fileURL);
  // Computed once per URL; matchingRecord() compares the selection against it.
  path_ = pathOfFileURL(fileURL_);
  updateImage();
  // A new image while shown also schedules a new backdrop refresh.
  if (isVisible()) scheduleBackdropRefresh();
}

RecordRef QuickLookPreviewOverlay::matchingRecord() const {
  RecordRef record = results_.selectedRecord();
  // Null when nothing is selected or the selection is another file.
  if (record == nullptr || record->file.path != path_) return nullptr;
  return record;
}

void QuickLookPreviewOverlay::updateImage() {
  const RecordRef record = matchingRecord();
  std::optional<std::string> cacheKey;
  // The cache key is passed only for a matching record; otherwise only the path is.
  if (record != nullptr) cacheKey = localImageFileCacheKey(*record);
  image_->setSource(path_, std::nullopt, std::move(cacheKey));
}

// ---- Controls ----

bool QuickLookPreviewOverlay::keepsControlsVisible() const {
  return isPointerOverControls_ || focusedControl_.has_value();
}

void QuickLookPreviewOverlay::setControlsVisible(bool visible, double seconds) {
  controlsVisible_ = visible;
  // Clicks reach the controls only while they are meant to be visible.
  controls_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  const double target = visible ? 1.0 : 0.0;
  fade_->stop();
  const int duration = animationDurationMs(seconds);
  // A zero duration sets the opacity at once with no animation.
  if (duration <= 0) {
    controlsOpacity_->setOpacity(target);
    return;
  }
  fade_->setDuration(duration);
  fade_->setStartValue(controlsOpacity_->opacity());
  fade_->setEndValue(target);
  fade_->start();
}

void QuickLookPreviewOverlay::showControlsPinned() {
  cancelHide();
  setControlsVisible(true, kFadeInSeconds);
}

void QuickLookPreviewOverlay::revealControls() {
  // While the pointer is over the controls or a button has focus, they stay shown with no timer.
  if (keepsControlsVisible()) {
    showControlsPinned();
    return;
  }
  setControlsVisible(true, kFadeInSeconds);
  cancelHide();
  // A stop_source stays stopped once requested, so each timer needs a new one; stopping the old
  // one keeps an earlier timer from hiding early.
  hideStop_ = std::stop_source();
  hidePending_ = true;
  context_.startDetached(
      [context = &context_, overlay = QPointer<QuickLookPreviewOverlay>(this), stop = hideStop_.get_token()] {
        return afterDelay(context, overlay, stop, kHideDelayNanos,
                          [](QuickLookPreviewOverlay& self) { self.hideControlsAfterRest(); });
      });
}

void QuickLookPreviewOverlay::hideControlsAfterRest() {
  hidePending_ = false;
  // The pointer or focus may have reached the controls during the delay.
  if (keepsControlsVisible()) return;
  setControlsVisible(false, kFadeOutSeconds);
}

void QuickLookPreviewOverlay::cancelHide() {
  // Stopping only a pending timer leaves an already fired one alone.
  if (!hidePending_) return;
  hidePending_ = false;
  hideStop_.request_stop();
}

void QuickLookPreviewOverlay::followFocus() {
  if (startSlideshow_->hasFocus()) {
    focusedControl_ = QuickLookPreviewControlFocus::startSlideshow;
  } else if (close_->hasFocus()) {
    focusedControl_ = QuickLookPreviewControlFocus::close;
  } else {
    focusedControl_.reset();
  }
  // A focused button pins the controls; losing focus starts the hide timer again.
  if (focusedControl_) {
    showControlsPinned();
  } else {
    revealControls();
  }
}

// ---- Keys and events ----

bool QuickLookPreviewOverlay::handleKey(int key) {
  switch (key) {
    case Qt::Key_Left:
      if (actions_.showPrevious) actions_.showPrevious();
      revealControls();
      return true;
    case Qt::Key_Right:
      if (actions_.showNext) actions_.showNext();
      revealControls();
      return true;
    // Up and Down are consumed without action so they reach nothing behind the overlay.
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    case Qt::Key_Space:
      // Space starts the slideshow only when that button has focus; otherwise, even with close
      // focused, it dismisses.
      if (focusedControl_ == QuickLookPreviewControlFocus::startSlideshow) {
        if (actions_.startSlideshow) actions_.startSlideshow();
      } else if (actions_.dismiss) {
        actions_.dismiss();
      }
      return true;
    case Qt::Key_Escape:
      if (actions_.dismiss) actions_.dismiss();
      return true;
    default:
      return false;
  }
}

bool QuickLookPreviewOverlay::eventFilter(QObject* watched, QEvent* event) {
  // Host events are only watched for resizes and are never consumed.
  if (watched == host_) {
    if (event->type() == QEvent::Resize) setGeometry(host_->rect());
    return false;
  }
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Plain keys only: shortcuts with modifiers belong to the window.
      if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && handleKey(key->key())) return true;
      break;
    }
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() == Qt::NoModifier &&
          (key->key() == Qt::Key_Space || key->key() == Qt::Key_Escape)) {
        // Accepting the override makes Qt deliver Space and Escape as key presses here instead of
        // firing a window shortcut.
        event->accept();  // ours before any shortcut of the window
      }
      break;
    }
    case QEvent::Enter:
      // Only the capsule's own Enter and Leave count; the buttons lie inside it.
      if (watched == controls_) {
        isPointerOverControls_ = true;
        showControlsPinned();
      }
      break;
    case QEvent::Leave:
      if (watched == controls_) {
        isPointerOverControls_ = false;
        revealControls();
      }
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (watched == startSlideshow_ || watched == close_) followFocus();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void QuickLookPreviewOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeControls();
  // The margin changed, so the next paint renders the backdrop again.
  backdropStale_ = true;
}

QRegion QuickLookPreviewOverlay::uncoveredRegion() const {
  QRegion uncovered(rect());
  // Only a visible image view is cut out; otherwise the whole overlay is backdrop.
  if (image_->isVisible()) uncovered -= image_->geometry();
  return uncovered;
}

// The window under the overlay where the image leaves it uncovered, as the backdrop at its
// opacity makes it look: one picture per rectangle of that region (the margin's four sides).
void QuickLookPreviewOverlay::renderBackdrop() {
  const qreal ratio = devicePixelRatioF();
  const QRegion uncovered = uncoveredRegion();
  // The images are kept when the region's rectangles and the pixel ratio are unchanged; any
  // difference allocates them anew.
  const bool sameParts = std::equal(uncovered.begin(), uncovered.end(), backdrop_.begin(), backdrop_.end(),
                                    [ratio](const QRect& rect, const BackdropPart& part) {
                                      return part.rect == rect && part.image.devicePixelRatio() == ratio;
                                    });
  if (!sameParts) {
    backdrop_.clear();
    for (const QRect& rect : uncovered) {
      // RGB32 with no alpha, since each part is painted whole.
      QImage image(rect.size() * ratio, QImage::Format_RGB32);
      image.setDevicePixelRatio(ratio);
      backdrop_.push_back({rect, std::move(image)});
    }
  }
  QColor shade(Qt::black);
  shade.setAlphaF(kBackdropOpacity);
  for (BackdropPart& part : backdrop_) {
    QPainter painter(&part.image);
    // Shifted so the part's top-left corner lands at the image's origin.
    renderUnder(*this, painter, part.rect, -part.rect.topLeft());
    const QRect whole(QPoint(0, 0), part.rect.size());
    paintInBands(painter, whole, [&] { painter.fillRect(whole, shade); });
  }
  backdropStale_ = false;
}

void QuickLookPreviewOverlay::scheduleBackdropRefresh() {
  // Stopping the previous request leaves one pending refresh at most.
  backdropRefreshStop_.request_stop();
  backdropRefreshStop_ = std::stop_source();
  context_.startDetached([context = &context_, overlay = QPointer<QuickLookPreviewOverlay>(this),
                          stop = backdropRefreshStop_.get_token()] {
    return afterDelay(context, overlay, stop, kBackdropRefreshDelayNanos, [](QuickLookPreviewOverlay& self) {
      if (!self.isVisible()) return;
      self.backdropStale_ = true;
      // Marked stale and repainted only in the margin, after the delay.
      self.update(self.uncoveredRegion());
    });
  });
}

void QuickLookPreviewOverlay::paintEvent(QPaintEvent*) {
  // A changed screen pixel ratio also renders the backdrop again.
  if (backdropStale_ ||
      (!backdrop_.empty() && backdrop_.front().image.devicePixelRatio() != devicePixelRatioF()))
    renderBackdrop();
  QPainter painter(this);
  for (const BackdropPart& part : backdrop_) {
    paintPerClipRect(painter, part.rect, [&] { painter.drawImage(part.rect.topLeft(), part.image); });
  }
}

// The overlay covers its host and paints every pixel of it, so while it is shown the host hides
// what lies under it as well.
void QuickLookPreviewOverlay::setHostOpaque(bool opaque) {
  if (host_ == nullptr || opaque == hostMadeOpaque_) return;
  // The host's own attribute is saved only on the way to opaque, and restored from it on the way
  // back.
  if (opaque) hostWasOpaque_ = host_->testAttribute(Qt::WA_OpaquePaintEvent);
  host_->setAttribute(Qt::WA_OpaquePaintEvent, opaque || hostWasOpaque_);
  hostMadeOpaque_ = opaque;
}

// Order: a fresh backdrop, the host made opaque, the overlay raised over its siblings, controls
// placed, focus taken so keys arrive here, then controls shown.
void QuickLookPreviewOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  backdropStale_ = true;
  scheduleBackdropRefresh();
  setHostOpaque(true);
  raise();
  placeControls();
  setFocus(Qt::OtherFocusReason);
  revealControls();
}

void QuickLookPreviewOverlay::hideEvent(QHideEvent* event) {
  // Pending timers stop so neither fires on a hidden overlay.
  cancelHide();
  backdropRefreshStop_.request_stop();
  setHostOpaque(false);
  QWidget::hideEvent(event);
}

void QuickLookPreviewOverlay::placeControls() {
  controls_->adjustSize();
  // The capsule sits in the top-right corner, kControlsInset in from both edges.
  controls_->move(width() - kControlsInset - controls_->width(), kControlsInset);
  controls_->raise();
}

// ---- Menu and drag ----

void QuickLookPreviewOverlay::contextMenuEvent(QContextMenuEvent* event) {
  // Always accepted, so the event never reaches the host, even when no menu opens.
  event->accept();
  const RecordRef record = matchingRecord();
  if (displayedImagePath_ != path_ || record == nullptr) return;
  // A mouse click outside the image opens nothing; a keyboard request opens the menu anywhere.
  if (!image_->geometry().contains(event->pos()) && event->reason() == QContextMenuEvent::Mouse) return;
  // A menu still open from an earlier request is closed first.
  if (contextMenu_ != nullptr) contextMenu_->close();
  QMenu* menu = makeImageContextMenuWidget(
      makeImageContextMenu({results_, review_, concepts_, context_}, ImageContextMenuTarget::single(record),
                           localizer_, [](const std::string& path) { revealInFileManager(path); }),
      this);
  menu->setObjectName("quickLook.contextMenu");
  contextMenu_ = menu;
  menu->popup(event->globalPos());
}

std::optional<ImageDragPayload> QuickLookPreviewOverlay::dragPayload() const {
  const RecordRef record = matchingRecord();
  const std::shared_ptr<ImageLibraryServicing> service = context_.service();
  // The drag needs the shown image, its matching record and a service; any one missing gives no
  // payload.
  if (displayedImagePath_ != path_ || record == nullptr || service == nullptr) return std::nullopt;
  return service->imageDragPayload(*record);
}

std::unique_ptr<QMimeData> QuickLookPreviewOverlay::dragData() const {
  return makeImageDragMimeData(dragPayload());
}

void QuickLookPreviewOverlay::mousePressEvent(QMouseEvent* event) {
  pressPosition_.reset();
  // A press is kept only for the left button on the image; any other press clears it.
  if (event->button() == Qt::LeftButton && image_->geometry().contains(event->position().toPoint())) {
    pressPosition_ = event->position().toPoint();
  }
  event->accept();
}

void QuickLookPreviewOverlay::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!pressPosition_ || !event->buttons().testFlag(Qt::LeftButton)) return;
  // The drag starts only past the platform's drag distance, and clearing the press allows one drag
  // per press.
  if ((event->position().toPoint() - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
    return;
  pressPosition_.reset();
  const std::optional<ImageDragPayload> payload = dragPayload();
  if (!payload) return;
  // When set, startDrag_ receives the data instead of startImageDrag().
  if (startDrag_) {
    startDrag_(makeImageDragMimeData(payload));
    return;
  }
  startImageDrag(*this, payload);
}

}  // namespace lorvex::ui
