// The hand-over rule as one table: for each way a file can turn up at a path, what the library
// holds around it, and who keeps which marks. The scanner and relocation tests drive the same
// cases through real files and scans.
#include "database/mark_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvex {
namespace {

using Place = MarkHolder::Place;
using Life = MarkHolder::Life;
using Kind = MarkHandover::Kind;

// Review states are given as favourite, delete mark and notes, in that aggregate order. kBoth is a
// favourite with a delete mark; kNoted is a favourite with a note.
const ReviewState kNone{};
const ReviewState kFavorite{true, false, std::nullopt};
const ReviewState kDelete{false, true, std::nullopt};
const ReviewState kBoth{true, true, std::nullopt};
const ReviewState kNoted{true, false, "the cover"};

// A record as the rule sees it: id, path, marks, content hash, and an identity that is nullopt
// where the library kept none. It also says where its path stands, and by default its path still
// holds it.
MarkHolder record(std::int64_t id, std::string path, ReviewState state, std::string content,
                  std::optional<std::uint64_t> identity, Place place = Place::holdsIt) {
  MarkHolder holder;
  holder.id = id;
  holder.path = std::move(path);
  holder.state = std::move(state);
  holder.content = std::move(content);
  holder.identity = identity;
  holder.place = place;
  return holder;
}

// These modifiers take a holder by value and return the changed copy, so they nest, as in
// seenMissing(trashed(...)).
MarkHolder trashed(MarkHolder holder) {
  holder.life = Life::trashed;
  return holder;
}
// A record in a folder removed from the library. In its row, a file with the same bytes and
// identity at another path keeps its own state instead of moving the record.
MarkHolder outsideTheLibrary(MarkHolder holder) {
  holder.inLibrary = false;
  return holder;
}
// A record whose marks a file already took over by bytes. It hands nothing on by bytes again, yet
// it moves when a file of its own identity turns up, as in the moves rows.
MarkHolder takenOver(MarkHolder holder) {
  holder.life = Life::handedOn;
  return holder;
}
// Only a live record turns missing. A trashed one stays trashed, so seenMissing(trashed(x)) still
// carries the trashed life that the put-back and new-image rows depend on.
MarkHolder seenMissing(MarkHolder holder) {
  if (holder.life == Life::live) holder.life = Life::missing;
  return holder;
}
// A record whose move to the Trash is under way. Its file turning up at its own path keeps, left
// to the move's settling.
MarkHolder movingToTheTrash(MarkHolder holder) {
  holder.life = Life::trashing;
  return holder;
}
// A record in a registered folder that is away. A file with its identity elsewhere moves it, while
// a copy with another identity keeps, even while settling.
MarkHolder inAFolderThatIsAway(MarkHolder holder) {
  holder.life = Life::away;
  return holder;
}
// Marks that stood aside, waiting for their bytes to turn up again.
MarkHolder waiting(MarkHolder holder) {
  holder.standsAside = true;
  return holder;
}
// Its file system mounted at two places, its path's and the file's: the identity tells nothing.
MarkHolder onTwoMounts(MarkHolder holder) {
  // Set where the identity cannot tell two files apart, so a matching identity is no proof of the
  // same file. In the two-mounts row, the file born with the record still moves it.
  holder.identityShared = true;
  return holder;
}
// Its file born at `at`, as the library recorded when it first saw it.
MarkHolder born(MarkHolder holder, double at) {
  // The record's birth time, which the twin rows compare with when the marks were given: born at
  // 40, before marks at 150.
  holder.bornAt = at;
  return holder;
}
// First seen at `firstSeen`, marked at `marked` (when it has marks), its file of `modified`.
MarkHolder timed(MarkHolder holder, double firstSeen, std::optional<double> marked, double modified = 100) {
  // modified defaults to 100, the modification time the second test gives every file, so a record
  // timed without it has the same time as the file.
  holder.firstSeenAt = firstSeen;
  holder.markedAt = marked;
  holder.modificationTime = modified;
  return holder;
}

// The default handover: the file keeps its own marks. departs records that the path's old file
// went away, as for a new file under an old name.
MarkHandover keeps(bool departs = false) {
  MarkHandover handover;
  handover.departs = departs;
  return handover;
}
// Kind move: the record with id mover comes to this path with all its marks.
MarkHandover moves(std::int64_t mover) {
  MarkHandover handover;
  handover.kind = Kind::move;
  handover.mover = mover;
  return handover;
}
// The second field of each giver is what that giver is left with. In the several-records row,
// record 1 with {false, true, "first"} is left kDelete, and record 2 with {true, false, "second"}
// is left its note alone. The taken state gathers the favourite and the first note. deleteMarkFrom
// names the record whose delete mark goes along, and the rows set it only where the taken state
// holds one.
MarkHandover takes(ReviewState taken, std::vector<MarkHandover::Giver> givers,
                   std::optional<std::int64_t> deleteMarkFrom = std::nullopt, bool fromDeparted = false) {
  MarkHandover handover;
  handover.kind = Kind::take;
  handover.taken = std::move(taken);
  handover.givers = std::move(givers);
  handover.deleteMarkFrom = deleteMarkFrom;
  handover.fromDeparted = fromDeparted;
  return handover;
}
// Keeps the file's favourite and notes but strips the delete mark, as for an edit saved through a
// new file.
MarkHandover keepsWithoutTheDeleteMark(bool departs) {
  MarkHandover handover = keeps(departs);
  handover.dropsDeleteMark = true;
  return handover;
}
// A record brought back out of the Trash: its delete mark dropped, its other marks kept, and kind
// left as keep.
MarkHandover putBack() {
  MarkHandover handover;
  handover.noLongerTrashed = true;
  handover.dropsDeleteMark = true;
  return handover;
}
// Adds the step of taking a record out of the Trash. In the new-image row it wraps keeps, so the
// unmarked trashed record's place goes to the new image.
MarkHandover noLongerTrashed(MarkHandover handover) {
  handover.noLongerTrashed = true;
  return handover;
}
// Marks the record as taken by a new image of other bytes. In the rows, only unmarked records go
// this way; a marked one steps aside instead.
MarkHandover takenByANewImage(MarkHandover handover = {}) {
  handover.newImage = true;
  return handover;
}
// The old record stands aside for a new image at its name. Nested around takes, the new image may
// still take the marks of its own bytes from other records.
MarkHandover stepsAside(MarkHandover handover = {}) {
  handover.setsAside = true;
  return handover;
}
// Kind takeBack: the record that stood aside, named by mover, comes back, always without its
// delete mark.
MarkHandover takesBack(std::int64_t aside) {
  MarkHandover handover;
  handover.kind = Kind::takeBack;
  handover.mover = aside;
  handover.dropsDeleteMark = true;
  return handover;
}
// Kind later: no decision yet, while a file of the record's own name may still turn up in the
// scan.
MarkHandover waits() {
  MarkHandover handover;
  handover.kind = Kind::later;
  return handover;
}

// One way a file turns up: its path, content hash and identity, its own record at that path if
// any, the other records that share its bytes, and the handover the rule must give.
struct Row {
  const char* name;
  std::string path;
  std::string content;
  std::optional<std::uint64_t> identity;
  // The record at the file's own path, or nullopt when that path had none.
  std::optional<MarkHolder> own;
  // Other records of the file's bytes or identity, each with where its own path stands.
  std::vector<MarkHolder> others;
  MarkHandover expected;
  // Whether the scan is settling. The no-identity row with one gone record of the bytes moves it
  // when settling, while the copy of another name in the next row, not settling, waits.
  bool settling = false;
  // Records whose files departed their paths. /lib/c.png with bytes B and identity 18 takes record
  // 2's kBoth from /lib/img18.png, while the same identity with bytes C keeps.
  std::vector<MarkHolder> departed = {};
  // Other paths seen with the same bytes in this scan. The copy /lib/x/a2.png keeps while
  // /lib/y/a.png, of the gone record's own name, is waiting, and /lib/y/a.png takes the record
  // even after a2 was written.
  std::vector<std::string> waiting = {};
  // Id of a marked record just found gone, so the copy's times decide. A copy first seen at 200,
  // after marks at 150, with the record's name and time takes kBoth. One first seen at 100 takes
  // nothing. One with modification time 300 instead of 100 takes only the favourite.
  std::optional<std::int64_t> gone = std::nullopt;
  std::optional<double> bornAt = std::nullopt;  // the file's
  // One birth time per waiting path. A copy born at 300, after marks at 150, keeps while
  // /lib/x/b.png, born at 40 with the record, is waiting. The other way round, that file moves the
  // record even with the identity shared.
  std::vector<std::optional<double>> waitingBornAt = {};
};

TEST(MarkHandoverTest, EachFileKeepsOrTakesTheMarksOfItsOwnBytes) {
  // Rows are grouped by how the file turns up, and fields a row leaves out take Row's defaults. In
  // the renumbering row, /lib/img18.png holds record 2 with bytes B, but the file's bytes A and
  // identity 19 match gone record 1. So record 1 moves there, over record 2's favourite.
  const Row rows[] = {
      // A file at its own path.
      {"unchanged or edited in place, it keeps its marks",
       "/lib/a.png",
       "A2",
       1,
       record(1, "/lib/a.png", kDelete, "A", 1),
       {},
       keeps()},
      {"back where it was missing, it is its own record again",
       "/lib/a.png",
       "A",
       1,
       record(1, "/lib/a.png", kDelete, "A", 1),
       {},
       keeps()},
      {"a kept copy touched while its marked twin went takes nothing",
       "/lib/keep/a.png",
       "A",
       5,
       record(2, "/lib/keep/a.png", kNone, "A", 5),
       {record(1, "/lib/sub/a.png", kDelete, "A", 4, Place::gone)},
       keeps()},
      {"twins both deleted, the unmarked one copied back in its place: its own state, not its twin's",
       "/lib/a.png",
       "A",
       20,
       record(1, "/lib/a.png", kNone, "A", 7),
       {record(2, "/lib/b.png", kDelete, "A", 8, Place::gone)},
       keeps()},
      {"the same bytes put back in place by a copy in an older library (no identities)",
       "/lib/a.png",
       "A",
       std::nullopt,
       record(1, "/lib/a.png", kFavorite, "A", std::nullopt),
       {},
       keeps()},

      // A file that moved: its record comes along, whatever the path held.
      {"renamed",
       "/lib/b.png",
       "A",
       1,
       std::nullopt,
       {record(1, "/lib/a.png", kBoth, "A", 1, Place::gone)},
       moves(1)},
      {"renamed before the scan had seen its last name (its record missing since)",
       "/lib/s2/0.png",
       "A",
       1,
       std::nullopt,
       {record(1, "/lib/sub/0.png", kBoth, "A", 1, Place::gone)},
       moves(1)},
      {"moved out of the library's folders and back",
       "/lib/s2/x.png",
       "A",
       3,
       std::nullopt,
       {record(1, "/lib/sub/x.png", kFavorite, "A", 3, Place::gone)},
       moves(1)},
      {"renamed onto a path with marks of its own (renumbering: img19 onto img18)",
       "/lib/img18.png",
       "A",
       19,
       record(2, "/lib/img18.png", kFavorite, "B", 18),
       {record(1, "/lib/img19.png", kDelete, "A", 19, Place::gone)},
       moves(1)},
      {"the file that gave way turns up under a new name, its record already gone to its old place",
       "/lib/c.png",
       "B",
       18,
       std::nullopt,
       {record(2, "/lib/img19.png", kFavorite, "B", 18, Place::gone)},
       moves(2)},
      {"the file that gave way turns up first, its old path holding another file",
       "/lib/c.png",
       "B",
       18,
       std::nullopt,
       {record(2, "/lib/img18.png", kFavorite, "B", 18, Place::holdsOther)},
       moves(2)},
      {"two files swapped names (also a rotation's every step)",
       "/lib/a.png",
       "B",
       2,
       record(1, "/lib/a.png", kDelete, "A", 1),
       {record(2, "/lib/b.png", kFavorite, "B", 2, Place::holdsOther)},
       moves(2)},
      {"swapped with the same size and time, then touched",
       "/lib/b.png",
       "A",
       1,
       record(2, "/lib/b.png", kFavorite, "B", 2),
       {record(1, "/lib/a.png", kDelete, "A", 1, Place::holdsOther)},
       moves(1)},
      {"moved over a file the person kept: the mover's marks, not the kept file's",
       "/lib/keep/a.png",
       "A",
       4,
       record(2, "/lib/keep/a.png", kFavorite, "O", 5),
       {record(1, "/lib/sub/a.png", kDelete, "A", 4, Place::gone)},
       moves(1)},
      {"of two records of the file (hard links), the one with marks",
       "/lib/c.png",
       "A",
       1,
       std::nullopt,
       {record(1, "/lib/a.png", kNone, "A", 1, Place::gone),
        record(2, "/lib/b.png", kDelete, "A", 1, Place::gone)},
       moves(2)},
      {"a record the scan found by its bytes before comes along when its own file turns up",
       "/lib/a.png",
       "A",
       1,
       std::nullopt,
       {takenOver(record(1, "/lib/old/a.png", kNone, "A", 1, Place::gone))},
       moves(1)},

      // A file the disk cannot tell: by its bytes.
      {"an older library (no identities): the one record of the bytes, no copy left",
       "/lib/b.png",
       "A",
       std::nullopt,
       std::nullopt,
       {record(1, "/lib/a.png", kBoth, "A", std::nullopt, Place::gone)},
       moves(1),
       true},
      {"an older library: a copy of another name waits while one of the record's own name may turn up",
       "/lib/s2/copy.png",
       "A",
       std::nullopt,
       std::nullopt,
       {record(1, "/lib/sub/a.png", kBoth, "A", std::nullopt, Place::gone)},
       waits()},
      {"an older library: renumbered while closed, the same size and time",
       "/lib/img18.png",
       "A",
       std::nullopt,
       record(2, "/lib/img18.png", kFavorite, "B", std::nullopt),
       {record(1, "/lib/img19.png", kDelete, "A", std::nullopt, Place::gone)},
       moves(1),
       true},
      {"a copy of a gone record waits while the record's own file may turn up",
       "/lib/s2/copy.png",
       "A",
       30,
       std::nullopt,
       {record(1, "/lib/sub/a.png", kBoth, "A", 10, Place::gone)},
       waits()},
      {"at the end of the scan, no copy left: moved across file systems",
       "/lib/s2/a.png",
       "A",
       30,
       std::nullopt,
       {record(1, "/lib/sub/a.png", kBoth, "A", 10, Place::gone)},
       moves(1),
       true},
      {"marks that stood aside, their bytes back at their path in a copy of another time: no delete mark",
       "/lib/a.png",
       "A",
       30,
       std::nullopt,
       {waiting(
           seenMissing(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 0, std::nullopt, 300)))},
       takes(kFavorite, {{1, kDelete, true}}),
       true},
      {"the same gone record's own file, seen in the scan, took it: the copy takes nothing",
       "/lib/s2/copy.png",
       "A",
       30,
       std::nullopt,
       {record(1, "/lib/s2/a.png", kBoth, "A", 10)},
       keeps(),
       true},
      {"a copy of a kept twin while its marked twin is gone: no delete mark",
       "/lib/c.png",
       "A",
       9,
       std::nullopt,
       {record(1, "/lib/a.png", kDelete, "A", 7, Place::gone), record(2, "/lib/b.png", kNone, "A", 8)},
       takes(kNone, {{1, kDelete}}),
       true},
      {"a copy of a kept twin takes the gone twin's favourite and notes, never its delete mark",
       "/lib/c.png",
       "A",
       9,
       std::nullopt,
       {record(1, "/lib/a.png", ReviewState{true, true, "the cover"}, "A", 7, Place::gone),
        record(2, "/lib/b.png", kNone, "A", 8)},
       takes(kNoted, {{1, kDelete}}),
       true},
      {"several records gave the bytes up: a favourite and the first note, never a delete mark",
       "/lib/n.png",
       "A",
       std::nullopt,
       std::nullopt,
       {record(1, "/lib/x.png", ReviewState{false, true, "first"}, "A", std::nullopt, Place::gone),
        record(2, "/lib/y.png", ReviewState{true, false, "second"}, "A", std::nullopt, Place::gone)},
       takes(ReviewState{true, false, "first"}, {{1, kDelete}, {2, ReviewState{false, false, "second"}}}),
       true},
      {"several gave them up: those of the file's own name",
       "/lib/s2/a.png",
       "A",
       std::nullopt,
       std::nullopt,
       {record(1, "/lib/sub/a.png", kNoted, "A", std::nullopt, Place::gone),
        record(2, "/lib/sub/b.png", kFavorite, "A", std::nullopt, Place::gone)},
       takes(kNoted, {{1, kNone}}),
       true},
      {"a file with marks of its own takes none by its bytes alone",
       "/lib/n.png",
       "A",
       std::nullopt,
       record(3, "/lib/n.png", kDelete, "N", std::nullopt),
       {record(1, "/lib/x.png", kFavorite, "A", std::nullopt, Place::gone),
        record(2, "/lib/y.png", kFavorite, "A", std::nullopt, Place::gone)},
       keeps(),
       true},

      // Records that hand nothing on.
      {"a record the program moved to the Trash",
       "/lib/b.png",
       "A",
       1,
       std::nullopt,
       {trashed(record(1, "/lib/a.png", kDelete, "A", 1, Place::gone))},
       keeps()},
      {"a record in a folder removed from the library",
       "/lib/b.png",
       "A",
       1,
       std::nullopt,
       {outsideTheLibrary(record(1, "/old/a.png", kBoth, "A", 1, Place::gone))},
       keeps()},
      {"a record a file took over by its bytes",
       "/lib/b.png",
       "A",
       std::nullopt,
       std::nullopt,
       {takenOver(record(1, "/lib/a.png", kFavorite, "A", std::nullopt, Place::gone))},
       keeps()},
      {"a file whose record stays at its place: the new one is a copy",
       "/lib/b.png",
       "A",
       9,
       std::nullopt,
       {record(1, "/lib/a.png", kDelete, "A", 1)},
       keeps()},

      // Two names of one file (hard links).
      {"a second name of a file that stays takes nothing",
       "/lib/b.png",
       "A",
       1,
       std::nullopt,
       {record(1, "/lib/a.png", kDelete, "A", 1)},
       keeps()},
      {"the name that remains takes the marks of the one removed",
       "/lib/b.png",
       "A",
       1,
       record(2, "/lib/b.png", kNone, "A", 1),
       {record(1, "/lib/a.png", kBoth, "A", 1, Place::gone)},
       takes(kBoth, {{1, kNone}}, 1)},
      {"the name that remains keeps marks of its own",
       "/lib/b.png",
       "A",
       1,
       record(2, "/lib/b.png", kNoted, "A", 1),
       {record(1, "/lib/a.png", kDelete, "A", 1, Place::gone)},
       keeps()},

      // A path that took new bytes from nowhere the library knows.
      {"a new file under the old name keeps the marks, and remembers its old file",
       "/lib/img18.png",
       "N",
       50,
       record(2, "/lib/img18.png", kFavorite, "B", 18),
       {},
       keeps(true)},
      {"an edit saved through a new file, in an older library: keeps the marks",
       "/lib/a.png",
       "A2",
       std::nullopt,
       record(1, "/lib/a.png", kFavorite, "A", std::nullopt),
       {},
       keeps()},
      {"that old file found at another path takes the marks",
       "/lib/c.png",
       "B",
       18,
       std::nullopt,
       {},
       takes(kBoth, {{2, kNone}}, 2, true),
       false,
       {record(2, "/lib/img18.png", kBoth, "B", 18)}},
      {"a file by the old file's identity but other bytes is another file",
       "/lib/c.png",
       "C",
       18,
       std::nullopt,
       {},
       keeps(),
       false,
       {record(2, "/lib/img18.png", kBoth, "B", 18)}},
      {"an edit saved through a new file keeps the favourite and notes, not the delete mark",
       "/lib/a.png",
       "A2",
       2,
       record(1, "/lib/a.png", ReviewState{true, true, "the cover"}, "A", 1),
       {},
       keepsWithoutTheDeleteMark(true)},

      // A record that went, and a new image under its name (numbers used again by generators).
      {"a new image at the name of an image the library saw go takes nothing of it",
       "/lib/a.png",
       "N",
       50,
       seenMissing(record(1, "/lib/a.png", kBoth, "A", 1)),
       {},
       stepsAside()},
      {"the same on a file system without identities",
       "/lib/a.png",
       "N",
       std::nullopt,
       seenMissing(record(1, "/lib/a.png", kBoth, "A", std::nullopt)),
       {},
       stepsAside()},
      {"a new image at the name of an image moved to the Trash takes nothing of it",
       "/lib/a.png",
       "N",
       50,
       seenMissing(trashed(record(1, "/lib/a.png", kBoth, "A", 1))),
       {},
       stepsAside()},
      {"a new image at the name of a gone one, its bytes a gone copy's: what those bytes had, not the name's",
       "/lib/a.png",
       "N",
       50,
       seenMissing(record(1, "/lib/a.png", kDelete, "A", 1)),
       {record(2, "/lib/old/b.png", kNoted, "N", std::nullopt, Place::gone),
        record(3, "/lib/old/c.png", kNone, "N", std::nullopt, Place::gone)},
       stepsAside(takes(kNoted, {{2, kNone}, {3, kNone}})),
       true},
      {"a new image at the name of an unmarked image moved to the Trash takes its record, out of the Trash",
       "/lib/a.png",
       "N",
       50,
       seenMissing(trashed(record(1, "/lib/a.png", kNone, "A", 1))),
       {},
       takenByANewImage(noLongerTrashed(keeps()))},
      {"a new image at the name of an unmarked image the library saw go takes its record",
       "/lib/a.png",
       "N",
       50,
       seenMissing(record(1, "/lib/a.png", kNone, "A", 1)),
       {},
       takenByANewImage()},
      {"an image moved to the Trash, put back where it was: kept, without its delete mark",
       "/lib/a.png",
       "A",
       1,
       seenMissing(trashed(record(1, "/lib/a.png", kBoth, "A", 1))),
       {},
       putBack()},
      {"put back as a copy of its bytes (another identity)",
       "/lib/a.png",
       "A",
       9,
       seenMissing(trashed(record(1, "/lib/a.png", kDelete, "A", 1))),
       {},
       putBack()},
      {"an image whose move to the Trash is under way is left to the move's settling",
       "/lib/a.png",
       "A",
       1,
       movingToTheTrash(record(1, "/lib/a.png", kDelete, "A", 1)),
       {},
       keeps()},

      // One gone record, two copies in one scan: one of the record's name takes it, in either order.
      {"the copy of another name yields to one of the record's name",
       "/lib/x/a2.png",
       "A",
       30,
       std::nullopt,
       {record(1, "/lib/x/a.png", kBoth, "A", 10, Place::gone)},
       keeps(),
       true,
       {},
       {"/lib/y/a.png"}},
      {"the copy of the record's name takes it, also after the other was written",
       "/lib/y/a.png",
       "A",
       31,
       std::nullopt,
       {record(1, "/lib/x/a.png", kBoth, "A", 10, Place::gone), record(2, "/lib/x/a2.png", kNone, "A", 30)},
       moves(1),
       true,
       {},
       {"/lib/x/a2.png"}},

      {"a copy of the record's name and time made since yields to the renamed file born with the record",
       "/lib/backup/a.png",
       "A",
       30,
       std::nullopt,
       {born(timed(record(1, "/lib/x/a.png", kBoth, "A", 10, Place::gone), 50, 150, 0), 40)},
       keeps(),
       true,
       {},
       {"/lib/x/b.png"},
       std::nullopt,
       300,
       {40}},
      {"the renamed file born with the record, its disk at two places, does not yield to that copy",
       "/lib/x/b.png",
       "A",
       10,
       std::nullopt,
       {onTwoMounts(born(timed(record(1, "/lib/x/a.png", kBoth, "A", 10, Place::gone), 50, 150, 0), 40)),
        born(record(2, "/lib/backup/a.png", kNone, "A", 30), 300)},
       moves(1),
       true,
       {},
       {"/lib/backup/a.png"},
       std::nullopt,
       40,
       {300}},
      // A registered folder that is away (an unplugged disk, a folder moved elsewhere).
      {"its file found elsewhere by its identity brings its record along (registered at its new place)",
       "/elsewhere/pics/a.png",
       "A",
       1,
       std::nullopt,
       {inAFolderThatIsAway(record(1, "/pics/a.png", kBoth, "A", 1, Place::gone))},
       moves(1)},
      {"a copy of its bytes elsewhere (a backup) takes nothing",
       "/backup/a.png",
       "A",
       9,
       std::nullopt,
       {inAFolderThatIsAway(record(1, "/disk/a.png", kBoth, "A", 1, Place::gone))},
       keeps(),
       true},

      // A marked record just found gone, asked for each file of its bytes that stays: moved by a
      // copy and a delete (across file systems, by file managers), seen between the two.
      {"a copy made after the marks, with the record's name and time, takes every mark",
       "/other/a.png",
       "A",
       20,
       timed(record(2, "/other/a.png", kNone, "A", 20), 200, std::nullopt),
       {seenMissing(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 50, 150))},
       takes(kBoth, {{1, kNone}}, 1),
       false,
       {},
       {},
       1},
      {"a copy of another name takes the favourite and notes, not the delete mark",
       "/other/b.png",
       "A",
       20,
       timed(record(2, "/other/b.png", kNone, "A", 20), 200, std::nullopt),
       {seenMissing(
           timed(record(1, "/lib/a.png", ReviewState{true, true, "n"}, "A", 10, Place::gone), 50, 150))},
       takes(ReviewState{true, false, "n"}, {{1, kDelete}}),
       false,
       {},
       {},
       1},
      {"a copy of another time takes the favourite, not the delete mark",
       "/other/a.png",
       "A",
       20,
       timed(record(2, "/other/a.png", kNone, "A", 20), 200, std::nullopt, 300),
       {seenMissing(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 50, 150))},
       takes(kFavorite, {{1, kDelete}}),
       false,
       {},
       {},
       1},
      {"a copy that was there before the marks were given is a twin the person kept: nothing",
       "/other/a.png",
       "A",
       20,
       timed(record(2, "/other/a.png", kNone, "A", 20), 100, std::nullopt),
       {seenMissing(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 50, 150))},
       keeps(),
       false,
       {},
       {},
       1},
      {"a copy made after the marks of a twin that was there before: nothing",
       "/other/a.png",
       "A",
       20,
       timed(record(2, "/other/a.png", kNone, "A", 20), 200, std::nullopt),
       {seenMissing(timed(record(1, "/lib/a.png", kDelete, "A", 10, Place::gone), 50, 150)),
        timed(record(3, "/lib/b.png", kNone, "A", 30), 60, std::nullopt)},
       keeps(),
       false,
       {},
       {},
       1},
      {"an image moved to the Trash hands nothing to a copy",
       "/other/a.png",
       "A",
       20,
       timed(record(2, "/other/a.png", kNone, "A", 20), 200, std::nullopt),
       {seenMissing(trashed(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 50, 150)))},
       keeps(),
       false,
       {},
       {},
       1},
      {"a copy with marks of its own takes none",
       "/other/a.png",
       "A",
       20,
       timed(record(2, "/other/a.png", kNoted, "A", 20), 200, 210),
       {seenMissing(timed(record(1, "/lib/a.png", kDelete, "A", 10, Place::gone), 50, 150))},
       keeps(),
       false,
       {},
       {},
       1},
      {"another name of the gone file (a hard link) takes its marks whatever their time",
       "/lib/link.png",
       "A",
       10,
       timed(record(2, "/lib/link.png", kNone, "A", 10), 100, std::nullopt),
       {seenMissing(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 50, 150))},
       takes(kBoth, {{1, kNone}}, 1),
       false,
       {},
       {},
       1},

  };
  // Every field of the row is copied into the facts the rule decides on. Fields the row leaves out
  // keep Row's defaults.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MarkHandoverFacts facts;
    facts.path = row.path;
    facts.content = row.content;
    facts.identity = row.identity;
    facts.own = row.own;
    facts.others = row.others;
    facts.settling = row.settling;
    facts.departed = row.departed;
    facts.waiting = row.waiting;
    facts.gone = row.gone;
    facts.bornAt = row.bornAt;
    facts.waitingBornAt = row.waitingBornAt;
    EXPECT_EQ(decideMarkHandover(facts), row.expected);
  }
}

// A file found with the bytes of a record that went, or of marks that stood aside: born at 100
// (before the marks, given at 150) or at 300 (after them), with the time of the marked file.
TEST(MarkHandoverTest, AFileFromBeforeTheMarksIsATwinAndTakesNoneOfThem) {
  // Marked record 1: first seen at 50, marked at 150, file time 100, born at 40, and now gone and
  // seen missing.
  const MarkHolder marked =
      seenMissing(born(timed(record(1, "/lib/a.png", kBoth, "A", 10, Place::gone), 50, 150), 40));
  // A twin still in place, first seen at 60, before the marks, with no marks of its own.
  const MarkHolder twinStays = timed(record(2, "/lib/b.png", kNone, "A", 8), 60, std::nullopt);
  // An unmarked copy born at 200, after the marks, that is itself gone.
  const MarkHolder copyGone =
      seenMissing(born(timed(record(2, "/lib/o/a.png", kNone, "A", 20, Place::gone), 0, {}), 200));
  // Record 1 moved to the Trash with marks from 150 and standing aside, with identity 1 and born
  // at 40.
  const MarkHolder inTheTrash =
      waiting(trashed(born(timed(record(1, "/lib/a.png", kBoth, "A", 1, Place::gone), 0, 150), 40)));
  struct TwinRow {
    std::string path;
    std::uint64_t identity;
    double bornAt;
    std::vector<MarkHolder> others;
    MarkHandover expected;
    const char* name;
  };
  // A file born at 100 predates the marks at 150 and keeps. One born at 300 keeps while twinStays,
  // from before the marks, still holds the bytes. With only copyGone beside it, it moves record 1.
  // Identity 1 born at 40 is the trashed file itself, so it takes it back. Identity 30 born at 100
  // at the trashed record's own name keeps.
  const TwinRow rows[] = {
      {"/lib/k/a.png", 30, 100, {marked}, keeps(), "a backup from before the marks, found once they went"},
      {"/lib/c.png", 9, 300, {marked, twinStays}, keeps(), "a copy made since, a twin from before stays"},
      {"/lib/q/a.png", 40, 300, {marked, copyGone}, moves(1), "a copy of an unmarked copy made since, gone"},
      {"/lib/x.png", 1, 40, {inTheTrash}, takesBack(1), "its file dragged out of the Trash to another name"},
      {"/lib/a.png", 30, 100, {inTheTrash}, keeps(), "a file from before the marks moved to their name"},
  };
  // Each file has bytes A and time 100, the marked record's own time, so only identity, birth and
  // the other records differ between rows. Every row is settling.
  for (const TwinRow& row : rows) {
    SCOPED_TRACE(row.name);
    MarkHandoverFacts facts;
    facts.path = row.path;
    facts.content = "A";
    facts.identity = row.identity;
    facts.bornAt = row.bornAt;
    facts.modificationTime = 100;
    facts.others = row.others;
    facts.settling = true;
    EXPECT_EQ(decideMarkHandover(facts), row.expected);
  }
}

}  // namespace
}  // namespace lorvex
