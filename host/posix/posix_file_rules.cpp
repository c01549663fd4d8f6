/*
 * Turns a refusal into its reason text, and takes a lock over a whole host file without waiting, a
 * write or a read lock by how the file was opened.
 */
#include "host/posix/posix_file_rules.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/failure_texts.h"

namespace lopshear::posix {

const char* RefusalReason(platform::Refusal refusal) {
  switch (refusal) {
    case platform::Refusal::kFolder: return platform::failure_text::kFolder;
    case platform::Refusal::kLink: return kLinkReason;
    case platform::Refusal::kReadOnly: return kReadOnlyReason;
    case platform::Refusal::kNone: break;
  }
  return "";
}

bool LockForSharing(int fd, bool writing) {
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  // A length of zero reaches to the end of the file, however far it grows.
  lock.l_len = 0;
  if (fcntl(fd, F_SETLK, &lock) == 0) return true;
  // File systems without locks share as they can.
  return errno != EAGAIN && errno != EACCES;
}

}  // namespace lopshear::posix
