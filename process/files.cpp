/*
 * Holds the parts of file handling that need no system call: judging two stamps of a file, and
 * checking a name and number before OpenSlot does the real opening.
 */
#include "process/files.h"

#include "platform/resolve.h"
#include "process/error_cell.h"
#include "process/files_platform.h"

namespace tambrilo {

bool MadeOrChanged(const FileStamp& before, const FileStamp& after) {
  // A file that has vanished does not count as changed.
  if (!after.exists) return false;
  if (!before.exists) return true;
  return before.path != after.path || before.inode != after.inode || before.size != after.size ||
         before.mtimeNs != after.mtimeNs || before.ctimeNs != after.ctimeNs;
}

void OpenForInput(const Text& name, int16_t fileNumber) {
  // The platform name ends at the 79th byte, or earlier at a NUL inside the text.
  std::string platformName = name.substr(0, kMaxName).c_str();
  ClearErrorCell();
  // The range check must come before SlotInUse, which indexes its table unchecked.
  if (fileNumber < 1 || fileNumber > kFileCount) {
    RecordFailure(kCodeInvalidHandle);
    return;
  }
  if (SlotInUse(fileNumber)) {
    RecordFailure(kCodeAlreadyOpen);
    return;
  }
  // A name that does not resolve is still tried as given, so OpenSlot records why it fails.
  const std::string path = platform::ResolvePath(platformName).value_or(platformName);
  OpenSlot(fileNumber, path);
}

}  // namespace tambrilo
