#pragma once

#include <QByteArray>

class CLocalFile;

#include <cstdint>

// What the zip container reads an archive or a source from and writes an archive or a target to:
// a buffer in memory or a file of the file layer.
class ZipInput
{
public:
    virtual ~ZipInput() = default;
    // Reads up to count bytes at the current position; returns how many were read.
    virtual uint32_t Read(uint8_t* buffer, uint32_t count) = 0;
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual uint64_t GetLength() const = 0;
};

class ZipOutput
{
public:
    virtual ~ZipOutput() = default;
    virtual void Write(const uint8_t* data, uint32_t count) = 0;
    virtual uint64_t GetLength() const = 0;
    // The size that is about to be written, when it is known and plausible.
    virtual void SizeHint(uint64_t) { }
    // Replaces the first bytes (the local header, written before its final values were known).
    virtual void OverwriteStart(const QByteArray& bytes) = 0;
};

class ZipMemoryInput : public ZipInput
{
public:
    explicit ZipMemoryInput(const QByteArray& data)
        : m_data(data)
    { }
    uint32_t Read(uint8_t* buffer, uint32_t count) override;
    void Seek(uint64_t position) override { m_position = position; }
    uint64_t GetPosition() const override { return m_position; }
    uint64_t GetLength() const override { return uint64_t(m_data.size()); }

private:
    const QByteArray& m_data;
    uint64_t m_position = 0;
};

class ZipMemoryOutput : public ZipOutput
{
public:
    ZipMemoryOutput() = default;
    // Writes into the block of reuse (emptied first), which grows only when it is too small.
    explicit ZipMemoryOutput(QByteArray reuse)
        : m_data(std::move(reuse))
    {
        m_data.resize(0);
    }
    void SizeHint(uint64_t size) override { m_data.reserve(qsizetype(size)); }
    void Write(const uint8_t* data, uint32_t count) override;
    uint64_t GetLength() const override { return uint64_t(m_data.size()); }
    void OverwriteStart(const QByteArray& bytes) override;
    QByteArray Take() { return std::move(m_data); }

private:
    QByteArray m_data;
};

// A file of the file layer, opened by the caller.
class ZipFileInput : public ZipInput
{
public:
    explicit ZipFileInput(CLocalFile& file);
    uint32_t Read(uint8_t* buffer, uint32_t count) override;
    // A position beyond the end goes to the end, so that the next read finds nothing.
    void Seek(uint64_t position) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override { return m_length; }

private:
    CLocalFile& m_file;
    uint64_t m_length;
};

class ZipFileOutput : public ZipOutput
{
public:
    explicit ZipFileOutput(CLocalFile& file)
        : m_file(file)
    { }
    void Write(const uint8_t* data, uint32_t count) override;
    uint64_t GetLength() const override;
    void OverwriteStart(const QByteArray& bytes) override;

private:
    CLocalFile& m_file;
};
