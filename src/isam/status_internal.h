// The one place where internal results become the engine's public status.
#pragma once

#include <cstdint>

namespace stockhand {

// At the entry of every public operation: ok, code 0.
void BeginStatus();
// At the exit of every public operation: ok exactly when code is 0.
void FinishStatus(int16_t code);
// Remembers the errno and the DOS function number of a file call that failed with 10140.
void NoteDosError(int err, uint8_t function);
void ResetStatusForTest();

}  // namespace stockhand
