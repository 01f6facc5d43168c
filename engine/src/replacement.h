#pragma once

#include <string>

#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "work_file.h"

namespace kalvoro {

// How the files of a pass change names, whether it converts a drawing or puts its original back:
//
//   tremol.&&&     created new, filled with the drawing's new content, given the drawing's
//                  metadata, flushed, then renamed over the drawing (by rename); or, when the
//                  drawing's own file must be rewritten (a link, hard links, metadata this
//                  user may not give), its content is written into that file and it is removed.
//   NAME.old.&&&   created new, filled with a copy of the drawing, flushed, then renamed to
//                  NAME.old (by rename, with a backup); or renamed to the kept name before a
//                  rewrite in place.
//   kept copy      NAME.dxf.kept.&&&: the whole original while the drawing's own file is
//                  rewritten; renamed to NAME.old once the rewrite is on the disk (with a
//                  backup) or removed. A kill in between leaves it, and the next pass over the
//                  drawing writes it back into the drawing's own file and removes it.
//   NAME.old       the backup; a conversion replaces it, a restore only reads it.
//
// Whatever kills the pass, the drawing holds its old or its new content whole, or its old
// content is in the kept copy.

// Fills the new file `copy` with the drawing's whole content, gives it the drawing's
// permissions (never set-ID) and time, and forces it onto the disk. A stop of the run ends
// the copy between two of its blocks.
void FillWithCopy(FileServices& files, FileHandle drawing, WorkFile& copy, const ConversionRun& run);

// Writes a kept copy that a pass made, the whole original of a drawing whose rewrite in place
// was cut off, back through the drawing's own file, as the rewrite was, so that the drawing's
// other names and the links to it see the original again, and then removes it. Returns the
// kept copy's name as messages give it, or an empty text when there is none. Anything else
// under the kept name may not hold the drawing's original and throws ENameRefused.
std::string WriteBackKeptCopy(FileServices& files, const OpenFolder& folder, const std::string& name,
                              FileHandle drawing, const DrawingInfo& info);

// Holds the drawing and its backup name for the run; a failed pass gives them back.
class RunClaims {
 public:
  RunClaims(ConversionRun& run, const FileIdentity& drawing);
  ~RunClaims();
  RunClaims(const RunClaims&) = delete;
  RunClaims& operator=(const RunClaims&) = delete;

  void ClaimBackup(const FileIdentity& folder, const std::string& backup);
  void Done() { done_ = true; }

 private:
  ConversionRun& run_;
  FileIdentity drawing_;
  FileIdentity folder_;
  std::string backup_;
  bool done_ = false;
};

// The end of a pass whose new content is complete in the temporary file: everything about
// putting it in place of the drawing.
struct Replacement {
  FileServices& files;
  const OpenFolder& folder;  // where the drawing was named
  const OpenFolder& home;    // where its own file lies, and its backup and working files go
  const std::string& name;
  FileHandle drawing;
  WorkFile& temporary;
  const ConversionOptions& options;  // backup and keep_date only
  bool earlier_backup;               // a backup of the drawing is there already
  ConversionRun& run;

  // Also the last moments at which a stop of the run still leaves the drawing as it was.
  void CheckDrawingUnchanged() const;

  // Also refuses, before anything is renamed, a drawing that another program holds so
  // that the rename over it would fail, which would leave a backup of an unconverted drawing.
  void CheckDrawingReplaceable() const;

  // The backup is put in place complete, then the temporary file is renamed over the
  // drawing. A drawing changed meanwhile leaves the earlier backup alone.
  //
  // The drawing's own file becomes its backup, with nothing copied; the drawing's name holds
  // the original up to the rename of the conversion over it, and NAME.old from then on:
  //
  //   link -> NAME.old.&&&      a second name of the open file, checked to lead to it
  //   flush the drawing         its bytes are on the disk before its name leaves them
  //   check the drawing         unchanged since it was opened
  //   NAME.old.&&& <-> NAME.old swapped with an earlier backup, else renamed; folder synced, so
  //                             the backup is in place before the drawing's name moves
  //   check the drawing         the link shares any write: one found gives every name back
  //   remove NAME.old.&&&       the earlier backup, swapped out
  //   tremol.&&& -> NAME        folder synced
  //
  // A kill before the last rename leaves the drawing whole, with at most NAME.old.&&& or
  // NAME.old as a second name: the next pass removes the first before it counts the drawing's
  // names, and rewrites a drawing whose backup is the second in place, as any with two. Where the
  // system cannot link it (another file system or mount, no hard links, links that the system
  // keeps to a file's owner, too many links), or cannot swap two names, it is copied.
  void ByRename() const;

  // False, having changed nothing, where the drawing cannot become its own backup. A drawing
  // that only a descriptor open for writing can flush (as on some network shares) is copied.
  bool LinkedAsBackup(BackupLink& link, const std::string& staging) const;

  void CopiedAsBackup(const std::string& staging, const std::string& backup) const;

  // The drawing's own file is rewritten; its whole original stays under the kept name
  // until the rewrite is on disk, so that a kill at any moment loses nothing. False when
  // the drawing was to keep its date and could not.
  bool InPlace() const;
};

}  // namespace kalvoro
