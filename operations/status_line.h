#pragma once

#include <QString>

#include <vector>

// One status line of a running operation. Kind 0 is an error line (red in the Output pane); any other
// kind is a normal line, 1 for titles and completions.
struct CStatusLine
{
    QString text;
    int kind = 1;
};
using CStatusLineArray = std::vector<CStatusLine>;
