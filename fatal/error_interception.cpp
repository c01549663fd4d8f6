/*
 * Sets a flag in Termination; the initializer list saves the old value before the constructor body
 * overwrites it.
 */
#include "fatal/error_interception.h"

namespace lopshear::fatal {

ErrorInterception::ErrorInterception(Termination& termination)
    : termination_(termination), was_intercepting_(termination.intercepting_) {
  termination_.intercepting_ = true;
}

ErrorInterception::~ErrorInterception() { termination_.intercepting_ = was_intercepting_; }

}  // namespace lopshear::fatal
