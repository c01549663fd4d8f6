/*
 * Runs tables of inputs through the DOS name helpers: the check of a single 8.3 name, the
 * canonical form of a path component, wildcard matching, equality without regard to case, and the
 * capitals that DosUpper makes. The helpers are not equally strict. IsValidDosName refuses
 * over-long fields and wildcards, while CanonicalComponent shortens the first and lets the second
 * through. Each test stands alone and shares no state.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace lopshear::platform {
namespace {

TEST(DosNames, ValidNames) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"CALLER", true},      {"caller.bak", true},   {"A", true},          {"ABCDEFGH.IJK", true},
      {"A$B&C", true},       {"~1!{}", true},        {"ABCDEFGHI", false}, {"NAME.TEXT", false},
      {"A.B.C", false},      {".profile", false},    {"NAME.", false},     {"", false},
      {"two words", false},  {"A+B", false},         {"A;B", false},       {"A|B", false},
      {"A*", false},         {"A?", false},          {".", false},         {"..", false},
      {"LongFileName.txt", false},                   {"tab\there", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDosName(c.name), c.valid) << c.name;
}

TEST(DosNames, CanonicalComponentTruncatesAndCapitalises) {
  struct Case {
    const char* component;
    const char* canonical;  // nullptr: not a name
  };
  // The two fields are cut separately, to eight and three characters: "callerlog.text" becomes
  // CALLERLO.TEX. Spaces at the end of a field are dropped, so "CALLER  .BAK " is CALLER.BAK, but
  // a space inside a field ("CAL LER") or a field before the dot made only of spaces gives no
  // name.
  const Case cases[] = {
      {"caller", "CALLER"},           {"callerlog", "CALLERLO"},  {"callerlog.text", "CALLERLO.TEX"},
      {"Caller.Bak", "CALLER.BAK"},   {"*.*", "*.*"},             {"call?r", "CALL?R"},
      {"a.b.c", nullptr},             {".bak", nullptr},          {"a+b", nullptr},
      {"a b", nullptr},               {"CALLER  . ", "CALLER"},   {"CALLER   ", "CALLER"},
      {"CALLER  .BAK ", "CALLER.BAK"}, {"   ", nullptr},           {"  .BAK", nullptr},
      {"CAL LER", nullptr},
  };
  for (const auto& c : cases) {
    const auto canonical = CanonicalComponent(c.component);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(canonical.has_value()) << c.component;
    } else {
      // An ASSERT and not an EXPECT, because the next check dereferences the optional.
      ASSERT_TRUE(canonical.has_value()) << c.component;
      EXPECT_EQ(*canonical, c.canonical);
    }
  }
}

TEST(DosNames, WildcardsMatchByField) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "CALLER", true},         {"*.*", "CALLER.BAK", true},   {"*", "CALLER", true},
      {"*", "CALLER.BAK", false},      {"*.BAK", "caller.bak", true}, {"*.BAK", "CALLER", false},
      {"CALL*", "CALLER", true},       {"CALL*", "CALL", true},       {"CALL*", "CALLER.BAK", false},
      {"CALL*.*", "CALLER.BAK", true}, {"C?LLER", "CALLER", true},    {"C?LLER", "CLLER", false},
      {"CALLER??", "CALLER", true},    {"CALLER?", "CALLERS", true},  {"CALL*ZZZ", "CALLERAB", true},
      {"CALLER", "caller", true},      {"CALLER", "CALLERS", false},  {"*.B?", "X.BAK", false},
      {"*.B??", "X.BA", true},         {"????????.???", "A.B", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(DosNames, SameNameIgnoresCaseOnly) {
  EXPECT_TRUE(SameDosName("Caller.Bak", "CALLER.BAK"));
  EXPECT_FALSE(SameDosName("CALLER", "CALLER.BAK"));
  EXPECT_EQ(DosUpper("c:\\pcb\\caller\xe9"), "C:\\PCB\\CALLER\xe9");
}

}  // namespace
}  // namespace lopshear::platform

namespace lopshear::platform {
namespace {

TEST(DosUpper, OnlyTheLettersAToZBecomeCapitals) {
  EXPECT_EQ(DosUpper("caller.bak"), "CALLER.BAK");
  // The characters next to the letter range are the edge cases: '`' comes just before 'a' and '{'
  // just after 'z', so a bound that is off by one would change them.
  EXPECT_EQ(DosUpper("a~1{z}@`"), "A~1{Z}@`");
  // Code page 437's accented letters and UTF-8 bytes are left as they are.
  EXPECT_EQ(DosUpper("\x82t\xc3\xa9"), "\x82T\xc3\xa9");
  EXPECT_EQ(DosUpper('q'), 'Q');
  EXPECT_EQ(DosUpper('['), '[');
}

}  // namespace
}  // namespace lopshear::platform
