// The inspector's preview: what a drag carries (the service's payload asked for when the drag
// begins; nothing without one, as before the library is prepared) and the context menu that acts
// on the shown record alone even while several grid tiles are selected.
#include "ui/detail/image_detail_preview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "detail_widget_fixture.h"
#include "store/support/test_image_ids.h"
#include "ui/common/image_drag.h"
#include "ui/detail/image_detail_panel.h"

namespace lorvex::ui {
namespace {

using testing::novelAIRecord;

// Adds nothing to DetailWidgetTest; makeStore, store, harness, host, focus, find and settle all
// come from that fixture.
class ImageDetailPreviewTest : public testing::DetailWidgetTest {};

TEST_F(ImageDetailPreviewTest, ADragCarriesThePayloadFileOrNothing) {
  makeStore({novelAIRecord("a b.png")});
  const ImageRecord record = *store->results().resultWindow().records().front();
  // The service has no answer for imageDragPayload yet, so the call yields no payload and no drag
  // can begin.
  EXPECT_EQ(imageDetailDragPayload(store->context(), record), std::nullopt) << "no payload, no drag";

  // The stub hands its answer back as a std::any holding an optional ImageDragPayload.
  harness.service->setAnswer("imageDragPayload", [](const lorvex::testing::ServiceCall&) {
    return std::any(std::optional<ImageDragPayload>(ImageDragPayload{"/library/a b.png"}));
  });
  const auto data = makeImageDragMimeData(imageDetailDragPayload(store->context(), record));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile("/library/a b.png"));
  // The space in "a b.png" appears literally, not percent-encoded, because QUrl::toString defaults
  // to its decoded form.
  EXPECT_EQ(data->urls()[0].toString(), "file:///library/a b.png");
}

TEST_F(ImageDetailPreviewTest, TheMenuActsOnTheShownRecordOnly) {
  makeStore(
      {novelAIRecord("a.png"), novelAIRecord("b.png", 1'699'999'999), novelAIRecord("c.png", 1'699'999'998)});
  host(std::make_unique<ImageDetailPanel>(testing::imageDetailPanelModels(*store), &localization));
  // Selecting every result and then focusing b.png leaves all three selected, as the assertion
  // below confirms.
  store->results().selectAllResults();
  focus("/library/b.png");
  ASSERT_EQ(lorvex::testing::pathsOfImages(store->results().selection().effectiveSelectedImages()).size(),
            3u);

  auto* preview = find<ImageDetailPreview>("detail.preview");
  // sendEvent delivers the event synchronously, so the menu already exists when findChild looks
  // for it.
  QContextMenuEvent event(QContextMenuEvent::Mouse, preview->rect().center(),
                          preview->mapToGlobal(preview->rect().center()));
  QCoreApplication::sendEvent(preview, &event);
  auto* menu = preview->findChild<QMenu*>("detail.preview.menu");
  ASSERT_NE(menu, nullptr);
  QAction* favorite = nullptr;
  for (QAction* action : menu->actions()) {
    // The echo localization returns each key as the text, so matching the key picks out the
    // single-record action.
    if (action->text() == "review.favorite.add") favorite = action;
  }
  ASSERT_NE(favorite, nullptr) << "the single-record title, not the bulk one";
  favorite->trigger();
  menu->close();
  // Closing the menu and settling lets the favorite write finish before the records are read.
  settle();
  for (const RecordRef& record : store->results().resultWindow().records()) {
    // Only b.png may be a favorite; a and c stay unmarked even though they are selected.
    EXPECT_EQ(record->reviewState.favorite, record->file.path == "/library/b.png") << record->file.path;
  }
}

}  // namespace
}  // namespace lorvex::ui
