/*
 * Converts text in both directions between UTF-16 and either UTF-8 or code page 437. The UTF-8
 * pair leaves the mapping to Win32, while the code-page functions go one character at a time
 * through two local helpers backed by the cp437 table, which control characters bypass. No state
 * is kept between calls.
 */
#include "host/windows/wide_text.h"

#include <windows.h>

#include "platform/cp437.h"

namespace lopshear::windows {

std::wstring WideFromUtf8(std::string_view text) {
  // Win32 treats a zero size as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Without a buffer this call only measures; the second fills a string of that length. No
  // terminating null is counted: the bytes C3 A9 give length 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

namespace {

// Control bytes stay control characters: they are no glyphs in a name or a
// command line.
wchar_t WideOfByte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return static_cast<wchar_t>(byte);
  return static_cast<wchar_t>(platform::cp437::ToUnicode(byte));
}

bool ByteOfWide(wchar_t character, std::uint8_t& byte) {
  if (character < 0x80) {
    byte = static_cast<std::uint8_t>(character);
    return true;
  }
  return platform::cp437::FromUnicode(static_cast<char32_t>(character), byte);
}

}  // namespace

std::wstring WideFromDos(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (char byte : bytes) wide.push_back(WideOfByte(static_cast<unsigned char>(byte)));
  return wide;
}

std::optional<std::string> DosFromWide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (wchar_t character : text) {
    std::uint8_t byte = 0;
    // One character without a byte rejects the whole text, so the caller never gets a partial or
    // altered name.
    if (!ByteOfWide(character, byte)) return std::nullopt;
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string DosFromWideLossy(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (wchar_t character : text) {
    std::uint8_t byte = '?';
    if (!ByteOfWide(character, byte)) byte = '?';
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

}  // namespace lopshear::windows
