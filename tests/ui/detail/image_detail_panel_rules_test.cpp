// The inspector's rules: its sections with the concept switch off and on, the preview's cache key,
// the review buttons' titles, symbols and enabling, and the disclosure's tap targets.
#include "ui/detail/image_detail_panel_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvex::ui {
namespace {

using S = ImageDetailSection;
using Key = AppLocalizationKey;

// When the first argument is false, only the empty state comes, whatever the second says; when it
// is true, turning the concept switch on inserts tagConcepts between reviewControls and filterTags
// and moves nothing else.
TEST(ImageDetailPanelRulesTest, SectionsComeInOrderWithConceptsOnlyWhenSwitchedOn) {
  EXPECT_EQ(imageDetailSections(false, false), std::vector<S>{S::emptyState});
  EXPECT_EQ(imageDetailSections(false, true), std::vector<S>{S::emptyState});
  EXPECT_EQ(imageDetailSections(true, false),
            (std::vector<S>{S::preview, S::reviewControls, S::filterTags, S::metadata}));
  EXPECT_EQ(imageDetailSections(true, true),
            (std::vector<S>{S::preview, S::reviewControls, S::tagConcepts, S::filterTags, S::metadata}));
}

// The key joins path, file size and modification date with the 0x1F unit separator, so a new size
// or time under the same path gives a new key.
TEST(ImageDetailPanelRulesTest, PreviewCacheKeyNamesTheFileVersion) {
  struct Case {
    double modificationDate;
    const char* text;
  };
  // A whole-number date is written with one decimal, so 5 gives "5.0" and 0 gives "0.0", while
  // 2.25 and 1700000000.5 keep their digits.
  for (const Case& c :
       std::vector<Case>{{5, "5.0"}, {2.25, "2.25"}, {1700000000.5, "1700000000.5"}, {0, "0.0"}}) {
    ImageRecord record;
    record.file = {"/a/b.png", 1234, c.modificationDate};
    EXPECT_EQ(imageDetailPreviewCacheKey(record), std::string("/a/b.png\x1f"
                                                              "1234\x1f") +
                                                      c.text);
    // With its content: another file of the same size and time under the name has another key.
    record.contentSHA256 = std::string(64, 'e');
    // A content hash, when present, is appended as a fourth separated field after the date.
    EXPECT_EQ(imageDetailPreviewCacheKey(record), std::string("/a/b.png\x1f"
                                                              "1234\x1f") +
                                                      c.text + "\x1f" + std::string(64, 'e'));
  }
}

TEST(ImageDetailPanelRulesTest, ReviewButtonsShowTheActionAPressPerforms) {
  ImageRecord plain;
  ImageRecord marked;
  marked.reviewState.favorite = true;
  marked.reviewState.deleteCandidate = true;
  struct Case {
    const char* name;
    const ImageRecord* record;
    bool canReview;
    ReviewControlsPresentation expected;
  };
  const ReviewButtonPresentation favorite{Key::reviewFavorite, "star"};
  const ReviewButtonPresentation unfavorite{Key::reviewFavoriteUnfavorite, "star.slash"};
  const ReviewButtonPresentation mark{Key::reviewDeleteCandidate, "trash"};
  const ReviewButtonPresentation unmark{Key::reviewDeleteCandidateRemove, "trash.slash"};
  // Titles and symbols follow the record's marks, and a marked record shows the undoing action;
  // the third field, enabling, is true only with a record and canReview, so a null record stays
  // disabled even when review is allowed.
  const std::vector<Case> cases = {
      {"nothing focused", nullptr, true, {favorite, mark, false}},
      {"unmarked record", &plain, true, {favorite, mark, true}},
      {"marked record", &marked, true, {unfavorite, unmark, true}},
      {"review not allowed", &marked, false, {unfavorite, unmark, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(makeReviewControlsPresentation(c.record, c.canReview), c.expected) << c.name;
}

// Only the header row flips the expansion; the copy button and the expanded text return the state
// unchanged, open or closed.
TEST(ImageDetailPanelRulesTest, OnlyTheHeaderTogglesADisclosure) {
  using T = MetadataLongTextDisclosureTapTarget;
  for (bool expanded : {false, true}) {
    EXPECT_EQ(nextDisclosureExpansion(expanded, T::headerRow), !expanded);
    EXPECT_EQ(nextDisclosureExpansion(expanded, T::copyButton), expanded);
    EXPECT_EQ(nextDisclosureExpansion(expanded, T::expandedText), expanded);
  }
}

}  // namespace
}  // namespace lorvex::ui
