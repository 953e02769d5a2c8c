#include "platform/bookmark_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "platform/base64.h"
#include "platform/file_attributes.h"
#include "support/scratch_mounts.h"
#include "support/temporary_folder.h"

namespace lorvex::platform {
namespace {

using lorvex::testing::ScratchMounts;
using lorvex::testing::TemporaryFolder;

TEST(Base64Test, EncodesAndStrictlyDecodes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& [plain, encoded] : cases) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(base64Encode(bytes), encoded);
    EXPECT_EQ(base64Decode(encoded), bytes) << encoded;
  }
  for (const char* bad :
       {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zm-v", "=Zm9"}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
}

BookmarkRecord olderRecord(std::string path, std::uint64_t device, std::uint64_t inode) {
  return {.version = 1, .path = std::move(path), .inode = inode, .device = device};
}

TEST(BookmarkCodecTest, RecordRoundTripsAndRejectsDamage) {
  BookmarkRecord record;
  record.path = "/media/u/ディスク/ノベル";
  record.inode = 0xFFFFFFFFFFFFFFFF;
  record.fileSystemID = 0x0102030405060708;
  record.fileSystemIDIndependentOfMount = true;
  record.birthNanoseconds = -1'000'000'001;
  record.placeInFileSystem = "/ノベル";
  record.fileSystemType = "ext4";
  BookmarkRecord unborn = record;
  unborn.birthNanoseconds.reset();
  unborn.numbersFilesAtMount = true;
  const BookmarkRecord older = olderRecord("/home/user/Pictures/ノベル", 0x0102030405060708, 7);
  for (const BookmarkRecord& kept : {record, unborn, older})
    EXPECT_EQ(decodeBookmarkRecord(encodeBookmarkRecord(kept)), kept) << kept.path;

  const auto bytes = encodeBookmarkRecord(record);
  auto truncated = bytes;
  truncated.pop_back();
  auto extended = bytes;
  extended.push_back('x');
  auto badMagic = bytes;
  badMagic[0] = 'X';
  auto futureVersion = bytes;
  futureVersion[4] = 3;
  auto unknownFlag = bytes;
  unknownFlag[5] |= 8;
  auto hugeLength = bytes;
  hugeLength[30] = 0xFF;  // the path's length
  auto olderTruncated = encodeBookmarkRecord(older);
  olderTruncated.pop_back();
  BookmarkRecord relativePlace = record;
  relativePlace.placeInFileSystem = "ノベル";
  BookmarkRecord relative = record;
  relative.path = "relative/path";
  const auto empty = encodeBookmarkRecord(olderRecord("", 1, 2));
  const auto withNul = encodeBookmarkRecord(olderRecord(std::string("/a\0b", 4), 1, 2));
  for (const auto& damaged : {truncated, extended, badMagic, futureVersion, unknownFlag, hugeLength,
                              olderTruncated, encodeBookmarkRecord(relativePlace),
                              encodeBookmarkRecord(relative), empty, withNul, std::vector<std::uint8_t>{}}) {
    EXPECT_THROW(decodeBookmarkRecord(damaged), BookmarkDecodingError);
    EXPECT_THROW(resolveBookmarkData(damaged), BookmarkDecodingError);
  }
}

TEST(BookmarkCodecTest, CreatingNeedsAnExistingAbsoluteFolder) {
  TemporaryFolder folder;
  try {
    createBookmarkData(folder / "absent");
    FAIL() << "expected an error";
  } catch (const BookmarkCreationError& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_EQ(error.path(), folder / "absent");
  }
  EXPECT_THROW(createBookmarkData("relative"), BookmarkCreationError);
  EXPECT_THROW(createBookmarkData(folder.writeFile("a.png")), BookmarkCreationError);
}

TEST(BookmarkCodecTest, ResolutionFollowsTheFolder) {
  struct Case {
    const char* name;
    // Changes the tree after the bookmark of "<root>/album" was made; returns the expected path
    // relative to the root.
    std::function<std::string(const TemporaryFolder&)> change;
    bool stale;
    bool found = true;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const TemporaryFolder&) { return std::string("album"); }, false},
      {"renamed within its parent",
       [](const TemporaryFolder& f) {
         std::filesystem::rename(f / "album", f / "album renamed");
         return std::string("album renamed");
       },
       true},
      {"replaced by another folder of the same name",
       [](const TemporaryFolder& f) {
         f.makeFolder("other");
         std::filesystem::rename(f / "album", f / "other/album");
         f.makeFolder("album");
         return std::string("album");
       },
       false, false},
      {"replaced by a link to another folder",
       [](const TemporaryFolder& f) {
         f.makeFolder("away");
         std::filesystem::rename(f / "album", f / "away/album");
         std::filesystem::create_directory_symlink(f.makeFolder("other"), f / "album");
         return std::string("album");
       },
       false, false},
      {"deleted",
       [](const TemporaryFolder& f) {
         std::filesystem::remove_all(f / "album");
         return std::string("album");
       },
       false, false},
      {"moved to another parent",
       [](const TemporaryFolder& f) {
         f.makeFolder("other");
         std::filesystem::rename(f / "album", f / "other/album");
         return std::string("album");  // not followed: only the parent's entries are searched
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder root;
    root.makeFolder("album/sub");
    root.writeFile("album/a.png");
    const auto bytes = createBookmarkData(root / "album");
    const std::string expected = root / c.change(root);
    const auto resolution = resolveBookmarkData(bytes);
    EXPECT_EQ(resolution.path, expected);
    EXPECT_EQ(resolution.isStale, c.stale);
    EXPECT_EQ(resolution.found, c.found);
    // The folder's disk is here: what is at its path is not the folder.
    EXPECT_TRUE(c.found || resolution.fileSystemPresent);
  }
}

// Records of before name the folder by its device and inode: the inode alone tells it (a device
// number names no disk from one boot to the next), and a found record is made again.
TEST(BookmarkCodecTest, ARecordOfBeforeIsCheckedByItsInode) {
  const struct Case {
    std::uint64_t inodeOffset;  // of the recorded inode from the folder's
    const char* change;         // of the tree after recording
    const char* found;          // where the folder is then, or "" for nowhere
  } cases[] = {
      {0, "", "album"},
      {1000, "", ""},  // another folder at its path
      {0, "mv album renamed", "renamed"},
      {0, "rm -r album", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TemporaryFolder root;
    const FileAttributes attributes = fileAttributes(root.makeFolder("album"));
    const auto bytes = encodeBookmarkRecord(
        olderRecord(root / "album", attributes.device + 1, attributes.inode + c.inodeOffset));
    ASSERT_EQ(std::system(("cd '" + root.path().string() + "' && true; " + c.change).c_str()), 0);
    const auto resolution = resolveBookmarkData(bytes);
    EXPECT_EQ(resolution.path, root / (*c.found ? c.found : "album"));
    EXPECT_EQ(resolution.found, *c.found != 0);
    EXPECT_EQ(resolution.isStale, *c.found != 0);
    EXPECT_FALSE(resolution.fileSystemPresent && !resolution.found);
  }
}

// The folder is found on its disk wherever that is mounted, and not taken for another disk's
// folder or an empty mount point at its path; a disk whose files are numbered at mount (exFAT, FAT)
// or that keeps no lasting id is known by the folder's place, and only the library's files there
// prove it. Each row
// bookmarks a folder with disk d at m1 (and what `before` makes), changes the mounts and resolves.
// Needs root and loop devices (xfsprogs for the XFS row, FUSE with exfatprogs, exfat-fuse,
// dosfstools and fusefat for the exFAT and FAT rows); a row that cannot run says so.
TEST(BookmarkCodecTest, ResolutionFindsTheFolderOnItsDisk) {
  const struct Case {
    const char* before;
    const char* bookmarked;
    const char* change;
    const char* found;  // "" for nowhere
    bool fileSystemPresent = false;
    bool needsBytes = false;  // a match does not prove the folder by itself
  } cases[] = {
      {"", "m1/pics", "umount m1 && on d m2", "m2/pics"},
      {"", "m1/pics", "mount --move m1 m2", "m2/pics"},
      {"", "m1/pics", "umount m1 && on d m2 && mv m2/pics m2/renamed", "m2/renamed"},
      {"", "m1", "umount m1 && on d m2", "m2"},
      {"mkdir b && mount --bind m1/pics b", "b", "umount b", "m1/pics"},
      {"mkdir own && mount --bind own own", "own", "umount own", "own"},
      {"", "m1/pics", "umount m1 && mkdir m1/pics", ""},
      {"", "m1/pics", "umount m1 && disk o && on o m1", ""},
      {"", "m1/pics", "mkdir m1/away && mv m1/pics m1/away && mkdir m1/pics", "", true},
      // A clone of the disk plugged beside it: its id and the folder's identity are the clone's too.
      {"cp d.img c.img && cp d.kind c.kind && on c m2", "m1/pics", "umount m2", "m1/pics", false, true},
      {"umount m1 && disk x xfs && on x m1", "m1/pics", "umount m1 && on x m2", "m2/pics"},
      {"umount m1 && disk e exfat && on e m1", "m1/pics", "umount m1 && on e m2", "m2/pics", false, true},
      {"umount m1 && disk f fat && on f m1", "m1/pics", "umount m1 && on f m2", "", false, true},
      {"umount m1 && disk f fat && on f m1", "m1/pics", "umount m1 && disk g fat && on g m1", "m1/pics",
       false, true},
  };
  if (!ScratchMounts::available()) GTEST_SKIP() << "cannot make and mount a disk image here";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string_view before = c.before;
    if (before.find("fat") != std::string_view::npos && !ScratchMounts::fuseAvailable()) {
      std::cout << "SKIP " << c.change << ": no FUSE, exfatprogs, exfat-fuse, dosfstools or fusefat here\n";
      continue;
    }
    ScratchMounts disks;
    const bool made = disks.run("disk d && on d m1" + std::string(*c.before ? " && " : "") + c.before);
    if (!made && before.find("xfs") != std::string_view::npos) {
      std::cout << "SKIP " << c.change << ": no mkfs.xfs here\n";
      continue;
    }
    ASSERT_TRUE(made);
    const auto bytes = createBookmarkData(disks / c.bookmarked);
    EXPECT_EQ(bookmarkProvesFolder(bytes), !c.needsBytes);
    ASSERT_TRUE(disks.run(c.change));
    const auto resolution = resolveBookmarkData(bytes);
    EXPECT_EQ(resolution.path, disks / (*c.found ? c.found : c.bookmarked));
    EXPECT_EQ(resolution.found, *c.found != 0);
    EXPECT_EQ(resolution.isStale, *c.found != 0 && std::string_view(c.found) != c.bookmarked);
    EXPECT_TRUE(resolution.found || resolution.fileSystemPresent == c.fileSystemPresent);
  }
}

TEST(BookmarkCodecTest, NamesAreComparedByteForByte) {
  TemporaryFolder root;
  const std::string nfc = "caf\xC3\xA9";   // é precomposed
  const std::string nfd = "cafe\xCC\x81";  // e + combining acute
  root.makeFolder(nfc);
  const auto bytes = createBookmarkData(root / nfc);
  std::filesystem::rename(root / nfc, root / nfd);
  const auto resolution = resolveBookmarkData(bytes);
  EXPECT_EQ(resolution.path, root / nfd);  // a different name on Linux, found as a rename
  EXPECT_TRUE(resolution.isStale);
}

}  // namespace
}  // namespace lorvex::platform
