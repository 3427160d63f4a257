/*
 * Turns a sequence of AddLiteral and AddMatch calls into delta records. Only one kind is pending
 * at a time, because each call first flushes the other, and this keeps the records in the order of
 * the new file. Records pass through m_buffer to the file, and Finish must come last, as it closes
 * the MD4 and empties the buffer.
 */
#include "transfer/delta_record_writer.h"

#include "foundation/local_file.h"
#include "foundation/md4_digest.h"

namespace {
constexpr size_t kBufferSize = 0x10000;
}

CDeltaRecordWriter::CDeltaRecordWriter(CLocalFile& file, CMD4Digest& newFileDigest)
    : m_file(file)
    , m_newFileDigest(newFileDigest)
{
    m_buffer.reserve(kBufferSize);
    m_literal.reserve(kMaxRun);
}

void CDeltaRecordWriter::WriteUint16(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    WriteBytes(bytes, sizeof(bytes));
}

void CDeltaRecordWriter::WriteUint32(uint32_t value)
{
    const uint8_t bytes[4]
        = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    WriteBytes(bytes, sizeof(bytes));
}

void CDeltaRecordWriter::WriteBytes(const void* bytes, size_t count)
{
    // Flushing ahead of the large-write branch keeps file order: when bytes bypass the buffer,
    // nothing older is left in it.
    if (m_buffer.size() + count > kBufferSize) {
        FlushBuffer();
    }
    if (count >= kBufferSize) {
        m_file.Write(bytes, int64_t(count));
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_buffer.insert(m_buffer.end(), first, first + count);
}

void CDeltaRecordWriter::AddLiteral(uint8_t byte)
{
    FlushRun();
    m_literal.push_back(byte);
    if (m_literal.size() == kMaxRun) {
        FlushLiteral();
    }
}

void CDeltaRecordWriter::AddMatch(int32_t block)
{
    FlushLiteral();
    if (m_runLength == 0) {
        m_runStart = block;
        m_runLength = 1;
    } else if (block == m_runStart + int64_t(m_runLength)) {
        // A pending run of 3 blocks from block 5 is extended by block 8 alone. At 32,767 blocks it
        // is written, since the count has only 15 bits beside the 0x8000 flag.
        if (++m_runLength == kMaxRun) {
            FlushRun();
        }
    } else {
        FlushRun();
        m_runStart = block;
        m_runLength = 1;
    }
}

DigestBytes CDeltaRecordWriter::Finish()
{
    FlushLiteral();
    FlushRun();
    DigestBytes newFileMd4;
    m_newFileDigest.Final(newFileMd4);
    WriteBytes(newFileMd4.data(), newFileMd4.size());
    FlushBuffer();
    return newFileMd4;
}

void CDeltaRecordWriter::FlushLiteral()
{
    if (m_literal.empty()) {
        return;
    }
    WriteUint16(uint16_t(m_literal.size()));
    WriteBytes(m_literal.data(), m_literal.size());
    m_newFileDigest.Update(m_literal.data(), m_literal.size());
    m_literal.clear();
}

void CDeltaRecordWriter::FlushRun()
{
    if (m_runLength == 0) {
        return;
    }
    // Three blocks from index 5 give 0x8003, then 5.
    WriteUint16(uint16_t(0x8000 + m_runLength));
    WriteUint32(uint32_t(m_runStart));
    m_runLength = 0;
}

void CDeltaRecordWriter::FlushBuffer()
{
    if (!m_buffer.empty()) {
        m_file.Write(m_buffer.data(), int64_t(m_buffer.size()));
        m_buffer.clear();
    }
}
