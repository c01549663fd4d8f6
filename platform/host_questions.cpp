/*
 * Gives each question put to Files::Ask a function of its own: the looks pass on Ask's return code
 * and drop the answer, while the facts use the code only to decide whether the answer's number or
 * text may be handed out.
 */
#include "platform/host_questions.h"

namespace lopshear::platform {

namespace {

int Look(Files& files, HostQuestion question, const std::string& path) {
  HostAnswer answer;
  return files.Ask(HostQuery{question, path, 0}, answer);
}

// An answer of 0 comes back as a value holding 0, not as nullopt, so callers must test has_value()
// and not the number itself.
std::optional<std::uint64_t> Number(Files& files, const HostQuery& query) {
  HostAnswer answer;
  if (files.Ask(query, answer) != dos_error::kNone) return std::nullopt;
  return answer.number;
}

}  // namespace

int LookAtFolderClaim(Files& files, const std::string& path) {
  return Look(files, HostQuestion::kFolderClaim, path);
}

int LookAtFolderWrite(Files& files, const std::string& path) {
  return Look(files, HostQuestion::kFolderWrite, path);
}

int LookAtOwnerKept(Files& files, const std::string& path) {
  return Look(files, HostQuestion::kOwnerKept, path);
}

std::optional<std::uint64_t> FreeSpace(Files& files, const std::string& path) {
  return Number(files, HostQuery{HostQuestion::kFreeSpace, path, 0});
}

std::optional<std::uint64_t> FileSizeLimit(Files& files) {
  return Number(files, HostQuery{HostQuestion::kFileSizeLimit, {}, 0});
}

std::string DriveFolder(Files& files, int drive) {
  HostAnswer answer;
  // An error gives the same empty string as a successful answer with empty text, so the caller
  // cannot tell the two apart.
  if (files.Ask(HostQuery{HostQuestion::kDriveFolder, {}, drive}, answer) != dos_error::kNone) return {};
  return answer.text;
}

}  // namespace lopshear::platform
