#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class CLocalFile;

// Reads an open file front to back through a 64 KiB buffer and hands out pointers to the next bytes.
// A refill moves the unread rest to the buffer's start and reads as much as fits, never past the
// length the file had when the reader was made. A file that ends early (shrunk meanwhile) throws
// CKVException 913 with the file's path rather than handing out stale bytes.
class CDeltaBlockReader
{
public:
    static constexpr size_t kBufferSize = 0x10000;

    CDeltaBlockReader(CLocalFile& file, uint64_t fileSize);

    // The next count bytes (count <= kBufferSize), left unconsumed; valid until the next call.
    // Asking for more bytes than are left in the file throws 913.
    const uint8_t* Peek(size_t count);
    // Consumes count bytes that an earlier Peek made available.
    void Skip(size_t count);
    // Peek and Skip in one.
    const uint8_t* Next(size_t count);

    uint64_t FileSize() const { return m_fileSize; }
    // Bytes handed out and consumed so far.
    uint64_t Consumed() const { return m_fileRead - (m_filled - m_start); }

private:
    void Refill(size_t count);

    CLocalFile& m_file;
    uint64_t m_fileSize;
    uint64_t m_fileRead = 0;
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    size_t m_filled = 0;
};
