/*
 * Checks which refusal OpenRefusal and OverwriteRefusal derive from an entry's facts alone: its
 * kind, whether it is a link, and its attributes.
 */
#include "platform/dos_access.h"

#include <gtest/gtest.h>

#include "platform/dos.h"

namespace lopshear::platform {
namespace {

constexpr EntryFacts kFile{EntryKind::kRegular, false, attribute::kArchive, 1};
constexpr EntryFacts kReadOnlyFile{EntryKind::kRegular, false, attribute::kArchive | attribute::kReadOnly, 1};
// The links differ from their plain counterparts only in the second field; kind, attributes and
// size are the same.
constexpr EntryFacts kLinkToFile{EntryKind::kRegular, true, attribute::kArchive, 1};
constexpr EntryFacts kReadOnlyLink{EntryKind::kRegular, true, attribute::kArchive | attribute::kReadOnly, 1};
constexpr EntryFacts kFolder{EntryKind::kFolder, false, attribute::kDirectory, 0};
constexpr EntryFacts kLinkToFolder{EntryKind::kFolder, true, attribute::kDirectory, 0};

TEST(DosAccess, WhatDosRefusesBeforeTheHostIsAsked) {
  struct Case {
    const char* what;
    EntryFacts entry;
    Refusal read, write, overwrite;
  };
  // The rows fix which reason wins when several apply. A link goes before read-only. For opening,
  // a folder goes before a link, but for overwriting the link goes first, so a link to a folder
  // gives kFolder twice and then kLink. Reading is refused only for folders.
  const Case cases[] = {
      {"file", kFile, Refusal::kNone, Refusal::kNone, Refusal::kNone},
      {"read-only file", kReadOnlyFile, Refusal::kNone, Refusal::kReadOnly, Refusal::kReadOnly},
      {"link", kLinkToFile, Refusal::kNone, Refusal::kLink, Refusal::kLink},
      {"read-only link", kReadOnlyLink, Refusal::kNone, Refusal::kLink, Refusal::kLink},
      {"folder", kFolder, Refusal::kFolder, Refusal::kFolder, Refusal::kFolder},
      {"link to a folder", kLinkToFolder, Refusal::kFolder, Refusal::kFolder, Refusal::kLink},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenRefusal(c.entry, false), c.read) << c.what;
    EXPECT_EQ(OpenRefusal(c.entry, true), c.write) << c.what;
    EXPECT_EQ(OverwriteRefusal(c.entry), c.overwrite) << c.what;
  }
}

}  // namespace
}  // namespace lopshear::platform
