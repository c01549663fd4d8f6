// DOS's own refusals of a file operation on a host entry, decided before the
// host is asked: one DOS name is one regular file, a link is followed for
// reading only, and a read-only file is neither written, replaced nor
// deleted. Each refusal is access denied (5); the host words its reason.
#pragma once

#include "platform/folder_lister.h"

namespace lopshear::platform {

enum class Refusal { kNone, kFolder, kLink, kReadOnly };

// Opening an entry that the path names, for reading or for writing.
Refusal OpenRefusal(const EntryFacts& entry, bool writing);

// Creating a file over an entry, deleting it or putting another file in
// its place.
Refusal OverwriteRefusal(const EntryFacts& entry);

}  // namespace lopshear::platform
