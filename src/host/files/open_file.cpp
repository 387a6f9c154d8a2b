// The program's one open file: file number 1, checked at every use, and its closing.
#include "host/files/open_file.h"

#include <utility>

#include "host/files/descriptors.h"
#include "host/files/host_files.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr int kOnlyFileNumber = 1;

OpenFile gOpenFile;

}  // namespace

OpenFile& OpenFileOrStop(int fileNumber, OpenKind kind) {
  if (fileNumber != kOnlyFileNumber || gOpenFile.kind != kind)
    RunTimeStop(RunError::IllegalFunctionCall);
  return gOpenFile;
}

OpenFile& FreeFileOrStop(int fileNumber) {
  if (fileNumber != kOnlyFileNumber || gOpenFile.kind != OpenKind::None)
    RunTimeStop(RunError::IllegalFunctionCall);
  return gOpenFile;
}

HostPath ExistingFileOrStop(const std::string& name) {
  HostPath host = HostPathOfOrStop(name);
  if (host.directoryMissing) RunTimeStop(RunError::PathNotFound);
  if (!host.exists) RunTimeStop(RunError::FileNotFound);
  return host;
}

void CloseAllFiles() {
  OpenFile file = std::move(gOpenFile);
  gOpenFile = OpenFile{};
  if (file.kind == OpenKind::None) return;
  if (file.kind == OpenKind::TextOut && !file.waiting.empty()) {
    const int error = WriteHostFileAt(file.descriptor, file.waiting, file.writeAt);
    if (error != 0) {
      // No part of a failing entry stays behind, nor a list this open created empty. A cut the
      // file system refuses leaves part of the entry; the stop for the write reports it all the
      // same.
      (void)CutFileAt(file.descriptor, file.writeAt);
      (void)CloseDescriptor(file.descriptor);
      if (!file.createdPath.empty() && file.writeAt == 0) (void)RemoveHostFile(file.createdPath);
      StopForHostError(error);
    }
  }
  if (const int error = CloseDescriptor(file.descriptor); error != 0) StopForHostError(error);
}

}  // namespace braq
