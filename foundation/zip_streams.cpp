/*
 * Implements the container's inputs and outputs over a memory buffer or a file of the file layer.
 * Reads advance a position and writes append, while OverwriteStart replaces the opening bytes
 * afterwards without disturbing what follows.
 */
#include "foundation/zip_streams.h"

#include "foundation/local_file.h"

#include <algorithm>
#include <cstring>

uint32_t ZipMemoryInput::Read(uint8_t* buffer, uint32_t count)
{
    const uint64_t length = GetLength();
    // Seek accepts positions past the end, and the subtraction below would wrap around for them.
    if (m_position >= length)
        return 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(count, length - m_position));
    std::memcpy(buffer, m_data.constData() + m_position, n);
    m_position += n;
    return n;
}

void ZipMemoryOutput::Write(const uint8_t* data, uint32_t count)
{
    m_data.append(reinterpret_cast<const char*>(data), qsizetype(count));
}

void ZipMemoryOutput::OverwriteStart(const QByteArray& bytes)
{
    // Limits the copy to what has been written, so the buffer never grows here.
    const qsizetype n = std::min(bytes.size(), m_data.size());
    std::memcpy(m_data.data(), bytes.constData(), size_t(n));
}

ZipFileInput::ZipFileInput(CLocalFile& file)
    : m_file(file)
    , m_length(file.GetLength())
{ }

uint32_t ZipFileInput::Read(uint8_t* buffer, uint32_t count)
{
    return uint32_t(m_file.Read(buffer, count));
}

void ZipFileInput::Seek(uint64_t position)
{
    m_file.Seek(int64_t(std::min(position, m_length)), CLocalFile::begin);
}

uint64_t ZipFileInput::GetPosition() const
{
    return m_file.GetPosition();
}

void ZipFileOutput::Write(const uint8_t* data, uint32_t count)
{
    m_file.Write(data, count);
}

uint64_t ZipFileOutput::GetLength() const
{
    return m_file.GetLength();
}

void ZipFileOutput::OverwriteStart(const QByteArray& bytes)
{
    if (m_file.IsInMemory()) {
        m_file.OverwriteStart(bytes.constData(), bytes.size());
        return;
    }
    // The position is put back afterwards, so that later writes continue where they left off
    // instead of overwriting the data behind the header.
    const uint64_t position = m_file.GetPosition();
    m_file.Seek(0, CLocalFile::begin);
    m_file.Write(bytes.constData(), bytes.size());
    m_file.Seek(int64_t(position), CLocalFile::begin);
}
