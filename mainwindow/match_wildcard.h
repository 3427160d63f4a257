#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <vector>

// Whether a file name matches a wildcard pattern: '?' stands for any one character, '*' for any run of
// characters (none included); every other character matches itself without regard to case. Both texts
// are compared character by character (whole Unicode characters, any length), so names in any script
// match as they are shown. No other character is special.
bool MatchWildcard(const QString& pattern, const QString& name);

// The same match without any shortcut: the name is read character by character against the whole
// pattern. Every faster road of CWildcardPattern must give its answers.
bool MatchWildcardCharacterwise(const QString& pattern, const QString& name);

// The same test with the pattern prepared once, for matching many names: a name is matched where it
// lies, without a copy. Immutable after construction, so one object may serve several threads.
class CWildcardPattern
{
public:
    explicit CWildcardPattern(const QString& pattern);

    bool Matches(QStringView name) const;

private:
    bool MatchesFixedRuns(QStringView name) const;

    std::vector<char32_t> m_folded;
    // Whether the name may be read unit by unit: a pattern of '*' and plain characters of the Basic
    // Multilingual Plane, whose fixed runs below are then searched for in the name.
    bool m_unitsSuffice = false;
    // The folded runs of such a pattern: before the first '*' (the whole pattern without one), after
    // the last '*', and the non-empty runs between, in order.
    std::u16string m_head;
    std::u16string m_tail;
    std::vector<std::u16string> m_middle;
    bool m_hasStar = false;
    // The units a name needs at least, and which middle run is the longest (searched for first).
    size_t m_fixedUnits = 0;
    size_t m_longestMiddle = 0;
};
