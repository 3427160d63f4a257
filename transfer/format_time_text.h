#pragma once

#include <QDateTime>
#include <QString>

// Formats a local time by a narrow format text: %H %M %S (two digits each, hours 00-23), %Y (four
// digits), %y %m %d (two digits) and %% are filled in; any other directive adds nothing, so
// "%D%H%M%S" gives six digits HHMMSS. Other characters are copied.
QString FormatTimeText(const QDateTime& time, const char* format);
