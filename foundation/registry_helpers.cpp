/*
 * Reads and writes numbers, texts and flags in a registry store, returning 1 for success and 0 for
 * failure. Reads go through a zero-filled buffer of fixed size, and a value that is missing or too
 * large yields the caller's default. Flags and RegWriteInt's numbers are stored as text, so they
 * must be read back with RegReadBool and RegReadInt; RegReadDword expects raw bytes.
 */
#include "foundation/registry_helpers.h"

#include <limits>
#include <optional>

namespace {

constexpr qsizetype NumberBufferBytes = 4;
constexpr qsizetype BoolBufferBytes = 20;
constexpr qsizetype TextBufferBytes = 4096;

// The value's bytes as they land in a zero-filled buffer of the given size; nothing when the key or
// value is missing or the value does not fit.
std::optional<QByteArray> QueryIntoBuffer(
    CRegistryStore& root, const QString& subKey, const QString& valueName, qsizetype bufferBytes)
{
    auto value = root.ReadValue(subKey, valueName);
    if (!value || value->data.size() > bufferBytes)
        return std::nullopt;
    // The zero fill completes short values: a two-byte value 01 02 read as a number becomes 01 02
    // 00 00, which is 513.
    QByteArray buffer(bufferBytes, '\0');
    std::copy(value->data.cbegin(), value->data.cend(), buffer.begin());
    return buffer;
}

// The buffer's UTF-16LE text up to its first zero unit, or the whole buffer when it holds none.
QString TextOfBuffer(const QByteArray& buffer)
{
    QString text;
    // Takes two bytes at a time, low byte first, so 41 00 becomes "A".
    for (qsizetype i = 0; i + 1 < buffer.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(
            static_cast<uint8_t>(buffer.at(i)) | (static_cast<uint8_t>(buffer.at(i + 1)) << 8));
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

int WriteValue(
    CRegistryStore& root, const QString& subKey, const QString& valueName, const RegistryValue& value)
{
    return root.WriteValue(subKey, valueName, value) ? 1 : 0;
}

} // namespace

// Skips leading white space, takes one optional sign and then digits up to the first other
// character: " -42abc" gives -42. Text without a leading number gives 0.
int ParseLeadingInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()
        && (text.at(i) == QLatin1Char(' ') || (text.at(i).unicode() >= 9 && text.at(i).unicode() <= 13)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    int64_t number = 0;
    // One more than the largest int, so that its negative is exactly the smallest int. Capping at
    // each digit also keeps number from overflowing on long input; a positive result is cut to the
    // largest int at the end.
    constexpr int64_t Limit = static_cast<int64_t>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        number = number * 10 + (text.at(i).unicode() - u'0');
        if (number > Limit)
            number = Limit;
    }
    if (negative)
        return static_cast<int>(-number);
    return number > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(number);
}

int RegEnsureKey(CRegistryStore& root, const QString& subKey)
{
    return root.CreateKey(subKey) ? 1 : 0;
}

int RegKeyExists(CRegistryStore& root, const QString& subKey)
{
    return root.KeyExists(subKey) ? 1 : 0;
}

int RegReadDword(CRegistryStore& root, const QString& subKey, const QString& valueName, uint32_t& value,
    uint32_t defaultValue)
{
    auto buffer = QueryIntoBuffer(root, subKey, valueName, NumberBufferBytes);
    if (!buffer) {
        value = defaultValue;
        return 0;
    }
    value = 0;
    // Puts the bytes together with the lowest first, whatever the machine's own order: 10 27 00 00
    // gives 0x2710, or 10000.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(buffer->at(i))) << (8 * i);
    return 1;
}

int RegWriteDword(CRegistryStore& root, const QString& subKey, const QString& valueName, uint32_t value)
{
    return WriteValue(root, subKey, valueName, RegistryValue::FromDword(value));
}

int RegReadString(CRegistryStore& root, const QString& subKey, const QString& valueName, QString& value,
    const QString& defaultValue)
{
    // The buffer holds 2048 UTF-16 units. A longer value is not cut off but treated like a missing
    // one.
    auto buffer = QueryIntoBuffer(root, subKey, valueName, TextBufferBytes);
    if (!buffer) {
        value = defaultValue;
        return 0;
    }
    value = TextOfBuffer(*buffer);
    return 1;
}

int RegWriteString(
    CRegistryStore& root, const QString& subKey, const QString& valueName, const QString& value)
{
    return WriteValue(root, subKey, valueName, RegistryValue::FromString(value));
}

// A result of 1 means that a value was read, not that it was understood: text other than TRUE or
// FALSE, in whatever case, still returns 1 and sets value to defaultValue.
int RegReadBool(
    CRegistryStore& root, const QString& subKey, const QString& valueName, int& value, int defaultValue)
{
    auto buffer = QueryIntoBuffer(root, subKey, valueName, BoolBufferBytes);
    if (!buffer) {
        value = defaultValue;
        return 0;
    }
    const QString text = TextOfBuffer(*buffer);
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        value = 1;
    else if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        value = 0;
    else
        value = defaultValue;
    return 1;
}

int RegWriteBool(CRegistryStore& root, const QString& subKey, const QString& valueName, int flag)
{
    // Only 1 is stored as TRUE; a flag of 2 becomes FALSE.
    return RegWriteString(
        root, subKey, valueName, flag == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

int RegReadInt(
    CRegistryStore& root, const QString& subKey, const QString& valueName, int& value, int defaultValue)
{
    QString text;
    if (!RegReadString(root, subKey, valueName, text, QString())) {
        value = defaultValue;
        return 0;
    }
    // The default serves for a missing or oversized value only; a stored text without a leading
    // number gives 0.
    value = ParseLeadingInt(text);
    return 1;
}

int RegWriteInt(CRegistryStore& root, const QString& subKey, const QString& valueName, int value)
{
    return RegWriteString(root, subKey, valueName, QString::number(value));
}
