#pragma once

#include <QString>

// Whether a file name matches a wildcard pattern: '?' stands for any one character, '*' for any run of
// characters (none included); every other character matches itself without regard to case. Both texts
// are compared character by character (whole Unicode characters, any length), so names in any script
// match as they are shown. No other character is special.
bool MatchWildcard(const QString& pattern, const QString& name);
