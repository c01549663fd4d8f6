// Feeds arbitrary names to FullFileName and checks what every full path it
// gives must satisfy: within the length limit, a drive and a colon first, no
// refused character, capitals only, every component a valid 8.3 name or
// empty, no "." or ".." left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backup/file_name.h"
#include "fatal/termination.h"
#include "platform/machine.h"

namespace {

using namespace lopshear;

// Drives C: (current, directory PCB\MAIN) and D: (root); no other.
class FuzzFiles : public platform::Files {
 public:
  int Open(const std::string&, platform::OpenAccess, platform::Handle&) override { return 2; }
  int Create(const std::string&, std::uint8_t, platform::Handle&) override { return 5; }
  int Read(platform::Handle, void*, std::size_t, std::size_t& done) override { done = 0; return 6; }
  int Write(platform::Handle, const void*, std::size_t, std::size_t& done) override { done = 0; return 6; }
  int Close(platform::Handle) override { return 6; }
  int Commit(platform::Handle) override { return 6; }
  int Delete(const std::string&) override { return 2; }
  int FindFirst(const std::string&, std::uint8_t, platform::FindResult&) override { return 18; }
  int FindNext(platform::FindResult&) override { return 18; }
  int CurrentDrive() override { return 2; }
  int CurrentDirectory(int drive, std::string& directory) override {
    if (drive == 0 || drive == 3) {
      directory = "PCB\\MAIN";
      return 0;
    }
    if (drive == 4) {
      directory.clear();
      return 0;
    }
    return 15;
  }
  int GetDeviceInfo(platform::Handle, std::uint16_t& info) override { info = 0; return 6; }
  int SetDeviceInfo(platform::Handle, std::uint16_t) override { return 6; }
  int ExtendedError() override { return 0; }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler) override {}
};

class NoScreen : public platform::Screen {
 public:
  platform::ScreenMode Mode() override { return {}; }
  void SetMode(const platform::ScreenMode&) override {}
  platform::CursorPosition Cursor() override { return {}; }
  void SetCursor(platform::CursorPosition) override {}
  platform::CursorShape Shape() override { return platform::CursorShape::kUnderline; }
  void SetShape(platform::CursorShape) override {}
  void ScrollUp(int, int, int, std::uint8_t) override {}
  void WriteCells(int, int, const std::uint8_t*, std::size_t, std::uint8_t) override {}
  std::uint8_t AttributeAt(int, int) override { return 7; }
  void Beep() override {}
};

class NoKeyboard : public platform::Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  platform::Key ReadKey() override { return {}; }
  void DiscardTypedAhead() override {}
};

class NoStreams : public platform::StandardStreams {
 public:
  std::uint16_t DeviceInfo(platform::Handle) override { return 0; }
  bool ReadByte(std::uint8_t&) override { return false; }
  void WriteByte(std::uint8_t) override {}
};

class NoProcess : public platform::Process {
 public:
  std::string CommandTail() override { return "\r"; }
  std::vector<std::string> Environment() override { return {}; }
  platform::DosVersion Version() override { return {6, 22}; }
  std::uint32_t DataAreaBytes() override { return 65536; }
  int ResizeMemory(std::uint32_t, std::uint32_t& largest) override { largest = 0; return 0; }
  bool BreakCheck() override { return false; }
  void SetBreakCheck(bool) override {}
  int Execute(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return 2;
  }
};

class FuzzMachine : public platform::Machine {
 public:
  platform::Files& files() override { return files_; }
  platform::Screen& screen() override { return screen_; }
  platform::Keyboard& keyboard() override { return keyboard_; }
  platform::StandardStreams& streams() override { return streams_; }
  platform::Process& process() override { return process_; }

 private:
  FuzzFiles files_;
  NoScreen screen_;
  NoKeyboard keyboard_;
  NoStreams streams_;
  NoProcess process_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CheckComponent(std::string_view component, bool last, bool wildcards) {
  Require(component != "." && component != "..");
  const std::size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  Require(name.size() <= 8);
  if (dot != std::string_view::npos) {
    const std::string_view extension = component.substr(dot + 1);
    Require(extension.size() <= 3);
    Require(extension.find('.') == std::string_view::npos);
    Require(!name.empty());
  }
  if (last) Require(wildcards == (component.find_first_of("*?") != std::string_view::npos));
}

void CheckFullPath(const backup::FullPath& full) {
  const std::string& path = full.path;
  Require(path.size() >= 3 && path.size() <= backup::kFullPathLimit);
  Require(path[1] == ':' && IsSeparator(path[2]));
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    Require(!(c >= 'a' && c <= 'z'));
    if (i != 1) Require(backup::IsFileNameCharacter(c));
  }
  std::size_t start = 3;
  for (std::size_t i = 3; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    CheckComponent(std::string_view(path).substr(start, i - start), i == path.size(),
                   full.wildcards);
    start = i + 1;
  }
  if (IsSeparator(path.back())) Require(!full.wildcards);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzMachine machine;
  fatal::Termination termination(machine);
  const std::string name(reinterpret_cast<const char*>(data), size);
  try {
    CheckFullPath(backup::FullFileName(machine.files(), termination, name));
  } catch (const fatal::RunEnd& end) {
    Require(end.error_code == fatal::error::kBadFileName ||
            end.error_code == fatal::error::kDeviceUnavailable);
  }
  return 0;
}
