/*
 * Makes a uniquely named host directory, resolves the relative names of the other methods beneath
 * it, and removes the tree when the object goes. The path fixed in the constructor is the only
 * state; files are opened anew at each call.
 */
#include "tests/sim/scratch_directory.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lopshear::sim {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so the string must be
  // writable.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lopshear-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
  // Symbolic links in the base are resolved, so path() matches the paths the host reports.
  path_ = fs::canonical(pattern).string();
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied,
                                                  ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // A directory is yielded before the increment enters it, so access is restored in time to
    // reach what lies below.
    if (it->is_directory(ignored)) chmod(it->path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  // A destructor must not throw, so a failed removal is passed over.
  fs::remove_all(path_, ignored);
}

void ScratchDirectory::Write(std::string_view relative, std::string_view bytes) const {
  const fs::path file = File(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Read in one piece where the file's length is known: logs of many
// megabytes are read a byte at a time through an iterator in seconds.
std::string ScratchDirectory::Read(std::string_view relative) const {
  std::ifstream in(File(relative), std::ios::binary | std::ios::ate);
  const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  // No length means the open or tellg failed; the second try reads to the end, and a missing file
  // gives an empty string.
  if (length < 0) {
    in.close();
    in.open(File(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  in.seekg(0);
  in.read(bytes.data(), length);
  // Cuts the zero bytes left over when fewer bytes arrive than the length promised.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void ScratchDirectory::MakeDirectory(std::string_view relative) const {
  fs::create_directories(File(relative));
}

bool ScratchDirectory::Exists(std::string_view relative) const {
  std::error_code ignored;
  // The link itself is looked at, so a dangling symbolic link exists.
  return fs::exists(fs::symlink_status(File(relative), ignored));
}

}  // namespace lopshear::sim
