// The examples of program output in README.md and the manual page are what
// the program gives. Each marked example's command is run by the shell in a
// scratch folder that holds the sample caller log as main/caller (drive C:,
// so C:\MAIN\CALLER names it), with the built program first on PATH and no
// terminal; its output is compared byte for byte with the example, after
// normalising only what a document cannot show or what must vary:
// - the CR LF line ends of the screens are LF, and output whose last line
//   has no line end gets one (a document shows lines, not their ends);
// - the scratch folder's path reads /srv/bbs, the board's folder of the
//   documents.
// The examples give their cut-offs as fixed dates, so none depends on today.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/batch_run.h"
#include "tests/e2e/document_examples.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {
namespace {

constexpr const char* kDocuments[] = {"README.md", "doc/lopshear.1"};
constexpr const char* kBoardFolder = "/srv/bbs";

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(LOPSHEAR_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<DocumentExample> AllExamples() {
  std::vector<DocumentExample> all;
  for (const char* document : kDocuments) {
    std::vector<DocumentExample> examples = ExamplesIn(document, ReadSource(document));
    all.insert(all.end(), examples.begin(), examples.end());
  }
  return all;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string AsTheDocumentsShowIt(std::string output, const std::string& scratch_path) {
  ReplaceAll(output, "\r\n", "\n");
  if (!output.empty() && !output.ends_with('\n')) output += '\n';
  ReplaceAll(output, scratch_path, kBoardFolder);
  return output;
}

BatchResult RunInTheBoardsFolder(const std::string& command, const std::string& folder) {
  BatchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", command};
  options.directory = folder;
  const char* path = std::getenv("PATH");
  options.environment = {"PATH=" + std::string(LOPSHEAR_BINARY_DIR) + ":" + (path ? path : "/usr/bin:/bin")};
  options.unset = {"COMSPEC", "LOPSHEAR_DRIVES", "LOPSHEAR_COMMAND_DIR"};
  return RunBatch(options);
}

// A record of the board's log: 62 characters padded with blanks, CR LF.
std::string Record(const std::string& text) {
  return text + std::string(62 - text.size(), ' ') + "\r\n";
}

std::string Where(const DocumentExample& example) {
  return example.document + ":" + std::to_string(example.line);
}

// One test for all examples: the set is read when the test runs, so an
// example added or moved in a document is never left out.
TEST(DocumentExamples, AreWhatTheProgramGives) {
  const std::vector<DocumentExample> examples = AllExamples();
  ASSERT_FALSE(examples.empty());
  const std::string sample = ReadSource("samples/CALLER");
  ASSERT_FALSE(sample.empty());
  for (const DocumentExample& example : examples) {
    SCOPED_TRACE(Where(example) + ": " + example.command);
    ASSERT_TRUE(example.fault.empty()) << example.fault;
    ScratchDirectory board;
    board.Write("main/caller", sample);
    const BatchResult result = RunInTheBoardsFolder(example.command, board.path());
    EXPECT_EQ(result.status, example.exit_status) << result.out << result.err;
    const std::string& shown = example.stream == "standard output" ? result.out : result.err;
    EXPECT_EQ(AsTheDocumentsShowIt(shown, board.path()), example.text);
  }
}

// The restore steps of both documents put the backup back after a trim with
// the wrong date, with the entries the board added since after it; after a
// trim at another date than theirs they change nothing.
TEST(DocumentExamples, RestoreStepsPutTheBackupBack) {
  const std::string sample = ReadSource("samples/CALLER");
  const std::string added = Record("04-21-93 (08:15) NEW CALLER (SOMEWHERE, ST)") +
                            Record("  Node 2   9600 bps   Security 10");
  for (const char* document : kDocuments) {
    const std::vector<DocumentExample> steps = RestoreStepsIn(document, ReadSource(document));
    ASSERT_EQ(steps.size(), 1u) << document;
    const DocumentExample& restore = steps.front();
    ASSERT_TRUE(restore.fault.empty()) << Where(restore) << ": " << restore.fault;
    struct Case {
      const char* name;
      std::string trim;
      bool restored;
    };
    const Case cases[] = {
        {"the trim the steps name", restore.command, true},
        {"a trim at another date", "echo 01-01-93 | lopshear 'C:\\MAIN\\CALLER'", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(Where(restore) + ", " + c.name);
      ScratchDirectory board;
      board.Write("main/caller", sample);
      ASSERT_EQ(RunInTheBoardsFolder(c.trim + " > /dev/null", board.path()).status, 0);
      const std::string trimmed = board.Read("main/caller") + added;
      board.Write("main/caller", trimmed);
      std::string script = restore.text;
      ReplaceAll(script, kBoardFolder, board.path());
      const BatchResult result = RunInTheBoardsFolder(script, board.path());
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out.find("differ") == std::string::npos, c.restored) << result.out;
      // Compared whole, told by length: the logs are too long to show.
      const std::string log = board.Read("main/caller");
      const std::string expected = c.restored ? sample + added : trimmed;
      EXPECT_TRUE(log == expected) << "the log has " << log.size() << " bytes, "
                                   << expected.size() << " expected";
      EXPECT_TRUE(board.Read("main/CALLER.BAK") == sample);
    }
  }
}

// What reads as program output stands only in marked examples, so that no
// example escapes the check above.
TEST(DocumentExamplesMarked, EveryReportReasonLineAndPromptIsInAMarkedExample) {
  const std::string kOutputSigns[] = {"in module LOPSHEAR at address", "lopshear: ",
                                      "Date to delete prior to ("};
  for (const char* document : kDocuments) {
    const std::string contents = ReadSource(document);
    ASSERT_FALSE(contents.empty()) << document;
    const std::vector<DocumentExample> examples = ExamplesIn(document, contents);
    EXPECT_FALSE(examples.empty()) << document;
    int line = 0;
    for (std::size_t start = 0; start < contents.size(); ++line) {
      const std::size_t end = contents.find('\n', start);
      const std::string text = contents.substr(start, end - start);
      start = end == std::string::npos ? contents.size() : end + 1;
      std::string shown;
      if (std::string(document).ends_with(".md") || !RoffTextLine(text, shown)) shown = text;
      bool output = false;
      for (const std::string& sign : kOutputSigns) output = output || shown.find(sign) != std::string::npos;
      if (!output) continue;
      bool marked = false;
      for (const DocumentExample& example : examples)
        marked = marked || (example.line <= line + 1 && line + 1 <= example.last_line);
      EXPECT_TRUE(marked) << document << ":" << line + 1 << " is output outside a marked example: "
                          << text;
    }
  }
}

TEST(DocumentExamplesMarked, MarkersAndRoffTextAreReadAsWritten) {
  const std::string readme =
      "text\n"
      "<!-- example of standard error, exit 97: lopshear --before 05-01-93 'C:\\MAIN\\CALLER' -->\n"
      "```\n"
      "lopshear: one\n"
      "\n"
      "```\n"
      "<!-- example of standard output, exit x: lopshear -->\n"
      "<!-- example of standard output, exit 0: lopshear -->\n"
      "no block\n";
  const std::vector<DocumentExample> found = ExamplesIn("README.md", readme);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].fault, "");
  EXPECT_EQ(found[0].line, 2);
  EXPECT_EQ(found[0].last_line, 6);
  EXPECT_EQ(found[0].stream, "standard error");
  EXPECT_EQ(found[0].exit_status, 97);
  EXPECT_EQ(found[0].command, "lopshear --before 05-01-93 'C:\\MAIN\\CALLER'");
  EXPECT_EQ(found[0].text, "lopshear: one\n\n");
  EXPECT_NE(found[1].fault, "");
  EXPECT_NE(found[2].fault, "");

  const std::string page =
      ".\\\" example of standard output, exit 0: echo 01-01-93 | lopshear 'C:\\MAIN\\CALLER'\n"
      ".RS\n"
      ".nf\n"
      "Date to delete prior to (format is MM\\-DD\\-YY) : ? 01\\-01\\-93\n"
      "\\&.C:\\e\\(dqX\\(dq \\(aqY\\(aq\n"
      ".fi\n"
      ".\\\" example of standard output, exit 0: lopshear\n"
      ".nf\n"
      ".br\n"
      ".fi\n";
  const std::vector<DocumentExample> in_page = ExamplesIn("doc/lopshear.1", page);
  ASSERT_EQ(in_page.size(), 2u);
  EXPECT_EQ(in_page[0].fault, "");
  EXPECT_EQ(in_page[0].command, "echo 01-01-93 | lopshear 'C:\\MAIN\\CALLER'");
  EXPECT_EQ(in_page[0].text,
            "Date to delete prior to (format is MM-DD-YY) : ? 01-01-93\n.C:\\\"X\" 'Y'\n");
  EXPECT_EQ(in_page[0].last_line, 6);
  EXPECT_NE(in_page[1].fault, "") << "a request inside the block is no output line";
  std::string text;
  EXPECT_FALSE(RoffTextLine("\\fBbold\\fR", text)) << "an escape the reader does not know";
}

}  // namespace
}  // namespace lopshear::e2e
