#pragma once

// Files in a private folder for the delta engine's tests.

#include "foundation/memory_file_body.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <random>

class DeltaFilesTest : public ::testing::Test
{
protected:
    // Every file on disk, where the tests read it back.
    void SetUp() override { SetMemoryBudgetLimit(0); }

    QString PathOf(const QString& name) const { return m_folder.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = PathOf(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    static QByteArray Random(int size, uint32_t seed)
    {
        std::mt19937 rng(seed);
        QByteArray bytes(size, '\0');
        for (char& byte : bytes) {
            byte = char(rng());
        }
        return bytes;
    }

    static QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

    static QByteArray LittleEndian(uint32_t value, int bytes)
    {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out.append(char(value >> (8 * i)));
        }
        return out;
    }

    static QByteArray Le16(uint16_t value) { return LittleEndian(value, 2); }
    static QByteArray Le32(uint32_t value) { return LittleEndian(value, 4); }

    QTemporaryDir m_folder;
};
