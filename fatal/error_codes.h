// The program's error codes and their message texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace lopshear::fatal {

using ErrorCode = std::uint8_t;

namespace error {
constexpr ErrorCode kIllegalFunctionCall = 5;
constexpr ErrorCode kOutOfMemory = 7;
constexpr ErrorCode kTypeMismatch = 13;
constexpr ErrorCode kOutOfStringSpace = 14;
constexpr ErrorCode kDeviceTimeout = 24;
constexpr ErrorCode kDeviceFault = 25;
constexpr ErrorCode kOutOfPaper = 27;
constexpr ErrorCode kBadFileNameOrNumber = 52;
constexpr ErrorCode kFileNotFound = 53;
constexpr ErrorCode kBadFileMode = 54;
constexpr ErrorCode kFileAlreadyOpen = 55;
constexpr ErrorCode kDeviceIoError = 57;
constexpr ErrorCode kDiskFull = 61;
constexpr ErrorCode kInputPastEnd = 62;
constexpr ErrorCode kBadFileName = 64;
constexpr ErrorCode kTooManyFiles = 67;
constexpr ErrorCode kDeviceUnavailable = 68;
constexpr ErrorCode kPermissionDenied = 70;
constexpr ErrorCode kDiskNotReady = 71;
constexpr ErrorCode kDiskMediaError = 72;
constexpr ErrorCode kPathFileAccessError = 75;
constexpr ErrorCode kPathNotFound = 76;
// The backup safeguards: the log is not deleted without an exact backup.
constexpr ErrorCode kBackupMissing = 90;
constexpr ErrorCode kBackupDiffers = 91;
constexpr ErrorCode kLogIsBackup = 92;
constexpr ErrorCode kWildcardLog = 93;
// Another run holds the log's folder; another program put a file at the
// log's name while the new log was written.
constexpr ErrorCode kFolderInUse = 94;
constexpr ErrorCode kLogTaken = 95;
// A log that is no DOS text (bare line feeds, data after an end mark) is
// refused before it is copied: the trim would empty it or cut it short.
constexpr ErrorCode kLogNotDosText = 96;
// A cut-off given on the command line that would drop every entry of the
// log is refused before the copy: the next run would copy the emptied log
// over the only backup of the entries.
constexpr ErrorCode kCutOffDropsAll = 97;
// A new log that this run could not give the log's owner, where the owner
// would keep fewer rights through the log's group, is refused before the
// copy: the board would no longer be able to write its log.
constexpr ErrorCode kOwnerLosesAccess = 98;
}  // namespace error

// The message text of a code; "Unprintable error" for a code without one.
std::string_view MessageText(ErrorCode code);

}  // namespace lopshear::fatal
