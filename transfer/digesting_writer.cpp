/*
 * Splits a byte stream into blocks that the caller's thread writes and a helper thread digests. A
 * block moves from m_current through m_toDigest to the helper and back through m_free, with
 * m_mutex guarding both lists and the flags, and m_changed signalling in both directions. One
 * queue and one helper keep the MD4 in stream order.
 */
#include "transfer/digesting_writer.h"

#include "foundation/local_file.h"
#include "foundation/md4_digest.h"

#include <algorithm>
#include <cstring>

namespace {

// Three blocks: one being filled, one being digested, one waiting between them.
constexpr size_t BlockCount = 3;

} // namespace

CDigestingWriter::CDigestingWriter(CLocalFile& output, CMD4Digest& md4)
    : m_output(output)
    , m_md4(md4)
    , m_blocks(BlockCount, Block(BlockBytes))
{
    for (size_t i = 1; i < m_blocks.size(); ++i)
        m_free.push_back(&m_blocks[i]);
    m_current = &m_blocks[0];
    // Started last, since the loop uses the queue and flags at once.
    m_helper = std::thread([this] { DigestLoop(); });
}

CDigestingWriter::~CDigestingWriter()
{
    Stop();
}

void CDigestingWriter::Commit(size_t count)
{
    m_filled += std::min(count, SpaceLeft());
    if (m_filled == BlockBytes)
        WriteCurrent();
}

void CDigestingWriter::Append(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const size_t chunk = std::min(count, SpaceLeft());
        std::memcpy(Space(), bytes, chunk);
        Commit(chunk);
        bytes += chunk;
        count -= chunk;
    }
}

void CDigestingWriter::WriteCurrent()
{
    if (m_filled == 0)
        return;
    {
        // The helper digests the block while it is written: both only read it.
        std::lock_guard lock(m_mutex);
        m_toDigest.emplace_back(m_current, m_filled);
    }
    m_changed.notify_all();
    m_output.Write(m_current->data(), int64_t(m_filled));
    std::unique_lock lock(m_mutex);
    // Holds the caller up only while all three blocks are queued or being digested, which bounds
    // the blocks' memory to 768 KiB.
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_current = m_free.back();
    m_free.pop_back();
    m_filled = 0;
}

void CDigestingWriter::Finish()
{
    WriteCurrent();
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last block leaves it before Update runs, and m_digesting
    // covers that gap.
    m_changed.wait(lock, [this] { return m_toDigest.empty() && !m_digesting; });
}

void CDigestingWriter::DigestLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_toDigest.empty(); });
        // Stopping wins over queued blocks, so Stop waits for no more than the block in hand.
        if (m_stopping)
            return;
        const auto [block, count] = m_toDigest.front();
        m_toDigest.pop_front();
        m_digesting = true;
        lock.unlock();
        m_md4.Update(block->data(), count);
        lock.lock();
        m_digesting = false;
        m_free.push_back(block);
        m_changed.notify_all();
    }
}

void CDigestingWriter::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_helper.joinable())
        m_helper.join();
}
