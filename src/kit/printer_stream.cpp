/*
 * Carries printed text to the target bound to the stream and remembers a failure until someone
 * takes it. The rest supports that path: settings choose the target of each port, and the fake
 * printer records or refuses what it is sent.
 */
#include "kit/printer_stream.h"

#include <cerrno>

#include "kit/fake_printer.h"
#include "kit/printers.h"

namespace stockhand {

void PrinterStream::Write(std::string_view text) {
  if (error_status_ != 0 || text.empty()) return;
  int error = target_ != nullptr ? target_->Write(text) : ENXIO;
  if (error == 0) return;
  error_status_ = static_cast<uint16_t>(error);
  ++failures_;
}

void PrinterStream::WriteLine(std::string_view text) {
  Write(text);
  // If the text failed, the status it set makes this call do nothing, so a broken line counts as
  // one failure, not two.
  Write("\r\n");
}

uint16_t PrinterStream::TakeErrorStatus() {
  uint16_t status = error_status_;
  error_status_ = 0;
  return status;
}

std::string EnvironmentSetting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

void Printers::OpenFromSettings(const std::string& lpt1_file, const std::string& lpt2_file,
                                const SettingReader& setting) {
  SetPort(kLpt1, MakePrinterTarget(setting(kLpt1Setting), lpt1_file));
  SetPort(kLpt2, MakePrinterTarget(setting(kLpt2Setting), lpt2_file));
}

void Printers::SetPort(int port, std::unique_ptr<PrinterTarget> target) {
  ports_[static_cast<size_t>(port)] = std::move(target);
  // The stream holds a plain pointer, so it must follow each change of this port or it would keep
  // using the replaced target.
  if (port == kLpt1) stream_.Bind(ports_[0].get());
}

void FakePrinter::ScriptStatus(std::vector<uint8_t> readings) {
  script_.assign(readings.begin(), readings.end());
}

int FakePrinter::Write(std::string_view bytes) {
  ++writes_;
  // The count has already gone up, so a refused write uses up a number too.
  if (refusing_ || refused_.contains(writes_)) {
    ++refusals_;
    return EIO;
  }
  bytes_.append(bytes);
  pieces_.emplace_back(bytes);
  return 0;
}

uint8_t FakePrinter::Status() {
  ++status_reads_;
  if (script_.empty()) return status_;
  uint8_t reading = script_.front();
  script_.pop_front();
  return reading;
}

}  // namespace stockhand
