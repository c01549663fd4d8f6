// Text between the program's bytes and the UTF-16 of the Win32 API: DOS
// names and command texts are code-page-437 bytes, the operator's lines
// UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lopshear::windows {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// Each byte as its code-page-437 character (bytes 32 to 126 are ASCII).
std::wstring WideFromDos(std::string_view bytes);
// The bytes of a text made only of code-page-437 characters; nothing when a
// character has no byte.
std::optional<std::string> DosFromWide(std::wstring_view text);
// The same, with '?' for a character that has no byte.
std::string DosFromWideLossy(std::wstring_view text);

}  // namespace lopshear::windows
