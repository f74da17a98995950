#include "files.h"

namespace tambrilo {

bool MadeOrChanged(const FileStamp& before, const FileStamp& after) {
  if (!after.exists) return false;
  if (!before.exists) return true;
  return before.path != after.path || before.inode != after.inode || before.size != after.size ||
         before.mtimeNs != after.mtimeNs || before.ctimeNs != after.ctimeNs;
}

}  // namespace tambrilo
