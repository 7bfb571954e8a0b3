#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "kit/fake_printer.h"
#include "kit/printer.h"
#include "kit/printer_stream.h"
#include "kit/printers.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;

// Every byte value, line ends and the DOS end-of-file byte among them.
std::string AllBytes() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes + "\r\n\x1A\r\n";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls for a condition a child process brings about, for at most five seconds.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class PrinterTargetTest : public ::testing::Test {
 protected:
  PrinterTargetTest() {
    std::string pattern = (fs::temp_directory_path() / "stockhand-printer-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~PrinterTargetTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(PrinterTargetTest, FileIsAppendedToWithEveryByteUnchanged) {
  const std::string path = Path("LPT1.PRN");
  { std::ofstream(path, std::ios::binary) << "earlier\r\n"; }
  auto printer = MakeFilePrinter(path);
  EXPECT_EQ(printer->Status(), kPrinterReady);
  EXPECT_EQ(printer->Write(AllBytes()), 0);
  EXPECT_EQ(printer->Write("next"), 0);
  EXPECT_EQ(ReadFile(path), "earlier\r\n" + AllBytes() + "next");
  // A second target on the same file (the next run of the program) appends too.
  EXPECT_EQ(MakeFilePrinter(path)->Write("!"), 0);
  EXPECT_EQ(ReadFile(path), "earlier\r\n" + AllBytes() + "next!");
}

TEST_F(PrinterTargetTest, FileRemovedWhileOpenIsMadeAgain) {
  const std::string path = Path("LPT1.PRN");
  auto printer = MakeFilePrinter(path);
  ASSERT_EQ(printer->Write("old receipt"), 0);
  fs::remove(path);
  ASSERT_EQ(printer->Write("new receipt"), 0);
  EXPECT_EQ(ReadFile(path), "new receipt");
}

TEST_F(PrinterTargetTest, FileThatCannotBeOpenedFailsAndIsNotReady) {
  auto printer = MakeFilePrinter(Path("no-such-folder/LPT1.PRN"));
  EXPECT_EQ(printer->Write("x"), ENOENT);
  EXPECT_EQ(printer->Status(), kPrinterUnreachable);
}

TEST_F(PrinterTargetTest, FullDiskIsAFailedWrite) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // /dev/full refuses every write with ENOSPC, as a full disk does.
  auto printer = MakeFilePrinter("/dev/full");
  EXPECT_EQ(printer->Write("x"), ENOSPC);
}

TEST_F(PrinterTargetTest, PipeCommandStartsOnceAndGetsEveryByte) {
  const std::string out = Path("spooled");
  const std::string log = Path("starts");
  {
    auto printer = MakePipePrinter("echo started >> '" + log + "'; cat > '" + out + "'");
    EXPECT_EQ(printer->Status(), kPrinterReady);
    EXPECT_EQ(printer->Write(AllBytes()), 0);
    EXPECT_EQ(printer->Write("second"), 0);
    EXPECT_EQ(printer->Status(), kPrinterReady);
  }  // the end of the program closes the pipe: the command finishes
  ASSERT_TRUE(Eventually([&] { return ReadFile(out) == AllBytes() + "second"; }))
      << ReadFile(out).size() << " bytes";
  EXPECT_EQ(ReadFile(log), "started\n");
}

TEST_F(PrinterTargetTest, BrokenPipeFailsTheWriteAndTheNextUseStartsTheCommandAgain) {
  const std::string log = Path("starts");
  // The command reads one line and ends, as a spooler that dies does.
  auto printer = MakePipePrinter("echo started >> '" + log + "'; head -n 1 > /dev/null");
  ASSERT_EQ(printer->Write("line one\n"), 0);
  ASSERT_TRUE(Eventually([&] { return ReadFile(log) == "started\n"; }));
  // Writes into the closed pipe fail instead of ending this process with SIGPIPE.
  int error = 0;
  ASSERT_TRUE(Eventually([&] {
    error = printer->Write("more\n");
    return error != 0;
  }));
  EXPECT_EQ(error, EPIPE);
  EXPECT_EQ(printer->Status(), kPrinterReady);
  ASSERT_TRUE(Eventually([&] { return ReadFile(log) == "started\nstarted\n"; }));
}

TEST_F(PrinterTargetTest, WriteIntoAClosedPipeIsAnErrorNotTheEndOfTheProgram) {
  // The command closes its input but goes on running: the write meets a pipe with no reader,
  // which raises SIGPIPE; this test process must live on and see EPIPE.
  auto printer = MakePipePrinter("exec 0<&-; sleep 1");
  int error = 0;
  ASSERT_TRUE(Eventually([&] {
    error = printer->Write("x");
    return error != 0;
  }));
  EXPECT_EQ(error, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(PrinterTargetTest, PipeThatStopsReadingFailsAfterTheStallLimit) {
  auto printer = MakePipePrinter("sleep 1", 100);
  // More than any pipe holds: the write stalls once the pipe is full.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(printer->Write(std::string(1 << 20, 'x')), ETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(PrinterTargetTest, PipeCommandGetsNoDescriptorOfTheProgram) {
  const std::string marker = Path("PARTS.DIA");
  int fd = ::open(marker.c_str(), O_RDWR | O_CREAT, 0600);  // not close-on-exec
  ASSERT_GE(fd, 0);
  const std::string out = Path("fds");
  {
    auto printer = MakePipePrinter("ls -l /proc/self/fd > '" + out + "'");
    ASSERT_EQ(printer->Write("x"), 0);
  }
  ::close(fd);
  ASSERT_TRUE(Eventually([&] { return ReadFile(out).find("/proc/") != std::string::npos; }));
  EXPECT_EQ(ReadFile(out).find("PARTS.DIA"), std::string::npos) << ReadFile(out);
}

TEST_F(PrinterTargetTest, EmptyPipeCommandIsUnreachable) {
  auto printer = MakePipePrinter("");
  EXPECT_EQ(printer->Status(), kPrinterUnreachable);
  EXPECT_NE(printer->Write("x"), 0);
}

TEST_F(PrinterTargetTest, DeviceWithoutStatusRequestIsReady) {
  auto printer = MakeDevicePrinter("/dev/null");
  EXPECT_EQ(printer->Status(), kPrinterReady);
  EXPECT_EQ(printer->Write(AllBytes()), 0);
}

TEST_F(PrinterTargetTest, MissingDeviceIsUnreachableAndNeverCreated) {
  const std::string path = Path("lp0");
  auto printer = MakeDevicePrinter(path);
  EXPECT_EQ(printer->Status(), kPrinterUnreachable);
  EXPECT_EQ(printer->Write("x"), ENOENT);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PrinterTargetTest, SettingChoosesTheTarget) {
  const std::string fallback = Path("LPT1.PRN");
  struct Case {
    std::string setting, described;
  };
  const Case cases[] = {
      {"", "file " + fallback},
      {"|lp -d counter -o raw", "pipe lp -d counter -o raw"},
      {"|  cat", "pipe cat"},
      {"/dev/usb/lp0", "device /dev/usb/lp0"},  // under /dev/ even while unplugged
      {"/dev/null", "device /dev/null"},
      {Path("receipts.txt"), "file " + Path("receipts.txt")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakePrinterTarget(c.setting, fallback)->Describe(), c.described) << c.setting;
}

TEST(PrinterStatus, RegistersMapToTheServiceStatusByte) {
  struct Case {
    uint8_t reg, parallel, usb;
  };
  const Case cases[] = {
      // Parallel: not busy, no acknowledge pulse, paper, selected, no error.
      {0xD8, 0x90, 0x90},
      {0xDF, 0x90, 0x90},  // the lines that are not wired do not count
      {0xF8, 0xB0, 0xB0},  // out of paper
      {0xC8, 0x80, 0x80},  // off line (not selected)
      {0x58, 0x10, 0x90},  // busy on a parallel port
      {0xD0, 0x98, 0x98},  // error line active
      {0x98, 0xD0, 0x90},  // acknowledge pulse
      {0x18, 0x50, 0x90},  // the normal USB answer
      {0x38, 0x70, 0xB0},
      {0x10, 0x58, 0x98},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParallelPortStatus(c.reg), c.parallel) << int(c.reg);
    EXPECT_EQ(UsbPrinterStatus(c.reg), c.usb) << int(c.reg);
  }
}

TEST(PrinterStream, RefusedWriteSkipsEverythingUntilTheStatusIsTaken) {
  FakePrinter printer;
  PrinterStream stream(&printer);
  printer.RefuseWrite(2);
  stream.Write("ab");
  stream.Write("cd");  // refused
  stream.Write("ef");  // skipped: never reaches the printer
  stream.WriteLine("gh");
  EXPECT_EQ(printer.bytes(), "ab");
  EXPECT_EQ(printer.writes(), 2);
  EXPECT_EQ(stream.error_status(), EIO);
  EXPECT_EQ(stream.TakeErrorStatus(), EIO);
  EXPECT_EQ(stream.TakeErrorStatus(), 0);
  stream.WriteLine("ij");
  EXPECT_EQ(printer.bytes(), "abij\r\n");
  EXPECT_EQ(stream.failures(), 1);
}

TEST(PrinterStream, NoTargetFailsEveryWrite) {
  PrinterStream stream;
  stream.Write("x");
  EXPECT_EQ(stream.TakeErrorStatus(), ENXIO);
}

TEST(FakePrinter, ScriptedStatusThenSteadyStatus) {
  FakePrinter printer;
  printer.ScriptStatus({0x10, 0xD0});
  printer.SetStatus(0x08);
  EXPECT_EQ(printer.Status(), 0x10);
  EXPECT_EQ(printer.Status(), 0xD0);
  EXPECT_EQ(printer.Status(), 0x08);
  EXPECT_EQ(printer.status_reads(), 3);
  printer.SetRefusing(true);
  EXPECT_EQ(printer.Write("x"), EIO);
  EXPECT_EQ(printer.refusals(), 1);
}

TEST(Printers, PortsFromSettingsAndTheStreamOnLpt1) {
  const std::map<std::string, std::string> settings = {{kLpt1Setting, "|cat > /dev/null"}};
  Printers printers;
  EXPECT_FALSE(printers.configured());
  printers.OpenFromSettings("data/LPT1.PRN", "data/LPT2.PRN", [&](const char* name) {
    auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
  });
  ASSERT_TRUE(printers.configured());
  EXPECT_EQ(printers.port(kLpt1)->Describe(), "pipe cat > /dev/null");
  EXPECT_EQ(printers.port(kLpt2)->Describe(), "file data/LPT2.PRN");
  EXPECT_EQ(printers.stream().target(), printers.port(kLpt1));

  auto fake = std::make_unique<FakePrinter>();
  FakePrinter* seen = fake.get();
  printers.SetPort(kLpt1, std::move(fake));
  printers.stream().WriteLine("x");
  EXPECT_EQ(seen->bytes(), "x\r\n");
}

}  // namespace
}  // namespace stockhand
