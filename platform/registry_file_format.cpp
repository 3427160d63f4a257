/*
 * Turns a map of registry keys into line-based UTF-8 text and back. Format writes a bracketed line
 * per key, then its values through Quote and FormatData; Parse splits the text into lines and
 * hands key lines to EnsureKey and value lines to ParseValueLine, which relies on Unquote and
 * ParseData. Writer and reader must change together, since each escape and data prefix written
 * here has its counterpart in the reader. No state is kept between calls, and an unreadable line
 * is counted without stopping the rest.
 */
#include "platform/registry_file_format.h"

#include <QList>

#include <optional>

namespace {

const QByteArray HeaderLine = QByteArrayLiteral("Keystead Registry 1");

QString HexUnit(char16_t unit)
{
    return QStringLiteral("\\u%1").arg(static_cast<unsigned>(unit), 4, 16, QLatin1Char('0'));
}

// Quotes a text; control characters and unpaired surrogates are escaped so that every UTF-16 text,
// embedded zeros included, survives the UTF-8 file unchanged.
QString Quote(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'"':
            out += QStringLiteral("\\\"");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        case u'\0':
            out += QStringLiteral("\\0");
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += HexUnit(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Copies a valid pair whole; the ++i on the second half keeps the loop from meeting
            // the low surrogate alone and escaping it.
            out += text.at(i);
            out += text.at(++i);
        } else if (QChar::isSurrogate(c)) {
            out += HexUnit(c);
        } else {
            out += text.at(i);
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
std::optional<QString> Unquote(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return std::nullopt;
        switch (line.at(pos).unicode()) {
        case u'\\':
            out += QLatin1Char('\\');
            break;
        case u'"':
            out += QLatin1Char('"');
            break;
        case u'n':
            out += QLatin1Char('\n');
            break;
        case u'r':
            out += QLatin1Char('\r');
            break;
        case u't':
            out += QLatin1Char('\t');
            break;
        // Takes a single digit, so \01 reads as a zero unit followed by the character 1, which is
        // how Quote writes that pair.
        case u'0':
            out += QChar(u'\0');
            break;
        case u'u': {
            bool ok = false;
            const uint unit = line.mid(pos + 1, 4).toUInt(&ok, 16);
            if (!ok || pos + 4 >= line.size())
                return std::nullopt;
            out += QChar(static_cast<char16_t>(unit));
            // Stops on the last digit; the loop's ++pos then steps past it.
            pos += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A REG_SZ value is written as a quoted text when its bytes are whole UTF-16 units ending in one zero
// unit; anything else keeps its exact bytes as hex(1).
std::optional<QString> AsText(const QByteArray& data)
{
    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0
        || data.at(data.size() - 2) != 0)
        return std::nullopt;
    QString text;
    text.reserve(data.size() / 2 - 1);
    // Stops before the last unit, the terminator, but keeps earlier zeros: 41 00 00 00 42 00 00 00
    // gives A, a zero unit and B.
    for (qsizetype i = 0; i + 2 < data.size(); i += 2) {
        text += QChar(static_cast<char16_t>(
            static_cast<uint8_t>(data.at(i)) | (static_cast<uint8_t>(data.at(i + 1)) << 8)));
    }
    return text;
}

QString HexBytes(const QByteArray& data)
{
    QStringList bytes;
    bytes.reserve(data.size());
    for (char b : data)
        bytes << QStringLiteral("%1").arg(static_cast<uint8_t>(b), 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(','));
}

QString FormatData(const RegistryValue& value)
{
    // The short forms are used only when the data fits them; a DWORD of three bytes falls through
    // to hex(4): and keeps its exact bytes.
    const uint32_t type = value.type;
    if (type == static_cast<uint32_t>(RegistryType::String)) {
        if (auto text = AsText(value.data))
            return Quote(*text);
    }
    if (type == static_cast<uint32_t>(RegistryType::Dword) && value.data.size() == 4) {
        // Builds the number from the low byte up, whatever the host's byte order: 90 1f 00 00
        // becomes 0x1f90 and prints as dword:00001f90.
        uint32_t number = 0;
        for (int i = 0; i < 4; ++i)
            number |= static_cast<uint32_t>(static_cast<uint8_t>(value.data.at(i))) << (8 * i);
        return QStringLiteral("dword:%1").arg(number, 8, 16, QLatin1Char('0'));
    }
    if (type == static_cast<uint32_t>(RegistryType::Binary))
        return QStringLiteral("hex:") + HexBytes(value.data);
    return QStringLiteral("hex(%1):").arg(type, 0, 16) + HexBytes(value.data);
}

std::optional<QByteArray> ParseHexBytes(const QString& text)
{
    QByteArray out;
    // Empty data is written with no digits at all; without this test, split would yield one empty
    // part and the line would fail.
    if (text.trimmed().isEmpty())
        return out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const uint b = part.trimmed().toUInt(&ok, 16);
        if (!ok || b > 0xFF || part.trimmed().size() > 2)
            return std::nullopt;
        out.append(static_cast<char>(b));
    }
    return out;
}

std::optional<RegistryValue> ParseData(const QString& line, qsizetype pos)
{
    const QString rest = line.mid(pos);
    if (rest.startsWith(QLatin1Char('"'))) {
        qsizetype p = 0;
        auto text = Unquote(rest, p);
        if (!text || !rest.mid(p).trimmed().isEmpty())
            return std::nullopt;
        return RegistryValue::FromString(*text);
    }
    if (rest.startsWith(QLatin1String("dword:"))) {
        const QString digits = rest.mid(6).trimmed();
        bool ok = false;
        const uint number = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        return RegistryValue::FromDword(number);
    }
    if (rest.startsWith(QLatin1String("hex:"))) {
        auto bytes = ParseHexBytes(rest.mid(4));
        if (!bytes)
            return std::nullopt;
        return RegistryValue::FromBinary(*bytes);
    }
    if (rest.startsWith(QLatin1String("hex("))) {
        // For hex(7):01,02 close is 5, so the type is the one character at 4 and the bytes start
        // at 7. With no "):" or with an empty type, ok stays false and the line is refused.
        const qsizetype close = rest.indexOf(QLatin1String("):"));
        bool ok = false;
        const uint type = close > 4 ? rest.mid(4, close - 4).toUInt(&ok, 16) : 0;
        auto bytes = ok ? ParseHexBytes(rest.mid(close + 2)) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        return RegistryValue {type, *bytes};
    }
    return std::nullopt;
}

// Adds missing parents first: A\B in an empty map yields the root, A and A\B. A repeated key line
// gets the existing key, so its values merge and the first spelling stays. std::map does not move
// its nodes on insertion, so the returned reference survives later additions.
RegistryKey& EnsureKey(RegistryKeyMap& keys, const QString& path)
{
    const QString folded = RegistryFileFormat::FoldKey(path);
    auto it = keys.find(folded);
    if (it != keys.end())
        return it->second;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (!path.isEmpty())
        EnsureKey(keys, slash < 0 ? QString() : path.left(slash));
    return keys.emplace(folded, RegistryKey {path, {}}).first->second;
}

// The empty path is the root, written as []. A leading, trailing or doubled backslash produces an
// empty part and is refused.
bool IsValidParsedKey(const QString& path)
{
    if (path.isEmpty())
        return true;
    for (const QString& part : path.split(QLatin1Char('\\'))) {
        if (part.isEmpty())
            return false;
    }
    return true;
}

bool ParseValueLine(const QString& line, RegistryKey& key)
{
    qsizetype pos = 0;
    QString name;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        auto quoted = Unquote(line, pos);
        if (!quoted)
            return false;
        name = *quoted;
    }
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return false;
    auto value = ParseData(line, pos + 1);
    if (!value)
        return false;
    // A repeated name overwrites the earlier value: the last line wins, but the first spelling and
    // position stay.
    for (auto& existing : key.values) {
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0) {
            existing.value = *value;
            return true;
        }
    }
    key.values.push_back({name, *value});
    return true;
}

} // namespace

namespace RegistryFileFormat {

QString FoldKey(const QString& keyPath)
{
    return keyPath.toCaseFolded();
}

QByteArray Format(const RegistryKeyMap& keys)
{
    QString text = QString::fromLatin1(HeaderLine) + QLatin1Char('\n');
    for (const auto& [folded, key] : keys) {
        // Parse creates the root anyway, so an empty one needs no line. Other keys without values
        // are written, or they would vanish on reload.
        if (key.path.isEmpty() && key.values.empty())
            continue;
        // The path goes out unescaped, so it must hold no line break;
        // CRegistryStore::IsValidKeyPath refuses such paths before they reach the map.
        text += QStringLiteral("\n[") + key.path + QStringLiteral("]\n");
        for (const auto& value : key.values) {
            text += value.name.isEmpty() ? QStringLiteral("@") : Quote(value.name);
            text += QLatin1Char('=') + FormatData(value.value) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

RegistryKeyMap Parse(const QByteArray& bytes, int* badLines)
{
    RegistryKeyMap keys;
    int bad = 0;
    RegistryKey* current = &EnsureKey(keys, QString());
    RegistryKey unreadable; // values below a key line that could not be read
    bool inUnreadableKey = false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray raw = lines.at(n);
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty() || raw.startsWith(';') || (n == 0 && raw == HeaderLine))
            continue;
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = line.mid(1, line.size() - 2);
            // An unreadable key line is counted, and so is each value line below it up to the next
            // readable key line, which keeps those values out of the previous key. One such line
            // with two values adds 3 to bad.
            inUnreadableKey = !IsValidParsedKey(path);
            current = inUnreadableKey ? &unreadable : &EnsureKey(keys, path);
            if (!inUnreadableKey)
                continue;
        } else if (!inUnreadableKey && ParseValueLine(line, *current)) {
            continue;
        }
        ++bad;
    }
    if (badLines)
        *badLines = bad;
    return keys;
}

} // namespace RegistryFileFormat
