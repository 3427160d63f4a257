/*
 * Gives Qt the names it builds per-application folder paths from.
 */
#include "platform/app_folders.h"

#include <QCoreApplication>

void InitAppIdentity()
{
    // fromLatin1 takes each byte as one character; non-ASCII UTF-8 names would garble.
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppIdentity::Organization));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppIdentity::Application));
}
