// A DOS handle that is closed when it goes out of scope, whatever the
// reason, unless it was closed before.
#pragma once

#include "platform/machine.h"

namespace lopshear::command {

class OpenHandle {
 public:
  explicit OpenHandle(platform::Files& files) : files_(files) {}
  ~OpenHandle();
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;

  void Hold(platform::Handle handle) {
    handle_ = handle;
    open_ = true;
  }
  platform::Handle handle() const { return handle_; }
  // Closes now and reports the DOS error of the close.
  int Close();

 private:
  platform::Files& files_;
  platform::Handle handle_ = 0;
  bool open_ = false;
};

}  // namespace lopshear::command
