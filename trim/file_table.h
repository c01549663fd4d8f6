// The table of open text files by number, 1 to 255.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "trim/text_file.h"

namespace lopshear::trim {

constexpr int kFirstFileNumber = 1;
constexpr int kLastFileNumber = 255;

class FileTable {
 public:
  bool IsOpen(int file_number) const {
    return file_number >= kFirstFileNumber && file_number <= kLastFileNumber &&
           files_[file_number] != nullptr;
  }
  // The open file of that number; the number must be open.
  TextFile& At(int file_number) { return *files_[file_number]; }
  void Enter(std::unique_ptr<TextFile> file);
  void Remove(int file_number) { files_[file_number].reset(); }
  // Whether an open file has this full name.
  bool HoldsOpen(std::string_view full_name) const;

 private:
  std::array<std::unique_ptr<TextFile>, kLastFileNumber + 1> files_;
};

}  // namespace lopshear::trim
