#pragma once

#include <QString>

// The message of a step that succeeded, as status lines, results and out-parameters give it.
inline QString CompletedMessage()
{
    return QStringLiteral("Completed");
}
