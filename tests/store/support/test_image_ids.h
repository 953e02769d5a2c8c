// The lasting id a test gives an image it makes without one: a number of its path, so that the
// records a test makes of one path, in the library and in the window, are one image, as the library
// would have them until a test says that another image took the path. The path each id was made of
// is kept, so that a test reads a selection of images in the paths it knows them by.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/image_record.h"
#include "store/image_id_set.h"
#include "store/path_set.h"
#include "store/record_ref.h"
#include "store/results/result_selection.h"

namespace lorvex::testing {

namespace detail {
struct ImagePaths {
  std::mutex mutex;
  std::unordered_map<ImageID, std::string> paths;
};
inline ImagePaths& imagePaths() {
  static ImagePaths paths;
  return paths;
}
}  // namespace detail

inline ImageID imageIDOfPath(std::string_view path) {
  const auto image = static_cast<ImageID>(std::hash<std::string_view>{}(path) >> 2) + 1;
  detail::ImagePaths& known = detail::imagePaths();
  const std::lock_guard lock(known.mutex);
  known.paths.try_emplace(image, path);
  return image;
}

inline std::optional<ImageID> imageOfPath(const std::optional<std::string>& path) {
  return path ? std::optional(imageIDOfPath(*path)) : std::nullopt;
}

inline ImageIDSet imagesOfPaths(const PathSet& paths) {
  ImageIDSet images;
  for (const std::string_view path : paths) images.insert(imageIDOfPath(path));
  return images;
}

// The path `image` was made of; "image N" for an id a test gave itself.
inline std::string pathOfImage(ImageID image) {
  detail::ImagePaths& known = detail::imagePaths();
  const std::lock_guard lock(known.mutex);
  const auto found = known.paths.find(image);
  return found != known.paths.end() ? found->second : "image " + std::to_string(image);
}

inline std::optional<std::string> pathOfImage(const std::optional<ImageID>& image) {
  return image ? std::optional(pathOfImage(*image)) : std::nullopt;
}

inline PathSet pathsOfImages(const ImageIDSet& images) {
  PathSet paths;
  for (const ImageID image : images) paths.insert(pathOfImage(image));
  return paths;
}

// A selection as the paths of its images.
struct SelectionInPaths {
  std::optional<std::string> primaryPath;
  PathSet selectedPaths;
  std::optional<std::string> anchorPath;
  friend bool operator==(const SelectionInPaths&, const SelectionInPaths&) = default;
};

inline SelectionInPaths inPaths(const ResultSelection::Snapshot& snapshot) {
  return {pathOfImage(snapshot.primaryImage), pathsOfImages(snapshot.selectedImages),
          pathOfImage(snapshot.anchorImage)};
}

inline ResultSelection::Snapshot ofPaths(const SelectionInPaths& selection) {
  return {imageOfPath(selection.primaryPath), imagesOfPaths(selection.selectedPaths),
          imageOfPath(selection.anchorPath)};
}

// Review states by the images of these paths, as the window takes them.
inline std::unordered_map<ImageID, ReviewState> statesByImage(const PathMap<ReviewState>& states) {
  std::unordered_map<ImageID, ReviewState> byImage;
  for (const auto& [path, state] : states) byImage.insert_or_assign(imageIDOfPath(path), state);
  return byImage;
}

// The record with its id, or the id of its path when it has none.
inline ImageRecord withImageID(ImageRecord record) {
  if (record.imageID == 0) record.imageID = imageIDOfPath(record.file.path);
  return record;
}

}  // namespace lorvex::testing
