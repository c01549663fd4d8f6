/*
 * Joins the names with commas, putting none before the first: "A.TXT" and "a.txt" are listed as
 * "A.TXT, a.txt".
 */
#include "platform/failure_texts.h"

namespace lopshear::platform::failure_text {

std::string Ambiguous(const std::vector<std::string>& host_names) {
  std::string listing;
  for (const auto& name : host_names) listing += (listing.empty() ? "" : ", ") + name;
  return "two host files match one DOS name: " + listing;
}

}  // namespace lopshear::platform::failure_text
