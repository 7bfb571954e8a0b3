// The keyed-file engine as a store: PARTS with its two indexes, each change under its own
// LockFile/UnlockFile, each read call under its own read lock as the counter program makes them.
// Without syncs the engine runs with its own syncs turned off (SetEngineSyncs), as the peers run
// with theirs. Entering durable mode turns them on and closes and reopens the file: the close's
// checkpoint syncs N.DAT and N.IX and empties the journal, so the durable changes start from the
// state a program finds after a clean start (the page buffers are kept, as the peers keep their
// caches).
#include "isam/engine.h"
#include "store.h"

namespace stockhand::bench {
namespace {

class EngineStore : public Store {
 public:
  ~EngineStore() override { Close(); }
  std::string Name() const override { return "engine"; }

  bool CreateFiles() override {
    if (!Start()) return false;
    CreateKeyedFile(file_, dir_ + "/PARTS", kRecordLength, 2,
                    MakeKeyTable({{kPartKeyLength, false}, {kDescKeyLength, true}}));
    return Note();
  }
  bool SwitchDurable(bool durable) override {
    SetEngineSyncs(durable);
    return true;
  }
  bool Flush() override {
    CloseKeyedFile(file_);
    if (!Note()) return false;
    OpenKeyedFile(file_, dir_ + "/PARTS");
    return Note();
  }

  bool Insert(const Workload& w, int i) override {
    if (refs_.size() < size_t(w.n)) refs_.resize(size_t(w.n), 0);
    LockFile(file_);
    int32_t ref = 0;
    if (EngineOk()) InsertRecord(file_, ref, w.records[size_t(i)].data());
    if (EngineOk()) InsertKey(file_, 1, ref, w.part_keys[size_t(i)]);
    if (EngineOk()) InsertKey(file_, 2, ref, w.desc_keys[size_t(i)]);
    bool ok = Note();
    UnlockFile(file_);
    refs_[size_t(i)] = ref;
    return ok && Note();
  }
  bool Lookup(const Workload& w, int i, uint8_t* record) override {
    int32_t ref = 0;
    LookupKey(file_, 1, ref, w.part_keys[size_t(i)]);
    if (EngineOk()) ReadRecord(file_, ref, record);
    return Note();
  }
  long Walk(uint8_t* record) override {
    RewindIndex(file_, 2);
    int32_t ref = 0;
    std::string key;
    long seen = 0;
    for (KeyAfter(file_, 2, ref, key); EngineOk(); KeyAfter(file_, 2, ref, key), ++seen) {
      ReadRecord(file_, ref, record);
      if (!Note()) return -1;
    }
    if (EngineError() == kIsamNoNext) return seen;
    Note();
    return -1;
  }
  bool Remove(const Workload& w, int i) override {
    LockFile(file_);
    int32_t ref = refs_[size_t(i)];
    if (EngineOk()) RemoveKey(file_, 1, ref, w.part_keys[size_t(i)]);
    if (EngineOk()) RemoveKey(file_, 2, ref, w.desc_keys[size_t(i)]);
    if (EngineOk()) RemoveRecord(file_, ref);
    bool ok = Note();
    UnlockFile(file_);
    return ok && Note();
  }
  bool Close() override {
    if (!file_) return true;
    CloseKeyedFile(file_);
    bool ok = Note();
    FreePageBuffers();  // the next open starts with an empty cache, as a new program would
    return ok;
  }
  bool Open() override {
    if (!Start()) return false;
    OpenKeyedFile(file_, dir_ + "/PARTS");
    return Note();
  }
  std::string Error() const override { return "engine status " + std::to_string(error_); }

 private:
  bool Start() {
    if (PageBufferCount() == 0) EngineStartWithBudget(kCacheBytes);
    return Note();
  }
  // Keeps the status for Error(); true when it is 0.
  bool Note() {
    if (!EngineOk()) error_ = EngineError();
    return EngineOk();
  }

  KeyedFile* file_ = nullptr;
  std::vector<int32_t> refs_;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<Store> MakeEngineStore() {
  return std::make_unique<EngineStore>();
}

}  // namespace stockhand::bench
