#pragma once

#include "foundation/digest_bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CLocalFile;
class CMD4Digest;

// Writes the records of a delta information file through a 64 KiB buffer: literal bytes gather into
// records of up to 32,767 bytes, matched blocks into copy runs of up to 32,767 consecutive blocks.
// Literal bytes are fed to newFileDigest as their record is written, so a caller that feeds each
// matched window after AddMatch keeps the digest in file order.
class CDeltaRecordWriter
{
public:
    static constexpr size_t kMaxRun = 32767;

    CDeltaRecordWriter(CLocalFile& file, CMD4Digest& newFileDigest);

    void WriteUint32(uint32_t value);
    void WriteBytes(const void* bytes, size_t count);
    void AddLiteral(uint8_t byte);
    void AddMatch(int32_t block);
    // The block that would extend the pending copy run, or -1 when none is pending.
    int32_t NextRunBlock() const
    {
        return m_runLength == 0 ? -1 : int32_t(m_runStart + int64_t(m_runLength));
    }
    // Writes what is pending as its record, then the new file's MD4 (finished here and returned),
    // then the buffer.
    DigestBytes Finish();

private:
    void WriteUint16(uint16_t value);
    void FlushLiteral();
    void FlushRun();
    void FlushBuffer();

    CLocalFile& m_file;
    CMD4Digest& m_newFileDigest;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_literal;
    int64_t m_runStart = 0;
    size_t m_runLength = 0;
};
