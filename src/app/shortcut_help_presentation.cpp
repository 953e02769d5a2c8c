/*
 * Builds the shortcut reference from constant tables: the X-macro list expands into parallel
 * arrays of case names and of cases, both indexed by enum value, and seven section tables pair
 * each item with its key text and a localization key. make() walks the sections in table order,
 * looking up each section title from its id and each action text by its key, and copies the key
 * texts unchanged. Everything here is constexpr data or a function of its localizer argument.
 */
#include "app/shortcut_help_presentation.h"

#include <array>

namespace lorvex::app {

namespace {

// Expands the same macro list in the same order as the enum, so index i holds the stringized name
// of case i.
constexpr std::array<std::string_view, kShortcutHelpItemIDCount> kRawValues = {
#define LORVEX_SHORTCUT_RAW(name) #name,
    LORVEX_SHORTCUT_HELP_ITEM_IDS(LORVEX_SHORTCUT_RAW)
#undef LORVEX_SHORTCUT_RAW
};

// Same expansion, so element i is the case whose value is i.
constexpr std::array<ShortcutHelpItemID, kShortcutHelpItemIDCount> kAllIDs = {
#define LORVEX_SHORTCUT_VALUE(name) ShortcutHelpItemID::name,
    LORVEX_SHORTCUT_HELP_ITEM_IDS(LORVEX_SHORTCUT_VALUE)
#undef LORVEX_SHORTCUT_VALUE
};

// string_view fields over literals keep the tables constexpr with no allocation.
struct ItemRow {
  ShortcutHelpItemID id;
  std::string_view shortcutText;
  std::string_view actionKey;
};

struct SectionRow {
  std::string_view id;
  // Spans over the arrays below, which have static storage, so they stay valid.
  std::span<const ItemRow> items;
};

using enum ShortcutHelpItemID;

// The undo entry stands in "global" and in "review"; the slideshow's review entries reuse the
// review entries' texts, so one action reads the same wherever it is listed. The menus' own keys
// (the inspector toggle, Quit) are listed with the window-wide ones: no menu of the platform shows
// them beside the reference.
constexpr ItemRow kGlobal[] = {
    {helpMenu, kShortcutHelpMenuShortcutText, "shortcutHelp.action.helpMenu"},
    {reviewUndoDeleteCandidate, "Ctrl+Z", "shortcutHelp.action.reviewUndoDeleteCandidate"},
    {toggleInspector, "Ctrl+Alt+I", "shortcutHelp.action.toggleInspector"},
    {quit, "Ctrl+Q", "shortcutHelp.action.quit"},
};
// Key texts are shown verbatim; only the action key is looked up.
constexpr ItemRow kFiltering[] = {
    {filterMoveFocus, "Tab / Shift+Tab", "shortcutHelp.action.filterMoveFocus"},
    {filterToggleFocusedControl, "Space", "shortcutHelp.action.filterToggleFocusedControl"},
    {filterAddTypedTag, "Return", "shortcutHelp.action.filterAddTypedTag"},
    {filterClearModel, "Tab \u2192 \u00D7 \u2192 Space", "shortcutHelp.action.filterClearModel"},
};
constexpr ItemRow kGrid[] = {
    {gridMoveSelection, "\u2191 / \u2193 / \u2190 / \u2192", "shortcutHelp.action.gridMoveSelection"},
    {gridOpenPreview, "Space", "shortcutHelp.action.gridOpenPreview"},
    {gridMarkDeleteCandidate, "Delete", "shortcutHelp.action.gridMarkDeleteCandidate"},
    {gridSelectAll, "Ctrl+A", "shortcutHelp.action.gridSelectAll"},
    {gridRangeSelection, "Shift+\u2191/\u2193/\u2190/\u2192 / Shift+Click",
     "shortcutHelp.action.gridRangeSelection"},
    {gridToggleSelection, "Ctrl+Click", "shortcutHelp.action.gridToggleSelection"},
};
constexpr ItemRow kQuickLook[] = {
    {quickLookPreviousNext, "\u2190 / \u2192", "shortcutHelp.action.quickLookPreviousNext"},
    {quickLookClose, "Space / Esc", "shortcutHelp.action.quickLookClose"},
};
constexpr ItemRow kReview[] = {
    {reviewToggleFavorite, "F", "shortcutHelp.action.reviewToggleFavorite"},
    {reviewToggleDeleteCandidate, "D", "shortcutHelp.action.reviewToggleDeleteCandidate"},
    {reviewUndoDeleteCandidate, "Ctrl+Z", "shortcutHelp.action.reviewUndoDeleteCandidate"},
};
// The entries reusing review keys still carry their own slideshow ids, so ids tell the lists apart
// while texts match.
constexpr ItemRow kSlideshow[] = {
    {slideshowTogglePlayback, "Space", "shortcutHelp.action.slideshowTogglePlayback"},
    {slideshowPreviousNext, "\u2190 / \u2192", "shortcutHelp.action.slideshowPreviousNext"},
    {slideshowVisibleCount, "\u2191 / \u2193", "shortcutHelp.action.slideshowVisibleCount"},
    {slideshowIntervalChange, "Alt+\u2191 / Alt+\u2193", "shortcutHelp.action.slideshowIntervalChange"},
    {slideshowIntervalFocus, "Tab", "shortcutHelp.action.slideshowIntervalFocus"},
    {slideshowToggleFavorite, "F", "shortcutHelp.action.reviewToggleFavorite"},
    {slideshowToggleDeleteCandidate, "D", "shortcutHelp.action.reviewToggleDeleteCandidate"},
    {slideshowUndoDeleteCandidate, "Ctrl+Z", "shortcutHelp.action.reviewUndoDeleteCandidate"},
    {slideshowClose, "Esc", "shortcutHelp.action.slideshowClose"},
};
constexpr ItemRow kDeleteCandidateReview[] = {
    {trashConfirm, "Return", "shortcutHelp.action.trashConfirm"},
    {trashCancel, "Esc", "shortcutHelp.action.trashCancel"},
};

// This order is the display order, and each id also forms its section's title key.
constexpr SectionRow kSections[] = {
    {"global", kGlobal},
    {"filtering", kFiltering},
    {"grid", kGrid},
    {"quickLook", kQuickLook},
    {"review", kReview},
    {"slideshow", kSlideshow},
    {"deleteCandidateReview", kDeleteCandidateReview},
};

}  // namespace

std::string_view rawValue(ShortcutHelpItemID id) {
  // The cast indexes by the enum's value, valid for the declared cases.
  return kRawValues[static_cast<std::size_t>(id)];
}

std::span<const ShortcutHelpItemID, kShortcutHelpItemIDCount> allShortcutHelpItemIDs() {
  // The fixed-size array converts to the fixed-extent span.
  return kAllIDs;
}

ShortcutHelpPresentation ShortcutHelpPresentation::make(const ui::AppLocalization& localizer) {
  ShortcutHelpPresentation presentation;
  presentation.title = localizer.lookup("shortcutHelp.title");
  presentation.menuTitle = localizer.lookup("shortcutHelp.menuTitle");
  presentation.visibleButtonTitle = localizer.lookup("shortcutHelp.buttonTitle");
  // Copied from the constant, not looked up, so it matches the helpMenu row of the global table.
  presentation.menuShortcutText = std::string(kShortcutHelpMenuShortcutText);
  presentation.sections.reserve(std::size(kSections));
  for (const SectionRow& row : kSections) {
    Section section;
    section.id = std::string(row.id);
    // Example: the "grid" row looks up "shortcutHelp.section.grid".
    section.title = localizer.lookup("shortcutHelp.section." + section.id);
    section.items.reserve(row.items.size());
    for (const ItemRow& item : row.items) {
      // Items keep their table order; only the action text goes through the localizer.
      section.items.push_back({item.id, std::string(item.shortcutText), localizer.lookup(item.actionKey)});
    }
    presentation.sections.push_back(std::move(section));
  }
  return presentation;
}

}  // namespace lorvex::app
