#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Whether a file name matches a wildcard pattern: '?' stands for any one character, '*' for any run of
// characters (none included); every other character matches itself without regard to case. Both texts
// are compared character by character (whole Unicode characters, any length), so names in any script
// match as they are shown. No other character is special.
bool MatchWildcard(const QString& pattern, const QString& name);

// The same test with the pattern prepared once, for matching many names: a name is matched where it
// lies, without a copy. Immutable after construction, so one object may serve several threads.
class CWildcardPattern
{
public:
    explicit CWildcardPattern(const QString& pattern);

    bool Matches(QStringView name) const;

private:
    std::vector<char32_t> m_folded;
    // Whether the name may be read unit by unit: see FoldedUnits.
    bool m_unitsSuffice = false;
    // How many characters follow the last '*' when the name is read unit by unit; 0 otherwise.
    size_t m_fixedTail = 0;
};
