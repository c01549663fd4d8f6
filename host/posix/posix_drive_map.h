// Drive letters of the host machine: each drive is a host directory. Drive
// Z: is the folder that holds the bundled command interpreter.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/dos_drives.h"

namespace lopshear::posix {

class PosixDriveMap : public platform::DosDrives {
 public:
  static constexpr int kInterpreterDrive = 25;

  // start_directory: the host directory the program was started in.
  // drives: the LOPSHEAR_DRIVES setting ("C=/srv/bbs;D=/mnt/cd"), empty
  // when unset. interpreter_directory: the host folder of drive Z:, empty
  // when there is none.
  //
  // Without explicit drives, C: is the starting directory, current, at its
  // root. With them, only the mapped letters exist: when the starting
  // directory lies inside a mapped drive (the deepest one), that drive is
  // current and the rest of the path, in capitals, is its current directory;
  // otherwise the lowest mapped letter is current, at its root. A current
  // directory with a part that is not a DOS name cannot be reported.
  PosixDriveMap(const std::string& start_directory, const std::string& drives,
                const std::string& interpreter_directory);

  // The process's working directory and LOPSHEAR_DRIVES. A setting that
  // SettingError refuses throws std::invalid_argument with its text, so
  // that the program can refuse its command line before it takes the
  // terminal over.
  static PosixDriveMap FromEnvironment(const std::string& interpreter_directory);

  // What is wrong with a LOPSHEAR_DRIVES setting, one line that names the
  // entry; nothing when every entry is LETTER=/FOLDER (empty entries, as
  // after a last ';', are allowed, and so is an empty setting).
  static std::optional<std::string> SettingError(const std::string& drives);

  bool Exists(int drive) const override;
  // The host directory of an existing drive (no trailing slash, "/" alone
  // for the host root).
  std::string Root(int drive) const override;
  int CurrentDrive() const override { return current_drive_; }
  // The current directory of an existing drive: "" for the root, else
  // "PCB\MAIN" (no leading or trailing backslash); nothing when a part of
  // it is not an 8.3 name.
  std::optional<std::string> CurrentDirectory(int drive) const override;

 private:
  struct Drive {
    std::string root;
    std::optional<std::string> current_directory;
  };
  void MapFromSetting(const std::string& drives, const std::string& start_directory);
  void ChooseCurrentDrive(const std::string& start_directory);

  std::array<std::optional<Drive>, kDrives> drives_;
  int current_drive_ = 2;
};

}  // namespace lopshear::posix
