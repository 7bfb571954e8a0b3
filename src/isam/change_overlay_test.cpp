// Reads through the overlay's map while a change is open: its held blocks over the file's own
// bytes, and nothing the file's map cannot give (ReadAt then supplies the zeros past the file).
#include "isam/change_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace stockhand {
namespace {

TEST(ChangeOverlayTest, MapReadsSeeTheHeldBlocksOverTheFile) {
  MemoryFileSystem fs;
  std::vector<uint8_t>& file = fs.Bytes("F");
  file.assign(3 * kOverlayBlock, 0);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / kOverlayBlock + 1);
  std::unique_ptr<FileIo> base;
  ASSERT_EQ(fs.Open("F", &base), 0);
  ChangeOverlay overlay(std::move(base));
  // The change writes 0xC1 across the end of block 1 into block 2, and 0xC5 into block 5 (past
  // the file's end: blocks 3 and 4 are neither held nor in the file).
  const std::vector<uint8_t> over_1_2(200, 0xC1), in_5(16, 0xC5);
  size_t put = 0;
  ASSERT_EQ(overlay.WriteAt(2 * kOverlayBlock - 100, over_1_2.data(), over_1_2.size(), &put), 0);
  ASSERT_EQ(overlay.WriteAt(5 * kOverlayBlock, in_5.data(), in_5.size(), &put), 0);
  ASSERT_EQ(file[2 * kOverlayBlock - 100], 2);  // the file itself is untouched

  struct Case {
    const char* what;
    uint64_t offset;
    size_t n;
    bool mapped;
    std::vector<uint8_t> expected;  // from the map, or from ReadAt when not mapped
  };
  auto bytes = [](std::initializer_list<std::pair<size_t, uint8_t>> runs) {
    std::vector<uint8_t> v;
    for (auto [n, b] : runs) v.insert(v.end(), n, b);
    return v;
  };
  const Case cases[] = {
      {"a block not held", 10, 20, true, bytes({{20, 1}})},
      {"the file, then the change, in block 1", 2 * kOverlayBlock - 110, 20, true,
       bytes({{10, 2}, {10, 0xC1}})},
      {"the change across blocks 1 and 2, then the file", 2 * kOverlayBlock - 10, 120, true,
       bytes({{110, 0xC1}, {10, 3}})},
      {"a block past the file, not held", 3 * kOverlayBlock + 5, 10, false, bytes({{10, 0}})},
      {"the held block past the file", 5 * kOverlayBlock + 4, 12, true, bytes({{12, 0xC5}})},
      {"past the change's end", 5 * kOverlayBlock + 10, 10, false, bytes({{6, 0xC5}})},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got(c.n, 0xEE);
    EXPECT_EQ(overlay.ReadFromMap(c.offset, got.data(), c.n), c.mapped) << c.what;
    if (!c.mapped) {
      size_t n = 0;
      ASSERT_EQ(overlay.ReadAt(c.offset, got.data(), c.n, &n), 0) << c.what;
      got.resize(n);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
  overlay.Clear();  // given up: the file's bytes again, through the file's own map
  std::vector<uint8_t> got(20);
  EXPECT_TRUE(overlay.ReadFromMap(2 * kOverlayBlock - 110, got.data(), got.size()));
  EXPECT_EQ(got, bytes({{20, 2}}));
}

// A change that touches more blocks than a Clear keeps, in an order that comes back and forth
// over the file: each block reads as its writes made it, the commit's walk meets every block
// once and in file order, and the next change (in blocks kept and blocks made afresh) starts
// from the file again.
TEST(ChangeOverlayTest, BlocksTouchedInAnyOrderAreHeldApartAndVisitedInFileOrder) {
  MemoryFileSystem fs;
  const size_t kBlocks = 40;
  std::vector<uint8_t>& file = fs.Bytes("F");
  file.assign(kBlocks * kOverlayBlock, 0);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / kOverlayBlock);
  std::unique_ptr<FileIo> base;
  ASSERT_EQ(fs.Open("F", &base), 0);
  ChangeOverlay overlay(std::move(base), ChangeOverlay::kMaxRuns);
  for (size_t touched : {kBlocks, size_t(3), kBlocks}) {
    std::vector<uint8_t> changed = file;
    for (size_t i = 0; i < touched; ++i) {
      size_t block = (i * 17 + touched) % kBlocks;  // 17 is prime to 40: each block once
      uint64_t at = block * kOverlayBlock + 100 + i;
      const uint8_t mark[4] = {0xEE, uint8_t(i), uint8_t(touched), 0xEE};
      size_t put = 0;
      ASSERT_EQ(overlay.WriteAt(at, mark, sizeof mark, &put), 0);
      std::copy(mark, mark + sizeof mark, changed.begin() + long(at));
    }
    std::vector<uint64_t> visited;
    overlay.ForEachImage([&](const ChangeOverlay::ImageView& v) { visited.push_back(v.offset); });
    EXPECT_EQ(visited.size(), touched);
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end())) << touched << " blocks";
    EXPECT_EQ(std::adjacent_find(visited.begin(), visited.end()), visited.end()) << touched;
    std::vector<uint8_t> read(file.size());
    size_t got = 0;
    ASSERT_EQ(overlay.ReadAt(0, read.data(), read.size(), &got), 0);
    EXPECT_TRUE(read == changed) << touched << " blocks: a block does not read as its writes";
    overlay.Clear();
  }
}

// A write of a change, or a write-through (to the file at once) instead; a write of the change
// `changed` goes in with WriteChanged.
struct Step {
  bool through;
  uint64_t offset;
  size_t n;
  bool changed = false;
};
struct Case {
  const char* what;
  std::vector<Step> steps;
  // Steps made once the change was settled (a commit that failed after it, the change going on).
  std::vector<Step> after_settle = {};
};

// File F, two blocks and 2,000 bytes of bytes that differ from their neighbours, behind an
// overlay of `max_runs` runs a block.
std::unique_ptr<ChangeOverlay> OverlayOverFile(MemoryFileSystem& fs, int max_runs) {
  std::vector<uint8_t>& file = fs.Bytes("F");
  file.resize(2 * kOverlayBlock + 2000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + 3);
  std::unique_ptr<FileIo> base;
  EXPECT_EQ(fs.Open("F", &base), 0);
  return base ? std::make_unique<ChangeOverlay>(std::move(base), max_runs) : nullptr;
}

// Makes the steps of a change, each writing its own byte from `fill` on, and applies them to
// *changed (the file with every write of the change, O1) and, for the change's own writes, to
// *written (by offset); false when one failed.
bool ApplySteps(ChangeOverlay& overlay, const Case& c, uint8_t fill, std::vector<uint8_t>* changed,
                std::vector<bool>* written = nullptr) {
  for (const Step& step : c.steps) {
    std::vector<uint8_t> bytes(step.n, fill++);
    if (changed->size() < step.offset + step.n) changed->resize(step.offset + step.n, 0);
    std::copy(bytes.begin(), bytes.end(), changed->begin() + long(step.offset));
    size_t put = 0;
    int err = step.through   ? overlay.WriteThrough(step.offset, bytes.data(), bytes.size())
              : step.changed ? overlay.WriteChanged(step.offset, bytes.data(), bytes.size())
                             : overlay.WriteAt(step.offset, bytes.data(), bytes.size(), &put);
    EXPECT_EQ(err, 0) << c.what;
    if (err) return false;
    if (written && !step.through) {
      if (written->size() < step.offset + step.n) written->resize(step.offset + step.n, false);
      for (size_t i = 0; i < step.n; ++i) (*written)[step.offset + i] = true;
    }
  }
  return true;
}

// Each held block keeps the file's bytes only over the run its writes reached: whatever the order
// of the writes (one before the run, one past it with a gap, one over it, write-throughs in and
// out of it, a block the file's end cuts, one that grows the file, a second change in reused
// blocks), the block reads as the file with the change's writes applied, and every byte below
// the file's length is either in the run with the file's byte beside it, or outside it and read
// as the file's, and so is the image there where the view says it holds one. Once settled, a
// block where the file grows holds its image from its run (or the file's end) to the block's end,
// zeros past the file where nothing was written, also when the change goes on writing before it.
// The commit's search for the changed bytes relies on nothing else.
TEST(ChangeOverlayTest, TheWrittenRunKeepsTheFilesBytesAndTheRestIsTheFiles) {
  const uint64_t b = kOverlayBlock;
  const Case cases[] = {
      {"one write", {{false, 100, 20}}},
      {"a write before the run", {{false, 500, 20}, {false, 40, 8}}},
      {"a write past the run with a gap", {{false, 40, 8}, {false, 900, 30}}},
      {"a write over the whole run", {{false, 300, 10}, {false, 200, 400}}},
      {"across two blocks, then inside", {{false, b - 50, 100}, {false, b + 10, 4}}},
      {"a write-through inside the run", {{false, 100, 200}, {true, 150, 10}}},
      {"a write-through before, then a write over it", {{false, 600, 4}, {true, 20, 1},
                                                        {false, 10, 30}}},
      {"a write-through outside, the run not over it", {{false, 600, 4}, {true, 20, 1}}},
      {"in the block the file's end cuts", {{false, 2 * b + 1000, 300}, {false, 2 * b + 10, 5}}},
      {"a write-through that grows the file", {{false, 2 * b + 1000, 4},
                                               {true, 2 * b + 2100, 8}}},
      {"a write that grows the file", {{false, 2 * b + 1000, 4}, {false, 2 * b + 2500, 100}}},
      {"a write past the file's end, after a gap", {{false, 3 * b + 100, 10}}},
      {"a write before a settled run", {{false, 2 * b + 1000, 4}, {false, 2 * b + 2500, 100}},
       {{false, 2 * b + 200, 8}}},
      {"a write before a settled run, past the file's end", {{false, 3 * b + 100, 10}},
       {{false, 3 * b + 20, 4}}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    std::unique_ptr<ChangeOverlay> made = OverlayOverFile(fs, 1);
    ASSERT_TRUE(made);
    ChangeOverlay& overlay = *made;
    const std::vector<uint8_t>& file = fs.Bytes("F");
    // Twice: the second change takes the blocks the first gave back.
    for (int change = 0; change < 2; ++change) {
      std::vector<uint8_t> changed = file;  // the file with every write of the change (O1)
      ASSERT_TRUE(ApplySteps(overlay, c, uint8_t(0x80 + change * 0x20), &changed));
      ASSERT_EQ(overlay.Settle(), 0) << c.what;
      if (!c.after_settle.empty()) {
        ASSERT_TRUE(ApplySteps(overlay, Case{c.what, c.after_settle}, uint8_t(0x40), &changed));
        ASSERT_EQ(overlay.Settle(), 0) << c.what;
      }
      int blocks = 0;
      overlay.ForEachImage([&](const ChangeOverlay::ImageView& v) {
        ++blocks;
        ASSERT_LE(v.written_from, v.written_to) << c.what;
        ASSERT_LE(v.written_to, v.file_length) << c.what;
        size_t file_n = v.offset < file.size() ? file.size() - v.offset : 0;
        ASSERT_EQ(v.file_length, std::min<size_t>(v.length, file_n)) << c.what;
        std::vector<uint8_t> read(v.length);
        size_t got = 0;
        ASSERT_EQ(overlay.ReadAt(v.offset, read.data(), read.size(), &got), 0) << c.what;
        ASSERT_EQ(got, v.length) << c.what;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), changed.begin() + long(v.offset)))
            << c.what << ", change " << change << ": the block does not read as the change made it";
        for (size_t i = 0; i < v.file_length; ++i) {
          bool in_run = i >= v.written_from && i < v.written_to;
          bool imaged = i >= v.image_from && i < v.image_to;
          EXPECT_EQ(in_run ? v.file[i] : read[i], file[v.offset + i])
              << c.what << ", change " << change << ", byte " << v.offset + i;
          if (!in_run && imaged) {
            EXPECT_EQ(v.bytes[i], file[v.offset + i]) << c.what << ", byte " << v.offset + i;
          }
        }
        if (v.length > v.file_length) {
          // Settled: the image holds the block from its run on, or from the file's end.
          EXPECT_TRUE(v.image_from <= std::min(v.written_from, v.file_length) &&
                      v.image_to == v.length)
              << c.what << ": not whole";
          for (size_t i = v.file_length; i < v.length; ++i)
            EXPECT_EQ(v.bytes[i], read[i]) << c.what << ", byte " << v.offset + i;
        }
      });
      EXPECT_GT(blocks, 0) << c.what;
      overlay.Clear();
    }
  }
}

// An overlay that keeps several runs in a block (the index file's): the writes of a change leave
// runs apart from each other where they lie apart (a page's head and tail), and the bytes between
// runs are neither copied nor compared. Whatever the writes, every byte a write of the change
// reached lies in a run of its block, with the file's byte beside it; every byte outside the
// runs reads as the file's; the runs of a block are in order, apart from each other and no more
// than the overlay keeps; a block where the file grows is one whole run once settled.
TEST(ChangeOverlayTest, RunsApartStayApartAndEveryWrittenByteIsInOne) {
  const uint64_t b = kOverlayBlock;
  std::vector<Step> many;  // more writes apart than a block keeps runs
  for (int i = 0; i < 2 * ChangeOverlay::kMaxRuns; ++i)
    many.push_back({false, 100 + 300 * uint64_t(i), 8});
  const Case cases[] = {
      {"the head and the tail of a page", {{false, 100, 6}, {false, 1500, 400}}},
      {"a write nearer to a run than the gap", {{false, 100, 8}, {false, 140, 8}}},
      {"three apart, then one joining two",
       {{false, 0, 8}, {false, 1000, 8}, {false, 2000, 8}, {false, 1010, 990}}},
      {"four apart, then one joining the middle two",
       {{false, 0, 8}, {false, 1000, 8}, {false, 2000, 8}, {false, 3000, 8}, {false, 1010, 990}}},
      {"a write over several runs",
       {{false, 100, 8}, {false, 600, 8}, {false, 1100, 8}, {false, 50, 2000}}},
      {"a write before the runs, then inside one",
       {{false, 900, 100}, {false, 10, 4}, {false, 950, 2}}},
      {"more writes apart than runs", many},
      {"a write-through between runs", {{false, 100, 8}, {false, 1000, 8}, {true, 500, 8}}},
      {"across two blocks", {{false, b - 10, 20}, {false, b + 1000, 8}, {false, 200, 8}}},
      {"in the block the file's end cuts", {{false, 2 * b + 100, 8}, {false, 2 * b + 1500, 8}}},
      {"runs in a block that grows the file",
       {{false, 2 * b + 100, 8}, {false, 2 * b + 1000, 8}, {false, 2 * b + 2500, 100}}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    std::unique_ptr<ChangeOverlay> made = OverlayOverFile(fs, ChangeOverlay::kMaxRuns);
    ASSERT_TRUE(made);
    ChangeOverlay& overlay = *made;
    const std::vector<uint8_t>& file = fs.Bytes("F");
    for (int change = 0; change < 2; ++change) {
      std::vector<uint8_t> changed = file;
      std::vector<bool> written(3 * b, false);  // reached by a write of the change
      ASSERT_TRUE(ApplySteps(overlay, c, uint8_t(0x80 + change * 0x20), &changed, &written));
      ASSERT_EQ(overlay.Settle(), 0) << c.what;
      std::map<uint64_t, std::vector<ChangeOverlay::ImageView>> blocks;
      overlay.ForEachImage(
          [&](const ChangeOverlay::ImageView& v) { blocks[v.offset].push_back(v); });
      EXPECT_FALSE(blocks.empty()) << c.what;
      for (const auto& [at, views] : blocks) {
        const ChangeOverlay::ImageView& v = views.front();
        std::vector<uint8_t> read(v.length);
        size_t got = 0;
        ASSERT_EQ(overlay.ReadAt(at, read.data(), read.size(), &got), 0) << c.what;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), changed.begin() + long(at)))
            << c.what << ", change " << change << ": the block does not read as the change made it";
        // Reads that start past a run, inside one and between two see the same.
        for (const ChangeOverlay::ImageView& run : views)
          for (size_t from : {run.written_to, run.written_from + 1, run.written_to + 1}) {
            if (from >= v.length) continue;
            std::vector<uint8_t> part(v.length - from);
            ASSERT_EQ(overlay.ReadAt(at + from, part.data(), part.size(), &got), 0) << c.what;
            EXPECT_TRUE(std::equal(part.begin(), part.end(), read.begin() + long(from)))
                << c.what << ": a read from byte " << at + from;
          }
        EXPECT_LE(views.size(), size_t(ChangeOverlay::kMaxRuns)) << c.what;
        if (v.length > v.file_length) {
          EXPECT_EQ(views.size(), 1u) << c.what << ": not one run";
        }
        std::vector<bool> in_run(v.length, false);
        for (size_t r = 0; r < views.size(); ++r) {
          const ChangeOverlay::ImageView& run = views[r];
          ASSERT_LE(run.written_from, run.written_to) << c.what;
          ASSERT_LE(run.written_to, run.file_length) << c.what;
          if (r > 0) {
            EXPECT_LT(views[r - 1].written_to, run.written_from) << c.what << ": runs met";
          }
          for (size_t i = run.written_from; i < run.written_to; ++i) {
            in_run[i] = true;
            EXPECT_EQ(run.file[i], file[at + i]) << c.what << ", byte " << at + i;
          }
          for (size_t i = run.image_from; i < std::min(run.image_to, run.file_length); ++i)
            if (!in_run[i] && (i < run.written_from || i >= run.written_to)) {
              EXPECT_EQ(run.bytes[i], file[at + i]) << c.what << ", byte " << at + i;
            }
        }
        for (size_t i = 0; i < v.file_length; ++i) {
          if (written[at + i]) {
            EXPECT_TRUE(in_run[i]) << c.what << ": byte " << at + i << " lost";
          }
          if (!in_run[i]) {
            EXPECT_EQ(read[i], file[at + i]) << c.what << ", byte " << at + i;
          }
        }
      }
      overlay.Clear();
    }
  }
}

// A run that a WriteChanged made keeps no copy of the file's bytes and is marked so (O6), for
// the commit to take it whole. It stays marked when short writes near it join it (a page's tail
// and the next page's head) and through write-throughs; a join that brings in more bytes not
// written so (a longer write, a wide gap closed for a run too many or by Settle where the file
// grows) takes the file's bytes under it, for the commit to compare it again. Whatever the
// writes, the block reads as the change made it, every written byte is in a run, and every run
// not marked holds the file's bytes beside its image.
TEST(ChangeOverlayTest, ChangedRunsKeepNoCopyOfTheFileUntilAJoinBringsInOtherBytes) {
  const uint64_t b = kOverlayBlock;
  const bool kChanged = true;
  struct Marked {
    const char* what;
    int max_runs;
    std::vector<Step> steps;
    std::vector<bool> marks;  // of the views, in file order
  };
  const Marked cases[] = {
      {"a changed write", 6, {{false, 100, 400, kChanged}}, {true}},
      {"a write near it", 6, {{false, 100, 400, kChanged}, {false, 520, 6}}, {true}},
      {"a longer write near it", 6, {{false, 100, 400, kChanged}, {false, 550, 100}}, {false}},
      {"a write over most of it", 6, {{false, 100, 400, kChanged}, {false, 100, 300}}, {false}},
      {"a changed write near a run", 6, {{false, 100, 6}, {false, 150, 400, kChanged}}, {true}},
      {"a changed write inside a run", 6, {{false, 100, 600}, {false, 300, 8, kChanged}}, {false}},
      {"a changed write apart from a run", 6, {{false, 0, 6}, {false, 200, 400, kChanged}},
       {false, true}},
      {"a write-through inside it", 6, {{false, 100, 400, kChanged}, {true, 200, 8}}, {true}},
      {"a run too many joins a run to it", 1, {{false, 0, 8}, {false, 1000, 400, kChanged}},
       {false}},
      {"a run too many joins a changed run to a write", 2,
       {{false, 0, 100, kChanged}, {false, 1000, 100, kChanged}, {false, 3000, 8}},
       {true, false}},
      {"a run too many joins two changed runs", 1,
       {{false, 0, 100, kChanged}, {false, 1000, 100, kChanged}}, {false}},
      {"across two blocks", 6, {{false, b - 100, 200, kChanged}}, {true, true}},
      {"alone where the file grows", 6, {{false, 2 * b + 1500, 1000, kChanged}}, {true}},
      {"settled with a run apart where the file grows", 6,
       {{false, 2 * b + 100, 6}, {false, 2 * b + 1500, 1000, kChanged}}, {false}},
      {"settled with a run just apart where the file grows", 6,
       {{false, 2 * b + 1400, 30}, {false, 2 * b + 1500, 1000, kChanged}}, {true}},
  };
  for (const Marked& c : cases) {
    MemoryFileSystem fs;
    std::unique_ptr<ChangeOverlay> made = OverlayOverFile(fs, c.max_runs);
    ASSERT_TRUE(made);
    ChangeOverlay& overlay = *made;
    std::vector<uint8_t>& file = fs.Bytes("F");
    // Twice: the second change takes the blocks the first gave back, their copies of the file
    // stale (another station has changed every byte since).
    for (int change = 0; change < 2; ++change) {
      if (change > 0) std::for_each(file.begin(), file.end(), [](uint8_t& x) { x ^= 0x5A; });
      std::vector<uint8_t> changed = file;
      std::vector<bool> written(3 * b, false);
      ASSERT_TRUE(ApplySteps(overlay, Case{c.what, c.steps}, uint8_t(0x80 + change * 0x20),
                             &changed, &written));
      ASSERT_EQ(overlay.Settle(), 0) << c.what;
      std::vector<bool> marks;
      std::vector<bool> in_run(3 * b, false);
      overlay.ForEachImage([&](const ChangeOverlay::ImageView& v) {
        marks.push_back(v.changed);
        std::vector<uint8_t> read(v.length);
        size_t got = 0;
        ASSERT_EQ(overlay.ReadAt(v.offset, read.data(), read.size(), &got), 0) << c.what;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), changed.begin() + long(v.offset)))
            << c.what << ", change " << change << ": the block does not read as the change made it";
        for (size_t i = v.written_from; i < v.written_to; ++i) {
          in_run[v.offset + i] = true;
          EXPECT_EQ(v.bytes[i], read[i]) << c.what << ", byte " << v.offset + i;
          if (!v.changed) {
            EXPECT_EQ(v.file[i], file[v.offset + i]) << c.what << ", byte " << v.offset + i;
          }
        }
        for (size_t i = v.file_length; i < v.length; ++i) in_run[v.offset + i] = true;
      });
      EXPECT_EQ(marks, c.marks) << c.what << ", change " << change;
      for (size_t i = 0; i < file.size(); ++i)
        if (written[i]) {
          EXPECT_TRUE(in_run[i]) << c.what << ": byte " << i << " lost";
        }
      overlay.Clear();
    }
  }
}

}  // namespace
}  // namespace stockhand
