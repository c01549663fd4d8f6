#include "trim/file_table.h"

namespace lopshear::trim {

bool FileTable::IsOpen(int file_number) const {
  return file_number >= kFirstFileNumber && file_number <= kLastFileNumber &&
         files_[file_number] != nullptr;
}

void FileTable::Enter(std::unique_ptr<TextFile> file) {
  const int number = file->number;
  files_[number] = std::move(file);
}

bool FileTable::HoldsOpen(std::string_view full_name) const {
  for (const auto& file : files_) {
    if (file && file->full_name == full_name) return true;
  }
  return false;
}

}  // namespace lopshear::trim
