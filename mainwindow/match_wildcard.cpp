#include "mainwindow/match_wildcard.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <span>
#include <string_view>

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

bool MatchFolded(std::span<const char32_t> wild, const FoldedName& text)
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

// A UTF-16 unit folded as the pattern's characters are. A character of the Basic Multilingual Plane
// folds to one of the same plane, and a unit of a surrogate pair stays as it is, so a name folded unit
// by unit holds the same units as its folded characters would.
char16_t FoldedUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t {unit}));
}

bool EqualsFolded(const char16_t* units, std::u16string_view folded)
{
    for (size_t i = 0; i < folded.size(); ++i) {
        if (FoldedUnit(units[i]) != folded[i])
            return false;
    }
    return true;
}

constexpr size_t kNowhere = std::u16string_view::npos;

// Where the folded run (never empty) first occurs in the units, from unit from on, or kNowhere.
size_t FindFolded(const char16_t* units, size_t size, size_t from, std::u16string_view run)
{
    const char16_t first = run.front();
    const std::u16string_view rest = run.substr(1);
    for (size_t i = from; i + run.size() <= size; ++i) {
        if (FoldedUnit(units[i]) == first && EqualsFolded(units + i + 1, rest))
            return i;
    }
    return kNowhere;
}

std::u16string UnitsOf(std::span<const char32_t> characters)
{
    std::u16string units;
    units.reserve(characters.size());
    for (const char32_t c : characters)
        units.push_back(static_cast<char16_t>(c));
    return units;
}

} // namespace

CWildcardPattern::CWildcardPattern(const QString& pattern)
    : m_folded(FoldedCharacters(pattern))
    , m_unitsSuffice(std::none_of(m_folded.begin(), m_folded.end(),
          [](char32_t c) { return c == U'?' || c > 0xFFFF || c == QChar::ReplacementCharacter; }))
{
    if (!m_unitsSuffice)
        return;
    const std::span<const char32_t> wild(m_folded);
    const auto firstStar = std::find(wild.begin(), wild.end(), U'*');
    m_hasStar = firstStar != wild.end();
    m_head = UnitsOf({wild.begin(), firstStar});
    m_fixedUnits = m_head.size();
    if (!m_hasStar)
        return;
    const auto lastStar = std::find(wild.rbegin(), wild.rend(), U'*').base() - 1;
    m_tail = UnitsOf({lastStar + 1, wild.end()});
    m_fixedUnits += m_tail.size();
    for (auto runStart = firstStar + 1; runStart < lastStar;) {
        const auto runEnd = std::find(runStart, lastStar, U'*');
        if (runEnd != runStart) {
            m_middle.push_back(UnitsOf({runStart, runEnd}));
            m_fixedUnits += m_middle.back().size();
            if (m_middle.back().size() > m_middle[m_longestMiddle].size())
                m_longestMiddle = m_middle.size() - 1;
        }
        runStart = runEnd + 1;
    }
}

bool CWildcardPattern::Matches(QStringView name) const
{
    return m_unitsSuffice ? MatchesFixedRuns(name) : MatchFolded(m_folded, FoldedName(name));
}

// The name must hold the pattern's fixed units in all, begin with the head and end with the tail
// (compared first: they turn most names away at once), and hold the middle runs in order between
// them. Taking each middle run where it first occurs leaves the most room for the runs after it. A
// run is looked for by its first unit, the name folded unit by unit where it lies (no copy); only
// where that unit matches are the units after it compared. The longest run is looked for first, as a name
// that lacks it fails without the others being searched.
bool CWildcardPattern::MatchesFixedRuns(QStringView name) const
{
    const size_t size = static_cast<size_t>(name.size());
    const char16_t* units = name.utf16();
    if (!m_hasStar)
        return size == m_head.size() && EqualsFolded(units, m_head);
    if (size < m_fixedUnits || !EqualsFolded(units + size - m_tail.size(), m_tail)
        || !EqualsFolded(units, m_head))
        return false;
    if (m_middle.empty())
        return true;

    const char16_t* const between = units + m_head.size();
    const size_t room = size - m_head.size() - m_tail.size();
    if (m_middle.size() > 1 && FindFolded(between, room, 0, m_middle[m_longestMiddle]) == kNowhere)
        return false;
    size_t from = 0;
    for (const std::u16string& run : m_middle) {
        const size_t at = FindFolded(between, room, from, run);
        if (at == kNowhere)
            return false;
        from = at + run.size();
    }
    return true;
}

bool MatchWildcard(const QString& pattern, const QString& name)
{
    return CWildcardPattern(pattern).Matches(name);
}

bool MatchWildcardCharacterwise(const QString& pattern, const QString& name)
{
    return MatchFolded(FoldedCharacters(pattern), FoldedName(name));
}
