/*
 * Builds normalised image load requests and versioned cache keys for image files, with every key
 * field set apart by U+001F. The record overload of localImageFileCacheKey feeds the tile image
 * keys.
 */
#include "ui/common/local_image_load_request.h"

#include <utility>

#include "model/text/numbers.h"

namespace lorvex::ui {
namespace {
constexpr char kKeySeparator = '\x1F';
}

LocalImageLoadRequest makeLocalImageLoadRequest(std::optional<std::string> path,
                                                std::optional<std::string> previewPath,
                                                std::optional<std::string> imageCacheKey,
                                                std::optional<std::string> previewCacheKey,
                                                std::optional<int> imageMaxPixelSize) {
  LocalImageLoadRequest request;
  // Because the comparison is on optionals, a preview is kept when the path is absent; when both
  // are present it is kept only if it differs from the path.
  if (previewPath && previewPath != path) request.previewPath = std::move(previewPath);
  // A size of 0 or below leaves the field empty, which means a full decode.
  if (imageMaxPixelSize && *imageMaxPixelSize > 0) request.imageMaxPixelSize = imageMaxPixelSize;
  if (path) {
    // For example, a path "/a.jpg" with no key and a size of 320 gives "/a.jpg", U+001F, then
    // "maxPixelSize=320".
    std::string key = imageCacheKey ? std::move(*imageCacheKey) : *path;
    if (request.imageMaxPixelSize) {
      key += kKeySeparator;
      key += "maxPixelSize=";
      key += std::to_string(*request.imageMaxPixelSize);
    }
    request.imageCacheKey = std::move(key);
  }
  // The preview key is set only when a preview survived the check above, and it never carries a
  // size.
  if (request.previewPath)
    request.previewCacheKey = previewCacheKey ? std::move(previewCacheKey) : request.previewPath;
  // The path is moved only now, because the image key above was still read from it.
  request.path = std::move(path);
  return request;
}

std::string localImageFileCacheKey(std::string_view path, std::int64_t fileSize, double modificationDate,
                                   std::string_view contentSHA256) {
  std::string key(path);
  key += kKeySeparator;
  key += std::to_string(fileSize);
  key += kKeySeparator;
  key += text::formatDouble(modificationDate);
  // With no hash, the key ends after the modification time and has no trailing separator.
  if (!contentSHA256.empty()) {
    key += kKeySeparator;
    key += contentSHA256;
  }
  return key;
}

std::string localImageFileCacheKey(const ImageRecord& record) {
  // A record without a known hash passes an empty string, which leaves the hash field out of the
  // key.
  return localImageFileCacheKey(record.file.path, record.file.fileSize, record.file.modificationDate,
                                record.contentSHA256.value_or(std::string()));
}

}  // namespace lorvex::ui
