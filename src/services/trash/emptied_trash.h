// The marks of images the program moved to the Trash, waiting for their files since a new image
// took their names, go once nothing can bring them back: the Trash holds their files no more
// (emptied, or the files deleted from it), and the next scan of every registered folder meets their
// bytes nowhere. A launch notes the marks whose files the Trash no longer holds; a file put back
// from the Trash while the program was closed also leaves it, and the scan, meeting the file, gives
// it its marks back before any go (MarkFollowing::wholeLibraryJob). Their files are looked for by
// their identities, each Trash read once; marks whose file has no known identity, or whose disk is
// away (its folder now shows another file system, where the Trash holding the file cannot be
// seen), are not noted.
//
// Thread safety: call before the library is shared with anything else.
#pragma once

#include "database/library_store_protocols.h"
#include "services/trash/file_trash_moving.h"

namespace lorvex {

// Never throws: marks that cannot be looked at now (the library cannot be read or written) are
// logged and left for the next launch.
void noteWaitingMarksOfEmptiedTrash(ImageTrashStore& library, const FileTrashMoving& trash);

}  // namespace lorvex
