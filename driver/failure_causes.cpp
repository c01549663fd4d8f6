/*
 * Builds the function that turns an error code, and the offset where it was raised, into a reason
 * and a remedy for the operator. That function is a chain of tests in which the first match
 * answers: the state of the new log comes first, then codes and offsets that point to a special
 * case, then the program's own errors, and the file errors last. Many helpers start from the
 * host's last cause and fill in, extend or replace its remedy; they fetch that cause before they
 * ask the host anything else.
 */
#include "driver/failure_causes.h"

#include "backup/backup_log.h"
#include "backup/backup_path.h"
#include "backup/run_command.h"
#include "driver/copy_causes.h"
#include "driver/dos_path_note.h"
#include "driver/main_path.h"
#include "driver/shell_words.h"

namespace lopshear::driver {

namespace {

namespace error = fatal::error;
using platform::HostCause;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// 'C:\PCB\CALLER' gives 'C:\PCB', without the closing backslash; a path without a backslash gives
// an empty folder.
std::string LogDirectory(const std::string& log_path) {
  const std::size_t last = log_path.rfind('\\');
  return last == std::string::npos ? std::string() : log_path.substr(0, last);
}

// The log path without a backslash: most often a host path, or a DOS path
// whose backslashes the shell took.
std::string NoBackslashRemedy(const platform::HostTerms& terms, const std::string& log_path) {
  const std::string needs = "the log path " + Quoted(log_path) +
                            " needs a backslash, as in " + ShellExamplePath(terms);
  // The leading dash is tested first, because a mistyped option may hold a slash as well and would
  // then be taken for a host path.
  if (log_path.starts_with("-"))
    return needs + "; after -- every argument is the log path, see 'lopshear --help'";
  const bool host_path = log_path.find('/') != std::string::npos;
  if (host_path && !terms.drive_setting.empty())
    return needs + "; it is a DOS path: host folders are drives, see " + terms.drive_setting;
  if (host_path) return needs + "; it is a DOS path, with backslashes";
  if (terms.quoting_advice.empty()) return needs;
  return needs + "; " + terms.quoting_advice;
}

std::string InterpreterRemedy(platform::Machine& machine) {
  const std::string interpreter = backup::InterpreterPath(machine.process().Environment());
  const platform::HostTerms terms = machine.process().Terms();
  // The bundled interpreter has a folder setting of its own, so COMSPEC is blamed only when it
  // names another one.
  if (!terms.bundled_interpreter.empty() && interpreter == terms.bundled_interpreter)
    return "the bundled interpreter is not in its folder, see " + terms.interpreter_folder_setting;
  return "COMSPEC names " + QuotedDosPath(machine.files(), interpreter) +
         ", which cannot be started; check COMSPEC";
}

// A log path that the copy command cannot take as one file name: most
// often two log paths in one argument.
std::string CopyNameRemedy(const platform::HostTerms& terms, const std::string& log_path) {
  const std::size_t blank = log_path.find(' ');
  // For 'C:\A C:\B' the blank is at 4 and the next other character at 5, so two paths are
  // suspected. With blanks only at the end the search finds nothing, and the general sentence is
  // given.
  const bool more_after_blank =
      blank != std::string::npos && log_path.find_first_not_of(' ', blank) != std::string::npos;
  if (!more_after_blank) return "the log path holds a character that the copy command cannot take";
  return "the log path " + Quoted(log_path) +
         " holds a blank, which no DOS name has; one log per run: for several logs run "
         "lopshear once for each, as in: " + EachLogCommand(terms, "...");
}

HostCause BackUpStageCause(platform::Machine& machine, const std::string& log_path) {
  const std::string command = backup::CopyCommand(log_path, LogDirectory(log_path));
  // The command is built again just to measure it, since a command that is too long and an
  // interpreter that does not start share code and offset here. Exactly kCommandLimit characters
  // still pass.
  if (command.size() > backup::kCommandLimit)
    return {"", "", "the log path is too long for the copy command (at most " +
                        std::to_string(backup::kCommandLimit) + " characters of command)"};
  HostCause cause = machine.process().LastHostCause();
  // The host's own remedy wins; the guess about the interpreter only fills a gap.
  if (cause.remedy.empty()) cause.remedy = InterpreterRemedy(machine);
  return cause;
}

// What to do where the host's cause has no remedy of its own.
std::string FileRemedy(platform::Machine& machine, fatal::ErrorCode code,
                       const std::string& log_path) {
  platform::Files& files = machine.files();
  switch (code) {
    case error::kFileNotFound:
      return "check the log's path and name, " + QuotedDosPath(files, log_path);
    case error::kPathNotFound:
      return "a folder of the path does not exist; check the log's path, " + QuotedDosPath(files, log_path);
    case error::kPermissionDenied:
      return "a lock held by another program; run again when it has finished";
    case error::kPathFileAccessError:
      return "the host refuses access; check the permissions of the file and its folder";
    case error::kBadFileName:
      return "the log path breaks the DOS file-name rules (8.3 names, no \" + , ; < = > [ ] |)";
    case error::kDiskFull:
      return "the disk is full; the log is as it was, beside its backup CALLER.BAK; make room and run again";
    case error::kTooManyFiles:
      return "the new log cannot be created; check the log's folder";
    case error::kDeviceUnavailable:
      return "give the log's full path with its drive, as in " +
             ShellExamplePath(machine.process().Terms());
    case error::kBackupMissing:
      return "the copy left no CALLER.BAK; check that the log's folder can be written";
    case error::kBackupDiffers:
      return "CALLER.BAK is not a copy of the log's beginning (the log was changed, not only added to, "
             "or the copy stopped short); run again";
    case error::kFolderInUse:
      return "another run works on this folder; run again when it has finished";
    case error::kLogTaken:
      return "another program put its own file at the log's name while the new log was written; "
             "that file is kept, and CALLER.BAK holds the log this run read";
    default:
      // With an empty remedy, whatever reason the host gave stands alone.
      return "";
  }
}

// A drive letter of the log path that names no drive at all.
std::string UnmappedDriveRemedy(platform::Machine& machine, const std::string& log_path) {
  if (log_path.size() < 2 || log_path[1] != ':' || log_path[0] < 'A' || log_path[0] > 'Z')
    return "";
  std::string directory;
  // The drive number counts from 1 here, so C gives 3. Any result but an invalid drive means that
  // the mapping is not the trouble, and the caller falls back to the remedy for the code.
  if (machine.files().CurrentDirectory(log_path[0] - 'A' + 1, directory) !=
      platform::dos_error::kInvalidDrive)
    return "";
  const std::string drive = std::string("drive ") + log_path[0] + ":";
  const std::string setting = machine.process().Terms().drive_setting;
  if (setting.empty()) return drive + " does not exist on this machine";
  return drive + " is not mapped, see " + setting;
}

// A run needs room for the backup and for the new log beside the log: at
// most twice the log's length.
std::string RoomRemedy(platform::Machine& machine, const std::string& log_path) {
  const std::string remedy = FileRemedy(machine, error::kDiskFull, log_path);
  const std::optional<std::uint64_t> size = SizeOf(machine.files(), log_path);
  // Without a size no figure can be given, and the plain advice has to do.
  if (!size) return remedy;
  // Rounded up to whole kilobytes: a log of 1000 bytes needs 2000, and (2000 + 1023) / 1024 gives
  // 2 KB.
  const std::uint64_t kilobytes = (2 * *size + 1023) / 1024;
  return remedy + "; a run needs room for the backup and a new log beside the log, " +
         std::to_string(kilobytes) + " KB for this log";
}

HostCause FileCause(platform::Machine& machine, const std::string& log_path,
                    fatal::ErrorCode code) {
  HostCause cause = machine.files().LastHostCause();
  // A full disk replaces even a remedy from the host, because the room needed is worked out from
  // this log's size.
  if (code == error::kDiskFull) {
    cause.remedy = RoomRemedy(machine, log_path);
    return cause;
  }
  if (!cause.remedy.empty()) return cause;
  // The unmapped drive is tried before the remedy for the code, as it explains a path or file not
  // found more exactly.
  cause.remedy = UnmappedDriveRemedy(machine, log_path);
  if (cause.remedy.empty()) cause.remedy = FileRemedy(machine, code, log_path);
  return cause;
}

// Reports that no host call caused.
HostCause ProgramCause(platform::Machine& machine, fatal::ErrorCode code, std::uint16_t offset,
                       const std::string& log_path) {
  switch (code) {
    case error::kInputPastEnd:
      return {"", "standard input ended before a line with the date",
              "pipe the date in, or give --before or --keep-days"};
    case error::kLogIsBackup:
      return {"", "", "the log is CALLER.BAK of its own folder; rename it or move it"};
    case error::kWildcardLog:
      return {"", "", "name the log without * or ?"};
    case error::kTypeMismatch:
      return {"", "", "a line of the log cannot be read as a number"};
    case error::kOutOfStringSpace:
      // Lines too long for the texts end the run with 5 before memory runs
      // out; this is the memory itself.
      return {"", "the program ran out of memory",
              "give it more memory (a memory limit of its shell or service may be too low) and "
              "run again; the log is as it was"};
    case error::kIllegalFunctionCall:
      // The same code is raised for a log path that cannot be split and for a line that is too
      // long; only the offset tells them apart.
      if (offset == kSplitPosition.offset)
        return {"", "", NoBackslashRemedy(machine.process().Terms(), log_path)};
      return {"", "", "a line of the log is longer than 32766 characters"};
    default:
      return {};
  }
}

// These are the codes that ProgramCause answers, and the two lists must agree: a code missing here
// would go to FileCause, and one listed only here would get an empty cause.
bool IsProgramError(fatal::ErrorCode code) {
  switch (code) {
    case error::kIllegalFunctionCall:
    case error::kTypeMismatch:
    case error::kOutOfStringSpace:
    case error::kInputPastEnd:
    case error::kLogIsBackup:
    case error::kWildcardLog:
      return true;
    default:
      return false;
  }
}

// The host names the owner and what to do; the log and its backup are as
// they were.
HostCause OwnerLosingAccessCause(platform::Machine& machine) {
  HostCause cause = machine.files().LastHostCause();
  // The host's remedy is kept and only preceded by the assurance that nothing was touched.
  cause.remedy = "nothing was copied or changed; " + cause.remedy;
  return cause;
}

// A dry run's look at the log's folder: this user may make no file there.
HostCause UnwritableFolderCause(platform::Machine& machine, fatal::ErrorCode code) {
  HostCause cause = machine.files().LastHostCause();
  // The code tells which of the two files could not be made; the host's reason stays, its remedy
  // is replaced.
  const std::string made = code == error::kBackupMissing
                               ? "the backup CALLER.BAK could not be made in the log's folder"
                               : "the new log could not be made beside the log";
  cause.remedy = made + "; make the folder writable for this user";
  return cause;
}

// A failure once the new log has the log's name: the trim is done and
// CALLER.BAK holds the log as it was; what the stage reached leaves open.
HostCause InPlaceCause(platform::Machine& machine, fatal::ErrorCode code,
                       backup::ReplacementStage stage) {
  using Stage = backup::ReplacementStage;
  HostCause cause = machine.files().LastHostCause();
  std::string uncertain;
  // The further the stage, the less is in doubt: first added lines and the commit, then the commit
  // alone, and after that only the close.
  switch (stage) {
    case Stage::kInPlace:
      uncertain = "lines that a board added to the log as the new log took its place may be missing "
                  "from it, and it is not committed";
      break;
    case Stage::kCarried:
      uncertain = "its commit failed: after a crash of the machine the log's name may hold the old "
                  "log again, or the new one without its last lines";
      break;
    default:
      uncertain = "it was committed and only its close failed";
      break;
  }
  const std::string what_to_do = code == error::kDiskFull ? "make room on the disk" : "check the disk";
  cause.remedy = "the new log is in place, CALLER.BAK holds the log as it was; " + uncertain + "; " +
                 what_to_do;
  return cause;
}

}  // namespace

fatal::CauseSource FailureCauses(platform::Machine& machine, const std::string& log_path,
                                 const backup::ReplacementProgress* replacement) {
  // The function keeps a copy of the log path, but refers to the machine and to the progress
  // record, so both must outlive it. The stage is read when an error is reported, not when the
  // function is made.
  return [&machine, log_path, replacement](fatal::ErrorCode code, std::uint16_t offset) -> HostCause {
    // This test must come first: once the new log has the log's name, the later remedies that call
    // the log unchanged would be untrue. A null pointer means that no replacement is tracked.
    if (replacement != nullptr && replacement->stage != backup::ReplacementStage::kBeside)
      return InPlaceCause(machine, code, replacement->stage);
    const bool copying = offset == kBackUpPosition.offset;
    if (code == error::kLogNotDosText) return LogShapeCause(machine, log_path);
    if (code == error::kOwnerLosesAccess) return OwnerLosingAccessCause(machine);
    if (offset == kDryRunFolderPosition.offset) return UnwritableFolderCause(machine, code);
    // While copying, this code concerns the old backup; at the copy check below, the same code
    // concerns the one the copy should have made.
    if (copying && code == error::kBackupMissing) return UnreplaceableBackupCause(machine);
    const bool safeguard = code == error::kBackupMissing || code == error::kBackupDiffers;
    if (offset == kCopyCheckPosition.offset && safeguard)
      return CopyCheckCause(machine, log_path, code);
    // The same code at the copy check has been answered above, so this is the comparison made
    // right before the log is removed.
    if (offset == kRemovePosition.offset && code == error::kBackupDiffers)
      return ByteCheckCause(machine, log_path);
    // This must stand before the test for program errors, which also takes this code and would
    // blame a line of the log.
    if (copying && code == error::kIllegalFunctionCall) return BackUpStageCause(machine, log_path);
    if (code == error::kOutOfMemory) {
      HostCause cause = machine.process().LastHostCause();
      if (cause.remedy.empty()) cause.remedy = "too little memory to start the command interpreter";
      return cause;
    }
    // Outside the copying a bad file name goes on to FileCause, which explains the DOS name rules
    // instead.
    if (copying && code == error::kBadFileName)
      return {"", "", CopyNameRemedy(machine.process().Terms(), log_path)};
    if (IsProgramError(code)) return ProgramCause(machine, code, offset, log_path);
    // Whatever is left is taken for a file error, where the host's last cause is the best witness.
    return FileCause(machine, log_path, code);
  };
}

}  // namespace lopshear::driver
