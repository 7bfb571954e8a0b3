// Any bytes in the three files of a keyed file: the checker, the dump and every operation the
// counter program makes must answer with codes and problem lines, never crash or hang.
// Input: 2 bytes length of N.DAT, 2 bytes length of N.IX, then N.DAT, N.IX and N.DIA.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "isam/file_io.h"
#include "isam/integrity.h"

using namespace stockhand;

namespace {

void Exercise(KeyedFile* f) {
  int32_t ref = 0;
  std::string key;
  for (int k = 1; k <= KeyCount(f) && k <= 3; ++k) {
    RewindIndex(f, k);
    for (int steps = 0; steps < 2000; ++steps) {
      KeyAfter(f, k, ref, key);
      if (!EngineOk()) break;
    }
    LookupKey(f, k, ref, "1-100");
    key = "M";
    SeekKey(f, k, ref, key);
    KeyBefore(f, k, ref, key);
  }
  std::vector<uint8_t> record(size_t(RecordLength(f)) + 1);
  for (int32_t r = 0; r < RecordSlotCount(f) && r < 50; ++r) ReadRecord(f, r, record.data());
  LockFile(f);
  for (int i = 0; i < 80; ++i) {
    InsertRecord(f, ref, record.data());
    for (int k = 1; k <= KeyCount(f) && k <= 3; ++k) InsertKey(f, k, i + 1, std::to_string(i));
  }
  for (int i = 0; i < 80; i += 2)
    for (int k = 1; k <= KeyCount(f) && k <= 3; ++k) RemoveKey(f, k, i + 1, std::to_string(i));
  RemoveRecord(f, 1);
  UnlockFile(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t dat = size_t(data[0] | data[1] << 8), ix = size_t(data[2] | data[3] << 8);
  data += 4;
  size -= 4;
  if (dat > size) dat = size;
  if (ix > size - dat) ix = size - dat;
  MemoryFileSystem fs;
  fs.Bytes("F.DAT").assign(data, data + dat);
  fs.Bytes("F.IX").assign(data + dat, data + dat + ix);
  fs.Bytes("F.DIA").assign(data + dat + ix, data + size);
  (void)CheckKeyedFile("F", &fs);
  std::vector<std::string> lines;
  (void)DumpKeyedFile("F", lines, &fs);
  ResetEngineForTest();
  SetEngineFileSystem(&fs);
  EngineStartWithBudget(8 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "F");
  if (f) {
    if (RecordLength(f) <= 4096) Exercise(f);
    CloseKeyedFile(f);
  }
  ResetEngineForTest();
  return 0;
}
