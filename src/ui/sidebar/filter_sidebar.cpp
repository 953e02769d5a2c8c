/*
 * Builds the sidebar column: a scroll area with the library section, the filter section and an
 * error line, an optional trash toolbar under it, and the dialogs that follow the folder requests.
 * Both sections and the dialogs share one requests object, whose folder actions start library
 * flows detached on the store context so a flow can run past the sidebar's end. Changes to the
 * context's error or the trash summary schedule one error-line update through errorSoon_, and
 * applyStoreState brings the sections, the error line and the scan-failure sheet up to date at
 * once.
 */
#include "ui/sidebar/filter_sidebar.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "store/context/store_context.h"
#include "store/library/library_model.h"
#include "store/trash/trash_model.h"
#include "ui/common/plain_text.h"
#include "ui/common/selectable_wrapped_text.h"
#include "ui/common/ui_roles.h"
#include "ui/sidebar/filter_section.h"
#include "ui/sidebar/library_section.h"
#include "ui/sidebar/sidebar_dialogs.h"
#include "ui/sidebar/sidebar_error_presentation.h"
#include "ui/sidebar/sidebar_widget_helpers.h"

namespace lorvex::ui {

FilterSidebar::FilterSidebar(FilterSidebarModels models, ViewResourceDisplay resourceDisplay,
                             std::function<void()> showFolderImporter,
                             std::function<void(const std::string& path)> reauthorizeFolder,
                             FilterSidebarFactories factories, const AppLocalization& localizer,
                             QWidget* parent)
    : QWidget(parent),
      library_(models.library),
      trash_(models.trash),
      context_(models.context),
      resourceDisplay_(std::move(resourceDisplay)),
      localizer_(localizer),
      requests_(FilterSidebarOperations{
                    [this] { return library_.isLibrarySyncInProgress(); },
                    [this](const std::string& path) {
                      // The path is captured by value, so the flow does not depend on the caller's
                      // string once the request returns.
                      startLibraryTask([path](LibraryModel& l) { return l.unregisterFolder(path); });
                    },
                    [this](const std::string& path) {
                      startLibraryTask([path](LibraryModel& l) -> QCoro::Task<void> {
                        co_await l.syncRegisteredFolder(path);
                      });
                    },
                    [this] {
                      // Takes no path: every registered folder is synced in one flow.
                      startLibraryTask(
                          [](LibraryModel& l) -> QCoro::Task<void> { co_await l.syncRegisteredFolders(); });
                    },
                    reauthorizeFolder,
                },
                [this] { dialogs_->followRequests(); }) {
  setObjectName("sidebar");
  setMinimumWidth(kMinimumWidth);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName("sidebar.scroll");
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The vertical bar is always shown, so the content's width stays the same whether or not it
  // overflows; with no horizontal bar and a resizable widget, the content is fitted to the
  // column's width.
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // It only holds controls: a click on one that takes no focus leaves the keyboard where it was
  // (the results grid keeps its keys) instead of handing it to the nearest ancestor that takes a
  // click's focus, and Tab goes from control to control without stopping on the column itself.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  auto* content = new QWidget(scrollArea_);
  content->setObjectName("sidebar.content");
  auto* layout = new QVBoxLayout(content);
  // Inner margins of 12 at the sides and 8 at top and bottom, with the shared spacing between
  // sections.
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(kSidebarSectionSpacing);
  librarySection_ =
      new LibrarySection(models.library, models.results, models.presentation, requests_, resourceDisplay_,
                         std::move(showFolderImporter), std::move(reauthorizeFolder), localizer_, content);
  layout->addWidget(librarySection_);
  filterSection_ = new FilterSection(
      FilterSectionModels{models.filters, models.results, models.presentation, models.suggestions,
                          models.concepts, models.projections, models.context},
      std::move(factories.tagConceptManagement), localizer_, content);
  layout->addWidget(filterSection_);
  // The red caption line under the sections; updateError decides whether it is shown and what it
  // says.
  error_ = makeSidebarCaptionLine("sidebar.error", ColorRole::red, content);
  layout->addWidget(error_);
  // The stretch keeps the sections at the top when they are shorter than the viewport.
  layout->addStretch(1);
  scrollArea_->setWidget(content);
  root->addWidget(scrollArea_, 1);
  // The trash toolbar is optional twice: the factory may be absent, and it may return null, in
  // which case nothing is added.
  if (factories.trashToolbar) {
    QWidget* toolbar = factories.trashToolbar(
        models.context, models.library,
        [&context = models.context, &trash = models.trash] {
          // The flow may outlive the sidebar, never the models.
          context.startDetached([trash = &trash] { return trash->presentDeleteCandidateTrashReview(); });
        },
        this);
    if (toolbar) root->addWidget(toolbar);
  }
  // The dialogs are made after the sections and before applyStoreState below, which calls
  // dialogs_->updateScanFailureSheet and needs them.
  dialogs_ = new SidebarDialogs(SidebarDialogModels{models.library, models.trash, models.results,
                                                    models.presentation, models.projections},
                                requests_, std::move(factories.trashReviewSheet), resourceDisplay_,
                                localizer_, *this);
  // Both signals only schedule, so several changes in one turn give a single update of the error
  // line.
  const auto schedule = [this] { errorSoon_.schedule(); };
  connect(&context_, &StoreContext::errorMessageChanged, this, schedule);
  connect(&trash_, &TrashModel::lastTrashSummaryChanged, this, schedule);
  // Brings every part up to date with the models right away, rather than waiting for a first
  // signal.
  applyStoreState();
}

FilterSidebar::~FilterSidebar() {
  // The sections go first, their popovers with them, while the requests they use are still here;
  // nothing of the models reaches the sidebar while it goes.
  disconnect(&context_, nullptr, this, nullptr);
  disconnect(&trash_, nullptr, this, nullptr);
  delete filterSection_;
  delete librarySection_;
}

QMessageBox* FilterSidebar::unregisterDialog() const {
  return dialogs_->unregisterDialog();
}
QMessageBox* FilterSidebar::syncDialog() const {
  return dialogs_->syncDialog();
}
ScanFailureDiagnosticsSheet* FilterSidebar::scanFailureSheet() const {
  return dialogs_->scanFailureSheet();
}
QDialog* FilterSidebar::trashReviewSheet() const {
  return dialogs_->trashReviewSheet();
}
// Each popover getter passes on the filter section's answer, null while that popover is closed.
FilterTagAdditionPanel* FilterSidebar::tagPopover() const {
  return filterSection_->tagPopover();
}
ModelSelectionPanel* FilterSidebar::modelPopover() const {
  return filterSection_->modelPopover();
}

// The width asked for is always kIdealWidth; only the height follows the layout.
QSize FilterSidebar::sizeHint() const {
  return {kIdealWidth, QWidget::sizeHint().height()};
}

void FilterSidebar::startLibraryTask(std::function<QCoro::Task<void>(LibraryModel&)> work) {
  // The flow may outlive the sidebar, never the model.
  context_.startDetached([library = &library_, work = std::move(work)] { return work(*library); });
}

// The sections first, then the error line, then the scan-failure sheet held by the dialogs.
void FilterSidebar::applyStoreState() {
  librarySection_->applyStoreState();
  filterSection_->applyStoreState();
  updateError();
  dialogs_->updateScanFailureSheet();
}

void FilterSidebar::updateError() {
  // Cancels any scheduled update first, since this call already does what it would do.
  errorSoon_.cancel();
  const SidebarErrorPresentation presentation{context_.errorMessage(), trash_.lastTrashSummary(),
                                              resourceDisplay_, context_.errorNotice()};
  const std::optional<std::string> message = presentation.message(localizer_);
  // With no message the line is hidden and its text emptied, so stale text never reappears when it
  // is shown again.
  error_->setVisible(message.has_value());
  error_->setText(message ? qtText(*message) : QString());
}

}  // namespace lorvex::ui
