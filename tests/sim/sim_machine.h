// The simulated machine of the tests: a screen of cells, a scripted keyboard,
// byte buffers for the standard streams, a settable process, and files that
// are host files in a scratch directory (or any other Files), with faults
// injected at any call.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/posix_terms.h"
#include "platform/emulated_memory.h"
#include "platform/machine.h"
#include "tests/sim/fault_injector.h"

namespace lopshear::sim {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
};

class SimScreen : public platform::Screen {
 public:
  SimScreen(int width, int height);

  platform::ScreenMode Mode() override { return mode_; }
  void SetMode(const platform::ScreenMode& mode) override;
  platform::CursorPosition Cursor() override { return cursor_; }
  void SetCursor(platform::CursorPosition position) override { cursor_ = position; }
  platform::CursorShape Shape() override { return shape_; }
  void SetShape(platform::CursorShape shape) override { shape_ = shape; }
  void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) override;
  void WriteCells(int row, int column, const std::uint8_t* characters, std::size_t count,
                  std::uint8_t attribute) override;
  std::uint8_t AttributeAt(int row, int column) override { return At(row, column).attribute; }
  void Beep() override { ++beeps_; }

  // Inspection.
  const Cell& At(int row, int column) const;
  std::string RowText(int row) const;  // the row's characters, trailing blanks removed
  int beeps() const { return beeps_; }
  // Every write to a cell is counted (to see that a group is drawn at once).
  int cell_writes() const { return cell_writes_; }
  // Fills the screen with a character and attribute (what was there before the run).
  void Fill(std::uint8_t character, std::uint8_t attribute);
  // Teletype output at the cursor (direct console output on the screen).
  void Teletype(std::uint8_t byte);

 private:
  Cell& MutableAt(int row, int column);

  platform::ScreenMode mode_;
  platform::CursorPosition cursor_;
  platform::CursorShape shape_ = platform::CursorShape::kUnderline;
  std::vector<Cell> cells_;
  int beeps_ = 0;
  int cell_writes_ = 0;
};

// Keys are scripted in advance; "waiting" means further scripted keys remain
// in the current burst. A burst ends at a pause mark, so that a test can tell
// typed-ahead groups from keys typed one by one.
class SimKeyboard : public platform::Keyboard {
 public:
  void Type(platform::Key key);
  void Type(const std::string& characters);  // each byte as its own key
  void Pause();                              // the keys so far form a burst
  bool KeyWaiting() override;
  platform::Key ReadKey() override;
  void DiscardTypedAhead() override;

  std::size_t keys_read() const { return keys_read_; }
  std::size_t discards() const { return discards_; }

 private:
  struct Entry {
    platform::Key key;
    bool pause_after = false;
  };
  std::deque<Entry> keys_;
  bool at_pause_ = false;
  std::size_t keys_read_ = 0;
  std::size_t discards_ = 0;
};

class SimStreams : public platform::StandardStreams {
 public:
  explicit SimStreams(SimScreen& screen) : screen_(screen) {}

  std::uint16_t DeviceInfo(platform::Handle handle) override;
  bool ReadByte(std::uint8_t& byte) override;
  bool InputWaiting() override;
  void WriteByte(std::uint8_t byte) override;
  void WriteErrorLine(std::string_view line) override { stderr_lines_.emplace_back(line); }

  // Set-up: whether the standard handles are the console.
  void SetStdinConsole(bool console) { stdin_console_ = console; }
  void SetStdoutConsole(bool console) { stdout_console_ = console; }
  void SetStdin(std::string bytes) { stdin_ = std::move(bytes); stdin_position_ = 0; }
  // Standard input that arrives slowly: after each of these counts of bytes
  // read, no further byte is waiting yet (the next read gets it).
  void SetStdinPauses(std::vector<std::size_t> pauses) { stdin_pauses_ = std::move(pauses); }

  // What went to redirected standard output, and what went to the screen
  // through standard output while it was the console.
  const std::string& stdout_bytes() const { return stdout_; }
  const std::string& console_bytes() const { return console_; }
  std::size_t stdin_bytes_read() const { return stdin_position_; }
  // The operator's lines on standard error.
  const std::vector<std::string>& stderr_lines() const { return stderr_lines_; }

 private:
  SimScreen& screen_;
  bool stdin_console_ = true;
  bool stdout_console_ = true;
  std::string stdin_;
  std::size_t stdin_position_ = 0;
  std::vector<std::size_t> stdin_pauses_;
  std::string stdout_;
  std::string console_;
  std::vector<std::string> stderr_lines_;
};

class SimProcess : public platform::Process {
 public:
  std::string CommandTail() override { return tail_ + "\r"; }
  std::vector<std::string> Environment() override { return environment_; }
  platform::DosVersion Version() override { return version_; }
  std::uint32_t DataAreaBytes() override { return data_area_; }
  int ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) override;
  bool BreakCheck() override { return break_check_; }
  void SetBreakCheck(bool on) override { break_check_ = on; }
  int Execute(const std::string& program, const std::string& command_tail,
              const std::vector<std::string>& environment) override;
  int ReturnCode() override { return return_code_; }
  // The host's terms as set, else the POSIX host's on every host; today's
  // date as set, else this host's; a pause is only counted.
  platform::HostTerms Terms() override { return terms_ ? *terms_ : posix::PosixTerms(); }
  platform::CalendarDay LocalDate() override {
    return local_date_ ? *local_date_ : platform::ThisHostLocalDate();
  }
  void Pause(std::chrono::milliseconds time) override { paused_ += time; }

  // Set-up.
  void SetTerms(platform::HostTerms terms) { terms_ = std::move(terms); }
  void SetLocalDate(platform::CalendarDay day) { local_date_ = day; }
  void SetTail(std::string tail) { tail_ = std::move(tail); }
  void SetEnvironment(std::vector<std::string> environment) { environment_ = std::move(environment); }
  void SetVersion(int major, int minor) { version_ = {major, minor}; }
  void SetDataArea(std::uint32_t bytes) { data_area_ = bytes; }
  // The answers to memory resizing, in order; when they run out, a resize is
  // granted. Each answer is a DOS error (0 granted) and the largest size.
  void QueueResizeAnswer(int error, std::uint32_t largest);
  // What Execute does: the handler gets the program path, tail and
  // environment and returns the DOS error of the start.
  using ExecuteHandler = std::function<int(const std::string&, const std::string&,
                                           const std::vector<std::string>&)>;
  void SetExecuteHandler(ExecuteHandler handler) { execute_ = std::move(handler); }
  // What the program the handler stands for ended with (ReturnCode).
  void SetReturnCode(int code) { return_code_ = code; }

  struct Execution {
    std::string program;
    std::string tail;
    std::vector<std::string> environment;
    bool break_check_during = false;
  };
  const std::vector<Execution>& executions() const { return executions_; }
  // The time the program paused, in all.
  std::chrono::milliseconds paused() const { return paused_; }

 private:
  std::string tail_;
  std::vector<std::string> environment_;
  platform::DosVersion version_{6, 22};
  std::uint32_t data_area_ = platform::kEmulatedDataAreaBytes;
  std::deque<std::pair<int, std::uint32_t>> resize_answers_;
  bool break_check_ = true;
  ExecuteHandler execute_;
  int return_code_ = 0;
  std::vector<Execution> executions_;
  std::optional<platform::HostTerms> terms_;
  std::optional<platform::CalendarDay> local_date_;
  std::chrono::milliseconds paused_{0};
};

class SimMachine : public platform::Machine {
 public:
  // files: the file services under test (host files in a scratch directory,
  // for instance); they are wrapped by a fault injector.
  SimMachine(int width, int height, platform::Files& files);

  platform::Files& files() override { return faults_; }
  platform::Screen& screen() override { return screen_; }
  platform::Keyboard& keyboard() override { return keyboard_; }
  platform::StandardStreams& streams() override { return streams_; }
  platform::Process& process() override { return process_; }

  SimScreen& sim_screen() { return screen_; }
  SimKeyboard& sim_keyboard() { return keyboard_; }
  SimStreams& sim_streams() { return streams_; }
  SimProcess& sim_process() { return process_; }
  FaultInjector& faults() { return faults_; }

 private:
  SimScreen screen_;
  SimKeyboard keyboard_;
  SimStreams streams_;
  SimProcess process_;
  FaultInjector faults_;
};

}  // namespace lopshear::sim
