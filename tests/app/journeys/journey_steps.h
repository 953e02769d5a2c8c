// The journeys: what a new user does with Lorvex, step by step, through the real window. Each
// starts where the one before it ended (the first on a first launch, the last with a relaunch),
// so the tests and lorvex-screens run them in this order over one library.
//
//   firstLaunch  the empty window, Add Folder, the picker answered, progress, the first thumbnails
//   browse       arrows, Space and its preview, Shift and Ctrl selections, the grid's keys after
//                clicks in the header and a sort chosen, after a choice in a tile's context menu and
//                after a click on the inspector's favourite button
//   tags         the tag popover: a typed tag added with Return, a suggestion clicked, their chips;
//                closed by Escape, by Done and by a click outside it, each time giving the grid its
//                keys back (Space first, then arrows, Space, D, F)
//   filters      model (the grid's keys after its popover), aspect and favourites filters, the chips
//                row's cue clicked past its end,
//                one chip removed, Reset Filters reached, the empty grid's Reset Filters; the grid's
//                keys after each click on a sidebar row, a chip, the cue and the empty grid's button,
//                each once the search it started has landed; a filter that leaves the focused image
//                out focuses its first result; one taken off that keeps it scrolls it into view
//   marks        F and D, the banner, Undo by its button and by Ctrl+Z, then the keyboard again
//   review       the Trash review sheet by mouse and keyboard, the move, the files in the Trash
//   trashRefused a move the Trash cannot take: the failure says why, in its line and its recovery
//                row; tiles cut at the review grid's edges clicked, and pressed and moved a pixel
//                or three, without moving it; Retry once the Trash is back
//   slideshow    opened from the header, its keys, closed with Escape
//   relaunch     Ctrl+Q under a sheet, and start again: what persists is there, and no welcome
//                meanwhile; then Help > Acknowledgments
//   folderRenamed  the folder renamed and renamed back under the open window: its row, the focus and
//                monitoring follow it; a focused image beside an identical copy moved, then deleted
//   reviewFollowsRename  the Trash review open while its images' folder is renamed: it lists them at
//                their new place, and the move takes them to the Trash from there
//   changedSinceMarked  a marked image edited by another program: the review lists it as changed
//                since it was marked and never ticks it
//   swappedPictures  two pictures alike in size and time swap names while Lorvex runs and while it is
//                closed: tiles, the inspector and the review show each file's own picture; the
//                other keeps its picture when one is moved to the Trash
//   renumberedUnderThePick  nine pictures renumbered up and back under the open window, img8.png picked,
//                in either sort by date, the window's searches held while the first renumbering is
//                reported: the focus, its tile, the inspector and D stay with the picked picture;
//                renumbered while the scan that would read it waits: D marks nothing and says so,
//                and once the scan has run it marks the picked picture
//   markEveryLoaded  more images than a page; newest first, a tile past the first page clicked, then
//                2,000 new images indexed in front of it: the focus, its tile on screen and D stay
//                on it; Reset Filters with the pick past the first page of the results it brings:
//                the pick stays focused and shown; the page a new search shows marked with Ctrl+A
//                and Delete: the images after it come into the grid by themselves
//   reopen       the library held by another process, then let go; then an index of it damaged:
//                the launch that meets either opens the library by itself
//
// Thread safety: GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "journey.h"

namespace lorvex::journeys {

struct JourneyDefinition {
  std::string name;
  std::function<void(Driver&)> run;
};

const std::vector<JourneyDefinition>& allJourneys();

// The size most journeys are written for; the other is the window's minimum size.
inline constexpr QSize kStandardWindowSize{1280, 800};

}  // namespace lorvex::journeys
