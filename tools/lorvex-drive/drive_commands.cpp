/*
 * Holds the command registry of lorvex-drive and the helpers its commands share. DriveCommands
 * keeps each command in the order it was added, finds it by exact name and builds the usage text.
 * DriveContext waits for the store to go idle and prints its loaded results and last scan summary.
 * The result commands read the store's result window and selection, or set that selection.
 * printablePath and shownError turn a path and the store's error into text fit to print.
 */
#include "drive_commands.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/image_library_store.h"
#include "store/store_idle.h"
#include "ui/common/app_localization.h"
#include "ui/sidebar/sidebar_error_presentation.h"

namespace lorvex {

namespace {

// Launching, registering and each command get this long to settle.
constexpr std::chrono::minutes kSettleTimeout{30};

}  // namespace

// Goes byte by byte, so a UTF-8 name keeps its characters. Bytes of 0x80 and above are not control
// characters here and pass unchanged. For example, "a\x1bb" (ESC) prints as a\x1bb.
std::string printablePath(std::string_view path) {
  std::string printable;
  printable.reserve(path.size());
  for (const char c : path) {
    // Cast first: where char is signed, a byte above 0x7f would be negative and pass the < 0x20
    // test.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        printable += "\\\\";
        break;
      case '\n':
        printable += "\\n";
        break;
      case '\t':
        printable += "\\t";
        break;
      case '\r':
        printable += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          // Four characters ("\x" and two hex digits) plus the terminator.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          printable += escape;
        } else {
          printable += c;
        }
    }
  }
  return printable;
}

// Waits at most kSettleTimeout (30 minutes); a caller that gets false should stop, since the store
// may still be running.
bool DriveContext::settle(const char* what) const {
  if (waitUntilStoreIdle(store, kSettleTimeout)) return true;
  std::printf("error: the store did not settle after %s\n", what);
  return false;
}

// The header counts every loaded record, but at most `shownPaths` paths follow; with 0, only the
// header prints.
void DriveContext::printResults(std::size_t shownPaths) const {
  const auto& records = store.results().resultWindow().records();
  std::printf("results: %zu loaded, hasMore %s\n", records.size(),
              store.results().resultWindow().hasMoreRecords() ? "yes" : "no");
  for (std::size_t i = 0; i < records.size() && i < shownPaths; ++i) {
    std::printf("  %s\n", records[i]->file.path.c_str());
  }
}

// A store that has never scanned has no summary, so this prints a line of its own rather than
// zeros.
void DriveContext::printScanSummary() const {
  const auto& summary = store.library().lastScanSummary();
  if (!summary) {
    std::printf("scan: none recorded\n");
    return;
  }
  std::printf(
      "scan: scanned %lld indexed %lld failed %lld\n", static_cast<long long>(summary->scannedFileCount),
      static_cast<long long>(summary->indexedImageCount), static_cast<long long>(summary->failedFileCount));
  for (const auto& failure : summary->failures) {
    std::printf("  failed: %s: %s\n", failure.path.c_str(), failure.message.c_str());
  }
}

void DriveCommands::add(std::string name, std::string usage, DriveCommandHandler handler) {
  commands_.push_back({std::move(name), std::move(usage), std::move(handler)});
}

// Linear search; add does not reject duplicates, so the first command added under a name wins. A
// later add may reallocate commands_ and move the command this points to.
const DriveCommand* DriveCommands::find(std::string_view name) const {
  for (const auto& command : commands_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string DriveCommands::usageLines() const {
  std::string lines;
  for (const auto& command : commands_) lines += "  " + command.usage + "\n";
  return lines;
}

namespace {

// The count of "select N"; nothing after printing why for anything else.
std::optional<std::size_t> selectionCount(const std::vector<std::string>& arguments) {
  // Only exactly one argument made wholly of digits counts. "3" gives 3, but "3x" is rejected
  // because stoul stops after one of its two characters. A number out of range throws and is
  // rejected too.
  if (arguments.size() == 1) {
    try {
      std::size_t used = 0;
      const unsigned long count = std::stoul(arguments[0], &used);
      if (used == arguments[0].size()) return static_cast<std::size_t>(count);
    } catch (const std::exception&) {
    }
  }
  std::printf("error: select takes one count\n");
  return std::nullopt;
}

// Selects the first `count` loaded results with the focus and the anchor on the first, as a click
// on it and Shift-click on the last would.
bool selectFirst(DriveContext& context, const std::vector<std::string>& arguments) {
  // A count above the number of loaded records selects them all. With 0, `first` is empty, so the
  // focus, the selection and the anchor are all cleared.
  const std::optional<std::size_t> count = selectionCount(arguments);
  if (!count) return false;
  const auto& records = context.store.results().resultWindow().records();
  ImageIDSet images;
  for (std::size_t i = 0; i < records.size() && i < *count; ++i) images.insert(records[i]->imageID);
  // A non-empty set means at least one record was loaded, so front() is the first selected one.
  const std::optional<ImageID> first =
      images.empty() ? std::nullopt : std::optional(records.front()->imageID);
  ResultSelection& selection = context.store.results().selection();
  selection.setPrimaryImage(first);
  selection.setSelectedImages(std::move(images));
  selection.setAnchorImage(first);
  printSelection(context.store);
  return true;
}

}  // namespace

// The focus shows a path only while its record is loaded. A primary id without a loaded record
// prints "an image not loaded".
void printSelection(const ImageLibraryStore& store) {
  const ResultSelection& selection = store.results().selection();
  const ImageIDSet selected = selection.effectiveSelectedImages();
  const RecordRef focused = store.results().selectedRecord();
  std::printf("selection: %zu selected, focus %s\n", selected.size(),
              focused                    ? focused->file.path.c_str()
              : selection.primaryImage() ? "an image not loaded"
                                         : "none");
  // In the order the results show them; any not loaded last, by their ids.
  ImageIDSet listed;
  for (const RecordRef& record : store.results().resultWindow().records()) {
    if (selected.contains(record->imageID) && listed.insert(record->imageID))
      std::printf("  %s\n", record->file.path.c_str());
  }
  // Selected ids the result window has not loaded are printed by id after the loaded ones.
  for (const ImageID image : selected) {
    if (!listed.contains(image)) std::printf("  image %lld, not loaded\n", static_cast<long long>(image));
  }
}

void addResultCommands(DriveCommands& commands) {
  commands.add("results", "results [N]: the loaded results and their first N paths (10)",
               [](DriveContext& context, const std::vector<std::string>& arguments) {
                 // With no argument, 10 paths are shown. Anything stoul cannot parse ends the
                 // command with false.
                 std::size_t shown = 10;
                 if (!arguments.empty()) {
                   try {
                     shown = static_cast<std::size_t>(std::stoul(arguments[0]));
                   } catch (const std::exception&) {
                     std::printf("error: results takes a count, not %s\n", arguments[0].c_str());
                     return false;
                   }
                 }
                 context.printResults(shown);
                 return true;
               });
  commands.add("select", "select N: selects the first N loaded results, the focus on the first", selectFirst);
  commands.add("selection",
               "selection: the number of selected results and the focus, then each selected path",
               [](DriveContext& context, const std::vector<std::string>& arguments) {
                 if (!arguments.empty()) {
                   std::printf("error: selection takes no arguments\n");
                   return false;
                 }
                 printSelection(context.store);
                 return true;
               });
}

// Builds the sidebar's presentation from the context's error message and notice and the last Trash
// summary, with the third field left empty. A missing message becomes an empty string.
std::string shownError(const ImageLibraryStore& store) {
  const ui::SidebarErrorPresentation error{
      store.context().errorMessage(), store.trash().lastTrashSummary(), {}, store.context().errorNotice()};
  return error.message(ui::AppLocalization::live()).value_or(std::string());
}

}  // namespace lorvex
