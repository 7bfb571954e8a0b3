// A file system for tests that models a power cut: what the disk keeps of the writes since the
// last sync, and directory entries that are not yet durable.
//
// Files are held in memory, in one directory. Every file keeps its durable bytes (as of its last
// Sync) and the writes and truncations made since. SyncDirectory makes the directory's entries
// durable (creations, deletions, renames). At a cut the machine stops: the call that meets the
// cut and every later one fails with EIO. Image() then builds what a restart would find:
//   - the directory as of its last sync, with a random prefix of the later entry changes (a
//     journalling file system commits its metadata in order);
//   - each file's durable bytes with, block by block (4 KiB), a random prefix of the writes since
//     its sync that touched that block: writes land out of order across blocks and are torn at
//     block edges, never inside a block;
//   - a file size from a random point of the file's own history since its sync (the size and the
//     data are not ordered); bytes inside the size that no landed write reached read as zero.
// Create, open and delete can also be made to fail (EIO) at their Nth call, one kind at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "isam/file_io.h"

namespace stockhand {

class PowerLossFileSystem : public FileSystem {
 public:
  enum class Call { kCreate, kOpen, kDelete };

  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override;
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override;
  int Delete(const std::string& path) override;
  bool Exists(const std::string& path) override;
  int Stat(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& path) override;

  // Starts from `files`, every byte and entry durable.
  void Load(MemoryFileSystem& files, const std::vector<std::string>& names);
  // The cut falls on the nth change from now (writes, truncations, syncs, creations, deletions,
  // renames, directory syncs, counted from 1); 0 = never.
  void CutAt(long n) {
    cut_at_ = n;
    changes_ = 0;
  }
  bool cut() const { return dead_; }
  long changes() const { return changes_; }
  // Fails the nth call of `kind` from now (1 = the next); 0 = none.
  void FailCall(Call kind, long n) {
    fail_kind_ = kind;
    fail_at_ = n;
    calls_ = 0;
  }
  bool call_failed() const { return fail_at_ > 0 && calls_ >= fail_at_; }
  // What a restart after the cut (or after a cut now) finds.
  void Image(std::mt19937& random, MemoryFileSystem* out) const;
  // The names in the directory as the running program sees them.
  std::vector<std::string> Names() const;

  // Internal: a change met by a file; false when the machine is off.
  bool Change();

  struct Op {
    bool truncate;
    uint64_t offset;  // the new size for a truncation
    std::vector<uint8_t> bytes;
  };
  struct Inode {
    std::vector<uint8_t> durable;
    std::vector<uint8_t> current;
    std::vector<Op> pending;
  };

 private:
  struct DirOp {
    std::string name, to;  // rename: name -> to; link: name (inode); unlink: name
    enum { kLink, kUnlink, kRename } kind;
    std::shared_ptr<Inode> inode;
  };
  bool Fails(Call kind);

  std::map<std::string, std::shared_ptr<Inode>> dir_, durable_dir_;
  std::vector<DirOp> dir_pending_;
  long cut_at_ = 0, changes_ = 0;
  bool dead_ = false;
  Call fail_kind_ = Call::kCreate;
  long fail_at_ = 0, calls_ = 0;
};

}  // namespace stockhand
