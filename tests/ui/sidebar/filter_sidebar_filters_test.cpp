// The sidebar's filter section: saved tags collapsing and expanding, rows and toggles calling the
// store once, the two popovers following the store's flags both ways, the keyboard going back where
// it was when the last popover opened, and a typed tag added from the tag popover.
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include "sidebar_widget_fixture.h"
#include "store/filters/filters_model_test_access.h"
#include "ui/common/accessibility_identifiers.h"
#include "ui/common/wrapped_text_label.h"
#include "ui/sidebar/filter_row_button.h"
#include "ui/sidebar/filter_row_list.h"
#include "ui/sidebar/suggestion_popovers.h"

namespace lorvex::ui::testing {
namespace {

class FilterSidebarFiltersTest : public SidebarWidgetTest {
 protected:
  // Rows are found by the identifier derived from the tag. A tag with no built row returns null,
  // which the collapsed sixth tag relies on.
  FilterRowButton* tagRow(const std::string& tag) const {
    return find<FilterRowButton>(QString::fromStdString(accessibility_id::savedFilterTagIdentifier(tag)));
  }
  // Counts only visible rows whose object name carries the saved-tag prefix, so the other filter
  // rows built from the same button class are ignored.
  int visibleTagRows() const {
    int count = 0;
    for (auto* row : sidebar->findChildren<FilterRowButton*>()) {
      if (row->objectName().startsWith("sidebar.filter.savedTag.") && row->isVisible()) ++count;
    }
    return count;
  }
};

// Collapsed, the sixth tag has no row at all, not just a hidden one. More shows its bare
// localization key as text, and the key switches to the "less" key while the list is expanded.
TEST_F(FilterSidebarFiltersTest, SixSavedTagsCollapseToFiveAndExpand) {
  lorvex::testing::StoreOptions options;
  options.savedFilterTags = {"a", "b", "c", "d", "e", "f"};
  makeSidebar(options);
  EXPECT_FALSE(find<WrappedTextLabel>("sidebar.filter.tagsEmptyHint")->isVisible());
  EXPECT_EQ(visibleTagRows(), 5);
  EXPECT_EQ(tagRow("f"), nullptr);
  auto* more = find<QPushButton>("sidebar.filter.tagMore");
  ASSERT_TRUE(more->isVisible());
  EXPECT_EQ(more->text(), "filter.tag.more");
  FilterRowButton* first = tagRow("a");
  more->click();
  // The row count is read only after settle, because expanding takes effect once queued work has
  // run, not during the click.
  settle();
  EXPECT_EQ(visibleTagRows(), 6);
  EXPECT_EQ(more->text(), "filter.tag.less");
  EXPECT_EQ(tagRow("a"), first);  // rows are kept, not rebuilt
  more->click();
  settle();
  EXPECT_EQ(visibleTagRows(), 5);
}

// Five tags fit without a More button. Calling makeSidebar again with default options gives a
// sidebar with no saved tags, and only that one shows the empty hint.
TEST_F(FilterSidebarFiltersTest, FiveTagsHaveNoMoreButtonAndNoneShowTheHint) {
  lorvex::testing::StoreOptions options;
  options.savedFilterTags = {"a", "b", "c", "d", "e"};
  makeSidebar(options);
  EXPECT_EQ(visibleTagRows(), 5);
  EXPECT_FALSE(find<QPushButton>("sidebar.filter.tagMore")->isVisible());
  makeSidebar();
  EXPECT_EQ(visibleTagRows(), 0);
  EXPECT_TRUE(find<WrappedTextLabel>("sidebar.filter.tagsEmptyHint")->isVisible());
}

// Each change is checked as exactly one searchImages call, counted from the total just before it,
// because building the sidebar may already have searched.
TEST_F(FilterSidebarFiltersTest, RowsAndTogglesCallTheStoreOnceAndFollowIt) {
  lorvex::testing::StoreOptions options;
  options.savedFilterTags = {"sky"};
  makeSidebar(options);
  const auto searches = [this] { return callCount("searchImages"); };

  std::size_t before = searches();
  FilterRowButton* sky = tagRow("sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_FALSE(sky->isChecked());
  sky->click();
  EXPECT_FALSE(sky->isChecked());  // the click itself moves no mark
  settle();
  EXPECT_EQ(searches() - before, 1u);
  EXPECT_EQ(store->filters().selectedFilterTags(), (std::vector<std::string>{"sky"}));
  // The check mark and symbol appear only after settle, so the row shows what the store holds
  // rather than what was clicked.
  EXPECT_TRUE(sky->isChecked());
  EXPECT_EQ(sky->presentation().mark.symbol, "checkmark.circle.fill");

  before = searches();
  auto* portrait = find<FilterRowButton>("sidebar.filter.aspect.portrait");
  ASSERT_NE(portrait, nullptr);
  // A click near the right edge, away from the row's label, still selects the aspect and searches
  // once.
  QTest::mouseClick(portrait, Qt::LeftButton, {},
                    QPoint(portrait->width() - 5, portrait->height() / 2));  // the gap
  settle();
  EXPECT_EQ(searches() - before, 1u);
  EXPECT_TRUE(store->filters().isAspectFilterSelected(ImageAspectFilter::portrait));
  EXPECT_TRUE(portrait->isChecked());

  before = searches();
  auto* favorites = find<QCheckBox>("sidebar.filter.favoriteOnly");
  favorites->click();
  settle();
  EXPECT_EQ(searches() - before, 1u);
  EXPECT_TRUE(store->filters().onlyFavorites());
  EXPECT_TRUE(favorites->isChecked());
  before = searches();
  FiltersModelTestAccess::setOnlyFavorites(store->filters(),
                                           false);  // a change from the store is shown and calls nothing
  settle();
  // The switch unticks only because the store changed, while the search count stays the same, so
  // the view follows the store without writing back to it.
  EXPECT_FALSE(favorites->isChecked());
  EXPECT_EQ(searches(), before);

  before = searches();
  find<QCheckBox>("sidebar.filter.deleteCandidatesOnly")->click();
  settle();
  EXPECT_EQ(searches() - before, 1u);
  EXPECT_TRUE(store->filters().onlyDeleteCandidates());
}

// The clear button appears only while a model is set. Tab from the model row must reach it, and
// Space on it clears the model with one search.
TEST_F(FilterSidebarFiltersTest, ModelRowClearsOnceAndOnlyWhenSet) {
  makeSidebar();
  auto* clear = find<QToolButton>("sidebar.filter.modelClear");
  auto* select = find<FilterRowButton>("sidebar.filter.model");
  ASSERT_NE(select, nullptr);
  EXPECT_FALSE(clear->isVisible());
  EXPECT_EQ(select->presentation().text, "filter.model.all");
  store->filters().setSelectedModelSource("nai-v4");
  settle();
  ASSERT_TRUE(clear->isVisible());
  EXPECT_EQ(select->accessibleName(), "filter.model.filterBy(nai-v4)");
  const std::size_t before = callCount("searchImages");
  select->setFocus();
  // The focus check must hold before Space is sent, otherwise the key would land on the model row
  // and reopen the popover instead of clearing.
  QTest::keyClick(select, Qt::Key_Tab);  // Tab → × → Space
  ASSERT_EQ(QApplication::focusWidget(), clear);
  QTest::keyClick(clear, Qt::Key_Space);
  settle();
  EXPECT_FALSE(store->filters().selectedModelSource());
  EXPECT_EQ(callCount("searchImages") - before, 1u);
  EXPECT_EQ(harness.service->calls("searchImages").back().query->limit, 501);
}

// Each panel exists only while the store's flag is on: setting the flag creates it and clearing
// the flag destroys it. Closing from inside, by Escape or by Done, sets the flag back to false.
TEST_F(FilterSidebarFiltersTest, PopoversFollowTheStoreFlagBothWays) {
  makeSidebar();
  store->presentation().setIsTagAdditionPopoverPresented(true);
  settle();
  FilterTagAdditionPanel* tag = sidebar->tagPopover();
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(tag->isVisible());
  // The tag popover opens at a fixed 420 by 560.
  EXPECT_EQ(tag->size(), QSize(420, 560));
  EXPECT_EQ(callCount("tagSuggestions"), 1u);  // opening loads at once
  store->presentation().setIsTagAdditionPopoverPresented(false);
  settle();
  EXPECT_EQ(sidebar->tagPopover(), nullptr);

  store->presentation().presentModelSelectionPopover();
  settle();
  ModelSelectionPanel* model = sidebar->modelPopover();
  ASSERT_NE(model, nullptr);
  QTest::keyClick(model, Qt::Key_Escape);  // closed by Qt: the flag follows
  settle();
  EXPECT_FALSE(store->presentation().isModelSelectionPopoverPresented());
  EXPECT_EQ(sidebar->modelPopover(), nullptr);

  store->presentation().presentModelSelectionPopover();
  settle();
  ASSERT_NE(sidebar->modelPopover(), nullptr);
  findByName<QPushButton>(*sidebar->modelPopover(), "modelPopover.done")->click();
  settle();
  EXPECT_FALSE(store->presentation().isModelSelectionPopoverPresented());
  EXPECT_EQ(sidebar->modelPopover(), nullptr);
}

// The keyboard goes back where it was when a popover opened: what had it before a click on a
// control that takes no focus from a click (here the favourites switch, standing for the grid),
// also when the model popover opened over the tag popover; the control itself when the person had
// Tabbed to it; the control when what had it is hidden meanwhile.
TEST_F(FilterSidebarFiltersTest, ClosedPopoversGiveTheKeyboardBackWhereItWas) {
  makeSidebar();
  auto* addTag = find<QToolButton>("sidebar.filter.addTag");
  auto* modelRow = find<FilterRowButton>("sidebar.filter.model");
  auto* favorites = find<QCheckBox>("sidebar.filter.favoriteOnly");
  // Setting focus with OtherFocusReason stands for focus the person did not Tab to. That makes the
  // popover hand focus back here instead of to the button that opened it.
  favorites->setFocus(Qt::OtherFocusReason);
  addTag->click();
  settle();
  ASSERT_NE(sidebar->tagPopover(), nullptr);
  modelRow->click();  // opens the model popover, which closes the tag popover
  settle();
  EXPECT_EQ(sidebar->tagPopover(), nullptr);
  EXPECT_FALSE(store->presentation().isTagAdditionPopoverPresented());
  ASSERT_NE(sidebar->modelPopover(), nullptr);
  EXPECT_NE(QApplication::focusWidget(), addTag);  // the tag popover gave its focus up
  // The flag is cleared from the store side, and the focus hand-back must still happen on that
  // path, not only on Escape.
  store->presentation().setIsModelSelectionPopoverPresented(false);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), favorites);

  // Both openers go through the same steps: Tab focus, Space to open, Escape to close. Focus must
  // then land back on the opener itself.
  for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{addTag, modelRow}) {
    SCOPED_TRACE(control->objectName().toStdString());
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Space);
    settle();
    FilterPopover* popover = sidebar->tagPopover();
    // Only one popover can be open at a time, so the one that is not null is the one this opener
    // showed.
    if (popover == nullptr) popover = sidebar->modelPopover();
    ASSERT_NE(popover, nullptr);
    QTest::keyClick(popover, Qt::Key_Escape);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), control);
  }

  favorites->setFocus(Qt::OtherFocusReason);
  addTag->click();
  settle();
  ASSERT_NE(sidebar->tagPopover(), nullptr);
  // The focus target is hidden after the popover has recorded it, so the hand-back has to notice
  // that at close time and fall back to the opener.
  favorites->hide();
  QTest::keyClick(sidebar->tagPopover(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), addTag);
}

// The typed text matches a saved tag ignoring case and extra spaces, so no new tag is saved and
// the saved spelling is selected. Text made only of spaces adds nothing and stays in the field.
TEST_F(FilterSidebarFiltersTest, TypedTagIsAddedAndThePopoverStays) {
  lorvex::testing::StoreOptions options;
  options.savedFilterTags = {"Blue Sky", "cat"};
  makeSidebar(options);
  find<QToolButton>("sidebar.filter.addTag")->click();
  settle();
  FilterTagAdditionPanel* panel = sidebar->tagPopover();
  ASSERT_NE(panel, nullptr);
  auto* custom = findByName<QLineEdit>(*panel, "tagPopover.customTagField");
  custom->setFocus();
  QTest::keyClicks(custom, "  blue   sky ");
  QTest::keyClick(custom, Qt::Key_Return);
  settle();
  EXPECT_EQ(store->filters().savedFilterTags(),
            (std::vector<std::string>{"Blue Sky", "cat"}));  // the saved spelling, first
  EXPECT_EQ(store->filters().selectedFilterTags(), (std::vector<std::string>{"Blue Sky"}));
  EXPECT_TRUE(custom->text().isEmpty());
  EXPECT_EQ(sidebar->tagPopover(), panel);  // Return in the field keeps the popover

  QTest::keyClicks(custom, "   ");
  // The Add button is pressed here instead of Return, so the empty-input rule is checked on the
  // button path too.
  findByName<QPushButton>(*panel, "tagPopover.addCustomTag")->click();
  settle();
  EXPECT_EQ(custom->text(), "   ");  // nothing to add: the field keeps it

  auto* search = findByName<QLineEdit>(*panel, "tagPopover.searchField");
  search->setFocus();
  QTest::keyClick(search, Qt::Key_Return);  // elsewhere Return is Done
  settle();
  EXPECT_FALSE(store->presentation().isTagAdditionPopoverPresented());
  EXPECT_EQ(sidebar->tagPopover(), nullptr);
}

// The shortcut help's "Return adds the typed tag" holds in the field the popover focuses: the search.
// Each Return adds what was typed since the one before: the field is empty for the next tag.
TEST_F(FilterSidebarFiltersTest, ReturnInTheSearchFieldAddsEachTypedTagAndThePopoverStays) {
  lorvex::testing::StoreOptions options;
  options.savedFilterTags = {"cat"};
  makeSidebar(options);
  auto* addTag = find<QToolButton>("sidebar.filter.addTag");
  QTest::mouseClick(addTag, Qt::LeftButton, {}, addTag->rect().center());
  settle();
  FilterTagAdditionPanel* panel = sidebar->tagPopover();
  ASSERT_NE(panel, nullptr);
  auto* search = findByName<QLineEdit>(*panel, "tagPopover.searchField");
  ASSERT_EQ(QApplication::focusWidget(), search);  // focused when the popover opens
  // Leading, trailing and repeated spaces are trimmed away, so "  night   city " is saved as
  // "night city". The field must be empty after each Return, or the next tag would be appended to
  // the old text.
  for (const char* typed : {"  night   city ", "1girl", "smile"}) {
    QTest::keyClicks(search, typed);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_TRUE(search->text().isEmpty())
        << typed << ": the field keeps \"" << search->text().toStdString() << "\"";
  }
  // Each new tag goes to the front of the saved list, while the selection keeps the order in which
  // the tags were added.
  EXPECT_EQ(store->filters().savedFilterTags(),
            (std::vector<std::string>{"smile", "1girl", "night city", "cat"}));
  EXPECT_EQ(store->filters().selectedFilterTags(),
            (std::vector<std::string>{"night city", "1girl", "smile"}));
  EXPECT_TRUE(store->presentation().isTagAdditionPopoverPresented());
  EXPECT_EQ(sidebar->tagPopover(), panel);
  EXPECT_EQ(QApplication::focusWidget(), search);  // ready for the next tag
}

TEST_F(FilterSidebarFiltersTest, TagPopoverListsAndTogglesSuggestions) {
  // Two suggestions share the count 5, so the expected order c (7), A (5), b (5) shows sorting by
  // count first and then by name.
  harness.service->setTagSuggestions({{"b", 5}, {"A", 5}, {"c", 7}});
  makeSidebar();
  store->presentation().presentTagAdditionPopover();
  settle();
  FilterTagAdditionPanel* panel = sidebar->tagPopover();
  ASSERT_NE(panel, nullptr);
  auto& model = panel->listModel();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.presentationAt(0).text, "c");
  EXPECT_EQ(model.presentationAt(1).text, "A");
  EXPECT_EQ(model.presentationAt(2).text, "b");
  auto* list = findByName<QListView>(*panel, "tagPopover.list");
  ASSERT_NE(list, nullptr);
  const std::size_t before = callCount("searchImages");
  // Emitting clicked directly avoids depending on row geometry. The click selects the tag with one
  // search, marks the row, and leaves the popover open.
  Q_EMIT list->clicked(model.index(1));
  settle();
  EXPECT_EQ(callCount("searchImages") - before, 1u);
  EXPECT_EQ(store->filters().selectedFilterTags(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(model.presentationAt(1).mark.symbol, "checkmark.circle.fill");
  EXPECT_EQ(sidebar->tagPopover(), panel);
}

// Default options leave tag concepts off, and no concept search happens then. A second sidebar
// built with them on searches once at start-up.
TEST_F(FilterSidebarFiltersTest, StartUpLoadsTagConceptsOnlyWhenTheyAreOn) {
  makeSidebar();
  EXPECT_EQ(callCount("searchTagConcepts"), 0u);
  lorvex::testing::StoreOptions options;
  options.featureAvailability.isTagConceptEnabled = true;
  makeSidebar(options);
  EXPECT_EQ(callCount("searchTagConcepts"), 1u);
}

// The blank query loads at once when the popover opens. Typing only sets the loading state, and
// the request for the whole typed text goes out once the fake clock is moved past the pause, in a
// single call rather than one per key.
TEST_F(FilterSidebarFiltersTest, TypingInTheTagPopoverLoadsOnceAfterThePause) {
  makeSidebar();
  store->presentation().presentTagAdditionPopover();
  settle();
  FilterTagAdditionPanel* panel = sidebar->tagPopover();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(callCount("tagSuggestions"), 1u);  // the blank text, at once
  auto* search = findByName<QLineEdit>(*panel, "tagPopover.searchField");
  QTest::keyClicks(search, "sky");
  settle();
  EXPECT_EQ(callCount("tagSuggestions"), 1u);
  EXPECT_TRUE(store->suggestions().isTagSuggestionLoading());  // "searching" from the first key on
  // The pause is ended only by advancing the harness clock, so real time never decides when the
  // request is sent.
  harness.clock.advance(250'000'000);
  settle();
  ASSERT_EQ(callCount("tagSuggestions"), 2u);
  EXPECT_EQ(harness.service->calls("tagSuggestions").back().text, "sky");
}

// Opening the concept page records one path list, which is empty here because no image is
// selected, and it does not reload suggestions. Going back reloads once for the unchanged search
// text.
TEST_F(FilterSidebarFiltersTest, ConceptPageTakesTheSelectionAndLeavingItReloads) {
  lorvex::testing::StoreOptions options;
  options.featureAvailability.isTagConceptEnabled = true;
  makeSidebar(options);
  store->presentation().presentTagAdditionPopover();
  settle();
  FilterTagAdditionPanel* panel = sidebar->tagPopover();
  ASSERT_NE(panel, nullptr);
  const std::size_t loads = callCount("tagSuggestions");
  QPushButton* manage = nullptr;
  // The manage and back buttons are found by their localization keys, used as button text and as
  // accessible name.
  for (auto* button : panel->findChildren<QPushButton*>()) {
    if (button->text() == "tagConcept.manage") manage = button;
  }
  ASSERT_NE(manage, nullptr);
  EXPECT_TRUE(manage->isVisible());
  manage->click();
  settle();
  EXPECT_TRUE(panel->isConceptPageShownForTest());
  ASSERT_EQ(conceptPagePaths.size(), 1u);
  EXPECT_TRUE(conceptPagePaths[0].empty());  // no image selected
  EXPECT_EQ(callCount("tagSuggestions"), loads);
  QToolButton* back = nullptr;
  for (auto* button : panel->findChildren<QToolButton*>()) {
    if (button->accessibleName() == "tagSelection.title") back = button;
  }
  ASSERT_NE(back, nullptr);
  back->click();
  settle();
  EXPECT_FALSE(panel->isConceptPageShownForTest());
  EXPECT_EQ(callCount("tagSuggestions"), loads + 1);  // reloaded for the unchanged text
}

TEST_F(FilterSidebarFiltersTest, ModelPopoverChoosesAModelAndStaysOpen) {
  harness.service->setModelSuggestions({{"nai-v4", 5}, {"sdxl", 2}});
  makeSidebar();
  store->presentation().presentModelSelectionPopover();
  settle();
  ModelSelectionPanel* panel = sidebar->modelPopover();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->listModel().rowCount(), 2);
  auto* list = findByName<QListView>(*panel, "modelPopover.list");
  std::size_t before = callCount("searchImages");
  // Choosing a model searches once, marks its row, and keeps the same popover open.
  Q_EMIT list->clicked(panel->listModel().index(1));
  settle();
  EXPECT_EQ(store->filters().selectedModelSource(), "sdxl");
  EXPECT_EQ(callCount("searchImages") - before, 1u);
  EXPECT_EQ(panel->listModel().presentationAt(1).mark.symbol, "checkmark.circle.fill");
  EXPECT_EQ(sidebar->modelPopover(), panel);
  before = callCount("searchImages");
  // Clicking the already chosen row again must not clear the model, so the search count does not
  // move.
  Q_EMIT list->clicked(panel->listModel().index(1));  // the model already chosen: nothing
  settle();
  EXPECT_EQ(callCount("searchImages"), before);
}

TEST_F(FilterSidebarFiltersTest, TheSidebarCanGoWhileAPopoverIsOpen) {
  makeSidebar();
  store->presentation().presentModelSelectionPopover();
  settle();
  ASSERT_NE(sidebar->modelPopover(), nullptr);
  // The sidebar is destroyed while its popover is still open. The popover's teardown has to reach
  // the store's flag through the whole settle that follows.
  sidebar.reset();
  settle();
  EXPECT_FALSE(store->presentation().isModelSelectionPopoverPresented());  // nothing left presents it
}

}  // namespace
}  // namespace lorvex::ui::testing
