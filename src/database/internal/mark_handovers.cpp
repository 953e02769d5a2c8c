#include "database/internal/mark_handovers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>
#include <utility>

#include "database/internal/concept_index.h"
#include "database/internal/image_ids.h"
#include "database/internal/model_projection.h"
#include "database/internal/review_states.h"
#include "database/internal/row_mappers.h"
#include "database/internal/scan_bookkeeping.h"
#include "database/internal/sql_paths.h"
#include "database/internal/thumbnail_jobs.h"
#include "model/text/paths.h"

namespace lorvex {

namespace {

using Life = MarkHolder::Life;

// The image a record stands for (0 for a row of an earlier form without one yet).
ImageID imageOfRecord(SQLiteConnection& connection, std::int64_t mediaFileID) {
  return connection.query("SELECT image_id FROM media_files WHERE id = ?", {mediaFileID}, rows::firstInt64)
      .value_or(0);
}

constexpr std::string_view kHolderColumns =
    "SELECT media_files.id, media_files.absolute_path, media_files.content_sha256, "
    "media_files.file_identity, media_files.life, media_files.file_size, media_files.modification_time, "
    "COALESCE(review_states.favorite, 0), COALESCE(review_states.delete_candidate, 0), review_states.notes, "
    "media_files.first_seen_at, review_states.marked_at, media_files.born_at, media_files.gone_file_name "
    "FROM media_files LEFT JOIN review_states ON review_states.media_file_id = media_files.id ";

// Marks that wait keep no size (column 5), and have the name of their path (column 13).
constexpr std::string_view kAsideColumns =
    "SELECT id, last_path, content_sha256, file_identity, life, NULL, modification_time, favorite, "
    "delete_candidate, notes, first_seen_at, marked_at, born_at, NULL FROM waiting_marks ";

// Reads a row of kHolderColumns or kAsideColumns, which share their order.
MarkHolder holderOf(SQLiteRows& rows) {
  MarkHolder holder;
  holder.id = rows.int64(0);
  holder.path = rows.text(1);
  holder.content = rows.optionalText(2);
  holder.identity = fileIdentityFromText(rows.optionalText(3));
  holder.life = lifeFromText(rows.text(4));
  holder.modificationTime = rows.real(6);
  holder.state = {rows.int64(7) != 0, rows.int64(8) != 0, rows.optionalText(9)};
  holder.firstSeenAt = rows.real(10);
  if (holder.state != ReviewState{} && !rows.isNull(11)) holder.markedAt = rows.real(11);
  if (!rows.isNull(12)) holder.bornAt = rows.real(12);
  holder.fileName = rows.optionalText(13);
  return holder;
}

std::uint64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

bool isInLibrary(const std::string& path, const std::optional<std::vector<std::string>>& folders) {
  return !folders || ScanBookkeeping::owningRootPath(path, *folders).has_value();
}

// Where the record lies among the library's folders, as the scan sees them: under a folder that is
// away, one that was there (or seen gone) is away.
void placeInLibrary(MarkHolder& holder, const MarkFollowing& following) {
  holder.inLibrary = isInLibrary(holder.path, following.libraryFolders);
  if ((holder.life == Life::live || holder.life == Life::missing) &&
      ScanBookkeeping::owningRootPath(holder.path, following.awayFolders))
    holder.life = Life::away;
}

// The concepts the image is in (by its tags or by hand), for updateConceptIndexForMediaFile.
// Whether `holder`, of the identity of the file at `path`, lies on another mount of the file's file
// system (MarkHolder::identityShared).
bool sharesIdentity(const MarkHolder& holder, const std::string& path,
                    const std::optional<std::uint64_t>& identity, const MarkFollowing& following) {
  return holder.identity && identity && *holder.identity == *identity && following.disk != nullptr &&
         following.disk->onTwoMountsOfOneFileSystem(holder.path, path);
}

std::vector<std::int64_t> indexedConceptsOf(SQLiteConnection& connection, std::int64_t mediaFileID) {
  return connection.query("SELECT concept_id FROM concept_image_index WHERE media_file_id = ?", {mediaFileID},
                          rows::int64Column);
}

// The path's folders, one name each, and the file's name last.
std::vector<std::string_view> pathNames(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

std::string joinedPath(const std::vector<std::string_view>& names, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) (path += "/") += names[i];
  return path;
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
// library's identities of before (the number alone) are read as unknown, and the next scan that
// sees each file writes its identity of now.
constexpr std::string_view kFileIdentityPrefix = "3:";

// A swap that size and time cannot see is of two files of one size: the records of the sizes of
// the marked records. A record with an identity of now is past the test at once: CASE, unlike AND
// in a result column, leaves the sizes ungathered then, so a rescan of a library whose identities
// are all current reads none. (The upgrade to this form gave the identities of the version before
// that still name their files one of now, from what the file system says of them: the first open
// of such a library reads no file, and one that names another file is read like any unknown one.)
// Where a row asks, the sizes are gathered once per statement from the marked records alone
// (idx_review_states_marked), not from every image's review state.
const std::string_view kMarksAwaitIdentity =
    "(CASE WHEN COALESCE(substr(media_files.file_identity, 1, 2), '') <> '3:' THEN "
    "media_files.file_size IN (SELECT marked.file_size FROM review_states JOIN media_files AS marked ON "
    "marked.id = review_states.media_file_id WHERE (review_states.favorite <> 0 OR "
    "review_states.delete_candidate <> 0 OR review_states.notes IS NOT NULL) AND "
    "COALESCE(substr(marked.file_identity, 1, 2), '') <> '3:') ELSE 0 END)";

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

std::optional<std::int64_t> fileSystemIDOf(const ImageFileInfo& file) {
  if (!file.fileSystemID) return std::nullopt;
  return static_cast<std::int64_t>(*file.fileSystemID);
}

std::string pathBeforeSteppingAside(std::string_view path) {
  const std::size_t marker = path.find("//");
  if (marker == std::string_view::npos) return std::string(path);
  const std::size_t name = path.find('/', marker + 2);
  if (name == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, marker)) + std::string(path.substr(name));
}

struct MarkHandovers::Stored {
  MarkHolder holder;
  ImageFileInfo file;  // the path, size and time the library holds
};

std::vector<MarkHandovers::Stored> MarkHandovers::storedWhere(const std::string& where,
                                                              const SQLiteV3Bindings& bindings) {
  return connection_.query(std::string(kHolderColumns) + where, bindings, [](SQLiteRows& rows) {
    std::vector<Stored> found;
    while (rows.next()) {
      MarkHolder holder = holderOf(rows);
      ImageFileInfo file{holder.path, rows.int64(5), holder.modificationTime, holder.identity};
      found.push_back({std::move(holder), std::move(file)});
    }
    return found;
  });
}

std::vector<MarkHolder> MarkHandovers::asideWhere(const std::string& where,
                                                  const SQLiteV3Bindings& bindings) {
  return connection_.query(std::string(kAsideColumns) + where, bindings, [](SQLiteRows& rows) {
    std::vector<MarkHolder> found;
    while (rows.next()) {
      MarkHolder holder = holderOf(rows);
      holder.standsAside = true;
      holder.place = MarkHolder::Place::gone;
      found.push_back(std::move(holder));
    }
    return found;
  });
}

MarkHolder::Place MarkHandovers::placeOf(const Stored& stored, const MarkFollowing& following) const {
  using Place = MarkHolder::Place;
  if (following.disk == nullptr) return isMissingLife(stored.holder.life) ? Place::gone : Place::holdsIt;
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
  facts.bornAt = file.birthTime.value_or(connection_.now());
  facts.birthUnknown = !file.birthTime;
  facts.modificationTime = file.modificationDate;
  // A write without a scan's view of the disk leaves nothing for later.
  facts.settling = following.settling || ownOnly;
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
      facts.others.push_back(std::move(stored.holder));
    }
    for (MarkHolder& aside : asideWhere("WHERE content_sha256 = ? ORDER BY last_path, id", {contentSHA256})) {
      facts.others.push_back(std::move(aside));
    }
    for (MarkHolder& other : facts.others) {
      placeInLibrary(other, following);
      other.identityShared = sharesIdentity(other, facts.path, facts.identity, following);
    }
    // Only the end of the scan weighs the files that waited (before, such a guess waits too), and
    // nothing is left for later then: the files are looked up by their bytes once.
    if (following.settling) {
      if (following.laterByContent.empty()) {
        for (std::size_t i = 0; i < following.later.size() && i < following.laterContents.size(); ++i)
          following.laterByContent[following.laterContents[i]].push_back(i);
      }
      if (const auto waiting = following.laterByContent.find(contentSHA256);
          waiting != following.laterByContent.end()) {
        for (const std::size_t i : waiting->second) {
          if (following.later[i] == facts.path) continue;
          facts.waiting.push_back(following.later[i]);
          facts.waitingBornAt.push_back(i < following.laterBornAt.size() ? following.laterBornAt[i]
                                                                         : std::nullopt);
        }
      }
    }
  }
  Prepared prepared{decideMarkHandover(facts), facts.own, *facts.bornAt};
  following.lookups += 1;
  following.lookupNanoseconds += nanosecondsSince(start);
  const MarkHandover& handover = prepared.handover;
  if (handover.setsAside && facts.own) setAside(*facts.own);
  if (handover.kind == MarkHandover::Kind::move) move(*handover.mover, file, following);
  if (handover.kind == MarkHandover::Kind::later) {
    following.later.push_back(facts.path);
    following.laterContents.push_back(contentSHA256);
    following.laterBornAt.push_back(file.birthTime);
  }
  return prepared;
}

void MarkHandovers::complete(const Prepared& prepared, const std::string& path, std::int64_t mediaFileID,
                             MarkFollowing& following) {
  const MarkHandover& handover = prepared.handover;
  if (handover.kind == MarkHandover::Kind::take) copyMarks(handover, path, mediaFileID, following);
  if (handover.kind == MarkHandover::Kind::takeBack) takeBack(*handover.mover, mediaFileID);
  if (handover.departs && prepared.own) following.departed.push_back(*prepared.own);
  if (handover.dropsDeleteMark) {
    connection_.execute(
        "UPDATE review_states SET delete_candidate = 0, updated_at = ? WHERE media_file_id = ? AND "
        "delete_candidate <> 0",
        {connection_.now(), mediaFileID});
    connection_.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {mediaFileID});
  }
  // A record taken by a new image stands for that file from now on, first seen now.
  if (handover.setsAside || handover.newImage) {
    static const std::string taken =
        record_life::update(record_life::kTakenByNewImage, "id = ?", "first_seen_at = ?, born_at = ?");
    connection_.execute(taken, {connection_.now(), prepared.bornAt, mediaFileID});
  } else if (handover.noLongerTrashed) {
    static const std::string putBack = record_life::update(record_life::kPutBack, "id = ?");
    connection_.execute(putBack, {mediaFileID});
  }
}

void MarkHandovers::setAside(const MarkHolder& own) {
  // The marks wait with what tells their bytes, under the path the record had: when their file
  // appeared too (a copy of it made after the marks is no twin), its file system, and the image they
  // are (the file that takes them back is that image).
  if (const std::optional<std::int64_t> waiting = putMarksToWait(connection_, own.id, own.path)) {
    connection_.execute(
        "UPDATE waiting_marks SET (born_at, file_system_id, image_id) = (SELECT born_at, file_system_id, "
        "image_id FROM media_files WHERE id = ?) WHERE id = ?",
        {own.id, *waiting});
  }
  const double now = connection_.now();
  const std::vector<std::int64_t> concepts = indexedConceptsOf(connection_, own.id);
  connection_.execute(
      "UPDATE image_concept_assignments SET is_active = 0, updated_at = ? WHERE media_file_id = ? AND "
      "is_active = 1",
      {now, own.id});
  updateConceptIndexForMediaFile(connection_, own.id, concepts, now);
  connection_.execute("DELETE FROM review_states WHERE media_file_id = ?", {own.id});
  connection_.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {own.id});
  connection_.execute("DELETE FROM gone_media_files WHERE media_file_id = ?", {own.id});
  // Its picture was made of its bytes under the path the new file takes.
  thumbnails_.clearThumbnailKeysForMediaFiles({own.id});
}

void MarkHandovers::takeBack(std::int64_t asideID, std::int64_t mediaFileID) {
  const std::vector<MarkHolder> aside = asideWhere("WHERE id = ?", {asideID});
  if (aside.empty()) return;
  writeReviewStateRow(connection_, mediaFileID, aside.front().state, aside.front().markedAt);
  if (aside.front().state.deleteCandidate) {
    connection_.execute(
        "INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT ?, "
        "COALESCE(delete_candidate_content, content_sha256) FROM waiting_marks WHERE id = ?",
        {mediaFileID, asideID});
  }
  const double now = connection_.now();
  const std::vector<std::int64_t> assigned = connection_.query(
      "SELECT concept_id FROM waiting_mark_concepts WHERE waiting_mark_id = ?", {asideID}, rows::int64Column);
  for (const std::int64_t conceptID : assigned) {
    connection_.execute(
        "INSERT INTO image_concept_assignments (concept_id, media_file_id, is_active, created_at, "
        "updated_at) "
        "VALUES (?, ?, 1, ?, ?) ON CONFLICT(concept_id, media_file_id) DO UPDATE SET is_active = 1, "
        "updated_at = excluded.updated_at",
        {conceptID, mediaFileID, now, now});
  }
  if (!assigned.empty()) updateConceptIndexForMediaFile(connection_, mediaFileID, assigned, now);
  forwardWaitingImage(asideID, mediaFileID);
  connection_.execute("DELETE FROM waiting_marks WHERE id = ?", {asideID});
}

void MarkHandovers::forwardWaitingImage(std::int64_t waitingID, std::int64_t mediaFileID) {
  if (const std::optional<std::int64_t> imageID =
          connection_.query("SELECT image_id FROM waiting_marks WHERE id = ? AND image_id IS NOT NULL",
                            {waitingID}, rows::firstInt64))
    image_ids::forward(connection_, *imageID, mediaFileID);
}

void MarkHandovers::seenAgain(std::int64_t mediaFileID, Life life) {
  switch (life) {
    case Life::live:
    case Life::trashing:
      return;
    case Life::missing:
    case Life::away:
    case Life::handedOn:
      static const std::string seen = record_life::update(record_life::kSeenAgain, "id = ?");
      connection_.execute(seen, {mediaFileID});
      // It stands for a file again: it counts again.
      if (life == Life::handedOn) moveCounts(connection_, mediaFileID, +1);
      return;
    case Life::trashed:
      break;
  }
  const std::vector<Stored> stored = storedWhere("WHERE media_files.id = ?", {mediaFileID});
  if (stored.empty()) return;
  const MarkHolder& own = stored.front().holder;
  MarkHandoverFacts facts;
  facts.path = own.path;
  facts.content = own.content.value_or("");
  facts.identity = own.identity;
  facts.modificationTime = own.modificationTime;
  facts.own = own;
  facts.own->content = facts.content;
  facts.settling = true;
  MarkFollowing told;
  facts.bornAt = own.bornAt;
  complete({decideMarkHandover(facts), facts.own, own.bornAt.value_or(own.firstSeenAt)}, own.path,
           mediaFileID, told);
}

void MarkHandovers::move(std::int64_t moverID, const ImageFileInfo& file, MarkFollowing& following) {
  const std::string path = text::standardizedPath(file.path);
  const std::vector<Stored> movers = storedWhere("WHERE media_files.id = ?", {moverID});
  if (movers.empty() || movers.front().holder.path == path) return;
  const std::string from = movers.front().holder.path;
  const std::vector<Stored> here = storedWhere("WHERE media_files.absolute_path = ?", {path});
  // The path is unique: the mover steps aside while the record of the path takes its old place.
  connection_.execute("UPDATE media_files SET absolute_path = 'moving:' || id WHERE id = ?", {moverID});
  std::vector<RecordRelocation> relocations{{imageOfRecord(connection_, moverID), path}};
  if (!here.empty()) {
    const Stored& displaced = here.front();
    connection_.execute(
        "UPDATE media_files SET (absolute_path, relative_path, root_id, basename_normalized) = (SELECT ?, "
        "relative_path, root_id, basename_normalized FROM media_files WHERE id = ?), "
        // Gone from the path; one already gone, or in the Trash, stays what it was. Its file, if it
        // turns up as a copy, had the name of the path it leaves (or of one it left before).
        "life = " +
            record_life::lifeAfter(record_life::kDisplaced) +
            ", gone_file_name = COALESCE(gone_file_name, ?) WHERE id = ?",
        {from, moverID, std::string(text::lastPathComponent(path)), displaced.holder.id});
    // One that was there went missing now: at the end of the scan a copy of its bytes may take its
    // marks, as it may those of any record that went (its own file may still turn up before).
    if (displaced.holder.life == Life::live || displaced.holder.life == Life::away)
      noteGoneWithMarks(connection_, displaced.holder.id);
    // What was cached for the path under this size and time is the displaced file's picture.
    if (hasSizeAndTime(displaced.file, file)) {
      following.outdatedThumbnails.push_back(
          {{path, file.fileSize, file.modificationDate}, displaced.holder.content});
      thumbnails_.clearThumbnailKeysForMediaFiles({displaced.holder.id});
    }
    relocations.push_back({imageOfRecord(connection_, displaced.holder.id), from});
  }
  connection_.execute("UPDATE media_files SET absolute_path = ? WHERE id = ?", {path, moverID});
  seenAgain(moverID, movers.front().holder.life);
  following.relocations.push_back(std::move(relocations));
  followFolder(from, path, following);
}

void MarkHandovers::followFolder(const std::string& from, const std::string& to, MarkFollowing& following) {
  if (following.disk == nullptr) return;
  const std::vector<std::string_view> old = pathNames(from);
  const std::vector<std::string_view> now = pathNames(to);
  std::size_t common = 0;
  while (common < old.size() && common < now.size() &&
         old[old.size() - 1 - common] == now[now.size() - 1 - common])
    ++common;
  // The same name in another folder: the folder that moved is the outermost one whose old path is
  // gone while its new one is there, up to the file's own folder.
  for (std::size_t kept = common; kept > 0; --kept) {
    const std::size_t oldCount = old.size() - kept, newCount = now.size() - kept;
    if (oldCount == 0 || newCount == 0) continue;
    const std::string oldFolder = joinedPath(old, oldCount), newFolder = joinedPath(now, newCount);
    if (newFolder.starts_with(sql::folderPrefix(oldFolder)) ||
        oldFolder.starts_with(sql::folderPrefix(newFolder)))
      continue;
    if (!following.followedFolders.insert(oldFolder + '\n' + newFolder).second) return;
    if (following.disk->holdsFolder(oldFolder) || !following.disk->holdsFolder(newFolder)) continue;
    // The marks that stood aside there, and the images of the folder in the Trash, go with it: a
    // file put back there is theirs. (A record seen gone goes with its own file when the scan meets
    // it, told to whoever shows it.) A path its new place holds already stays where it was.
    const SQLiteV3Bindings range = sql::pathRangeBindings(oldFolder);
    const SQLiteV3Bindings renamed = sql::movedPathBindings(oldFolder, newFolder);
    connection_.execute(
        "UPDATE OR IGNORE media_files SET absolute_path = " + sql::movedPath("absolute_path") +
            " WHERE life = " + std::string(record_life::kTrashed) + " AND " +
            sql::pathRangePredicate("absolute_path"),
        sql::prefixedBindings(renamed, range));
    connection_.execute("UPDATE waiting_marks SET last_path = " + sql::movedPath("last_path") + " WHERE " +
                            sql::pathRangePredicate("last_path"),
                        sql::prefixedBindings(renamed, range));
    return;
  }
}

void MarkHandovers::copyMarks(const MarkHandover& handover, const std::string& path, std::int64_t mediaFileID,
                              MarkFollowing& following) {
  // The givers as they were; the marks keep the time they were given (the latest of the givers').
  std::vector<std::optional<MarkHolder>> givers;
  std::optional<double> markedAt;
  for (const MarkHandover::Giver& giver : handover.givers) {
    std::optional<MarkHolder> holder;
    if (giver.standsAside) {
      for (MarkHolder& aside : asideWhere("WHERE id = ?", {giver.id})) holder = std::move(aside);
    } else {
      for (Stored& stored : storedWhere("WHERE media_files.id = ?", {giver.id}))
        holder = std::move(stored.holder);
    }
    if (holder && holder->markedAt) markedAt = std::max(markedAt.value_or(0), *holder->markedAt);
    givers.push_back(std::move(holder));
  }
  writeReviewStateRow(connection_, mediaFileID, handover.taken, markedAt);
  if (handover.taken.deleteCandidate && handover.deleteMarkFrom) {
    // The mark keeps the bytes it was given on.
    connection_.execute(
        "INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT ?, "
        "COALESCE((SELECT content_sha256 FROM delete_candidate_contents WHERE media_file_id = ?), "
        "content_sha256) FROM media_files WHERE id = ?",
        {mediaFileID, *handover.deleteMarkFrom, *handover.deleteMarkFrom});
  }
  std::optional<MarkHolder> whole;
  for (std::size_t i = 0; i < givers.size(); ++i) {
    const MarkHandover::Giver& giver = handover.givers[i];
    if (!givers[i]) continue;
    const MarkHolder& holder = *givers[i];
    if (giver.standsAside) {
      if (giver.keeps == ReviewState{}) {
        forwardWaitingImage(giver.id, mediaFileID);
        connection_.execute("DELETE FROM waiting_marks WHERE id = ?", {giver.id});
      } else {
        connection_.execute(
            "UPDATE waiting_marks SET favorite = ?, delete_candidate = ?, notes = ?, life = ? WHERE id = ?",
            {giver.keeps.favorite, giver.keeps.deleteCandidate, giver.keeps.notes,
             std::string(lifeText(Life::handedOn)), giver.id});
      }
      continue;
    }
    if (holder.state != giver.keeps) writeReviewStateRow(connection_, giver.id, giver.keeps, holder.markedAt);
    if (!giver.keeps.deleteCandidate)
      connection_.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {giver.id});
    if (giver.keeps == ReviewState{}) {
      // Its marks went whole to the file: a pick of its image is this file's from now on.
      forwardImageOfRecord(giver.id, mediaFileID);
      if (handover.givers.size() == 1) whole = holder;
    }
    // A path that took new bytes stays the record of them; any other giver is gone from its place.
    if (!handover.fromDeparted) handOn(giver.id);
  }
  if (handover.fromDeparted) {
    std::erase_if(following.departed, [&](const MarkHolder& departed) {
      return std::any_of(handover.givers.begin(), handover.givers.end(),
                         [&](const MarkHandover::Giver& giver) { return giver.id == departed.id; });
    });
  }
  // Followed where the file took a record's marks whole: a view showing that record shows this file.
  if (whole) following.relocations.push_back({{imageOfRecord(connection_, whole->id), path}});
}

void MarkHandovers::followGone(const std::vector<std::int64_t>& goneIDs, const MarkFollowing& following) {
  for (const std::int64_t goneID : goneIDs) {
    std::vector<Stored> gone = storedWhere("WHERE media_files.id = ?", {goneID});
    // Not one the scan found again since (its file moved within the library, or came back).
    if (gone.empty() || !isMissingLife(gone.front().holder.life) || !gone.front().holder.content ||
        gone.front().holder.state == ReviewState{})
      continue;
    const MarkHolder wentAsStored = gone.front().holder;
    // Every record of the bytes; the ones that stay, of the record's name first, are asked in turn.
    std::vector<Stored> records = storedWhere(
        "WHERE media_files.content_sha256 = ? AND media_files.id <> ? ORDER BY media_files.absolute_path",
        {*wentAsStored.content, goneID});
    const std::string_view name = text::lastPathComponent(wentAsStored.path);
    std::stable_partition(records.begin(), records.end(), [&](const Stored& record) {
      return text::lastPathComponent(record.holder.path) == name;
    });
    for (Stored& record : records) {
      record.holder.place =
          record.holder.life == Life::live ? MarkHolder::Place::holdsIt : MarkHolder::Place::gone;
    }
    for (const Stored& staying : records) {
      if (staying.holder.life != Life::live) continue;
      MarkHolder went = wentAsStored;
      went.place = MarkHolder::Place::gone;
      placeInLibrary(went, following);
      went.identityShared = sharesIdentity(went, staying.holder.path, staying.holder.identity, following);
      MarkHandoverFacts facts;
      facts.path = staying.holder.path;
      facts.content = *went.content;
      facts.identity = staying.holder.identity;
      facts.modificationTime = staying.holder.modificationTime;
      facts.own = staying.holder;
      placeInLibrary(*facts.own, following);
      facts.gone = goneID;
      facts.others.push_back(went);
      for (const Stored& other : records) {
        if (other.holder.id != staying.holder.id) facts.others.push_back(other.holder);
      }
      const MarkHandover handover = decideMarkHandover(facts);
      if (handover.kind != MarkHandover::Kind::take) continue;
      MarkFollowing told;
      copyMarks(handover, staying.holder.path, staying.holder.id, told);
      break;
    }
  }
}

void MarkHandovers::forwardImageOfRecord(std::int64_t giverID, std::int64_t mediaFileID) {
  if (const std::optional<std::int64_t> imageID =
          connection_.query("SELECT image_id FROM media_files WHERE id = ? AND image_id IS NOT NULL",
                            {giverID}, rows::firstInt64))
    image_ids::forward(connection_, *imageID, mediaFileID);
}

void MarkHandovers::handOn(std::int64_t mediaFileID) {
  static const std::string handOn = record_life::update(record_life::kHandOn, "id = ?");
  connection_.execute(handOn, {mediaFileID});
  // The file that took over stands for it: it leaves the counts.
  if (connection_.changes() > 0) moveCounts(connection_, mediaFileID, -1);
}

void noteGoneWithMarks(SQLiteConnection& connection, std::int64_t mediaFileID) {
  connection.execute(
      "INSERT OR IGNORE INTO gone_media_files (media_file_id) SELECT media_file_id FROM review_states WHERE "
      "media_file_id = ? AND (favorite <> 0 OR delete_candidate <> 0 OR notes IS NOT NULL)",
      {mediaFileID});
}

std::optional<std::int64_t> putMarksToWait(SQLiteConnection& connection, std::int64_t mediaFileID,
                                           const std::string& lastPath) {
  connection.execute(
      "INSERT INTO waiting_marks (last_path, life, content_sha256, file_identity, "
      "modification_time, favorite, delete_candidate, notes, first_seen_at, marked_at, "
      "delete_candidate_content) SELECT ?, " +
          record_life::lifeAfter(record_life::kMarksWait) +
          ", media_files.content_sha256, media_files.file_identity, "
          "media_files.modification_time, review_states.favorite, "
          "review_states.delete_candidate, review_states.notes, media_files.first_seen_at, "
          "review_states.marked_at, (SELECT content_sha256 FROM delete_candidate_contents WHERE "
          "media_file_id = media_files.id) FROM media_files JOIN review_states ON "
          "review_states.media_file_id = "
          "media_files.id WHERE media_files.id = ? AND (review_states.favorite <> 0 OR "
          "review_states.delete_candidate <> 0 OR review_states.notes IS NOT NULL)",
      {lastPath, mediaFileID});
  if (connection.changes() == 0) return std::nullopt;
  const std::int64_t waitingID = connection.lastInsertRowID();
  connection.execute(
      "INSERT INTO waiting_mark_concepts (waiting_mark_id, concept_id) SELECT ?, concept_id FROM "
      "image_concept_assignments WHERE media_file_id = ? AND is_active = 1",
      {waitingID, mediaFileID});
  return waitingID;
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
