// The image context menu over a store on the scripted service: which entries it offers for a
// tile inside or outside the selection and for one record, their titles and enabled states, and
// what choosing each one writes, worked out when chosen rather than when the menu was built.
#include "ui/common/image_context_menu_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/concepts/tag_concepts_model_test_access.h"
#include "store/results/results_model_test_access.h"
#include "store/review_fixture.h"
#include "store/support/test_image_ids.h"
#include "ui/results/echo_localization.h"
#include "ui/support/store_view_models.h"

namespace lorvex::ui {
namespace {

using lorvex::testing::imagePath;
using lorvex::testing::libraryImage;
using lorvex::testing::ReviewFixture;
using lorvex::testing::StoreOptions;
using Kind = ImageContextMenuEntry::Kind;

// "kind:title:symbol:enabled", submenus followed by their entries in brackets.
std::vector<std::string> describe(const std::vector<ImageContextMenuEntry>& entries) {
  // Renders each entry as one line: a separator becomes "---", anything else "title [symbol]" with
  // " disabled" added only when the entry is off. A submenu also lists its children's lines, each
  // followed by ";", inside braces, by recursion. Example: an assign submenu with two concepts
  // gives "tagConcept.assignment.assign [tag.badge.plus] { Cats & Dogs [tag]; Sky [tag]; }".
  std::vector<std::string> lines;
  for (const ImageContextMenuEntry& entry : entries) {
    if (entry.kind == Kind::separator) {
      lines.push_back("---");
      continue;
    }
    // An enabled entry gets no suffix, so an expected line without "disabled" asserts that the
    // entry is enabled.
    std::string line = entry.title + " [" + entry.symbol + "]" + (entry.isEnabled ? "" : " disabled");
    if (entry.kind == Kind::submenu) {
      line += " {";
      for (const std::string& child : describe(entry.entries)) line += " " + child + ";";
      line += " }";
    }
    lines.push_back(line);
  }
  return lines;
}

// Finds the first entry whose title starts with the prefix, in menu order. rfind at position 0 can
// match only at the start. So "review.favorite" matches either the add or the remove title,
// whichever the marks chose, but not a bulk title, which starts with "review.bulkActionTitle(".
const ImageContextMenuEntry& entryTitled(const std::vector<ImageContextMenuEntry>& entries,
                                         const std::string& prefix) {
  for (const ImageContextMenuEntry& entry : entries) {
    if (entry.title.rfind(prefix, 0) == 0) return entry;
  }
  // The miss is recorded as a non-fatal failure. A reference must still be returned, so it points
  // at a static default entry that outlives the call.
  ADD_FAILURE() << "no entry " << prefix;
  static const ImageContextMenuEntry none;
  return none;
}

// Only the two marks are set; every other ReviewState field keeps its default.
ReviewState marks(bool favorite, bool deleteCandidate) {
  ReviewState state;
  state.favorite = favorite;
  state.deleteCandidate = deleteCandidate;
  return state;
}

// Tag concept submenus appear only with this switch on. The concept test's "switched off" case
// shows the menu ending after the review items.
StoreOptions conceptsOn() {
  StoreOptions options;
  options.featureAvailability.isTagConceptEnabled = true;
  return options;
}

// One row of the menu-shape table. The fixture holds four images, and clicked indexes into them.
struct MenuCase {
  std::string name;
  std::vector<bool> favorites;  // of images 0..3 in the library and window
  std::vector<int> selected;    // focus first; one: the focus alone; empty: nothing selected
  int clicked;
  // The lines describe() is expected to produce for the whole menu.
  std::vector<std::string> menu;
};

TEST(ImageContextMenuModel, EntriesForATileInsideOrOutsideTheSelection) {
  // With three selected and image 1 favorite, not all carry the mark, so the bulk title offers add
  // with #3. With both selected images favorite, it offers remove. A click on image 3, outside
  // {0,1}, gives a single-image menu. That menu adds the open-in-finder item and a separator, and
  // offers remove because image 3 is favorite. A lone focus also gives the single-image form,
  // since one target takes plain titles.
  const MenuCase cases[] = {
      {"three selected, clicked inside",
       {false, true, false, false},
       {0, 1, 2},
       1,
       {"review.bulkActionTitle(review.favorite.add,#3) [star]",
        "review.bulkActionTitle(review.deleteCandidate.mark,#3) [trash]"}},
      {"all selected favorites",
       {true, true, false, false},
       {0, 1},
       0,
       {"review.bulkActionTitle(review.favorite.remove,#2) [star.slash]",
        "review.bulkActionTitle(review.deleteCandidate.mark,#2) [trash]"}},
      {"clicked outside the selection",
       {false, false, false, true},
       {0, 1},
       3,
       {"common.openInFinder [folder]", "---", "review.favorite.remove [star.slash]",
        "review.deleteCandidate.mark [trash]"}},
      {"lone focus counts as the selection",
       {false, false, false, false},
       {2},
       2,
       {"common.openInFinder [folder]", "---", "review.favorite.add [star]",
        "review.deleteCandidate.mark [trash]"}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ImageRecord> library;
    for (int i = 0; i < 4; ++i) library.push_back(libraryImage(i, c.favorites[static_cast<std::size_t>(i)]));
    ReviewFixture f(library);
    // A one-element selection is set through the primary image alone rather than f.select, so the
    // focus is the whole selection. An empty list leaves nothing selected.
    if (c.selected.size() == 1) {
      f.store->results().selection().setPrimaryImage(
          lorvex::testing::imageOfPath(imagePath(c.selected.front())));
    } else if (!c.selected.empty()) {
      f.select(c.selected.front(), c.selected);
    }
    const ImageRecord& clicked = library[static_cast<std::size_t>(c.clicked)];
    // The trailing {} is the reveal callback, unused here. contextSelection lets the model choose
    // between the selection and the clicked tile by whether the tile is selected.
    const auto menu = makeImageContextMenu(testing::imageContextMenuModels(*f.store),
                                           ImageContextMenuTarget::contextSelection(clicked),
                                           testing::echoLocalization(), {});
    EXPECT_EQ(describe(menu), c.menu);
  }
}

// Traces: favorites (yes, no) selected → both become favorites and image 2 is untouched. All three
// favorite and selected → all lose it. A click on image 2 outside {0,1} → only image 2 changes.
// The delete-candidate cases follow the same rule for the second mark.
TEST(ImageContextMenuModel, ReviewItemsSetTheMarkOnEveryTargetUnlessAllCarryIt) {
  const struct {
    std::string name;
    // Each pair is (favorite, deleteCandidate).
    std::vector<std::pair<bool, bool>> marksBefore;  // images 0..2
    std::vector<int> selected;
    int clicked;
    std::string item;
    std::vector<std::pair<bool, bool>> marksAfter;
  } cases[] = {
      {"mixed favorites all become favorites",
       {{true, false}, {false, false}, {false, false}},
       {0, 1},
       0,
       "review.bulkActionTitle(review.favorite.add",
       {{true, false}, {true, false}, {false, false}}},
      {"all favorites lose the mark",
       {{true, false}, {true, false}, {true, false}},
       {0, 1, 2},
       2,
       "review.bulkActionTitle(review.favorite.remove",
       {{false, false}, {false, false}, {false, false}}},
      {"outside the selection acts alone",
       {{false, false}, {false, false}, {false, false}},
       {0, 1},
       2,
       "review.favorite.add",
       {{false, false}, {false, false}, {true, false}}},
      {"delete candidates marked",
       {{false, true}, {false, false}, {false, false}},
       {0, 1},
       1,
       "review.bulkActionTitle(review.deleteCandidate.mark",
       {{false, true}, {false, true}, {false, false}}},
      {"delete candidates cleared",
       {{false, true}, {false, true}, {false, false}},
       {0, 1},
       1,
       "review.bulkActionTitle(review.deleteCandidate.remove",
       {{false, false}, {false, false}, {false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ImageRecord> library;
    for (int i = 0; i < 3; ++i) {
      const auto [favorite, deleteCandidate] = c.marksBefore[static_cast<std::size_t>(i)];
      library.push_back(libraryImage(i, favorite, deleteCandidate));
    }
    ReviewFixture f(library);
    // The first selected index is the focus, and the whole list is the selection.
    f.select(c.selected.front(), c.selected);
    const ImageRecord& clicked = library[static_cast<std::size_t>(c.clicked)];
    const auto menu = makeImageContextMenu(testing::imageContextMenuModels(*f.store),
                                           ImageContextMenuTarget::contextSelection(clicked),
                                           testing::echoLocalization(), {});
    // Snapshot taken before the action, so a single-image item can be checked for leaving the
    // selection alone.
    const PathSet selectionBefore =
        lorvex::testing::pathsOfImages(f.store->results().selection().selectedImages());
    entryTitled(menu, c.item).action();
    // The writes go through the scripted service, so events are drained before the marks are read
    // back.
    f.harness.drainEvents();
    for (int i = 0; i < 3; ++i) {
      const ReviewState state = f.libraryState(i);
      EXPECT_EQ(std::make_pair(state.favorite, state.deleteCandidate),
                c.marksAfter[static_cast<std::size_t>(i)])
          << "image " << i;
    }
    // Only items whose titles are not bulk titles act on the clicked tile alone. For these, the
    // selection must come out unchanged.
    if (c.item.rfind("review.bulk", 0) != 0) {
      EXPECT_EQ(lorvex::testing::pathsOfImages(f.store->results().selection().selectedImages()),
                selectionBefore);
    }
  }
}

// Image 1 is left out of the fixture's second list, so the clicked tile is not among the loaded
// records. Its titles come from the marks on the record passed in: both are set, so both items
// read remove. Both are disabled, and no open-in-finder item or separator is offered.
TEST(ImageContextMenuModel, ATileThatIsNotLoadedOffersDisabledItemsTitledFromWhatItShowed) {
  ReviewFixture f({libraryImage(0), libraryImage(1)}, {0});
  const auto menu = makeImageContextMenu(
      testing::imageContextMenuModels(*f.store),
      ImageContextMenuTarget::contextSelection(libraryImage(1, true, true)), testing::echoLocalization(), {});
  EXPECT_EQ(describe(menu),
            (std::vector<std::string>{"review.favorite.remove [star.slash] disabled",
                                      "review.deleteCandidate.remove [trash.slash] disabled"}));
}

TEST(ImageContextMenuModel, NothingIsReviewedWhileAPageLoads) {
  ReviewFixture f({libraryImage(0), libraryImage(1)});
  // Raises the next-page loading flag directly, without starting a real page load.
  ResultsModelTestAccess::setIsLoadingNextPage(f.store->results(), true);
  const RecordRef first = f.store->results().resultWindow().records().front();
  const auto selectionMenu =
      makeImageContextMenu(testing::imageContextMenuModels(*f.store),
                           ImageContextMenuTarget::contextSelection(*first), testing::echoLocalization(), {});
  const auto singleMenu =
      makeImageContextMenu(testing::imageContextMenuModels(*f.store), ImageContextMenuTarget::single(first),
                           testing::echoLocalization(), {});
  // Both target forms must disable both review items while the page loads.
  for (const auto* menu : {&selectionMenu, &singleMenu}) {
    EXPECT_FALSE(entryTitled(*menu, "review.favorite").isEnabled);
    EXPECT_FALSE(entryTitled(*menu, "review.deleteCandidate").isEnabled);
  }
  // The disabled action is called anyway. This checks that the action itself refuses to write, not
  // only that the menu shows it as off.
  entryTitled(singleMenu, "review.favorite").action();
  f.harness.drainEvents();
  EXPECT_FALSE(f.libraryState(0).favorite);
  EXPECT_EQ(f.callCount("updateReviewStates") + f.callCount("updateReviewState"), 0u);
}

// Image 1 is favorite and both images are selected. A single target still acts only on its own
// record. Its menu starts with the open-in-finder item, whose action hands the record's path to
// the reveal callback.
TEST(ImageContextMenuModel, SingleRecordTogglesItsOwnMarkAndRevealsItsFile) {
  ReviewFixture f({libraryImage(0), libraryImage(1, true)});
  f.select(0, {0, 1});
  const RecordRef second = f.store->results().resultWindow().records()[1];
  std::vector<std::string> revealed;
  const auto menu = makeImageContextMenu(testing::imageContextMenuModels(*f.store),
                                         ImageContextMenuTarget::single(second), testing::echoLocalization(),
                                         [&](const std::string& path) { revealed.push_back(path); });
  EXPECT_EQ(describe(menu), (std::vector<std::string>{"common.openInFinder [folder]", "---",
                                                      "review.favorite.remove [star.slash]",
                                                      "review.deleteCandidate.mark [trash]"}));
  // Index 0 is the open-in-finder item, as the describe() check above shows.
  menu[0].action();
  EXPECT_EQ(revealed, std::vector<std::string>{imagePath(1)});
  entryTitled(menu, "review.favorite").action();
  f.harness.drainEvents();
  EXPECT_FALSE(f.libraryState(1).favorite);
  EXPECT_FALSE(f.libraryState(0).favorite);  // the selection is not the target
}

// The menu is built with {0,1} selected, so it carries the bulk add title with #2. The selection
// then becomes {0,2}, and choosing the item marks 0 and 2, not 1. This shows the targets are read
// when the item is chosen.
TEST(ImageContextMenuModel, ActionsReadTheSelectionWhenChosen) {
  ReviewFixture f({libraryImage(0), libraryImage(1), libraryImage(2)});
  f.select(0, {0, 1});
  const RecordRef first = f.store->results().resultWindow().records().front();
  const auto menu =
      makeImageContextMenu(testing::imageContextMenuModels(*f.store),
                           ImageContextMenuTarget::contextSelection(*first), testing::echoLocalization(), {});
  f.select(0, {0, 2});  // the selection changed while the menu was open
  entryTitled(menu, "review.bulkActionTitle(review.favorite.add").action();
  f.harness.drainEvents();
  EXPECT_TRUE(f.libraryState(0).favorite);
  EXPECT_FALSE(f.libraryState(1).favorite);
  EXPECT_TRUE(f.libraryState(2).favorite);
}

// After the store is destroyed, every action must do nothing. Entries without an action, such as
// the separator, are skipped. No update call of either kind may reach the service.
TEST(ImageContextMenuModel, ActionsOfAMenuWhoseStoreIsGoneDoNothing) {
  ReviewFixture f({libraryImage(0)});
  const RecordRef first = f.store->results().resultWindow().records().front();
  const auto menu =
      makeImageContextMenu(testing::imageContextMenuModels(*f.store), ImageContextMenuTarget::single(first),
                           testing::echoLocalization(), {});
  f.store.reset();
  for (const ImageContextMenuEntry& entry : menu) {
    if (entry.action) entry.action();
  }
  f.harness.drainEvents();
  EXPECT_EQ(f.callCount("updateReviewStates") + f.callCount("updateReviewState"), 0u);
}

// With nothing selected, the click on image 0 gives the four single-image lines first. Only the
// tail after them depends on the switch, the concept list and the mutation flag. An empty list, or
// the switch turned off, adds nothing. Otherwise a separator and the assign and remove submenus
// follow, each listing every concept. While a mutation runs, these submenus and all their children
// are disabled.
TEST(ImageContextMenuModel, ConceptSubmenusFollowTheSwitchTheListAndTheMutationFlag) {
  // The first field is the number the service receives, as the assignment test shows with 9 for
  // Sky. Titles such as "Cats & Dogs" appear exactly as given.
  const std::vector<TagConcept> concepts = {{7, "Cats & Dogs", 3}, {9, "Sky", 1}};
  const std::string submenus =
      "tagConcept.assignment.assign [tag.badge.plus] { Cats & Dogs [tag]; Sky [tag]; }|"
      "tagConcept.assignment.remove [tag.slash] { Cats & Dogs [tag]; Sky [tag]; }";
  const std::string disabledSubmenus =
      "tagConcept.assignment.assign [tag.badge.plus] disabled { Cats & Dogs [tag] disabled; Sky [tag] "
      "disabled; }|"
      "tagConcept.assignment.remove [tag.slash] disabled { Cats & Dogs [tag] disabled; Sky [tag] disabled; }";
  const struct {
    std::string name;
    bool enabled;
    std::vector<TagConcept> concepts;
    bool mutating;
    std::string tail;  // what follows the delete-candidate item
  } cases[] = {
      {"switched off", false, concepts, false, ""},
      {"no concepts", true, {}, false, ""},
      {"offered", true, concepts, false, "---|" + submenus},
      {"mutation running", true, concepts, true, "---|" + disabledSubmenus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreOptions options;
    options.featureAvailability.isTagConceptEnabled = c.enabled;
    ReviewFixture f({libraryImage(0)}, {}, options);
    f.store->concepts().setTagConcepts(c.concepts);
    TagConceptsModelTestAccess::setIsTagConceptMutationInProgress(f.store->concepts(), c.mutating);
    const std::vector<std::string> lines = describe(makeImageContextMenu(
        testing::imageContextMenuModels(*f.store), ImageContextMenuTarget::contextSelection(libraryImage(0)),
        testing::echoLocalization(), {}));
    std::string tail;
    // Joins the lines after the first four with "|". A menu of exactly four lines yields an empty
    // tail.
    for (std::size_t i = 4; i < lines.size(); ++i) tail += (tail.empty() ? "" : "|") + lines[i];
    EXPECT_EQ(tail, c.tail);
  }
}

// The selection is {2,0} with focus 2, and the clicked image 0 lies inside it. The menu is
// therefore two bulk review items, a separator, the assign submenu and the remove submenu. Their
// children follow the order of the concept list.
TEST(ImageContextMenuModel, ConceptItemsAssignAndRemoveTheTargetPaths) {
  ReviewFixture f({libraryImage(0), libraryImage(1), libraryImage(2)}, {}, conceptsOn());
  f.store->concepts().setTagConcepts({{7, "Cats", 3}, {9, "Sky", 1}});
  f.select(2, {2, 0});
  const auto menu = makeImageContextMenu(testing::imageContextMenuModels(*f.store),
                                         ImageContextMenuTarget::contextSelection(libraryImage(0)),
                                         testing::echoLocalization(), {});
  // Checked first, so the fixed indexes below cannot run past the menu.
  ASSERT_EQ(menu.size(), 5u);
  menu[3].entries[1].action();  // assign to Sky
  f.harness.drainEvents();
  menu[4].entries[0].action();  // remove from Cats
  f.harness.drainEvents();
  const auto assigned = f.harness.service->calls("assignImagesToTagConcept");
  const auto removed = f.harness.service->calls("unassignImagesFromTagConcept");
  ASSERT_EQ(assigned.size(), 1u);
  ASSERT_EQ(removed.size(), 1u);
  // The selected records in window order, whichever tile was clicked.
  EXPECT_EQ(assigned[0].number, 9);
  EXPECT_EQ(assigned[0].paths, (std::vector<std::string>{imagePath(0), imagePath(2)}));
  EXPECT_EQ(removed[0].number, 7);
  EXPECT_EQ(removed[0].paths, (std::vector<std::string>{imagePath(0), imagePath(2)}));
}

// An empty list summarizes to count 0 with both flags false. Two states, both favorite but only
// one a delete candidate, give count 2, true, false, so a flag holds only when every state carries
// the mark. Counts 0 and 1 keep the plain title. Count 2 wraps it in the bulk title, shown by the
// echo localization as "#2".
TEST(ImageContextMenuModel, ReviewSummaryAndBulkTitle) {
  EXPECT_EQ(summarizeReviewStates({}), (ImageContextMenuReviewSummary{0, false, false}));
  EXPECT_EQ(summarizeReviewStates({marks(true, true), marks(true, false)}),
            (ImageContextMenuReviewSummary{2, true, false}));
  const AppLocalization localizer = testing::echoLocalization();
  EXPECT_EQ(reviewActionTitle(AppLocalizationKey::reviewFavoriteAdd, 0, localizer), "review.favorite.add");
  EXPECT_EQ(reviewActionTitle(AppLocalizationKey::reviewFavoriteAdd, 1, localizer), "review.favorite.add");
  EXPECT_EQ(reviewActionTitle(AppLocalizationKey::reviewFavoriteAdd, 2, localizer),
            "review.bulkActionTitle(review.favorite.add,#2)");
}

}  // namespace
}  // namespace lorvex::ui
