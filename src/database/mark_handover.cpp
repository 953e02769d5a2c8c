#include "database/mark_handover.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "model/text/paths.h"

namespace lorvex {

namespace {

using Place = MarkHolder::Place;

bool hasMarks(const ReviewState& state) {
  return state != ReviewState{};
}

// The holder stands for this very file: the same identity on disk and the same bytes (an identity
// alone may be a number the file system gave again to a new file).
bool isSameFile(const MarkHolder& holder, const MarkHandoverFacts& facts) {
  return holder.identity && facts.identity && *holder.identity == *facts.identity && holder.content &&
         *holder.content == facts.content;
}

bool holdsSameBytes(const MarkHolder& holder, const MarkHandoverFacts& facts) {
  return holder.content && *holder.content == facts.content;
}

// A record whose marks may leave with its file.
bool canHandOn(const MarkHolder& holder) {
  return !holder.trashed && holder.inLibrary && holder.place != Place::holdsIt;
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

// Everything the one giver has; it keeps nothing.
MarkHandover takeAll(const MarkHolder& giver) {
  MarkHandover handover;
  handover.kind = MarkHandover::Kind::take;
  handover.taken = giver.state;
  handover.givers.push_back({giver.id, ReviewState{}});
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
    handover.givers.push_back({giver->id, keeps});
  }
  return handover;
}

// Among several records of one file, the one to follow: one with marks, then one of the file's
// own name, then the first by path.
const MarkHolder* likeliest(const std::vector<const MarkHolder*>& records, std::string_view name) {
  const auto rank = [&](const MarkHolder* record) {
    return std::pair{!hasMarks(record->state), text::lastPathComponent(record->path) != name};
  };
  return *std::min_element(records.begin(), records.end(),
                           [&](const MarkHolder* a, const MarkHolder* b) { return rank(a) < rank(b); });
}

}  // namespace

MarkHandover decideMarkHandover(const MarkHandoverFacts& facts) {
  const std::optional<MarkHolder>& own = facts.own;
  const std::string_view name = text::lastPathComponent(facts.path);
  const bool ownHasMarks = own && hasMarks(own->state);

  // The path's own file, by its identity: edited in place, read again, or back where it was. When
  // it has no marks and another name of it went (a hard link removed), it takes that name's.
  if (own && own->identity && facts.identity && *own->identity == *facts.identity) {
    if (ownHasMarks) return keep();
    std::vector<const MarkHolder*> names;
    for (const MarkHolder& other : facts.others) {
      if (isSameFile(other, facts) && canHandOn(other) && !other.takenOver && hasMarks(other.state))
        names.push_back(&other);
    }
    return names.size() == 1 ? takeAll(*names.front()) : keep();
  }

  // The file moved here from another record's place: the record comes along.
  std::vector<const MarkHolder*> movers;
  for (const MarkHolder& other : facts.others) {
    if (isSameFile(other, facts) && canHandOn(other)) movers.push_back(&other);
  }
  if (!movers.empty()) return move(*likeliest(movers, name));

  // The path's own bytes, in a file the disk cannot tell apart (no identity known, or a copy put
  // back in its place).
  if (own && holdsSameBytes(*own, facts)) return keep();

  // The file another path's record stood for before that path took new bytes in this scan.
  for (const MarkHolder& record : facts.departed) {
    if (record.identity && facts.identity && *record.identity == *facts.identity &&
        holdsSameBytes(record, facts) && !ownHasMarks && hasMarks(record.state)) {
      MarkHandover handover = takeAll(record);
      handover.fromDeparted = true;
      return handover;
    }
  }

  // By the bytes alone: the records that gave them up, and the copies that stay.
  std::vector<const MarkHolder*> sources;
  bool copyStays = false;
  for (const MarkHolder& other : facts.others) {
    if (!holdsSameBytes(other, facts)) continue;
    if (other.place == Place::holdsIt) copyStays = true;
    if (canHandOn(other) && !other.takenOver) sources.push_back(&other);
  }
  if (!sources.empty()) {
    // A record whose own file may still turn up elsewhere (by its identity, or where none is known
    // under the record's own name) is not given to a copy before the scan has seen every path.
    const bool fileMayTurnUp = std::any_of(sources.begin(), sources.end(), [&](const MarkHolder* source) {
      if (source->identity) return !facts.identity || *source->identity != *facts.identity;
      return text::lastPathComponent(source->path) != name;
    });
    if (fileMayTurnUp && !facts.settling) {
      MarkHandover later;
      later.kind = MarkHandover::Kind::later;
      return later;
    }
    if (sources.size() == 1 && !copyStays) return move(*sources.front());
    if (!ownHasMarks) {
      std::vector<const MarkHolder*> sameName;
      for (const MarkHolder* source : sources) {
        if (text::lastPathComponent(source->path) == name) sameName.push_back(source);
      }
      return takeWithoutDeleteMark(sameName.empty() ? sources : sameName);
    }
  }

  // The path's record, now with other bytes that came from nowhere the library knows: an edit saved
  // through a new file, or a new file under the old name. It keeps its marks, and its old file may
  // still turn up elsewhere in this scan.
  MarkHandover handover = keep();
  handover.departs =
      ownHasMarks && own->identity && facts.identity && *own->identity != *facts.identity && own->content;
  return handover;
}

}  // namespace lorvex
