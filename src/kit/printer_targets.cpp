// The file and device printer targets, and the choice of a target from a setting.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/printer.h"
#include "kit/printer_io.h"
#include "kit/strings.h"

namespace stockhand {
namespace {

// Appends to a file, created when missing. If the file is removed or renamed away while the
// program runs (a user clearing the printed output), the next write starts a new one.
class FilePrinter : public PrinterTarget {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}

  int Write(std::string_view bytes) override {
    if (!Open()) return errno;
    return WriteAllWithin(fd_.get(), bytes, -1);
  }
  uint8_t Status() override { return Open() ? kPrinterReady : kPrinterUnreachable; }
  std::string Describe() const override { return "file " + path_; }

 private:
  bool Open() {
    struct stat st {};
    if (fd_.open() && fstat(fd_.get(), &st) == 0 && st.st_nlink > 0) return true;
    fd_.Reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    return fd_.open();
  }

  std::string path_;
  Descriptor fd_;
};

// A printer device. Opened without blocking so that a printer off line makes the write stall
// (and fail after the limit) instead of holding the program; closed after any failure so that
// a USB printer plugged in again is found by the next use.
class DevicePrinter : public PrinterTarget {
 public:
  DevicePrinter(std::string path, int stall_ms)
      : path_(std::move(path)),
        stall_ms_(stall_ms),
        usb_(path_.find("/usb/") != std::string::npos) {}

  int Write(std::string_view bytes) override {
    if (!Open()) return errno;
    int error = WriteAllWithin(fd_.get(), bytes, stall_ms_);
    if (error != 0) fd_.Close();
    return error;
  }

  uint8_t Status() override {
    if (!Open()) return kPrinterUnreachable;
    int reg = 0;
    if (ioctl(fd_.get(), LPGETSTATUS, &reg) == 0) {
      uint8_t r = static_cast<uint8_t>(reg);
      return usb_ ? UsbPrinterStatus(r) : ParallelPortStatus(r);
    }
    // A device without the status request (a serial line, a null device) counts as ready.
    if (errno == ENOTTY || errno == EINVAL) return kPrinterReady;
    fd_.Close();
    return kPrinterUnreachable;
  }

  std::string Describe() const override { return "device " + path_; }

 private:
  bool Open() {
    if (!fd_.open()) fd_.Reset(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    return fd_.open();
  }

  std::string path_;
  int stall_ms_;
  bool usb_;
  Descriptor fd_;
};

bool IsDevicePath(const std::string& path) {
  if (path.starts_with("/dev/")) return true;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

std::unique_ptr<PrinterTarget> MakeFilePrinter(std::string path) {
  return std::make_unique<FilePrinter>(std::move(path));
}

std::unique_ptr<PrinterTarget> MakeDevicePrinter(std::string path, int stall_ms) {
  return std::make_unique<DevicePrinter>(std::move(path), stall_ms);
}

std::unique_ptr<PrinterTarget> MakePrinterTarget(std::string_view setting,
                                                 const std::string& default_file) {
  if (setting.empty()) return MakeFilePrinter(default_file);
  if (setting.front() == '|') return MakePipePrinter(std::string(TrimLeft(setting.substr(1))));
  std::string path(setting);
  if (IsDevicePath(path)) return MakeDevicePrinter(std::move(path));
  return MakeFilePrinter(std::move(path));
}

}  // namespace stockhand
