// Feeds arbitrary names to FullFileName and checks what every full path it
// gives must satisfy: within the length limit, a drive and a colon first, no
// refused character, capitals only, every component a valid 8.3 name or
// empty, no "." or ".." left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backup/file_name.h"
#include "fatal/termination.h"
#include "platform/machine.h"
#include "tests/sim/null_files.h"
#include "tests/sim/stand_in_machine.h"

namespace {

using namespace lopshear;

// Drives C: (current, directory PCB\MAIN) and D: (root); no other, and no files.
class FuzzFiles : public sim::NullFiles {
 public:
  int CurrentDirectory(int drive, std::string& directory) override {
    if (drive == 0 || drive == 3) {
      directory = "PCB\\MAIN";
      return 0;
    }
    if (drive == 4) {
      directory.clear();
      return 0;
    }
    return 15;
  }
};

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CheckComponent(std::string_view component, bool last, bool wildcards) {
  Require(component != "." && component != "..");
  const std::size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  Require(name.size() <= 8);
  if (dot != std::string_view::npos) {
    const std::string_view extension = component.substr(dot + 1);
    Require(extension.size() <= 3);
    Require(extension.find('.') == std::string_view::npos);
    Require(!name.empty());
  }
  if (last) Require(wildcards == (component.find_first_of("*?") != std::string_view::npos));
}

void CheckFullPath(const backup::FullPath& full) {
  const std::string& path = full.path;
  Require(path.size() >= 3 && path.size() <= backup::kFullPathLimit);
  Require(path[1] == ':' && IsSeparator(path[2]));
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    Require(!(c >= 'a' && c <= 'z'));
    if (i != 1) Require(backup::IsFileNameCharacter(c));
  }
  std::size_t start = 3;
  for (std::size_t i = 3; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    CheckComponent(std::string_view(path).substr(start, i - start), i == path.size(),
                   full.wildcards);
    start = i + 1;
  }
  if (IsSeparator(path.back())) Require(!full.wildcards);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzFiles files;
  sim::StandInMachine machine(files);
  fatal::Termination termination(machine);
  const std::string name(reinterpret_cast<const char*>(data), size);
  try {
    CheckFullPath(backup::FullFileName(machine.files(), termination, name));
  } catch (const fatal::RunEnd& end) {
    Require(end.error_code == fatal::error::kBadFileName ||
            end.error_code == fatal::error::kDeviceUnavailable);
  }
  return 0;
}
