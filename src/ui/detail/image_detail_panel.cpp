/*
 * Builds the inspector beside the results: a scroll area whose body holds an empty state and a
 * column of record sections, and a tool button that asks for the inspector to be shown or hidden.
 * The panel reads the selected record from the results model and fills each section from it. It
 * refreshes on every derived-value change of the projections; while hidden it only marks itself
 * stale and catches up in showEvent. The sections are created once, in the order
 * imageDetailSections gives, and afterwards only their contents change. The toggle button never
 * changes its own state: a click emits the opposite of what it shows, and the owner answers with
 * setPresented.
 */
#include "ui/detail/image_detail_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "store/context/store_context.h"
#include "store/projections/store_projections.h"
#include "store/results/results_model.h"
#include "ui/common/plain_text.h"
#include "ui/common/symbol_icon.h"
#include "ui/common/ui_roles.h"
#include "ui/common/wrapped_text_label.h"
#include "ui/detail/image_detail_panel_rules.h"
#include "ui/detail/image_detail_preview.h"
#include "ui/detail/image_filter_tags_section.h"
#include "ui/detail/image_tag_concept_section.h"
#include "ui/detail/metadata_section.h"
#include "ui/detail/review_controls.h"

namespace lorvex::ui {
namespace {

using Key = AppLocalizationKey;

// The placeholder for no selection: the stretches above and below keep the icon and the centered
// title in the middle of at least 280 px.
QWidget* makeEmptyState(const AppLocalization& localization, QWidget* parent) {
  auto* empty = new QWidget(parent);
  empty->setObjectName("detail.empty");
  empty->setMinimumHeight(280);
  auto* column = new QVBoxLayout(empty);
  column->addStretch(1);
  auto* icon = new QLabel(empty);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(symbolPixmap("photo", 40, roleColor(ColorRole::secondary, empty->palette()),
                               empty->devicePixelRatioF()));
  column->addWidget(icon);
  // A WrappedTextLabel, so a long translated title wraps in a narrow inspector instead of widening
  // it.
  auto* title = new WrappedTextLabel(qtText(localization.lookup(Key::detailNoSelection)), empty);
  title->setObjectName("detail.empty.title");
  title->setAlignment(Qt::AlignHCenter);
  title->setFont(roleFont(FontRole::title3, QFont::DemiBold));
  column->addWidget(title);
  column->addStretch(1);
  return empty;
}

}  // namespace

// A null localization falls back to the live one, and every section gets the panel's own
// localization_ by address.
ImageDetailPanel::ImageDetailPanel(ImageDetailPanelModels models, const AppLocalization* localization,
                                   QWidget* parent)
    : QScrollArea(parent),
      results_(models.results),
      localization_(localization ? *localization : AppLocalization::live()) {
  setObjectName("detail.panel");
  // The body follows the viewport's width and the horizontal bar stays off, so the wrapping texts
  // of the sections break at the panel's width and only the height scrolls.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setBackgroundRole(QPalette::Base);
  // It only holds controls and texts: a click on a control that takes no focus leaves the keyboard
  // where it was (the results grid keeps its keys), and Tab skips the panel itself.
  setFocusPolicy(Qt::NoFocus);

  auto* body = new QWidget(this);
  body->setObjectName("detail.panel.body");
  body->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(14);

  empty_ = makeEmptyState(localization_, body);
  column->addWidget(empty_);

  content_ = new QWidget(body);
  auto* sections = new QVBoxLayout(content_);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(14);
  // The sections of a focused record, in the rule's order; the empty state stands in for them all.
  const bool isTagConceptEnabled = models.context.featureAvailability().isTagConceptEnabled;
  // The rule is asked with a record present, so it lists the sections of a focused record. The tag
  // concept section comes only when the feature is available, and concepts_ stays null otherwise.
  for (const ImageDetailSection section : imageDetailSections(true, isTagConceptEnabled)) {
    QWidget* widget = nullptr;
    switch (section) {
      // The empty state is built apart, as empty_, and takes no place in this column.
      case ImageDetailSection::emptyState:
        break;
      case ImageDetailSection::preview:
        widget = preview_ = new ImageDetailPreview(
            {models.results, models.review, models.concepts, models.context}, &localization_, content_);
        break;
      case ImageDetailSection::reviewControls:
        widget = reviewControls_ =
            new ReviewControls(models.results, models.review, models.projections, &localization_, content_);
        break;
      case ImageDetailSection::tagConcepts:
        widget = concepts_ = new ImageTagConceptSection(models.concepts, models.library, models.context,
                                                        &localization_, content_);
        break;
      case ImageDetailSection::filterTags:
        widget = tags_ = new ImageFilterTagsSection(models.filters, models.library, models.context,
                                                    &localization_, content_);
        break;
      case ImageDetailSection::metadata:
        widget = metadata_ = new MetadataSection(&localization_, content_);
        break;
    }
    if (widget != nullptr) sections->addWidget(widget);
  }
  column->addWidget(content_);
  column->addStretch(1);
  setWidget(body);

  // Any derived-value change may move or replace the selection; the first refresh fills the panel
  // for the selection at construction.
  connect(&models.projections, &StoreProjections::derivedValuesChanged, this, &ImageDetailPanel::refresh);
  refresh();
}

void ImageDetailPanel::refresh() {
  // A closed inspector follows the focus when it opens again, not on every arrow key meanwhile.
  if (!isVisible()) {
    isStale_ = true;
    return;
  }
  isStale_ = false;
  const RecordRef record = results_.selectedRecord();
  // Both the empty state and the content always exist; only one of them is visible at a time.
  empty_->setVisible(!record);
  content_->setVisible(static_cast<bool>(record));
  // The review controls refresh even without a selection, before the early return below.
  reviewControls_->refresh();
  if (!record) {
    // Forgetting the shown record makes a later selection fill the sections again, even if it is
    // the same record object.
    shown_ = nullptr;
    preview_->setRecord(nullptr);
    return;
  }
  // The same record object: nothing of it changed (a change replaces the record).
  if (record == shown_) return;
  shown_ = record;
  preview_->setRecord(record);
  // Null when the tag concept feature is off.
  if (concepts_) concepts_->setImagePath(record->file.path);
  tags_->setRecord(*record);
  metadata_->setMetadata(record->metadata);
}

void ImageDetailPanel::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // Catches up with the selection changes that refresh skipped while the panel was hidden.
  if (isStale_) refresh();
}

ImageDetailPanelToggleButton::ImageDetailPanelToggleButton(const AppLocalization* localization,
                                                           QWidget* parent)
    : QWidget(parent), localization_(localization ? *localization : AppLocalization::live()) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  button_ = new QToolButton(this);
  button_->setObjectName("imageDetailPanel");
  button_->setAutoRaise(true);
  button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button_->setIcon(symbolIcon("sidebar.trailing"));
  layout->addWidget(button_);
  // The click only asks: presented_ changes when the owner calls setPresented.
  connect(button_, &QToolButton::clicked, this, [this] { Q_EMIT presentedChangeRequested(!presented_); });
  // presented_ is false first, so setPresented(true) passes its early return and gives the button
  // its name and tooltip.
  presented_ = false;
  setPresented(true);
}

void ImageDetailPanelToggleButton::setPresented(bool presented) {
  if (presented == presented_) return;
  presented_ = presented;
  // The text names what a click does next: hide while presented, show otherwise.
  const QString text =
      qtText(localization_.lookup(presented_ ? Key::detailInspectorHide : Key::detailInspectorShow));
  button_->setAccessibleName(text);
  setPlainToolTip(*button_, text);
}

}  // namespace lorvex::ui
