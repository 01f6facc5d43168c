#include "kalvoro/convert.h"

#include <string>

#include "file_streams.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"

namespace kalvoro {
namespace {

constexpr std::string_view kTemporaryName = "tremol.&&&";

std::string FolderOf(std::string_view directory) {
  std::string folder(directory);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// PLAN.DXF keeps PLAN.old, a.b.dxf keeps a.b.old, and a name without a dot NAME.old.
std::string BackupName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + ".old";
  return std::string(name.substr(0, dot + 1)) + "old";
}

// Opens the input as every pass reads it, shared with readers only, and takes its size.
std::uint64_t OpenInput(FileServices& files, const std::string& path, OpenFile& input) {
  ThrowIfFailed(files.OpenShared(path, input.handle()));
  std::uint64_t size = 0;
  ThrowIfFailed(files.Size(input.handle(), size));
  return size;
}

class DiscardSink : public ByteSink {
 public:
  void Write(const char*, std::size_t) override {}
};

}  // namespace

void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, unsigned threads) {
  Convert(name, directory, options, progress, report, SystemFileServices(), kDefaultBufferSize, threads);
}

void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, FileServices& files,
             std::size_t buffer_size, unsigned threads) {
  const std::string folder = FolderOf(directory);
  const std::string input_path = folder + std::string(name);
  if (!files.ExistsAsFile(input_path)) return;

  const std::string temporary_path = folder + std::string(kTemporaryName);
  OpenFile temporary(files);
  ThrowIfFailed(files.CreateExclusive(temporary_path, temporary.handle()));
  OpenFile input(files);
  const std::uint64_t size = OpenInput(files, input_path, input);

  FileSource source(files, input.handle());
  FileSink sink(files, temporary.handle());
  try {
    ConvertStream(source, size, sink, options, progress, report, buffer_size, threads);
  } catch (const EDataAfterEndOfFile&) {
    // Nothing of this file is written, so nothing of the attempt is left behind either.
    input.CloseIgnoringErrors();
    temporary.CloseIgnoringErrors();
    files.Delete(temporary_path);
    throw;
  }
  // Another program may have cut, grown or rewritten the input despite our lock, which only
  // binds programs that ask for it; replacing the input would then destroy its work.
  std::uint64_t size_after = 0;
  ThrowIfFailed(files.Size(input.handle(), size_after));
  if (size_after != size || source.bytes_read() != size) throw EInOutError(win_error::kSharingViolation);
  input.Close();
  ThrowIfFailed(files.Flush(temporary.handle()));
  temporary.Close();

  // From here on the converted text exists only in the temporary file: a failure removes
  // it, and the input keeps its old content.
  const auto fail = [&](OsError error) {
    files.Delete(temporary_path);
    throw EInOutError(error);
  };
  FileAttributes attributes;
  if (const OsError error = files.Attributes(input_path, attributes)) fail(error);
  if (attributes.read_only) fail(win_error::kAccessDenied);
  if (options.backup) {
    if (const OsError error = files.Copy(input_path, folder + BackupName(name))) fail(error);
  }
  if (const OsError error = files.Replace(temporary_path, input_path)) fail(error);
}

void ConvertWithoutWriting(std::string_view name, std::string_view directory,
                           const ConversionOptions& options, const ProgressCallback& progress,
                           ConversionReport* report, FileServices& files,
                           std::size_t buffer_size, unsigned threads) {
  const std::string input_path = FolderOf(directory) + std::string(name);
  OpenFile input(files);
  const std::uint64_t size = OpenInput(files, input_path, input);
  FileSource source(files, input.handle());
  DiscardSink sink;
  ConvertStream(source, size, sink, options, progress, report, buffer_size, threads);
  input.Close();
}

}  // namespace kalvoro
