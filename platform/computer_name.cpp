/*
 * Turns the system's host name into a short upper-case one, so "build7.lan" becomes "BUILD7".
 */
#include "platform/computer_name.h"

#include <climits>
#include <unistd.h>

QString ComputerNameFromHostName(const QString& hostName)
{
    QString name = hostName.section(QLatin1Char('.'), 0, 0);
    return name.left(MaxComputerNameLength).toUpper();
}

QString GetLocalComputerName()
{
    // The last byte stays zero, which ends even a truncated name.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return ComputerNameFromHostName(QString::fromLocal8Bit(buffer));
}
