/*
 * Keeps each open file in its own number's slot; entering a number again destroys the file held
 * there before.
 */
#include "trim/file_table.h"

namespace lopshear::trim {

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
