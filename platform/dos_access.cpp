/*
 * Judges an entry from its facts alone; the order of the tests decides which reason is given when
 * several apply.
 */
#include "platform/dos_access.h"

#include "platform/dos.h"

namespace lopshear::platform {

namespace {

bool ReadOnly(const EntryFacts& entry) { return (entry.attributes & attribute::kReadOnly) != 0; }

}  // namespace

Refusal OpenRefusal(const EntryFacts& entry, bool writing) {
  if (entry.kind != EntryKind::kRegular) return Refusal::kFolder;
  if (!writing) return Refusal::kNone;
  if (entry.link) return Refusal::kLink;
  return ReadOnly(entry) ? Refusal::kReadOnly : Refusal::kNone;
}

Refusal OverwriteRefusal(const EntryFacts& entry) {
  // Links are tested first, so a link that is not a regular file gives kLink here but kFolder in
  // OpenRefusal.
  if (entry.link) return Refusal::kLink;
  if (entry.kind != EntryKind::kRegular) return Refusal::kFolder;
  return ReadOnly(entry) ? Refusal::kReadOnly : Refusal::kNone;
}

}  // namespace lopshear::platform
