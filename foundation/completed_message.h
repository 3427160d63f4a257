#pragma once

#include <QString>

// The message of a step that succeeded, as status lines, results and out-parameters give it.
inline QString CompletedMessage()
{
    return QStringLiteral("Completed");
}

// The message of a step or run that went to its end with some of its items failed, e.g. "Get project
// failed: 4 of 6 files failed"; noun names what was counted. The one wording of a failure count.
inline QString ItemsFailedMessage(
    const QString& step, qsizetype failed, qsizetype total, const QString& noun = QStringLiteral("files"))
{
    return QStringLiteral("%1 failed: %2 of %3 %4 failed").arg(step).arg(failed).arg(total).arg(noun);
}
