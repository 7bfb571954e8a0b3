// The companion file N.DIA and the station lock protocol.
//
// Regions on N.DIA: the open lock (0, 1) while a station opens the file or holds the write lock;
// all areas (3, b x (station count + 1)) while it holds the write lock; its own area during a
// read-only call without the write lock. A writer thus excludes every reader and writer; readers
// exclude writers only. Every region granted is on the file's held list until released.
//
// Change areas: at unlock a station ORs the parts it changed into every other station's area;
// at its next lock or read a station that finds its file-changed bit set zeroes its area, drops
// the flagged indexes' pages, rereads the flagged headers and forgets every index position.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/bytes.h"
#include "base/exit_hooks.h"
#include "isam/change_overlay.h"
#include "isam/journal.h"
#include "isam/keyed_file.h"

namespace stockhand {
namespace {

constexpr int kAllAreasAttempts = 20;
constexpr size_t kAreaPiece = 501;
// A companion file to be replayed is read whole. Its marker and areas take at most 666 bytes and
// no station of this system writes images; one larger than this is not a set of images to trust
// (and reading a huge or sparse one would exhaust the memory).
constexpr uint64_t kMaxCompanionBytes = uint64_t{64} << 20;
using ChangeSet = std::array<uint8_t, 16>;  // b is at most 13 bytes

FileIo& Dia(KeyedFile& f) {
  return *f.companion.io;
}

bool LockRegion(KeyedFile& f, int32_t offset, int32_t length) {
  if (!Driver().LockRegion(Dia(f), offset, length)) return false;
  f.station->held.push_back(HeldRegion{&Dia(f), offset, length});
  return true;
}

bool UnlockRegion(KeyedFile& f, int32_t offset, int32_t length) {
  auto& held = f.station->held;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->offset == offset && it->length == length) {
      held.erase(it);
      break;
    }
  }
  return Driver().UnlockRegion(Dia(f), offset, length);
}

int32_t OwnAreaOffset(const KeyedFile& f) {
  return 3 + Driver().StationNumber() * f.station->area_size;
}

bool TakeOpenAndAllAreas(KeyedFile& f) {
  if (!LockRegion(f, 0, 1)) return false;
  for (int attempt = 0; attempt < kAllAreasAttempts; ++attempt)
    if (LockRegion(f, 3, f.station->all_areas_length)) return true;
  (void)UnlockRegion(f, 0, 1);
  return false;
}

bool ReleaseOpenAndAllAreas(KeyedFile& f) {
  bool all = UnlockRegion(f, 3, f.station->all_areas_length);
  bool open = UnlockRegion(f, 0, 1);
  return all && open;
}

// Reads up to n bytes at offset; bytes past the end of the file read as 0.
[[nodiscard]] Code ReadUpTo(FileIo& io, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  std::memset(buf, 0, n);
  int err = io.ReadAt(offset, buf, n, got);
  return err ? CodeForErrno(err, kDosRead) : 0;
}

ChangeSet AllParts(const KeyedFile& f) {
  ChangeSet set{};
  for (int bit = 0; bit <= f.key_count + 1; ++bit) set[bit / 8] |= uint8_t(1 << (bit % 8));
  return set;
}

bool Bit(const uint8_t* area, int bit) {
  return (area[bit / 8] >> (bit % 8)) & 1;
}

// Calls act(overlay) for the overlays of the data file and (when there is one) the index.
template <typename Act>
void ForEachOverlay(KeyedFile& f, Act act) {
  act(static_cast<ChangeOverlay&>(*f.data.io));
  if (f.index.io) act(static_cast<ChangeOverlay&>(*f.index.io));
}

// Takes in the parts flagged in `area`: drops their pages, rereads their headers. Another
// station changed the files, so their sizes are asked of them again (change_overlay.h, O5).
[[nodiscard]] Code TakeInChanges(KeyedFile& f, const uint8_t* area) {
  ForEachOverlay(f, [](ChangeOverlay& o) { o.ForgetFileSize(); });
  for (int part = 0; part <= f.key_count; ++part) {
    if (!Bit(area, part)) continue;
    if (part > 0) Engine().cache.DropFile(&f, part);
    Code c = ReadPartHeader(f, part);
    if (c) {
      f.station->refresh_all = true;
      return c;
    }
  }
  for (int part = 0; part <= f.key_count; ++part) {
    f.parts[part].position_valid = false;
    if (part > 0) f.row_count = std::max(f.row_count, f.parts[part].slots_used);
  }
  return 0;
}

// Writes the marker and every area: this station's zeroed, the others ORed with `changes`.
[[nodiscard]] Code WriteMarkerAndAreas(KeyedFile& f, const ChangeSet& changes) {
  StationBlock& s = *f.station;
  int count = Driver().StationCount(), me = Driver().StationNumber(), b = s.area_size;
  uint8_t marker[2];
  PutU16(marker, kConsistentMarker);
  if (count == 0 && s.areas_present) return WriteExact(Dia(f), 1, marker, 2);
  std::vector<uint8_t> out(2 + static_cast<size_t>(b) * static_cast<size_t>(count + 1));
  size_t got;
  Code c = ReadUpTo(Dia(f), 3, out.data() + 2, out.size() - 2, &got);
  if (c) return c;
  std::memcpy(out.data(), marker, 2);
  for (int k = 1; k <= count; ++k) {
    uint8_t* area = out.data() + 2 + k * b;
    for (int i = 0; i < b; ++i) area[i] = k == me ? 0 : uint8_t(area[i] | changes[i]);
  }
  size_t per_piece = kAreaPiece / static_cast<size_t>(b) * static_cast<size_t>(b);
  for (size_t done = 0; done < out.size();) {
    size_t n = std::min(out.size() - done, per_piece + (done == 0 ? 2 : 0));
    if ((c = WriteExact(Dia(f), 1 + done, out.data() + done, n))) return c;
    done += n;
  }
  // Where N.DIA may have grown, its new length can reach the disk before its bytes: zeros after
  // the first byte would read as an entry no open can replay. Later rewrites put the same
  // marker over itself and need no sync.
  if (!s.areas_present) {
    int err = EngineSync(Dia(f));
    if (err) return CodeForErrno(err, kDosWrite);
  }
  s.areas_present = true;
  s.own_area_clear = true;
  return 0;
}

[[nodiscard]] Code ReplayPage(KeyedFile& f, const std::vector<uint8_t>& dia, size_t* pos) {
  size_t p = *pos;
  if (p + 4 > dia.size()) return kIsamBadReplay;
  int count = GetU16(&dia[p]), key = GetU16(&dia[p + 2]) & 0xFF;
  if (key < 1 || key > f.key_count) return kIsamBadReplay;
  int k = f.parts[key].key_length;
  size_t body = 2 + static_cast<size_t>(count) * static_cast<size_t>(k + 9);
  if (p + 4 + body + 8 > dia.size()) return kIsamBadReplay;
  std::vector<uint8_t> page(body + 4);
  PutU16(page.data(), static_cast<uint16_t>(count));
  std::memcpy(page.data() + 4, &dia[p + 4], body);
  int32_t number = GetI32(&dia[p + 4 + body]);
  PutI32(page.data() + 2, GetI32(&dia[p + 8 + body]));
  if (number < 1 || number > f.row_count) return kIsamBadReplay;
  *pos = p + 12 + body;
  return WriteExact(*f.index.io, PagePosition(f, key, number), page.data(), page.size());
}

[[nodiscard]] Code ReplayHeader(KeyedFile& f, const std::vector<uint8_t>& dia, size_t* pos) {
  size_t p = *pos;
  if (p + 2 + 2 + kIndexHeaderSize + 4 > dia.size()) return kIsamBadReplay;
  int part = GetU16(&dia[p + 2]) & 0xFF;
  if (part > f.key_count) return kIsamBadReplay;
  const uint8_t* image = &dia[p + 4];
  int32_t chain = GetI32(image + kIndexHeaderSize);
  *pos = p + 4 + kIndexHeaderSize + 4;
  Code c = 0;
  if (part == 0) {
    DataHeader h = DecodeDataHeader(image);
    PartDescriptor& d = f.parts[0];
    h.record_length = d.slot_size;  // the image's own is not used
    if (!PlausibleDataHeader(h)) return kIsamBadReplay;
    d.first_free = h.first_free, d.free_count = h.free_count, d.slots_used = h.slots_used;
    d.free_chain.Forget();
    if (chain != -2 && h.first_free > 0) {
      uint8_t link[4];
      PutI32(link, chain);
      c = WriteExact(*f.data.io, uint64_t(h.first_free) * uint64_t(d.slot_size), link, 4);
    }
    return c ? c : WriteDataHeader(f, 1);
  }
  IndexHeader h = DecodeIndexHeader(image);
  PartDescriptor& d = f.parts[part];
  if (h.page_size != d.slot_size || !PlausibleIndexHeader(h)) return kIsamBadReplay;
  d.first_free = h.first_free, d.free_count = h.free_count, d.slots_used = h.pages_used;
  d.free_chain.Forget();
  d.root = h.root, d.entry_count = h.entry_count, d.duplicates = h.duplicates != 0;
  if (chain != -2 && h.first_free > 0) {
    uint8_t link[4];
    PutI32(link, chain);
    c = WriteExact(*f.index.io, PagePosition(f, part, h.first_free), link, 4);
  }
  return c ? c : WriteIndexHeader(f, part);
}

// Replays the page and header images left in N.DIA, then cuts it back to its first byte.
[[nodiscard]] Code RepairFileSet(KeyedFile& f) {
  Engine().cache.DropFile(&f, 0);
  uint64_t size = 0;
  int err = Dia(f).Size(&size);
  if (err) return CodeForErrno(err, kDosSeek);
  if (size > kMaxCompanionBytes) return kIsamBadReplay;
  std::vector<uint8_t> dia(size);
  Code c = size ? ReadExact(Dia(f), 0, dia.data(), dia.size()) : 0;
  for (size_t pos = 1; c == 0 && pos + 2 <= dia.size();) {
    uint16_t word = GetU16(&dia[pos]);
    if (word == kConsistentMarker) break;
    if (word >= 1 && word <= 62)
      c = ReplayPage(f, dia, &pos);
    else if (word == 1000)
      c = ReplayHeader(f, dia, &pos);
    else
      c = kIsamBadReplay;
  }
  if (c) return c;
  err = Dia(f).Truncate(1);
  if (err) return CodeForErrno(err, kDosWrite);
  f.station->areas_present = false;
  return 0;
}

// Takes in everything and publishes every part to every station; then a journal that was
// finished is forgotten (only now can no station miss the change).
[[nodiscard]] Code PublishAll(KeyedFile& f) {
  ChangeSet all = AllParts(f);
  Code c = TakeInChanges(f, all.data());
  if (c == 0) c = WriteMarkerAndAreas(f, all);
  if (c == 0) c = MarkJournalPublished(f);
  return c;
}

// Marker missing: repair under the write lock (the replayed images are one whole change), take
// in everything, publish every part.
[[nodiscard]] Code RepairAndPublish(KeyedFile& f) {
  Code c = RepairFileSet(f);
  bool committed = false;
  if (c == 0) c = CommitChange(f, &committed);
  if (c && !committed) (void)GiveUpChange(f);
  return c ? c : PublishAll(f);
}

// Another station stopped in the middle of a commit (its record is in the log past the mark):
// finish it under the write lock, then everyone rereads everything.
[[nodiscard]] Code FinishOtherCommit(KeyedFile& f) {
  Code c = FinishUnfinishedCommit(f);
  return c ? c : PublishAll(f);
}

// The built-in single-station driver grants every region at once and holds nothing: a read takes
// and gives back its own area for nothing, with nothing to note on the held list (whose entries
// serve only to be released). Any other driver, even one of no stations, is asked each time.
bool RegionsAreFree() {
  return Engine().driver == nullptr;
}

bool LockOwnArea(KeyedFile& f, int32_t own) {
  return RegionsAreFree() || LockRegion(f, own, f.station->area_size);
}

bool UnlockOwnArea(KeyedFile& f, int32_t own) {
  return RegionsAreFree() || UnlockRegion(f, own, f.station->area_size);
}

// Every read call and every lock comes here, so the driver is asked once; the marker and the own
// area come in one copy, the only one when they are whole and nothing is flagged.
[[nodiscard]] Code Refresh(KeyedFile& f, bool write_held, int32_t own) {
  StationBlock& s = *f.station;
  int b = s.area_size;
  bool alone = Driver().StationCount() == 0;
  uint8_t buf[3 + 51 * 13];
  size_t got = static_cast<size_t>(own + b);
  // Through the file's shared map when it has one and the file holds every byte asked for (no
  // file call), else read: bytes past the end read as 0, so a file cut short shows no marker.
  bool viewed = Dia(f).ReadFromMap(0, buf, got);
  Code c = viewed ? 0 : ReadUpTo(Dia(f), 0, buf, got, &got);
  if (c) return c;
  bool marker = got >= 3 && GetU16(buf + 1) == kConsistentMarker;
  // With other stations, one may have died in the middle of a commit.
  bool unfinished = marker && !alone && JournalUnfinished(f);
  if (marker && !unfinished) {
    // Only a read tells that the areas are really in the file.
    if (!viewed && alone && got >= static_cast<size_t>(own + b)) s.areas_present = true;
    uint8_t* area = buf + own;
    static const uint8_t kZero[16] = {};
    s.own_area_clear = std::memcmp(area, kZero, static_cast<size_t>(b)) == 0;
    if (s.refresh_all) {
      std::memset(area, 0xFF, static_cast<size_t>(b));
      s.refresh_all = false;
    }
    if (!Bit(area, f.key_count + 1)) return 0;
    if ((c = WriteExact(Dia(f), static_cast<uint64_t>(own), kZero, static_cast<size_t>(b)))) {
      s.refresh_all = true;
      return c;
    }
    s.own_area_clear = true;
    return TakeInChanges(f, area);
  }
  if (!write_held) {
    (void)UnlockOwnArea(f, own);
    if (!TakeOpenAndAllAreas(f)) return kIsamLockRefused;
  }
  c = unfinished ? FinishOtherCommit(f) : RepairAndPublish(f);
  if (!write_held) {
    bool released = ReleaseOpenAndAllAreas(f);
    if (!LockOwnArea(f, own) && c == 0) c = kIsamLockRefused;
    if (!released && c == 0) c = kIsamReleaseFailed;
  }
  return c;
}

}  // namespace

Code BeginRead(KeyedFile& f, Code op_code) {
  if (f.station->write_locked) return 0;
  int32_t own = OwnAreaOffset(f);
  if (!LockOwnArea(f, own)) return op_code;
  Code c = Refresh(f, false, own);
  if (c) {
    (void)UnlockOwnArea(f, own);
    if (c == kIsamFileCall || c == kIsamLockRefused) c = op_code;
  }
  return c;
}

Code EndRead(KeyedFile& f) {
  if (f.station->write_locked || RegionsAreFree()) return 0;
  return UnlockOwnArea(f, OwnAreaOffset(f)) ? 0 : kIsamReadReleaseFailed;
}

Code LockInternal(KeyedFile& f) {
  StationBlock& s = *f.station;
  if (s.write_locked) return 0;
  if (!TakeOpenAndAllAreas(f)) return kIsamLockRefused;
  Code c = Refresh(f, true, OwnAreaOffset(f));
  if (c) {
    (void)ReleaseOpenAndAllAreas(f);
    return c;
  }
  s.write_locked = true;
  // Under the write lock no other station changes the files, and any change of theirs since
  // this station last looked was taken in above (which made the overlays ask the sizes again).
  ForEachOverlay(f, [](ChangeOverlay& o) { o.TrustKnownSize(true); });
  HoldTerminationSignals();  // the stretch ends whole, at UnlockFile, or not at all
  f.change_failed = false;
  for (auto& part : f.parts) part.changed_under_lock = false;
  return 0;
}

// Releases the write lock's regions and ends the stretch's hold on termination signals.
[[nodiscard]] static Code EndWriteLock(KeyedFile& f) {
  ForEachOverlay(f, [](ChangeOverlay& o) { o.TrustKnownSize(false); });
  bool released = ReleaseOpenAndAllAreas(f);
  f.station->write_locked = false;
  ReleaseTerminationSignals();
  return released ? 0 : kIsamReleaseFailed;
}

Code AbandonStretch(KeyedFile& f) {
  if (!f.station || !f.station->write_locked) return 0;
  Code c = GiveUpChange(f);
  Code r = EndWriteLock(f);
  return c ? c : r;
}

Code UnlockInternal(KeyedFile& f) {
  StationBlock& s = *f.station;
  if (!s.write_locked) return 0;
  if (f.structure_broken) {
    Code c = AbandonStretch(f);
    return c ? c : kIsamChangeUndone;
  }
  ChangeSet changes{};
  for (int part = 0; part <= f.key_count; ++part)
    if (f.parts[part].header_dirty || f.parts[part].changed_under_lock)
      changes[part / 8] |= uint8_t(1 << (part % 8));
  if (f.update_begun || s.change_unpublished)
    changes[(f.key_count + 1) / 8] |= uint8_t(1 << ((f.key_count + 1) % 8));
  Code c = WriteOutIndexes(f);
  if (c) return c;
  uint8_t update = 0;
  if (f.parts[0].header_dirty)
    c = WriteDataHeader(f, update);
  else
    c = WriteExact(*f.data.io, 20, &update, 1);
  bool committed = false;
  if (c == 0) c = CommitChange(f, &committed);
  if (c) return c;
  // The byte on disk now says "consistent": should the rest fail and the caller go on changing
  // the file under the lock it still holds, the next change must set the byte again.
  if (f.update_begun) s.change_unpublished = true;
  f.update_begun = false;
  f.change_failed = false;
  // With nothing to tell, the marker and areas on file are already what the write would put
  // there: the lock was taken over a whole marker, and no other station wrote since. A station
  // alone writes only the marker, which no one reads but the next lock: it is the same bytes.
  bool alone = Driver().StationCount() == 0;
  bool nothing_to_tell = (alone || (changes == ChangeSet{} && s.own_area_clear)) && s.areas_present;
  if (!nothing_to_tell && (c = WriteMarkerAndAreas(f, changes))) return c;
  if ((c = MarkJournalPublished(f))) return c;
  s.change_unpublished = false;
  // The change stands whatever the checkpoint meets; a failed one leaves the log as it was, to
  // be checkpointed by the next unlock or the close.
  if (JournalCheckpointDue(f)) (void)CheckpointJournal(f);
  return EndWriteLock(f);
}

Code CommitAtClose(KeyedFile& f) {
  // With several stations the checkpoint is made under the write lock; when another station
  // holds it, that station (or the last to close) checkpoints. Outside a stretch nothing is
  // left to commit but the headers' final state.
  bool locked = f.station && !f.station->write_locked;
  if (locked && !TakeOpenAndAllAreas(f)) return 0;
  Code c = f.key_count > 0 ? WriteOutIndexes(f) : 0;
  if (c == 0 && f.structure_broken) c = kIsamCloseFailed;
  uint8_t update = 1;
  if (c == 0) c = ReadExact(*f.data.io, 20, &update, 1);
  if (c == 0 && (update != 0 || f.parts[0].header_dirty)) c = WriteDataHeader(f, 0);
  bool committed = false;
  if (c == 0) c = CommitChange(f, &committed);
  if (c == 0) c = CheckpointJournal(f);
  if (locked && !ReleaseOpenAndAllAreas(f) && c == 0) c = kIsamReleaseFailed;
  return c;
}

Code ReleaseAllRegions(KeyedFile& f) {
  bool ok = true;
  for (const HeldRegion& r : f.station->held)
    ok = Driver().UnlockRegion(*r.file, r.offset, r.length) && ok;
  f.station->held.clear();
  return ok ? 0 : kIsamReleaseFailed;
}

Code TakeOpenLock(KeyedFile& f) {
  return LockRegion(f, 0, 1) ? 0 : kIsamOpenLockRefused;
}

Code FinishOpenProtocol(KeyedFile& f, bool companion_existed, bool replayed) {
  if (!companion_existed) {
    Code c = WriteMarkerAndAreas(f, AllParts(f));
    if (c) return AsOperation(c, kIsamOpenLockRefused);
    if (replayed && (c = MarkJournalPublished(f))) return AsOperation(c, kIsamOpenLockRefused);
    bool prepared = Driver().PrepareSharedFile(Dia(f)) && Driver().PrepareSharedFile(*f.data.io) &&
                    (f.key_count == 0 || Driver().PrepareSharedFile(*f.index.io));
    if (!prepared) return kIsamPrepareRefused;
    return UnlockRegion(f, 0, 1) ? 0 : kIsamOpenReleaseFailed;
  }
  uint8_t head[3];
  size_t got = 0;
  Code c = ReadUpTo(Dia(f), 0, head, 3, &got);
  if (c) {
    bool released = UnlockRegion(f, 0, 1);
    return released ? kIsamOpenLockRefused : kIsamOpenReleaseFailed;
  }
  bool marker = got >= 3 && GetU16(head + 1) == kConsistentMarker;
  if (marker && !replayed) return UnlockRegion(f, 0, 1) ? 0 : kIsamOpenReleaseFailed;
  if (!LockRegion(f, 3, f.station->all_areas_length)) {
    (void)UnlockRegion(f, 0, 1);
    return kIsamOpenLockRefused;
  }
  c = marker ? PublishAll(f) : RepairAndPublish(f);
  bool released = ReleaseOpenAndAllAreas(f);
  if (c) return c;
  return released ? 0 : kIsamReleaseFailed;
}

}  // namespace stockhand
