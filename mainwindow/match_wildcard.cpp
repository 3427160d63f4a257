#include "mainwindow/match_wildcard.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <span>

namespace {

char32_t Folded(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    return QChar::toCaseFolded(c);
}

std::vector<char32_t> FoldedCharacters(QStringView text)
{
    std::vector<char32_t> characters;
    characters.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        characters.push_back(Folded(c));
    return characters;
}

// A name seen as one folded character per UTF-16 unit, folded as it is read. Enough for a pattern of
// '*' and plain characters of the Basic Multilingual Plane: such a character never matches a unit of a
// surrogate pair, so every match falls between whole characters, and '*' takes whole pairs.
class FoldedUnits
{
public:
    explicit FoldedUnits(QStringView text)
        : m_units(text.utf16())
        , m_size(static_cast<size_t>(text.size()))
    { }

    size_t size() const { return m_size; }

    char32_t operator[](size_t i) const { return Folded(m_units[i]); }

    char32_t At(size_t i, size_t& next) const
    {
        next = i + 1;
        return (*this)[i];
    }

    size_t Next(size_t i) const { return i + 1; }

private:
    const char16_t* m_units;
    size_t m_size;
};

// A name read as its folded characters straight from its UTF-16 units, in one pass: a surrogate pair
// is one character, and a lone surrogate reads as U+FFFD, as QStringView::toUcs4 gives it (so the
// pattern, decoded that way once, and the name are read alike).
class FoldedName
{
public:
    explicit FoldedName(QStringView text)
        : m_units(text.utf16())
        , m_size(static_cast<size_t>(text.size()))
    { }

    size_t size() const { return m_size; }

    // The folded character that starts at unit i; next is set to the unit after it.
    char32_t At(size_t i, size_t& next) const
    {
        const char16_t unit = m_units[i];
        next = i + 1;
        if (!QChar::isSurrogate(unit)) [[likely]]
            return Folded(unit);
        if (QChar::isHighSurrogate(unit) && next < m_size && QChar::isLowSurrogate(m_units[next])) {
            ++next;
            return Folded(QChar::surrogateToUcs4(unit, m_units[i + 1]));
        }
        return QChar::ReplacementCharacter;
    }

    size_t Next(size_t i) const
    {
        size_t next = 0;
        At(i, next);
        return next;
    }

private:
    const char16_t* m_units;
    size_t m_size;
};

bool Matches(char32_t patternChar, char32_t nameChar)
{
    return patternChar == U'?' || patternChar == nameChar;
}

template<typename Text> bool MatchFolded(std::span<const char32_t> wild, const Text& text)
{
    size_t w = 0;
    size_t t = 0;
    size_t next = 0;

    // Up to the first '*' every character must match in place.
    while (t < text.size() && (w == wild.size() || wild[w] != U'*')) {
        if (w == wild.size() || !Matches(wild[w], text.At(t, next)))
            return false;
        ++w;
        t = next;
    }

    // After it, a mismatch goes back to the last '*' and lets it take one more character of the name.
    size_t starResume = 0;
    size_t starTaken = 0;
    while (t < text.size()) {
        if (w < wild.size() && wild[w] == U'*') {
            if (++w == wild.size())
                return true;
            starResume = w;
            starTaken = t;
        } else if (w < wild.size() && Matches(wild[w], text.At(t, next))) {
            ++w;
            t = next;
        } else {
            w = starResume;
            starTaken = text.Next(starTaken);
            t = starTaken;
        }
    }

    while (w < wild.size() && wild[w] == U'*')
        ++w;
    return w == wild.size();
}

} // namespace

CWildcardPattern::CWildcardPattern(const QString& pattern)
    : m_folded(FoldedCharacters(pattern))
    , m_unitsSuffice(std::none_of(m_folded.begin(), m_folded.end(),
          [](char32_t c) { return c == U'?' || c > 0xFFFF || c == QChar::ReplacementCharacter; }))
{
    const auto lastStar = std::find(m_folded.rbegin(), m_folded.rend(), U'*');
    if (m_unitsSuffice && lastStar != m_folded.rend())
        m_fixedTail = static_cast<size_t>(lastStar - m_folded.rbegin());
}

bool CWildcardPattern::Matches(QStringView name) const
{
    if (!m_unitsSuffice)
        return MatchFolded(m_folded, FoldedName(name));

    // What follows the last '*' can only match the end of the name, unit for unit: compared first,
    // it turns most names away at once, and the rest of the pattern is left for the rest of the name.
    const size_t nameSize = static_cast<size_t>(name.size());
    if (nameSize < m_fixedTail)
        return false;
    const size_t head = m_folded.size() - m_fixedTail;
    const FoldedUnits end(name.last(static_cast<qsizetype>(m_fixedTail)));
    for (size_t i = 0; i < m_fixedTail; ++i) {
        if (m_folded[head + i] != end[i])
            return false;
    }
    return MatchFolded(std::span(m_folded).first(head),
        FoldedUnits(name.first(static_cast<qsizetype>(nameSize - m_fixedTail))));
}

bool MatchWildcard(const QString& pattern, const QString& name)
{
    return CWildcardPattern(pattern).Matches(name);
}
