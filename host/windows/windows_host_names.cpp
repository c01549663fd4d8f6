/*
 * Makes names for the host's own temporary files and recognises them again by their prefix,
 * whatever its case. The claim file counts as host-only but not as scratch, so listings hide it
 * while the removal of leftovers passes over it.
 */
#include "host/windows/windows_host_names.h"

#include <windows.h>

#include <atomic>

#include "host/windows/windows_names.h"

namespace lopshear::windows {

namespace {

constexpr std::wstring_view kScratchPrefix = L"~lopshear-";

bool EqualIgnoringCase(std::wstring_view one, std::wstring_view other) {
  return CompareStringOrdinal(one.data(), static_cast<int>(one.size()), other.data(),
                              static_cast<int>(other.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring HostOnlyNameBeside(const std::wstring& directory, const wchar_t* suffix) {
  static std::atomic<unsigned> counter{0};
  // The process id separates running processes, the tick count helps when an id is reused, and the
  // counter separates calls within one tick.
  const std::wstring name = std::wstring(kScratchPrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter) + suffix;
  return JoinHostPath(directory, name);
}

bool IsScratchName(const std::wstring& name) {
  return name.size() > kScratchPrefix.size() &&
         EqualIgnoringCase(std::wstring_view(name).substr(0, kScratchPrefix.size()), kScratchPrefix);
}

bool IsHostOnlyName(const std::wstring& name) {
  return IsScratchName(name) || EqualIgnoringCase(name, kClaimFileName);
}

}  // namespace lopshear::windows
