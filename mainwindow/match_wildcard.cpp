#include "mainwindow/match_wildcard.h"

#include <QChar>
#include <QList>

#include <vector>

namespace {

std::vector<char32_t> FoldedCharacters(const QString& text)
{
    std::vector<char32_t> characters;
    characters.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        characters.push_back(QChar::toCaseFolded(c));
    return characters;
}

bool Matches(char32_t patternChar, char32_t nameChar)
{
    return patternChar == U'?' || patternChar == nameChar;
}

} // namespace

bool MatchWildcard(const QString& pattern, const QString& name)
{
    const std::vector<char32_t> wild = FoldedCharacters(pattern);
    const std::vector<char32_t> text = FoldedCharacters(name);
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
