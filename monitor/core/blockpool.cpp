#include "blockpool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_POOL_ASAN 1
#endif
#endif
#ifdef ZELVO_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {
// Blocks not handed out are poisoned, so that the sanitizer catches a use
// after give() as it would on the heap.
void poison(const void* p, size_t bytes)
{
#ifdef ZELVO_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

void unpoison(const void* p, size_t bytes)
{
#ifdef ZELVO_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

// Blocks from the heap keep the pool's alignment: a series' first cache line
// holds all that an epoch reads of it.
void* heapBlock(size_t bytes)
{
    return ::operator new(bytes, std::align_val_t(BlockPool::kAlignBytes));  // throws when the heap is out too
}

void freeHeapBlock(void* block)
{
    ::operator delete(block, std::align_val_t(BlockPool::kAlignBytes));
}

// A chunk aligned to its size, so that it can be one huge page.
void* mapChunk()
{
    const size_t want = BlockPool::kChunkBytes;
    void* raw = mmap(nullptr, 2 * want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + want - 1) & ~uintptr_t(want - 1);
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const uintptr_t tail = aligned + want;
    const uintptr_t end = begin + 2 * want;
    if (end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);
    void* chunk = reinterpret_cast<void*>(aligned);
    madvise(chunk, want, MADV_HUGEPAGE);  // a hint: small pages still work
    return chunk;
}
}  // namespace

BlockPool::BlockPool(size_t blockBytes, ChunkSource chunkSource)
    : bytes((std::max(blockBytes, sizeof(FreeBlock)) + kAlignBytes - 1) / kAlignBytes * kAlignBytes),
      newChunk(chunkSource ? chunkSource : &mapChunk)
{
}

BlockPool::~BlockPool()
{
    for (void* chunk : chunks) {
        unpoison(chunk, kChunkBytes);
        munmap(chunk, kChunkBytes);
    }
}

void* BlockPool::take()
{
    if (bytes > kChunkBytes)
        return heapBlock(bytes);
    std::lock_guard<std::mutex> lock(mutex);
    if (freeList) {
        FreeBlock* block = freeList;
        unpoison(block, sizeof(FreeBlock));
        freeList = block->next;
        unpoison(block, bytes);
        return block;
    }
    if (size_t(bumpEnd - bump) < bytes) {
        void* chunk = newChunk();
        if (!chunk)
            return heapBlock(bytes);
        poison(chunk, kChunkBytes);
        chunks.push_back(chunk);
        bump = static_cast<char*>(chunk);
        bumpEnd = bump + kChunkBytes;
    }
    void* block = bump;
    bump += bytes;
    unpoison(block, bytes);
    return block;
}

void BlockPool::give(void* block)
{
    if (!block)
        return;
    if (bytes > kChunkBytes) {
        freeHeapBlock(block);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const char* p = static_cast<const char*>(block);
    bool pooled = false;
    for (const void* chunk : chunks) {
        const char* c = static_cast<const char*>(chunk);
        if (p >= c && p < c + kChunkBytes) {
            pooled = true;
            break;
        }
    }
    if (!pooled) {
        freeHeapBlock(block);  // taken from the heap when no chunk could be mapped
        return;
    }
    poison(block, bytes);
    unpoison(block, sizeof(FreeBlock));
    auto* free = static_cast<FreeBlock*>(block);
    free->next = freeList;
    poison(block, sizeof(FreeBlock));
    freeList = free;
}
