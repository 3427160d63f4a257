#include "foundation/zip_streams.h"

#include <algorithm>
#include <cstring>

uint32_t ZipMemoryInput::Read(uint8_t* buffer, uint32_t count)
{
    const uint64_t length = GetLength();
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
    const qsizetype n = std::min(bytes.size(), m_data.size());
    std::memcpy(m_data.data(), bytes.constData(), size_t(n));
}
