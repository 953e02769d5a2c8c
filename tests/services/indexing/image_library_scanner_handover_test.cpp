// Marks after files change names and places the ways people and their tools change them: each row
// makes marked images, scans them, changes the disk (a change may be held at a point of a scan under
// way), and scans again as folder monitoring or the next launch would. Every mark ends on the bytes
// it was given on, and nowhere else: not on a kept copy, not on a name, not on a record of a file
// that is not there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/support/repository_connection.h"
#include "platform/clock.h"
#include "platform/file_attributes.h"
#include "services/indexing/failing_indexing_store.h"
#include "services/indexing/scanner_test_library.h"
#include "support/scratch_mounts.h"

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;

using Marks = std::map<std::string, ReviewState>;

const ReviewState kFavorite{true, false, std::nullopt};
const ReviewState kDelete{false, true, std::nullopt};
const ReviewState kBoth{true, true, std::nullopt};

// A library of images under "lib" (the registered folder), and the ways to change and scan it.
class Disk {
 public:
  Disk() { fs::create_directories(library.photo(folder_)); }

  // An image whose bytes are told apart by `prompt`, written with the given modification time.
  std::string image(const std::string& name, const std::string& prompt, double seconds = 1'700'000'000.0) {
    return library.writePNG(folder_ + "/" + name, prompt, seconds);
  }
  std::string path(const std::string& name) const { return library.photo(folder_ + "/" + name); }
  // Marks an image the library holds (the images written so far are scanned first). A file made
  // from then on is born after the mark, however coarse the file system's clock.
  void mark(const std::string& name, const ReviewState& state) {
    if (!library.repository->imageRecord(path(name))) launch();
    library.repository->updateReviewState(path(name), state);
    const double marked = platform::systemClock().now();
    const std::string probe = library.photo("probe");
    std::optional<platform::FileAttributes> made;
    do {
      std::ofstream(probe) << "tick";
      fs::remove(probe);
      std::ofstream(probe) << "tock";
      made = platform::readFileAttributes(probe);
    } while (made && made->birthNanoseconds && static_cast<double>(*made->birthNanoseconds) / 1e9 <= marked);
    fs::remove(probe);
  }
  // The registered folder moved to `name` (beside it), and registered there.
  void moveFolder(const std::string& name) {
    fs::rename(library.photo(folder_), library.photo(name));
    folder_ = name;
  }

  void mv(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(path(to)).parent_path());
    fs::rename(path(from), path(to));
  }
  void cp(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(path(to)).parent_path());
    fs::copy_file(path(from), path(to));
  }
  // As `cp -p` and file managers copy: the time too.
  void cpKeepingTime(const std::string& from, const std::string& to) {
    cp(from, to);
    fs::last_write_time(path(to), fs::last_write_time(path(from)));
  }
  // Moved as file managers move across file systems, each step seen by monitoring: a copy with the
  // time, then the original deleted.
  void moveByCopy(const std::string& from, const std::string& to) {
    cpKeepingTime(from, to);
    live({to});
    rm(from);
    live({from});
  }
  // The program moved the image to the Trash (the file goes to `trashed` beside the library).
  void trash(const std::string& name) {
    fs::create_directories(library.photo("trashed"));
    fs::rename(path(name), library.photo("trashed/" + name));
    library.repository->markTrashedPathsMissing({path(name)});
  }
  void putBack(const std::string& name) { fs::rename(library.photo("trashed/" + name), path(name)); }
  // Moved to the Trash, then a new image written at its name, seen by monitoring.
  void trashAndUseItsName(const std::string& name) {
    trash(name);
    image(name, "a new one");
    live({name});
  }
  // The library as an earlier version left it: no identities of files.
  void forgetIdentities() {
    auto& db = connectionOf(*library.repository);
    db.withLock([&] { db.execute("UPDATE media_files SET file_identity = NULL", {}); });
  }
  void rm(const std::string& name) { fs::remove(path(name)); }
  void ln(const std::string& from, const std::string& to) { fs::create_hard_link(path(from), path(to)); }
  void touch(const std::string& name, double seconds) { setModificationTime(path(name), seconds); }

  // A scan as monitoring runs it over the reported names; `held` runs at the given point of it.
  enum class Point { none, beforeItReads, whileItWrites };
  void live(const std::vector<std::string>& names, Point point = Point::none,
            std::function<void()> held = {}) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(path(name));
    run(point, std::move(held),
        [&](ImageLibraryScanner& scanner, const ImageLibraryScanning::ProgressHandler& at) {
          scanner.scanChangedPaths(paths, {library.photo(folder_)}, at, {});
        });
  }
  // The full scan of a launch.
  void launch(Point point = Point::none, std::function<void()> held = {}) {
    run(point, std::move(held),
        [&](ImageLibraryScanner& scanner, const ImageLibraryScanning::ProgressHandler& at) {
          scanner.scan({library.photo(folder_)}, at, {});
        });
  }

  // Marks by name under the registered folder ("gone:" before the name of a missing record).
  Marks marks() {
    Marks named;
    const std::string prefix = library.photo(folder_) + "/";
    for (auto& [key, state] : marksByPath(*library.repository)) {
      const bool gone = key.starts_with("gone:");
      const std::string where = gone ? key.substr(5) : key;
      named[(gone ? "gone:" : "") + (where.starts_with(prefix) ? where.substr(prefix.size()) : where)] =
          state;
    }
    return named;
  }

  ScannerTestLibrary library;

 private:
  std::string folder_ = "lib";
  void run(
      Point point, std::function<void()> held,
      const std::function<void(ImageLibraryScanner&, const ImageLibraryScanning::ProgressHandler&)>& scan) {
    FailingIndexingStore store(library.store, library.store);
    store.forwardsBatches = true;
    if (point == Point::whileItWrites) store.beforeFirstProjectBatch = held;
    ImageLibraryScanner scanner = library.scannerOver(store, store);
    // Its first report comes before it has read any file.
    ImageLibraryScanning::ProgressHandler atTheStart;
    if (point == Point::beforeItReads) {
      atTheStart = [held, done = false](const ImageLibraryIndexingProgress&) mutable {
        if (!std::exchange(done, true)) held();
      };
    }
    scan(scanner, atTheStart);
  }
};

using Point = Disk::Point;

struct Row {
  const char* name;
  std::function<void(Disk&)> setUp;   // writes and marks the images, before the first scan
  std::function<void(Disk&)> change;  // changes the disk and scans
  Marks expected;
};

TEST(MarkHandoverScanTest, EveryMarkEndsOnItsBytes) {
  // img18 (a favourite) and img19 (a delete candidate), renumbered: img18 to c.png, img19 to img18.
  const auto twoNumbered = [](Disk& disk) {
    disk.image("img18.png", "eighteen");
    disk.image("img19.png", "nineteen");
    disk.mark("img18.png", kFavorite);
    disk.mark("img19.png", kDelete);
  };
  const Marks renumbered{{"c.png", kFavorite}, {"img18.png", kDelete}};
  // Four marked images numbered 1 to 4, all of the same size and time, renumbered 2 to 5.
  const auto fourNumbered = [](Disk& disk) {
    const ReviewState marks[] = {kFavorite, kDelete, kBoth, ReviewState{false, false, "four"}};
    for (int n = 1; n <= 4; ++n) {
      disk.image("img" + std::to_string(n) + ".png", "number " + std::to_string(n));
      disk.mark("img" + std::to_string(n) + ".png", marks[n - 1]);
    }
  };
  const auto renumberFour = [](Disk& disk) {
    for (int n = 4; n >= 1; --n)
      disk.mv("img" + std::to_string(n) + ".png", "img" + std::to_string(n + 1) + ".png");
  };
  const Marks fourRenumbered{{"img2.png", kFavorite},
                             {"img3.png", kDelete},
                             {"img4.png", kBoth},
                             {"img5.png", ReviewState{false, false, "four"}}};
  // a (a delete candidate), b (a favourite) and c (noted), all alike in size and time.
  const auto threeAlike = [](Disk& disk) {
    disk.image("a.png", "alpha");
    disk.image("b.png", "bravo");
    disk.image("c.png", "charl");
    disk.mark("a.png", kDelete);
    disk.mark("b.png", kFavorite);
    disk.mark("c.png", ReviewState{false, false, "c"});
  };
  const auto rotate = [](Disk& disk) {
    disk.mv("a.png", "t.png");
    disk.mv("b.png", "a.png");
    disk.mv("c.png", "b.png");
    disk.mv("t.png", "c.png");
  };
  const Marks rotated{{"a.png", kFavorite}, {"b.png", ReviewState{false, false, "c"}}, {"c.png", kDelete}};
  // a (an unmarked image) and b (a delete candidate and a favourite), alike in size and time.
  const auto twoAlike = [](Disk& disk) {
    disk.image("a.png", "alpha");
    disk.image("b.png", "bravo");
    disk.mark("b.png", kBoth);
  };
  const auto swap = [](Disk& disk) {
    disk.mv("a.png", "t.png");
    disk.mv("b.png", "a.png");
    disk.mv("t.png", "b.png");
  };
  const Marks swapped{{"a.png", kBoth}};
  // a (a delete mark), b (a favourite) and c (both), alike in size and time: renamed in a chain
  // (c to d, b to c, a to b), and a copy of a's bytes made at a's name.
  const auto threeMarked = [](Disk& disk) {
    disk.image("a.png", "alpha");
    disk.image("b.png", "bravo");
    disk.image("c.png", "charl");
    disk.mark("a.png", kDelete);
    disk.mark("b.png", kFavorite);
    disk.mark("c.png", kBoth);
  };
  const auto chainAndCopy = [](Disk& disk) {
    disk.mv("c.png", "d.png");
    disk.mv("b.png", "c.png");
    disk.mv("a.png", "b.png");
    disk.cpKeepingTime("b.png", "a.png");
  };
  const Marks chained{{"b.png", kDelete}, {"c.png", kFavorite}, {"d.png", kBoth}};
  // b copied with its time to o/b.png, seen; then in one gap b deleted, o/b.png copied to q/b.png
  // and deleted.
  const auto copyOfACopy = [](Disk& disk) {
    disk.cpKeepingTime("b.png", "o/b.png");
    disk.live({"o"});
    disk.rm("b.png");
    disk.cpKeepingTime("o/b.png", "q/b.png");
    disk.rm("o/b.png");
  };
  // Twins: a.png a delete candidate, b.png the same bytes, kept unmarked.
  const auto twins = [](Disk& disk) {
    disk.image("a.png", "twin");
    disk.image("b.png", "twin");
    disk.mark("a.png", kDelete);
  };

  const Row rows[] = {
      // Renumbering (issue: the marks stayed on the names).
      {"renumbered, the second rename before the first scan reads", twoNumbered,
       [](Disk& disk) {
         disk.mv("img18.png", "c.png");
         disk.live({"img18.png", "c.png"}, Point::beforeItReads, [&] { disk.mv("img19.png", "img18.png"); });
         disk.live({"img19.png", "img18.png"});
       },
       renumbered},
      {"renumbered, the second rename while the first scan writes", twoNumbered,
       [](Disk& disk) {
         disk.mv("img18.png", "c.png");
         disk.live({"img18.png", "c.png"}, Point::whileItWrites, [&] { disk.mv("img19.png", "img18.png"); });
         disk.live({"img19.png", "img18.png"});
       },
       renumbered},
      {"renumbered seconds apart", twoNumbered,
       [](Disk& disk) {
         disk.mv("img18.png", "c.png");
         disk.live({"img18.png", "c.png"});
         disk.mv("img19.png", "img18.png");
         disk.live({"img19.png", "img18.png"});
       },
       renumbered},
      {"renumbered while the app was closed", twoNumbered,
       [](Disk& disk) {
         disk.mv("img18.png", "c.png");
         disk.mv("img19.png", "img18.png");
         disk.launch();
       },
       renumbered},
      {"renumbered while the launch scan reads", twoNumbered,
       [](Disk& disk) {
         disk.launch(Point::beforeItReads, [&] {
           disk.mv("img18.png", "c.png");
           disk.mv("img19.png", "img18.png");
         });
         disk.live({"img18.png", "c.png", "img19.png"});
       },
       renumbered},
      {"four renumbered by one, closed", fourNumbered,
       [&](Disk& disk) {
         renumberFour(disk);
         disk.launch();
       },
       fourRenumbered},
      {"four renumbered by one, as monitoring reports it", fourNumbered,
       [&](Disk& disk) {
         renumberFour(disk);
         disk.live({"img1.png", "img2.png", "img3.png", "img4.png", "img5.png"});
       },
       fourRenumbered},
      {"three rotated through a fourth name, closed", threeAlike,
       [&](Disk& disk) {
         rotate(disk);
         disk.launch();
       },
       rotated},
      {"three rotated, as monitoring reports it", threeAlike,
       [&](Disk& disk) {
         rotate(disk);
         disk.live({"a.png", "b.png", "c.png", "t.png"});
       },
       rotated},

      // Swaps that size and time cannot see.
      {"swapped, alike in size and time, closed", twoAlike,
       [&](Disk& disk) {
         swap(disk);
         disk.launch();
       },
       swapped},
      {"swapped and then touched, closed", twoAlike,
       [&](Disk& disk) {
         swap(disk);
         disk.touch("a.png", 1'700'000'500.0);
         disk.touch("b.png", 1'700'000'500.0);
         disk.launch();
       },
       swapped},
      {"swapped and then touched, as monitoring reports it", twoAlike,
       [&](Disk& disk) {
         swap(disk);
         disk.touch("a.png", 1'700'000'500.0);
         disk.touch("b.png", 1'700'000'700.0);
         disk.live({"a.png", "b.png", "t.png"});
       },
       swapped},
      {"swapped during a launch scan of a library whose times all changed", twoAlike,
       [&](Disk& disk) {
         disk.touch("a.png", 1'700'000'100.0);
         disk.touch("b.png", 1'700'000'100.0);
         disk.launch(Point::beforeItReads, [&] { swap(disk); });
         disk.live({"a.png", "b.png", "t.png"});
       },
       swapped},

      // Two names of one file.
      {"a hard link's first name removed, as monitoring reports it", twoAlike,
       [](Disk& disk) {
         disk.ln("b.png", "link.png");
         disk.live({"link.png"});
         disk.rm("b.png");
         disk.live({"b.png"});
       },
       Marks{{"link.png", kBoth}}},
      {"a hard link's first name removed while the app was closed", twoAlike,
       [](Disk& disk) {
         disk.ln("b.png", "link.png");
         disk.launch();
         disk.rm("b.png");
         disk.launch();
       },
       Marks{{"link.png", kBoth}}},

      // Kept copies (issue: a delete mark landed on a copy the person kept).
      {"the marked twin deleted, then a copy made of the kept one", twins,
       [](Disk& disk) {
         disk.rm("a.png");
         disk.live({"a.png"});
         disk.cp("b.png", "c.png");
         disk.live({"c.png"});
       },
       Marks{{"gone:a.png", kDelete}}},
      {"the marked twin deleted and a copy made of the kept one while closed", twins,
       [](Disk& disk) {
         disk.rm("a.png");
         disk.cp("b.png", "c.png");
         disk.launch();
       },
       Marks{{"gone:a.png", kDelete}}},
      {"twins both deleted, the unmarked one put back where it was", twins,
       [](Disk& disk) {
         fs::create_directories(disk.library.photo("backup"));
         fs::copy_file(disk.path("b.png"), disk.library.photo("backup/b.png"));
         disk.rm("a.png");
         disk.rm("b.png");
         disk.live({"a.png", "b.png"});
         // Put back as `cp -p` does, with the time it had.
         fs::copy_file(disk.library.photo("backup/b.png"), disk.path("b.png"));
         disk.touch("b.png", 1'700'000'000.0);
         disk.live({"b.png"});
       },
       Marks{{"gone:a.png", kDelete}}},

      // One record's bytes at two places in one scan: the file itself takes its marks.
      {"moved, and copied under another name before the scan", twoAlike,
       [](Disk& disk) {
         disk.cp("b.png", "copy.png");
         disk.mv("b.png", "sub/b.png");
         disk.live({"copy.png", "b.png", "sub"});
       },
       Marks{{"sub/b.png", kBoth}}},
      {"moved, and copied under another name while closed", twoAlike,
       [](Disk& disk) {
         disk.cp("b.png", "copy.png");
         disk.mv("b.png", "sub/b.png");
         disk.launch();
       },
       Marks{{"sub/b.png", kBoth}}},

      // A new image at the name of one that went (generators number their files and use a number
      // again once its newest file is gone).
      {"deleted, seen gone, then a new image at its name", twoAlike,
       [](Disk& disk) {
         disk.rm("b.png");
         disk.live({"b.png"});
         disk.image("b.png", "a new one");
         disk.live({"b.png"});
       },
       Marks{{"gone:b.png", kBoth}}},
      {"deleted, seen gone at a launch, then a new image at its name at the next", twoAlike,
       [](Disk& disk) {
         disk.rm("b.png");
         disk.launch();
         disk.image("b.png", "a new one");
         disk.launch();
       },
       Marks{{"gone:b.png", kBoth}}},
      {"deleted and a new image at its name in one change: the favourite stays, not the delete mark",
       twoAlike,
       [](Disk& disk) {
         disk.rm("b.png");
         disk.image("b.png", "a new one");
         disk.live({"b.png"});
       },
       Marks{{"b.png", kFavorite}}},
      {"moved to the Trash, then a new image at its name", twoAlike,
       [](Disk& disk) { disk.trashAndUseItsName("b.png"); }, Marks{{"gone:b.png", kBoth}}},
      {"moved to the Trash, then put back where it was", twoAlike,
       [](Disk& disk) {
         disk.trash("b.png");
         disk.putBack("b.png");
         disk.live({"b.png"});
       },
       Marks{{"b.png", kFavorite}}},
      {"a new image at the name of a gone one, then the gone one's file found elsewhere", twoAlike,
       [](Disk& disk) {
         disk.mv("b.png", "../b.png");
         disk.live({"b.png"});
         disk.image("b.png", "a new one");
         disk.live({"b.png"});
         disk.mv("../b.png", "kept/b.png");
         disk.live({"kept"});
       },
       Marks{{"kept/b.png", kBoth}}},

      // Moved by a copy and a delete (across file systems, by file managers), seen in between.
      {"copied elsewhere, and deleted seconds later", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "other/b.png");
         disk.live({"other/b.png"});
         disk.rm("b.png");
         disk.live({"b.png"});
       },
       Marks{{"other/b.png", kBoth}}},
      {"copied elsewhere, and deleted while the app was closed", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "other/b.png");
         disk.live({"other/b.png"});
         disk.rm("b.png");
         disk.launch();
       },
       Marks{{"other/b.png", kBoth}}},
      {"copied under another name, then deleted: the favourite goes along, not the delete mark", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "other/c.png");
         disk.live({"other/c.png"});
         disk.rm("b.png");
         disk.live({"b.png"});
       },
       Marks{{"other/c.png", kFavorite}, {"gone:b.png", kDelete}}},
      {"a plain copy of a deleted one's bytes under another name: the favourite goes along, not the delete "
       "mark",
       twoAlike,
       [](Disk& disk) {
         disk.cp("b.png", "../backup/b.png");
         disk.rm("b.png");
         disk.live({"b.png"});
         disk.cp("../backup/b.png", "other/renamed.png");
         disk.live({"other"});
       },
       Marks{{"other/renamed.png", kFavorite}, {"gone:b.png", kDelete}}},
      // Moved by a copy, and another image renamed onto its name in the same gap (a renumbering
      // after one was moved off): the copy takes every mark, the other image none.
      {"copied with its time, then deleted and another renamed onto its name, as monitoring reports it",
       twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "O/b.png");
         disk.live({"O"});
         disk.rm("b.png");
         disk.mv("a.png", "b.png");
         disk.live({"a.png", "b.png"});
       },
       Marks{{"O/b.png", kBoth}}},
      {"the same, the delete and the rename made while the app was closed", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "O/b.png");
         disk.launch();
         disk.rm("b.png");
         disk.mv("a.png", "b.png");
         disk.launch();
       },
       Marks{{"O/b.png", kBoth}}},
      {"a backup made before the marks, then the marked one deleted: the backup is a twin",
       [](Disk& disk) {
         disk.image("a.png", "alpha");
         disk.cpKeepingTime("a.png", "backup/a.png");
         disk.mark("a.png", kBoth);
       },
       [](Disk& disk) {
         disk.rm("a.png");
         disk.live({"a.png"});
       },
       Marks{{"gone:a.png", kBoth}}},

      // One gone record, two copies with its time: the one of its name takes it, whichever the scan
      // meets first.
      {"two copies, the one of its name met last, closed", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "y/b.png");
         disk.cpKeepingTime("b.png", "a2.png");
         disk.rm("b.png");
         disk.launch();
       },
       Marks{{"y/b.png", kBoth}}},
      {"two copies, the one of its name met first, as monitoring reports it", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "0/b.png");
         disk.cpKeepingTime("b.png", "z.png");
         disk.rm("b.png");
         disk.live({"0", "z.png", "b.png"});
       },
       Marks{{"0/b.png", kBoth}}},
      {"two copies, the one of its name met last, as monitoring reports it", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "y/b.png");
         disk.cpKeepingTime("b.png", "a2.png");
         disk.rm("b.png");
         disk.live({"a2.png", "b.png", "y"});
       },
       Marks{{"y/b.png", kBoth}}},

      // An earlier library, without identities: two files of one size and time swapped while closed.
      {"an earlier library's swap made while it was closed", twoAlike,
       [&](Disk& disk) {
         disk.forgetIdentities();
         swap(disk);
         disk.launch();
         disk.launch();
       },
       swapped},

      // A time that moved by less than the tolerance is no change: the file keeps its bytes' record.
      {"touched by half a millisecond, then renamed", twoAlike,
       [](Disk& disk) {
         disk.touch("b.png", 1'700'000'000.0005);
         disk.launch();
         disk.mv("b.png", "renamed.png");
         disk.live({"b.png", "renamed.png"});
       },
       Marks{{"renamed.png", kBoth}}},

      // Moved by copies and deletes again and again: each copy was made after the marks, whatever
      // record its path had, and the marks keep the time they were given.
      {"moved by a copy and back the same way", twoAlike,
       [](Disk& disk) {
         disk.moveByCopy("b.png", "other/b.png");
         disk.moveByCopy("other/b.png", "b.png");
       },
       Marks{{"b.png", kBoth}}},
      {"moved by a copy, then by a copy to the name of an unrelated image deleted before", twoAlike,
       [](Disk& disk) {
         disk.image("sub/b.png", "unrelated");
         disk.live({"sub"});
         disk.rm("sub/b.png");
         disk.live({"sub/b.png"});
         disk.moveByCopy("b.png", "other/b.png");
         disk.moveByCopy("other/b.png", "sub/b.png");
       },
       Marks{{"sub/b.png", kBoth}}},
      {"moved by a copy twice, as monitoring reports it", twoAlike,
       [](Disk& disk) {
         disk.moveByCopy("b.png", "o/b.png");
         disk.moveByCopy("o/b.png", "q/b.png");
       },
       Marks{{"q/b.png", kBoth}}},
      {"moved by a copy twice, each delete seen at a launch", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "o/b.png");
         disk.launch();
         disk.rm("b.png");
         disk.launch();
         disk.cpKeepingTime("o/b.png", "q/b.png");
         disk.launch();
         disk.rm("o/b.png");
         disk.launch();
       },
       Marks{{"q/b.png", kBoth}}},
      {"a twin deleted before the marks were given is no twin: the marked one moved by a copy",
       [](Disk& disk) {
         disk.image("a.png", "twin");
         disk.image("b.png", "twin");
         disk.launch();
         disk.rm("b.png");
         disk.live({"b.png"});
         disk.mark("a.png", kBoth);
       },
       [](Disk& disk) { disk.moveByCopy("a.png", "other/a.png"); }, Marks{{"other/a.png", kBoth}}},
      {"a backup made before the marks and brought into the library after them is a twin",
       [](Disk& disk) {
         disk.image("a.png", "alpha");
         disk.cpKeepingTime("a.png", "../backup/a.png");
         disk.mark("a.png", kBoth);
       },
       [](Disk& disk) {
         disk.mv("../backup", "backup");
         disk.live({"backup"});
         disk.rm("a.png");
         disk.live({"a.png"});
       },
       Marks{{"gone:a.png", kBoth}}},

      {"a backup made before the marks, brought into the library after the marked one was deleted",
       [](Disk& disk) {
         disk.image("a.png", "alpha");
         disk.cpKeepingTime("a.png", "../backup/a.png");
         disk.mark("a.png", kBoth);
       },
       [](Disk& disk) {
         disk.rm("a.png");
         disk.live({"a.png"});
         disk.mv("../backup", "backup");
         disk.live({"backup"});
       },
       Marks{{"gone:a.png", kBoth}}},
      // A copy made after the marks, copied on and deleted in one gap with the marked one.
      {"a copy of a copy moved on while the app was closed", twoAlike,
       [&](Disk& disk) {
         copyOfACopy(disk);
         disk.launch();
       },
       Marks{{"q/b.png", kBoth}}},
      {"a copy of a copy moved on, as monitoring reports it", twoAlike,
       [&](Disk& disk) {
         copyOfACopy(disk);
         disk.live({"b.png", "o", "q"});
       },
       Marks{{"q/b.png", kBoth}}},

      // Marks that stepped aside for a new image come back with their file.
      {"in the Trash, a new image at its name, then dragged out of the Trash to another name", twoAlike,
       [](Disk& disk) {
         disk.trashAndUseItsName("b.png");
         fs::rename(disk.library.photo("trashed/b.png"), disk.path("restored.png"));
         disk.live({"restored.png"});
       },
       Marks{{"restored.png", kFavorite}}},
      {"in the Trash, a new image at its name renamed away, then put back", twoAlike,
       [](Disk& disk) {
         disk.trashAndUseItsName("b.png");
         disk.mv("b.png", "n.png");
         disk.live({"b.png", "n.png"});
         disk.putBack("b.png");
         disk.live({"b.png"});
       },
       Marks{{"b.png", kFavorite}}},
      {"in the Trash, a new image at its name deleted, then put back", twoAlike,
       [](Disk& disk) {
         disk.trashAndUseItsName("b.png");
         disk.rm("b.png");
         disk.live({"b.png"});
         disk.putBack("b.png");
         disk.live({"b.png"});
       },
       Marks{{"b.png", kFavorite}}},
      {"in the Trash, a new image at its name renamed away, the folder moved, then put back in it", twoAlike,
       [](Disk& disk) {
         disk.trashAndUseItsName("b.png");
         disk.mv("b.png", "n.png");
         disk.live({"b.png", "n.png"});
         disk.moveFolder("moved");
         disk.launch();
         disk.putBack("b.png");
         disk.live({"b.png"});
       },
       Marks{{"b.png", kFavorite}}},
      {"the same in an earlier library, its bytes back in the moved folder", twoAlike,
       [](Disk& disk) {
         disk.forgetIdentities();
         disk.trashAndUseItsName("b.png");
         disk.mv("b.png", "n.png");
         disk.live({"b.png", "n.png"});
         disk.moveFolder("moved");
         disk.launch();
         disk.putBack("b.png");
         disk.live({"b.png"});
       },
       Marks{{"b.png", kFavorite}}},

      // A rename chain with a copy made at its first name: every mark on its bytes.
      {"renamed in a chain and the first name copied back, as monitoring reports it", threeMarked,
       [&](Disk& disk) {
         chainAndCopy(disk);
         disk.live({"a.png", "b.png", "c.png", "d.png"});
       },
       chained},
      {"renamed in a chain and the first name copied back while the app was closed", threeMarked,
       [&](Disk& disk) {
         chainAndCopy(disk);
         disk.launch();
       },
       chained},

      // Two copies of a gone record already indexed before it went: the one of its name takes it.
      {"two copies indexed before the marked one is deleted", twoAlike,
       [](Disk& disk) {
         disk.cpKeepingTime("b.png", "y/b.png");
         disk.cpKeepingTime("b.png", "a2.png");
         disk.live({"a2.png", "y"});
         disk.rm("b.png");
         disk.live({"b.png"});
       },
       Marks{{"y/b.png", kBoth}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Disk disk;
    row.setUp(disk);
    disk.launch();
    row.change(disk);
    EXPECT_EQ(disk.marks(), row.expected);
  }
}

// Disks mounted in the registered folder (as root, through loop devices; skipped without): every
// mark stays with its disk's files while the disk is away, whatever copies of them the library
// holds elsewhere, and a clone of the disk mounted beside it (the same id) is another disk.
// Disks mounted in the library's folder for one row, unmounted when it ends.
struct RowMounts {
  testing::ScratchMounts scratch;
  std::string below;
  ~RowMounts() { scratch.unmountBelow(below); }
  bool makeDisk(const std::string& image, const std::string& fileSystem) const {
    if (fileSystem == "btrfs")
      return scratch.run("truncate -s 120M '" + image + "' && mkfs.btrfs -q -f '" + image + "'");
    return scratch.run("truncate -s 8M '" + image + "' && mkfs.ext4 -q -F '" + image + "'");
  }
  bool mountImage(const std::string& image, const std::string& at) const {
    return scratch.run("mkdir -p '" + at + "' && mount -o loop '" + image + "' '" + at + "'");
  }
  bool unmount(const std::string& at) const { return scratch.run("umount '" + at + "'"); }
};

TEST(MarkHandoverScanTest, MarksStayWithTheirDisk) {
  struct MountRow {
    const char* name;
    std::function<void(Disk&, RowMounts&, const std::string&image)> setUp, change;
    Marks expected;
    std::string fileSystem = "ext4";
  };
  // A disk at DISK holding d1 (both marks) and d2 (a delete mark), and backups of both made since.
  const auto diskWithBackups = [](Disk& disk, RowMounts& mounts, const std::string& image) {
    ASSERT_TRUE(mounts.mountImage(image, disk.path("DISK")));
    disk.image("DISK/d1.png", "one");
    disk.image("DISK/d2.png", "two");
    disk.mark("DISK/d1.png", kBoth);
    disk.mark("DISK/d2.png", kDelete);
    disk.cpKeepingTime("DISK/d1.png", "backup/d1.png");
    disk.cpKeepingTime("DISK/d2.png", "backup/d2.png");
  };
  const Marks markedOnTheDisk{{"DISK/d1.png", kBoth}, {"DISK/d2.png", kDelete}};
  const MountRow rows[] = {
      {"unplugged, its mount point left, as monitoring reports it; then back", diskWithBackups,
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         ASSERT_TRUE(mounts.unmount(disk.path("DISK")));
         disk.live({"DISK"});
         ASSERT_TRUE(mounts.mountImage(image, disk.path("DISK")));
         disk.live({"DISK"});
       },
       markedOnTheDisk},
      {"unplugged and its mount point removed while the app was closed; then back", diskWithBackups,
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         ASSERT_TRUE(mounts.unmount(disk.path("DISK")));
         fs::remove(disk.path("DISK"));
         disk.launch();
         ASSERT_TRUE(mounts.mountImage(image, disk.path("DISK")));
         disk.launch();
       },
       markedOnTheDisk},
      {"a clone of the disk mounted beside it, then the original's file deleted",
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         ASSERT_TRUE(mounts.mountImage(image, disk.path("m1")));
         disk.image("m1/a.png", "alpha");
         disk.mark("m1/a.png", kBoth);
       },
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         ASSERT_TRUE(mounts.unmount(disk.path("m1")));
         fs::copy_file(image, image + ".clone");
         ASSERT_TRUE(mounts.mountImage(image, disk.path("m1")));
         ASSERT_TRUE(mounts.mountImage(image + ".clone", disk.path("m2")));
         disk.live({"m2"});
         disk.rm("m1/a.png");
         disk.live({"m1/a.png"});
       },
       Marks{{"gone:m1/a.png", kBoth}}},
      {"a backup made on the disk before the marks, first seen after them: still a twin while unplugged",
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         disk.image("a.png", "alpha");
         ASSERT_TRUE(mounts.mountImage(image, disk.library.photo("elsewhere")));
         disk.cpKeepingTime("a.png", "../elsewhere/a.png");
         ASSERT_TRUE(mounts.unmount(disk.library.photo("elsewhere")));
         disk.mark("a.png", kBoth);
         ASSERT_TRUE(mounts.mountImage(image, disk.path("DISK")));
       },
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         ASSERT_TRUE(mounts.unmount(disk.path("DISK")));
         disk.rm("a.png");
         disk.live({"a.png"});
         ASSERT_TRUE(mounts.mountImage(image, disk.path("DISK")));
         disk.live({"DISK"});
       },
       Marks{{"gone:a.png", kBoth}}},
      // A snapshot's file has the original's inode, birth and file system UUID.
      {"a btrfs snapshot of a marked folder made after the marks, then the original deleted",
       [](Disk& disk, RowMounts& mounts, const std::string& image) {
         ASSERT_TRUE(mounts.mountImage(image, disk.path("BT")));
         ASSERT_TRUE(mounts.scratch.run("btrfs subvolume create '" + disk.path("BT/sub") + "'"));
         disk.image("BT/sub/a.png", "alpha");
         disk.mark("BT/sub/a.png", kBoth);
       },
       [](Disk& disk, RowMounts& mounts, const std::string&) {
         ASSERT_TRUE(mounts.scratch.run("btrfs subvolume snapshot '" + disk.path("BT/sub") + "' '" +
                                        disk.path("BT/snap") + "'"));
         disk.live({"BT/snap"});
         disk.rm("BT/sub/a.png");
         disk.live({"BT/sub/a.png"});
       },
       Marks{{"gone:BT/sub/a.png", kBoth}}, "btrfs"},
  };
  for (const MountRow& row : rows) {
    SCOPED_TRACE(row.name);
    Disk disk;
    if (!testing::ScratchMounts::available()) GTEST_SKIP() << "no loop mounts";
    if (row.fileSystem == "btrfs" && std::system("command -v mkfs.btrfs btrfs > /dev/null") != 0)
      GTEST_SKIP() << "no btrfs-progs to make a btrfs disk";
    RowMounts mounts{.scratch = {}, .below = disk.library.photo("")};
    const std::string image = disk.library.libraryFolder / "disk.img";
    ASSERT_TRUE(mounts.makeDisk(image, row.fileSystem));
    row.setUp(disk, mounts, image);
    disk.launch();
    row.change(disk, mounts, image);
    EXPECT_EQ(disk.marks(), row.expected);
  }
}

// Marks that step aside for a new image take the image's hand-made concepts along and give them
// back with the marks: a concept counts the image while its record stands for the file, not while
// the marks wait.
TEST(MarkHandoverScanTest, HandMadeConceptsWaitWithTheMarksAndComeBack) {
  Disk disk;
  disk.image("b.png", "bravo");
  disk.mark("b.png", kBoth);
  SQLiteImageRepositoryV3& library = *disk.library.repository;
  const std::int64_t pets = library.createTagConcept("Pets").id;
  library.assignImagesToTagConcept(pets, {disk.path("b.png")});
  const auto assignedAndCounted = [&] {
    return std::pair{library.manualTagConceptAssignments({disk.path("b.png")}).size(),
                     library.searchTagConcepts(std::string("pets"), 5).at(0).imageCount};
  };
  disk.trashAndUseItsName("b.png");
  EXPECT_EQ(assignedAndCounted(), (std::pair<std::size_t, std::int64_t>{0, 0}));
  disk.rm("b.png");
  disk.live({"b.png"});
  disk.putBack("b.png");
  disk.live({"b.png"});
  EXPECT_EQ(assignedAndCounted(), (std::pair<std::size_t, std::int64_t>{1, 1}));
}

// A folder renamed again and again: its images count once each in the tag and model counts, as the
// records of files that moved are the files' own.
TEST(MarkHandoverScanTest, ImagesCountOnceHoweverOftenTheirFolderIsRenamed) {
  Disk disk;
  for (int n = 0; n < 5; ++n)
    disk.image("s0/" + std::to_string(n) + ".png", "1girl, smile, number " + std::to_string(n));
  disk.launch();
  for (int step = 1; step <= 3; ++step) {
    const std::string from = "s" + std::to_string(step - 1), to = "s" + std::to_string(step);
    disk.mv(from, to);
    disk.live({from, to});
  }
  const auto tagCount = [&](const char* key) {
    return disk.library.count(
        std::string(
            "SELECT image_count FROM tag_term_stats JOIN tag_terms ON tag_terms.id = tag_term_id WHERE "
            "normalized_key = '") +
        key + "'");
  };
  EXPECT_EQ(tagCount("1girl"), 5);
  EXPECT_EQ(tagCount("smile"), 5);
  EXPECT_EQ(disk.library.count("SELECT COUNT(*) FROM media_files WHERE missing = 0"), 5);
}

}  // namespace
}  // namespace lorvex::testing
