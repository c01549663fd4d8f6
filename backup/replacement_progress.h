// How far the new log has come in taking the log's place, so that a failure
// at the end of the run tells what the log's name holds and what is left
// uncertain.
#pragma once

namespace lopshear::backup {

enum class ReplacementStage {
  kBeside,     // the new log is beside the log; the log's name holds the old log
  kInPlace,    // renamed over the log; what a board wrote to the old log in
               // that moment is not yet carried, nothing of it committed
  kCarried,    // all carried; the new log and its rename not yet committed
  kCommitted,  // on stable storage; only the new log's close is left
};

struct ReplacementProgress {
  ReplacementStage stage = ReplacementStage::kBeside;
};

}  // namespace lopshear::backup
