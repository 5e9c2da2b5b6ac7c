#pragma once
#include <cstddef>
#include <mutex>
#include <vector>

// Fixed-size blocks carved from 2 MiB chunks that the kernel may back with
// huge pages. An epoch walks thousands of series, each with memory of its
// own; on small pages nearly every series costs a TLB miss besides its cache
// misses, on huge pages one entry covers a hundred series.
//
// Blocks given back are handed out again; chunks are kept for the life of
// the process. Under AddressSanitizer the blocks not handed out are poisoned.
class BlockPool {
public:
    static constexpr size_t kChunkBytes = size_t(2) << 20;
    static constexpr size_t kAlignBytes = 64;

    // Where the chunks come from: a kChunkBytes area aligned to its size, or
    // null when none can be had (the blocks then come from the heap, aligned
    // alike). The default maps them.
    using ChunkSource = void* (*)();

    explicit BlockPool(size_t blockBytes, ChunkSource chunkSource = nullptr);
    // Unmaps the chunks: every block must have been given back.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* take();
    void give(void* block);
    size_t blockBytes() const { return bytes; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    const size_t bytes;  // a multiple of kAlignBytes
    const ChunkSource newChunk;
    std::mutex mutex;
    FreeBlock* freeList = nullptr;
    char* bump = nullptr;  // next unused byte of the newest chunk
    char* bumpEnd = nullptr;
    std::vector<void*> chunks;
};
