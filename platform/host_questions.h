// The questions of Files::Ask in the forms the program uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace lopshear::platform {

// The looks: the DOS-style result of the question, 1 where the host cannot tell.
int LookAtFolderClaim(Files& files, const std::string& path);
int LookAtFolderWrite(Files& files, const std::string& path);
int LookAtOwnerKept(Files& files, const std::string& path);

// The facts: nothing where the host cannot tell.
std::optional<std::uint64_t> FreeSpace(Files& files, const std::string& path);
std::optional<std::uint64_t> FileSizeLimit(Files& files);
// Empty where the host names no folder for the drive (0 = A).
std::string DriveFolder(Files& files, int drive);

}  // namespace lopshear::platform
