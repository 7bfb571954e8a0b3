/*
 * Drives start-up, the menu run and shut-down over a store folder and a console that the test
 * controls, with the keys queued before the call that reads them. Some tests call StartUnits or
 * OpenData alone, to look at what one stage leaves behind; others call RunProgram for the whole
 * path from station claim to shut-down. A fatal stop does not end the process here: it is recorded
 * in stops_ as the exit code, a colon and the message, and the run returns. Slots are called from
 * inside the run, so a test can look at state that is gone by the end.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "app/main_menu.h"
#include "isam/engine.h"
#include "isam/station_driver.h"

namespace stockhand {
namespace {

class StartupTest : public AppFixture, public ::testing::Test {
 protected:
  bool Exists(const char* name) const { return access(dir_.Path(name).c_str(), F_OK) == 0; }
  // Runs the program on a new store through "Search for Parts" to Quit; gives the station
  // number and the engine driver's station count as the search saw them.
  std::pair<int, int> StationSeenBySearch() {
    // Stays at -1, -1 if the search never runs, values that no caller expects.
    std::pair<int, int> seen{-1, -1};
    // The station and the driver have to be read while the menu runs, because shut-down stops the
    // engine and gives the station back.
    ctx_.slots.search_and_sell = [&](AppContext& c) {
      seen = {c.station, CurrentStationDriver().StationCount()};
    };
    h_.Type("yy s q");
    EXPECT_EQ(RunProgram(ctx_), 0);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(stops_.empty()) << stops_.front();
    return seen;
  }
};

TEST_F(StartupTest, UnitLinesAppearInOrderAndSetTheState) {
  // What the terminal showed while the parts-browse keys were registered (inside INVEN_00's
  // start-up) and while the typewriter parameters were loaded (between the two units).
  std::string during_inven00, during_typewriter;
  // Both slots fire inside StartUnits and copy the rows as they stand at that moment; the finished
  // screen could not show that the first unit's line had been there and was cleared.
  ctx_.slots.register_browse_keys = [&](AppContext&) {
    during_inven00 = ShownText(1, 1, 80) + "|" + ShownText(2, 1, 80);
  };
  ctx_.slots.load_typewriter_parameters = [&](AppContext&) {
    during_typewriter = ShownText(2, 1, 80) + "|" + ShownText(3, 1, 80);
  };
  StartUnits(ctx_);
  EXPECT_EQ(during_inven00, PaddedRow("Initializing INVEN_00 ") + "|" + PaddedRow(""))
      << "SCRUNIT's line was cleared by INVEN_00";
  EXPECT_EQ(during_typewriter,
            PaddedRow("INVEN_00 Initialized successfully ") + "|" + PaddedRow(""));
  const char* lines[] = {"Initializing INVEN_00 ", "INVEN_00 Initialized successfully ",
                         "Initializing GEARIN1", "INVEN_01 initialized"};
  for (int row = 1; row <= 4; ++row)
    EXPECT_EQ(ShownText(row, 1, 80), PaddedRow(lines[row - 1]))
        << "shown on the terminal, row " << row;
  EXPECT_EQ(ShownText(5, 1, 80), PaddedRow(""));
  EXPECT_EQ(ctx_.version_text, "1.1");
  EXPECT_TRUE(ctx_.menu_running);
  EXPECT_EQ(ctx_.mode_value, 1);
  // DayNumberFromDate takes the day first, so this is 20 December 2026, the date the fixture
  // starts with.
  EXPECT_EQ(ctx_.today, DayNumberFromDate(20, 12, 2026));
  EXPECT_EQ(ctx_.today_date, date_);
  EXPECT_EQ(ctx_.shell.colours.field, 0x1F) << "colour scheme chosen for a colour display";
  EXPECT_TRUE(h_.console().mono_mapping()) << "switched on again after the scheme";
  EXPECT_FALSE(h_.console().break_checking());
  EXPECT_EQ(h_.console().cursor_shape(), CursorShape::kBlock);
  EXPECT_FALSE(ctx_.password.current.IsSet());
}

TEST_F(StartupTest, PrinterPortsComeFromTheSettingsOrTheDataDirectory) {
  StartUnits(ctx_);
  EXPECT_EQ(ctx_.printers.port(kLpt1)->Describe(), "file " + dir_.Path("LPT1.PRN"));
  EXPECT_EQ(ctx_.printers.port(kLpt2)->Describe(), "file " + dir_.Path("LPT2.PRN"));
  EXPECT_EQ(ctx_.printers.stream().target(), ctx_.printers.port(kLpt1));
  EXPECT_FALSE(Exists("LPT1.PRN")) << "nothing is opened before it is used";

  // A second context on the same folder, with its own settings: LPT1 has none and keeps its
  // default file, while the leading "|" of LPT2 turns the rest into a command to pipe to.
  AppContext other(h_.console(), dir_.path());
  other.read_setting = [](const char* name) {
    return std::string(name) == "STOCKHAND_LPT2" ? "|lp -d counter -o raw" : "";
  };
  StartUnits(other);
  EXPECT_EQ(other.printers.port(kLpt1)->Describe(), "file " + dir_.Path("LPT1.PRN"));
  EXPECT_EQ(other.printers.port(kLpt2)->Describe(), "pipe lp -d counter -o raw");
}

TEST_F(StartupTest, TypewriterCodesComeFromTheDataDirectory) {
  // Builds 69 fields of two bytes, 138 in all: a 1, then the field's own index. Each loaded
  // character thus tells which field it came from.
  std::string bytes;
  for (int field = 0; field < 69; ++field)
    bytes += std::string("\x01", 1) + static_cast<char>(field);
  std::ofstream(dir_.Path("TYPPARMS.DAT"), std::ios::binary) << bytes;
  ctx_.typewriter.left_margin = 20;  // as if left from an earlier run
  StartUnits(ctx_);
  // 0x3C to 0x3E are 60 to 62, so the reset sequence is joined from the characters of those three
  // fields, without their leading 1s.
  EXPECT_EQ(ctx_.typewriter.params.sequences[kPrinterResetSequence].Bytes(), "\x3C\x3D\x3E");
  EXPECT_EQ(ctx_.typewriter.left_margin, 1);

  // One byte too many rejects the whole file: the defaults are used, and the start goes on without
  // a stop.
  std::ofstream(dir_.Path("TYPPARMS.DAT"), std::ios::binary) << bytes << "x";  // 139 bytes
  AppContext again(h_.console(), dir_.path());
  StartUnits(again);
  EXPECT_EQ(again.typewriter.params, DefaultTypewriterParameters());
  EXPECT_TRUE(stops_.empty());
}

TEST_F(StartupTest, TodayIsTakenOnceAndKeptPastMidnight) {
  StartUnits(ctx_);
  // CalendarDate takes the month first, unlike DayNumberFromDate: this is 21 December. The change
  // comes after StartUnits, so a second reading of the clock would show both in the day number and
  // in date_calls_.
  date_ = CalendarDate{12, 21, 2026};  // the clock passes midnight
  h_.Type("\x1b\x1bs");
  for (int pass = 0; pass < 3; ++pass) MainMenu(ctx_);
  EXPECT_EQ(date_calls_, 1);
  EXPECT_EQ(ctx_.today, DayNumberFromDate(20, 12, 2026));
}

TEST_F(StartupTest, EmptyDirectoryCreatesTheFilesAfterTwoYesAnswers) {
  h_.Type("yy");  // create PARTS, create REORDER
  h_.Type(" ");   // CLASS.KVX missing: acknowledged
  h_.Type("q");
  EXPECT_EQ(RunProgram(ctx_), 0);
  EXPECT_TRUE(stops_.empty()) << stops_.front();
  // No keys left over means that each question and notice came up and took its answer.
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  for (const char* name :
       {"PARTS.DAT", "PARTS.IX", "PARTS.DIA", "REORDER.DAT", "REORDER.IX", "REORDER.DIA"})
    EXPECT_TRUE(Exists(name)) << name;
  EXPECT_EQ(ctx_.files.parts, nullptr) << "closed at shut-down";
  EXPECT_EQ(ctx_.files.reorder, nullptr);
  EXPECT_EQ(PageBufferCount(), 0) << "engine stopped";

  // A second run opens them without a question.
  AppContext again(h_.console(), dir_.path());
  // A new context lacks the fixture's stop handler; sharing it puts a stop of this run into stops_
  // too.
  again.shell.stop = ctx_.shell.stop;
  // The store settings file is still missing, so its notice needs a key again, but no "y" is
  // queued because PARTS and REORDER now exist.
  h_.Type(" q");
  EXPECT_EQ(RunProgram(again), 0);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_TRUE(stops_.empty());
}

TEST_F(StartupTest, RefusingToCreateStopsWithTheFilesMessage) {
  h_.Type("n");
  EXPECT_EQ(RunProgram(ctx_), 0);
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0], "0:Inventory Files could not be opened. Program abort.");
  EXPECT_EQ(h_.Text(1, 1, 51), "Inventory Files could not be opened. Program abort.");
  EXPECT_FALSE(Exists("PARTS.DAT"));
  EXPECT_TRUE(ran_.empty()) << "the menu never ran";
}

TEST_F(StartupTest, EngineStartFailureStopsBeforeAnyFileIsOpened) {
  // A cache size of 0 is what makes the engine refuse to start.
  setenv("STOCKHAND_CACHE_MB", "0", 1);
  EXPECT_EQ(RunProgram(ctx_), 0);
  // The environment belongs to the whole process, so it is restored before the ASSERT below, which
  // could leave the test early.
  unsetenv("STOCKHAND_CACHE_MB");
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0], "0:ISAM error 10000  at location 310");
  // The message has 33 characters; the 34th column checks that a blank follows it.
  EXPECT_EQ(h_.Text(1, 1, 34), "ISAM error 10000  at location 310 ");
  EXPECT_FALSE(Exists("PARTS.DAT"));
  EXPECT_EQ(h_.backend().keys_left(), 0u) << "no question was asked";
}

TEST_F(StartupTest, PasswordFromTheDataDirectoryGuardsTheMenu) {
  // Writes a length byte of 4, four letters and six zero bytes, 11 in all. The count is given
  // because the zeros would end an ordinary string early.
  std::ofstream(dir_.Path("WWX99.@@1"), std::ios::binary).write("\x04SHOP\0\0\0\0\0\0", 11);
  h_.Type("yy ");
  ASSERT_TRUE(OpenData(ctx_));
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_TRUE(PasswordMatches(ctx_.password.current, "SHOP"));
  h_.Type("dnope\r");
  MainMenu(ctx_);
  EXPECT_TRUE(ran_.empty());
  // The word is typed in lower case and still matches the stored capitals.
  h_.Type("dshop\r");
  MainMenu(ctx_);
  EXPECT_EQ(ran_, std::vector<std::string>{"delete"});
  // OpenData was called directly, so the test itself must close the files and stop the engine,
  // which RunProgram would otherwise do.
  ShutDown(ctx_);
}

TEST_F(StartupTest, RunsAsAStationOfASharedStoreAndGivesItsNumberBack) {
  // Holds station 1 until the test ends, which leaves 2 as the lowest number for the program.
  Station other;  // another counter already at work on the folder
  std::string refusal;
  ASSERT_TRUE(other.Claim(ctx_.data, {}, &refusal)) << refusal;
  auto [number, stations] = StationSeenBySearch();
  EXPECT_EQ(number, 2) << "the first number free";
  EXPECT_EQ(stations, kMaxStations) << "the lock driver, with every station's area";
  EXPECT_FALSE(ctx_.station_claim.claimed()) << "given back at the end";
  Station after;
  StationSettings two;
  // Asking for exactly number 2 succeeds only if the run has really let go of it.
  two.forced_number = 2;
  EXPECT_TRUE(after.Claim(ctx_.data, two, &refusal)) << refusal;
}

TEST_F(StartupTest, ASecondCopyBesideASingleCounterIsRefusedBeforeAnyFileIsTouched) {
  StationSettings single;
  single.single_counter = true;
  // The first copy is a single counter in both cases; whether the second is one too decides which
  // reason it gives.
  struct Case {
    const char* name;
    bool this_one_single;
    const char* message;
  } cases[] = {
      {"this copy shared", false,
       "Stockhand is running on this data folder as the only counter "
       "(STOCKHAND_SINGLE_COUNTER). This copy will not start beside it."},
      {"this copy single too", true,
       "Another copy of Stockhand is using this data folder. With STOCKHAND_SINGLE_COUNTER set, "
       "only one copy may run on it: this one will not start."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass only: the next pass claims the folder as single counter again, which
    // needs this claim to be gone.
    Station first;
    std::string refusal;
    ASSERT_TRUE(first.Claim(ctx_.data, single, &refusal)) << refusal;
    // Drops the stop of the previous case, so that the size check below counts this run alone.
    stops_.clear();
    AppContext second(h_.console(), dir_.path());
    second.shell.stop = ctx_.shell.stop;
    second.station_settings.single_counter = c.this_one_single;
    second.slots = ctx_.slots;
    EXPECT_EQ(RunProgram(second), 0);
    ASSERT_EQ(stops_.size(), 1u);
    EXPECT_EQ(stops_[0], std::string("0:") + c.message);
    // A screen row holds 80 columns, and both messages are longer, so only their beginning is
    // compared.
    EXPECT_EQ(h_.Text(1, 1, 80), std::string(c.message).substr(0, 80));
    EXPECT_TRUE(ran_.empty());
    // The claim's own lock file is the one entry allowed; a data file created before the refusal
    // would fail here.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(entry.path().filename(), "STATION.LCK") << "nothing else opened or made";
  }
}

TEST_F(StartupTest, ASingleCounterRunsTheSingleStationDriver) {
  ctx_.station_settings.single_counter = true;
  auto [number, stations] = StationSeenBySearch();
  EXPECT_EQ(number, 1) << "its held bill is that of station 1";
  // A count of 0 tells the single-station driver from the lock driver, which reports kMaxStations.
  EXPECT_EQ(stations, 0);
}

TEST_F(StartupTest, AnUnreadableSettingRefusesTheStart) {
  // Stands in for a setting that could not be read: the text is passed on unchanged as the reason
  // for the stop.
  ctx_.station_settings.problem = "STOCKHAND_STATION must be a station number from 1 to 50.";
  EXPECT_EQ(RunProgram(ctx_), 0);
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0], "0:STOCKHAND_STATION must be a station number from 1 to 50.");
  EXPECT_FALSE(Exists("PARTS.DAT"));
}

TEST_F(StartupTest, TheHeldBillFileIsThatOfTheClaimedStation) {
  Station other;  // station 1 is at work elsewhere
  std::string refusal;
  ASSERT_TRUE(other.Claim(ctx_.data, {}, &refusal)) << refusal;
  // Bills exist for both stations, so dropping the wrong one would show as well as dropping none.
  for (int station : {1, 2}) std::ofstream(ctx_.data.HeldBillFile(station)) << "bill";
  h_.Type("yy ");
  h_.Press(ExtendedKey(kScanF8));  // F8: the held bill is dropped, and its file with it
  h_.Type("q");
  EXPECT_EQ(RunProgram(ctx_), 0);
  EXPECT_EQ(ctx_.station, 2);
  EXPECT_FALSE(Exists("HELDBILL.002")) << "this station's own bill file";
  EXPECT_TRUE(Exists("HELDBILL.001")) << "station 1's bill is left alone";
}

}  // namespace
}  // namespace stockhand
