// Moves to the Trash that a kill cut short. The library notes each move before the file is
// renamed into the Trash and ends it in the transaction that records the image as trashed; a kill
// in between leaves the note. At the next launch, before any scan looks at the folders, each noted
// move is settled by what the disk and the Trash hold: a file that reached the Trash makes its
// image a trashed one (it hands its marks to no other file, and comes back without its delete mark
// when the person puts it back), and a file that did not keeps its marks where it is. The file is
// known by what the note kept of it: found in the Trash by its identity (by its info file's date
// only where no identity was kept, as dates there are local time and change with the time zone).
// The file back at its path by its identity stays with its mark, whether the move never renamed it
// or the Trash held it and it was put back before this launch: nothing tells the two apart, and a
// mark kept is seen again in the review. Where the file is neither at its path nor in the Trash,
// the settle says in the log what it can tell (its folder is gone, or it cannot tell where the file
// went), and leaves the image to the next scan, which finds the file by its identity or as one gone
// outside the program.
//
// Thread safety: call before the library is shared with anything else.
#pragma once

#include "database/library_store_protocols.h"
#include "services/indexing/file_attributes_reading.h"
#include "services/trash/file_trash_moving.h"

namespace lorvex {

// Settles every move the library lists as under way. Never throws: a move that cannot be settled
// now (the library cannot be written) is logged and left for the next launch.
void settleTrashMovesUnderWay(ImageTrashStore& library, const FileTrashMoving& trash,
                              const FileAttributesReading& disk);

}  // namespace lorvex
