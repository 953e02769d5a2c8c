/*
 * Builds the sidebar's Filter section: a headline, then saved tags (an add button, one row per
 * tag, a more/less link), the model filter row with its clear button, one row per aspect, and two
 * switches. No control changes a filter itself: each starts a detached task on FiltersModel
 * through the store context, and the model's signals schedule updateSoon_, whose work
 * applyStoreState does, redrawing every row from the filters, projections and presentation state.
 * The tag-addition and model-selection popovers follow the presentation state's two flags: a
 * changed flag creates or removes the panel, and each popover's PopoverFocusReturn decides when
 * the keyboard goes back to what held it before the popover opened, or to its control. The
 * destructor disconnects the models and deletes any open panel before the section goes.
 */
#include "ui/sidebar/filter_section.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "model/enum_cases.h"
#include "store/concepts/tag_concepts_model.h"
#include "store/context/store_context.h"
#include "store/filters/filters_model.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/projections/store_projections.h"
#include "ui/common/accessibility_identifiers.h"
#include "ui/common/clipboard.h"
#include "ui/common/plain_text.h"
#include "ui/common/symbol_icon.h"
#include "ui/common/ui_roles.h"
#include "ui/common/wrapped_text_label.h"
#include "ui/sidebar/filter_row_button.h"
#include "ui/sidebar/sidebar_menus.h"
#include "ui/sidebar/sidebar_widget_helpers.h"
#include "ui/sidebar/suggestion_popovers.h"

namespace lorvex::ui {
namespace {

using Key = AppLocalizationKey;

// The order here is the order of the aspect rows, and updateFilters pairs aspectRows_[i] with
// kAspects[i] by index, so the rows and this array must stay in step.
constexpr std::array<ImageAspectFilter, 3> kAspects = {
    ImageAspectFilter::portrait, ImageAspectFilter::landscape, ImageAspectFilter::square};
static_assert(holdsEveryCaseOnce(kAspects));

QLabel* sectionHeader(const QString& title, QWidget* parent) {
  auto* label = makePlainLabel(title, parent);
  label->setFont(roleFont(FontRole::headline, QFont::DemiBold));
  label->setContentsMargins(0, 4, 0, 0);
  return label;
}

// A subsection title with an optional accessory at the trailing edge.
QWidget* subsectionHeader(const QString& title, QWidget* accessory, QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* label = makePlainLabel(title, header);
  label->setFont(roleFont(FontRole::headline, QFont::DemiBold));
  setForegroundColor(*label, roleColor(ColorRole::secondary));
  layout->addWidget(label);
  // The stretch pushes the accessory to the trailing edge; with a null accessory the title alone
  // sits at the leading edge.
  layout->addStretch(1);
  if (accessory) layout->addWidget(accessory);
  return header;
}

// Flat and borderless, left-aligned text, never an auto-default button, and focus by Tab only, so
// a click leaves the keyboard where it was.
QPushButton* linkButton(QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::TabFocus);
  button->setStyleSheet("QPushButton { border: none; padding: 0; text-align: left; }");
  return button;
}

}  // namespace

FilterSection::FilterSection(FilterSectionModels models,
                             FilterSidebarFactories::ConceptManagementFactory tagConceptManagement,
                             const AppLocalization& localizer, QWidget* parent)
    : QWidget(parent),
      models_(models),
      tagConceptManagement_(std::move(tagConceptManagement)),
      localizer_(localizer) {
  // The build order is the section's top-to-bottom order; setUpPopovers must come after the builds
  // because it takes addTag_ and modelSelect_ as the popovers' controls.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSidebarSectionSpacing);
  layout->addWidget(sectionHeader(qtText(localizer_.lookup(Key::filterTitle)), this));
  buildSavedTags(*layout);
  layout->addWidget(makeDivider(this));
  buildModelFilter(*layout);
  layout->addWidget(makeDivider(this));
  buildAspects(*layout);
  layout->addWidget(makeDivider(this));
  buildSwitches(*layout);
  setUpPopovers();
  followModels();
}

void FilterSection::buildSavedTags(QVBoxLayout& layout) {
  addTag_ = new QToolButton(this);
  addTag_->setObjectName(qtText(accessibility_id::kSidebarFilterAddTag));
  addTag_->setIcon(symbolIcon("plus"));
  addTag_->setIconSize(QSize(12, 12));
  addTag_->setFixedSize(20, 20);
  addTag_->setAutoRaise(true);
  addTag_->setFocusPolicy(Qt::TabFocus);
  const QString addTagText = qtText(localizer_.lookup(Key::filterTagAdd));
  setPlainToolTip(*addTag_, addTagText);
  addTag_->setAccessibleName(addTagText);
  // The control tells its focus return that it opened the popover, then only raises the
  // presentation flag; the panel itself is made in followPresentedFlag once that flag changes.
  connect(addTag_, &QToolButton::clicked, this, [this] {
    tagPopover_.focus.controlOpened();
    models_.presentation.presentTagAdditionPopover();
  });
  layout.addWidget(subsectionHeader(qtText(localizer_.lookup(Key::filterTagsTitle)), addTag_, this));

  tagsEmptyHint_ = new WrappedTextLabel(qtText(localizer_.lookup(Key::filterTagsEmptyHint)), this);
  tagsEmptyHint_->setObjectName("sidebar.filter.tagsEmptyHint");
  tagsEmptyHint_->setFont(roleFont(FontRole::callout));
  tagsEmptyHint_->setEvenLines(true);
  setForegroundColor(*tagsEmptyHint_, roleColor(ColorRole::secondary));
  layout.addWidget(tagsEmptyHint_);
  tagRowsLayout_ = new QVBoxLayout;
  tagRowsLayout_->setSpacing(0);
  layout.addLayout(tagRowsLayout_);
  tagMore_ = linkButton(this);
  tagMore_->setObjectName("sidebar.filter.tagMore");
  setForegroundColor(*tagMore_, roleColor(ColorRole::accent));
  // Only the presentation flag flips here; its changed signal schedules the update that relists
  // the tags and relabels this link.
  connect(tagMore_, &QPushButton::clicked, this, [this] {
    auto& presentation = models_.presentation;
    presentation.setIsFilterTagListExpanded(!presentation.isFilterTagListExpanded());
  });
  layout.addWidget(tagMore_, 0, Qt::AlignLeft);
}

void FilterSection::buildModelFilter(QVBoxLayout& layout) {
  layout.addWidget(subsectionHeader(qtText(localizer_.lookup(Key::filterModelsTitle)), nullptr, this));
  auto* modelRow = new QWidget(this);
  auto* modelLayout = new QHBoxLayout(modelRow);
  modelLayout->setContentsMargins(0, 0, 0, 0);
  modelLayout->setSpacing(8);
  modelSelect_ = new FilterRowButton(FilterRowMetrics::sidebar(), modelRow);
  modelSelect_->setObjectName(qtText(accessibility_id::kSidebarFilterModel));
  connect(modelSelect_, &FilterRowButton::clicked, this, [this] {
    modelPopover_.focus.controlOpened();
    models_.presentation.presentModelSelectionPopover();
  });
  // The model row and its clear button share one context menu, opened at the point of the click on
  // whichever of them was clicked.
  modelSelect_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(modelSelect_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { showModelRowMenu(modelSelect_, p); });
  modelLayout->addWidget(modelSelect_, 1);
  modelClear_ = new QToolButton(modelRow);
  modelClear_->setObjectName("sidebar.filter.modelClear");
  modelClear_->setIcon(tintedSymbolIcon("xmark.circle.fill", roleColor(ColorRole::secondary)));
  modelClear_->setFixedSize(22, 22);
  modelClear_->setAutoRaise(true);
  modelClear_->setFocusPolicy(Qt::TabFocus);
  const QString clearText = qtText(localizer_.lookup(Key::filterModelClear));
  setPlainToolTip(*modelClear_, clearText);
  modelClear_->setAccessibleName(clearText);
  connect(modelClear_, &QToolButton::clicked, this, &FilterSection::clearModelFilter);
  modelClear_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(modelClear_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { showModelRowMenu(modelClear_, p); });
  modelLayout->addWidget(modelClear_);
  setTabOrder(modelSelect_, modelClear_);  // Tab → × → Space clears the model filter
  layout.addWidget(modelRow);
}

void FilterSection::buildAspects(QVBoxLayout& layout) {
  layout.addWidget(subsectionHeader(qtText(localizer_.lookup(Key::filterAspectTitle)), nullptr, this));
  auto* aspectRows = new QVBoxLayout;
  aspectRows->setSpacing(0);  // spaced like the saved tags
  layout.addLayout(aspectRows);
  for (const ImageAspectFilter aspect : kAspects) {
    auto* row = new FilterRowButton(FilterRowMetrics::sidebar(), this);
    // Each row captures its own aspect; its look comes back only through updateFilters once the
    // store's filtersChanged has arrived.
    connect(row, &FilterRowButton::clicked, this, [this, aspect] {
      startFilterTask([aspect](FiltersModel& f) { return f.toggleAspectFilter(aspect); });
    });
    aspectRows_.push_back(row);
    aspectRows->addWidget(row);
  }
}

void FilterSection::buildSwitches(QVBoxLayout& layout) {
  favoritesOnly_ = new QCheckBox(mnemonicSafe(qtText(localizer_.lookup(Key::filterFavoriteOnly))), this);
  favoritesOnly_->setObjectName(qtText(accessibility_id::kSidebarFilterFavoriteOnly));
  favoritesOnly_->setFocusPolicy(Qt::TabFocus);
  // clicked, never toggled: a programmatic set must not call the store.
  connect(favoritesOnly_, &QCheckBox::clicked, this, [this](bool checked) {
    startFilterTask([checked](FiltersModel& f) { return f.setOnlyFavoritesFilter(checked); });
  });
  layout.addWidget(favoritesOnly_);
  deleteCandidatesOnly_ =
      new QCheckBox(mnemonicSafe(qtText(localizer_.lookup(Key::filterDeleteCandidatesOnly))), this);
  deleteCandidatesOnly_->setObjectName(qtText(accessibility_id::kSidebarFilterDeleteCandidatesOnly));
  deleteCandidatesOnly_->setFocusPolicy(Qt::TabFocus);
  // Also clicked, never toggled, for the same reason as the favourites box.
  connect(deleteCandidatesOnly_, &QCheckBox::clicked, this, [this](bool checked) {
    startFilterTask([checked](FiltersModel& f) { return f.setOnlyDeleteCandidatesFilter(checked); });
  });
  layout.addWidget(deleteCandidatesOnly_);
}

void FilterSection::setUpPopovers() {
  using Presentation = ImageLibraryPresentationState;
  // Each popover names its own flag and the other's, so flags() gives both and the focus return
  // can tell one popover yielding to the other from a plain close.
  tagPopover_.isPresented = &Presentation::isTagAdditionPopoverPresented;
  tagPopover_.isOtherPresented = &Presentation::isModelSelectionPopoverPresented;
  tagPopover_.control = addTag_;
  tagPopover_.make = [this] {
    return new FilterTagAdditionPanel(popoverModels(), models_.results, models_.concepts, localizer_,
                                      tagConceptManagement_, this);
  };
  modelPopover_.isPresented = &Presentation::isModelSelectionPopoverPresented;
  modelPopover_.isOtherPresented = &Presentation::isTagAdditionPopoverPresented;
  modelPopover_.control = modelSelect_;
  modelPopover_.make = [this] { return new ModelSelectionPanel(popoverModels(), localizer_, this); };
  for (Popover* popover : {&tagPopover_, &modelPopover_}) {
    // Starting from the current flag, the first changed signal acts only if the flag really
    // differs.
    popover->lastPresented = flags(*popover).isOwnPresented;
  }
  connect(&models_.presentation, &Presentation::isTagAdditionPopoverPresentedChanged, this,
          [this] { followPresentedFlag(tagPopover_); });
  connect(&models_.presentation, &Presentation::isModelSelectionPopoverPresentedChanged, this,
          [this] { followPresentedFlag(modelPopover_); });
}

void FilterSection::followModels() {
  // All three signals share one scheduled update, so a burst of changes redraws the section once.
  const auto schedule = [this] { updateSoon_.schedule(); };
  // The saved tags are no filter, so filtersChanged leaves them out; the section lists them.
  connect(&models_.filters, &FiltersModel::savedFilterTagsChanged, this, schedule);
  connect(&models_.filters, &FiltersModel::filtersChanged, this, schedule);
  connect(&models_.presentation, &ImageLibraryPresentationState::isFilterTagListExpandedChanged, this,
          schedule);
}

FilterSection::~FilterSection() {
  // The popovers are windows of their own; they go first, and nothing of the models reaches the
  // section while it goes.
  for (const QObject* model :
       std::initializer_list<const QObject*>{&models_.filters, &models_.presentation}) {
    disconnect(model, nullptr, this, nullptr);
  }
  for (const Popover* popover : {&tagPopover_, &modelPopover_}) {
    // Disconnected before it is deleted, so no signal the panel sends while it goes reaches the
    // section that is being destroyed.
    if (!popover->panel) continue;
    disconnect(popover->panel, nullptr, this, nullptr);
    delete popover->panel.data();
  }
}

FilterTagAdditionPanel* FilterSection::tagPopover() const {
  // The cast holds because tagPopover_.make only creates FilterTagAdditionPanel; with no popover
  // open this returns null.
  return static_cast<FilterTagAdditionPanel*>(tagPopover_.panel.data());
}
ModelSelectionPanel* FilterSection::modelPopover() const {
  return static_cast<ModelSelectionPanel*>(modelPopover_.panel.data());
}

void FilterSection::startFilterTask(std::function<QCoro::Task<void>(FiltersModel&)> work) {
  // The flow may outlive the section, never the model.
  models_.context.startDetached(
      [filters = &models_.filters, work = std::move(work)] { return work(*filters); });
}

FilterPopoverModels FilterSection::popoverModels() const {
  return {models_.suggestions, models_.filters, models_.presentation, models_.context};
}

// A pending scheduled update is dropped because this call does its work now.
void FilterSection::applyStoreState() {
  updateSoon_.cancel();
  updateSavedTags();
  updateFilters();
}

void FilterSection::updateSavedTags() {
  // tagRows_ maps tag to row: rows whose tag is no longer listed are removed, a missing row is
  // created once and reused on later updates, and placeInOrder then lays them out in the listed
  // order.
  const std::vector<std::string> visible = models_.projections.visibleSavedFilterTags();
  removeRowsNotIn(*tagRowsLayout_, tagRows_, visible);
  for (const std::string& tag : visible) {
    // The reference into the map inserts a null entry for a new tag, which the branch below fills.
    FilterRowButton*& row = tagRows_[tag];
    if (!row) {
      row = new FilterRowButton(FilterRowMetrics::sidebar(), this);
      connect(row, &FilterRowButton::clicked, this,
              [this, tag] { startFilterTask([tag](FiltersModel& f) { return f.toggleFilterTag(tag); }); });
      row->setContextMenuPolicy(Qt::CustomContextMenu);
      // The menu runs modally at the click point; its actions copy the tag or remove it from the
      // saved tags through the store.
      connect(row, &QWidget::customContextMenuRequested, this, [this, row, tag](const QPoint& position) {
        QMenu menu(row);
        fillMenu(menu, makeSavedFilterTagMenu([tag] { copyTextToClipboard(tag); },
                                              [this, tag] {
                                                startFilterTask([tag](FiltersModel& f) {
                                                  return f.removeSavedFilterTag(tag);
                                                });
                                              },
                                              localizer_));
        menu.exec(row->mapToGlobal(position));
      });
    }
    row->setPresentation(savedFilterTagRow(tag, models_.filters.isFilterTagSelected(tag), localizer_));
  }
  placeInOrder(*tagRowsLayout_, tagRowOrder_, visible, tagRows_);
  tagsEmptyHint_->setVisible(visible.empty());
  // The link is judged against all saved tags, not the visible ones, so it stays while the list is
  // expanded and can then read as "less"; with a collapsed count of 5, seven saved tags show it
  // and five do not.
  const bool hasMore =
      models_.filters.savedFilterTags().size() > StoreProjections::kCollapsedSavedFilterTagCount;
  tagMore_->setVisible(hasMore);
  tagMore_->setText(mnemonicSafe(qtText(localizer_.lookup(
      models_.presentation.isFilterTagListExpanded() ? Key::filterTagLess : Key::filterTagMore))));
}

void FilterSection::updateFilters() {
  // The model row's presentation is copied field by field; the trailing chevron shows only when
  // the presentation asks for it.
  const auto model = ModelFilterRowPresentation::make(models_.filters.selectedModelSource(), localizer_);
  FilterRowPresentation select;
  select.identifier = std::string(accessibility_id::kSidebarFilterModel);
  select.mark = model.mark;
  select.text = model.text;
  select.isTextSecondary = model.isTextSecondary;
  select.accessibleName = model.accessibleName;
  select.isSelected = model.isSelected;
  select.trailingSymbol = model.showsChevron ? "chevron.right" : "";
  modelSelect_->setPresentation(select);
  setPlainToolTip(*modelSelect_, qtText(model.helpText));
  modelSelect_->setAccessibleDescription(qtText(model.helpText));
  modelClear_->setVisible(model.showsClearButton);
  for (std::size_t i = 0; i < kAspects.size(); ++i) {
    aspectRows_[i]->setPresentation(
        aspectFilterRow(kAspects[i], models_.filters.isAspectFilterSelected(kAspects[i]), localizer_));
  }
  {
    // The box's signals are blocked while it is set from the model, so syncing the box never
    // reaches its handlers.
    const QSignalBlocker blocker(favoritesOnly_);
    favoritesOnly_->setChecked(models_.filters.onlyFavorites());
  }
  {
    const QSignalBlocker blocker(deleteCandidatesOnly_);
    deleteCandidatesOnly_->setChecked(models_.filters.onlyDeleteCandidates());
  }
}

void FilterSection::clearModelFilter() {
  startFilterTask([](FiltersModel& f) { return f.clearModelFilter(); });
}

// The menu's open action also marks the control as the opener, as a click on the row does.
void FilterSection::showModelRowMenu(QWidget* source, const QPoint& position) {
  QMenu menu(source);
  fillMenu(menu, makeModelFilterRowMenu(
                     models_.filters.selectedModelSource(),
                     [this] {
                       modelPopover_.focus.controlOpened();
                       models_.presentation.presentModelSelectionPopover();
                     },
                     [this] { clearModelFilter(); }, localizer_));
  menu.exec(source->mapToGlobal(position));
}

// ---- Popovers and the focus return ----

PopoverFlags FilterSection::flags(const Popover& popover) const {
  // Calls the popover's two member-function pointers on the presentation state: its own flag
  // first, then the other popover's.
  const auto& presentation = models_.presentation;
  return {(presentation.*popover.isPresented)(), (presentation.*popover.isOtherPresented)()};
}

FilterSection::Popover& FilterSection::otherThan(const Popover& popover) {
  // Chosen by address: any popover that is not tagPopover_ gets tagPopover_ back.
  return &popover == &tagPopover_ ? modelPopover_ : tagPopover_;
}

void FilterSection::noteKeyboardAtOpening(Popover& popover) {
  // Records who holds the keyboard as the popover opens, so focusAfterYield can give it back
  // later.
  QWidget* focus = QApplication::focusWidget();
  const Popover& other = otherThan(popover);
  if (focus != nullptr && other.panel != nullptr &&
      (focus == other.panel || other.panel->isAncestorOf(focus))) {
    // Opened over the other popover, which gives its keyboard up: this one takes on where that one
    // would have given it back.
    popover.keyboardBefore = other.keyboardBefore;
  } else if (focus != nullptr && focus->window() == window()) {
    popover.keyboardBefore = focus;
  } else {
    popover.keyboardBefore = nullptr;  // a menu's, or nobody's: the control takes it
  }
}

void FilterSection::focusAfterYield(Popover& popover) {
  // The control gives up focus at once; the decision waits one event-loop turn, so the flags read
  // then already include changes made in the same turn, such as the other popover opening.
  popover.control->clearFocus();
  QTimer::singleShot(0, this, [this, &popover] {
    // The timer's context is the section, so the lambda never runs after the section is gone, and
    // &popover, a member, stays valid.
    if (!popover.focus.shouldFocusAfterYield(flags(popover))) return;
    QWidget* before = popover.keyboardBefore;
    // Cleared before use, so a remembered widget receives focus at most once.
    popover.keyboardBefore = nullptr;
    // The earlier holder takes focus only while it is still a visible, enabled, focusable widget
    // of this window; otherwise the popover's control does.
    const bool canTakeIt = before != nullptr && before->window() == window() && before->isVisible() &&
                           before->isEnabled() && before->focusPolicy() != Qt::NoFocus;
    (canTakeIt ? before : popover.control)->setFocus(Qt::PopupFocusReason);
  });
}

void FilterSection::followPresentedFlag(Popover& popover) {
  const bool presented = flags(popover).isOwnPresented;
  // A repeated signal with an unchanged flag does nothing, so at most one panel exists per
  // popover.
  if (presented == popover.lastPresented) return;
  popover.lastPresented = presented;
  if (popover.focus.presentedChanged(presented, flags(popover)) ==
      PopoverFocusReturn::Decision::focusAfterYield) {
    focusAfterYield(popover);
  }
  if (presented) {
    // A panel already open for this popover is kept, not made twice.
    if (popover.panel) return;
    noteKeyboardAtOpening(popover);
    popover.control->clearFocus();
    FilterPopover* panel = popover.make();
    connect(panel, &FilterPopover::contentShown, this, [&popover] { popover.focus.contentShown(); });
    connect(panel, &FilterPopover::contentHidden, this, [this, &popover] {
      if (popover.focus.contentHidden(flags(popover)) == PopoverFocusReturn::Decision::focusAfterYield) {
        focusAfterYield(popover);
      }
    });
    popover.panel = panel;
    panel->showBeside(*popover.control);
  } else if (popover.panel) {
    // The pointer is dropped before the panel hides, and deleteLater leaves the deletion to the
    // event loop rather than deleting it here.
    FilterPopover* panel = popover.panel;
    popover.panel = nullptr;
    panel->hide();
    panel->deleteLater();
  }
}

void FilterSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show, sent by the window system, is skipped; each show by the application, with
  // tag concepts enabled, starts a detached load that captures only the concepts model.
  if (event->spontaneous()) return;
  if (models_.context.featureAvailability().isTagConceptEnabled) {
    models_.context.startDetached([concepts = &models_.concepts] { return concepts->loadTagConcepts(); });
  }
}

}  // namespace lorvex::ui
