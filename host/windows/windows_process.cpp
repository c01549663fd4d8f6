/*
 * Takes the command line and environment in DOS form once, at construction, and runs child
 * programs with both turned back into Windows form. Execute resolves the program, builds the
 * command line and environment block, calls before_child_, starts the child, waits for it and
 * calls after_child_. A failure returns a DOS error and leaves the host's reason in cause_.
 */
#include "host/windows/windows_process.h"

#include <shellapi.h>

#include <cstdio>

#include "host/windows/wide_text.h"
#include "host/windows/windows_errors.h"
#include "host/windows/windows_names.h"
#include "platform/dos_names.h"
#include "platform/failure_texts.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;

namespace {

// Starts at 1 to skip the program's own name. Arguments "a" and "b c" give "a b c" and the
// carriage return; if the split fails, the carriage return stands alone.
std::string CommandTailOfProcess() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string tail;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    if (i > 1) tail += ' ';
    tail += DosFromWideLossy(arguments[i]);
  }
  if (arguments != nullptr) LocalFree(arguments);
  return tail + '\r';
}

// DOS keeps the names of the environment in capitals ("ComSpec" is COMSPEC).
std::string WithNameInCapitals(const std::string& entry) {
  // Only the name changes: Path=C:\Tools becomes PATH=C:\Tools. An entry without an equals sign
  // stays as it is.
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) return entry;
  return platform::DosUpper(entry.substr(0, equals)) + entry.substr(equals);
}

// The name must be given in capitals and with its equals sign, or COMSPEC would also match
// COMSPECX.
bool BeginsWithName(const std::string& entry, const std::string& name) {
  return platform::DosUpper(entry.substr(0, name.size())) == name;
}

std::wstring SystemInterpreter() {
  wchar_t folder[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  return std::wstring(folder, length) + L"\\cmd.exe";
}

// The text of a tail: length byte, text, carriage return.
std::string TailText(const std::string& command_tail) {
  if (command_tail.empty()) return {};
  // Read as unsigned, since a length above 127 would turn negative where char is signed.
  const std::size_t length = static_cast<unsigned char>(command_tail[0]);
  const std::string text = command_tail.substr(1, length);
  // A carriage return inside the counted text ends it early; without one the whole text is kept.
  return text.substr(0, text.find('\r'));
}

int ExecuteError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return dos_error::kFileNotFound;
    case ERROR_PATH_NOT_FOUND: return dos_error::kPathNotFound;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return dos_error::kInsufficientMemory;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return dos_error::kBadFormat;
    default: return dos_error::kAccessDenied;
  }
}

// The child dies with the program where the system allows a job for it.
HANDLE JobThatKillsOnClose() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // A job without this limit would not end the child, so it is given up and the child runs without
  // one.
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

WindowsProcess::WindowsProcess(std::function<void()> before_child, std::function<void()> after_child)
    : before_child_(std::move(before_child)), after_child_(std::move(after_child)), tail_(CommandTailOfProcess()) {
  wchar_t* block = GetEnvironmentStringsW();
  bool has_comspec = false;
  // The block is a row of null-terminated strings closed by an empty one; the 1 added steps over
  // each terminator.
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring wide = entry;
    // Entries such as =C:=C:\Work have an empty name. They are set aside in their wide form for
    // EnvironmentBlock.
    if (wide[0] == L'=') {
      hidden_entries_.push_back(wide);
      continue;
    }
    const std::string text = WithNameInCapitals(DosFromWideLossy(wide));
    // The DOS form can lose characters, so the Windows text is kept under it for entries handed on
    // unchanged.
    original_spelling_[text] = wide;
    environment_.push_back(text);
    if (BeginsWithName(text, "COMSPEC=")) has_comspec = true;
  }
  if (block != nullptr) FreeEnvironmentStringsW(block);
  if (!has_comspec) environment_.push_back("COMSPEC=" + DosFromWideLossy(SystemInterpreter()));
  job_ = JobThatKillsOnClose();
}

WindowsProcess::~WindowsProcess() {
  // Closing the last handle ends whatever still runs in the job, such as programs a child left
  // behind.
  if (job_ != nullptr) CloseHandle(job_);
}

std::wstring WindowsProcess::EnvironmentBlock(const std::vector<std::string>& environment) const {
  std::wstring block;
  bool has_copycmd = false;
  for (const auto& entry : environment) {
    // The whole entry is the key, so a changed value is not found and is converted from its DOS
    // form instead.
    const auto original = original_spelling_.find(entry);
    block += original != original_spelling_.end() ? original->second : WideFromDos(entry);
    block += L'\0';
    // An empty COPYCMD= counts as set and keeps the default out.
    if (BeginsWithName(entry, "COPYCMD=")) has_copycmd = true;
  }
  if (!has_copycmd) block += std::wstring(L"COPYCMD=/Y") + L'\0';
  for (const auto& entry : hidden_entries_) block += entry + L'\0';
  // One more null closes the block, as CreateProcessW requires.
  block += L'\0';
  return block;
}

int WindowsProcess::Execute(const std::string& program, const std::string& command_tail,
                            const std::vector<std::string>& environment) {
  // Cleared first, so that a success does not leave the cause of an earlier failure behind.
  cause_ = platform::HostCause{};
  const platform::ResolvedPath where = resolver_.Resolve(program);
  const std::wstring host_path = HostFileOf(where);
  const std::string tried = where.error != 0 ? program : Utf8FromWide(host_path);
  if (where.error != 0 || where.host_error != 0 || where.drive_not_ready || !where.found()) {
    cause_ = platform::HostCause{tried, "no such program for DOS", "check COMSPEC"};
    return where.error != 0 ? where.error : dos_error::kFileNotFound;
  }
  if (where.entry.kind != platform::EntryKind::kRegular || !where.device.empty()) {
    cause_ = platform::HostCause{tried, platform::failure_text::kNotRegular, {}};
    return dos_error::kAccessDenied;
  }
  std::wstring command_line = L"\"" + host_path + L"\"";
  const std::string text = TailText(command_tail);
  // The tail's own leading blank serves as separator: " /C DIR" is added as it is, "/C DIR" gets a
  // blank in front.
  if (!text.empty()) command_line += (text[0] == ' ' ? L"" : L" ") + WideFromDos(text);
  std::wstring block = EnvironmentBlock(environment);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  // Text still buffered here must reach the output before the child writes to the same handles.
  std::fflush(nullptr);
  if (before_child_) before_child_();
  // The child starts suspended so that it can join the job before it runs any code. The command
  // line is passed through data() because CreateProcessW may write into it.
  const BOOL started = CreateProcessW(host_path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), nullptr,
                                      &startup, &child);
  if (!started) {
    // Read before after_child_ runs, as its console calls may replace the last error.
    const DWORD code = GetLastError();
    if (after_child_) after_child_();
    cause_ = platform::HostCause{tried, SystemMessage(code), "check COMSPEC"};
    return ExecuteError(code);
  }
  // The result is not checked: a child that cannot join the job runs all the same.
  if (job_ != nullptr) AssignProcessToJobObject(job_, child.hProcess);
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  // The child's status is only stored. A child that ends with status 5 still makes Execute return
  // kNone, because it did start.
  if (GetExitCodeProcess(child.hProcess, &status)) last_exit_status_ = static_cast<int>(status);
  CloseHandle(child.hProcess);
  if (after_child_) after_child_();
  return dos_error::kNone;
}

}  // namespace lopshear::windows
