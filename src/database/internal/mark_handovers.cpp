#include "database/internal/mark_handovers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "database/internal/model_projection.h"
#include "database/internal/review_states.h"
#include "database/internal/row_mappers.h"
#include "database/internal/scan_bookkeeping.h"
#include "database/internal/sql_paths.h"
#include "database/internal/thumbnail_jobs.h"
#include "model/text/paths.h"

namespace lorvex {

namespace {

constexpr std::string_view kHolderColumns =
    "SELECT media_files.id, media_files.absolute_path, media_files.content_sha256, "
    "media_files.file_identity, "
    "media_files.missing, media_files.file_size, media_files.modification_time, "
    "COALESCE(review_states.favorite, 0), COALESCE(review_states.delete_candidate, 0), review_states.notes, "
    "EXISTS (SELECT 1 FROM trashed_media_files WHERE trashed_media_files.media_file_id = media_files.id) OR "
    "EXISTS (SELECT 1 FROM trash_moves_under_way WHERE trash_moves_under_way.media_file_id = "
    "media_files.id), "
    "EXISTS (SELECT 1 FROM taken_over_media_files WHERE taken_over_media_files.media_file_id = "
    "media_files.id), "
    "media_files.first_seen_at, review_states.updated_at, "
    "EXISTS (SELECT 1 FROM trash_moves_under_way WHERE trash_moves_under_way.media_file_id = "
    "media_files.id) "
    "FROM media_files LEFT JOIN review_states ON review_states.media_file_id = media_files.id ";

std::uint64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

bool isInLibrary(const std::string& path, const std::optional<std::vector<std::string>>& folders) {
  return !folders || ScanBookkeeping::owningRootPath(path, *folders).has_value();
}

// Where the record lies among the library's folders, as the scan sees them.
void placeInLibrary(MarkHolder& holder, const MarkFollowing& following) {
  holder.inLibrary = isInLibrary(holder.path, following.libraryFolders);
  holder.away = ScanBookkeeping::owningRootPath(holder.path, following.awayFolders).has_value();
}

}  // namespace

CountedProjection readCountedProjection(SQLiteConnection& connection, std::int64_t mediaFileID) {
  CountedProjection counted;
  counted.tagMasks =
      connection.query("SELECT tag_term_id, source_mask FROM media_tag_index WHERE media_file_id = ?",
                       {mediaFileID}, rows::int64Pairs);
  counted.modelIDs = connection.query(
      "SELECT model_usages.model_id FROM generation_records JOIN model_usages ON "
      "model_usages.generation_record_id = generation_records.id WHERE generation_records.media_file_id = ? "
      "AND generation_records.is_primary = 1",
      {mediaFileID}, rows::int64Column);
  return counted;
}

// Identities that name their file system by its lasting id are written "3:" and the number. A
// library's identities of before (the number alone, or "2:", which named the mount point as well)
// are read as unknown, and the next scan that sees each file writes its identity of now.
constexpr std::string_view kFileIdentityPrefix = "3:";

// A swap that size and time cannot see is of two files of one size: the records of the sizes of
// the marked records. A record with an identity of now is past the test at once: CASE, unlike AND
// in a result column, leaves the sizes ungathered then, so a rescan of a library whose identities
// are all current reads none. Where a row asks, the sizes are gathered once per statement from
// the marked records alone (idx_review_states_marked), not from every image's review state.
const std::string_view kMarksAwaitIdentity =
    "(CASE WHEN COALESCE(substr(media_files.file_identity, 1, 2), '') <> '3:' THEN media_files.file_size IN "
    "(SELECT marked.file_size FROM review_states JOIN media_files AS marked ON marked.id = "
    "review_states.media_file_id "
    "WHERE (review_states.favorite <> 0 OR review_states.delete_candidate <> 0 OR review_states.notes IS NOT "
    "NULL) AND COALESCE(substr(marked.file_identity, 1, 2), '') <> '3:') ELSE 0 END)";

std::optional<std::string> fileIdentityText(const std::optional<std::uint64_t>& identity) {
  if (!identity) return std::nullopt;
  return std::string(kFileIdentityPrefix) + std::to_string(*identity);
}

std::optional<std::uint64_t> fileIdentityFromText(const std::optional<std::string>& text) {
  if (!text || !text->starts_with(kFileIdentityPrefix) || text->size() == kFileIdentityPrefix.size())
    return std::nullopt;
  std::uint64_t value = 0;
  const char* begin = text->data() + kFileIdentityPrefix.size();
  const char* end = text->data() + text->size();
  const auto [at, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

struct MarkHandovers::Stored {
  MarkHolder holder;
  bool missing = false;
  ImageFileInfo file;  // the path, size and time the library holds
};

std::vector<MarkHandovers::Stored> MarkHandovers::storedWhere(const std::string& where,
                                                              const SQLiteV3Bindings& bindings) {
  return connection_.query(std::string(kHolderColumns) + where, bindings, [](SQLiteRows& rows) {
    std::vector<Stored> found;
    while (rows.next()) {
      Stored stored;
      MarkHolder& holder = stored.holder;
      holder.id = rows.int64(0);
      holder.path = rows.text(1);
      holder.content = rows.optionalText(2);
      holder.identity = fileIdentityFromText(rows.optionalText(3));
      stored.missing = rows.int64(4) != 0;
      stored.file = {holder.path, rows.int64(5), rows.real(6), holder.identity};
      holder.missing = stored.missing;
      holder.modificationTime = rows.real(6);
      holder.state = {rows.int64(7) != 0, rows.int64(8) != 0, rows.optionalText(9)};
      holder.trashed = rows.int64(10) != 0;
      holder.takenOver = rows.int64(11) != 0;
      holder.firstSeenAt = rows.real(12);
      if (holder.state != ReviewState{} && !rows.isNull(13)) holder.markedAt = rows.real(13);
      holder.trashMoveUnderWay = rows.int64(14) != 0;
      found.push_back(std::move(stored));
    }
    return found;
  });
}

MarkHolder::Place MarkHandovers::placeOf(const Stored& stored, const MarkFollowing& following) const {
  using Place = MarkHolder::Place;
  if (following.disk == nullptr || isSetAsidePath(stored.holder.path))
    return stored.missing ? Place::gone : Place::holdsIt;
  const std::optional<ImageFileInfo> found = following.disk->fileAt(stored.holder.path);
  if (!found) return Place::gone;
  if (stored.holder.identity && found->identity)
    return *stored.holder.identity == *found->identity ? Place::holdsIt : Place::holdsOther;
  // Without identities, a file with the size and time the library holds is the record's own
  // unless its bytes say otherwise (two files alike in both that swapped names).
  if (!hasSizeAndTime(stored.file, *found)) return Place::holdsOther;
  if (stored.holder.content) {
    const std::optional<std::string> content = following.disk->contentAt(stored.holder.path);
    if (content && *content != *stored.holder.content) return Place::holdsOther;
  }
  return Place::holdsIt;
}

MarkHandovers::Prepared MarkHandovers::prepare(const ImageFileInfo& file, const std::string& contentSHA256,
                                               MarkFollowing& following, bool ownOnly) {
  const auto start = std::chrono::steady_clock::now();
  MarkHandoverFacts facts;
  facts.path = text::standardizedPath(file.path);
  facts.content = contentSHA256;
  facts.identity = file.identity;
  facts.settling = following.settling;
  facts.departed = following.departed;
  for (Stored& stored : storedWhere("WHERE media_files.absolute_path = ?", {facts.path})) {
    placeInLibrary(stored.holder, following);
    facts.own = std::move(stored.holder);
  }
  if (!ownOnly) {
    for (Stored& stored :
         storedWhere("WHERE media_files.content_sha256 = ? AND media_files.absolute_path <> ? ORDER BY "
                     "media_files.absolute_path",
                     {contentSHA256, facts.path})) {
      stored.holder.place = placeOf(stored, following);
      placeInLibrary(stored.holder, following);
      facts.others.push_back(std::move(stored.holder));
    }
    // Only the end of the scan weighs the files that waited (before, such a guess waits too), and
    // nothing is left for later then: the files are looked up by their bytes once.
    if (following.settling) {
      if (following.laterByContent.empty()) {
        for (std::size_t i = 0; i < following.later.size() && i < following.laterContents.size(); ++i)
          following.laterByContent[following.laterContents[i]].push_back(following.later[i]);
      }
      if (const auto waiting = following.laterByContent.find(contentSHA256);
          waiting != following.laterByContent.end()) {
        for (const std::string& path : waiting->second) {
          if (path != facts.path) facts.waiting.push_back(path);
        }
      }
    }
  }
  Prepared prepared{decideMarkHandover(facts), facts.own};
  following.lookups += 1;
  following.lookupNanoseconds += nanosecondsSince(start);
  const MarkHandover& handover = prepared.handover;
  if (handover.setsAside && facts.own) setAside(*facts.own);
  if (handover.kind == MarkHandover::Kind::move) move(*handover.mover, file, following);
  if (handover.kind == MarkHandover::Kind::later) {
    following.later.push_back(facts.path);
    following.laterContents.push_back(contentSHA256);
  }
  return prepared;
}

void MarkHandovers::complete(const Prepared& prepared, const std::string& path, std::int64_t mediaFileID,
                             MarkFollowing& following) {
  const MarkHandover& handover = prepared.handover;
  if (handover.kind == MarkHandover::Kind::take) copyMarks(handover, path, mediaFileID, following);
  if (handover.departs && prepared.own) following.departed.push_back(*prepared.own);
  if (handover.dropsDeleteMark) {
    connection_.execute(
        "UPDATE review_states SET delete_candidate = 0, updated_at = ? WHERE media_file_id = ? AND "
        "delete_candidate <> 0",
        {connection_.now(), mediaFileID});
    connection_.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {mediaFileID});
  }
  if (handover.noLongerTrashed)
    connection_.execute("DELETE FROM trashed_media_files WHERE media_file_id = ?", {mediaFileID});
}

void MarkHandovers::setAside(const MarkHolder& own) {
  connection_.execute("UPDATE media_files SET absolute_path = ?, missing = 1 WHERE id = ?",
                      {setAsidePath(own.path, own.id), own.id});
  // Its picture was made of its bytes under the path the new file takes.
  thumbnails_.clearThumbnailKeysForMediaFiles({own.id});
}

void MarkHandovers::backInPlace(std::int64_t mediaFileID) {
  // Asked for every file a scan finds as the library holds it: one look at a small table first.
  if (!connection_.query("SELECT 1 FROM trashed_media_files WHERE media_file_id = ?", {mediaFileID},
                         rows::exists))
    return;
  const std::vector<Stored> stored = storedWhere("WHERE media_files.id = ?", {mediaFileID});
  if (stored.empty() || !stored.front().holder.trashed) return;
  const MarkHolder& own = stored.front().holder;
  MarkHandoverFacts facts;
  facts.path = own.path;
  facts.content = own.content.value_or("");
  facts.identity = own.identity;
  facts.own = own;
  facts.own->content = facts.content;
  MarkFollowing told;
  complete({decideMarkHandover(facts), facts.own}, own.path, mediaFileID, told);
}

void MarkHandovers::move(std::int64_t moverID, const ImageFileInfo& file, MarkFollowing& following) {
  const std::string path = text::standardizedPath(file.path);
  const std::vector<Stored> movers = storedWhere("WHERE media_files.id = ?", {moverID});
  if (movers.empty() || movers.front().holder.path == path) return;
  const std::string from = movers.front().holder.path;
  const std::vector<Stored> here = storedWhere("WHERE media_files.absolute_path = ?", {path});
  // The path is unique: the mover steps aside while the record of the path takes its old place.
  connection_.execute("UPDATE media_files SET absolute_path = 'moving:' || id WHERE id = ?", {moverID});
  std::vector<RecordRelocation> relocations{{from, path, movers.front().holder.content}};
  if (!here.empty()) {
    const Stored& displaced = here.front();
    connection_.execute(
        "UPDATE media_files SET (absolute_path, relative_path, root_id, basename_normalized, missing) = "
        "(SELECT ?, relative_path, root_id, basename_normalized, 1 FROM media_files WHERE id = ?) WHERE id = "
        "?",
        {from, moverID, displaced.holder.id});
    // What was cached for the path under this size and time is the displaced file's picture.
    if (hasSizeAndTime(displaced.file, file)) {
      following.outdatedThumbnails.push_back(
          {{path, file.fileSize, file.modificationDate}, displaced.holder.content});
      thumbnails_.clearThumbnailKeysForMediaFiles({displaced.holder.id});
    }
    relocations.push_back({path, from, displaced.holder.content});
  }
  connection_.execute("UPDATE media_files SET absolute_path = ? WHERE id = ?", {path, moverID});
  standsAgain(moverID);
  following.relocations.push_back(std::move(relocations));
}

void MarkHandovers::copyMarks(const MarkHandover& handover, const std::string& path, std::int64_t mediaFileID,
                              MarkFollowing& following) {
  writeReviewStateRow(connection_, mediaFileID, handover.taken);
  if (handover.taken.deleteCandidate && handover.deleteMarkFrom) {
    // The mark keeps the bytes it was given on.
    connection_.execute(
        "INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT ?, "
        "COALESCE((SELECT content_sha256 FROM delete_candidate_contents WHERE media_file_id = ?), "
        "content_sha256) FROM media_files WHERE id = ?",
        {mediaFileID, *handover.deleteMarkFrom, *handover.deleteMarkFrom});
  }
  std::optional<Stored> whole;
  for (const MarkHandover::Giver& giver : handover.givers) {
    const std::vector<Stored> stored = storedWhere("WHERE media_files.id = ?", {giver.id});
    if (stored.empty()) continue;
    if (stored.front().holder.state != giver.keeps) writeReviewStateRow(connection_, giver.id, giver.keeps);
    if (!giver.keeps.deleteCandidate)
      connection_.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {giver.id});
    if (giver.keeps == ReviewState{} && handover.givers.size() == 1) whole = stored.front();
    // A path that took new bytes stays the record of them; any other giver is gone from its place.
    if (handover.fromDeparted) continue;
    connection_.execute("UPDATE media_files SET missing = 1 WHERE id = ? AND missing = 0", {giver.id});
    takeOver(giver.id);
  }
  if (handover.fromDeparted) {
    std::erase_if(following.departed, [&](const MarkHolder& departed) {
      return std::any_of(handover.givers.begin(), handover.givers.end(),
                         [&](const MarkHandover::Giver& giver) { return giver.id == departed.id; });
    });
  }
  // Followed where the file took a record's marks whole: a view showing that record shows this file.
  if (whole) following.relocations.push_back({{whole->holder.path, path, whole->holder.content}});
}

void MarkHandovers::followGone(const std::vector<std::int64_t>& goneIDs, const MarkFollowing& following) {
  for (const std::int64_t goneID : goneIDs) {
    std::vector<Stored> gone = storedWhere("WHERE media_files.id = ?", {goneID});
    // Not one the scan found again since (its file moved within the library, or came back).
    if (gone.empty() || !gone.front().missing || !gone.front().holder.content ||
        gone.front().holder.state == ReviewState{})
      continue;
    MarkHolder went = gone.front().holder;
    went.place = MarkHolder::Place::gone;
    placeInLibrary(went, following);
    // Every record of the bytes; the ones that stay, of the record's name first, are asked in turn.
    std::vector<Stored> records = storedWhere(
        "WHERE media_files.content_sha256 = ? AND media_files.id <> ? ORDER BY media_files.absolute_path",
        {*went.content, goneID});
    const std::string_view name = text::lastPathComponent(went.path);
    std::stable_partition(records.begin(), records.end(), [&](const Stored& record) {
      return text::lastPathComponent(record.holder.path) == name;
    });
    for (const Stored& staying : records) {
      if (staying.missing) continue;
      MarkHandoverFacts facts;
      facts.path = staying.holder.path;
      facts.content = *went.content;
      facts.identity = staying.holder.identity;
      facts.own = staying.holder;
      placeInLibrary(*facts.own, following);
      facts.gone = goneID;
      facts.others.push_back(went);
      for (const Stored& other : records) {
        if (other.holder.id == staying.holder.id) continue;
        MarkHolder holder = other.holder;
        holder.place = other.missing ? MarkHolder::Place::gone : MarkHolder::Place::holdsIt;
        facts.others.push_back(std::move(holder));
      }
      const MarkHandover handover = decideMarkHandover(facts);
      if (handover.kind != MarkHandover::Kind::take) continue;
      MarkFollowing told;
      copyMarks(handover, staying.holder.path, staying.holder.id, told);
      break;
    }
  }
}

bool MarkHandovers::isTakenOver(std::int64_t mediaFileID) {
  return connection_.query("SELECT 1 FROM taken_over_media_files WHERE media_file_id = ?", {mediaFileID},
                           rows::exists);
}

void MarkHandovers::standsAgain(std::int64_t mediaFileID, bool countsAfresh) {
  if (!isTakenOver(mediaFileID)) return;
  connection_.execute("DELETE FROM taken_over_media_files WHERE media_file_id = ?", {mediaFileID});
  if (!countsAfresh) moveCounts(connection_, mediaFileID, +1);
}

void MarkHandovers::takeOver(std::int64_t mediaFileID) {
  if (isTakenOver(mediaFileID)) return;
  connection_.execute("INSERT INTO taken_over_media_files (media_file_id) VALUES (?)", {mediaFileID});
  moveCounts(connection_, mediaFileID, -1);
}

void moveCounts(SQLiteConnection& connection, std::int64_t mediaFileID, int sign) {
  const CountedProjection counted = readCountedProjection(connection, mediaFileID);
  TagTermStatsDeltas tags;
  ModelCountDeltas models;
  if (sign > 0) {
    tags.add({}, counted.tagMasks);
    models.add({}, counted.modelIDs);
  } else {
    tags.add(counted.tagMasks, {});
    models.add(counted.modelIDs, {});
  }
  tags.apply(connection, connection.now());
  models.apply(connection);
}

}  // namespace lorvex
