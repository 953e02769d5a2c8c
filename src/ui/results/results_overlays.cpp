/*
 * Builds two widgets shown over the results: a rounded, translucent searching pill holding a small
 * busy indicator and a headline label, and an empty-state panel driven by an
 * EmptyResultsPresentation. The panel creates all its children once. setPresentation then only
 * fills texts and the pixmap, toggles visibility and resizes the panel to fit. runAction
 * dispatches the button's click on the stored presentation's primary action to the matching
 * callback in EmptyResultsActions.
 */
#include "ui/results/results_overlays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/busy_indicator.h"
#include "ui/common/clip_rect_painting.h"
#include "ui/common/plain_text.h"
#include "ui/common/symbol_icon.h"
#include "ui/common/ui_roles.h"
#include "ui/common/wrapped_text_label.h"

namespace lorvex::ui {

SearchProgressIndicator::SearchProgressIndicator(const AppLocalization& localizer, QWidget* parent)
    : QWidget(parent) {
  setObjectName("results.searching");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(10);
  row->addWidget(new BusyIndicator(BusyIndicator::Size::small, this));
  // One localized string serves as both the label and the accessible name, so assistive tools
  // announce what is shown.
  const QString text = qtText(searchingIndicatorText(localizer));
  auto* label = makePlainLabel(text, this);
  label->setFont(roleFont(FontRole::headline));
  row->addWidget(label);
  setAccessibleName(text);
}

void SearchProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Inset by half a pixel so the 1-pixel stroke lies on pixel centres and stays inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // Translucent and antialiased: in narrow bands, each drawn at once on this thread.
  paintInBands(
      painter, rect(),
      [&] {
        // 94% opaque window colour under a 20% opaque outline in the secondary colour.
        painter.fillPath(shape, withOpacity(roleColor(ColorRole::windowBackground, palette()), 0.94));
        painter.setPen(QPen(withOpacity(roleColor(ColorRole::secondary, palette()), 0.2), 1));
        painter.drawPath(shape);
      },
      kAntialiasedBandDeviceLines);
}

EmptyResultsOverlay::EmptyResultsOverlay(EmptyResultsActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("results.empty");
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  // Every child is created here; setPresentation only fills and toggles them.
  busy_ = new BusyIndicator(BusyIndicator::Size::large, this);
  column->addWidget(busy_, 0, Qt::AlignHCenter);
  symbol_ = new QLabel(this);
  column->addWidget(symbol_, 0, Qt::AlignHCenter);
  title_ = new WrappedTextLabel({}, this);
  title_->setFont(roleFont(FontRole::title3, QFont::DemiBold));
  title_->setAlignment(Qt::AlignHCenter);
  column->addWidget(title_);
  auto* descriptions = new QVBoxLayout();
  descriptions->setSpacing(8);
  // The description and secondary labels get the same setup through pointers to their members:
  // centred, in the secondary colour.
  for (WrappedTextLabel** label : {&description_, &secondary_}) {
    *label = new WrappedTextLabel({}, this);
    (*label)->setAlignment(Qt::AlignHCenter);
    setForegroundColor(**label, roleColor(ColorRole::secondary, palette()));
    descriptions->addWidget(*label);
  }
  column->addLayout(descriptions);
  button_ = new QPushButton(this);
  button_->setObjectName("results.empty.chooseFolder");
  // A click leaves the keyboard where it was: the grid under the overlay keeps its keys for the
  // results the button brings back. Tab reaches it.
  button_->setFocusPolicy(Qt::TabFocus);
  connect(button_, &QPushButton::clicked, this, &EmptyResultsOverlay::runAction);
  column->addWidget(button_, 0, Qt::AlignHCenter);
  // Caps the panel at 460 pixels wide; the wrapped labels fit within that width.
  setMaximumWidth(460);
}

void EmptyResultsOverlay::setPresentation(const EmptyResultsPresentation& presentation) {
  // Kept as a copy because runAction reads its primary action later, when the button is clicked.
  presentation_ = presentation;
  busy_->setVisible(presentation_.showsProgress);
  symbol_->setPixmap(symbolPixmap(presentation_.systemImage, 40, roleColor(ColorRole::secondary, palette()),
                                  devicePixelRatioF()));
  title_->setText(qtText(presentation_.title));
  description_->setText(qtText(presentation_.description));
  secondary_->setVisible(presentation_.secondaryDescription.has_value());
  // The text is set even when the label is hidden, and is empty when there is no secondary
  // description.
  secondary_->setText(qtText(presentation_.secondaryDescription.value_or(std::string())));
  button_->setVisible(presentation_.showsPrimaryAction());
  button_->setText(mnemonicSafe(qtText(presentation_.primaryActionTitle.value_or(std::string()))));
  setAccessibleName(title_->text());
  // Resizes the panel to its new contents, since texts of different lengths change its height.
  adjustSize();
}

void EmptyResultsOverlay::runAction() {
  // Without a primary action a click does nothing.
  if (!presentation_.primaryAction) return;
  std::visit(
      [this](const auto& action) {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, EmptyResultsPrimaryAction::AllowAccess>) {
          if (actions_.allowAccess) actions_.allowAccess(action.path);
        } else if constexpr (std::is_same_v<Action, EmptyResultsPrimaryAction::ChooseFolder>) {
          if (actions_.chooseFolder) actions_.chooseFolder();
        } else {
          if (actions_.resetFilters) actions_.resetFilters();
        }
      },
      presentation_.primaryAction->value);
}

}  // namespace lorvex::ui
