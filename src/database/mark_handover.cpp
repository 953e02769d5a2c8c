#include "database/mark_handover.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "model/image_record.h"
#include "model/text/paths.h"

namespace lorvex {

namespace {

using Place = MarkHolder::Place;
using Life = MarkHolder::Life;

bool hasMarks(const ReviewState& state) {
  return state != ReviewState{};
}

bool sameIdentity(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
  return a && b && *a == *b;
}

bool otherIdentity(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
  return a && b && *a != *b;
}

bool holdsSameBytes(const MarkHolder& holder, const MarkHandoverFacts& facts) {
  return holder.content && *holder.content == facts.content;
}

// The holder stands for this very file: the same identity on disk and the same bytes (an identity
// alone may be a number the file system gave again to a new file).
bool isSameFile(const MarkHolder& holder, const MarkHandoverFacts& facts) {
  return !holder.identityShared && sameIdentity(holder.identity, facts.identity) &&
         holdsSameBytes(holder, facts);
}

bool isTrashed(const MarkHolder& holder) {
  return holder.life == Life::trashed || holder.life == Life::trashing;
}

// The library saw the record's file go: missing, handed on, or moved to the Trash (and settled).
bool isGone(const MarkHolder& holder) {
  return holder.life == Life::missing || holder.life == Life::handedOn || holder.life == Life::trashed;
}

// A record whose marks may leave with its file, found elsewhere by its identity.
bool canGoWithItsFile(const MarkHolder& holder) {
  return !isTrashed(holder) && holder.inLibrary && holder.place != Place::holdsIt;
}

// A record whose marks a file may take by their bytes alone.
bool canHandOn(const MarkHolder& holder) {
  return canGoWithItsFile(holder) && holder.life != Life::away && holder.life != Life::handedOn;
}

// Marks that stood aside whose file this is: its own by its identity, wherever in the library it
// turns up (from the Trash too: dragged out to another name), or its bytes back at the path it had.
bool comesBackTo(const MarkHolder& aside, const MarkHandoverFacts& facts) {
  if (!aside.standsAside || !holdsSameBytes(aside, facts) || !aside.inLibrary) return false;
  return aside.path == facts.path || isSameFile(aside, facts);
}

// The name the holder's file had where the library last saw it.
std::string_view fileNameOf(const MarkHolder& holder) {
  return holder.fileName ? std::string_view(*holder.fileName) : text::lastPathComponent(holder.path);
}

// A file of `giver`'s bytes named `name` and of `modificationTime` looks like the giver's file
// moved by a copy and a delete, which keeps both: the one kind of copy that takes a delete mark.
bool looksMoved(std::string_view name, double modificationTime, const MarkHolder& giver) {
  return fileNameOf(giver) == name &&
         std::fabs(giver.modificationTime - modificationTime) < kModificationTimeTolerance;
}

// When the holder's file appeared, as the library recorded it.
double appearedAt(const MarkHolder& holder) {
  return holder.bornAt.value_or(holder.firstSeenAt);
}

// The twin rule: a file of `giver`'s bytes that appeared by the time its marks were given, and is
// another file than the giver's own, takes nothing of them.
bool isTwin(std::optional<double> appeared, bool anotherFile, const MarkHolder& giver) {
  return anotherFile && appeared && hasMarks(giver.state) && giver.markedAt && *appeared <= *giver.markedAt;
}

// Whether the facts' file is told apart from `record`'s own file: by their identities, or where
// those do not tell, by their births (a renamed file keeps its birth).
bool toldApart(const MarkHandoverFacts& facts, const MarkHolder& record) {
  if (record.identity && facts.identity && !record.identityShared) return *record.identity != *facts.identity;
  return !facts.birthUnknown && record.bornAt && facts.bornAt && *record.bornAt != *facts.bornAt;
}

// An unmarked record whose file appeared after `marked`'s marks were given: a copy of it made since.
bool isCopyMadeSince(const MarkHolder& copy, const MarkHolder& marked) {
  return !hasMarks(copy.state) && copy.bornAt && hasMarks(marked.state) && marked.markedAt &&
         *copy.bornAt > *marked.markedAt;
}

MarkHandover keep() {
  return {};
}

MarkHandover move(const MarkHolder& mover) {
  MarkHandover handover;
  handover.kind = MarkHandover::Kind::move;
  handover.mover = mover.id;
  return handover;
}

// The marks that stood aside come back whole; those of an image the program moved to the Trash
// come back put back, without the delete mark.
MarkHandover takeBack(const MarkHolder& aside) {
  MarkHandover handover;
  handover.kind = MarkHandover::Kind::takeBack;
  handover.mover = aside.id;
  handover.dropsDeleteMark = isTrashed(aside) && aside.state.deleteCandidate;
  return handover;
}

// Everything the one giver has; it keeps nothing.
MarkHandover takeAll(const MarkHolder& giver) {
  MarkHandover handover;
  handover.kind = MarkHandover::Kind::take;
  handover.taken = giver.state;
  handover.givers.push_back({giver.id, ReviewState{}, giver.standsAside});
  if (giver.state.deleteCandidate) handover.deleteMarkFrom = giver.id;
  return handover;
}

// What a copy takes from records that gave up its bytes when it cannot tell which of them it is:
// a favourite any of them had and the first note, never a delete mark. Each keeps the rest.
MarkHandover takeWithoutDeleteMark(const std::vector<const MarkHolder*>& givers) {
  MarkHandover handover;
  handover.kind = MarkHandover::Kind::take;
  for (const MarkHolder* giver : givers) {
    ReviewState keeps = giver->state;
    handover.taken.favorite = handover.taken.favorite || std::exchange(keeps.favorite, false);
    if (!handover.taken.notes && keeps.notes) handover.taken.notes = std::exchange(keeps.notes, std::nullopt);
    handover.givers.push_back({giver->id, keeps, giver->standsAside});
  }
  return handover;
}

// Among several records of one file, the one to follow: one with marks, then one of the file's
// own name, then the first by path.
const MarkHolder* likeliest(const std::vector<const MarkHolder*>& records, std::string_view name) {
  const auto rank = [&](const MarkHolder* record) {
    return std::pair{!hasMarks(record->state), fileNameOf(*record) != name};
  };
  return *std::min_element(records.begin(), records.end(),
                           [&](const MarkHolder* a, const MarkHolder* b) { return rank(a) < rank(b); });
}

MarkHandover putBack() {
  MarkHandover handover;
  handover.noLongerTrashed = true;
  handover.dropsDeleteMark = true;
  return handover;
}

// The path's own record, back at its place with its file or its bytes: kept, and kept after all
// when the program had moved it to the Trash (not while the move is under way: that is settled by
// what the Trash holds).
MarkHandover keepOwn(const MarkHolder& own) {
  return own.life == Life::trashed ? putBack() : keep();
}

// The path's record gives way to the file, a new image: its marks step aside, or without marks its
// record is the new image's (no longer trashed).
MarkHandover givesWay(MarkHandover handover, const MarkHolder& own) {
  if (hasMarks(own.state)) {
    handover.setsAside = true;
  } else {
    handover.newImage = true;
    handover.noLongerTrashed = own.life == Life::trashed;
  }
  return handover;
}

MarkHandover later() {
  MarkHandover handover;
  handover.kind = MarkHandover::Kind::later;
  return handover;
}

// A record that went missing while a copy of its bytes stays: the copy takes its marks as a moved
// file would, when it appeared after they were given and no twin was there then.
MarkHandover followGone(const MarkHandoverFacts& facts, const MarkHolder& gone) {
  const MarkHolder& own = *facts.own;
  const std::string_view name = text::lastPathComponent(facts.path);
  // Another name of the same file (a hard link).
  if (isSameFile(gone, facts)) {
    if (!hasMarks(own.state) && canGoWithItsFile(gone) && gone.life != Life::handedOn && hasMarks(gone.state))
      return takeAll(gone);
    return keep();
  }
  // The file stays at its place beside the gone one's: another file. Is it, or another that stays,
  // a twin?
  if (hasMarks(own.state) || !holdsSameBytes(gone, facts) || !canHandOn(gone) || !hasMarks(gone.state) ||
      !gone.markedAt || isTwin(appearedAt(own), true, gone))
    return keep();
  for (const MarkHolder& other : facts.others) {
    if (other.id != gone.id && !other.standsAside && holdsSameBytes(other, facts) &&
        other.life == Life::live && other.place == Place::holdsIt && isTwin(appearedAt(other), true, gone))
      return keep();
  }
  return looksMoved(name, own.modificationTime, gone) ? takeAll(gone) : takeWithoutDeleteMark({&gone});
}

}  // namespace

MarkHandover decideMarkHandover(const MarkHandoverFacts& facts) {
  const std::optional<MarkHolder>& own = facts.own;
  const std::string_view name = text::lastPathComponent(facts.path);

  if (facts.gone && own) {
    for (const MarkHolder& other : facts.others) {
      if (other.id == *facts.gone && !other.standsAside) return followGone(facts, other);
    }
    return keep();
  }

  // The path's own file, by its identity: edited in place, read again, or back where it was. When
  // it has no marks and another name of it went (a hard link removed), it takes that name's.
  if (own && sameIdentity(own->identity, facts.identity)) {
    if (hasMarks(own->state) || isTrashed(*own)) return keepOwn(*own);
    std::vector<const MarkHolder*> names;
    for (const MarkHolder& other : facts.others) {
      if (!other.standsAside && isSameFile(other, facts) && canGoWithItsFile(other) &&
          other.life != Life::handedOn && hasMarks(other.state))
        names.push_back(&other);
    }
    return names.size() == 1 ? takeAll(*names.front()) : keep();
  }

  // A record of other bytes that the library saw go, or moved to the Trash, is not this file's: the
  // file is a new image. A record with marks steps aside with them; one without is taken by the new
  // image, no longer trashed. (Not one whose move to the Trash is under way: that is settled by its
  // path.)
  const bool ownGone = own && own->content && isGone(*own) && !holdsSameBytes(*own, facts);
  const bool ownHasMarks = own && !ownGone && hasMarks(own->state);
  const auto asNewImage = [&](MarkHandover handover) {
    return ownGone ? givesWay(handover, *own) : handover;
  };

  // The file moved here from another record's place: the record comes along.
  std::vector<const MarkHolder*> movers;
  for (const MarkHolder& other : facts.others) {
    if (!other.standsAside && isSameFile(other, facts) && canGoWithItsFile(other)) movers.push_back(&other);
  }
  if (!movers.empty()) return move(*likeliest(movers, name));

  // Marks that stood aside for a new image, back with their own file. The path's record, if its
  // file is not this one, steps aside in turn.
  const auto takenBack = [&](const MarkHolder& aside) {
    return own ? givesWay(takeBack(aside), *own) : takeBack(aside);
  };
  // The one rule for a copy's delete mark: a file told apart from the giver's own file, that did not
  // keep its name and time, takes the favourite and notes alone (the giver keeps the delete mark).
  const auto copyLeavesDeleteMark = [&](const MarkHolder& giver) {
    return giver.state.deleteCandidate && !isTrashed(giver) && toldApart(facts, giver) &&
           !looksMoved(name, facts.modificationTime, giver);
  };
  // (The path's record, when there is one, gives way as it does to marks taken back.)
  const auto copyTakes = [&](const MarkHolder& giver) {
    const MarkHandover handover = takeWithoutDeleteMark({&giver});
    return giver.standsAside && own ? givesWay(handover, *own) : asNewImage(handover);
  };
  for (const MarkHolder& other : facts.others) {
    if (comesBackTo(other, facts) && other.identity && isSameFile(other, facts)) return takenBack(other);
  }

  // The path's own bytes, in a file the disk cannot tell apart (no identity known, or a copy put
  // back in its place). While the record was there with marks and the file is another, its own
  // file may have gone elsewhere, leaving a copy: the end of the scan tells.
  if (own && holdsSameBytes(*own, facts)) {
    if (!facts.settling && own->life == Life::live && hasMarks(own->state) &&
        otherIdentity(own->identity, facts.identity))
      return later();
    return keepOwn(*own);
  }

  // Marks that stood aside whose bytes are back at the path they had, in a file that is not their
  // twin.
  for (const MarkHolder& other : facts.others) {
    if (comesBackTo(other, facts) && other.path == facts.path &&
        !isTwin(facts.bornAt, toldApart(facts, other), other))
      return copyLeavesDeleteMark(other) ? copyTakes(other) : takenBack(other);
  }

  // The file another path's record stood for before that path took new bytes in this scan.
  for (const MarkHolder& record : facts.departed) {
    if (isSameFile(record, facts) && !ownHasMarks && hasMarks(record.state)) {
      MarkHandover handover = takeAll(record);
      handover.fromDeparted = true;
      return asNewImage(handover);
    }
  }

  // By the bytes alone: the records that gave them up, and the copies that stay.
  std::vector<const MarkHolder*> sources;
  std::vector<const MarkHolder*> staying;
  for (const MarkHolder& other : facts.others) {
    if (!holdsSameBytes(other, facts)) continue;
    // (A file the scan left for its end, as this one, is not a copy that was there: it may have
    // given way to this one.)
    const bool waited =
        std::find(facts.waiting.begin(), facts.waiting.end(), other.path) != facts.waiting.end();
    if (!other.standsAside && other.place == Place::holdsIt && !waited) staying.push_back(&other);
    if (canHandOn(other)) sources.push_back(&other);
  }
  // None whose twin this file is, or whose twin stays; nor a copy made of a marked one since.
  const std::vector<const MarkHolder*> gaveUp = std::exchange(sources, {});
  for (const MarkHolder* source : gaveUp) {
    const auto twinStays = [&](const MarkHolder* copy) {
      return copy->life == Life::live && isTwin(appearedAt(*copy), true, *source);
    };
    const auto copied = [&](const MarkHolder* marked) { return isCopyMadeSince(*source, *marked); };
    if (!isTwin(facts.bornAt, toldApart(facts, *source), *source) &&
        std::none_of(staying.begin(), staying.end(), twinStays) &&
        std::none_of(gaveUp.begin(), gaveUp.end(), copied))
      sources.push_back(source);
  }
  const bool copyStays = !staying.empty();
  if (!sources.empty()) {
    // A record whose own file may still turn up elsewhere (by its identity, or where none is known
    // under the record's own name) is not given to a copy before the scan has seen every path.
    const bool fileMayTurnUp = std::any_of(sources.begin(), sources.end(), [&](const MarkHolder* source) {
      if (source->identity && !source->identityShared)
        return !facts.identity || *source->identity != *facts.identity;
      return fileNameOf(*source) != name;
    });
    if (fileMayTurnUp && !facts.settling) return later();
    if (sources.size() == 1 && !copyStays) {
      // Of the files of these bytes the scan met, the record's own by its birth takes it (a rename
      // keeps the birth, a copy made since has a later one), else one of the record's file name:
      // a file told apart from the record's own yields to one born with it, and one born with it
      // yields by name only to another born with it.
      const MarkHolder& source = *sources.front();
      const std::string_view sourceName = fileNameOf(source);
      const auto bornWith = [&](const std::optional<double>& born) {
        return born && source.bornAt && *born == *source.bornAt;
      };
      const bool ownBirth = !facts.birthUnknown && bornWith(facts.bornAt);
      bool yields = false;
      for (std::size_t i = 0; i < facts.waiting.size(); ++i) {
        const std::optional<double> born =
            i < facts.waitingBornAt.size() ? facts.waitingBornAt[i] : std::nullopt;
        if (facts.waiting[i] == facts.path) continue;
        if (bornWith(born) && toldApart(facts, source)) yields = true;
        if (name != sourceName && text::lastPathComponent(facts.waiting[i]) == sourceName &&
            !(ownBirth && !bornWith(born)))
          yields = true;
      }
      // (A record's marks do not go to a path whose record keeps marks of its own.)
      if (!yields && copyLeavesDeleteMark(source)) {
        if (source.standsAside || !ownHasMarks) return copyTakes(source);
      } else if (!yields) {
        return source.standsAside ? takenBack(source) : move(source);
      }
    } else if (!ownHasMarks) {
      std::vector<const MarkHolder*> sameName;
      for (const MarkHolder* source : sources) {
        if (fileNameOf(*source) == name) sameName.push_back(source);
      }
      return asNewImage(takeWithoutDeleteMark(sameName.empty() ? sources : sameName));
    }
  }

  if (ownGone) return asNewImage(keep());
  MarkHandover handover = keep();
  // The path's record, now with other bytes that came from nowhere the library knows: an edit. As
  // another file its delete mark, given on the bytes of that other file, goes; its old file may
  // still turn up elsewhere in this scan.
  const bool anotherFile = own && otherIdentity(own->identity, facts.identity);
  handover.departs = ownHasMarks && anotherFile && own->content;
  handover.dropsDeleteMark = anotherFile && own->state.deleteCandidate;
  return handover;
}

}  // namespace lorvex
