/*
 * Finds marked example blocks in a Markdown or roff document and turns each into a
 * DocumentExample, with the command named in the marker and the block below it as the expected
 * text. ExamplesIn and RestoreStepsIn differ only in the marker start and in the callback that
 * reads the rest of the marker; MarkedBlocks does the scan for both. A marker that cannot be read,
 * or a block that is missing or malformed, still yields an entry, with its fault set, so callers
 * need to look at fault before using the text.
 */
#include "tests/e2e/document_examples.h"

#include <charconv>
#include <functional>

namespace lopshear::e2e {

namespace {

// The markers are comments in their own format, HTML or roff, so a rendered document does not show
// them. They match only at the very start of a line.
constexpr std::string_view kReadmeMarker = "<!-- example of ";
constexpr std::string_view kReadmeMarkerEnd = " -->";
constexpr std::string_view kRoffMarker = ".\\\" example of ";
constexpr std::string_view kFence = "```";
constexpr std::string_view kRestoreMarker = "<!-- restore steps after: ";
constexpr std::string_view kRoffRestoreMarker = ".\\\" restore steps after: ";

// A newline at the end of the contents adds no empty last line: "a\nb\n" and "a\nb" both give two
// lines.
std::vector<std::string> LinesOf(std::string_view contents) {
  std::vector<std::string> lines;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    lines.emplace_back(contents.substr(0, end));
    if (end == std::string_view::npos) break;
    contents.remove_prefix(end + 1);
  }
  return lines;
}

// "standard output, exit 0: COMMAND" into the example's parts.
bool ReadMarker(std::string_view marker, DocumentExample& example) {
  const std::size_t comma = marker.find(", exit ");
  const std::size_t colon = marker.find(": ");
  // With colon after comma the length taken below cannot wrap around, since ", exit " itself holds
  // no ": ".
  if (comma == std::string_view::npos || colon == std::string_view::npos || colon < comma)
    return false;
  example.stream = std::string(marker.substr(0, comma));
  if (example.stream != "standard output" && example.stream != "standard error") return false;
  // The 7 is the length of ", exit ". In "standard output, exit 0: ls" comma is 15 and colon 23,
  // so the status is the one character at 22 and the command starts at 25.
  const std::string_view status = marker.substr(comma + 7, colon - comma - 7);
  const auto [end, error] = std::from_chars(status.data(), status.data() + status.size(),
                                            example.exit_status);
  // The number has to fill the whole field: "0x" stops early and an empty field gives an error,
  // and both are refused.
  if (error != std::errc() || end != status.data() + status.size()) return false;
  example.command = std::string(marker.substr(colon + 2));
  return !example.command.empty();
}

void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += '\n';
}

// The fenced block right below the marker.
void ReadFencedBlock(const std::vector<std::string>& lines, std::size_t marker,
                     DocumentExample& example) {
  // The opening fence may carry a language after the backticks, while the closing one must be the
  // bare fence.
  if (marker + 1 >= lines.size() || !lines[marker + 1].starts_with(kFence)) {
    example.fault = "no fenced block right below the marker";
    return;
  }
  for (std::size_t i = marker + 2; i < lines.size(); ++i) {
    if (lines[i] == kFence) {
      // Index i counts from 0, last_line from 1, and it names the closing fence itself.
      example.last_line = static_cast<int>(i + 1);
      return;
    }
    AddLine(example.text, lines[i]);
  }
  example.fault = "the fenced block does not end";
}

// The first no-fill block below the marker; only requests may stand between.
void ReadNoFillBlock(const std::vector<std::string>& lines, std::size_t marker,
                     DocumentExample& example) {
  std::size_t i = marker + 1;
  while (i < lines.size() && lines[i] != ".nf" && lines[i].starts_with(".")) ++i;
  if (i == lines.size() || lines[i] != ".nf") {
    example.fault = "no .nf block below the marker";
    return;
  }
  for (++i; i < lines.size(); ++i) {
    if (lines[i] == ".fi") {
      example.last_line = static_cast<int>(i + 1);
      return;
    }
    std::string text;
    // Inside the block a line starting with a dot would be a request, not output; output that
    // starts with a dot has to be written with \& before it.
    if (lines[i].starts_with(".") || !RoffTextLine(lines[i], text)) {
      example.fault = "line " + std::to_string(i + 1) + " is no plain text line";
      return;
    }
    AddLine(example.text, text);
  }
  example.fault = "the .nf block does not end";
}

}  // namespace

// Undoes the escapes of one roff line, so "a\-b" becomes "a-b". An escape outside the table gives
// false, and text then holds only the part converted so far.
bool RoffTextLine(std::string_view line, std::string& text) {
  struct Escape {
    std::string_view roff;
    std::string_view text;
  };
  constexpr Escape kEscapes[] = {{"\\-", "-"},   {"\\e", "\\"},   {"\\\\", "\\"},
                                 {"\\&", ""},    {"\\(dq", "\""}, {"\\(aq", "'"}};
  text.clear();
  while (!line.empty()) {
    if (line.front() != '\\') {
      text += line.front();
      line.remove_prefix(1);
      continue;
    }
    const Escape* found = nullptr;
    // No escape in the table is the beginning of another, so at most one matches and their order
    // does not matter.
    for (const Escape& escape : kEscapes)
      if (line.starts_with(escape.roff)) found = &escape;
    if (found == nullptr) return false;
    text += found->text;
    line.remove_prefix(found->roff.size());
  }
  return true;
}

namespace {

// The marked blocks of a document: for each line that begins with the
// marker start, read tells the block's command (false: the marker cannot be
// read), and the block that follows is read as its output.
std::vector<DocumentExample> MarkedBlocks(
    const std::string& document, std::string_view contents, std::string_view readme_start,
    std::string_view roff_start,
    const std::function<bool(std::string_view marker, DocumentExample& example)>& read) {
  const bool roff = !document.ends_with(".md");
  const std::string_view start = roff ? roff_start : readme_start;
  const std::vector<std::string> lines = LinesOf(contents);
  std::vector<DocumentExample> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view marker = lines[i];
    if (!marker.starts_with(start)) continue;
    marker.remove_prefix(start.size());
    DocumentExample example;
    example.document = document;
    example.line = static_cast<int>(i + 1);
    // A Markdown marker without its closing " -->" on the same line is emptied, which both
    // callbacks refuse, so it ends up as a fault.
    if (!roff) {
      if (marker.ends_with(kReadmeMarkerEnd)) marker.remove_suffix(kReadmeMarkerEnd.size());
      else marker = {};
    }
    if (!read(marker, example)) example.fault = "the marker cannot be read";
    else if (roff) ReadNoFillBlock(lines, i, example);
    else ReadFencedBlock(lines, i, example);
    // The scan goes on with the line after the marker, not after the block.
    blocks.push_back(std::move(example));
  }
  return blocks;
}

}  // namespace

std::vector<DocumentExample> ExamplesIn(const std::string& document, std::string_view contents) {
  return MarkedBlocks(document, contents, kReadmeMarker, kRoffMarker,
                      [](std::string_view marker, DocumentExample& example) {
                        return ReadMarker(marker, example);
                      });
}

std::vector<DocumentExample> RestoreStepsIn(const std::string& document,
                                           std::string_view contents) {
  return MarkedBlocks(document, contents, kRestoreMarker, kRoffRestoreMarker,
                      [](std::string_view marker, DocumentExample& example) {
                        // The whole rest of the marker is the command; no stream or exit status is
                        // read here.
                        example.command = std::string(marker);
                        return !example.command.empty();
                      });
}

}  // namespace lopshear::e2e
