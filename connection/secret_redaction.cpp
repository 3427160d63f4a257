#include "connection/secret_redaction.h"

#include <QRegularExpression>

QString RedactSecret(const QString& text, const QString& password)
{
    const QString mask = QString::fromLatin1(RedactedSecretMask);
    QString out = text;
    if (!password.isEmpty())
        out.replace(password, mask);
    // user:password@ right after "://": keep the user, mask the password.
    static const QRegularExpression userInfo(QStringLiteral("(://[^/\\s:@]*):[^/\\s@]*@"));
    out.replace(userInfo, QStringLiteral("\\1:") + mask + QLatin1Char('@'));
    return out;
}
