#include "driver/copy_causes.h"

#include <optional>
#include <string>

#include "backup/backup_path.h"
#include "backup/log_shape.h"
#include "backup/run_command.h"
#include "driver/dos_path_note.h"
#include "driver/verbose_line.h"
#include "platform/host_questions.h"

namespace lopshear::driver {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;
using platform::HostCause;

// A DOS search passes over hidden and system files unless their attributes are asked for; with
// them such a backup is not taken for a missing one.
constexpr std::uint8_t kAnyFile = platform::attribute::kHidden | platform::attribute::kSystem;

std::string BackupOf(const std::string& log_path) {
  const std::size_t last = log_path.rfind('\\');
  return backup::BackupPath(last == std::string::npos ? std::string() : log_path.substr(0, last));
}

std::string Bytes(std::uint64_t count) { return WithThousands(count) + " bytes"; }

// Whether another program holds the log locked, so that the copy could
// not read it. The look leaves the log as it was.
bool LogIsLocked(platform::Files& files, const std::string& log_path) {
  platform::Handle handle = 0;
  const int opened = files.Open(log_path, platform::OpenAccess::kReadOnly, handle);
  if (opened == dos_error::kNone) {
    files.Close(handle);
    return false;
  }
  // Asked right after the failed Open, before another file call can replace the code. Other
  // failures, such as a log that is not there, do not count as a lock.
  const int extended = files.ExtendedError();
  return extended == dos_error::kSharingViolation || extended == dos_error::kLockViolation;
}

std::string LockedReason() {
  return "another program (the board?) held the log locked, so the copy could not read it; "
         "run again when it is done";
}

// Too little room for a backup of needed bytes, as the folder's free space
// or the host's file-size limit shows it now; empty when there is room.
std::string RoomShortage(platform::Machine& machine, const std::string& backup,
                         std::uint64_t needed) {
  platform::Files& files = machine.files();
  const std::optional<std::uint64_t> free_bytes = platform::FreeSpace(files, backup);
  if (free_bytes && *free_bytes < needed)
    return "the disk is full: the backup needs " + Bytes(needed) + ", " + Bytes(*free_bytes) +
           " are free in the log's folder" + DriveNote(files, backup) + "; make room and run again";
  const std::optional<std::uint64_t> limit = platform::FileSizeLimit(files);
  if (limit && *limit < needed)
    return machine.process().Terms().file_size_limit + " allows " + Bytes(*limit) + ", the log has " +
           Bytes(needed) + "; raise the limit and run again";
  return "";
}

// A full disk that the copy met, though there is room now: the copy removed
// what it wrote, or another program freed some.
std::string FilledReason(platform::Files& files, const std::string& backup, std::uint64_t needed) {
  const std::optional<std::uint64_t> free_bytes = platform::FreeSpace(files, backup);
  const std::string free_now = free_bytes ? " (" + Bytes(*free_bytes) + " are free now)" : std::string();
  return "the disk filled while the copy wrote the backup of " + Bytes(needed) + " in the log's folder" +
         DriveNote(files, backup) + free_now + "; make room and run again";
}

// The DOS errors of a device's critical errors: 19 to 31.
constexpr int kWriteProtectError = 19;
constexpr int kNotReadyError = 21;
constexpr int kWriteFaultError = 29;
constexpr int kReadFaultError = 30;
constexpr int kLastDeviceError = 31;

// A device failure that stopped the copy, by its DOS error.
std::string DeviceReason(int code) {
  if (code == kWriteProtectError)
    return "the disk of the log's folder is write-protected, so the copy could not be written; "
           "make it writable and run again";
  if (code == kNotReadyError) return "the log's drive was not ready while it copied; run again";
  const char* fault = code == kWriteFaultError  ? " (a write fault)"
                    : code == kReadFaultError ? " (a read fault)"
                                              : "";
  return std::string("an I/O error stopped the copy") + fault + "; check the disk and run again";
}

// Whether COMSPEC names the bundled interpreter, whose return code is the
// DOS error that stopped its COPY.
bool RanTheBundledInterpreter(platform::Machine& machine) {
  return backup::InterpreterPath(machine.process().Environment()) ==
         machine.process().Terms().bundled_interpreter;
}

// Why the copy made no whole backup of a log of needed bytes, where the
// host can tell; empty when nothing here explains it. The bundled
// interpreter's return code is the DOS error that stopped its COPY, which
// tells a full disk or a board's lock even when neither is there any more,
// and an I/O error as one; the files as they are now tell the rest.
std::string WhyTheCopyFailed(platform::Machine& machine, const std::string& log_path,
                             std::uint64_t needed) {
  platform::Files& files = machine.files();
  const std::string ended = machine.process().LastProgramEnd();
  if (!ended.empty())
    return "the command interpreter " + ended + " before the copy was whole; run again";
  const bool ours = RanTheBundledInterpreter(machine);
  const std::string backup = BackupOf(log_path);
  const int code = ours ? machine.process().ReturnCode() : dos_error::kNone;
  if (code == dos_error::kSharingViolation || code == dos_error::kLockViolation) return LockedReason();
  if (code == dos_error::kDiskFull) {
    // DOS tells a file-size limit as a full disk too: the room left tells them apart.
    const std::string shortage = RoomShortage(machine, backup, needed);
    return shortage.empty() ? FilledReason(files, backup, needed) : shortage;
  }
  if (code >= kWriteProtectError && code <= kLastDeviceError) return DeviceReason(code);
  if (LogIsLocked(files, log_path)) return LockedReason();
  if (std::string shortage = RoomShortage(machine, backup, needed); !shortage.empty()) return shortage;
  if (ours) return "";
  const std::string interpreter = backup::InterpreterPath(machine.process().Environment());
  const std::string bundled = machine.process().Terms().bundled_interpreter;
  const std::string made_none =
      "the interpreter " + QuotedDosPath(files, interpreter) + " that COMSPEC names made no whole copy";
  if (bundled.empty()) return made_none + "; check COMSPEC";
  return made_none + "; check COMSPEC, or unset it for the bundled one";
}

// The bundled interpreter's COPY ended with an error: it replaced no
// CALLER.BAK, so one that is there is the backup of an earlier run.
bool BundledCopyFailed(platform::Machine& machine) {
  return RanTheBundledInterpreter(machine) && machine.process().ReturnCode() != dos_error::kNone;
}

constexpr const char* kEarlierBackupKept = "the copy failed and CALLER.BAK is still the backup of an earlier run";

HostCause UnreadableBackup(platform::Machine& machine, const std::string& backup) {
  platform::Files& files = machine.files();
  platform::Handle handle = 0;
  // A backup that opens now was only unreadable for a moment, so running again is the whole
  // advice.
  if (files.Open(backup, platform::OpenAccess::kReadOnly, handle) == dos_error::kNone) {
    files.Close(handle);
    return {"", "", "CALLER.BAK could not be read right after the copy; run again"};
  }
  // Belongs to the Open that just failed, so no other file call may come between. A remedy from
  // the host is kept; the general one only fills a gap.
  HostCause cause = files.LastHostCause();
  if (!cause.remedy.empty()) return cause;
  cause.remedy = "the copy left CALLER.BAK unreadable for this user, " +
                 machine.process().Terms().unreadable_copy_advice + " and run again";
  return cause;
}

}  // namespace

std::optional<std::uint64_t> SizeOf(platform::Files& files, const std::string& path) {
  platform::FindResult area;
  if (files.FindFirst(path, kAnyFile, area) != dos_error::kNone) return std::nullopt;
  return area.size;
}

HostCause UnreplaceableBackupCause(platform::Machine& machine) {
  // Reads the host's latest refusal, so this has to be called before another file operation
  // replaces the one that refused CALLER.BAK.
  const HostCause refusal = machine.files().LastHostCause();
  const std::string reason = refusal.reason.empty() ? "access denied" : refusal.reason;
  return {refusal.host_path, "",
          "CALLER.BAK cannot be replaced (" + reason + "); remove it or make it writable"};
}

HostCause CopyCheckCause(platform::Machine& machine, const std::string& log_path,
                         fatal::ErrorCode code) {
  platform::Files& files = machine.files();
  const std::string backup = BackupOf(log_path);
  const std::uint64_t log_size = SizeOf(files, log_path).value_or(0);
  const std::optional<std::uint64_t> backup_size = SizeOf(files, backup);
  if (code == error::kBackupMissing && backup_size) return UnreadableBackup(machine, backup);
  const std::string why = WhyTheCopyFailed(machine, log_path, log_size);
  if (code == error::kBackupMissing) {
    return {"", "the copy left no CALLER.BAK",
            why.empty() ? "check that the log's folder can be written" : why};
  }
  if (BundledCopyFailed(machine)) return {"", kEarlierBackupKept, why.empty() ? "run again" : why};
  return {"",
          "CALLER.BAK holds " + Bytes(backup_size.value_or(0)) + " of the log's " +
              Bytes(log_size) + ": the copy stopped short",
          why.empty() ? "run again" : why};
}

HostCause ByteCheckCause(platform::Machine& machine, const std::string& log_path) {
  const std::string ended = machine.process().LastProgramEnd();
  if (!ended.empty())
    return {"", "the command interpreter " + ended + " while it copied",
            "CALLER.BAK is no whole copy of the log; run again"};
  if (BundledCopyFailed(machine)) {
    const std::uint64_t log_size = SizeOf(machine.files(), log_path).value_or(0);
    const std::string why = WhyTheCopyFailed(machine, log_path, log_size);
    return {"", kEarlierBackupKept, why.empty() ? "run again" : why};
  }
  return {"", "",
          "CALLER.BAK is not a copy of the log's beginning (the log was changed, not only added "
          "to, or CALLER.BAK was); run again"};
}

HostCause LogShapeCause(platform::Machine& machine, const std::string& log_path) {
  platform::Files& files = machine.files();
  const backup::LogShape shape = backup::ExamineLogShape(files, log_path);
  const std::string log = QuotedDosPath(files, log_path);
  if (shape.kind == backup::LogShape::Kind::kDataAfterEndMark) {
    return {"", "the log " + log + " holds an end mark (Ctrl-Z) with more text after it, which "
                "the trim would drop",
            "look at what follows the end mark at byte " + std::to_string(shape.end_mark_byte)};
  }
  const std::string converter = machine.process().Terms().line_end_converter;
  const std::string convert = converter.empty() ? "convert the line ends to CR LF"
                                                : "convert the line ends, for example with " + converter;
  return {"", "the log " + log + " ends lines in bare line feeds, the first at byte " +
              std::to_string(shape.bare_line_feed_byte) + ", which the trim would read as one line",
          convert};
}

}  // namespace lopshear::driver
