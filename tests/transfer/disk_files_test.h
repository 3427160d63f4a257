#pragma once

// A private folder of files on disk for the transfer layer's tests: the file layer keeps nothing in
// memory, so what the code under test writes is what the tests read back.

#include "foundation/memory_file_body.h"
#include "tests/support/memory_budget_scope.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <random>

class DiskFilesTest : public ::testing::Test
{
protected:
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
        for (char& byte : bytes)
            byte = char(rng());
        return bytes;
    }

    MemoryBudgetScope m_budget {0};
    QTemporaryDir m_folder;
};
