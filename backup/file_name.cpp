#include "backup/file_name.h"

#include <string>

#include "fatal/device_failure_end.h"
#include "fatal/error_codes.h"

namespace lopshear::backup {

namespace {

// "X:" and the first separator: nothing before this may be dropped.
constexpr std::size_t kRootLength = 3;
constexpr std::size_t kNameLimit = 8;
constexpr std::size_t kExtensionLimit = 3;

bool IsSeparator(char character) { return character == '\\' || character == '/'; }

bool IsSmallLetter(char character) { return character >= 'a' && character <= 'z'; }

bool IsLetter(char character) {
  return IsSmallLetter(character) || (character >= 'A' && character <= 'Z');
}

char Capital(char character) {
  return IsSmallLetter(character) ? static_cast<char>(character - 'a' + 'A') : character;
}

bool IsWildcard(char character) { return character == '*' || character == '?'; }

// Builds the full path one character at a time, applying the rules for
// dots, the 8.3 limits and the overall length. Every refusal is error 64.
class FullPathBuilder {
 public:
  FullPathBuilder(fatal::Termination& termination, std::string start)
      : termination_(termination), result_(std::move(start)) {
    if (result_.size() > kFullPathLimit) Refuse();
    component_start_ = result_.size();
  }

  void Take(char character) {
    const unsigned char byte = static_cast<unsigned char>(character);
    if (!IsFileNameCharacter(byte)) Refuse();
    if (IsSeparator(character)) {
      // A dropped "." or ".." takes its separator with it.
      if (!EndComponent()) Append(character);
      StartComponent();
    } else if (character == '.') {
      TakeDot();
    } else {
      TakeOrdinary(Capital(character));
    }
  }

  FullPath Finish() {
    EndComponent();
    FullPath full;
    full.path = result_;
    full.wildcards = LastComponentHasWildcards();
    return full;
  }

 private:
  [[noreturn]] void Refuse() { termination_.FatalError(fatal::error::kBadFileName); }

  void Append(char character) {
    if (result_.size() + 1 > kFullPathLimit) Refuse();
    result_.push_back(character);
  }

  void StartComponent() {
    component_start_ = result_.size();
    name_length_ = 0;
    extension_length_ = 0;
    has_dot_ = false;
    leading_dots_ = 0;
  }

  std::size_t ComponentLength() const { return result_.size() - component_start_; }
  bool OnlyDotsSoFar() const { return ComponentLength() > 0 && leading_dots_ == ComponentLength(); }

  void TakeDot() {
    if (ComponentLength() == 0 || OnlyDotsSoFar()) {
      // "." or ".." naming a directory; three dots are no name at all.
      ++leading_dots_;
      if (leading_dots_ > 2) Refuse();
      Append('.');
      return;
    }
    if (has_dot_) Refuse();
    has_dot_ = true;
    Append('.');
  }

  void TakeOrdinary(char character) {
    if (OnlyDotsSoFar()) Refuse();  // ".X", "..X"
    if (!has_dot_) {
      if (name_length_ < kNameLimit) {
        ++name_length_;
        Append(character);
        return;
      }
      // A ninth name character begins the extension.
      Append('.');
      has_dot_ = true;
    }
    if (extension_length_ >= kExtensionLimit) return;  // dropped
    ++extension_length_;
    Append(character);
  }

  // "." drops itself; ".." drops itself and the component before it.
  // Returns whether the component was dropped.
  bool EndComponent() {
    if (!OnlyDotsSoFar()) return false;
    result_.resize(component_start_);
    if (leading_dots_ == 2) DropPreviousComponent();
    StartComponent();
    return true;
  }

  void DropPreviousComponent() {
    // result_ ends with the separator after the previous component.
    if (component_start_ <= kRootLength) Refuse();
    std::size_t cut = component_start_ - 1;
    while (cut > 0 && !IsSeparator(result_[cut - 1])) --cut;
    if (cut < kRootLength) Refuse();
    result_.resize(cut);
  }

  bool LastComponentHasWildcards() const {
    for (std::size_t i = result_.size(); i > kRootLength - 1; --i) {
      const char character = result_[i - 1];
      if (IsSeparator(character)) return false;
      if (IsWildcard(character)) return true;
    }
    return false;
  }

  fatal::Termination& termination_;
  std::string result_;
  std::size_t component_start_ = 0;
  std::size_t name_length_ = 0;
  std::size_t extension_length_ = 0;
  bool has_dot_ = false;
  std::size_t leading_dots_ = 0;
};

// The current directory of a drive, as "\DIR\" ("\" for the root).
// drive_number: 1 = A, 2 = B ...
std::string CurrentDirectoryText(platform::Files& files, fatal::Termination& termination,
                                 int drive_number) {
  std::string directory;
  const int result = fatal::EndOnDeviceFailure(
      termination, [&] { return files.CurrentDirectory(drive_number, directory); });
  if (result != platform::dos_error::kNone) termination.FatalError(fatal::error::kDeviceUnavailable);
  std::string text = "\\" + directory;
  if (text.back() != '\\') text.push_back('\\');
  return text;
}

int CurrentDriveNumber(platform::Files& files, fatal::Termination& termination) {
  return fatal::EndOnDeviceFailure(termination, [&] { return files.CurrentDrive() + 1; });
}

}  // namespace

bool IsFileNameCharacter(unsigned char character) {
  if (character < 32) return false;
  switch (character) {
    case '"': case '+': case ',': case ':': case ';': case '<':
    case '=': case '>': case '[': case ']': case '|':
      return false;
    default:
      return true;
  }
}

FullPath FullFileName(platform::Files& files, fatal::Termination& termination,
                      std::string_view name) {
  std::string start;
  int drive_number = 0;  // 0: a drive that cannot exist
  if (name.size() >= 2 && name[1] == ':') {
    const char drive = Capital(name[0]);
    // The drive character ends up in the full path, so it must be a name
    // character; a drive that is no letter exists nowhere.
    if (!IsFileNameCharacter(static_cast<unsigned char>(drive)))
      termination.FatalError(fatal::error::kBadFileName);
    if (IsLetter(drive)) drive_number = drive - 'A' + 1;
    start.push_back(drive);
    name.remove_prefix(2);
  } else {
    drive_number = CurrentDriveNumber(files, termination);
    start.push_back(static_cast<char>('A' + drive_number - 1));
  }
  start.push_back(':');

  if (name.empty() || !IsSeparator(name.front())) {
    if (drive_number == 0) termination.FatalError(fatal::error::kDeviceUnavailable);
    start += CurrentDirectoryText(files, termination, drive_number);
  }

  FullPathBuilder builder(termination, std::move(start));
  for (char character : name) builder.Take(character);
  return builder.Finish();
}

}  // namespace lopshear::backup
