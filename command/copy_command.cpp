#include "command/copy_command.h"

#include <string_view>
#include <vector>

#include "command/device_failure.h"
#include "command/open_handle.h"
#include "platform/dos_names.h"

namespace lopshear::command {

namespace {

namespace dos_error = platform::dos_error;

bool IsIgnoredSwitch(const std::string& word) {
  const std::string upper = platform::DosUpper(word);
  return upper == "/A" || upper == "/B" || upper == "/V" || upper == "/Y" || upper == "/-Y";
}

// The last component of a DOS path, as typed.
std::string_view LastComponent(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// A path that names a directory: a root, . or .., or an existing entry
// that the directory search reports as one.
bool IsDirectory(platform::Files& files, const std::string& path) {
  const std::string_view last = LastComponent(path);
  if (last.empty() || last == "." || last == "..") return true;
  platform::FindResult found;
  return files.FindFirst(path, platform::attribute::kDirectory, found) == dos_error::kNone &&
         (found.attributes & platform::attribute::kDirectory) != 0;
}

// Why a copy failed: the message it prints and the DOS error that names the
// cause (the interpreter's return code).
struct Failure {
  std::string message;
  int dos_error = kNoDosError;
};

// A commit or close that the system refused.
Failure StorageFailure(int dos_result) {
  return {dos_result == dos_error::kDiskFull ? "Insufficient disk space" : "Write fault error",
          dos_result};
}

// The DOS error of a device failure: the critical errors follow error 19.
constexpr int kFirstCriticalDosError = 19;

Failure DeviceFailed(const DeviceFailure& failure) {
  return {DeviceFailureMessage(failure), kFirstCriticalDosError + failure.report.error};
}

class FileCopy {
 public:
  explicit FileCopy(InterpreterHost& host) : host_(host), files_(host.files()) {}

  // An empty message when the file was copied.
  Failure Copy(const std::string& source, const std::string& destination);

 private:
  std::string Target(const std::string& destination, const std::string& source_name) const;
  int CreateTarget(const std::string& target, platform::Handle& handle);
  Failure Transfer(OpenHandle& from, OpenHandle& to, const std::string& target);
  void Discard(OpenHandle& to, const std::string& target);

  // The copy is written at the target's own name, where the host cannot
  // write it beside the target first (a device, a host without it).
  bool at_target_ = false;

  InterpreterHost& host_;
  platform::Files& files_;
};

// The DOS name to create: the destination itself, or the source's name in
// the destination when that is a directory (or is left out).
std::string FileCopy::Target(const std::string& destination, const std::string& source_name) const {
  if (destination.empty()) return source_name;
  if (!IsDirectory(files_, destination)) return destination;
  const char last = destination.back();
  const bool separated = last == '\\' || last == '/' || last == ':';
  return destination + (separated ? "" : "\\") + source_name;
}

Failure FileCopy::Copy(const std::string& source, const std::string& destination) {
  if (platform::HasWildcards(source)) return {"File not found", dos_error::kFileNotFound};

  OpenHandle from(files_);
  platform::Handle handle = 0;
  // Every host refuses to open a directory as a file, so a source is looked
  // up as a directory only when the open fails: a directory is not found.
  const int opened = files_.Open(source, platform::OpenAccess::kReadOnly, handle);
  const int open_cause = files_.ExtendedError();  // a board's lock: a sharing violation
  if (opened != dos_error::kNone && IsDirectory(files_, source)) {
    return {"File not found", dos_error::kFileNotFound};
  }
  switch (opened) {
    case dos_error::kNone: from.Hold(handle); break;
    case dos_error::kAccessDenied: return {"Access denied", open_cause};
    case dos_error::kNoHandle: return {"Too many open files", open_cause};
    default: return {"File not found", open_cause};
  }
  // Only files are copied: a device (CON, NUL) could deliver without end.
  std::uint16_t info = 0;
  if (files_.GetDeviceInfo(handle, info) != dos_error::kNone ||
      (info & platform::device_info::kCharacterDevice) != 0) {
    return {"File not found", dos_error::kFileNotFound};
  }

  // The name the copy takes in a directory: the source's own, as DOS stores it.
  const std::string source_name = platform::CanonicalComponent(LastComponent(source)).value_or("");
  const std::string target = Target(destination, source_name);
  bool same = false;
  if (files_.SameFile(source, target, same) == dos_error::kNone && same) {
    return {"File cannot be copied onto itself", kNoDosError};
  }

  OpenHandle to(files_);
  const int created = CreateTarget(target, handle);
  const int create_cause = files_.ExtendedError();
  switch (created) {
    case dos_error::kNone: to.Hold(handle); break;
    case dos_error::kAccessDenied: return {"Access denied", create_cause};
    default: return {"File creation error", create_cause};
  }
  Failure failure;
  try {
    // Before any data goes in: the copy is never more exposed than the source.
    if (host_.GiveAccessOf(from.handle(), to.handle()) != dos_error::kNone) {
      failure = {"Access denied", dos_error::kAccessDenied};
    }
    if (failure.message.empty()) failure = Transfer(from, to, target);
  } catch (const DeviceFailure& device) {
    failure = DeviceFailed(device);
  }
  if (!failure.message.empty()) Discard(to, target);
  return failure;
}

// The copy is made beside the target and takes its name only once it is
// whole, so that a copy that fails or is stopped leaves the file that had
// the name as it was.
int FileCopy::CreateTarget(const std::string& target, platform::Handle& handle) {
  const int made = files_.CreateToReplace(target, handle);
  at_target_ = made == dos_error::kInvalidFunction;
  return at_target_ ? files_.Create(target, 0, handle) : made;
}

// The host copies the data itself (sharing it where the file system can)
// and has the disk start writing it. The copy is on stable storage before
// it takes the target's name, so that the name never holds a copy that a
// crash could cut short.
Failure FileCopy::Transfer(OpenHandle& from, OpenHandle& to, const std::string& target) {
  std::uint64_t copied = 0;
  switch (const int result = host_.CopyData(from.handle(), to.handle(), copied)) {
    case dos_error::kNone: break;
    case dos_error::kDiskFull: return {"Insufficient disk space", result};
    default: return {"Write fault error", result};
  }
  if (!at_target_) {
    if (const int committed = files_.Commit(to.handle())) return StorageFailure(committed);
    if (const int placed = files_.PutInPlace(to.handle(), target)) {
      if (placed == dos_error::kAccessDenied) return {"Access denied", files_.ExtendedError()};
      return StorageFailure(placed);
    }
  }
  if (const int closed = to.Close()) return StorageFailure(closed);
  return {};
}

// A copy that failed half way is not left behind as if it were whole: one
// still beside its target goes with its handle; one written at the target's
// name is deleted. A copy that has taken the name is whole and stays.
void FileCopy::Discard(OpenHandle& to, const std::string& target) {
  try {
    to.Close();
  } catch (const DeviceFailure&) {
  }
  if (!at_target_) return;
  try {
    files_.Delete(target);
  } catch (const DeviceFailure&) {
  }
}

}  // namespace

int CopyFiles(const std::vector<std::string>& arguments, InterpreterHost& host, Output& output) {
  std::vector<std::string> names;
  for (const auto& word : arguments) {
    if (word.front() != '/') {
      names.push_back(word);
    } else if (!IsIgnoredSwitch(word)) {
      output.Line("Invalid switch - " + word);
      return kNoDosError;
    }
  }
  if (names.empty()) {
    output.Line("Required parameter missing");
    return kNoDosError;
  }
  if (names.size() > 2) {
    output.Line("Too many parameters");
    return kNoDosError;
  }

  Failure failure;
  try {
    FileCopy copy(host);
    failure = copy.Copy(names[0], names.size() == 2 ? names[1] : std::string());
  } catch (const DeviceFailure& device) {
    failure = DeviceFailed(device);
  }
  if (!failure.message.empty()) {
    output.Line(failure.message);
    output.Line("        0 file(s) copied");
    return failure.dos_error > dos_error::kNone ? failure.dos_error : kNoDosError;
  }
  output.Line("        1 file(s) copied");
  return kCopied;
}

}  // namespace lopshear::command
