// A scratch folder with an 8.3 name in the temporary folder, the current
// folder while a test runs, so that DOS names relative to it reach it.
#pragma once

#include <windows.h>

#include <string>

namespace lopshear::windows {

class WindowsScratch {
 public:
  WindowsScratch();
  ~WindowsScratch();
  WindowsScratch(const WindowsScratch&) = delete;
  WindowsScratch& operator=(const WindowsScratch&) = delete;

  const std::wstring& folder() const { return folder_; }
  std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }
  void Write(const std::wstring& name, const std::string& bytes) const;
  // The file's bytes; "<unreadable>" when it cannot be opened for reading.
  std::string Read(const std::wstring& name) const;
  bool Exists(const std::wstring& name) const;

 private:
  std::wstring folder_;
  std::wstring previous_;
};

}  // namespace lopshear::windows
