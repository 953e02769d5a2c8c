/*
 * Reads the attributes of a path, following links, and turns those of a regular file into an
 * ImageFileInfo.
 */
#include "services/indexing/file_system_file_attributes_reader.h"

#include "platform/file_attributes.h"

namespace lorvex {

std::optional<ImageFileInfo> FileSystemFileAttributesReader::readAttributes(const std::string& path,
                                                                            int* errorNumber) const {
  int error = 0;
  const auto attributes = platform::readFileAttributes(path, platform::LinkHandling::follow, &error);
  // A path that exists but is not a regular file (a folder, say) reports 0 here, yet still yields
  // no info below.
  if (errorNumber != nullptr) *errorNumber = attributes ? 0 : error;
  if (!attributes || attributes->kind != platform::FileKind::regularFile) return std::nullopt;
  return ImageFileInfo{path, attributes->size, attributes->modificationTime,
                       platform::lastingIdentity(path, *attributes)};
}

}  // namespace lorvex
