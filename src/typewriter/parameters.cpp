#include "typewriter/parameters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/bytes.h"

namespace stockhand {
namespace {

ControlSequence Sequence(uint8_t a, uint8_t b, uint8_t c) {
  return ControlSequence{{CodeField(a), CodeField(b), CodeField(c)}};
}

// Closes the descriptor however the load ends.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path)
      // Non-blocking, so that a FIFO of that name cannot hold up the start-up.
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool IsParametersFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kTypewriterParametersSize;
}

// Reads all 138 bytes; 0 on success, else the error number (EIO for a file that shrank).
int ReadWhole(int fd, uint8_t (&bytes)[kTypewriterParametersSize]) {
  size_t done = 0;
  while (done < sizeof bytes) {
    ssize_t n = pread(fd, bytes + done, sizeof bytes - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string ControlSequence::Bytes() const {
  std::string out;
  for (const CodeField& f : fields)
    if (f) out += static_cast<char>(*f);
  return out;
}

TypewriterParameters DefaultTypewriterParameters() {
  TypewriterParameters p;
  p.sequences = {
      Sequence(0x1B, 0x45, 0x00), Sequence(0x1B, 0x46, 0x00),  // bold
      Sequence(0x1B, 0x57, 0x01), Sequence(0x1B, 0x57, 0x30),  // enlarged
      Sequence(0x1B, 0x47, 0x00), Sequence(0x1B, 0x48, 0x00),  // double strike
      Sequence(0x1B, 0x53, 0x00), Sequence(0x1B, 0x54, 0x00),  // superscript
      Sequence(0x1B, 0x53, 0x01), Sequence(0x1B, 0x54, 0x00),  // subscript
      Sequence(0x1B, 0x4D, 0x00), Sequence(0x1B, 0x50, 0x00),  // elite
      Sequence(0x0F, 0x00, 0x00), Sequence(0x12, 0x00, 0x00),  // condensed
      Sequence(0x1B, 0x2D, 0x01), Sequence(0x1B, 0x2D, 0x00),  // underline
      Sequence(0x1B, 0x04, 0x00), Sequence(0x1B, 0x04, 0x00),  // alternate: on and off alike
      Sequence(0x1B, 0x30, 0x00), Sequence(0x1B, 0x32, 0x00),  // 8 lines per inch
      Sequence(0x1B, 0x40, 0x00),                              // printer reset
      Sequence(0x1B, 0x39, 0x00), Sequence(0x1B, 0x38, 0x00),  // paper-end signal on, off
  };
  return p;
}

TypewriterParameters DecodeTypewriterParameters(const uint8_t (&bytes)[kTypewriterParametersSize]) {
  TypewriterParameters p;
  for (int s = 0; s < kControlSequenceCount; ++s) {
    for (int f = 0; f < 3; ++f) {
      const uint8_t* field = bytes + s * kControlSequenceSize + 2 * f;
      // A one-character string: a damaged length above 1 is held to the capacity.
      std::string text = GetShortString(field, 1);
      p.sequences[s].fields[f] =
          text.empty() ? CodeField() : CodeField(static_cast<uint8_t>(text[0]));
    }
  }
  return p;
}

ParametersSource LoadTypewriterParameters(Shell& shell, TypewriterSetup& setup,
                                          const std::string& path) {
  setup = TypewriterSetup{};
  ReadOnlyFile file(path);
  if (file.fd() < 0 || !IsParametersFile(file.fd())) return ParametersSource::kDefaults;
  uint8_t bytes[kTypewriterParametersSize] = {};
  if (int error = ReadWhole(file.fd(), bytes); error != 0) {
    shell.stop(error, "Runtime error " + std::to_string(error) + ": " +
                          kTypewriterParametersFileName + " could not be read (" +
                          std::strerror(error) + ").");
    return ParametersSource::kReadFailed;
  }
  setup.params = DecodeTypewriterParameters(bytes);
  return ParametersSource::kFile;
}

}  // namespace stockhand
