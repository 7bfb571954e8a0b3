// A counter for the add/edit and delete tests: the counter fixture's files, screen and shell,
// with the class names and Deleted.dat in its temporary directory.
#pragma once

#include <string>

#include "inventory/data_directory.h"
#include "kit/keys.h"
#include "parts/part_maintenance.h"
#include "sales/counter_fixture.h"

namespace stockhand::testing {

class MaintenanceFixture : public CounterFixture {
 public:
  MaintenanceFixture() : data_(dir_.path()), m_{shell_, store_, misc_, data_, today_} {
    backend_.set_exhausted_policy(ExhaustedPolicy::kAbort);
  }

 protected:
  void End() { Ext(kScanEnd); }
  void Esc() { Key(CharKey(kKeyEsc)); }
  void ClearField() { Key(CharKey(CtrlKey('Y'))); }
  // The part on file under `number`, read straight from PARTS (false when missing).
  bool Find(const std::string& number, PartRecord& part) {
    int32_t ref = 0;
    if (!store_.FindPart(number, ref, false)) return false;
    part = PartAt(ref);
    return true;
  }
  bool OnReorderFile(const std::string& number) {
    int32_t ref = 0;
    return store_.FindReorderEntry(MakeKey(number, kPartNumberKeyWidth), ref, false);
  }
  // The record number under description key `description` (0 when none).
  int32_t ByDescription(const std::string& description) {
    int32_t ref = 0;
    LookupKey(files_.parts, kDescriptionKey, ref, MakeKey(description, kDescriptionKeyWidth));
    return EngineOk() ? ref : 0;
  }

  DataDirectory data_;
  PartMaintenance m_;
};

}  // namespace stockhand::testing
