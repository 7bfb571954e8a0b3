/*
 * Keeps the engine's one status record and sorts its codes into error classes. BeginStatus and
 * FinishStatus write the outcome, NoteDosError writes the file-call details separately, and the
 * class is worked out from the code at each request.
 */
#include "isam/status.h"

#include "isam/status_internal.h"

namespace stockhand {
namespace {

EngineStatus g_status;

bool InRange(int code, int lo, int hi) {
  return code >= lo && code <= hi;
}

bool IsClass2(int code) {
  return code == 10110 || code == 10330 || code == 10332 || code == 10335 || code == 10355 ||
         InRange(code, 10359, 10374) || InRange(code, 10380, 10389) || code == 10397;
}

// 10110 lies inside 10010..10199 but belongs to class 2, so it is carved out to keep the two sets
// disjoint.
bool IsClass4(int code) {
  if (code == 9901 || code == 9902 || InRange(code, 9904, 9910) || code == 10000) return true;
  if (InRange(code, 10010, 10199) && code != 10110) return true;
  if (InRange(code, 10300, 10310) || code == 10315 || InRange(code, 10320, 10322)) return true;
  if (InRange(code, 10340, 10342) || code == 10345 || code == 10356 || code == 10357) return true;
  if (InRange(code, 10375, 10379) || code == 10390 || code == 10393 || code == 10396) return true;
  return code == 10398 || InRange(code, 10411, 10412) || code == 10420 || code == 10425 ||
         code == 10430;
}

}  // namespace

const EngineStatus& CurrentEngineStatus() {
  return g_status;
}
bool EngineOk() {
  return g_status.ok;
}
int16_t EngineError() {
  return g_status.error;
}
uint16_t LastDosError() {
  return g_status.last_dos_error;
}
uint8_t LastDosFunction() {
  return g_status.last_dos_function;
}

// A code in no set, such as 10358 or a negative one, falls through to 99.
int ErrorClassOf(int code) {
  if (code == 0) return 0;
  if (code == 9900 || code == 9903 || InRange(code, 10200, 10299) || code == 10410 || code == 10413)
    return 1;
  if (IsClass2(code)) return 2;
  if (InRange(code, 10001, 10009)) return 3;
  if (IsClass4(code)) return 4;
  return 99;
}

int ErrorClass() {
  return ErrorClassOf(g_status.error);
}

// Leaves the DOS error and function alone, so they may still describe an earlier operation's
// failure.
void BeginStatus() {
  g_status.ok = true;
  g_status.error = 0;
}

void FinishStatus(int16_t code) {
  g_status.ok = code == 0;
  g_status.error = code;
}

// Does not touch ok or error; the operation counts as failed only once FinishStatus gets a nonzero
// code.
void NoteDosError(int err, uint8_t function) {
  g_status.last_dos_error = static_cast<uint16_t>(err);
  g_status.last_dos_function = function;
}

void ResetStatusForTest() {
  g_status = EngineStatus{};
}

}  // namespace stockhand
