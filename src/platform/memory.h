// platform/: what the module needs of the system, behind a portable or a Windows backend.
// Movable memory blocks named by 32-bit handles, the process heap, and the
// readability test for memory handed over from outside.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interface/desktop_table.h"
#include "platform/fault.h"

namespace zel {

// A movable, zero-initialised block; 0 when it cannot be had (or size is 0).
MemHandle MemAlloc(std::uint32_t size);
// The block's address, counting one more lock; null for a handle that names
// no live block (never allocated, freed, garbage).
void* MemLock(MemHandle block);
// Counts one lock less; false when the block was not locked or is not live.
bool MemUnlock(MemHandle block);
// The block's size in bytes; 0 for a handle that names no live block.
std::uint32_t MemSize(MemHandle block);
// Frees the block, also while it is locked. A dead handle is ignored.
void MemFree(MemHandle block);
// Current lock count of a live block (0 for a dead one); for tests.
std::uint32_t MemLockCount(MemHandle block);
// Number of live blocks in the process; for tests that check nothing leaks.
std::uint32_t MemLiveBlockCount();

// Small working allocations from the process heap (the quantiser's nodes).
void* HeapAllocZeroed(std::size_t size);
void HeapRelease(void* p);

// Scratch buffers of the writers and transforms (rows, line buffers).
// Null on failure; callers turn that into their result code.
void* ScratchAlloc(std::size_t size);
void ScratchFree(void* p);

// Whether size bytes at p may be read. Memory that the module itself owns
// always passes; null never does.
bool IsReadable(const void* p, std::size_t size);

// Owns a lock on a block for one scope.
class BlockLock {
 public:
  explicit BlockLock(MemHandle block) : block_(block), ptr_(MemLock(block)) {}
  ~BlockLock() {
    if (ptr_) MemUnlock(block_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  void* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  MemHandle block_;
  void* ptr_;
};

// Owns a block: frees it at the end of the scope unless released.
class OwnedBlock {
 public:
  OwnedBlock() = default;
  explicit OwnedBlock(MemHandle block) : block_(block) {}
  ~OwnedBlock() { reset(); }
  OwnedBlock(OwnedBlock&& o) noexcept : block_(o.release()) {}
  OwnedBlock& operator=(OwnedBlock&& o) noexcept {
    if (this != &o) {
      reset();
      block_ = o.release();
    }
    return *this;
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  MemHandle get() const { return block_; }
  MemHandle release() {
    MemHandle b = block_;
    block_ = 0;
    return b;
  }
  void reset(MemHandle b = 0) {
    if (block_) MemFree(block_);
    block_ = b;
  }
  explicit operator bool() const { return block_ != 0; }

 private:
  MemHandle block_ = 0;
};

// Owns a scratch buffer.
class ScratchBuffer {
 public:
  explicit ScratchBuffer(std::size_t size) : p_(static_cast<unsigned char*>(ScratchAlloc(size))) {}
  ~ScratchBuffer() { ScratchFree(p_); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  unsigned char* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  unsigned char* p_;
};

}  // namespace zel
