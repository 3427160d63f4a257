#include "mainwindow/match_wildcard.h"

#include <QChar>
#include <QList>

#include <algorithm>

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

bool HasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// A name without surrogate pairs seen as its folded characters, one per UTF-16 unit, folded as they
// are read (a character outside the Basic Multilingual Plane never folds into or out of it).
class FoldedUnits
{
public:
    explicit FoldedUnits(QStringView text)
        : m_text(text)
    { }
    size_t size() const { return static_cast<size_t>(m_text.size()); }
    char32_t operator[](size_t i) const { return Folded(m_text[static_cast<qsizetype>(i)].unicode()); }

private:
    QStringView m_text;
};

bool Matches(char32_t patternChar, char32_t nameChar)
{
    return patternChar == U'?' || patternChar == nameChar;
}

template<typename Text> bool MatchFolded(const std::vector<char32_t>& wild, const Text& text)
{
    size_t w = 0;
    size_t t = 0;

    // Up to the first '*' every character must match in place.
    while (t < text.size() && (w == wild.size() || wild[w] != U'*')) {
        if (w == wild.size() || !Matches(wild[w], text[t]))
            return false;
        ++w;
        ++t;
    }

    // After it, a mismatch goes back to the last '*' and lets it take one more character of the name.
    size_t starResume = 0;
    size_t textResume = 0;
    while (t < text.size()) {
        if (w < wild.size() && wild[w] == U'*') {
            if (++w == wild.size())
                return true;
            starResume = w;
            textResume = t + 1;
        } else if (w < wild.size() && Matches(wild[w], text[t])) {
            ++w;
            ++t;
        } else {
            w = starResume;
            t = textResume++;
        }
    }

    while (w < wild.size() && wild[w] == U'*')
        ++w;
    return w == wild.size();
}

} // namespace

CWildcardPattern::CWildcardPattern(const QString& pattern)
    : m_folded(FoldedCharacters(pattern))
    , m_hasSurrogates(HasSurrogates(pattern))
{ }

bool CWildcardPattern::Matches(QStringView name) const
{
    // Where either side holds a character outside the Basic Multilingual Plane, units and characters
    // differ, and the name is compared character by character.
    if (m_hasSurrogates || HasSurrogates(name))
        return MatchFolded(m_folded, FoldedCharacters(name));
    return MatchFolded(m_folded, FoldedUnits(name));
}

bool MatchWildcard(const QString& pattern, const QString& name)
{
    return CWildcardPattern(pattern).Matches(name);
}
