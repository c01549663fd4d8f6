// The reasons and remedies that every host gives the operator in the same
// words, for refusals that are DOS's own rules rather than a host's.
#pragma once

#include <string>
#include <vector>

namespace lopshear::platform::failure_text {

constexpr const char* kFolder = "a folder";
constexpr const char* kDevice = "a DOS device";
constexpr const char* kNotDosName = "not a DOS file name";
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kNoSuchFolder =
    "no such folder for DOS (a missing folder, or one whose name is not an 8.3 name)";
constexpr const char* kLockedRemedy = "the board or another program holds it; try again when it is done";
constexpr const char* kAmbiguousRemedy = "rename or remove one of them";

// The reason for a name that several host entries match, naming them.
std::string Ambiguous(const std::vector<std::string>& host_names);
constexpr const char* kReplacedRemedy = "run the program again";

}  // namespace lopshear::platform::failure_text
