/*
 * Turns a folder into a versioned byte record, reads such records back with bounds checks, and
 * finds the recorded folder again through the live mount table. createBookmarkData reads the
 * folder's attributes and the mount and file system holding it, fills a BookmarkRecord and encodes
 * it. Every public reader decodes first, so malformed bytes throw before any file system is
 * touched. Version 2 records are resolved by resolveCurrent: first the recorded path, then a
 * renamed entry of its parent, then the same places on other mounts of the same file system.
 * Version 1 records go through resolveVersion1, which matches by inode alone. placeIn and pathIn
 * convert between a path and the folder's place within its file system, using the mount's root and
 * mount point.
 */
#include "platform/bookmark_codec.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#include "platform/file_attributes.h"
#include "platform/mounts.h"

namespace lorvex::platform {
namespace {

// Every record starts with these four bytes, and the version byte follows at offset 4.
constexpr std::string_view kMagic = "LXBM";

// Bits of the version 2 flags byte. Decoding rejects a byte with any other bit set, so a new flag
// must also join the mask checked there.
constexpr std::uint8_t kHasBirthTime = 1;
constexpr std::uint8_t kIndependentOfMount = 2;
constexpr std::uint8_t kNumbersFilesAtMount = 4;

// Writes the low `bytes` bytes of `value`, least significant first, and drops the rest: 0x0102
// with 4 bytes gives 02 01 00 00.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 4-byte length and then the bytes, with no terminator, as Reader::text reads them back.
void putText(std::vector<std::uint8_t>& out, std::string_view text) {
  putLittleEndian(out, text.size(), 4);
  out.insert(out.end(), text.begin(), text.end());
}

// Reads a record's fields in order, refusing to read past its end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Checks the length before touching any byte, so a short record throws BookmarkDecodingError
  // instead of reading past the span.
  std::uint64_t number(int count) {
    need(static_cast<std::size_t>(count));
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
      value |= std::uint64_t{bytes_[at_ + static_cast<std::size_t>(i)]} << (8 * i);
    at_ += static_cast<std::size_t>(count);
    return value;
  }
  // A forged length up to 2^32-1 is refused by need() before the string is allocated.
  std::string text() {
    const std::uint64_t length = number(4);
    need(length);
    std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return value;
  }
  // Lets decoding reject trailing bytes after the last field.
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  // Compares against the bytes left rather than computing at_ + count, which cannot overflow; at_
  // never exceeds the size, so the subtraction cannot wrap.
  void need(std::uint64_t count) const {
    if (count > bytes_.size() - at_) throw BookmarkDecodingError("Folder bookmark has the wrong length");
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// An embedded NUL would silently cut the path short in every c_str()-based system call, so such a
// path is refused.
bool isAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Avoids "//name" when the folder is the root.
std::string childPath(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// Where `path` (held by `mount`) lies within the mount's file system.
std::string placeIn(const Mount& mount, const std::string& path) {
  // The caller must pass a path the mount holds. With mount point "/media/d" and root "/",
  // "/media/d/x" gives "/x". With root "/sub" (a bind mount), "/media/d" gives "/sub". An empty
  // result becomes "/".
  const std::string_view rest = mount.mountPoint == "/"
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(mount.mountPoint.size());
  std::string place = mount.root == "/" ? std::string() : mount.root;
  place += rest;
  return place.empty() ? "/" : place;
}

// Where `place` of the mount's file system shows through `mount`; nothing when the mount shows
// another part of it (a bind mount of another folder).
std::optional<std::string> pathIn(const Mount& mount, const std::string& place) {
  // Inverse of placeIn. With root "/sub" and mount point "/mnt", place "/sub/x" gives "/mnt/x".
  // "/subway" is refused by the check of the character after the root.
  std::string_view rest = place;
  if (mount.root != "/") {
    if (!place.starts_with(mount.root) ||
        (place.size() > mount.root.size() && place[mount.root.size()] != '/'))
      return std::nullopt;
    rest.remove_prefix(mount.root.size());
  } else if (rest == "/") {
    // Makes a root place "/" give "/mnt" rather than "/mnt/".
    rest = {};
  }
  if (mount.mountPoint == "/") return rest.empty() ? std::string("/") : std::string(rest);
  return mount.mountPoint + std::string(rest);
}

// Whether the folder at `path` now is the one `record` (version 2) remembers.
bool showsRecordedFolder(const BookmarkRecord& record, const std::string& path) {
  const std::optional<FileAttributes> attributes = readFileAttributes(path);
  if (!attributes || attributes->kind != FileKind::directory) return false;
  // Passing the folder's device picks the mount of its own device where mounts are stacked.
  const std::optional<MountAndFileSystem> here = currentFileSystemHolding(path, attributes->device);
  if (record.fileSystemIDIndependentOfMount) {
    if (!here || here->fileSystem.id != record.fileSystemID) return false;
  } else if (here ? here->mount.type != record.fileSystemType : !record.fileSystemType.empty()) {
    return false;
  }
  // Inode numbers made at mount mean nothing from one mount to the next, so the place is compared
  // instead. Without mount information it falls back to the path, just as creation stored it.
  if (record.numbersFilesAtMount)
    return (here ? placeIn(here->mount, path) : path) == record.placeInFileSystem;
  // Both birth times absent also counts as equal.
  return attributes->inode == record.inode && attributes->birthNanoseconds == record.birthNanoseconds;
}

// The entry of `folder` that is the recorded folder (by `matches`), or "" when none is.
template <typename Matches>
std::string findRenamedEntry(const std::string& folder, std::uint64_t inode, const Matches& matches) {
  // The deleter closes the directory on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
  if (!directory) return {};
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // d_ino is the inode within the folder's file system; it differs from st_ino only on mount
    // points, which are not renamed folders.
    if (static_cast<std::uint64_t>(entry->d_ino) != inode) continue;
    std::string candidate = childPath(folder, name);
    // An equal inode alone is not enough: `matches` also checks the file system and birth time.
    if (matches(candidate)) return candidate;
  }
  return {};
}

BookmarkResolution resolveCurrent(const BookmarkRecord& record) {
  const auto matches = [&](const std::string& path) { return showsRecordedFolder(record, path); };
  const auto foundNear = [&](const std::string& path) -> std::optional<BookmarkResolution> {
    // A match at the recorded path is not stale. One found through another mount's path is stale.
    if (matches(path)) return BookmarkResolution{path, path != record.path, true};
    // Numbers made at mount name no folder from one mount to the next: no rename can be told.
    if (record.numbersFilesAtMount || path == "/") return std::nullopt;
    std::string renamed = findRenamedEntry(parentOf(path), record.inode, matches);
    if (renamed.empty()) return std::nullopt;
    return BookmarkResolution{std::move(renamed), true, true};
  };
  // Tried first, so a folder still in place never triggers a scan of the other mounts.
  if (auto found = foundNear(record.path)) return *found;
  if (!record.fileSystemIDIndependentOfMount) {
    // Its id names the mount point: mounted when the recorded path's file system has it.
    return {record.path, false, false, lastingFileSystemIDAt(record.path) == record.fileSystemID};
  }
  // Lists only mounts of the same type whose lasting id is independent of the mount point and
  // equal to the record's.
  const std::vector<Mount> mounts = currentMountsOfFileSystem(record.fileSystemID, record.fileSystemType);
  for (const Mount& mount : mounts) {
    const std::optional<std::string> there = pathIn(mount, record.placeInFileSystem);
    // The recorded path was already tried by the first foundNear call.
    if (!there || *there == record.path) continue;
    if (auto found = foundNear(*there)) return *found;
  }
  // Here the file system counts as present when any mount of it exists now.
  return {record.path, false, false, !mounts.empty()};
}

// Only kind and inode are checked, because version 1 records keep no file system identity or birth
// time.
bool showsRecordedFolderOfVersion1(const BookmarkRecord& record, const std::string& path) {
  const std::optional<FileAttributes> attributes = readFileAttributes(path);
  return attributes && attributes->kind == FileKind::directory && attributes->inode == record.inode;
}

BookmarkResolution resolveVersion1(const BookmarkRecord& record) {
  const auto matches = [&](const std::string& path) { return showsRecordedFolderOfVersion1(record, path); };
  // Any version 1 match is stale so that it gets rewritten in version 2.
  if (matches(record.path)) return {record.path, true, true};
  if (const std::optional<FileAttributes> attributes = readFileAttributes(record.path);
      attributes && attributes->kind == FileKind::directory) {
    const std::optional<MountedFileSystem> fileSystem = currentFileSystemOf(record.path, attributes->device);
    // On such file systems the stored inode cannot be compared, so any folder at the path is
    // accepted.
    if (fileSystem && fileSystem->numbersFilesAtMount) return {record.path, true, true};
  }
  if (record.path != "/") {
    std::string renamed = findRenamedEntry(parentOf(record.path), record.inode, matches);
    if (!renamed.empty()) return {std::move(renamed), true, true};
  }
  // Version 1 knows nothing of its file system, so it is never reported present.
  return {record.path, false, false, false};
}

}  // namespace

// std::system_error appends the errno text to this message.
BookmarkCreationError::BookmarkCreationError(int error, std::string path)
    : std::system_error(error, std::generic_category(), "Cannot create a bookmark for " + path),
      path_(std::move(path)) {}

// Record version 1 gets the old layout. Any other version gets the version 2 layout with its own
// version byte.
std::vector<std::uint8_t> encodeBookmarkRecord(const BookmarkRecord& record) {
  std::vector<std::uint8_t> out;
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  out.push_back(record.version);
  if (record.version == 1) {
    putLittleEndian(out, record.device, 8);
    putLittleEndian(out, record.inode, 8);
    putText(out, record.path);
    return out;
  }
  std::uint8_t flags = 0;
  // The flag, not the field, says whether a birth time exists, so a real birth time of 0 stays
  // distinct from none.
  if (record.birthNanoseconds) flags |= kHasBirthTime;
  if (record.fileSystemIDIndependentOfMount) flags |= kIndependentOfMount;
  if (record.numbersFilesAtMount) flags |= kNumbersFilesAtMount;
  out.push_back(flags);
  putLittleEndian(out, record.fileSystemID, 8);
  putLittleEndian(out, record.inode, 8);
  // Negative birth times round-trip as two's complement through the cast back in decode.
  putLittleEndian(out, static_cast<std::uint64_t>(record.birthNanoseconds.value_or(0)), 8);
  putText(out, record.path);
  putText(out, record.placeInFileSystem);
  putText(out, record.fileSystemType);
  return out;
}

BookmarkRecord decodeBookmarkRecord(std::span<const std::uint8_t> bytes) {
  // At least the magic plus the version byte, which is read at bytes[4].
  if (bytes.size() < kMagic.size() + 1 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    throw BookmarkDecodingError("Not a folder bookmark");
  }
  BookmarkRecord record;
  record.version = bytes[4];
  Reader reader(bytes.subspan(5));
  if (record.version == 1) {
    record.device = reader.number(8);
    record.inode = reader.number(8);
    record.path = reader.text();
  } else if (record.version == kBookmarkVersion) {
    const auto flags = static_cast<std::uint8_t>(reader.number(1));
    if ((flags & ~(kHasBirthTime | kIndependentOfMount | kNumbersFilesAtMount)) != 0)
      throw BookmarkDecodingError("Folder bookmark has unknown flags");
    record.fileSystemID = reader.number(8);
    record.inode = reader.number(8);
    // Always consumed to keep the reader aligned, but kept only when the flag says so.
    const auto birth = static_cast<std::int64_t>(reader.number(8));
    if ((flags & kHasBirthTime) != 0) record.birthNanoseconds = birth;
    record.fileSystemIDIndependentOfMount = (flags & kIndependentOfMount) != 0;
    record.numbersFilesAtMount = (flags & kNumbersFilesAtMount) != 0;
    record.path = reader.text();
    record.placeInFileSystem = reader.text();
    record.fileSystemType = reader.text();
    // pathIn relies on the place being absolute.
    if (!isAbsolutePath(record.placeInFileSystem))
      throw BookmarkDecodingError("Folder bookmark holds an invalid place");
  } else {
    throw BookmarkDecodingError("Unsupported folder bookmark version " + std::to_string(record.version));
  }
  if (!reader.atEnd()) throw BookmarkDecodingError("Folder bookmark has the wrong length");
  // Checked for both versions, after the length check, so every decoded record has an absolute
  // path without NULs.
  if (!isAbsolutePath(record.path)) throw BookmarkDecodingError("Folder bookmark holds an invalid path");
  return record;
}

std::vector<std::uint8_t> createBookmarkData(const std::string& path) {
  // Refused before any system call. The errno is EINVAL.
  if (path.empty() || path.front() != '/') throw BookmarkCreationError(EINVAL, path);
  int error = 0;
  // Follows links and captures the statx errno, which becomes the exception's code.
  const std::optional<FileAttributes> attributes = readFileAttributes(path, LinkHandling::follow, &error);
  if (!attributes) throw BookmarkCreationError(error, path);
  if (attributes->kind != FileKind::directory) throw BookmarkCreationError(ENOTDIR, path);
  BookmarkRecord record;
  record.path = path;
  record.inode = attributes->inode;
  record.birthNanoseconds = attributes->birthNanoseconds;
  // Kept when the mount cannot be examined. showsRecordedFolder then compares the path itself,
  // matching this default.
  record.placeInFileSystem = path;
  // A folder whose mount cannot be examined keeps id 0 and no type: it is then recognised at its
  // path by its own identity alone, as long as its mount cannot be examined either.
  if (const std::optional<MountAndFileSystem> here = currentFileSystemHolding(path, attributes->device)) {
    record.fileSystemID = here->fileSystem.id;
    record.fileSystemIDIndependentOfMount = here->fileSystem.independentOfMount;
    record.numbersFilesAtMount = here->fileSystem.numbersFilesAtMount;
    record.placeInFileSystem = placeIn(here->mount, path);
    record.fileSystemType = here->mount.type;
  }
  return encodeBookmarkRecord(record);
}

BookmarkResolution resolveBookmarkData(std::span<const std::uint8_t> bytes) {
  const BookmarkRecord record = decodeBookmarkRecord(bytes);
  // Decoding already refused any version other than 1 and kBookmarkVersion.
  return record.version == 1 ? resolveVersion1(record) : resolveCurrent(record);
}

bool bookmarkNamesFolder(std::span<const std::uint8_t> bytes, const std::string& path) {
  const BookmarkRecord record = decodeBookmarkRecord(bytes);
  return record.version == 1 ? showsRecordedFolderOfVersion1(record, path)
                             : showsRecordedFolder(record, path);
}

bool bookmarkProvesFolder(std::span<const std::uint8_t> bytes) {
  const BookmarkRecord record = decodeBookmarkRecord(bytes);
  // Each of these leaves a match ambiguous: no own identity, an id tied to a mount point, or no id
  // at all.
  if (record.version == 1 || record.numbersFilesAtMount || !record.fileSystemIDIndependentOfMount ||
      record.fileSystemID == 0)
    return false;
  // The same file system mounted twice (a bind mount) shows one source; a clone has its own.
  std::set<std::string> sources;
  for (const Mount& mount : currentMountsOfFileSystem(record.fileSystemID, record.fileSystemType))
    sources.insert(mount.source);
  // With no mount of the file system now, the set is empty and the result is still true.
  return sources.size() <= 1;
}

std::optional<std::uint64_t> bookmarkFileSystemID(std::span<const std::uint8_t> bytes) {
  const BookmarkRecord record = decodeBookmarkRecord(bytes);
  // An id of 0 means the file system could not be examined at creation.
  if (record.version == 1 || record.fileSystemID == 0) return std::nullopt;
  return record.fileSystemID;
}

}  // namespace lorvex::platform
