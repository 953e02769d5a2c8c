// Folder bookmarks: a small versioned record that remembers a folder as a bookmark does: by its
// path, by its file system's lasting id (platform/mounts.h), by its own identity there (inode and
// birth time) and by where it lies within its file system. Resolution finds the folder on its
// file system wherever that is mounted now, follows it when it was renamed within its parent, and
// tells when it is not to be found: its file system is not mounted, or its path holds another file
// system's folder, another folder, or a link to elsewhere. The record is what the folder access
// manager stores (Base64 in its settings value); it grants nothing by itself, since Linux has no
// sandbox to open.
//
// Record layout (little-endian), version 2: "LXBM", version byte 2, flags byte (bit 0: a birth time
// is kept; bit 1: the file system's id is its own, the same at any mount point; bit 2: the file
// system numbers its files at mount), the file system's lasting id (8 bytes), inode (8 bytes),
// birth time in nanoseconds since 1970 (8 bytes, signed; 0 without one), then three texts, each a
// length (4 bytes) and its bytes: the path, the folder's place within its file system (absolute
// from the file system's root) and the file system's type as the mount table names it.
// Version 1, the records of before: "LXBM", version byte 1, device (8 bytes), inode (8 bytes),
// path length (4 bytes), the path's bytes. Any other byte sequence is undecodable.
//
// Thread safety: pure functions over the file system; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lorvex::platform {

constexpr std::uint8_t kBookmarkVersion = 2;

struct BookmarkRecord {
  std::uint8_t version = kBookmarkVersion;  // 1 for a record of before
  std::string path;                         // absolute
  std::uint64_t inode = 0;
  // Version 1 only: the device number the folder was on, which names no disk from one boot (or
  // plug) to the next.
  std::uint64_t device = 0;
  // Version 2: the lasting id of the folder's file system (0 when it could not be examined), its
  // kind, its type, the folder's birth time there and its place within it.
  std::uint64_t fileSystemID = 0;
  bool fileSystemIDIndependentOfMount = false;
  bool numbersFilesAtMount = false;
  std::optional<std::int64_t> birthNanoseconds{};
  std::string placeInFileSystem{};
  std::string fileSystemType{};

  bool operator==(const BookmarkRecord&) const = default;
};

// Bytes that are not a bookmark record of a known version.
class BookmarkDecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder could not be examined to make a bookmark (it does not exist, permission denied, …).
// Carries the errno value and the path.
class BookmarkCreationError : public std::system_error {
 public:
  BookmarkCreationError(int error, std::string path);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes the record in its version's layout.
std::vector<std::uint8_t> encodeBookmarkRecord(const BookmarkRecord& record);
// Throws BookmarkDecodingError.
BookmarkRecord decodeBookmarkRecord(std::span<const std::uint8_t> bytes);

// A bookmark (of the current version) of the folder at `path` (taken as given: absolute, symbolic
// links already resolved). Throws BookmarkCreationError when the path cannot be examined or is not
// a folder.
std::vector<std::uint8_t> createBookmarkData(const std::string& path);

struct BookmarkResolution {
  std::string path;
  bool isStale = false;  // the bookmark should be made again from `path`
  bool found = true;     // false: the folder is nowhere to be reached now; `path` is the recorded one
  // When not found: whether the folder's file system is mounted now (the folder gone from it, or
  // another at its path) rather than away. Always false for a record of version 1, which does not
  // know its file system.
  bool fileSystemPresent = true;
};

// Where the bookmarked folder is now. A version 2 record:
// - the recorded path shows the folder (its file system, and there its inode and birth time; on a
//   file system that numbers its files at mount, its place) → that path, not stale;
// - an entry of the recorded path's parent folder is the folder (a rename) → the entry, stale;
// - the folder's file system is mounted elsewhere (its id is its own) and shows the folder at its
//   place, or renamed within its parent there → that path, stale;
// - otherwise → not found (with whether its file system is mounted). Where the file system's id
//   names its mount point, the folder is
//   recognised at the recorded path by its inode and birth time (or place) on a file system of
//   its type, as a disk attached under another device number would otherwise never be.
// A version 1 record is checked by its inode alone (device numbers change from one boot to the
// next; an empty mount point is another folder than the disk's root that was mounted on it), at the
// recorded path and among the entries of its parent, and is stale whenever it is found, to be made
// again in the current version; on a file system that numbers its files at mount the folder at the
// recorded path is taken as it is.
// Throws BookmarkDecodingError only; file-system failures fall through the rules above.
BookmarkResolution resolveBookmarkData(std::span<const std::uint8_t> bytes);

// Whether a match of the record proves its folder by itself: the folder's file system has a lasting
// id of its own (its UUID), no other disk mounted now has that id (a clone of the disk beside it),
// and the folder is known there by its own identity (inode and birth time). Otherwise — FAT or
// exFAT, which number their files at mount, a disk that keeps no lasting id, a clone plugged beside
// it, a record of version 1 — a folder that matches may be another disk's: the bytes of its files
// must tell. Throws BookmarkDecodingError only.
bool bookmarkProvesFolder(std::span<const std::uint8_t> bytes);

// The lasting id of the file system the record's folder was on (lastingFileSystemIDAt); nothing for
// a record of version 1 or one whose file system could not be examined. Throws
// BookmarkDecodingError only.
std::optional<std::uint64_t> bookmarkFileSystemID(std::span<const std::uint8_t> bytes);

// Whether the folder at `path` is the bookmarked one, by what the record keeps of it (as
// resolution checks the recorded path: its file system and identity there; a record of version 1
// by its inode), wherever it lies: a folder moved to another parent, which resolution does not
// look for, is told when the person chooses it. Throws BookmarkDecodingError only.
bool bookmarkNamesFolder(std::span<const std::uint8_t> bytes, const std::string& path);

}  // namespace lorvex::platform
