#include "command/open_handle.h"

namespace lopshear::command {

OpenHandle::~OpenHandle() {
  if (!open_) return;
  try {
    files_.Close(handle_);
  } catch (...) {
    // A device failure while leaving: the handle is gone all the same.
  }
}

int OpenHandle::Close() {
  open_ = false;
  return files_.Close(handle_);
}

}  // namespace lopshear::command
