// Who keeps which marks when a scan finds a file: the one rule of the library, as a pure function
// of what the library holds and what the scan saw. The library gathers the facts, this decides,
// the library acts on the decision in the transaction that writes the file (LevelDB's gather,
// decide, act). Nothing here reads the disk or the database.
//
// The rule. A mark (favourite, delete candidate, notes) belongs to the bytes it was given on, and a
// record of the library stands for one file. So:
// - A file at its own path is its own record: it keeps its own marks (also when it was edited in
//   place, or came back where it was missing) and never takes another's. An image the program moved
//   to the Trash whose file is back where it was (put back) is kept after all: its delete mark was
//   carried out and goes.
// - A record the library saw missing, or moved to the Trash, stands for its bytes, not for its path:
//   a file of other bytes at its path is a new image and takes nothing of it. A record with marks
//   steps aside: its marks wait, off the path, for their bytes (its own file by its identity, or
//   where no identity tells, its bytes back at the path it had, which follows its folder when the
//   folder moves), and any file of those bytes takes them as a gone record's; one without marks is
//   the new image's, which counts as first seen now. Marks that stood aside come back to their own
//   file wherever it turns up in the library's folders, those of an image the program moved to the
//   Trash too (dragged out of it to another name), without the delete mark as any put-back.
// - A file of other bytes at the path of a record that was there when the library last looked is an
//   edit of it. In place (the same identity) it keeps everything. As another file (another identity:
//   an editor's save through a new file, or a file deleted and another made under its name) it
//   keeps the favourite and notes, but not the delete mark, which was given on other bytes; its old
//   file may still turn up at another path in the same scan, and takes all the marks there. A copy
//   of the record's own bytes at its path (another identity) waits for the end of the scan while
//   the record has marks: its own file may turn up elsewhere (renamed before the copy was made).
// - A file that moved (the same file by its identity on disk and its bytes, found at a new path
//   while its record's path no longer holds it) takes its record along: the record moves to the
//   new path with its marks, and the record that held that path before gives way to the mover's
//   old place, gone there, with the marks of the bytes it stood for. Renames, renumbering,
//   rotations, swaps, chains, a move out of the library's folders and back, and a registered folder
//   moved and registered at its new place are all this one case, whatever the order and the timing
//   in which the scans meet the paths. Marks that stood aside come back the same way to their file.
// - Where the disk cannot tell (no identity known: an older library, a file system without stable
//   identities, a move across file systems), a file takes the record of its bytes when exactly one
//   record gave those bytes up (gone from its place, not moved to the Trash, not handed on, in a
//   folder of the library that is not away) and no copy of them stays at its place; of several files
//   of those bytes in one scan, the record's own by its birth first, then one of its file name.
//   While a copy stays, it takes that record's favourite and notes, never its delete mark. From
//   several records that gave the bytes up it takes a favourite any of them had and the first note
//   (those of its own name when some have it), never a delete mark. A file with marks of its own
//   takes nothing by its bytes alone. Such a guess waits for the end of the scan while the record's
//   own file may still turn up by its identity elsewhere.
// - A marked record that goes missing (deleted, or moved by a copy and a delete) while the library
//   holds a copy of its bytes that appeared after the mark was given: the copy takes the marks as a
//   moved file would, its favourite and notes, and its delete mark when the copy looks moved (the
//   record's file name and modification time); one copy only, one of the record's name first. A
//   record that a file moving onto its path sent to the mover's old place (the other side of a
//   swap), and whose own file does not turn up there, went missing so as any record does.
// - The delete mark and a copy, one rule wherever marks go to a file told apart from the giver's
//   own file (by their identities, or where none is known by their births): the copy takes the
//   delete mark only when it looks moved, with the name the giver's file had and its modification
//   time, as a move by a copy and a delete keeps them (mv across disks, file managers, cp -p). A
//   copy under another name or of another time is one the person made: it takes the favourite and
//   notes, and the giver keeps its delete mark. A file nothing tells from the giver's own (a rename
//   on a disk without identities) is taken for it.
// - The twin rule, asked wherever marks go by bytes: a file of a marked record's bytes that was
//   there when the marks were given, and is not the record's own file, is a twin the person kept
//   (they chose between the two). It takes nothing of the record's, and while one stays at its
//   place, no copy does. When a file appeared is its birth time where its file system keeps one (a
//   backup made before the mark and registered since, or a snapshot's copy, is a twin; a copy made
//   since is not, whatever path it lands on), else when the library first saw it, as the library
//   recorded it then (a disk unplugged since changes nothing of it). The record's own file is told
//   by its identity, or where none is known by its birth (a rename keeps it); where neither tells,
//   the rule cannot, and the bytes decide as before. A record that is missing or in the Trash is
//   never a twin, and nothing goes from a record the program moved to the Trash. The time a mark
//   was given is its own fact: a hand-over carries it along unchanged. An unmarked record that
//   appeared after a marked one's marks were given is a copy of it made since: gone too, it leaves
//   the marked one's bytes unambiguous (a copy of a copy, moved on, takes every mark).
// - A second name of a file that stays at its place (a hard link) is a record of its own; when the
//   other name goes, its marks go to the name that remains. Two files of one identity on two mounts
//   of one file system (a clone of a disk that keeps its id, mounted beside it) are not one file:
//   the identity decides nothing between them, their paths and bytes do, and a copy there takes a
//   gone one's marks only as any copy would (a clone's copy, born with the disk's file, is a twin).
// - A record whose file system is not mounted where it was (its disk unplugged, or another disk at
//   its place) is away: neither missing nor deleted, it hands nothing on by its bytes, and its file
//   found elsewhere by its identity (the disk mounted at another place) takes it along.
// - A delete mark never goes to two places, nor to a file when more than one record gave up its
//   bytes.
//
// Thread safety: pure functions and plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/review_state.h"

namespace lorvex {

// A record of the library, as the decision sees it.
struct MarkHolder {
  // What the record's path holds now, as the scan found it.
  enum class Place {
    holdsIt,     // the record's own file (its identity, or its size and time where no identity is known)
    gone,        // nothing, or no regular file
    holdsOther,  // another file
  };
  // What became of the record's file, recorded when it happened.
  enum class Life {
    live,      // at its path when the library last looked
    missing,   // the library saw it gone from its path
    handedOn,  // gone, and a file found with its bytes took its marks: it hands nothing more
    away,      // its file system not mounted where it was (a disk unplugged, another at its place), or
               // under a registered folder that is away: it goes with its file found elsewhere by
               // its identity, but hands nothing on by bytes alone
    trashing,  // the program is moving it to the Trash: not settled yet
    trashed,   // the program moved it to the Trash
  };

  std::int64_t id = 0;
  std::string path;
  ReviewState state;
  std::optional<std::string> content;     // SHA-256 of the bytes the record stands for
  std::optional<std::uint64_t> identity;  // the file's identity on disk when last seen, if known
  Place place = Place::holdsIt;
  Life life = Life::live;
  // Marks that stepped aside for a new image at their path, waiting for their bytes: no record of
  // the library holds them; `path` is the one their file had (it follows its folder), `id` theirs
  // among such marks.
  bool standsAside = false;
  // Its identity is the file's, but its file system is mounted at two places now, its path's and
  // the file's (a clone of its disk beside it, or the same disk twice): the identity tells nothing
  // between the two.
  bool identityShared = false;
  bool inLibrary = true;   // under one of the library's folders
  double firstSeenAt = 0;  // when the library first saw the record's file
  // When the record's file appeared, as the library recorded it when it first saw the file: its
  // birth where its file system keeps one, else when the library first saw it. Nothing where not
  // known (a record of an earlier version); firstSeenAt stands in then.
  std::optional<double> bornAt;
  std::optional<double> markedAt;  // when its marks were given, if it has any
  double modificationTime = 0;     // of its file, as the library last saw it
  // The name its file had where the library last saw it, when the record has left that path since:
  // a file that moved onto the path sent the record to the mover's old place (the other side of a
  // swap). Nothing: the name of `path`. A copy that kept this name (and the time) looks moved.
  std::optional<std::string> fileName;

  friend bool operator==(const MarkHolder&, const MarkHolder&) = default;
};

// The file a scan writes, and what the library holds around it.
struct MarkHandoverFacts {
  std::string path;
  std::string content;
  std::optional<std::uint64_t> identity;
  // When the file appeared: its birth where its file system keeps one, else now (first seen now).
  std::optional<double> bornAt;
  // Its file system keeps no birth: `bornAt` is now, and tells the file from no other.
  bool birthUnknown = false;
  double modificationTime = 0;  // of the file, as the scan read it
  // The record at `path`, if any.
  std::optional<MarkHolder> own;
  // The other records that stand for the same bytes.
  std::vector<MarkHolder> others;
  // Records whose path took new bytes earlier in this scan while they kept their marks (an edit,
  // or a new file under the old name); their `identity` and `content` are those of the file they
  // stood for before.
  std::vector<MarkHolder> departed;
  // The end of the scan: a guess by bytes is made now, not left for later.
  bool settling = false;
  // Other files of the same bytes that this scan left for its end, by path, and the birth of each
  // where its file system keeps one (nothing else).
  std::vector<std::string> waiting;
  std::vector<std::optional<double>> waitingBornAt;
  // Asked for a file that stays at its place (`own` is its record) when the record `gone`, one of
  // `others`, was just found missing.
  std::optional<std::int64_t> gone;
};

struct MarkHandover {
  enum class Kind {
    keep,      // the path's record (or a new one) is the file's; nothing moves
    move,      // `mover` moves to the path, with its marks
    take,      // the file's record takes marks from `givers`
    takeBack,  // the file's record takes back the marks that stood aside for it (`mover`)
    later,     // decided again at the end of the scan; nothing is written for the file now
  };
  Kind kind = Kind::keep;

  // move: the record that moves to the path. The path's record, if any, goes to the mover's place.
  // takeBack: the marks that stood aside; they stand aside no more.
  std::optional<std::int64_t> mover;

  // take: what the file's record takes, and what each giver keeps; the givers are known as handed
  // on from then on. The delete mark, when taken, comes with the bytes it was given on from
  // `deleteMarkFrom`.
  ReviewState taken;
  struct Giver {
    std::int64_t id = 0;
    ReviewState keeps;
    bool standsAside = false;  // marks that stood aside, not a record
    friend bool operator==(const Giver&, const Giver&) = default;
  };
  std::vector<Giver> givers;
  std::optional<std::int64_t> deleteMarkFrom;
  // take by `departed`: the giver whose old file this is (its departure is settled).
  bool fromDeparted = false;

  // keep: the path's record keeps its marks for the new bytes, and remembers the file it stood for
  // before, in case that file turns up elsewhere in this scan.
  bool departs = false;
  // keep or takeBack: the path's record keeps its marks but its delete mark (takeBack: the marks
  // of an image the program had moved to the Trash, put back).
  bool dropsDeleteMark = false;
  // keep or take: the path's record was an image the program moved to the Trash, and is no longer:
  // put back (its delete mark goes too), or taken by a new image.
  bool noLongerTrashed = false;
  // The path's record stands for other bytes, gone: its marks step aside (off the path), and its
  // record is the file's, a new image first seen now.
  bool setsAside = false;
  // The path's record, gone and without marks, is the file's, a new image first seen now.
  bool newImage = false;

  friend bool operator==(const MarkHandover&, const MarkHandover&) = default;
};

// The decision for the file the facts describe. Also asked for a file that stays where it is when
// another record of it went missing (`own` is then the file's record, at its place).
MarkHandover decideMarkHandover(const MarkHandoverFacts& facts);

}  // namespace lorvex
