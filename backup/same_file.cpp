/*
 * Decides whether two names lead to one file, first by comparing text and then by asking the file
 * system. NamesSameFile expands both names, compares them through SameFullPath, and calls SameFile
 * only when they differ.
 */
#include "backup/same_file.h"

#include <string>

#include "backup/file_name.h"
#include "fatal/error_interception.h"

namespace lopshear::backup {

namespace {

// A separator is dropped when the form already ends in a backslash, so C:/A//B becomes C:\A\B.
// Letter case is kept.
std::string ComparisonForm(std::string_view path) {
  std::string form;
  for (char character : path) {
    const bool separator = character == '\\' || character == '/';
    if (separator && !form.empty() && form.back() == '\\') continue;
    form.push_back(separator ? '\\' : character);
  }
  return form;
}

}  // namespace

bool SameFullPath(std::string_view first, std::string_view second) {
  return ComparisonForm(first) == ComparisonForm(second);
}

bool NamesSameFile(platform::Files& files, fatal::Termination& termination,
                   std::string_view first, std::string_view second) {
  // Errors are handed back instead of ending the run.
  const fatal::ErrorInterception quiet(termination);
  try {
    const FullPath first_full = FullFileName(files, termination, first);
    const FullPath second_full = FullFileName(files, termination, second);
    // Equal text settles the answer before SameFile, so that call's result cannot turn it into
    // false.
    if (SameFullPath(first_full.path, second_full.path)) return true;
    bool same = false;
    return files.SameFile(first_full.path, second_full.path, same) == platform::dos_error::kNone &&
           same;
  } catch (const fatal::InterceptedError&) {
    return false;
  } catch (const fatal::DeviceFailure&) {
    return false;
  }
}

}  // namespace lopshear::backup
