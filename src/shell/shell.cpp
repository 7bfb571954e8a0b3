/*
 * Fills the engine table a new Shell starts with, in EngineCalls' field order.
 */
#include "shell/shell.h"

#include "isam/engine.h"
#include "isam/status.h"

namespace stockhand {

EngineCalls DefaultEngineCalls() {
  return EngineCalls{LockFile, EngineOk, EngineError};
}

}  // namespace stockhand
