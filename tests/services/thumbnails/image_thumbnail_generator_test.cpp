/*
 * Checks that ImageThumbnailGenerator names each thumbnail by a SHA-256 hash of the source's path,
 * size, modification time and optionally its bytes, filed under a two-character shard folder. It
 * also checks that the generator writes a JPEG scaled down to its maximum side but never enlarged,
 * reuses a cached non-empty file, and rewrites an empty one. Further tests cover the path each
 * failure message names and six threads asking for one thumbnail at once. The helpers make PNG
 * sources, read JPEG sizes from headers through TurboJPEG, and set modification times.
 */
#include "services/thumbnails/image_thumbnail_generator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file_attributes.h"
#include "platform/regular_file.h"
#include "platform/sha256.h"
#include "platform/test_png_encoder.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::TemporaryFolder;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Decodes only the JPEG header. Any failure, such as an empty or non-JPEG file, gives {0, 0},
// which never equals a real thumbnail size.
std::pair<int, int> jpegSize(const std::string& path) {
  const std::string bytes = readText(path);
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const int result = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), &width, &height, &subsampling, &colorspace);
  tjDestroy(handle);
  return result == 0 ? std::pair{width, height} : std::pair{0, 0};
}

// Red comes from x and green from y, truncated to a byte by the cast, so x = 300 gives red 44.
std::string writePNG(const TemporaryFolder& folder, const std::string& name, std::uint32_t width,
                     std::uint32_t height) {
  testing::TestPNG spec;
  spec.width = width;
  spec.height = height;
  spec.colorType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spec.pixel = [](std::uint32_t x, std::uint32_t y) {
    return testing::Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255};
  };
  const auto png = testing::encodeTestPNG(spec);
  return folder.writeFile(name, std::string(png.begin(), png.end()));
}

// UTIME_OMIT leaves the access time alone, and only the modification time is set, to whole
// seconds. An ASSERT failure here returns from this helper only, not from the calling test.
void setModificationTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The hashed text is path, size and time joined by the 0x1f separator; a whole-number time keeps
// its ".0".
TEST(ImageThumbnailGeneratorTest, NamesThumbnailsByPathSizeAndTime) {
  const ImageThumbnailGenerator generator("/library/Thumbnails");
  const ImageFileInfo info{"/photos/a.png", 1234, 1'700'000'000.0};
  const std::string hash = platform::sha256Hex(
      "/photos/a.png\x1f"
      "1234\x1f"
      "1700000000.0");
  EXPECT_EQ(generator.thumbnailPath("/photos/a.png", info),
            "/library/Thumbnails/" + hash.substr(0, 2) + "/" + hash + ".jpg");

  // Fractional times use the shortest text that reads back to the same double.
  const std::string fractional = platform::sha256Hex(
      "/photos/a.png\x1f"
      "1234\x1f"
      "1700000000.123");
  EXPECT_EQ(generator.thumbnailPath("/photos/a.png", {"/photos/a.png", 1234, 1'700'000'000.123}),
            "/library/Thumbnails/" + fractional.substr(0, 2) + "/" + fractional + ".jpg");

  // Non-ASCII paths are hashed by their UTF-8 bytes.
  const std::string accented = platform::sha256Hex(
      "/photos/\xc3\xa9t\xc3\xa9.png\x1f"
      "1\x1f"
      "0.0");
  // The path argument is what gets hashed, not the info's own path field, which is empty here.
  EXPECT_EQ(generator.thumbnailPath("/photos/\xc3\xa9t\xc3\xa9.png", {"", 1, 0.0}),
            "/library/Thumbnails/" + accented.substr(0, 2) + "/" + accented + ".jpg");

  // Any change of time or size gives another name; the same input always the same name.
  EXPECT_EQ(generator.thumbnailPath("/photos/a.png", info), generator.thumbnailPath("/photos/a.png", info));
  EXPECT_NE(generator.thumbnailPath("/photos/a.png", info),
            generator.thumbnailPath("/photos/a.png", {"/photos/a.png", 1234, 1'700'000'000.001}));
  EXPECT_NE(generator.thumbnailPath("/photos/a.png", info),
            generator.thumbnailPath("/photos/a.png", {"/photos/a.png", 1235, 1'700'000'000.0}));

  // With the content the library read, its hash follows; other bytes under the same path, size
  // and time (two files that swapped names) give another name.
  const std::string content(64, 'a');
  // Content goes after a fourth separator, so the same bytes without content give a different
  // hash.
  const std::string withContent = platform::sha256Hex(
      "/photos/a.png\x1f"
      "1234\x1f"
      "1700000000.0\x1f" +
      content);
  EXPECT_EQ(generator.thumbnailPath("/photos/a.png", info, content),
            "/library/Thumbnails/" + withContent.substr(0, 2) + "/" + withContent + ".jpg");
  EXPECT_NE(generator.thumbnailPath("/photos/a.png", info, std::string(64, 'b')),
            generator.thumbnailPath("/photos/a.png", info, content));
}

// The third argument sets the longest side to 320 pixels.
TEST(ImageThumbnailGeneratorTest, WritesAThumbnailOfAtMostTheMaximumSize) {
  TemporaryFolder folder;
  const std::string landscape = writePNG(folder, "photos/landscape.png", 1000, 750);
  const std::string small = writePNG(folder, "photos/small.png", 200, 120);
  const ImageThumbnailGenerator generator(folder / "Thumbnails", 320);

  const auto path = generator.generateThumbnail(landscape, {landscape, 10, 1.5}, std::nullopt);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, generator.thumbnailPath(landscape, {landscape, 10, 1.5}));
  // 1000x750 scaled so the long side is 320 gives 320 by 750 × 320 / 1000 = 240, keeping 4:3.
  EXPECT_EQ(jpegSize(*path), (std::pair{320, 240}));
  // Only the thumbnail is in its shard: the temporary file was renamed into place.
  const auto shard = std::filesystem::path(*path).parent_path();
  // Exactly one entry is in the shard: no temporary file was left beside the thumbnail.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shard), std::filesystem::directory_iterator()),
            1);

  const auto smallPath = generator.generateThumbnail(small, {small, 10, 1.5}, std::nullopt);
  EXPECT_EQ(jpegSize(*smallPath), (std::pair{200, 120}));  // never enlarged
}

TEST(ImageThumbnailGeneratorTest, ReusesANonEmptyThumbnailAndRewritesAnEmptyOne) {
  TemporaryFolder folder;
  const std::string source = writePNG(folder, "photos/a.png", 64, 64);
  const ImageThumbnailGenerator generator(folder / "Thumbnails");
  const ImageFileInfo info{source, 99, 5.0};
  const std::string target = generator.thumbnailPath(source, info);

  folder.writeFile(std::filesystem::relative(target, folder.path()).string(), "kept");
  // The cached file is dated far in the past, so a reuse that touches it shows in its time.
  setModificationTime(target, 1'000'000);
  const double before = platform::systemClock().now();
  EXPECT_EQ(generator.generateThumbnail(source, info, std::nullopt), target);
  EXPECT_EQ(readText(target), "kept");  // not decoded again
  // Reuse sets the file's modification time to about now, within one second before the call.
  EXPECT_GE(platform::readFileAttributes(target)->modificationTime, before - 1.0);

  // A zero-byte file, as an interrupted writer of another program could leave, is rewritten.
  folder.writeFile(std::filesystem::relative(target, folder.path()).string(), "");
  // An empty file counts as absent and is decoded again; 64x64 is under the limit, so it keeps its
  // size.
  EXPECT_EQ(generator.generateThumbnail(source, info, std::nullopt), target);
  EXPECT_EQ(jpegSize(target), (std::pair{64, 64}));
}

TEST(ImageThumbnailGeneratorTest, SourceAndDestinationFailuresNameTheirPath) {
  TemporaryFolder folder;
  const std::string text = folder.writeFile("photos/notes.png", "not an image");
  const std::string source = writePNG(folder, "photos/a.png", 8, 8);
  const ImageThumbnailGenerator generator(folder / "Thumbnails");
  using Kind = ImageThumbnailGeneratorError::Kind;

  const auto failure = [&](const std::string& path, const ImageThumbnailGenerator& which) -> std::string {
    try {
      which.generateThumbnail(path, {path, 1, 2.0}, std::nullopt);
    } catch (const ImageThumbnailGeneratorError& error) {
      return error.what();
    }
    return "no failure";
  };
  // A file that opens but does not decode reports "create thumbnail"; an absent path or a folder
  // reports "open image source".
  EXPECT_EQ(failure(text, generator), "Unable to create thumbnail: " + text);
  EXPECT_EQ(failure(folder / "photos/absent.png", generator),
            "Unable to open image source: " + folder / "photos/absent.png");
  EXPECT_EQ(failure(folder / "photos", generator), "Unable to open image source: " + folder / "photos");

  // The shard folder exists but cannot take a file: a file blocks the temporary name's folder.
  const std::string target = generator.thumbnailPath(source, {source, 1, 2.0});
  const std::string shard = std::filesystem::path(target).parent_path();
  std::filesystem::create_directories(shard);
  // Making "occupied" inside creates the target path itself as a non-empty folder, so writing the
  // thumbnail there fails and the message names the target.
  folder.makeFolder(std::filesystem::relative(target, folder.path()).string() + "/occupied");
  EXPECT_EQ(failure(source, generator), "Unable to write thumbnail: " + target);

  // The cache folder's place is taken by a file: the folder cannot be created.
  const std::string blocked = folder.writeFile("Blocked", "x");
  // The cache root is a regular file, so this failure comes as platform::FileError, not as a
  // generator error.
  EXPECT_THROW(ImageThumbnailGenerator(blocked).generateThumbnail(source, {source, 1, 2.0}, std::nullopt),
               platform::FileError);

  // This kind is checked only for its message text.
  EXPECT_EQ(ImageThumbnailGeneratorError(Kind::cannotCreateDestination, "/t/x.jpg").localizedDescription(),
            "Unable to create thumbnail destination: /t/x.jpg");
}

TEST(ImageThumbnailGeneratorTest, ConcurrentRequestsForOneThumbnailAllSucceed) {
  TemporaryFolder folder;
  const std::string source = writePNG(folder, "photos/a.png", 700, 500);
  const ImageThumbnailGenerator generator(folder / "Thumbnails");
  const ImageFileInfo info{source, 1, 2.0};
  std::vector<std::optional<std::string>> results(6);
  {
    // Each jthread joins when this block ends, so every result is set before the checks below.
    std::vector<std::jthread> threads;
    for (auto& result : results) {
      // Each thread writes only its own slot; the vector is never resized, so the references stay
      // valid.
      threads.emplace_back([&] { result = generator.generateThumbnail(source, info, std::nullopt); });
    }
  }
  for (const auto& result : results) EXPECT_EQ(result, generator.thumbnailPath(source, info));
  // No maximum is passed here, yet 700x500 comes out 320 wide: 500 × 320 / 700 ≈ 228.57, written
  // as 229.
  EXPECT_EQ(jpegSize(generator.thumbnailPath(source, info)), (std::pair{320, 229}));
}

}  // namespace
}  // namespace lorvex
