/*
 * Builds the tag addition and model selection popovers on a shared FilterPopover base. The base
 * places the frameless popup beside an anchor, paints its background and border, treats a plain
 * Return as Done, and keeps the store's presented flag in step with hiding, calling each panel's
 * panelShown/panelHidden hooks. Each panel has a header, a search field and a stacked result area
 * (loading, empty, list) whose page follows the suggestions model. Suggestion signals schedule one
 * reloadSuggestions at the end of the turn, while filter signals only refresh the rows' marks.
 * Searches run through a SuggestionLoadPipeline only while the panel is visible, and hiding
 * cancels them. Row activations and added tags run detached in the store context.
 */
#include "ui/sidebar/suggestion_popovers.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/text/whitespace.h"
#include "store/concepts/tag_concepts_model.h"
#include "store/context/store_context.h"
#include "store/filters/filters_model.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/results/results_model.h"
#include "store/suggestions/suggestions_model.h"
#include "ui/common/accessibility_identifiers.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/plain_text.h"
#include "ui/common/symbol_icon.h"
#include "ui/common/ui_roles.h"
#include "ui/common/wrapped_text_label.h"
#include "ui/sidebar/filter_row_list.h"
#include "ui/sidebar/popover_placement.h"
#include "ui/sidebar/sidebar_widget_helpers.h"
#include "ui/sidebar/suggestion_load_pipeline.h"

namespace lorvex::ui {
namespace {

using Key = AppLocalizationKey;

// Used for all four margins of both panels. kPanelSpacing also separates the rows inside the tag
// panel's selection page.
constexpr int kPanelPadding = 14;
constexpr int kPanelSpacing = 14;

// "Searching" with a spinner, or the empty state with its symbol, centred in the free space.
QWidget* centredState(QWidget* parent, QWidget* top, const QString& text) {
  // Equal stretches above and below keep the top widget and the label vertically centred. The page
  // is owned by `parent`, and `top` is owned by the page once it is added.
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  layout->addWidget(top, 0, Qt::AlignHCenter);
  auto* label = new WrappedTextLabel(text, page);
  label->setAlignment(Qt::AlignHCenter);
  setForegroundColor(*label, roleColor(ColorRole::secondary));
  layout->addWidget(label, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return page;
}

QWidget* emptyState(QWidget* parent, std::string_view symbol, const QString& text) {
  auto* icon = new QLabel(parent);
  // The 28-point symbol is drawn at the parent's device pixel ratio so it stays sharp on
  // high-density screens.
  icon->setPixmap(symbolPixmap(symbol, 28, roleColor(ColorRole::secondary), parent->devicePixelRatioF()));
  return centredState(parent, icon, text);
}

QWidget* loadingState(QWidget* parent, const QString& text) {
  return centredState(parent, new BusyIndicator(BusyIndicator::Size::small, parent), text);
}

QLineEdit* searchField(QWidget* parent, const QString& placeholder, std::string_view identifier) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(placeholder);
  field->setClearButtonEnabled(true);
  // The object name comes from the given identifier, so each field can be found by it. The tag
  // panel turns the clear button off again for its custom field.
  field->setObjectName(qtText(identifier));
  return field;
}

}  // namespace

// ---- FilterPopover ----

FilterPopover::FilterPopover(FilterPopoverModels models, const AppLocalization& localizer, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), models_(models), localizer_(localizer) {
  // showBeside computes the geometry from the same kFilterPopoverSize, so the widget's size must
  // match it.
  setFixedSize(kFilterPopoverSize);
  // A close by Qt only hides the widget. It is destroyed by its parent or owner, not by the close.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

FilterPopover::~FilterPopover() = default;

void FilterPopover::showBeside(QWidget& anchor) {
  // The popup is a top-level window, so the anchor's rectangle is taken in global coordinates.
  const QRect anchorRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
  QScreen* screen = anchor.screen() ? anchor.screen() : QGuiApplication::primaryScreen();
  // Falls back to the primary screen and, without any screen, to a fixed 1920 × 1080 area, so
  // placement always has bounds.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  setGeometry(filterPopoverGeometry(anchorRect, available, kFilterPopoverSize, anchor.layoutDirection()));
  show();
  raise();
  // Activating the window gives the popup keyboard focus, so the search field can take it and
  // Return and Escape reach the popup.
  activateWindow();
}

void FilterPopover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The subclass starts its load before contentShown tells listeners that the content is on
  // screen.
  panelShown();
  Q_EMIT contentShown();
}

void FilterPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Runs on every hide, whether it came from the flag, from Qt or from the destructor.
  panelHidden();
  // Closed by Qt (a click outside, Escape) while still presented: the flag follows.
  if (isPresentedInStore()) setPresentedInStore(false);
  Q_EMIT contentHidden();
}

void FilterPopover::keyPressEvent(QKeyEvent* event) {
  // Only an unmodified Return or Enter means Done; with modifiers the key goes to QWidget's
  // default handling.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    finish();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);  // Escape closes a popup
}

void FilterPopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The fill uses the text background colour. The border rectangle is shrunk by one pixel so its
  // right and bottom lines fall inside the widget.
  painter.fillRect(rect(), roleColor(ColorRole::textBackground, palette()));
  painter.setPen(roleColor(ColorRole::separator, palette()));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FilterPopover::finish() {
  // Only the store flag changes here; the popover is not hidden by this call. Its hiding follows
  // from the flag going false.
  setPresentedInStore(false);
}

// ---- FilterTagAdditionPanel ----

FilterTagAdditionPanel::FilterTagAdditionPanel(
    FilterPopoverModels models, const ResultsModel& results, TagConceptsModel& concepts,
    const AppLocalization& localizer, FilterSidebarFactories::ConceptManagementFactory conceptManagement,
    QWidget* parent)
    : FilterPopover(models, localizer, parent),
      resultsModel_(results),
      concepts_(concepts),
      conceptManagement_(std::move(conceptManagement)),
      pipeline_(std::make_unique<SuggestionLoadPipeline>(
          models.context, SuggestionLoadPipeline::tagSuggestionSteps(models.suggestions))) {
  // Fixed object names let the panel and its list be found by name.
  setObjectName("tagPopover.panel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
  layout->setSpacing(kPanelSpacing);

  auto* header = new QHBoxLayout;
  back_ = new QToolButton(this);
  back_->setIcon(symbolIcon("chevron.backward"));
  back_->setAutoRaise(true);
  // The back button is named after the selection page it returns to.
  back_->setAccessibleName(qtText(localizer.lookup(Key::tagSelectionTitle)));
  // Hidden until the concept page is open.
  back_->hide();
  connect(back_, &QToolButton::clicked, this, [this] { showConceptPage(false); });
  header->addWidget(back_);
  title_ = makePlainLabel(qtText(localizer.lookup(Key::tagSelectionTitle)), this);
  title_->setFont(roleFont(FontRole::headline));
  header->addWidget(title_);
  header->addStretch(1);
  auto* done = new QPushButton(mnemonicSafe(qtText(localizer.lookup(Key::commonDone))), this);
  done->setObjectName(qtText(accessibility_id::kTagPopoverDone));
  // With autoDefault off, the Done button is not treated as a default button for Return. Return
  // stays with keyPressEvent and eventFilter.
  done->setAutoDefault(false);
  connect(done, &QPushButton::clicked, this, &FilterTagAdditionPanel::finish);
  header->addWidget(done);
  layout->addLayout(header);

  selectionPage_ = new QWidget(this);
  auto* page = new QVBoxLayout(selectionPage_);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(kPanelSpacing);
  search_ = searchField(selectionPage_, qtText(localizer.lookup(Key::tagSelectionSearchPlaceholder)),
                        accessibility_id::kTagPopoverSearchField);
  // Every edit runs the pipeline. runPipeline itself cancels instead of running while the panel is
  // hidden or the concept page is open.
  connect(search_, &QLineEdit::textChanged, this, [this] { runPipeline(); });
  // The filter sees Return in the search field before the QLineEdit does.
  search_->installEventFilter(this);
  page->addWidget(search_);
  auto* customRow = new QHBoxLayout;
  customRow->setSpacing(8);
  custom_ = searchField(selectionPage_, qtText(localizer.lookup(Key::tagSelectionCustomPlaceholder)),
                        accessibility_id::kTagPopoverCustomTagField);
  // The custom tag field has no clear button, unlike the search field.
  custom_->setClearButtonEnabled(false);
  custom_->installEventFilter(this);
  customRow->addWidget(custom_, 1);
  auto* add = new QPushButton(symbolIcon("plus"), mnemonicSafe(qtText(localizer.lookup(Key::commonAdd))),
                              selectionPage_);
  add->setObjectName(qtText(accessibility_id::kTagPopoverAddCustomTag));
  add->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, &FilterTagAdditionPanel::addCustomTag);
  customRow->addWidget(add);
  page->addLayout(customRow);
  manage_ = new QPushButton(symbolIcon("tag.square"),
                            mnemonicSafe(qtText(localizer.lookup(Key::tagConceptManage))), selectionPage_);
  manage_->setAutoDefault(false);
  // Within this panel, the concept page can only be opened through this button, which appears only
  // when tag concepts are enabled and a factory was given.
  manage_->setVisible(models.context.featureAvailability().isTagConceptEnabled &&
                      conceptManagement_ != nullptr);
  connect(manage_, &QPushButton::clicked, this, [this] { showConceptPage(true); });
  page->addWidget(manage_, 0, Qt::AlignLeft);
  page->addWidget(makeDivider(selectionPage_));
  // The page order matters: updateResultArea selects by index, with 0 for loading, 1 for empty and
  // 2 for the list.
  results_ = new QStackedWidget(selectionPage_);
  results_->addWidget(loadingState(results_, qtText(localizer.lookup(Key::commonSearchingSuggestions))));
  results_->addWidget(emptyState(results_, "tag", qtText(localizer.lookup(Key::commonNoSuggestions))));
  listModel_ = new FilterRowListModel(this);
  list_ = new FilterRowListView(
      *listModel_, [this](int row) { activate(row); }, results_);
  list_->setObjectName("tagPopover.list");
  results_->addWidget(list_);
  page->addWidget(results_, 1);
  layout->addWidget(selectionPage_, 1);

  // Several of these signals in one turn cause a single reloadSuggestions at the end of the turn.
  for (const auto signal :
       {&SuggestionsModel::tagSuggestionsChanged, &SuggestionsModel::tagConceptSuggestionsChanged,
        &SuggestionsModel::isTagSuggestionLoadingChanged}) {
    connect(&models.suggestions, signal, this, [this] { reloadSoon_.schedule(); });
  }
  for (const auto signal :
       {&FiltersModel::selectedFilterTagsChanged, &FiltersModel::selectedTagConceptsChanged}) {
    // A selection change only redraws the rows' selected marks; the suggestion list itself is not
    // reloaded.
    connect(&models.filters, signal, listModel_, &FilterRowListModel::refreshAll);
  }
  // Fills the list from the current suggestions so it is correct before the first show.
  reloadSuggestions();
}

// Hidden here, while the panel's own overrides still exist for the hide event.
FilterTagAdditionPanel::~FilterTagAdditionPanel() {
  // Hiding here runs hideEvent: panelHidden cancels the pipeline, and the presented flag is
  // written false if it was still set.
  hide();
}

bool FilterTagAdditionPanel::isPresentedInStore() const {
  return models_.presentation.isTagAdditionPopoverPresented();
}

void FilterTagAdditionPanel::setPresentedInStore(bool presented) {
  models_.presentation.setIsTagAdditionPopoverPresented(presented);
}

bool FilterTagAdditionPanel::eventFilter(QObject* watched, QEvent* event) {
  // Return in the custom field adds the typed tag; it never reaches the panel's Done. In the search
  // field it adds the searched text, and is Done only when nothing was typed.
  if ((watched == custom_ || watched == search_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      if (watched == custom_) {
        addCustomTag();
        return true;
      }
      // When nothing was typed, the event goes on to base handling. The unhandled Return then
      // reaches the panel's keyPressEvent, which finishes.
      if (addSearchedTag()) return true;
    }
  }
  return FilterPopover::eventFilter(watched, event);
}

void FilterTagAdditionPanel::panelShown() {
  runPipeline();
  // Focus is set after the show has completed. It is skipped if the concept page opened in the
  // meantime.
  QTimer::singleShot(0, this, [this] {
    if (!conceptPage_) search_->setFocus(Qt::PopupFocusReason);
  });
}

void FilterTagAdditionPanel::panelHidden() {
  // Pending loads stop. The next show starts again from the field's current text.
  pipeline_->cancel();
}

void FilterTagAdditionPanel::runPipeline() {
  // While the concept page covers the list, or while the panel is hidden, no load runs and any
  // running load is cancelled.
  if (conceptPage_ || !isVisible()) {
    pipeline_->cancel();
    return;
  }
  pipeline_->run(stdText(search_->text()));
}

void FilterTagAdditionPanel::reloadSuggestions() {
  // A direct call also removes any reload already scheduled, because this call does the reload
  // now.
  reloadSoon_.cancel();
  suggestions_ = models_.suggestions.tagFilterSuggestions();
  // The list keeps only the row count. Each row is built on demand from suggestions_, so
  // suggestions_ must stay unchanged until the next reset.
  listModel_->reset(static_cast<int>(suggestions_.size()), [this](int row) {
    const TagFilterSuggestion& suggestion = suggestions_[static_cast<std::size_t>(row)];
    bool selected = false;
    // A plain tag counts as selected by its value. Any other suggestion is read as a TagConcept,
    // which counts as selected by its id among the selected concepts.
    if (const auto* raw = std::get_if<TagSuggestion>(&suggestion.value)) {
      selected = models_.filters.isFilterTagSelected(raw->value);
    } else {
      const auto id = std::get<TagConcept>(suggestion.value).id;
      const auto& concepts = models_.filters.selectedTagConcepts();
      selected =
          std::any_of(concepts.begin(), concepts.end(), [id](const TagConcept& c) { return c.id == id; });
    }
    return tagSuggestionRow(suggestion, selected, localizer_);
  });
  updateResultArea();
}

void FilterTagAdditionPanel::updateResultArea() {
  // Loading takes priority over the contents. For example, not loading with 0 suggestions shows
  // the empty page (1), and 3 suggestions show the list (2).
  results_->setCurrentIndex(models_.suggestions.isTagSuggestionLoading() ? 0 : suggestions_.empty() ? 1 : 2);
}

void FilterTagAdditionPanel::activate(int row) {
  // Rows outside the current suggestions are ignored.
  if (row < 0 || static_cast<std::size_t>(row) >= suggestions_.size()) return;
  FiltersModel* filters = &models_.filters;
  if (const auto* raw = std::get_if<TagSuggestion>(&suggestions_[static_cast<std::size_t>(row)].value)) {
    // The value is copied into the task, so the detached toggle never reads suggestions_, which a
    // reload may replace.
    std::string value = raw->value;
    models_.context.startDetached([filters, value] { return filters->toggleFilterTag(value); });
  } else {
    // The whole concept is copied for the same reason. The toggle selects it if unselected and
    // unselects it if selected.
    TagConcept concept_ = std::get<TagConcept>(suggestions_[static_cast<std::size_t>(row)].value);
    models_.context.startDetached(
        [filters, concept_] { return filters->toggleSelectedTagConcept(concept_); });
  }
}

void FilterTagAdditionPanel::addCustomTag() {
  const std::optional<std::string> tag = text::normalizedWhitespace(stdText(custom_->text()));
  // The field is cleared at once, not after the detached add finishes, so a repeated Return finds
  // nothing to add.
  if (!tag) return;  // the field keeps what was typed
  custom_->clear();
  FiltersModel* filters = &models_.filters;
  std::string value = *tag;
  models_.context.startDetached([filters, value] { return filters->addFilterTag(value); });
}

bool FilterTagAdditionPanel::addSearchedTag() {
  const std::optional<std::string> tag = text::normalizedWhitespace(stdText(search_->text()));
  if (!tag) return false;
  // Emptied as the custom field is: the next tag typed is a tag of its own, not appended to this
  // one. The list then offers every tag again, the one just added marked.
  search_->clear();
  FiltersModel* filters = &models_.filters;
  std::string value = *tag;
  models_.context.startDetached([filters, value] { return filters->addFilterTag(value); });
  return true;
}

void FilterTagAdditionPanel::showConceptPage(bool shown) {
  // Asking for the state already shown does nothing, so the factory is never called twice for one
  // opening.
  if (shown == (conceptPage_ != nullptr)) return;
  if (shown) {
    std::vector<std::string> paths;
    // The concept page opens for the paths of the images selected in the results.
    for (const RecordRef& record : resultsModel_.selectedRecords()) paths.push_back(record->file.path);
    conceptPage_ = conceptManagement_(concepts_, std::move(paths), this);
    // A name given by the factory is kept; otherwise the page gets a default name.
    conceptPage_->setObjectName(conceptPage_->objectName().isEmpty()
                                    ? QStringLiteral("tagPopover.conceptPage")
                                    : conceptPage_->objectName());
    // The page is added to the panel's layout below the header with stretch 1, taking the place of
    // the hidden selection page.
    static_cast<QVBoxLayout*>(layout())->addWidget(conceptPage_, 1);
    selectionPage_->hide();
    conceptPage_->show();
    title_->setText(qtText(localizer_.lookup(Key::tagConceptTitle)));
    back_->show();
    // Loads stop while the concept page is open, because runPipeline refuses to run while
    // conceptPage_ is set.
    pipeline_->cancel();
    return;
  }
  conceptPage_->hide();
  // The page is deleted on a later event loop turn. The pointer is cleared now, so runPipeline and
  // the focus callback see the selection page as current.
  conceptPage_->deleteLater();
  conceptPage_ = nullptr;
  selectionPage_->show();
  back_->hide();
  title_->setText(qtText(localizer_.lookup(Key::tagSelectionTitle)));
  QTimer::singleShot(0, this, [this] {
    // Skipped if the concept page was opened again before this callback runs.
    if (!conceptPage_) search_->setFocus(Qt::OtherFocusReason);
  });
  // The suggestions come again for the unchanged text: a concept made or renamed meanwhile shows.
  runPipeline();
}

// ---- ModelSelectionPanel ----

ModelSelectionPanel::ModelSelectionPanel(FilterPopoverModels models, const AppLocalization& localizer,
                                         QWidget* parent)
    : FilterPopover(models, localizer, parent),
      pipeline_(std::make_unique<SuggestionLoadPipeline>(
          models.context, SuggestionLoadPipeline::modelSuggestionSteps(models.suggestions))) {
  setObjectName("modelPopover.panel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
  layout->setSpacing(kPanelSpacing);
  auto* header = new QHBoxLayout;
  auto* title = makePlainLabel(qtText(localizer.lookup(Key::modelSelectionTitle)), this);
  title->setFont(roleFont(FontRole::headline));
  header->addWidget(title);
  header->addStretch(1);
  auto* done = new QPushButton(mnemonicSafe(qtText(localizer.lookup(Key::commonDone))), this);
  done->setObjectName("modelPopover.done");
  done->setAutoDefault(false);
  connect(done, &QPushButton::clicked, this, &ModelSelectionPanel::finish);
  header->addWidget(done);
  layout->addLayout(header);
  search_ = searchField(this, qtText(localizer.lookup(Key::modelSelectionSearchPlaceholder)),
                        accessibility_id::kModelPopoverSearchField);
  // No concept page exists in this panel, so visibility alone decides whether a search runs.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (isVisible()) pipeline_->run(stdText(text));
  });
  layout->addWidget(search_);
  layout->addWidget(makeDivider(this));
  results_ = new QStackedWidget(this);
  results_->addWidget(loadingState(results_, qtText(localizer.lookup(Key::commonSearchingSuggestions))));
  results_->addWidget(emptyState(results_, "cpu", qtText(localizer.lookup(Key::commonNoSuggestions))));
  listModel_ = new FilterRowListModel(this);
  list_ = new FilterRowListView(
      *listModel_,
      [this](int row) {
        if (row < 0 || static_cast<std::size_t>(row) >= suggestions_.size()) return;
        FiltersModel* filters = &models_.filters;
        // The value is copied before the detached call, which selects this model source; it does
        // not toggle it.
        std::string value = suggestions_[static_cast<std::size_t>(row)].value;
        models_.context.startDetached([filters, value] { return filters->selectModelSource(value); });
      },
      results_);
  list_->setObjectName("modelPopover.list");
  results_->addWidget(list_);
  layout->addWidget(results_, 1);

  for (const auto signal :
       {&SuggestionsModel::modelSuggestionsChanged, &SuggestionsModel::isModelSuggestionLoadingChanged}) {
    connect(&models.suggestions, signal, this, [this] { reloadSoon_.schedule(); });
  }
  // A change of the selected model only redraws the rows' marks.
  connect(&models.filters, &FiltersModel::selectedModelSourceChanged, listModel_,
          &FilterRowListModel::refreshAll);
  reloadSuggestions();
}

ModelSelectionPanel::~ModelSelectionPanel() {
  // As in the tag panel, hiding here cancels the pipeline and clears a presented flag that is
  // still set.
  hide();
}

bool ModelSelectionPanel::isPresentedInStore() const {
  return models_.presentation.isModelSelectionPopoverPresented();
}

void ModelSelectionPanel::setPresentedInStore(bool presented) {
  models_.presentation.setIsModelSelectionPopoverPresented(presented);
}

void ModelSelectionPanel::panelShown() {
  // Loads from the field's current text, which may be left over from the last time the panel was
  // shown.
  pipeline_->run(stdText(search_->text()));
  QTimer::singleShot(0, this, [this] { search_->setFocus(Qt::PopupFocusReason); });
}

void ModelSelectionPanel::panelHidden() {
  pipeline_->cancel();
}

void ModelSelectionPanel::reloadSuggestions() {
  reloadSoon_.cancel();
  suggestions_ = models_.suggestions.modelSuggestions();
  listModel_->reset(static_cast<int>(suggestions_.size()), [this](int row) {
    const ModelSuggestion& suggestion = suggestions_[static_cast<std::size_t>(row)];
    // The selected mark comes from comparing each suggestion with the filter's currently selected
    // model source.
    return modelSuggestionRow(
        suggestion, isModelSuggestionSelected(suggestion, models_.filters.selectedModelSource()), localizer_);
  });
  updateResultArea();
}

void ModelSelectionPanel::updateResultArea() {
  // Uses the same page mapping as the tag panel: 0 while loading, 1 with no suggestions, 2 for the
  // list.
  results_->setCurrentIndex(models_.suggestions.isModelSuggestionLoading() ? 0
                            : suggestions_.empty()                         ? 1
                                                                           : 2);
}

}  // namespace lorvex::ui
