#pragma once

#include <string>
#include <string_view>

namespace kalvoro {

class ConversionRun;
class FileServices;

// What a restore put back, for reports.
struct RestoreReport {
  std::string drawing;  // the drawing's name in its folder, found from its backup's name where that was given
  std::string source;   // the file its original came from, named as a failure names another file
  bool from_kept_copy = false;  // the original was an interrupted rewrite's kept copy, not the backup
  std::string note;     // what the restore could not put back besides the content

  friend bool operator==(const RestoreReport&, const RestoreReport&) = default;
};

// Puts the original of a converted drawing back in place, as one of the batch `run`. `name`,
// in the folder `directory`, is the drawing (PLAN.DXF) or its backup (PLAN.old); a backup's
// drawing is the one drawing of the folder whose name has the backup's stem in any letter
// case. The original is the kept copy of a rewrite in place that was cut off, where there is
// one, written back as a conversion writes it back and then removed; else the backup, which
// stays. The backup goes through the temporary file "tremol.&&&" and is put in place as a
// conversion puts its result: renamed over the drawing, or written into the drawing's own
// file, its whole content kept aside until that is on the disk. The drawing gets the
// backup's modification time, the date it had when it was converted.
//
// Throws ENoBackup when there is neither a kept copy nor a backup; ENameRefused for a backup
// name that fits several drawings of the folder or none, for a drawing named through a
// symbolic link, and for a backup that a conversion did not make (a link, a folder, a file
// with other names or of a third user), whose content is never copied; EInOutError for a
// missing drawing and when reading, writing or replacing fails, with the same guarantees as
// Convert: on every failure the drawing keeps its content, or its whole content is kept
// aside (EOriginalKept). A stop requested of the run throws EStopped.
void RestoreOriginal(std::string_view name, std::string_view directory, RestoreReport* report, FileServices& files,
                     ConversionRun& run);

// The same restore over file services that write nothing: every check runs, and the report
// and any refusal are what RestoreOriginal would give at this moment.
void RestoreWithoutWriting(std::string_view name, std::string_view directory, RestoreReport* report,
                           FileServices& files, ConversionRun& run);

}  // namespace kalvoro
