// DOS and PC terms shared by the platform interface and the program above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lopshear::platform {

// DOS error numbers, as the file services report them.
namespace dos_error {
constexpr int kNone = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoHandle = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kArenaDestroyed = 7;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidBlock = 9;
constexpr int kBadFormat = 11;
constexpr int kInvalidDrive = 15;
constexpr int kNoMoreFiles = 18;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kDiskFull = 39;     // insufficient disk space (a commit or close)
constexpr int kFileExists = 80;   // another file holds the name
constexpr int kCannotMake = 82;   // no room for a directory entry
constexpr int kFailOnCritical = 83;
}  // namespace dos_error

// The system's report of a device (critical) error.
struct CriticalError {
  int error = 0;              // 0 to 12 in the system's list of critical errors
  bool on_disk = false;       // the system flags a disk error
  bool block_device = false;  // the device concerned is a block device
};

namespace critical_error {
constexpr int kWriteProtected = 0;
constexpr int kUnknownUnit = 1;
constexpr int kNotReady = 2;
constexpr int kUnknownCommand = 3;
constexpr int kDataError = 4;
constexpr int kSeekError = 6;
constexpr int kUnknownMedia = 7;
constexpr int kSectorNotFound = 8;
constexpr int kOutOfPaper = 9;
constexpr int kWriteFault = 10;
constexpr int kReadFault = 11;
constexpr int kGeneralFailure = 12;
}  // namespace critical_error

using Handle = std::uint16_t;

constexpr Handle kStdin = 0;
constexpr Handle kStdout = 1;

enum class OpenAccess { kReadOnly, kWriteOnly, kReadWrite };

// Bits of a handle's device information word.
namespace device_info {
constexpr std::uint16_t kConsoleInput = 0x0001;   // character device
constexpr std::uint16_t kConsoleOutput = 0x0002;  // character device
constexpr std::uint16_t kNullDevice = 0x0004;     // character device
constexpr std::uint16_t kRawMode = 0x0020;        // character device
constexpr std::uint16_t kCharacterDevice = 0x0080;
constexpr std::uint16_t kDriveMask = 0x003F;      // disk file: drive, 0 = A

// Whether a word names the console device of the given bit. The console
// bits count only on a character device: a disk file holds its drive there.
constexpr bool IsConsole(std::uint16_t info, std::uint16_t console_bit) {
  return (info & kCharacterDevice) != 0 && (info & console_bit) != 0;
}
}  // namespace device_info

// File attribute bits, as the directory search uses them.
namespace attribute {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

// The caller's result area of a directory search (DOS keeps its search
// state in the caller's area too, so two searches never disturb each other).
struct FindResult {
  std::string name;  // "NAME.EXT" as the directory holds it, in capitals
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  // Search state, owned by the implementation that filled the area.
  std::vector<std::string> pending_names;
  std::vector<std::string> pending_host_names;  // the host's names of pending_names, where kept
  std::string directory;
  std::uint8_t search_attributes = 0;
};

// What the host said about the last failing call, for the operator: the
// host file (or program) tried, the host's own reason (the errno text) and
// a remedy where one is clear. Empty texts where nothing is known.
struct HostCause {
  std::string host_path;
  std::string reason;
  std::string remedy;
};

struct DosVersion {
  int major = 0;
  int minor = 0;  // decimal: version 2.10 reports minor 10
};

enum class CursorShape { kHidden, kUnderline, kHalfBlock, kBlock };

struct ScreenMode {
  int mode = 3;  // video mode number (3: colour text)
  int width = 80;
  int height = 25;
  bool operator==(const ScreenMode&) const = default;
};

struct CursorPosition {
  int row = 1;     // counted from 1
  int column = 1;  // counted from 1
  bool operator==(const CursorPosition&) const = default;
};

// A key as the PC keyboard delivers it: ASCII character and scan code.
// Ctrl-Break arrives as character 0, scan code 0; extended keys carry
// character 0 (or 0xE0) and their scan code.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

}  // namespace lopshear::platform
