#include "backup/log_shape.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "backup/bare_line_feed.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;

constexpr std::size_t kWindow = 1024 * 1024;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndMark = 26;
constexpr char kNul = 0;

const char* Find(const char* from, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
}

// Cuts the data before the end mark into lines, window after window, and
// hands them on. A line that lies within one window and holds no NUL is
// handed where it lies; any other is put together first.
class LineSplitter {
 public:
  explicit LineSplitter(LogLines& lines) : lines_(lines) {}

  void Take(const char* bytes, const char* end) {
    window_end_ = end;
    nul_ = Find(bytes, end, kNul);
    const char* next = bytes;
    if (line_feed_may_follow_ && next < end && *next == kLineFeed) ++next;
    line_feed_may_follow_ = false;
    while (next < end) {
      const char* line_end = Find(next, end, kCarriageReturn);
      if (line_end == nullptr) {
        Collect(next, end);
        return;
      }
      HandLine(next, line_end);
      next = line_end + 1;
      if (next == end) line_feed_may_follow_ = true;
      else if (*next == kLineFeed) ++next;
    }
  }

  // The last line, when the data does not end with a line end.
  void Finish() {
    if (collecting_) HandLine(nullptr, nullptr);
  }

 private:
  void HandLine(const char* from, const char* to) {
    const bool whole_here = !collecting_ && !HoldsNul(from, to);
    if (whole_here) {
      const auto length = std::min(static_cast<std::size_t>(to - from), LogLines::kLongestLine);
      lines_.Line(std::string_view(from, length));
      return;
    }
    Collect(from, to);
    lines_.Line(line_);
    line_.clear();
    collecting_ = false;
  }

  // NUL bytes are rare in a log: the window is searched for the next one
  // only once a line has passed the last.
  bool HoldsNul(const char* from, const char* to) {
    if (nul_ != nullptr && nul_ < from) nul_ = Find(from, window_end_, kNul);
    return nul_ != nullptr && nul_ < to;
  }

  void Collect(const char* from, const char* to) {
    collecting_ = true;
    for (const char* p = from; p < to && line_.size() < LogLines::kLongestLine; ++p) {
      if (*p != kNul) line_.push_back(*p);
    }
  }

  LogLines& lines_;
  std::string line_;
  const char* window_end_ = nullptr;
  const char* nul_ = nullptr;  // the window's next NUL byte, or null
  bool collecting_ = false;        // a line is begun in line_
  bool line_feed_may_follow_ = false;  // the last window ended with a CR
};

// What the reading has found so far, window after window.
class ShapeReader {
 public:
  explicit ShapeReader(LogLines* lines) : lines_(lines) {
    if (lines != nullptr) splitter_.emplace(*lines);
  }

  // Takes the next window; false once the log is known to be no DOS text.
  bool Take(const char* bytes, std::size_t count) {
    const char* end = bytes + count;
    const char* next = bytes;
    if (!end_mark_seen_) next = BeforeEndMark(bytes, end);
    if (end_mark_seen_ && shape_.kind == LogShape::Kind::kDosText) AfterEndMark(next, end);
    offset_ += count;
    return shape_.kind == LogShape::Kind::kDosText;
  }

  // The log was read to its end.
  void Finish() {
    if (SplitsLines() && shape_.kind == LogShape::Kind::kDosText) splitter_->Finish();
  }

  LogShape shape() const { return shape_; }

 private:
  // The data before the end mark: each line feed in it, and its lines.
  // Returns where the end mark's trail begins (end when there is none in
  // this window).
  const char* BeforeEndMark(const char* bytes, const char* end) {
    const char* mark = Find(bytes, end, kEndMark);
    const char* data_end = mark != nullptr ? mark : end;
    FindBareLineFeed(bytes, data_end);
    if (shape_.kind != LogShape::Kind::kDosText) return end;
    if (SplitsLines()) splitter_->Take(bytes, data_end);
    if (data_end > bytes) last_data_byte_ = data_end[-1];
    if (mark == nullptr) return end;
    end_mark_seen_ = true;
    end_mark_byte_ = offset_ + static_cast<std::uint64_t>(mark - bytes) + 1;
    return mark + 1;
  }

  // A line feed at the window's start follows the last byte of the window
  // before.
  void FindBareLineFeed(const char* bytes, const char* end) {
    const auto count = static_cast<std::size_t>(end - bytes);
    const std::size_t bare = backup::FindBareLineFeed(bytes, count, last_data_byte_);
    if (bare == count) return;
    shape_.kind = LogShape::Kind::kBareLineFeed;
    shape_.bare_line_feed_byte = offset_ + bare + 1;
  }

  void AfterEndMark(const char* bytes, const char* end) {
    for (const char* p = bytes; p < end; ++p) {
      if (*p == kEndMark || *p == kCarriageReturn || *p == kLineFeed) continue;
      shape_.kind = LogShape::Kind::kDataAfterEndMark;
      shape_.end_mark_byte = end_mark_byte_;
      return;
    }
  }

  LogShape shape_;
  // Lines are handed on until what they tell is settled.
  bool SplitsLines() const { return splitter_ && !lines_->Settled(); }

  LogLines* const lines_;
  std::optional<LineSplitter> splitter_;
  std::uint64_t offset_ = 0;
  std::uint64_t end_mark_byte_ = 0;
  char last_data_byte_ = 0;
  bool end_mark_seen_ = false;
};

LogShape ReadShape(platform::Files& files, platform::Handle handle, LogLines* lines) {
  // Left unset: a read fills what is used of it.
  const auto window = std::make_unique_for_overwrite<char[]>(kWindow);
  ShapeReader reader(lines);
  for (;;) {
    std::size_t done = 0;
    if (files.Read(handle, window.get(), kWindow, done) != dos_error::kNone)
      return {LogShape::Kind::kUnread, 0, 0};
    if (done == 0) {
      reader.Finish();
      return reader.shape();
    }
    if (!reader.Take(window.get(), done)) return reader.shape();
  }
}

}  // namespace

LogShape ExamineLogShape(platform::Files& files, const std::string& log_path, LogLines* lines) {
  platform::Handle handle = 0;
  try {
    if (files.Open(log_path, platform::OpenAccess::kReadOnly, handle) != dos_error::kNone)
      return {LogShape::Kind::kUnread, 0, 0};
  } catch (const fatal::DeviceFailure&) {
    return {LogShape::Kind::kUnread, 0, 0};
  }
  LogShape shape{LogShape::Kind::kUnread, 0, 0};
  try {
    // A device (CON, NUL) is no log to read here: the copy refuses it.
    std::uint16_t info = 0;
    const bool disk_file = files.GetDeviceInfo(handle, info) == dos_error::kNone &&
                           (info & platform::device_info::kCharacterDevice) == 0;
    if (disk_file) shape = ReadShape(files, handle, lines);
  } catch (const fatal::DeviceFailure&) {
  }
  try {
    files.Close(handle);
  } catch (const fatal::DeviceFailure&) {
  }
  return shape;
}

void RefuseUnlessDosText(platform::Files& files, fatal::Termination& termination,
                         const std::string& log_path, LogLines* lines) {
  const LogShape shape = ExamineLogShape(files, log_path, lines);
  if (shape.kind == LogShape::Kind::kBareLineFeed || shape.kind == LogShape::Kind::kDataAfterEndMark)
    termination.FatalError(fatal::error::kLogNotDosText);
  if (shape.kind == LogShape::Kind::kDosText && lines != nullptr) lines->AllRead();
}

}  // namespace lopshear::backup
