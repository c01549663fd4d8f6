// The machine the program runs on, in DOS and PC terms. The program reaches
// the files, the screen, the keyboard, the standard streams and the process
// only through these interfaces; the host implementation maps them onto POSIX
// and the simulated machine of the tests onto buffers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos.h"

namespace lopshear::platform {

// The handler that the program installs for device (critical) errors. It is
// called inside the failing request and never returns into it: it throws.
using CriticalErrorHandler = std::function<void(const CriticalError&)>;

// Questions beside DOS's services (not part of DOS) that the program asks
// the host through one call, Files::Ask, and that change nothing: looks
// before the copy and for a dry run, and facts for the reason lines. The
// typed forms are in platform/host_questions.h.
enum class HostQuestion {
  // 33 (lock violation) when another run holds the folder of the file at
  // path (see ClaimFolder), 0 when none does; taking and leaving nothing.
  kFolderClaim,
  // 0 when this program may make files in the folder of the file at path,
  // 5 (access denied, its cause kept for LastHostCause) when the host
  // refuses it; making nothing.
  kFolderWrite,
  // 5 (access denied, its cause kept for LastHostCause: the owner and what
  // to do) when a file that CreateBeside made beside the file at path could
  // not be given that file's owner and the owner would not keep every right
  // it has through the file's group; 0 when it would keep them, or when
  // there is no plain file there to look at.
  kOwnerKept,
  // number: the bytes free to this program on the disk of the folder that
  // holds the file at path.
  kFreeSpace,
  // number: the largest file this program may write, where the host sets
  // a limit.
  kFileSizeLimit,
  // text: the host folder that drive (0 = A) is, empty where it names none.
  kDriveFolder,
};
struct HostQuery {
  HostQuestion question = HostQuestion::kFreeSpace;
  std::string path;
  int drive = 0;
};
struct HostAnswer {
  std::uint64_t number = 0;
  std::string text;
};

// DOS file services. Every call returns a DOS error number, 0 on success.
// A device failure inside a call goes to the installed critical-error
// handler; with none installed the call fails with kFailOnCritical.
class Files {
 public:
  virtual ~Files() = default;

  virtual int Open(const std::string& path, OpenAccess access, Handle& handle) = 0;
  // Creates (or empties) a file with the given attributes, open read-write.
  virtual int Create(const std::string& path, std::uint8_t attributes, Handle& handle) = 0;
  // Reads up to count bytes; 0 bytes read is the end of the file.
  virtual int Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) = 0;
  // Writes count bytes; done may be less (a full disk). A write of zero
  // bytes cuts the file at the current position.
  virtual int Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual int Close(Handle handle) = 0;
  // Flushes the file's data to stable storage.
  virtual int Commit(Handle handle) = 0;
  virtual int Delete(const std::string& path) = 0;
  // A file is replaced in two steps, so that its name holds the old file
  // or the complete new one at every moment (not part of DOS).
  // CreateBeside makes a new empty file in the folder of the existing file
  // at path, under a name that DOS cannot see, with that file's permission
  // bits, its owner and group as far as the host lets this user set them,
  // and its ACL and extended attributes where the file system has them;
  // open read-write and write-locked. Refusals as Delete's (2, 3, 5), 4 no
  // handle, 39 when the disk has no room. Until ReplaceWith has put it in
  // place, closing its handle removes the file, and so does an end of the
  // program by a signal that can be caught.
  virtual int CreateBeside(const std::string& path, Handle& handle) = 0;
  // Renames the file that CreateBeside made and that is open on handle over
  // path in one step, provided path still names the file open on old_file:
  // 80 (file exists) when another file has taken the name, and then nothing
  // changes. The handle stays open on the file, now at path, and
  // write-locked; from then on its writes go to the file's end, after what
  // other programs may have appended to it meanwhile. The rename is on
  // stable storage once the handle's next Commit has returned (a host may
  // commit it at once).
  virtual int ReplaceWith(Handle handle, const std::string& path, Handle old_file) = 0;
  // A file written whole before it takes a name that may hold a file or
  // none (not part of DOS), so that the name holds the old file or the whole
  // new one at every moment. CreateToReplace makes a new empty file in the
  // folder of path under a name DOS cannot see, open read-write and
  // write-locked, with this user's default access; refusals as Create's on
  // path (3, 5, 4), 39 when the disk has no room. Until PutInPlace, closing
  // its handle removes it, and so does an end of the program by a signal
  // that can be caught. 1 (invalid function) where the host makes no such
  // file for path (a device, or a host without them): the caller then
  // creates the file at its name.
  virtual int CreateToReplace(const std::string& path, Handle& handle) = 0;
  // Renames the file that CreateToReplace made and that is open on handle
  // over path in one step, whatever path holds by then, and commits the
  // folder; the caller commits the file's data first. Refusals as Create's
  // on path, and the file stays hidden then; once this succeeds the handle
  // is open on the file at path.
  virtual int PutInPlace(Handle handle, const std::string& path) = 0;
  // Lets go of the lock on the file open on handle, so that a program that
  // already waits for it can write, and takes it back once that program has
  // let go again (waiting a second at most). Returns at once when nobody
  // waits, where the host can tell.
  virtual int LetWaitersIn(Handle handle) = 0;
  // Claims the folder that holds the file at path for this run, until the
  // program ends, against other runs of this program: 33 (lock violation)
  // when another run holds it. Files that CreateBeside made there in runs
  // that ended without removing them are removed. A folder that cannot be
  // reached is not claimed (its own error, which the caller may ignore).
  virtual int ClaimFolder(const std::string& path) = 0;
  // Whether two paths reach one and the same file, however they name it.
  // A path that reaches no file is the same as none.
  virtual int SameFile(const std::string& first, const std::string& second, bool& same) = 0;
  // The pattern may hold * and ? in its last component.
  virtual int FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                        FindResult& area) = 0;
  virtual int FindNext(FindResult& area) = 0;
  // 0 = A, 1 = B, 2 = C ...
  virtual int CurrentDrive() = 0;
  // drive: 0 = the current drive, 1 = A, 2 = B ... The directory comes
  // without drive and without leading backslash ("" for the root).
  virtual int CurrentDirectory(int drive, std::string& directory) = 0;
  virtual int GetDeviceInfo(Handle handle, std::uint16_t& info) = 0;
  virtual int SetDeviceInfo(Handle handle, std::uint16_t info) = 0;
  // The extended error of the last failing call (32 sharing violation ...).
  virtual int ExtendedError() = 0;

  virtual void SetCriticalErrorHandler(CriticalErrorHandler handler) = 0;

  // The host's side of the last call that failed (not part of DOS: it
  // only feeds the operator's reason lines).
  virtual HostCause LastHostCause() = 0;

  // Answers a question beside DOS's services (HostQuestion): its result as
  // the question tells, or 1 (invalid function) where the host cannot tell.
  // The facts (a number, a text) change neither the last call's failure nor
  // its cause.
  virtual int Ask(const HostQuery& query, HostAnswer& answer) = 0;
};

// PC text screen: video BIOS services and display memory.
class Screen {
 public:
  virtual ~Screen() = default;

  virtual ScreenMode Mode() = 0;
  virtual void SetMode(const ScreenMode& mode) = 0;  // clears the screen
  virtual CursorPosition Cursor() = 0;
  virtual void SetCursor(CursorPosition position) = 0;
  virtual CursorShape Shape() = 0;
  virtual void SetShape(CursorShape shape) = 0;
  // Scrolls rows top..bottom (full width) up by lines; lines 0 blanks the
  // whole window. New rows are blank in the given attribute.
  virtual void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) = 0;
  // Writes characters into consecutive cells of one row from the given
  // column, each with the attribute. The cursor does not move.
  virtual void WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                          std::uint8_t attribute) = 0;
  // The character and attribute in a cell (needed by teletype output, which
  // keeps a cell's attribute).
  virtual std::uint8_t AttributeAt(int row, int column) = 0;
  virtual void Beep() = 0;
};

// PC keyboard BIOS.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  virtual bool KeyWaiting() = 0;
  // Waits for a key. With no keyboard at all it returns Ctrl-Break.
  virtual Key ReadKey() = 0;
  // Discards every key already typed.
  virtual void DiscardTypedAhead() = 0;
};

// The standard handles 0 and 1, as DOS's byte-wise console services reach them.
class StandardStreams {
 public:
  virtual ~StandardStreams() = default;

  virtual std::uint16_t DeviceInfo(Handle handle) = 0;
  // One byte of standard input; false at its end.
  virtual bool ReadByte(std::uint8_t& byte) = 0;
  // Whether a byte of standard input can be read at once, without waiting
  // for it (DOS's check of the input status); false at its end. A machine
  // that cannot tell says false.
  virtual bool InputWaiting() { return false; }
  // One byte to standard output (direct console output: when standard
  // output is the console, it goes to the screen at the cursor as teletype
  // output). Write errors are not reported.
  virtual void WriteByte(std::uint8_t byte) = 0;

  // One line for the operator on the host's standard error (not part of
  // DOS), given without its line end. The host writes it whatever standard
  // error is, after what standard output has been given so far; where
  // standard error is the screen, once the run's screen has ended (the
  // terminal put back), below what the screen shows, so that it is neither
  // drawn into the screen nor lost.
  virtual void WriteErrorLine(std::string_view line) { static_cast<void>(line); }
};

// A day of the calendar.
struct CalendarDay {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

// How the operator gives the program what it needs on this host, for the
// program's help and remedies. An empty text is a thing the host does not
// have.
struct HostTerms {
  // What the host's shell wants around a DOS path so that it keeps its
  // backslashes, and the advice to use it.
  std::string path_quote;
  std::string quoting_advice;
  // A log path as the examples give it, without quotes.
  std::string example_path;
  // The setting that maps drive letters to host folders.
  std::string drive_setting;
  // The setting of the bundled interpreter's folder.
  std::string interpreter_folder_setting;
  // The DOS path of the bundled interpreter, where it is the one that runs
  // when the environment names none.
  std::string bundled_interpreter;
  // A shell command that runs the program once for each log, with LOGS
  // where the quoted log paths go.
  std::string each_log_command;
  // A tool that gives a text CR LF line ends.
  std::string line_end_converter;
  // The host's limit on the size of a file this program writes, by name.
  std::string file_size_limit;
  // Why a copy may be unreadable for its own maker, and what to do.
  std::string unreadable_copy_advice;
  // The help's lines on the environment settings that the program reads.
  std::vector<std::string> help_environment;
};

// The terms and the local date of the host the program runs on; each host
// defines them. The command line is read with them before the machine
// exists.
HostTerms ThisHostTerms();
CalendarDay ThisHostLocalDate();

// DOS program start, environment, memory and program execution.
class Process {
 public:
  virtual ~Process() = default;

  // The command tail as DOS hands it over, ended by a carriage return.
  virtual std::string CommandTail() = 0;
  // The environment block's entries, "NAME=value", in order.
  virtual std::vector<std::string> Environment() = 0;
  virtual DosVersion Version() = 0;
  // Bytes of data area the available memory allows (at most 64 KiB).
  virtual std::uint32_t DataAreaBytes() = 0;
  // Resizes the program's memory block to the given paragraphs; on
  // refusal (error 8) largest holds the largest size that could be had.
  virtual int ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) = 0;
  virtual bool BreakCheck() = 0;
  virtual void SetBreakCheck(bool on) = 0;
  // Loads and executes a program (the DOS path of its file) with the
  // command tail (length byte, text, carriage return) and an environment,
  // and waits for it to end. Returns a DOS error: 2 or 3 no such file,
  // 5 access denied, 8 too little memory, 11 not a runnable program.
  virtual int Execute(const std::string& program, const std::string& command_tail,
                      const std::vector<std::string>& environment) = 0;

  // The return code of the program that Execute last ran, as DOS's "get
  // return code" gives it: what the program ended with; 0 when none ran.
  virtual int ReturnCode() = 0;

  // The host's side of the last Execute that failed (not part of DOS).
  virtual HostCause LastHostCause() { return {}; }
  // How the program that Execute last ran ended when it did not end by
  // itself, as "ended by signal 9 (Killed)"; empty when it did, or when the
  // host cannot tell (not part of DOS: it feeds the reason lines).
  virtual std::string LastProgramEnd() { return {}; }

  // The host's own services for the program (not part of DOS).
  virtual HostTerms Terms() { return ThisHostTerms(); }
  // Today on the host's local calendar.
  virtual CalendarDay LocalDate() { return ThisHostLocalDate(); }
  // Waits for the given time.
  virtual void Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }
};

// The whole machine.
class Machine {
 public:
  virtual ~Machine() = default;

  virtual Files& files() = 0;
  virtual Screen& screen() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual StandardStreams& streams() = 0;
  virtual Process& process() = 0;
};

}  // namespace lopshear::platform
