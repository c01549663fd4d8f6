// Reads any bytes as a disk file twice through the text files: line by line
// by the exact rules (ReadLine, block by block) and as the trim reads
// (ReadLineView, in pieces), and checks that both give the same lines and
// end the same way. Trims them twice too: by the exact rules line by line,
// and as the trim's loop does, and checks that both write the same new log
// and end the same way. The first two bytes of the input
// tell how far before a piece's end the rest begins, so that it crosses
// that end; what comes before is plain records. Also checks each way of
// scanning for line ends against the byte by byte one, and the shape
// check's search for a bare line feed against the rule read byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backup/bare_line_feed.h"
#include "fatal/termination.h"
#include "tests/sim/null_files.h"
#include "tests/sim/stand_in_machine.h"
#include "trim/line_scan.h"
#include "trim/text_files.h"
#include "trim/trim_filter.h"
#include "trim/trim_lines.h"
#include "trim/trim_right.h"

namespace {

using namespace lopshear;

// One input file, C:\IN, and one output file, C:\OUT, made on first opening.
class OneFile : public sim::NullFiles {
 public:
  explicit OneFile(const std::string& content) : content_(content) {}

  int Open(const std::string& path, platform::OpenAccess, platform::Handle& handle) override {
    if (path == "C:\\OUT" && out_made_) {
      handle = kOutHandle;
      return 0;
    }
    if (path != "C:\\IN") return platform::dos_error::kFileNotFound;
    handle = kHandle;
    return 0;
  }
  int Create(const std::string& path, std::uint8_t, platform::Handle& handle) override {
    if (path != "C:\\OUT") return platform::dos_error::kAccessDenied;
    out_made_ = true;
    handle = kOutHandle;
    return 0;
  }
  int Read(platform::Handle, void* buffer, std::size_t count, std::size_t& done) override {
    done = std::min(count, content_.size() - position_);
    std::memcpy(buffer, content_.data() + position_, done);
    position_ += done;
    return 0;
  }
  int Write(platform::Handle, const void* buffer, std::size_t count, std::size_t& done) override {
    if (count == 0) out_.clear();  // a write of nothing cuts the file here
    out_.append(static_cast<const char*>(buffer), count);
    done = count;
    return 0;
  }
  int Commit(platform::Handle) override { return 0; }
  int Close(platform::Handle) override { return 0; }
  int GetDeviceInfo(platform::Handle, std::uint16_t& info) override {
    info = 2;  // a disk file on drive C:
    return 0;
  }
  const std::string& out() const { return out_; }

 private:
  static constexpr platform::Handle kHandle = 5;
  static constexpr platform::Handle kOutHandle = 6;
  const std::string& content_;
  std::size_t position_ = 0;
  std::string out_;
  bool out_made_ = false;
};

struct Reading {
  std::vector<std::string> lines;
  int error = 0;
};

Reading ReadAll(const std::string& content, bool in_pieces) {
  OneFile files(content);
  sim::StandInMachine machine(files);
  fatal::Termination termination(machine);
  trim::TextFiles text_files(machine, termination);
  Reading reading;
  try {
    text_files.OpenInput("C:\\IN", 1);
    std::string storage;
    while (!text_files.AtEnd(1)) {
      if (in_pieces) reading.lines.emplace_back(text_files.ReadLineView(1, storage));
      else reading.lines.push_back(text_files.ReadLine(1));
    }
  } catch (const fatal::RunEnd& end) {
    reading.error = end.error_code;
  }
  return reading;
}

// A trim of the input into C:\\OUT, made by trim with both files open:
// the new log and the error.
std::pair<std::string, int> TrimWith(const std::string& content,
                                     const std::function<void(trim::TextFiles&)>& trim) {
  OneFile files(content);
  sim::StandInMachine machine(files);
  fatal::Termination termination(machine);
  trim::TextFiles text_files(machine, termination);
  int error = 0;
  try {
    text_files.OpenInput("C:\\IN", 1);
    text_files.OpenOutput("C:\\OUT", 2);
    trim(text_files);
    text_files.CloseFile(2);
  } catch (const fatal::RunEnd& end) {
    error = end.error_code;
  }
  return {files.out(), error};
}

// The trim's loop.
std::pair<std::string, int> TrimAll(const std::string& content) {
  return TrimWith(content, [](trim::TextFiles& files) { trim::TrimLines(files, "06-15-93", nullptr); });
}

// The trim by the exact rules, as a line-by-line oracle: each line read by
// ReadLine, tested without its trailing blanks, written as it stands.
std::pair<std::string, int> TrimExactly(const std::string& content) {
  return TrimWith(content, [](trim::TextFiles& files) {
    trim::TrimFilter filter("06-15-93");
    std::string line;
    while (!files.AtEnd(1)) {
      files.ReadLineInto(1, line);
      if (filter.Admit(trim::TrimRight(line))) files.WriteLine(2, line);
    }
  });
}

void CompareScans(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> expected(size + 1);
  std::vector<std::uint32_t> found(size + 1);
  const trim::PieceScan by_bytes =
      trim::ScanPieceWith(trim::ScanMethod::kBytes, data, 0, size, expected.data());
  for (trim::ScanMethod method : {trim::ScanMethod::kSse2, trim::ScanMethod::kAvx2}) {
    if (!trim::ProcessorHas(method)) continue;
    const trim::PieceScan scan = trim::ScanPieceWith(method, data, 0, size, found.data());
    if (scan.stop != by_bytes.stop || scan.line_end_count != by_bytes.line_end_count) std::abort();
    for (std::size_t i = 0; i < scan.line_end_count; ++i) {
      if (found[i] != expected[i]) std::abort();
    }
  }
}

// The first line feed whose byte before is no carriage return, or size.
std::size_t FirstBareLineFeed(const char* bytes, std::size_t size, char byte_before) {
  for (std::size_t i = 0; i < size; ++i) {
    const char before = i == 0 ? byte_before : bytes[i - 1];
    if (bytes[i] == '\n' && before != '\r') return i;
  }
  return size;
}

void CompareBareLineFeedSearch(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (const char byte_before : {'\r', 'x'}) {
    if (backup::FindBareLineFeed(bytes, size, byte_before) != FirstBareLineFeed(bytes, size, byte_before))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CompareScans(data, size);
  CompareBareLineFeedSearch(data, size);
  if (size < 2) return 0;
  // The first piece ends kBlockSize + kPieceSize bytes into the file (the
  // first read is one block).
  const std::size_t before_end = (data[0] | data[1] << 8) % 4096;
  const std::size_t prefix_size = trim::kBlockSize + trim::kPieceSize - before_end;
  // Long records keep the exact reading of the prefix short.
  std::string content;
  while (content.size() + 8192 <= prefix_size) content += std::string(8190, 'r') + "\r\n";
  content.resize(prefix_size, 'r');
  content.append(reinterpret_cast<const char*>(data + 2), size - 2);

  const Reading exact = ReadAll(content, false);
  const Reading in_pieces = ReadAll(content, true);
  if (in_pieces.error != exact.error || in_pieces.lines != exact.lines) std::abort();
  const std::pair<std::string, int> exact_trim = TrimExactly(content);
  if (TrimAll(content) != exact_trim) std::abort();
  return 0;
}
