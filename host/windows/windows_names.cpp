/*
 * Builds the Windows path for a resolved DOS path, from the entry found or from folder and name.
 */
#include "host/windows/windows_names.h"

#include "host/windows/wide_text.h"

namespace lopshear::windows {

std::wstring JoinHostPath(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

std::wstring HostFileOf(const platform::ResolvedPath& where) {
  if (where.found() || where.dos_name.empty()) return WideFromUtf8(where.host_file);
  return JoinHostPath(WideFromUtf8(where.directory), WideFromDos(where.dos_name));
}

}  // namespace lopshear::windows
