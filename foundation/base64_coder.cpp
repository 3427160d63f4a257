/*
 * Converts between bytes and Base64 text, keeping the latest result of each direction in its own
 * member. Encoding turns three bytes into four characters and pads the last group. Decoding skips
 * white space, collects values in groups of four and leaves the padding rules to DecodeGroup. A
 * failed decode leaves an empty result, never a partial one.
 */
#include "foundation/base64_coder.h"

#include <array>
#include <cstring>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks are negative, so one test for v < 0 tells them from the values 0 to 63.
constexpr int8_t NotInAlphabet = -1;
constexpr int8_t PadMark = -2;

constexpr std::array<int8_t, 128> MakeDecodeTable()
{
    std::array<int8_t, 128> table {};
    // Zero would be the valid value of 'A', so unused entries need the mark.
    for (auto& entry : table) {
        entry = NotInAlphabet;
    }
    for (int i = 0; i < 64; ++i) {
        table[size_t(Alphabet[i])] = int8_t(i);
    }
    table[size_t('=')] = PadMark;
    return table;
}

constexpr std::array<int8_t, 128> DecodeTable = MakeDecodeTable();

bool IsWhiteSpace(uint8_t c)
{
    // Covers the control characters 7 to 13, which include tab, line feed and carriage return, and
    // the space.
    return (c >= 7 && c <= 13) || c == 32;
}

// The 6-bit value of a character (alphabet characters also count with their top bit set), or one of
// the marks above.
int8_t ValueOf(uint8_t c)
{
    // The mask also keeps the index within the 128 entries: 0xC1 becomes 0x41 and reads as 'A'.
    return DecodeTable[c & 0x7F];
}

// Decodes one group of 2 to 4 values; '=' is allowed only in the last two places and only as a
// suffix. Appends the bytes to out; false on a malformed group.
bool DecodeGroup(const int8_t* values, int length, QByteArray& out)
{
    int dataChars = length;
    while (dataChars > 0 && values[dataChars - 1] == PadMark) {
        --dataChars;
    }
    // One character carries only 6 bits, too few for a byte.
    if (dataChars < 2 || length - dataChars > 2) {
        return false;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        // Places without data count as zero bits. "QQ==" gives 16, 16, 0, 0, or 0x410000, of which
        // only the byte 0x41 is kept.
        const int8_t v = i < dataChars ? values[i] : 0;
        // Catches foreign characters and also a '=' before the last data character, as in "Q=Q=".
        if (v < 0) {
            return false;
        }
        bits = (bits << 6) | uint32_t(v);
    }
    const char bytes[3] = {char(bits >> 16), char(bits >> 8), char(bits)};
    // 2, 3 or 4 data characters give 1, 2 or 3 bytes; leftover low bits are dropped unchecked.
    out.append(bytes, dataChars - 1);
    return true;
}

} // namespace

void CBase64Coder::Encode(const uint8_t* data, size_t count)
{
    m_encoded.clear();
    // Rounds up to whole groups: 4 bytes need 6 / 3 * 4 = 8 characters.
    m_encoded.reserve(qsizetype((count + 2) / 3 * 4));
    size_t i = 0;
    // Written as i + 3 <= count because count - 3 would wrap around for short input.
    for (; i + 3 <= count; i += 3) {
        const uint32_t bits = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        const char group[4] = {Alphabet[bits >> 18], Alphabet[(bits >> 12) & 63], Alphabet[(bits >> 6) & 63],
            Alphabet[bits & 63]};
        m_encoded.append(group, 4);
    }
    const size_t rest = count - i;
    if (rest > 0) {
        // The second byte is read only if it exists. "M" becomes "TQ==" and "Ma" becomes "TWE=".
        const uint32_t bits = (uint32_t(data[i]) << 16) | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
        const char group[4] = {Alphabet[bits >> 18], Alphabet[(bits >> 12) & 63],
            rest == 2 ? Alphabet[(bits >> 6) & 63] : '=', '='};
        m_encoded.append(group, 4);
    }
}

void CBase64Coder::Encode(const QByteArray& data)
{
    Encode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}

void CBase64Coder::EncodeString(const char* text)
{
    // A null text is encoded like an empty one.
    Encode(reinterpret_cast<const uint8_t*>(text), text != nullptr ? std::strlen(text) : 0);
}

bool CBase64Coder::Decode(const char* text, size_t count)
{
    m_decoded.clear();
    m_decoded.reserve(qsizetype(count / 4 * 3 + 3));
    int8_t group[4];
    int filled = 0;
    bool ended = false; // a group with padding was the last one
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (IsWhiteSpace(c)) {
            continue;
        }
        // Only white space may follow a padded group, so "QQ==QQ==" is refused.
        if (ended) {
            m_decoded.clear();
            return false;
        }
        group[filled++] = ValueOf(c);
        if (filled == 4) {
            if (!DecodeGroup(group, 4, m_decoded)) {
                m_decoded.clear();
                return false;
            }
            ended = group[3] == PadMark;
            filled = 0;
        }
    }
    // The last group may lack its padding: "QQ" decodes like "QQ==", but a single leftover
    // character fails.
    if (filled != 0 && !DecodeGroup(group, filled, m_decoded)) {
        m_decoded.clear();
        return false;
    }
    return true;
}

bool CBase64Coder::Decode(const QByteArray& text)
{
    return Decode(text.constData(), size_t(text.size()));
}

bool CBase64Coder::DecodeString(const char* text)
{
    // A null text decodes successfully to nothing.
    return Decode(text, text != nullptr ? std::strlen(text) : 0);
}
