// The drives a host gives DOS: which letters exist, the host folder of each,
// the current drive and each drive's current directory.
#pragma once

#include <optional>
#include <string>

namespace lopshear::platform {

class DosDrives {
 public:
  static constexpr int kDrives = 26;  // 0 = A ... 25 = Z

  virtual ~DosDrives() = default;

  virtual bool Exists(int drive) const = 0;
  // The host folder of an existing drive's root.
  virtual std::string Root(int drive) const = 0;
  // 0 = A.
  virtual int CurrentDrive() const = 0;
  // The current directory of an existing drive as DOS reports it: "" for
  // the root, else "PCB\MAIN". Nothing when DOS cannot report it (a part of
  // it has no 8.3 name): relative names on that drive are then not found.
  virtual std::optional<std::string> CurrentDirectory(int drive) const = 0;
};

// 0 for A or a, ..., 25 for Z; -1 for anything that is not a drive letter.
constexpr int DriveNumber(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

}  // namespace lopshear::platform
