// Feeds arbitrary texts to the DOS name rules and checks what must hold
// for every name: a canonical component is its own canonical form, a valid
// name without wildcards, and matches itself and *.*; a valid host name
// matches its capitals. The input is a pattern and a name split at the
// first NUL byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos_names.h"

namespace {

using namespace lopshear::platform;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckComponent(const std::string& text) {
  const auto canonical = CanonicalComponent(text);
  if (!canonical) return;
  Require(CanonicalComponent(*canonical) == canonical);
  Require(*canonical == DosUpper(*canonical));
  if (HasWildcards(*canonical)) return;
  Require(IsValidDosName(*canonical));
  Require(MatchesDosPattern(*canonical, *canonical));
  Require(MatchesDosPattern("*.*", *canonical));
  Require(MatchesDosPattern("????????.???", *canonical));
}

void CheckHostName(const std::string& name) {
  if (!IsValidDosName(name)) return;
  Require(SameDosName(name, DosUpper(name)));
  Require(CanonicalComponent(name) == DosUpper(name));
  Require(MatchesDosPattern(DosUpper(name), name));
  Require(MatchesDosPattern("*.*", name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string pattern = input.substr(0, split);
  const std::string name = split == std::string::npos ? input : input.substr(split + 1);
  CheckComponent(pattern);
  CheckComponent(name);
  CheckHostName(name);
  MatchesDosPattern(pattern, name);
  return 0;
}
