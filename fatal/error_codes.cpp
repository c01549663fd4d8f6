/*
 * Maps the program's error codes to the message texts that its reports print. MessageText searches
 * a constant table from the top and falls back to a general text, so a code without a row still
 * gets a report.
 */
#include "fatal/error_codes.h"

namespace lopshear::fatal {

namespace {

// One row of the table; the text is a view of a string literal, so it stays valid for the whole
// run.
struct Message {
  ErrorCode code;
  std::string_view text;
};

// Found by code, not by position, so the rows may stand in any order, but a repeated code would
// show its first text.
constexpr Message kMessages[] = {
    {error::kIllegalFunctionCall, "Illegal function call"},
    {error::kOutOfMemory, "Out of memory"},
    {error::kTypeMismatch, "Type mismatch"},
    {error::kOutOfStringSpace, "Out of string space"},
    {error::kDeviceTimeout, "Device timeout"},
    {error::kDeviceFault, "Device fault"},
    {error::kOutOfPaper, "Out of paper"},
    {error::kBadFileNameOrNumber, "Bad file name or number"},
    {error::kFileNotFound, "File not found"},
    {error::kBadFileMode, "Bad file mode"},
    {error::kFileAlreadyOpen, "File already open"},
    {error::kDeviceIoError, "Device I/O error"},
    {error::kDiskFull, "Disk full"},
    {error::kInputPastEnd, "Input past end of file"},
    {error::kBadFileName, "Bad file name"},
    {error::kTooManyFiles, "Too many files"},
    {error::kDeviceUnavailable, "Device unavailable"},
    {error::kPermissionDenied, "Permission denied"},
    {error::kDiskNotReady, "Disk not ready"},
    {error::kDiskMediaError, "Disk-media error"},
    {error::kPathFileAccessError, "Path/File access error"},
    {error::kPathNotFound, "Path not found"},
    {error::kBackupMissing, "Backup not made, log kept"},
    {error::kBackupDiffers, "Backup differs from log, log kept"},
    {error::kLogIsBackup, "Log is its own backup, log kept"},
    {error::kWildcardLog, "Wildcards in log name, log kept"},
    {error::kFolderInUse, "Another run on this folder, log kept"},
    {error::kLogTaken, "Log replaced meanwhile, new log dropped"},
    {error::kLogNotDosText, "Log is not a DOS text, log kept"},
    {error::kCutOffDropsAll, "Cut-off drops every entry, log kept"},
    {error::kOwnerLosesAccess, "Log's owner would lose access, log kept"},
};

}  // namespace

// Returns a view into constant data and builds no string: code 53 gives "File not found", while 0,
// which has no row, gives "Unprintable error".
std::string_view MessageText(ErrorCode code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return message.text;
  }
  return "Unprintable error";
}

}  // namespace lopshear::fatal
