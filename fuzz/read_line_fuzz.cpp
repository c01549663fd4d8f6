// Reads any bytes as a disk file through the text files, line by line as the
// filter does, and compares the lines with a plain model of the line rules;
// then writes the lines out again and checks the bytes written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fatal/termination.h"
#include "platform/machine.h"
#include "tests/sim/stand_in_machine.h"
#include "trim/text_files.h"

namespace {

using namespace lopshear;

// The lines a file holds: CR ends a line (with an LF right after it), an LF
// stays in the line and so does a CR right after LFs, NUL bytes go, and the
// end mark ends the data.
std::vector<std::string> ModelLines(std::string data) {
  data = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    bool after_line_feed = false;
    while (i < data.size()) {
      const char byte = data[i++];
      if (byte == '\0') continue;
      if (byte == '\r' && !after_line_feed) {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      line.push_back(byte);
      after_line_feed = byte == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

// One input file on drive C: and one output file.
class FuzzFiles : public platform::Files {
 public:
  explicit FuzzFiles(std::string input) : input_(std::move(input)) {}

  int Open(const std::string& path, platform::OpenAccess, platform::Handle& handle) override {
    if (path == "C:\\IN") handle = kInput;
    else if (path == "C:\\OUT" && out_exists_) handle = kOutput;
    else return platform::dos_error::kFileNotFound;
    return 0;
  }
  int Create(const std::string& path, std::uint8_t, platform::Handle& handle) override {
    if (path != "C:\\OUT") return platform::dos_error::kPathNotFound;
    out_exists_ = true;
    handle = kOutput;
    return 0;
  }
  int Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    if (handle != kInput) return platform::dos_error::kAccessDenied;
    done = std::min(count, input_.size() - position_);
    std::memcpy(buffer, input_.data() + position_, done);
    position_ += done;
    return 0;
  }
  int Write(platform::Handle handle, const void* buffer, std::size_t count,
            std::size_t& done) override {
    done = 0;
    if (handle != kOutput) return platform::dos_error::kAccessDenied;
    if (count > trim::kBlockSize) std::abort();  // one block at most per write
    output.append(static_cast<const char*>(buffer), count);
    done = count;
    return 0;
  }
  int Close(platform::Handle) override { return 0; }
  int Commit(platform::Handle) override { return 0; }
  int Delete(const std::string&) override { return platform::dos_error::kFileNotFound; }
  int CreateBeside(const std::string&, platform::Handle&) override { return platform::dos_error::kFileNotFound; }
  int ReplaceWith(platform::Handle, const std::string&, platform::Handle) override {
    return platform::dos_error::kInvalidHandle;
  }
  int LetWaitersIn(platform::Handle) override { return platform::dos_error::kInvalidHandle; }
  int ClaimFolder(const std::string&) override { return platform::dos_error::kPathNotFound; }
  int SameFile(const std::string&, const std::string&, bool& same) override {
    same = false;
    return 0;
  }
  int FindFirst(const std::string&, std::uint8_t, platform::FindResult&) override {
    return platform::dos_error::kNoMoreFiles;
  }
  int FindNext(platform::FindResult&) override { return platform::dos_error::kNoMoreFiles; }
  int CurrentDrive() override { return 2; }
  int CurrentDirectory(int, std::string& directory) override {
    directory.clear();
    return 0;
  }
  int GetDeviceInfo(platform::Handle, std::uint16_t& info) override {
    info = 2;
    return 0;
  }
  int SetDeviceInfo(platform::Handle, std::uint16_t) override { return 0; }
  int ExtendedError() override { return 0; }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler) override {}
  int CreateToReplace(const std::string&, platform::Handle&) override {
    return platform::dos_error::kInvalidFunction;
  }
  int PutInPlace(platform::Handle, const std::string&) override { return platform::dos_error::kInvalidFunction; }
  platform::HostCause LastHostCause() override { return {}; }
  int Ask(const platform::HostQuery&, platform::HostAnswer&) override {
    return platform::dos_error::kInvalidFunction;
  }

  std::string output;

 private:
  static constexpr platform::Handle kInput = 5;
  static constexpr platform::Handle kOutput = 6;
  std::string input_;
  std::size_t position_ = 0;
  bool out_exists_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = ModelLines(input);
  bool too_long = false;
  for (const std::string& line : expected) too_long = too_long || line.size() > trim::kLongestLine;

  FuzzFiles files(input);
  sim::StandInMachine machine(files);
  fatal::Termination termination(machine);
  trim::TextFiles text_files(machine, termination);
  std::vector<std::string> lines;
  try {
    text_files.OpenInput("C:\\IN", 1);
    text_files.OpenOutput("C:\\OUT", 2);
    while (!text_files.AtEnd(1)) {
      lines.push_back(text_files.ReadLine(1));
      text_files.WriteLine(2, lines.back());
    }
    text_files.CloseAll();
  } catch (const fatal::RunEnd& end) {
    // Only a line beyond the limit may end the run.
    if (!too_long || end.error_code != fatal::error::kIllegalFunctionCall) std::abort();
    return 0;
  }
  if (too_long || lines != expected) std::abort();
  std::string written;
  for (const std::string& line : lines) written += line + "\r\n";
  if (files.output != written) std::abort();
  return 0;
}
