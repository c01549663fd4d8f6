// The names this host gives its own files in the log's folder: the new log
// while it is made, a second name of the old log while the new one takes
// its place, and the claim of the folder. DOS never sees them, neither by
// their long names nor by the short names a volume makes for them.
#pragma once

#include <string>

namespace lopshear::windows {

// The claim of a folder by a run (see WindowsFiles::ClaimFolder).
inline constexpr const wchar_t* kClaimFileName = L".lopshear.lock";

// A name in the folder for a file of this run, unique to this process and
// moment: "~lopshear-PID-TICKS-COUNT" and the suffix (".new", ".old").
std::wstring HostOnlyNameBeside(const std::wstring& directory, const wchar_t* suffix);

// Whether a name is one that HostOnlyNameBeside makes.
bool IsScratchName(const std::wstring& name);

// Whether a name is one of this host's own (a scratch name or the claim).
bool IsHostOnlyName(const std::wstring& name);

}  // namespace lopshear::windows
