/*
 * Builds the text in one pass over the format, copying plain characters and handing the letter
 * after each percent sign to Directive.
 */
#include "transfer/format_time_text.h"

namespace {

QString TwoDigits(int value)
{
    // Pads with zeros to a width of two, so 7 gives "07"; a longer number is not cut.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString Directive(const QDateTime& time, char letter)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    switch (letter) {
    case 'H':
        return TwoDigits(clock.hour());
    case 'M':
        return TwoDigits(clock.minute());
    case 'S':
        return TwoDigits(clock.second());
    case 'Y':
        return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    case 'y':
        return TwoDigits(date.year() % 100);
    case 'm':
        return TwoDigits(date.month());
    case 'd':
        return TwoDigits(date.day());
    case '%':
        return QStringLiteral("%");
    default:
        return QString();
    }
}

} // namespace

QString FormatTimeText(const QDateTime& time, const char* format)
{
    QString result;
    for (const char* p = format; p != nullptr && *p != '\0'; ++p) {
        if (*p != '%') {
            result += QLatin1Char(*p);
            continue;
        }
        // A percent sign that ends the format is dropped; stepping past it would read beyond the
        // terminator.
        if (*(p + 1) == '\0')
            break;
        // The letter is consumed with its percent sign, so "%%" yields one sign.
        ++p;
        result += Directive(time, *p);
    }
    return result;
}
