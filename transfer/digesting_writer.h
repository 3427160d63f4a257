#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class CLocalFile;
class CMD4Digest;

// Writes a stream of bytes to an open file in large blocks and feeds the same bytes to an MD4 on a
// helper thread, so that digesting a rebuilt file costs no time beside writing it. The caller fills
// the block that Space() hands out (or Appends) on its own thread; a full block is written there and
// then passed to the helper while the caller fills the next one.
//
// Not thread-safe itself: one caller thread. Write failures are the file layer's CKVException, on
// the caller's thread; Finish() must run before the digest is read. Destroying the writer without
// Finish() (after a failure) stops the helper and drops what it had not digested.
class CDigestingWriter
{
public:
    static constexpr size_t BlockBytes = 256 * 1024;

    CDigestingWriter(CLocalFile& output, CMD4Digest& md4);
    ~CDigestingWriter();
    CDigestingWriter(const CDigestingWriter&) = delete;
    CDigestingWriter& operator=(const CDigestingWriter&) = delete;

    // Free room in the current block (never empty), to be filled and then committed.
    uint8_t* Space() { return m_current->data() + m_filled; }
    size_t SpaceLeft() const { return BlockBytes - m_filled; }
    // The first count bytes of Space() hold the next bytes of the stream.
    void Commit(size_t count);
    void Append(const uint8_t* bytes, size_t count);
    // Writes what is left and returns once the digest has taken every byte.
    void Finish();

private:
    using Block = std::vector<uint8_t>;

    void WriteCurrent();
    void DigestLoop();
    void Stop();

    CLocalFile& m_output;
    CMD4Digest& m_md4;
    std::vector<Block> m_blocks;
    Block* m_current = nullptr;
    size_t m_filled = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<Block*, size_t>> m_toDigest; // blocks with their byte counts, in order
    std::vector<Block*> m_free;
    bool m_stopping = false;
    bool m_digesting = false;
    std::thread m_helper;
};
