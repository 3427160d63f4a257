/*
 * Adds little-endian byte builders to the disk file fixture, so that tests can spell out digest
 * and delta files byte by byte.
 */
#pragma once

// Files in a private folder for the delta engine's tests.

#include "disk_files_test.h"

#include <QByteArray>

#include <cstdint>

class DeltaFilesTest : public DiskFilesTest
{
protected:
    static QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

    static QByteArray LittleEndian(uint32_t value, int bytes)
    {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            // The low byte goes first: 0x8001 in two bytes becomes 01 80.
            out.append(char(value >> (8 * i)));
        }
        return out;
    }

    static QByteArray Le16(uint16_t value) { return LittleEndian(value, 2); }
    static QByteArray Le32(uint32_t value) { return LittleEndian(value, 4); }
};
