/*
 * Makes a new folder under the temporary folder and makes it the process's current folder; the
 * destructor restores the former one and deletes the whole tree. Write, Read and Exists build the
 * full path from folder_, so they still reach the folder after a test changes the current
 * directory. That directory belongs to the whole process, so objects whose lives overlap must end
 * in reverse order.
 */
#include "tests/windows/windows_scratch.h"

#include <stdexcept>
#include <vector>

namespace lopshear::windows {

namespace {

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      // A read-only file cannot be deleted, so its attributes are cleared first; the test below
      // uses those found before.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &data));
    // The search handle is closed before the folder is removed, as an open one would keep the
    // folder in place.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

WindowsScratch::WindowsScratch() {
  wchar_t buffer[MAX_PATH + 1];
  previous_.assign(buffer, GetCurrentDirectoryW(MAX_PATH + 1, buffer));
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring temporary(buffer, length);
  if (!temporary.empty() && temporary.back() == L'\\') temporary.pop_back();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    // At most six digits follow LS, so the name fits in eight characters: process 4321 at attempt
    // 7 gives 4321007, cut to LS321007.
    const std::wstring name = L"LS" + std::to_wstring((GetCurrentProcessId() * 1000 + attempt) % 1000000);
    folder_ = temporary + L"\\" + name;
    // Creation fails on a name already taken, and the next attempt tries another number.
    if (CreateDirectoryW(folder_.c_str(), nullptr)) break;
  }
  if (!SetCurrentDirectoryW(folder_.c_str())) throw std::runtime_error("no scratch folder");
}

WindowsScratch::~WindowsScratch() {
  // Windows does not remove a folder that is a process's current directory, so this comes before
  // RemoveTree.
  SetCurrentDirectoryW(previous_.c_str());
  RemoveTree(folder_);
}

void WindowsScratch::Write(const std::wstring& name, const std::string& bytes) const {
  HANDLE file = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a scratch file");
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string WindowsScratch::Read(const std::wstring& name) const {
  HANDLE file = CreateFileW(File(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  std::vector<char> buffer(65536);
  DWORD got = 0;
  // A successful read of 0 bytes marks the end of the file.
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    bytes.append(buffer.data(), got);
  }
  CloseHandle(file);
  return bytes;
}

bool WindowsScratch::Exists(const std::wstring& name) const {
  return GetFileAttributesW(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace lopshear::windows
