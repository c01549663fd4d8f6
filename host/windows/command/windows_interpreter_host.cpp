// The interpreter on a Windows host: Windows's own drives and current
// folders, the command line as Windows hands it over, and a copy that takes
// the access list of its source (and stays writable by its maker).
#include <windows.h>
#include <shellapi.h>

#include "command/interpreter_host.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_access_copy.h"
#include "host/windows/windows_files.h"

namespace lopshear::command {

namespace {

// The arguments after the program name, in code page 437, joined by single
// blanks (main's own arguments are in the system's code page).
std::string TailOfProcess() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string tail;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    if (i > 1) tail += ' ';
    tail += windows::DosFromWideLossy(arguments[i]);
  }
  if (arguments != nullptr) LocalFree(arguments);
  return tail;
}

class WindowsInterpreterHost : public InterpreterHost {
 public:
  std::string CommandTail() override { return TailOfProcess(); }
  platform::Files& files() override { return files_; }
  // The source's access list, as the copy's own. This user's write access
  // stays, so that the next copy can replace this one (DOS's COPY makes no
  // read-only copies either).
  int GiveAccessOf(platform::Handle from, platform::Handle to) override {
    const HANDLE source = files_.HostHandle(from);
    const std::wstring target = files_.HostPath(to);
    if (source == INVALID_HANDLE_VALUE || target.empty()) return platform::dos_error::kNone;
    return windows::CopyAccessList(source, target) == ERROR_SUCCESS ? platform::dos_error::kNone
                                                                    : platform::dos_error::kAccessDenied;
  }

 private:
  windows::WindowsFiles files_;
};

}  // namespace

std::unique_ptr<InterpreterHost> StartInterpreterHost(int, char**) {
  return std::make_unique<WindowsInterpreterHost>();
}

}  // namespace lopshear::command
