/*
 * Simulates, in memory, a disk that loses power at a chosen change. Open files share an Inode
 * holding the current bytes, the bytes as of the last Sync and the operations since; names are
 * kept the same way, with SyncDirectory as their sync. Changing calls pass through Change, which
 * counts them and at the cut marks the file system dead, so that later reads and changes are
 * refused. Image then draws one state a restart could find: the durable part plus a random share
 * of what was pending.
 */
#include "isam/power_loss_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stockhand {
namespace {

constexpr uint64_t kBlock = 4096;
using Inode = PowerLossFileSystem::Inode;

class PowerLossFile : public FileIo {
 public:
  PowerLossFile(std::shared_ptr<Inode> inode, PowerLossFileSystem& fs)
      : inode_(std::move(inode)), fs_(fs) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fs_.cut()) return EIO;
    const auto& b = inode_->current;
    size_t avail = offset >= b.size() ? 0 : static_cast<size_t>(b.size() - offset);
    *got = std::min(n, avail);
    if (*got) std::memcpy(buf, b.data() + offset, *got);
    return 0;
  }
  // A write that meets the cut is on its way to the disk: it lands or not, block by block.
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    *put = 0;
    if (fs_.cut()) return EIO;
    // The result is tested only after the bytes are in pending; returning here would leave ImageOf
    // nothing of the interrupted write to land.
    bool lives = fs_.Change();
    auto& b = inode_->current;
    if (b.size() < offset + n) b.resize(offset + n, 0);
    const auto* p = static_cast<const uint8_t*>(buf);
    if (n) std::memcpy(b.data() + offset, p, n);
    inode_->pending.push_back(PowerLossFileSystem::Op{false, offset, {p, p + n}});
    if (!lives) return EIO;
    *put = n;
    return 0;
  }
  // A write through a map: inside the file only, and no more durable than a write call's bytes
  // until the next sync. One that meets the cut lands or not as a write does, and is refused.
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override {
    // The offset is compared first, so the subtraction after it cannot wrap around.
    if (fs_.cut() || offset > inode_->current.size() || n > inode_->current.size() - offset)
      return false;
    size_t put = 0;
    return WriteAt(offset, buf, n, &put) == 0;
  }
  int Truncate(uint64_t size) override {
    // Unlike a write, a truncation that meets the cut is not recorded and so cannot land. A Sync
    // that meets it likewise leaves durable and pending as they were.
    if (!fs_.Change()) return EIO;
    inode_->current.resize(size, 0);
    inode_->pending.push_back(PowerLossFileSystem::Op{true, size, {}});
    return 0;
  }
  int Size(uint64_t* size) override {
    if (fs_.cut()) return EIO;
    *size = inode_->current.size();
    return 0;
  }
  int Sync() override {
    if (!fs_.Change()) return EIO;
    inode_->durable = inode_->current;
    inode_->pending.clear();
    return 0;
  }

 private:
  std::shared_ptr<Inode> inode_;
  PowerLossFileSystem& fs_;
};

// The file as a restart finds it (see the header).
std::vector<uint8_t> ImageOf(const Inode& n, std::mt19937& random) {
  // The lengths the file had after the last sync and after each pending operation. With 5000
  // durable bytes, a write of 200 at 6000 and a truncation to 100, they are 5000, 6200 and 100,
  // and one is drawn independently of which blocks land.
  std::vector<uint64_t> sizes{n.durable.size()};
  for (const auto& op : n.pending)
    sizes.push_back(op.truncate ? op.offset : std::max(sizes.back(), op.offset + op.bytes.size()));
  uint64_t size = sizes[random() % sizes.size()];
  std::vector<uint8_t> image = n.durable;
  // Work at the greatest length, so that the copies below stay inside the image whichever size was
  // drawn.
  image.resize(std::max<uint64_t>(*std::max_element(sizes.begin(), sizes.end()), image.size()), 0);
  std::map<uint64_t, std::vector<size_t>> touching;  // block -> ops, in order
  for (size_t i = 0; i < n.pending.size(); ++i) {
    const auto& op = n.pending[i];
    uint64_t from = op.offset;
    uint64_t to = op.truncate ? image.size() : op.offset + op.bytes.size();
    // Blocks start at multiples of kBlock: a write of 200 bytes at 4000 touches blocks 0 and 4096,
    // and either may land without the other.
    for (uint64_t b = from / kBlock * kBlock; b < to; b += kBlock) touching[b].push_back(i);
  }
  for (const auto& [block, ops] : touching) {
    // From none to all of the block's operations land, always the earliest ones, so a later write
    // to a block never shows without those before it.
    size_t landed = random() % (ops.size() + 1);
    uint64_t end = std::min<uint64_t>(block + kBlock, image.size());
    for (size_t j = 0; j < landed; ++j) {
      const auto& op = n.pending[ops[j]];
      if (op.truncate) {
        // Zeroing the cut-off bytes keeps old data from reappearing when a later write makes the
        // file longer again.
        for (uint64_t at = std::max(block, op.offset); at < end; ++at) image[at] = 0;
        continue;
      }
      uint64_t from = std::max(block, op.offset);
      uint64_t to = std::min(end, op.offset + op.bytes.size());
      if (from < to) std::memcpy(image.data() + from, op.bytes.data() + (from - op.offset), to - from);
    }
  }
  image.resize(size);
  return image;
}

}  // namespace

bool PowerLossFileSystem::Change() {
  if (dead_) return false;
  ++changes_;
  // With cut_at_ 3, changes 1 and 2 succeed and the third returns false; 0 means no cut.
  if (cut_at_ > 0 && changes_ >= cut_at_) dead_ = true;
  return !dead_;
}

bool PowerLossFileSystem::Fails(Call kind) {
  if (fail_at_ <= 0 || kind != fail_kind_) return false;
  // Only calls of the chosen kind are counted, and equality makes just one of them fail; the next
  // succeeds again.
  return ++calls_ == fail_at_;
}

int PowerLossFileSystem::Open(const std::string& path, std::unique_ptr<FileIo>* file) {
  if (dead_ || Fails(Call::kOpen)) return EIO;
  auto it = dir_.find(path);
  if (it == dir_.end()) return ENOENT;
  *file = std::make_unique<PowerLossFile>(it->second, *this);
  return 0;
}

int PowerLossFileSystem::Create(const std::string& path, std::unique_ptr<FileIo>* file) {
  if (dead_ || Fails(Call::kCreate)) return EIO;
  auto it = dir_.find(path);
  if (it != dir_.end()) {  // O_TRUNC: the same file, cut to nothing
    std::unique_ptr<FileIo> io = std::make_unique<PowerLossFile>(it->second, *this);
    // The name stays linked to the same inode, so no directory operation is queued, and until a
    // sync the old contents may come back.
    if (io->Truncate(0)) return EIO;
    *file = std::move(io);
    return 0;
  }
  if (!Change()) return EIO;
  auto inode = std::make_shared<Inode>();
  dir_[path] = inode;
  dir_pending_.push_back(DirOp{path, {}, DirOp::kLink, inode});
  *file = std::make_unique<PowerLossFile>(inode, *this);
  return 0;
}

int PowerLossFileSystem::Delete(const std::string& path) {
  if (dead_ || Fails(Call::kDelete)) return EIO;
  if (!dir_.count(path)) return ENOENT;
  if (!Change()) return EIO;
  // Only the name goes: a PowerLossFile still open shares ownership of the inode and keeps
  // working.
  dir_.erase(path);
  dir_pending_.push_back(DirOp{path, {}, DirOp::kUnlink, nullptr});
  return 0;
}

bool PowerLossFileSystem::Exists(const std::string& path) {
  return !dead_ && dir_.count(path) != 0;
}

int PowerLossFileSystem::Stat(const std::string& path) {
  if (dead_) return EIO;
  return dir_.count(path) ? 0 : ENOENT;
}

int PowerLossFileSystem::Rename(const std::string& from, const std::string& to) {
  if (dead_) return EIO;
  auto it = dir_.find(from);
  if (it == dir_.end()) return ENOENT;
  if (!Change()) return EIO;
  dir_[to] = it->second;
  dir_.erase(from);
  dir_pending_.push_back(DirOp{from, to, DirOp::kRename, nullptr});
  return 0;
}

int PowerLossFileSystem::SyncDirectory(const std::string&) {
  if (!Change()) return EIO;
  // Copies names and inode pointers only; bytes of a file not itself synced remain pending.
  durable_dir_ = dir_;
  dir_pending_.clear();
  return 0;
}

void PowerLossFileSystem::Load(MemoryFileSystem& files, const std::vector<std::string>& names) {
  dir_.clear();
  dir_pending_.clear();
  for (const std::string& name : names) {
    if (!files.Exists(name)) continue;
    auto inode = std::make_shared<Inode>();
    inode->current = inode->durable = files.Bytes(name);
    dir_[name] = inode;
  }
  durable_dir_ = dir_;
  dead_ = false;
  cut_at_ = changes_ = 0;
  fail_at_ = 0;
}

void PowerLossFileSystem::Image(std::mt19937& random, MemoryFileSystem* out) const {
  auto dir = durable_dir_;
  // Directory operations land as a prefix in order. With a link of A and its rename to B pending,
  // a restart finds neither name, A alone, or B alone.
  size_t landed = random() % (dir_pending_.size() + 1);
  for (size_t i = 0; i < landed; ++i) {
    const DirOp& op = dir_pending_[i];
    if (op.kind == DirOp::kLink) {
      dir[op.name] = op.inode;
    } else if (op.kind == DirOp::kUnlink) {
      dir.erase(op.name);
    } else if (dir.count(op.name)) {
      dir[op.to] = dir[op.name];
      dir.erase(op.name);
    }
  }
  for (const auto& [name, inode] : dir) out->Bytes(name) = ImageOf(*inode, random);
}

std::vector<std::string> PowerLossFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : dir_) names.push_back(entry.first);
  return names;
}

}  // namespace stockhand
