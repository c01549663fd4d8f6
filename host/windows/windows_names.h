// DOS names on Windows: the shared DOS path resolver over Windows's drives
// and folders, and the Windows paths of what it finds. A Windows entry is
// visible to DOS by its long name when that is an 8.3 name, else by the
// short name the volume made for it; the host's own files (see
// windows_host_names.h) by no name at all.
#pragma once

#include <string>

#include "host/windows/windows_drives.h"
#include "host/windows/windows_folder_lister.h"
#include "platform/dos_path_resolver.h"

namespace lopshear::windows {

// A folder and a name in it as one Windows path.
std::wstring JoinHostPath(const std::wstring& folder, const std::wstring& name);

// The Windows path that a resolved DOS path names: the entry found, else
// the name as DOS gave it (code page 437) in the folder.
std::wstring HostFileOf(const platform::ResolvedPath& where);

// The resolver holds its drives and lister: it is never copied.
class WindowsResolver {
 public:
  WindowsResolver() = default;
  WindowsResolver(const WindowsResolver&) = delete;
  WindowsResolver& operator=(const WindowsResolver&) = delete;

  platform::ResolvedPath Resolve(const std::string& dos_path) const { return resolver_.Resolve(dos_path); }
  const platform::DosPathResolver& shared() const { return resolver_; }

 private:
  WindowsDrives drives_;
  WindowsFolderLister lister_;
  platform::DosPathResolver resolver_{drives_, lister_};
};

}  // namespace lopshear::windows
