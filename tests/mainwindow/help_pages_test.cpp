#include "mainwindow/help_pages.h"

#include "foundation/global_functions.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <set>

namespace {

// Every dialog, property page and pane of the client that asks for help by its template id.
constexpr int kDialogsWithHelp[] = {100, 107, 131, 132, 133, 134, 135, 137, 138, 147, 148, 149, 150, 151, 152,
    153, 154, 155, 156, 157, 158, 159, 160, 162, 164, 171, 172, 173, 174, 190, 195, 201, 240, 243, 251, 252,
    254, 256, 257, 260, 261, 269, 271, 274, 278, 280, 281, 285, 286, 288, 293, 310, 313, 341, 346, 347, 352,
    410, 411, 412, 413, 414, 415, 416, 421, 423, 425, 426, 434, 435, 474, 476, 478, 491, 502, 505, 510, 514,
    521, 523, 524, 526, 570};
// Topics opened by number: the connect failure's link.
constexpr int kDirectTopics[] = {701};

QString ReadResource(const QUrl& url)
{
    QFile file(QLatin1Char(':') + url.path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::set<int> TopicsTheClientOpens()
{
    std::set<int> topics(std::begin(kDirectTopics), std::end(kDirectTopics));
    for (const int dialog : kDialogsWithHelp) {
        for (int page = 0; page <= 3; ++page)
            topics.insert(CGlobalFunctions::HelpContextForDialog(dialog, page));
    }
    return topics;
}

TEST(HelpPagesTest, EveryTopicTheClientOpensHasAPageWithATitleAndText)
{
    for (const int topic : TopicsTheClientOpens()) {
        SCOPED_TRACE(topic);
        ASSERT_TRUE(HelpPages::HasTopicPage(topic));
        const QUrl url = HelpPages::TopicUrl(topic);
        EXPECT_EQ(url.fileName(), QStringLiteral("topic%1.html").arg(topic));
        QTextDocument page;
        page.setHtml(ReadResource(url));
        EXPECT_FALSE(page.metaInformation(QTextDocument::DocumentTitle).isEmpty());
        EXPECT_GT(page.toPlainText().simplified().size(), 60) << "a page says what the window is for";
    }
    EXPECT_FALSE(HelpPages::HasTopicPage(99999));
    EXPECT_EQ(HelpPages::TopicUrl(99999), HelpPages::ContentsUrl()) << "an unknown topic still answers";
}

TEST(HelpPagesTest, EveryLinkOfEveryPageLeadsToAPage)
{
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    std::vector<QUrl> pages = {HelpPages::ContentsUrl(), HelpPages::IndexUrl()};
    for (const int topic : TopicsTheClientOpens())
        pages.push_back(HelpPages::TopicUrl(topic));
    for (const QUrl& page : pages) {
        const QString text = ReadResource(page);
        ASSERT_FALSE(text.isEmpty()) << page.toString().toStdString();
        auto links = link.globalMatch(text);
        while (links.hasNext()) {
            const QUrl target = page.resolved(QUrl(links.next().captured(1)));
            EXPECT_FALSE(ReadResource(target).isEmpty())
                << page.toString().toStdString() << " -> " << target.toString().toStdString();
        }
    }
}

TEST(HelpPagesTest, IndexAndSearchFindTheirTopics)
{
    const std::vector<HelpPages::Entry> index = HelpPages::IndexEntries();
    ASSERT_GT(index.size(), 100u);
    const auto proxy = std::find_if(index.begin(), index.end(),
        [](const HelpPages::Entry& entry) { return entry.text.startsWith(QStringLiteral("proxy")); });
    ASSERT_NE(proxy, index.end());
    EXPECT_FALSE(ReadResource(proxy->url).isEmpty());

    const std::vector<HelpPages::Entry> found = HelpPages::Search(QStringLiteral("  PROXY   socks4 "));
    std::set<QString> pages;
    for (const HelpPages::Entry& entry : found) {
        EXPECT_FALSE(entry.text.isEmpty());
        pages.insert(entry.url.fileName());
    }
    EXPECT_EQ(pages, (std::set<QString> {QStringLiteral("topic309.html"), QStringLiteral("topic370.html")}));
    EXPECT_TRUE(HelpPages::Search(QStringLiteral("   ")).empty());
    EXPECT_TRUE(HelpPages::Search(QStringLiteral("proxy zebra")).empty()) << "every word must be found";
}

// The contents list each title once, and pages explain the file list's status values, its icons, the
// Output pane and what merging does at check in and at get.
TEST(HelpPagesTest, ContentsListEachTitleOnceAndThePagesExplainStatusIconsAndMerging)
{
    static const QRegularExpression entry(QStringLiteral("<li><a href=\"[^\"]+\">([^<]+)</a></li>"));
    QStringList titles;
    auto entries = entry.globalMatch(ReadResource(HelpPages::ContentsUrl()));
    while (entries.hasNext())
        titles << entries.next().captured(1);
    ASSERT_GT(titles.size(), 90);
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size())
        << titles.join(u'|').toStdString();

    struct Case
    {
        QString words;
        QStringList mustMention;
    };
    const Case cases[] = {
        {QStringLiteral("status normal missing old modified unknown"),
            {"Normal", "Missing", "Old", "Modified", "Unknown"}},
        {QStringLiteral("icons pinned padlock"), {"pinned", "exclusive lock", "shared"}},
        {QStringLiteral("output pane clear status window"), {"red", "Clear Status Window"}},
        {QStringLiteral("merge check in newer version"), {"merge program", "checked out"}},
        {QStringLiteral("merge replace writable skip"), {"Ask", "Replace", "Skip", "Merge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.toStdString());
        const std::vector<HelpPages::Entry> found = HelpPages::Search(c.words);
        ASSERT_FALSE(found.empty());
        QTextDocument page;
        page.setHtml(ReadResource(found.front().url));
        for (const QString& word : c.mustMention)
            EXPECT_TRUE(page.toPlainText().contains(word)) << word.toStdString();
    }
}

} // namespace
