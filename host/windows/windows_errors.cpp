/*
 * Turns a Win32 error code into the failure DOS would report, or into readable text.
 * MapWindowsError tries the range of device codes first, then a full disk, then single codes, and
 * gives access denied for the rest. Its result is either a DOS error, at times with a more exact
 * extended error, or a critical error. No state is kept, so the caller must pass the code it took
 * from GetLastError.
 */
#include "host/windows/windows_errors.h"

#include <string>

#include "host/windows/wide_text.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
namespace critical_error = platform::critical_error;
using platform::CriticalFailure;
using platform::DosFailure;
using platform::HostFailure;
using platform::Transfer;

namespace {

constexpr DWORD kFirstCriticalCode = ERROR_WRITE_PROTECT;  // 19: critical error 0
constexpr DWORD kLastCriticalCode = ERROR_GEN_FAILURE;     // 31: critical error 12

}  // namespace

bool IsDiskFull(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

HostFailure MapWindowsError(DWORD code, Transfer transfer, bool on_disk) {
  if (code >= kFirstCriticalCode && code <= kLastCriticalCode) {
    // The two ranges run in step: code 21, ERROR_NOT_READY, becomes critical error 2. Code 32, a
    // sharing violation, lies just past the range and goes on to the switch.
    return CriticalFailure(static_cast<int>(code - kFirstCriticalCode), on_disk);
  }
  if (IsDiskFull(code)) return DosFailure(dos_error::kDiskFull);
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return DosFailure(dos_error::kFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return DosFailure(dos_error::kPathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES: return DosFailure(dos_error::kNoHandle);
    case ERROR_INVALID_HANDLE: return DosFailure(dos_error::kInvalidHandle);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return DosFailure(dos_error::kInsufficientMemory);
    // The first number is what the call returns, the second the extended error, which keeps the
    // drive as the cause.
    case ERROR_INVALID_DRIVE: return DosFailure(dos_error::kPathNotFound, dos_error::kInvalidDrive);
    // Open calls report a sharing conflict as access denied; the extended
    // error tells what it was.
    case ERROR_SHARING_VIOLATION: return DosFailure(dos_error::kAccessDenied, dos_error::kSharingViolation);
    case ERROR_LOCK_VIOLATION: return DosFailure(dos_error::kAccessDenied, dos_error::kLockViolation);
    // This code lies far above the device range, so it needs a case of its own to become a device
    // error.
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY: return CriticalFailure(critical_error::kNotReady, on_disk);
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
      // The code does not tell reading from writing, so the caller's transfer has to.
      return platform::TransferFault(transfer, on_disk);
    default: return DosFailure(dos_error::kAccessDenied);
  }
}

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER Windows allocates the text and stores its address in
  // buffer, hence the cast. Inserts such as %1 stay as they are, since no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  // The text was copied above; the buffer belongs to the caller and must go back through
  // LocalFree.
  if (buffer != nullptr) LocalFree(buffer);
  // "Access is denied." with its line end becomes "Access is denied", ready to stand inside a
  // longer line.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  // Tested after the trimming, so that an unknown code and a blank message both still give the
  // number.
  if (text.empty()) return "Windows error " + std::to_string(code);
  return Utf8FromWide(text);
}

}  // namespace lopshear::windows
