#include "ui/results/active_filter_summary_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <set>
#include <vector>

#include "store/context/store_context.h"
#include "store/filters/filters_model.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/projections/store_projections.h"
#include "ui/common/clip_rect_painting.h"
#include "ui/common/plain_text.h"
#include "ui/common/symbol_icon.h"
#include "ui/common/ui_roles.h"

namespace lorvex::ui {
namespace {

using Metrics = ActiveFilterSummaryStyleMetrics;

// A capsule button: symbol, then the title on one line (cut in the middle at the chip's width).
// The review-mode chip is orange; the reset button is semibold with a stronger border.
class FilterChipButton : public QAbstractButton {
 public:
  enum class Look { chip, reviewChip, reset };

  FilterChipButton(const QString& title, std::string symbol, Look look, QWidget* parent)
      : QAbstractButton(parent), title_(title), symbol_(std::move(symbol)), look_(look) {
    setFont(roleFont(FontRole::subheadline, look == Look::reset ? QFont::DemiBold : QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
  }

  QSize sizeHint() const override {
    const int text = QFontMetrics(font()).horizontalAdvance(title_) + 1;
    int width =
        2 * Metrics::kChipHorizontalPadding + Metrics::kChipIconWidth + Metrics::kChipIconSpacing + text;
    if (look_ != Look::reset) width = std::min(width, Metrics::kChipMaximumWidth);
    return {width, QFontMetrics(font()).height() + 2 * Metrics::kChipVerticalPadding};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    const QColor orange(255, 149, 0);
    const QColor primary = roleColor(ColorRole::primary, palette());
    const QColor secondary = roleColor(ColorRole::secondary, palette());
    QColor fill;
    QColor stroke;
    QColor foreground;
    switch (look_) {
      case Look::chip:
        fill = withOpacity(secondary, 0.1);
        stroke = withOpacity(secondary, 0.2);
        foreground = primary;
        break;
      case Look::reviewChip:
        fill = withOpacity(orange, 0.14);
        stroke = withOpacity(orange, 0.45);
        foreground = orange;
        break;
      case Look::reset:
        fill = withOpacity(primary, isDown() ? 0.12 : 0.08);
        stroke = withOpacity(primary, 0.22);
        foreground = primary;
        break;
    }
    if (isDown() && look_ != Look::reset) fill = withOpacity(fill, 0.65);
    // Translucent and antialiased: in narrow bands, each drawn at once on this thread.
    paintInBands(
        painter, rect(),
        [&] {
          painter.fillPath(capsule, fill);
          painter.setPen(QPen(stroke, 1));
          painter.drawPath(capsule);
        },
        kAntialiasedBandDeviceLines);

    const qreal dpr = devicePixelRatioF();
    const int iconSize = Metrics::kChipIconWidth;
    const QPixmap icon = symbolPixmap(symbol_, iconSize, foreground, dpr);
    const int left = Metrics::kChipHorizontalPadding;
    painter.drawPixmap(QPointF(left, (height() - iconSize) / 2.0), icon);
    const int textLeft = left + iconSize + Metrics::kChipIconSpacing;
    const int textWidth = width() - textLeft - Metrics::kChipHorizontalPadding;
    painter.setPen(foreground);
    const QString shown = QFontMetrics(font()).elidedText(
        title_, look_ == Look::reset ? Qt::ElideRight : Qt::ElideMiddle, std::max(textWidth, 0));
    painter.drawText(QRect(textLeft, 0, std::max(textWidth, 0), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // A chip gets the keyboard from Tab, or when the chip that had it goes and this one takes its
    // place: the one that has it shows it.
    if (hasFocus()) {
      paintInBands(
          painter, rect(),
          [&] {
            painter.setPen(QPen(roleColor(ColorRole::accent, palette()), 2));
            painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
          },
          kAntialiasedBandDeviceLines);
    }
  }

  void focusInEvent(QFocusEvent* event) override {
    QAbstractButton::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QAbstractButton::focusOutEvent(event);
    update();
  }

 private:
  QString title_;
  std::string symbol_;
  Look look_;
};

// Over one edge of the chip row's viewport while the row is wider than its room: a cue in its place
// for as long as the row overflows. A cue with chips beyond it fades the row into the bar's
// background under a chevron, and a click on it scrolls the row by one chip that way; a cue with
// nothing left its way shows its chevron dimmed, and a click on it does nothing. The row keeps a
// cue's width at each end (chipRowEnds), so at either end of its scroll no chip lies under a cue.
// Wheel turns go on to the row. Each cue is named for assistive technology by what a click does.
class ChipRowEdgeCue final : public QWidget {
 public:
  static constexpr int kFadeWidth = 28;

  ChipRowEdgeCue(QScrollArea& area, bool forward, const QString& name)
      : QWidget(area.viewport()), area_(area), forward_(forward) {
    setObjectName(forward ? "results.filterSummary.more" : "results.filterSummary.back");
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    const QScrollBar* bar = area.horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { follow(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { follow(); });
    hide();
  }

  void follow() {
    const QScrollBar* bar = area_.horizontalScrollBar();
    active_ = forward_ ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
    const QRect viewport = area_.viewport()->rect();
    setGeometry(forward_ ? viewport.right() + 1 - kFadeWidth : 0, 0, kFadeWidth, viewport.height());
    setVisible(bar->maximum() > bar->minimum());
    raise();
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (!active_) return;  // nothing left that way
    std::vector<ChipRowSpan> items;
    if (const QLayout* layout = area_.widget() != nullptr ? area_.widget()->layout() : nullptr) {
      for (int index = 0; index < layout->count(); ++index) {
        if (const QWidget* item = layout->itemAt(index)->widget()) {
          items.push_back({item->geometry().left(), item->geometry().left() + item->width()});
        }
      }
    }
    QScrollBar* bar = area_.horizontalScrollBar();
    bar->setValue(chipRowCueScrollTarget(items, bar->value(), bar->maximum(), area_.viewport()->width(),
                                         kFadeWidth, forward_));
  }

  void paintEvent(QPaintEvent*) override {
    constexpr int kChevronSize = 10;
    QPainter painter(this);
    const QColor background = roleColor(ColorRole::windowBackground, palette());
    if (active_) {
      QLinearGradient fade(forward_ ? 0 : kFadeWidth, 0, forward_ ? kFadeWidth : 0, 0);
      fade.setColorAt(0, withOpacity(background, 0));
      fade.setColorAt(0.65, background);
      painter.fillRect(rect(), fade);
    }
    const QPixmap chevron = symbolPixmap(
        forward_ ? "chevron.right" : "chevron.left", kChevronSize,
        roleColor(active_ ? ColorRole::secondary : ColorRole::tertiary, palette()), devicePixelRatioF());
    painter.drawPixmap(QPointF(forward_ ? width() - kChevronSize - 2 : 2, (height() - kChevronSize) / 2.0),
                       chevron);
  }

 private:
  QScrollArea& area_;
  const bool forward_;
  bool active_ = false;  // chips lie beyond it
};

// The row scrolls sideways only, and a mouse has a vertical wheel: a vertical turn, plain or with
// Shift (which some systems deliver as a horizontal one), moves the row along. A turn the row
// cannot follow (at its end, or with nothing hidden) goes on to the header.
class ChipRowScrollArea final : public QScrollArea {
 public:
  ChipRowScrollArea(const ActiveFilterSummaryPresentation& texts, QWidget* parent)
      : QScrollArea(parent),
        back_(new ChipRowEdgeCue(*this, false, qtText(texts.cueText(false)))),
        more_(new ChipRowEdgeCue(*this, true, qtText(texts.cueText(true)))) {}

  // Gives the row the ends it needs at the room it has now.
  void fitEnds() {
    QLayout* layout = widget() != nullptr ? widget()->layout() : nullptr;
    if (layout == nullptr) return;
    const QMargins margins = layout->contentsMargins();
    const int items = layout->minimumSize().width() - margins.left() - margins.right();
    const ChipRowEnds ends =
        chipRowEnds(items, viewport()->width(), Metrics::kBarHorizontalPadding, ChipRowEdgeCue::kFadeWidth);
    if (ends.leading != margins.left() || ends.trailing != margins.right())
      layout->setContentsMargins(ends.leading, 0, ends.trailing, 0);
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    if (!pixels.isNull()) {
      delta = pixels.y() != 0 ? pixels.y() : pixels.x();
    } else {
      const int eighths = angle.y() != 0 ? angle.y() : angle.x();
      delta = eighths * QApplication::wheelScrollLines() * bar->singleStep() / 120;
    }
    const int before = bar->value();
    bar->setValue(before - delta);
    event->setAccepted(bar->value() != before);
  }

  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    fitEnds();
    back_->follow();
    more_->follow();
  }

 private:
  ChipRowEdgeCue* back_;
  ChipRowEdgeCue* more_;
};

}  // namespace

ActiveFilterSummaryBar::ActiveFilterSummaryBar(FiltersModel& filters,
                                               const ImageLibraryPresentationState& presentation,
                                               StoreProjections& projections, StoreContext& context,
                                               AppLocalization localizer, QWidget* parent)
    : QWidget(parent),
      filters_(filters),
      presentationState_(presentation),
      context_(context),
      localizer_(std::move(localizer)),
      presentation_{{}, localizer_} {
  setObjectName("results.filterSummary");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, Metrics::kBarHorizontalPadding, Metrics::kBarBottomPadding);
  outer->setSpacing(Metrics::kItemSpacing);
  scroll_ = new ChipRowScrollArea(presentation_, this);
  scroll_->setObjectName("results.filterSummary.scroll");
  // Only the chips take the keyboard: a click on the row or a cue leaves it where it was, and Tab
  // goes from chip to chip without stopping on the row.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  row_ = new QWidget(scroll_);
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(Metrics::kBarHorizontalPadding, 0, 0, 0);
  rowLayout_->setSpacing(Metrics::kItemSpacing);
  scroll_->setWidget(row_);
  outer->addWidget(scroll_, 1);
  // Reset Filters stays at the bar's end, beside the chips however many there are.
  const QString resetText = qtText(presentation_.resetAllText());
  auto* reset = new FilterChipButton(resetText, std::string(kActiveFilterResetSymbol),
                                     FilterChipButton::Look::reset, this);
  reset->setObjectName("results.filterReset");
  reset_ = reset;
  setPlainToolTip(*reset, resetText);
  connect(reset, &QAbstractButton::clicked, this,
          [this] { context_.startDetached([filters = &filters_] { return resetActiveFilters(*filters); }); });
  outer->addWidget(reset);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  connect(&filters_, &FiltersModel::filtersChanged, this, [this] { rebuildSoon_.schedule(); });
  connect(&projections, &StoreProjections::derivedValuesChanged, this, [this] { rebuildSoon_.schedule(); });
  rebuild();
}

void ActiveFilterSummaryBar::rebuild() {
  ActiveFilterSummaryPresentation next = ActiveFilterSummaryPresentation::make(
      ActiveFilterSummaryInputs::from(filters_, presentationState_, context_), localizer_);
  if (built_ && next == presentation_) return;
  built_ = true;
  std::set<std::string> shownBefore;
  for (const ActiveFilterSummaryItem& item : presentation_.items) shownBefore.insert(item.id());
  presentation_ = std::move(next);
  QWidget* added = nullptr;  // the first chip of a filter just added

  // The chip that has the keyboard (reached with Tab, its filter removed with Space, say): the chip
  // that takes its place gets the keyboard, so that it stays in the row. Meanwhile Reset Filters
  // holds it, rather than Qt moving it on from a chip that goes.
  int focusedChip = -1;
  const QWidget* focus = window()->focusWidget();
  for (int index = 0, chip = 0; index < rowLayout_->count(); ++index) {
    const QWidget* widget = rowLayout_->itemAt(index)->widget();
    if (widget == nullptr || widget->focusPolicy() == Qt::NoFocus) continue;
    if (widget == focus) focusedChip = chip;
    ++chip;
  }
  if (focusedChip >= 0) reset_->setFocus(Qt::OtherFocusReason);
  while (QLayoutItem* item = rowLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the window's focus chain at once, so that the new chips' places in it are found
      // without the old ones.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  setVisible(!presentation_.isEmpty());
  if (presentation_.isEmpty()) return;
  // Tab goes along the row as it reads, then to Reset Filters: a new widget joins the window's
  // focus chain at its end, so each chip is put after the control before the row (the one before
  // Reset Filters that takes the keyboard), or after the chip before it.
  QWidget* before = reset_->previousInFocusChain();
  while (before != reset_ && before->focusPolicy() == Qt::NoFocus) before = before->previousInFocusChain();
  const bool alone = before == reset_;  // nothing else in the window takes the keyboard
  std::vector<QWidget*> chips;

  auto* title = makePlainLabel(qtText(presentation_.titleText()), row_);
  title->setFont(roleFont(FontRole::subheadline, QFont::DemiBold));
  setForegroundColor(*title, roleColor(ColorRole::secondary, palette()));
  rowLayout_->addWidget(title);
  for (const ActiveFilterSummaryItem& item : presentation_.items) {
    auto* chip = new FilterChipButton(
        qtText(item.title), std::string(kActiveFilterChipSymbol),
        item.isReviewMode ? FilterChipButton::Look::reviewChip : FilterChipButton::Look::chip, row_);
    chip->setObjectName(qtText("results.filterChip." + item.id()));
    const QString clear = qtText(presentation_.clearText(item));
    setPlainToolTip(*chip, clear);
    chip->setAccessibleName(clear);
    connect(chip, &QAbstractButton::clicked, this, [this, kind = item.kind] {
      context_.startDetached([filters = &filters_, kind] { return removeActiveFilter(*filters, kind); });
    });
    chip->installEventFilter(this);
    rowLayout_->addWidget(chip);
    chips.push_back(chip);
    if (added == nullptr && !shownBefore.contains(item.id())) added = chip;
  }
  rowLayout_->addStretch(1);
  for (QWidget* chip : chips) {
    if (!alone || chip != chips.front()) QWidget::setTabOrder(before, chip);
    before = chip;
  }
  if (alone && !chips.empty()) QWidget::setTabOrder(chips.back(), reset_);
  // Children added to a shown row stay hidden until the next turn, and a layout leaves hidden
  // widgets out of its size: shown now, they count in the height the row is given.
  for (int index = 0; index < rowLayout_->count(); ++index) {
    if (QWidget* widget = rowLayout_->itemAt(index)->widget()) widget->show();
  }
  scroll_->setFixedHeight(row_->sizeHint().height());
  // The row's new width counts at once, and a filter just added shows its chip clear of the cues.
  static_cast<ChipRowScrollArea*>(scroll_)->fitEnds();
  rowLayout_->activate();
  QEvent layoutRequest(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(scroll_, &layoutRequest);
  if (added != nullptr) showClearOfCues(*added);
  if (focusedChip >= 0 && !chips.empty())
    chips[std::min(static_cast<std::size_t>(focusedChip), chips.size() - 1)]->setFocus(Qt::TabFocusReason);
}

void ActiveFilterSummaryBar::showClearOfCues(const QWidget& chip) {
  // Not QScrollArea::ensureWidgetVisible: it leaves a chip that lies inside the viewport where it
  // is, under a cue's fade as well.
  QScrollBar* bar = scroll_->horizontalScrollBar();
  bar->setValue(chipRowScrollToShow({chip.x(), chip.x() + chip.width()}, bar->value(), bar->maximum(),
                                    scroll_->viewport()->width(), ChipRowEdgeCue::kFadeWidth));
}

bool ActiveFilterSummaryBar::eventFilter(QObject* watched, QEvent* event) {
  // A chip that gets the keyboard (with Tab from the header or the grid, or after a removal) shows
  // whole, clear of the cues at the row's edges.
  if (event->type() == QEvent::FocusIn) {
    if (auto* chip = qobject_cast<QWidget*>(watched); chip != nullptr && row_->isAncestorOf(chip))
      showClearOfCues(*chip);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace lorvex::ui
