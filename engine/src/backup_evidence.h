#pragma once

#include <cstddef>
#include <string>

#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"

namespace kalvoro {

// True when the backup `backup` in `folder` opens and converting it with `options` gives
// the content of `drawing` byte for byte: the drawing is then the conversion of its backup,
// and converting it again would convert it twice. The comparison streams and stops at the
// first difference; a backup that cannot be opened or read is no evidence.
bool IsConversionOfBackup(FileServices& files, FolderHandle folder, const std::string& backup, FileHandle drawing,
                          const ConversionOptions& options, const ConversionRun& run, std::size_t buffer_size,
                          unsigned threads);

}  // namespace kalvoro
