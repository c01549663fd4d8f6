#include "backup/log_shape.h"

#include <cstring>
#include <memory>

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;

constexpr std::size_t kPiece = 256 * 1024;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndMark = 26;

// What the reading has found so far, piece after piece.
class ShapeReader {
 public:
  // Takes the next piece; false once the shape is known.
  bool Take(const char* bytes, std::size_t count) {
    const char* end = bytes + count;
    const char* next = bytes;
    if (!end_mark_seen_) next = BeforeEndMark(bytes, end);
    if (end_mark_seen_ && shape_.kind == LogShape::Kind::kDosText) AfterEndMark(next, end);
    offset_ += count;
    return shape_.kind == LogShape::Kind::kDosText;
  }

  // Once the first line end is known, nothing before the end mark matters:
  // the bytes up to it may be passed over unread.
  bool MaySkipToEndMark() const { return line_end_seen_ && !end_mark_seen_; }
  void Skipped(std::uint64_t count) { offset_ += count; }

  LogShape shape() const { return shape_; }

 private:
  // The data before the end mark: its first line end. Returns where the
  // end mark's trail begins (end when there is none in this piece).
  const char* BeforeEndMark(const char* bytes, const char* end) {
    const char* mark = static_cast<const char*>(std::memchr(bytes, kEndMark, end - bytes));
    const char* data_end = mark != nullptr ? mark : end;
    if (!line_end_seen_) FirstLineEnd(bytes, data_end);
    if (data_end > bytes) last_data_byte_ = data_end[-1];
    if (mark == nullptr) return end;
    end_mark_seen_ = true;
    end_mark_byte_ = offset_ + static_cast<std::uint64_t>(mark - bytes) + 1;
    return mark + 1;
  }

  void FirstLineEnd(const char* bytes, const char* end) {
    const auto length = static_cast<std::size_t>(end - bytes);
    const char* cr = static_cast<const char*>(std::memchr(bytes, kCarriageReturn, length));
    const char* lf = static_cast<const char*>(std::memchr(bytes, kLineFeed, length));
    if (cr == nullptr && lf == nullptr) return;
    line_end_seen_ = true;
    if (lf == nullptr || (cr != nullptr && cr < lf)) return;
    const char before = lf > bytes ? lf[-1] : last_data_byte_;
    if (before != kCarriageReturn) shape_.kind = LogShape::Kind::kBareLineFeed;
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
  std::uint64_t offset_ = 0;
  std::uint64_t end_mark_byte_ = 0;
  char last_data_byte_ = 0;
  bool line_end_seen_ = false;
  bool end_mark_seen_ = false;
};

LogShape ReadShape(platform::Files& files, platform::Handle handle) {
  // Left unset: a read fills what is used of it.
  const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
  ShapeReader reader;
  bool skip_tried = false;
  for (;;) {
    if (!skip_tried && reader.MaySkipToEndMark()) {
      // A host may search faster than the bytes could be read here.
      skip_tried = true;
      std::uint64_t skipped = 0;
      const int result = files.SkipToByte(handle, static_cast<std::uint8_t>(kEndMark), skipped);
      if (result == dos_error::kNone) reader.Skipped(skipped);
      else if (result != dos_error::kInvalidFunction) return {LogShape::Kind::kUnread, 0};
    }
    std::size_t done = 0;
    if (files.Read(handle, piece.get(), kPiece, done) != dos_error::kNone)
      return {LogShape::Kind::kUnread, 0};
    if (done == 0 || !reader.Take(piece.get(), done)) return reader.shape();
  }
}

}  // namespace

LogShape ExamineLogShape(platform::Files& files, const std::string& log_path) {
  platform::Handle handle = 0;
  try {
    if (files.Open(log_path, platform::OpenAccess::kReadOnly, handle) != dos_error::kNone)
      return {LogShape::Kind::kUnread, 0};
  } catch (const fatal::DeviceFailure&) {
    return {LogShape::Kind::kUnread, 0};
  }
  LogShape shape{LogShape::Kind::kUnread, 0};
  try {
    // A device (CON, NUL) is no log to read here: the copy refuses it.
    std::uint16_t info = 0;
    const bool disk_file = files.GetDeviceInfo(handle, info) == dos_error::kNone &&
                           (info & platform::device_info::kCharacterDevice) == 0;
    if (disk_file) shape = ReadShape(files, handle);
  } catch (const fatal::DeviceFailure&) {
  }
  try {
    files.Close(handle);
  } catch (const fatal::DeviceFailure&) {
  }
  return shape;
}

void RefuseUnlessDosText(platform::Files& files, fatal::Termination& termination,
                         const std::string& log_path) {
  const LogShape shape = ExamineLogShape(files, log_path);
  if (shape.kind == LogShape::Kind::kBareLineFeed || shape.kind == LogShape::Kind::kDataAfterEndMark)
    termination.FatalError(fatal::error::kLogNotDosText);
}

}  // namespace lopshear::backup
