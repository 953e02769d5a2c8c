#include "platform/bookmark_codec.h"

#include <gtest/gtest.h>

#include <filesystem>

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
  BookmarkRecord record;
  record.version = 1;
  record.path = std::move(path);
  record.device = device;
  record.inode = inode;
  return record;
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
      {"replaced by a link to itself moved",
       [](const TemporaryFolder& f) {
         f.makeFolder("other");
         std::filesystem::rename(f / "album", f / "other/album");
         std::filesystem::create_directory_symlink(f / "other/album", f / "album");
         return std::string("album");
       },
       false},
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
  struct Case {
    const char* name;
    // The recorded inode from the folder's, and the change made after recording; returns the
    // expected path relative to the root.
    std::function<std::uint64_t(std::uint64_t)> recordedInode;
    std::function<std::string(const TemporaryFolder&)> change;
    bool found;
  };
  const auto same = [](std::uint64_t inode) { return inode; };
  const auto unchanged = [](const TemporaryFolder&) { return std::string("album"); };
  const std::vector<Case> cases = {
      {"its folder", same, unchanged, true},
      {"another folder at its path", [](std::uint64_t inode) { return inode + 1000; }, unchanged, false},
      {"renamed within its parent", same,
       [](const TemporaryFolder& f) {
         std::filesystem::rename(f / "album", f / "album renamed");
         return std::string("album renamed");
       },
       true},
      {"deleted", same,
       [](const TemporaryFolder& f) {
         std::filesystem::remove_all(f / "album");
         return std::string("album");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder root;
    const std::string album = root.makeFolder("album");
    const FileAttributes attributes = fileAttributes(album);
    const auto bytes =
        encodeBookmarkRecord(olderRecord(album, attributes.device + 1, c.recordedInode(attributes.inode)));
    const std::string expected = root / c.change(root);
    const auto resolution = resolveBookmarkData(bytes);
    EXPECT_EQ(resolution.path, expected);
    EXPECT_EQ(resolution.found, c.found);
    EXPECT_EQ(resolution.isStale, c.found);
    EXPECT_FALSE(resolution.fileSystemPresent && !c.found);
  }
}

// The folder is found on its disk wherever the disk is mounted, and not taken for another disk's
// folder or an empty mount point at its path. Needs root and loop devices; skipped elsewhere (and
// the XFS row without xfsprogs).
TEST(BookmarkCodecTest, ResolutionFindsTheFolderOnItsDisk) {
  struct Disks {
    std::string folder;
    ScratchMounts& mounts;
    std::string at(const std::string& name) const { return folder + "/" + name; }
    // Mounts the image `name` (made on first use, holding the folders pics/sub) at `place`.
    bool mount(const std::string& name, const std::string& place, const std::string& type = "ext4") {
      const std::string image = at(name + ".img");
      if (!std::filesystem::exists(image)) {
        if (!ScratchMounts::makeDisk(image, type) || !mounts.mountImage(image, at("making"))) return false;
        std::filesystem::create_directories(at("making/pics/sub"));
        if (!mounts.unmount(at("making"))) return false;
      }
      return mounts.mountImage(image, at(place));
    }
  };
  struct Case {
    const char* name;
    const char* type;
    // Mounts what the bookmark is made in, returning the folder bookmarked (relative to the
    // scratch folder); then changes the mounts, returning where the folder is expected, or "" when
    // it is nowhere.
    std::function<std::string(Disks&)> arrange;
    std::function<std::string(Disks&)> change;
    bool fileSystemPresent = false;
  };
  const auto onDisk = [](Disks& d) { return d.mount("disk", "m1") ? "m1/pics" : ""; };
  const std::vector<Case> cases = {
      {"its disk at another path", "ext4", onDisk,
       [](Disks& d) { return d.mounts.unmount(d.at("m1")) && d.mount("disk", "m2") ? "m2/pics" : "?"; }},
      {"its disk moved", "ext4", onDisk,
       [](Disks& d) { return d.mounts.move(d.at("m1"), d.at("m2")) ? "m2/pics" : "?"; }},
      {"its disk at another path, the folder renamed", "ext4", onDisk,
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && d.mount("disk", "m2") &&
                        ScratchMounts::run("mv '" + d.at("m2/pics") + "' '" + d.at("m2/renamed") + "'")
                    ? "m2/renamed"
                    : "?";
       }},
      {"the disk's root, its disk at another path", "ext4",
       [](Disks& d) { return d.mount("disk", "m1") ? "m1" : ""; },
       [](Disks& d) { return d.mounts.unmount(d.at("m1")) && d.mount("disk", "m2") ? "m2" : "?"; }},
      {"through a bind mount, its disk mounted itself", "ext4",
       [](Disks& d) {
         return d.mount("disk", "m1") && d.mounts.bind(d.at("m1/pics"), d.at("b")) ? "b/sub" : "";
       },
       [](Disks& d) { return d.mounts.unmount(d.at("b")) ? "m1/pics/sub" : "?"; }},
      {"its disk not mounted, the mount point left", "ext4", onDisk,
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && std::filesystem::create_directories(d.at("m1/pics")) ? ""
                                                                                                     : "?";
       }},
      {"another disk at its place", "ext4", onDisk,
       [](Disks& d) { return d.mounts.unmount(d.at("m1")) && d.mount("other", "m1") ? "" : "?"; }},
      {"gone from its disk, another folder of its name there", "ext4", onDisk,
       [](Disks& d) {
         return ScratchMounts::run("cd '" + d.folder +
                                   "' && mkdir m1/away && mv m1/pics m1/away/ && mkdir m1/pics")
                    ? ""
                    : "?";
       },
       true},
      // The folder bound onto itself and the bind gone: it is still there, on the parent's disk.
      {"bound onto itself, the bind gone", "ext4",
       [](Disks& d) {
         std::filesystem::create_directories(d.at("own"));
         return d.mounts.bind(d.at("own"), d.at("own")) ? "own" : "";
       },
       [](Disks& d) { return d.mounts.unmount(d.at("own")) ? "own" : "?"; }},
      {"an XFS disk at another path", "xfs",
       [](Disks& d) { return d.mount("disk", "m1", "xfs") ? "m1/pics" : ""; },
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && d.mount("disk", "m2", "xfs") ? "m2/pics" : "?";
       }},
  };
  TemporaryFolder folder;
  if (!ScratchMounts::available(folder.path())) GTEST_SKIP() << "cannot make and mount a disk image here";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder scratch(folder.path());
    ScratchMounts mounts;
    Disks disks{scratch.path(), mounts};
    const std::string bookmarked = c.arrange(disks);
    if (bookmarked.empty()) {
      EXPECT_STRNE(c.type, "ext4");
      continue;  // no mkfs for it here
    }
    const auto bytes = createBookmarkData(disks.at(bookmarked));
    const std::string expected = c.change(disks);
    ASSERT_NE(expected, "?");
    const auto resolution = resolveBookmarkData(bytes);
    EXPECT_EQ(resolution.found, !expected.empty());
    EXPECT_EQ(resolution.path, disks.at(expected.empty() ? bookmarked : expected));
    EXPECT_EQ(resolution.isStale, !expected.empty() && expected != bookmarked);
    EXPECT_TRUE(!expected.empty() || resolution.fileSystemPresent == c.fileSystemPresent);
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
