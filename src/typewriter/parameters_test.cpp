/*
 * Feeds byte images of the parameter file to the decoder and to the start-up load, and compares
 * the resulting codes, margins and tab stops. Tables written as hex go through FileBytes to become
 * a file image, which is either decoded straight from an array or written to a test directory and
 * loaded through the shell. The fixture spoils the margins and a tab stop before its own Load, so
 * a value left untouched shows up. The load tests also check that the shell's stop was not called,
 * since falling back to the defaults is no error.
 */
#include "typewriter/parameters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"
#include "typewriter/test_printers.h"

namespace stockhand {
namespace {

// The file's bytes as a table gives them: each sequence of three fields, each field its
// length byte and its character.
std::string FileBytes(const std::vector<std::string>& sequences) {
  // Puts a length byte of 01 before each character, so a three-byte sequence becomes six bytes and
  // 23 of them make the 138 of a whole file.
  std::string out;
  for (const std::string& seq : sequences)
    for (char b : seq) out += std::string("\x01", 1) + b;
  return out;
}

// Position in this table is the sequence's index in the file: F1 on is 0, F1 off is 1, and the
// printer reset is 20. The 00h bytes count as characters, so a sequence such as 0F 00 00 is three
// bytes long.
const std::vector<std::string> kDefaultSequences = {
    Hex("1B 45 00"), Hex("1B 46 00"), Hex("1B 57 01"), Hex("1B 57 30"), Hex("1B 47 00"),
    Hex("1B 48 00"), Hex("1B 53 00"), Hex("1B 54 00"), Hex("1B 53 01"), Hex("1B 54 00"),
    Hex("1B 4D 00"), Hex("1B 50 00"), Hex("0F 00 00"), Hex("12 00 00"), Hex("1B 2D 01"),
    Hex("1B 2D 00"), Hex("1B 04 00"), Hex("1B 04 00"), Hex("1B 30 00"), Hex("1B 32 00"),
    Hex("1B 40 00"), Hex("1B 39 00"), Hex("1B 38 00"),
};

class ParametersTest : public ShellFixture, public ::testing::Test {
 protected:
  std::string Path() const { return dir_.Path(kTypewriterParametersFileName); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a load can look at its size.
  void WriteFile(const std::string& bytes) { std::ofstream(Path(), std::ios::binary) << bytes; }
  ParametersSource Load() {
    setup_.left_margin = 33;  // the load puts the margins and tab stops back
    setup_.line_length = 5;
    setup_.tab_stops[3] = true;
    return LoadTypewriterParameters(shell_, setup_, Path());
  }
  void ExpectStartMargins() {
    EXPECT_EQ(setup_.left_margin, 1);
    EXPECT_EQ(setup_.line_length, 79);
    for (int k = 0; k < kTabStopCount; ++k) EXPECT_EQ(setup_.tab_stops[k], k == 78) << k;
  }

  TestDir dir_;
  TypewriterSetup setup_;
};

TEST_F(ParametersTest, DefaultsAreTheBytesOfTheTableStoredWithLengthOne) {
  const std::string bytes = FileBytes(kDefaultSequences);
  ASSERT_EQ(bytes.size(), 138u);
  EXPECT_EQ(bytes.substr(0, 6), Hex("01 1B 01 45 01 00"));  // bold on as stored
  // The decoder takes a reference to an array of exactly 138 bytes, so the size assertion above
  // must hold before this copy; a longer string would run past the array.
  uint8_t raw[kTypewriterParametersSize];
  std::copy(bytes.begin(), bytes.end(), raw);
  EXPECT_EQ(DecodeTypewriterParameters(raw), DefaultTypewriterParameters());
  for (int s = 0; s < kControlSequenceCount; ++s)
    EXPECT_EQ(DefaultTypewriterParameters().sequences[s].Bytes(), kDefaultSequences[s]) << s;
}

TEST_F(ParametersTest, AFileOfExactly138BytesIsReadFieldByField) {
  // The filler 1B 21 08 matches none of the defaults, so falling back to them could not pass for a
  // read.
  std::vector<std::string> sequences(23, Hex("1B 21 08"));
  sequences[kPrinterResetSequence] = Hex("1B 40 7F");
  std::string bytes = FileBytes(sequences);
  // Offset 14 is sequence 2 (F2 on), field 1, length byte. Clearing it hides the 21h behind it, so
  // On(2) gives 1B 08 with no gap.
  bytes[2 * 6 + 2] = 0;  // enlarged on: its middle field empty
  WriteFile(bytes);
  EXPECT_EQ(Load(), ParametersSource::kFile);
  EXPECT_EQ(setup_.params.sequences[kPrinterResetSequence].Bytes(), Hex("1B 40 7F"));
  EXPECT_EQ(setup_.params.On(2).Bytes(), Hex("1B 08"));
  EXPECT_FALSE(setup_.params.On(2).fields[1].has_value());
  // Off(10) is sequence 19, the last of the attribute codes and the neighbour of the reset at 20,
  // so an index off by one would show here.
  EXPECT_EQ(setup_.params.Off(10).Bytes(), Hex("1B 21 08"));
  ExpectStartMargins();
  EXPECT_EQ(stops_, 0);
}

TEST_F(ParametersTest, MissingWrongSizedOrStrangeFilesGiveTheDefaults) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& p) { std::ofstream(p, std::ios::binary); }},
      {"137 bytes",
       [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(137, 'x'); }},
      {"139 bytes",
       [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(139, 'x'); }},
      {"a directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }},
      {"a FIFO with no writer", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
      {"not readable",
       [](const std::string& p) {
         // The size is right, so only the missing read permission can lead to the defaults.
         std::ofstream(p, std::ios::binary) << std::string(138, '\x01');
         chmod(p.c_str(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const std::string path = dir.Path(kTypewriterParametersFileName);
    c.make(path);
    // Root may read the file whatever its mode, and the load would then succeed, so the case is
    // skipped.
    if (std::string(c.name) == "not readable" && access(path.c_str(), R_OK) == 0) continue;  // root
    // setup_ is shared by all the cases; emptying bold on makes each load prove that it puts the
    // defaults back.
    setup_.params.sequences[0] = ControlSequence{};
    EXPECT_EQ(LoadTypewriterParameters(shell_, setup_, path), ParametersSource::kDefaults);
    EXPECT_EQ(setup_.params, DefaultTypewriterParameters());
    ExpectStartMargins();
    EXPECT_EQ(stops_, 0);
  }
}

TEST_F(ParametersTest, DamagedLengthBytesGiveAtMostOneBytePerField) {
  // Length 0 hides the character; any other length, however large, gives exactly it.
  std::string bytes(138, '\0');
  // Six lengths over three fields a sequence: even sequences get 0, 1, 2 and odd ones 7F, FF, 80.
  // Sequence 0 therefore yields "12", its first field being empty.
  const uint8_t lengths[] = {0, 1, 2, 0x7F, 0xFF, 0x80};
  for (int f = 0; f < 69; ++f) {
    bytes[2 * f] = static_cast<char>(lengths[f % 6]);
    bytes[2 * f + 1] = static_cast<char>(0x30 + f % 10);
  }
  WriteFile(bytes);
  ASSERT_EQ(Load(), ParametersSource::kFile);
  for (int f = 0; f < 69; ++f) {
    const CodeField& field = setup_.params.sequences[f / 3].fields[f % 3];
    if (lengths[f % 6] == 0) {
      EXPECT_FALSE(field.has_value()) << f;
    } else {
      EXPECT_EQ(field, CodeField(static_cast<uint8_t>(0x30 + f % 10))) << f;
    }
  }
}

TEST_F(ParametersTest, RandomFilesNeverYieldMoreThanThreeBytesASequence) {
  // The fixed seed gives the same bytes on every run, so a reported round can be repeated.
  std::mt19937 random(13);
  for (int round = 0; round < 200; ++round) {
    uint8_t raw[kTypewriterParametersSize];
    for (uint8_t& b : raw) b = static_cast<uint8_t>(random());
    const TypewriterParameters p = DecodeTypewriterParameters(raw);
    for (int s = 0; s < kControlSequenceCount; ++s) {
      // Built from the raw offsets, independently of the decoder: sequence s, field f has its
      // length at s * 6 + 2 * f and its character one byte later.
      std::string expected;
      for (int f = 0; f < 3; ++f)
        if (raw[s * 6 + 2 * f] != 0) expected += static_cast<char>(raw[s * 6 + 2 * f + 1]);
      ASSERT_EQ(p.sequences[s].Bytes(), expected) << "round " << round << " sequence " << s;
    }
  }
}

}  // namespace
}  // namespace stockhand
