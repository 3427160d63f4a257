/*
 * Serves small sequential reads from one buffer that refills only when the unread bytes fall short
 * of the request. m_start and m_filled bound the unread bytes, and m_fileRead counts what has come
 * from the file.
 */
#include "transfer/delta_block_reader.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file.h"

#include <algorithm>
#include <cstring>

CDeltaBlockReader::CDeltaBlockReader(CLocalFile& file, uint64_t fileSize)
    : m_file(file)
    , m_fileSize(fileSize)
    , m_buffer(kBufferSize)
{ }

const uint8_t* CDeltaBlockReader::Peek(size_t count)
{
    if (m_filled - m_start < count) {
        Refill(count);
    }
    return m_buffer.data() + m_start;
}

void CDeltaBlockReader::Skip(size_t count)
{
    m_start += std::min(count, m_filled - m_start);
}

const uint8_t* CDeltaBlockReader::Next(size_t count)
{
    const uint8_t* bytes = Peek(count);
    Skip(count);
    return bytes;
}

void CDeltaBlockReader::Refill(size_t count)
{
    const size_t rest = m_filled - m_start;
    // Refill runs only when rest is below count, so the subtraction cannot wrap. With 10 file
    // bytes unread and 5 buffered, a request for 20 needs 15 more and throws.
    if (count > kBufferSize || count - rest > m_fileSize - m_fileRead) {
        ThrowFileError(FileError::EndOfFile, m_file.GetFilePath());
    }
    if (m_start != 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, rest);
        m_start = 0;
        m_filled = rest;
    }
    while (m_filled < count) {
        const uint64_t room = std::min<uint64_t>(kBufferSize - m_filled, m_fileSize - m_fileRead);
        const int64_t got = m_file.Read(m_buffer.data() + m_filled, int64_t(room));
        // Room is above zero here, so a read of nothing means the file ended early.
        if (got <= 0) {
            ThrowFileError(FileError::EndOfFile, m_file.GetFilePath());
        }
        m_filled += size_t(got);
        m_fileRead += uint64_t(got);
    }
}
