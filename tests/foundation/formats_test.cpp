/*
 * Checks the formatting, conversion and comparison helpers, and the message and help services that
 * can be swapped at run time. Sizes and dialog numbers are checked from tables. Local dates depend
 * on the time zone of the process, so the conversion test sets one for its own scope. The service
 * tests install a recorder, call through the public entry point, and uninstall the recorder before
 * it goes out of scope.
 */
#include "foundation/global_functions.h"
#include "foundation/help_service.h"
#include "foundation/message_service.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdint>
#include <ctime>
#include <vector>

namespace {

// 2010-12-31 12:00:00 UTC as a file time.
constexpr uint64_t kNewYearsEveNoon = 1293796800000ULL * 10000 + 116444736000000000ULL;

// Runs a test body in a zone two hours east of UTC, and restores the zone afterwards.
class ScopedZone
{
public:
    explicit ScopedZone(const char* zone)
        : m_old(qgetenv("TZ"))
    {
        // Changing the variable is not enough: tzset makes the C library read it again.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedZone()
    {
        qputenv("TZ", m_old);
        ::tzset();
    }

private:
    QByteArray m_old;
};

TEST(FormatsTest, FormatsFileSizesTruncatedToTwoDecimals)
{
    struct Case
    {
        int64_t size;
        const char* text;
    };
    // A unit is left only when the size is more than 1024 of it, so 1024 stays in bytes and 1025
    // becomes 1 KB. Decimals are cut, not rounded: 1126 / 1024 is 1.0996 and shows as 1.09.
    // Trailing zeros are dropped, and a negative size stays in bytes.
    const Case cases[] = {
        {0, "0 B"},
        {500, "500 B"},
        {1024, "1024 B"},
        {1025, "1 KB"},
        {1075, "1.04 KB"},
        {1126, "1.09 KB"},
        {1536, "1.5 KB"},
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {1073741824, "1024 MB"},
        {10LL * 1073741824 + 1, "10 GB"},
        {-5, "-5 B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGlobalFunctions::FormatFileSize(c.size), c.text) << c.size;
}

TEST(FormatsTest, ConvertsFileTimesToAndFromLocalTime)
{
    // The sign in a POSIX zone string counts westward, so UTC-2 is two hours ahead of UTC and noon
    // reads as 14:00.
    ScopedZone zone("UTC-2");
    const QDateTime local = CGlobalFunctions::FileTimeToLocalDateTime(kNewYearsEveNoon);
    ASSERT_TRUE(local.isValid());
    EXPECT_EQ(local.time(), QTime(14, 0));
    EXPECT_EQ(CGlobalFunctions::FormatLocalDateTime(kNewYearsEveNoon), "2010-12-31 14:00:00");

    uint64_t back = 0;
    ASSERT_TRUE(CGlobalFunctions::VariantDateToFileTime(local, back));
    EXPECT_EQ(back, kNewYearsEveNoon);
    ASSERT_TRUE(CGlobalFunctions::VariantDateToFileTime(
        QDateTime(QDate(2010, 12, 31), QTime(14, 0), Qt::LocalTime), back));
    EXPECT_EQ(back, kNewYearsEveNoon);

    // A file time too large for a date gives an invalid date, and the text made from it is empty.
    EXPECT_FALSE(CGlobalFunctions::FileTimeToLocalDateTime(UINT64_MAX).isValid());
    EXPECT_EQ(CGlobalFunctions::FormatLocalDateTime(UINT64_MAX), "");
    // Midnight of the first day in a zone east of UTC lies before the earliest file time.
    EXPECT_FALSE(CGlobalFunctions::VariantDateToFileTime(QDateTime(), back));
    // The value was noon until now, so the zero shows that a failed conversion still writes its
    // output.
    EXPECT_EQ(back, 0u);
}

TEST(FormatsTest, InvalidDateInUtcGivesTheEarliestFileTime)
{
    // Starts at 1 so that the zero below must have been written by the call.
    uint64_t out = 1;
    EXPECT_TRUE(CGlobalFunctions::VariantDateToFileTime(QDateTime(), out));
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(CGlobalFunctions::FormatLocalDateTime(0), "1601-01-01 00:00:00");
}

TEST(FormatsTest, ComparesSixtyFourBitValuesHighHalfFirst)
{
    // Each value is passed as its low half, then its high half. The first is 1 * 2^32 + 0, one
    // more than the second, 0xFFFFFFFF, though its low half is smaller.
    EXPECT_EQ(CGlobalFunctions::CompareFileTimes(0, 1, 0xFFFFFFFFu, 0), 1);
    EXPECT_EQ(CGlobalFunctions::CompareFileTimes(0xFFFFFFFFu, 0, 0, 1), -1);
    EXPECT_EQ(CGlobalFunctions::CompareFileTimes(7, 7, 7, 7), 0);
    // The order is unsigned; read as signed, UINT64_MAX would be -1 and come first.
    EXPECT_EQ(CGlobalFunctions::CompareFileTimes(UINT64_MAX, uint64_t(INT64_MAX)), 1);

    // An empty list counts as set, while a single zero makes the answer 0.
    EXPECT_EQ(CGlobalFunctions::AreAllVersionsSet({}), 1);
    const std::vector<uint64_t> set {1, 2, 3};
    const std::vector<uint64_t> unset {1, 0, 3};
    EXPECT_EQ(CGlobalFunctions::AreAllVersionsSet(set), 1);
    EXPECT_EQ(CGlobalFunctions::AreAllVersionsSet(unset), 0);
}

TEST(FormatsTest, WideToAnsiNeverWritesPastTheBuffer)
{
    // Five characters but seven UTF-8 bytes, as two of them take two bytes each. The literal is
    // split because the final e would otherwise be read as part of the hex escape.
    const QString text = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                           "e");
    // A null buffer of size 0 asks for the number of bytes needed.
    EXPECT_EQ(CGlobalFunctions::WideToAnsi(text, nullptr, 0), 7);
    char buffer[8] = "-------";
    // One byte short: the call returns 0 and leaves the buffer alone instead of cutting the text.
    EXPECT_EQ(CGlobalFunctions::WideToAnsi(text, buffer, 6), 0);
    EXPECT_STREQ(buffer, "-------");
    EXPECT_EQ(CGlobalFunctions::WideToAnsi(text, buffer, 7), 7);
    EXPECT_EQ(QByteArray(buffer, 7), text.toUtf8());
    // This zero comes from the initializer. The call counts no terminator in its 7, so callers
    // must not rely on getting one.
    EXPECT_EQ(buffer[7], '\0');
}

class RecordingMessageService : public IMessageService
{
public:
    int ShowMessageBox(QObject* owner, const QString& caption, const QString& text, unsigned style,
        int helpContextId) override
    {
        this->owner = owner;
        this->caption = caption;
        this->text = text;
        this->style = style;
        this->helpContextId = helpContextId;
        return answer;
    }
    // Starts as a non-null marker, never dereferenced, so that a null owner passed on by the call
    // can be told from no call at all.
    QObject* owner = reinterpret_cast<QObject*>(1);
    QString caption, text;
    unsigned style = 0;
    int helpContextId = 0;
    int answer = MessageBoxResult::No;
};

TEST(FormatsTest, MessageBoxGoesThroughTheInstalledServiceWithTheProductCaption)
{
    RecordingMessageService service;
    SetMessageService(&service);
    const unsigned style
        = MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2;
    EXPECT_EQ(CGlobalFunctions::ShowMessageBox(nullptr, "Delete it?", style, -1), MessageBoxResult::No);
    // The service is a local object, so it must be uninstalled before the test returns.
    SetMessageService(nullptr);
    EXPECT_EQ(service.owner, nullptr);
    EXPECT_EQ(service.caption, "Vortelian Brimvault Keystead");
    EXPECT_EQ(service.text, "Delete it?");
    EXPECT_EQ(service.style, style);
    EXPECT_EQ(service.helpContextId, -1);
    EXPECT_NE(&MessageService(), &service);
}

TEST(FormatsTest, ConsoleServiceAnswersWithTheDefaultButton)
{
    // The first button is the default unless the style asks for the second, which is No in a
    // Yes/No box and Cancel in an OK/Cancel box.
    EXPECT_EQ(CConsoleMessageService::DefaultButton(MessageBoxStyle::IconError), MessageBoxResult::Ok);
    EXPECT_EQ(CConsoleMessageService::DefaultButton(MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion),
        MessageBoxResult::Yes);
    EXPECT_EQ(CConsoleMessageService::DefaultButton(MessageBoxStyle::YesNo | MessageBoxStyle::DefaultButton2),
        MessageBoxResult::No);
    EXPECT_EQ(
        CConsoleMessageService::DefaultButton(MessageBoxStyle::OkCancel | MessageBoxStyle::DefaultButton2),
        MessageBoxResult::Cancel);
}

TEST(FormatsTest, MapsDialogsToHelpTopics)
{
    struct Case
    {
        int dialog;
        int kind;
        int context;
    };
    // The kind matters only for some dialogs. Dialog 160 gives 309 for kind 2 and 308 for kind 1,
    // and its own number for other kinds. A dialog without an entry, such as 999, also gives its
    // own number.
    const Case cases[] = {
        {160, 2, 309},
        {160, 1, 308},
        {160, 0, 160},
        {160, 3, 160},
        {999, 0, 999},
        {107, 3, 369},
        {172, 0, 351},
        {172, 1, 361},
        {172, 2, 172},
        {260, 3, 350},
        {472, 0, 3280},
        {526, 0, 393},
        {146, 0, 302},
        {135, 2, 340},
        {131, 7, 313},
        {164, 9, 164},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGlobalFunctions::HelpContextForDialog(c.dialog, c.kind), c.context)
            << c.dialog << "/" << c.kind;
}

class RecordingHelpService : public IHelpService
{
public:
    void ShowHelpTopic(int contextId) override { topics.push_back(contextId); }
    std::vector<int> topics;
};

TEST(FormatsTest, HelpServiceCanBeInstalledAndRemoved)
{
    RecordingHelpService service;
    SetHelpService(&service);
    HelpService().ShowHelpTopic(CGlobalFunctions::HelpContextForDialog(261, 0));
    SetHelpService(nullptr);
    EXPECT_EQ(service.topics, std::vector<int> {342});
    EXPECT_NE(&HelpService(), &service);
}

} // namespace
