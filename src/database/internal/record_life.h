// A record's life (media_files.life): the one state the library keeps of what became of its file
// (schema.cpp says what each life means). `missing`, which the searches, the thumbnails and the
// folder counts read, follows from it through the schema's triggers.
//
// Every change of a life is one of the transitions below, each with what makes it and the SQL it
// is written with; every statement that writes a life takes it from here, so this list is the
// whole state machine. A transition is a condition on the record's life (the lives it changes)
// and the life it gives; rows of any other life are left as they are. (A library of an earlier
// form gets each record's life once, from the tables it kept: schema_upgrades.cpp.)
//
// Thread safety: constants and pure functions.
#pragma once

#include <string>
#include <string_view>

#include "database/internal/sqlite_connection.h"
#include "database/mark_handover.h"

namespace lorvex {

// A life as media_files.life and waiting_marks.life hold it ("live", "missing", "handedOn", "away",
// "trashing", "trashed"); a text of no life reads as live.
std::string_view lifeText(MarkHolder::Life life);
MarkHolder::Life lifeFromText(std::string_view text);
// Whether a record of that life was seen gone from its path, or moved to the Trash by the program:
// it stands for its bytes, not its path. Not one whose move to the Trash is under way, nor one away
// (which is not listed either, but whose file is not known to be gone).
bool isMissingLife(MarkHolder::Life life);

namespace record_life {

// Each life as an SQL literal.
inline constexpr std::string_view kLive = "'live'";
inline constexpr std::string_view kMissing = "'missing'";
inline constexpr std::string_view kHandedOn = "'handedOn'";
inline constexpr std::string_view kAway = "'away'";
inline constexpr std::string_view kTrashing = "'trashing'";
inline constexpr std::string_view kTrashed = "'trashed'";
// The life as an SQL literal.
std::string literal(MarkHolder::Life life);

// Lives read together, as SQL lists. (Those with no file to show at their path are
// schema::kMissingLives.)
// Its file at its path as far as the library knows: live, or on its way to the Trash from there.
inline constexpr std::string_view kAtItsPath = "('live', 'trashing')";
// Its file at its path or on a disk that is away: what a scan that walks a folder may see again.
inline constexpr std::string_view kAtItsPathOrAway = "('live', 'trashing', 'away')";
// A record a folder's files are compared with when the folder is known by its place alone.
inline constexpr std::string_view kLiveOrAway = "('live', 'away')";

struct Transition {
  std::string_view from;  // an SQL condition on `life`: the lives it changes (empty: every life)
  std::string_view to;    // an SQL expression: the life it gives
};

// --- Scans and writes of a file ---
// A new record is live, or missing when it is written for a file already gone (the projection's
// INSERT; `?` binds whether the file is gone).
inline constexpr Transition kWritten{{}, "CASE WHEN ? THEN 'missing' ELSE 'live' END"};
// A record written again for a file already gone: live becomes missing (the projection).
inline constexpr Transition kWrittenGone{"life = 'live'", "'missing'"};
// A scan finds its file gone from its path: live becomes missing while its file system is mounted
// where it was and away when it is not; away becomes missing when its file system is back there
// without its file (markMissing, markMissingIfNotSeen: lorvex_gone_life).
inline constexpr Transition kGoneFromPath{
    "life = 'live' OR (life = 'away' AND lorvex_gone_life(absolute_path, file_system_id) = 'missing')",
    "lorvex_gone_life(absolute_path, file_system_id)"};
// A scan finds its file at its path again: missing, away and handedOn become live (markObserved,
// observeStoredFiles, the projection; MarkHandovers::seenAgain, which also brings a handedOn
// record back into the counts).
inline constexpr Transition kSeenAgain{"life IN ('missing', 'handedOn', 'away')", "'live'"};

// --- Hand-overs of marks (MarkHandovers) ---
// A file of its bytes takes its marks: every life but handedOn becomes handedOn, and the record
// leaves the counts (handOn).
inline constexpr Transition kHandOn{"life <> 'handedOn'", "'handedOn'"};
// A new image takes the record at its path (its marks set aside, or it had none): live, whatever
// it was (complete).
inline constexpr Transition kTakenByNewImage{{}, "'live'"};
// A record that moves onto its path, or comes with its folder to it, sends it to the comer's old
// place: live, missing and away become missing, keeping the name its file had; handedOn, trashing
// and trashed stay (MarkHandovers::move; FolderFollows, where a record of the same bytes without
// marks gives way). One that was live or away is noted gone, for a copy of its bytes to take its
// marks.
inline constexpr Transition kDisplaced{"life NOT IN ('handedOn', 'trashing', 'trashed')", "'missing'"};
// The life the marks of a record have while they wait for their bytes (waiting_marks.life, from
// the record's): handedOn and trashed stay, any other is missing (putMarksToWait). Marks that wait
// and of which a file took a part are handedOn (copyMarks).
inline constexpr Transition kMarksWait{"life NOT IN ('handedOn', 'trashed')", "'missing'"};

// --- The Trash ---
// The program begins to move its file to the Trash: every life but trashed becomes trashing
// (noteTrashMoveUnderWay).
inline constexpr Transition kTrashMoveBegins{"life <> 'trashed'", "'trashing'"};
// The move is done, or the program moved it: live and trashing become trashed
// (markTrashedPathsMissing, and the settling of a move a kill interrupted).
inline constexpr Transition kTrashMoveDone{"life IN ('live', 'trashing')", "'trashed'"};
// The move did not happen: trashing becomes live again; the next scan tells
// (forgetTrashMoveUnderWay).
inline constexpr Transition kTrashMoveFailed{"life = 'trashing'", "'live'"};
// The person put its file back from the Trash: trashed becomes live (complete).
inline constexpr Transition kPutBack{"life = 'trashed'", "'live'"};

// --- Registered folders (FolderFollows) ---
// Its registered folder is away (markAway), or a followed folder makes way for another: live
// becomes away.
inline constexpr Transition kFolderAway{"life = 'live'", "'away'"};
// Its registered folder was followed to where its disk is now: away becomes live there; the scan
// that follows tells which of its files are not there (follow).
inline constexpr Transition kFolderFound{"life = 'away'", "'live'"};
// Its folder's file system is mounted where it was again: away becomes live when the disk at its
// path is its own (markFound).
inline constexpr Transition kFileSystemBack{
    "life = 'away' AND lorvex_gone_life(absolute_path, file_system_id) <> 'away'", "'live'"};
// Its folder was followed, but another record keeps its new path: it stays where it was, live and
// away becoming missing (follow).
inline constexpr Transition kLeftBehind{"life IN ('live', 'away')", "'missing'"};
// Other bytes stand at its place (the follow's comparison found them): live and away become
// missing, for the scan's hand-over to give that file a record of its own (holdOtherBytes, follow).
inline constexpr Transition kOtherBytesAtItsPlace{"life IN ('live', 'away')", "'missing'"};

// "UPDATE media_files SET life = <to>[, <alsoSet>] WHERE <where> AND (<from>)": the transition on
// the records `where` names. `where` comes first: it holds what an index finds.
std::string update(const Transition& transition, std::string_view where, std::string_view alsoSet = {});
// "CASE WHEN <from> THEN <to> ELSE life END": the life the transition leaves a record, for a
// statement that also writes records it leaves alone.
std::string lifeAfter(const Transition& transition);

}  // namespace record_life
}  // namespace lorvex
