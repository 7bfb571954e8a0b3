// A dialog for tests: scripted answers, everything said recorded (with the engine's error code
// at that moment), and stops that are recorded and return, as a test's stop handler does.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/operator_dialog.h"
#include "isam/status.h"

namespace stockhand::testing {

class ScriptedDialog : public OperatorDialog {
 public:
  std::deque<bool> answers;
  bool grant_lock = true;
  void (*lock)(KeyedFile*) = nullptr;
  std::vector<std::string> said;
  std::vector<int> codes_when_said;

  void PushAnyKey(std::string_view text) override { Record("key: " + std::string(text)); }
  bool AskYesNo(std::string_view text) override {
    Record("ask: " + std::string(text));
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return false;
    }
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowBottomLine(std::string_view text, int line, uint8_t attribute) override {
    Record("line " + std::to_string(line) + "/" + std::to_string(attribute) + ": " +
           std::string(text));
  }
  // Takes the lock through `lock` when set (the engine's LockFile in the file tests).
  bool LockWithRetry(KeyedFile* file) override {
    if (!grant_lock) return false;
    if (lock) lock(file);
    return EngineOk();
  }
  void FatalStop(std::string_view text) override { Record("stop: " + std::string(text)); }
  void IsamErrorStop(int code, int location) override {
    Record("stop: ISAM error " + std::to_string(code) + "  at location " +
           std::to_string(location));
  }
  void EndProgram() override { Record("end"); }

 private:
  void Record(std::string s) {
    said.push_back(std::move(s));
    codes_when_said.push_back(EngineError());
  }
};

}  // namespace stockhand::testing
