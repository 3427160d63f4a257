// Sizes, dates, 64-bit comparisons, text conversion and the product's message box.
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "platform/app_folders.h"

#include <cstring>
#include <limits>

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01 (UTC).
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;
constexpr int64_t kFileTimePerMs = 10000;

// Rounds towards minus infinity for a positive divisor, where plain division truncates: -1 by
// 10000 gives -1, not 0, so times before 1970 do not slip to the next millisecond.
int64_t FloorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

QString CGlobalFunctions::FormatFileSize(int64_t size)
{
    struct Unit
    {
        int64_t bytes;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1LL << 30, "GB"}, {1LL << 20, "MB"}, {1LL << 10, "KB"}};
    int64_t divisor = 1;
    QString unit = QStringLiteral("B");
    for (const Unit& candidate : kUnits) {
        // Strictly greater, so exactly 1024 bytes stays "1024 B" and 1025 is the first size shown
        // in KB.
        if (size > candidate.bytes) {
            divisor = candidate.bytes;
            unit = QString::fromLatin1(candidate.name);
            break;
        }
    }
    if (size == 0)
        return QStringLiteral("0 ") + unit;
    const int64_t whole = size / divisor;
    // Cut off, not rounded. 1536 bytes gives 1 and 50, shown as "1.5 KB"; 1075 bytes gives 1 and
    // 4, and the padding to two digits makes that "1.04 KB" instead of "1.4 KB". When both digits
    // are zero the point is dropped too.
    const int64_t hundredths = (size % divisor) * 100 / divisor;
    QString decimals = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (decimals.isEmpty())
        return QStringLiteral("%1 %2").arg(whole).arg(unit);
    return QStringLiteral("%1.%2 %3").arg(whole).arg(decimals, unit);
}

QDateTime CGlobalFunctions::FileTimeToLocalDateTime(uint64_t fileTime)
{
    // Larger values do not fit the signed arithmetic below; the caller gets an invalid QDateTime.
    if (fileTime > uint64_t(std::numeric_limits<int64_t>::max()))
        return QDateTime();
    const int64_t ms = FloorDiv(int64_t(fileTime) - kFileTimeUnixEpoch, kFileTimePerMs);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

bool CGlobalFunctions::VariantDateToFileTime(const QDateTime& date, uint64_t& fileTime)
{
    // Stays 0 on every failing return. An invalid date is not itself a failure: local midnight of
    // 1601-01-01 takes its place and goes through the same range check.
    fileTime = 0;
    const QDateTime local
        = date.isValid() ? date.toLocalTime() : QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::LocalTime);
    if (!local.isValid())
        return false;
    const int64_t ms = local.toMSecsSinceEpoch();
    // With ms inside these bounds the result lies between 0 and the int64_t maximum, so neither
    // the multiplication nor the addition below can overflow.
    constexpr int64_t kMaxMs = (std::numeric_limits<int64_t>::max() - kFileTimeUnixEpoch) / kFileTimePerMs;
    constexpr int64_t kMinMs = -kFileTimeUnixEpoch / kFileTimePerMs;
    if (ms < kMinMs || ms > kMaxMs)
        return false;
    fileTime = uint64_t(ms * kFileTimePerMs + kFileTimeUnixEpoch);
    return true;
}

QString CGlobalFunctions::FormatLocalDateTime(uint64_t fileTime)
{
    // An invalid QDateTime formats as an empty string, so a time out of range shows as no text.
    return FileTimeToLocalDateTime(fileTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int CGlobalFunctions::CompareFileTimes(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh)
{
    // The high half is widened first, since shifting a 32-bit value by 32 is undefined.
    return CompareFileTimes((uint64_t(aHigh) << 32) | aLow, (uint64_t(bHigh) << 32) | bLow);
}

int CGlobalFunctions::CompareFileTimes(uint64_t a, uint64_t b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// Returns 1 for an empty list, as no zero is found in it.
int CGlobalFunctions::AreAllVersionsSet(std::span<const uint64_t> versions)
{
    for (uint64_t version : versions) {
        if (version == 0)
            return 0;
    }
    return 1;
}

int CGlobalFunctions::WideToAnsi(const QString& text, char* buffer, int size)
{
    // The bytes are UTF-8, and no terminating zero is counted or written. A size of 0 asks for the
    // length needed; a buffer that is too small is left untouched and gives 0, as does empty text.
    const QByteArray bytes = text.toUtf8();
    if (size == 0)
        return int(bytes.size());
    if (!buffer || size < 0 || bytes.size() > size)
        return 0;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    return int(bytes.size());
}

int CGlobalFunctions::ShowMessageBox(QObject* owner, const QString& text, unsigned style, int helpContextId)
{
    return MessageService().ShowMessageBox(
        owner, QString::fromLatin1(AppIdentity::MessageCaption), text, style, helpContextId);
}
