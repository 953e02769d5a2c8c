// Size, modification time and kind of a file system item, read with stat(2).
//
// Modification times are seconds since 1970 as a double, made from the seconds and nanoseconds
// stat reports by modificationTimeSeconds — the one conversion the whole program uses, so that
// a time read during a scan compares equal to the same time read before a trash move.
//
// Thread safety: pure functions over the file system; callable from any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace lorvex::platform {

enum class FileKind { regularFile, directory, symbolicLink, other };

struct FileAttributes {
  FileKind kind = FileKind::other;
  std::int64_t size = 0;
  double modificationTime = 0;  // seconds since 1970
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // When the file was made, in nanoseconds since 1970, where the file system keeps it.
  std::optional<std::int64_t> birthNanoseconds;
  // When the file's inode last changed (ctime), in nanoseconds since 1970: a write, a change of
  // its owner or mode, and a rename change it; nothing sets it back.
  std::int64_t changeNanoseconds = 0;
};

enum class LinkHandling { follow, noFollow };

// seconds + nanoseconds · 1e-9.
double modificationTimeSeconds(const struct timespec& time);

// The attributes of `path`, or nothing when it cannot be read (the errno value goes to
// `errorNumber` when given). With LinkHandling::noFollow a symbolic link reports itself.
std::optional<FileAttributes> readFileAttributes(const std::string& path,
                                                 LinkHandling links = LinkHandling::follow,
                                                 int* errorNumber = nullptr);

// The same, but a failure throws FileError (platform/regular_file.h) whose message is
// "Unable to read file attributes: " and the system's text ("No such file or directory", …).
FileAttributes fileAttributes(const std::string& path, LinkHandling links = LinkHandling::follow);

// The identity of the file `attributes` were read from at `path`: its inode number with its birth
// time (a number the file system gives again to the next file it makes, at once, as ext4 does, is
// then another identity) and its file system's lasting id (lastingFileSystemID), when its file
// system keeps both from one mount to the next. FAT and exFAT number their files afresh at every
// mount, and a FUSE file system may as well; a file system that keeps no birth time cannot tell a
// reused number from the same file. Files there have none. A rename keeps the identity, and so does
// a second name (a hard link); a copy, or a new file saved under the name, has another. The same
// disk mounted at another path keeps its files' identities; a clone of it that keeps its UUID
// gives its copies of them the same identities. A btrfs snapshot's copies have its own.
std::optional<std::uint64_t> lastingIdentity(const std::string& path, const FileAttributes& attributes);

// The lasting id of the file system the file at `path` was read on (`attributes` read from it):
// lastingFileSystemIDAt (mounts.h) of `path`, told by the file's own device where mounts are
// stacked, and the id of its btrfs subvolume where that is not mounted by itself
// (currentFileSystemOfFile). A number a database can store. Nothing when the file's mount cannot
// be examined.
std::optional<std::uint64_t> lastingFileSystemID(const std::string& path, const FileAttributes& attributes);

// The lasting id of the file system a file at `path` would be read on now: lastingFileSystemID of
// the nearest folder of it that exists (the path itself need not). Where a disk is not mounted,
// the empty mount point's file system; where a btrfs subvolume is, the subvolume's. Nothing when no
// folder of it can be read.
std::optional<std::uint64_t> lastingFileSystemIDHolding(std::string_view path);

// The identity the version before gave the file (its libraries hold it as "2:" and the number): the
// inode number and birth time with statfs's id of the file's own file system and the place that
// file system is mounted at now, as that version mixed them. Equal to the stored one, the file at
// the path is the very file that version saw there. Nothing where that version gave none (no
// birth time; FAT, exFAT, FUSE).
std::optional<std::uint64_t> earlierVersionIdentity(const std::string& path,
                                                    const FileAttributes& attributes);

// The identity the versions before this form gave the file (its libraries hold it as "3:" and the
// number, as lastingIdentity's): lastingIdentity with the id of the mount's file system where the
// file's btrfs subvolume is not mounted by itself. Elsewhere the two are the same.
std::optional<std::uint64_t> mountWideIdentity(const std::string& path, const FileAttributes& attributes);

// Whether anything exists at `path`, following symbolic links (a dangling link is nothing).
bool fileExists(const std::string& path);

// Sets the modification time of `path` to now, leaving the access time. False when it failed.
bool touchModificationTime(const std::string& path);

}  // namespace lorvex::platform
