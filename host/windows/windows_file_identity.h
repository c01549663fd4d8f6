// Which file a handle or a path is: the volume's serial number and the
// file's index, however the file is named.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace lopshear::windows {

// A serial of 0 is unknown (wine gives it for some handles) and matches any.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity& other) const {
    const bool same_volume = volume == other.volume || volume == 0 || other.volume == 0;
    return same_volume && index_high == other.index_high && index_low == other.index_low;
  }
};

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle);
// Looked up without opening the file's data, so that no share mode
// stands in the way.
std::optional<FileIdentity> IdentityOf(const std::wstring& host_path);

}  // namespace lopshear::windows
