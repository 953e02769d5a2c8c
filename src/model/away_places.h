// Where the records of a registered folder that is away make way for another registered folder
// found at its path (two disks of one name, a disk mounted over a registered folder): under a
// folder that is none on disk, a number, and the path the folder was registered at. The folder
// keeps its row there until its disk is back; a person is shown the path they registered.
#pragma once

#include <string>
#include <string_view>

namespace lorvex {

inline constexpr std::string_view kAwayPlaces = "/.lorvex-away";

// `path` as the person registered it: without the away place it made way to, if it did.
inline std::string registeredPathShown(std::string_view path) {
  if (!path.starts_with(kAwayPlaces) || path.size() <= kAwayPlaces.size() || path[kAwayPlaces.size()] != '/')
    return std::string(path);
  const std::size_t rest = path.find('/', kAwayPlaces.size() + 1);
  return rest == std::string_view::npos ? std::string(path) : std::string(path.substr(rest));
}

}  // namespace lorvex
