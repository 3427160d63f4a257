#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// Value types of the store, numbered as the Windows registry numbers them.
enum class RegistryType : uint32_t {
    String = 1, // REG_SZ: UTF-16LE text with its terminating zero unit
    Binary = 3, // REG_BINARY
    Dword = 4, // REG_DWORD: 4 bytes, little-endian
};

// One stored value: its type and its bytes exactly as the registry would hold them. Readers that ignore
// the type (as the settings helpers do) see these bytes.
struct RegistryValue
{
    uint32_t type = static_cast<uint32_t>(RegistryType::Binary);
    QByteArray data;

    static RegistryValue FromString(const QString& text);
    static RegistryValue FromDword(uint32_t number);
    static RegistryValue FromBinary(const QByteArray& bytes);

    bool operator==(const RegistryValue&) const = default;
};

struct RegistryNamedValue
{
    QString name;
    RegistryValue value;
};

struct RegistryKey
{
    QString path; // spelled as first created
    std::vector<RegistryNamedValue> values; // in the order they were first written
};

// Every key of a hive by its case-folded path; the hive's root is the empty path.
using RegistryKeyMap = std::map<QString, RegistryKey>;

// The text form of a hive, in the spirit of .reg files:
//   Keystead Registry 1
//   [SOFTWARE\Vortelian]
//   "Name"="text"          REG_SZ (escapes \\ \" \n \r \t \0 \uXXXX)
//   "Port"=dword:00001f90  REG_DWORD
//   "Blob"=hex:01,ab       REG_BINARY; other types and odd strings as hex(N):..
//   @="..."                the key's unnamed value
// Lines starting with ';' are comments. Lines that cannot be read are skipped and counted.
namespace RegistryFileFormat {
QByteArray Format(const RegistryKeyMap& keys);
RegistryKeyMap Parse(const QByteArray& text, int* badLines = nullptr);
QString FoldKey(const QString& keyPath);
} // namespace RegistryFileFormat
