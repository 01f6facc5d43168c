#pragma once

#include <windows.h>

#include <cstddef>

namespace kalvoro {

// What a rename of a new file over a drawing would lose on NTFS: the new file gets its own
// encryption, compression, streams and owner, not the drawing's.
struct DrawingTraits {
  DWORD attributes = 0;        // FILE_ATTRIBUTE_* of the drawing
  bool other_streams = false;  // it has alternate data streams besides its content
  bool foreign_owner = false;  // its owner is not the owner that this user's new files get
};

// True when the drawing must be rewritten in place, since a replacement renamed over it
// would not carry all of what it has.
bool RenameLosesMetadata(const DrawingTraits& drawing);

// The attributes that the converted drawing takes from `drawing`: all but the reparse point,
// and the archive bit set, since its content is new and a backup program must copy it.
DWORD ConvertedAttributes(DWORD drawing);

// True when the FILE_STREAM_INFO list of `size` bytes at `list` names a stream other than
// the unnamed content ("::$DATA").
bool ListsOtherStreams(const void* list, std::size_t size);

}  // namespace kalvoro
