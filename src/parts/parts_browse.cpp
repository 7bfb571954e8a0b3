/*
 * Lets the operator scroll through the parts in key order within a window and pick one, ask for a
 * special order or quit. Browse hands the index browser two callbacks, one that turns a record
 * into a row of text and one that paints the row. It then acts on the command that comes back,
 * going round again until one of them ends the browse. A cache of what each screen row last showed
 * saves repainting unchanged rows, so it has to be emptied before each new run of the browser.
 */
#include "parts/parts_browse.h"

#include "isam/status.h"
#include "kit/keys.h"
#include "kit/strings.h"
#include "shell/framed_window.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr uint8_t kKeysLineColour = 3;
constexpr int kFillerLength = 113;
constexpr int kBrowseStopLocation = 300;

// Extended keys are coded with the scan code in the high byte and zero in the low one, so F1
// (0x3B) becomes 0x3B00 and cannot be confused with a plain character such as 's'.
uint16_t ScanCode(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// Characters from + 1 .. from + width of `text`, padded with blanks.
std::string Slice(std::string_view text, int from, int width) {
  // A start past the end gives only blanks; substr would throw there. For example, "ABCDE" from 3
  // with width 4 gives "DE  ".
  std::string out = from < static_cast<int>(text.size())
                        ? std::string(text.substr(static_cast<size_t>(from), width))
                        : std::string();
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

}  // namespace

void RegisterBrowseKeys(IndexBrowserSetup& setup) {
  setup.SetBrowseKey(kBrowseF1, 1, ScanCode(kScanF1));
  setup.SetBrowseKey(kBrowseF2, 1, ScanCode(kScanF2));
  setup.SetBrowseKey(kBrowsePick, 1, ScanCode(kScanEnd));
  setup.SetBrowseKey(kBrowseSpecial, 1, 's');
  setup.SetBrowseKey(kBrowseSpecial, 1, 'S');
  setup.SetBrowseKey(kBrowseF5, 1, ScanCode(kScanF5));
  setup.SetBrowseKey(kBrowseF8, 1, ScanCode(kScanF8));
  setup.SetBrowseKey(kBrowseF9, 1, ScanCode(kScanF9));
  setup.SetBrowseKey(kBrowseF10, 1, ScanCode(kScanF10));
}

std::string BrowseRowText(const BrowseRow& row, const PartRecord& part) {
  // A locked record has no data to show, so the row is filled with stars. The five-character
  // pattern is repeated until it reaches at least 113, which gives 23 x 5 = 115 characters.
  if (row.ref == kBrowseLockedRef) {
    std::string filler;
    while (static_cast<int>(filler.size()) < kFillerLength) filler += "**   ";
    return filler;
  }
  std::string text(1, ' ');
  text += PadRight(part.PartNumber, 25);
  text += PadRight(part.Description, 35);
  text += PadRight(part.Location, 10);
  text += PadRight(IntToText(part.QuantityAvailable), 10);
  return text;
}

void PartsBrowser::ShowBrowseRow(BrowseRow& row, int index, int first_row, bool highlighted,
                                 int& shift) {
  // Limited before the comparison and through the reference, so the caller's shift stops at the
  // maximum too.
  if (shift > kBrowseMaxShift) shift = kBrowseMaxShift;
  // Rows are counted from 1, the cache from 0.
  CachedRow& cached = cache_[static_cast<size_t>(index - 1)];
  if (cached.ref == row.ref && cached.shift == shift && cached.highlighted == highlighted) return;
  cached = CachedRow{row.ref, shift, highlighted};
  Console& c = shell_.console;
  // The heading scrolls sideways with the rows. It is painted along with row 1, whose cache entry
  // no longer matches once the shift changes.
  if (index == 1) c.WriteAt(4, 2, Slice(kBrowseHeader, shift, kBrowseRowWidth), shell_.colours.heading);
  const uint8_t attr = highlighted ? shell_.colours.editing : shell_.colours.field;
  c.WriteAt(first_row + index - 1, 2, Slice(row.text, shift, kBrowseRowWidth), attr);
}

// Builds the key again from the record and compares it with the entry's key, using the field that
// belongs to the index being browsed.
bool PartsBrowser::StillTheEntry(const PartRecord& part, const std::string& key,
                                 int key_number) const {
  if (key_number == kDescriptionKey) return MakeKey(part.Description, kDescriptionKeyWidth) == key;
  return MakeKey(part.PartNumber, kPartNumberKeyWidth) == key;
}

BrowseResult PartsBrowser::Browse(PartRecord& part, int32_t& ref, std::string_view low,
                                  std::string_view high, std::string& start_key, int key_number) {
  BrowseResult result = BrowseResult::NothingPicked;
  bool special_seen = false;
  Console& c = shell_.console;
  c.WriteAt(25, 1, kBrowseKeysLine, kKeysLineColour);
  OpenFramedWindow(shell_, 1, 2, 80, 24, 15, 0, 1, "BROWSE For Parts Screen");
  setup_.ResetBrowseMoves();
  PartBytes record{};
  BrowseRequest request;
  request.file = parts_;
  request.key_number = key_number;
  request.low_key = std::string(low);
  request.high_key = std::string(high);
  request.first_row = kBrowseFirstScreenRow;
  request.rows = kBrowseScreenRows;
  request.record = record.data();
  request.record_size = record.size();
  // The bytes of a locked row are not decoded; an empty record takes their place.
  request.builder = [](BrowseRow& row, int, const uint8_t* bytes, int32_t) {
    row.text = BrowseRowText(row, row.ref == kBrowseLockedRef ? PartRecord{} : DecodePartRecord(bytes));
  };
  request.display = [this](BrowseRow& row, int, int index, int first, bool lit, int& shift) {
    ShowBrowseRow(row, index, first, lit, shift);
  };
  for (;;) {
    cache_.fill(CachedRow{});
    int command = 0;
    const int status = BrowseIndex(c, setup_, request, ref, start_key, command);
    if (status == 1) {
      // With status 1 no record is taken: a command other than the special order counts as
      // quitting, even a pick.
      if (command != kBrowseSpecial) command = kBrowseQuit;
      special_seen = false;
      result = BrowseResult::NothingPicked;
    } else if (status == 2) {
      // Read before the message waits for a key, so the code reported is the one from the failed
      // browse.
      const int16_t code = EngineError();
      PushAnyKey(shell_, "Disk error, aborting. ");
      IsamErrorStop(shell_, code, kBrowseStopLocation);
      break;  // only where a test's stop returns
    }
    // The select command does not end the browse; picking is done with the End key.
    if (command == kBrowseSelect) continue;
    if (command == kBrowsePick) {
      part = DecodePartRecord(record.data());
      // If the record no longer carries the key it was listed under, it is not handed out and the
      // browse goes on. `part` has been overwritten by then, so its contents count only when the
      // result is Picked.
      if (!StillTheEntry(part, start_key, key_number)) continue;
      result = BrowseResult::Picked;
      break;
    }
    if (command == kBrowseSpecial) {
      result = BrowseResult::SpecialOrderChosen;
      special_seen = true;
      break;
    }
    // Reached by quit and by the registered keys that have no action here; the latter only beep
    // and return to the list.
    Beep(shell_);
    if (command == kBrowseQuit) {
      if (!special_seen) result = BrowseResult::NothingPicked;
      break;
    }
  }
  // Each way out of the loop is a break, so the window is closed and the keys line blanked
  // whatever the result.
  CloseFramedWindow(shell_);
  c.WriteAt(25, 1, std::string(77, ' '), kKeysLineColour);
  return result;
}

}  // namespace stockhand
