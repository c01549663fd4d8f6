/*
 * Checks, normalises and compares DOS 8.3 names. Split cuts a text at its first dot into name and
 * extension, and the validity test, CanonicalComponent and MatchesDosPattern each work on those
 * two fields. The validity test refuses what does not fit, while CanonicalComponent also takes
 * wildcards, trims padding and cuts long fields.
 */
#include "platform/dos_names.h"


namespace lopshear::platform {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

bool IsNameCharacter(unsigned char c) {
  if (c < 33) return false;  // control characters and the blank
  switch (c) {
    case '"': case '*': case '+': case ',': case '.': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
    case 127:
      return false;
    default:
      return true;
  }
}

bool IsPatternCharacter(unsigned char c) { return c == '*' || c == '?' || IsNameCharacter(c); }

// Both are views into the text given to Split and must not outlive it.
struct Fields {
  std::string_view name;
  std::string_view extension;
};

Fields Split(std::string_view text) {
  const auto dot = text.find('.');
  // "A" and "A." both give an empty extension; "A.B.C" gives "B.C", whose dot lets callers refuse
  // it.
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

std::string_view WithoutPadding(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// A field padded with blanks to its width; * turns the rest into ?.
std::string PatternField(std::string_view field, std::size_t width) {
  std::string out(width, ' ');
  for (std::size_t i = 0; i < field.size() && i < width; ++i) {
    if (field[i] == '*') {
      for (std::size_t j = i; j < width; ++j) out[j] = '?';
      break;
    }
    out[i] = DosUpper(field[i]);
  }
  return out;
}

bool FieldMatches(const std::string& pattern, const std::string& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace

bool IsValidDosName(std::string_view name) {
  const Fields fields = Split(name);
  if (fields.name.empty() || fields.name.size() > kNameLength) return false;
  if (fields.extension.size() > kExtensionLength) return false;
  // Split cannot tell "NAME." from "NAME", so the dot is looked for again to refuse the first.
  if (name.find('.') != std::string_view::npos && fields.extension.empty()) return false;
  for (std::string_view part : {fields.name, fields.extension}) {
    for (char c : part) {
      if (!IsNameCharacter(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return true;
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::optional<std::string> CanonicalComponent(std::string_view component) {
  Fields fields = Split(component);
  // DOS pads both fields with blanks: blanks at the end of either are padding.
  fields.name = WithoutPadding(fields.name);
  fields.extension = WithoutPadding(fields.extension);
  // "." and ".." end here too, as their name field is empty.
  if (fields.name.empty() || fields.extension.find('.') != std::string_view::npos) return std::nullopt;
  for (std::string_view part : {fields.name, fields.extension}) {
    for (char c : part) {
      if (!IsPatternCharacter(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  // Long fields are cut, not refused: "longfilename.text" becomes "LONGFILE.TEX".
  std::string out = DosUpper(fields.name.substr(0, kNameLength));
  if (!fields.extension.empty()) {
    out += '.';
    out += DosUpper(fields.extension.substr(0, kExtensionLength));
  }
  return out;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  const Fields p = Split(pattern);
  const Fields n = Split(name);
  // PatternField would cut a longer name and could let it match by its first 8 characters.
  if (n.name.size() > kNameLength || n.extension.size() > kExtensionLength) return false;
  // Both fields must match: "*" has a blank extension and finds only names without one, while
  // "*.*" finds names with or without.
  return FieldMatches(PatternField(p.name, kNameLength), PatternField(n.name, kNameLength)) &&
         FieldMatches(PatternField(p.extension, kExtensionLength),
                      PatternField(n.extension, kExtensionLength));
}

}  // namespace lopshear::platform
