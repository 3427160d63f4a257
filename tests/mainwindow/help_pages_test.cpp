/*
 * Checks the help pages built into the program's resources: that each topic the client can open
 * has a page, that links lead somewhere, that index and search find their topics, and that the
 * pages say enough. The tests read pages through ReadResource, where an empty string stands for a
 * page that is not there. Topic numbers come from dialog ids through the client's own mapping, so
 * a change to that mapping is tested along with the pages.
 */
#include "mainwindow/help_pages.h"

#include "foundation/global_functions.h"

#include <QDir>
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
    410, 411, 412, 413, 414, 415, 416, 421, 423, 425, 426, 434, 435, 474, 476, 478, 481, 491, 502, 505, 510,
    514, 521, 523, 524, 526, 570};
// Topics opened by number: the connect failure's link.
constexpr int kDirectTopics[] = {701};

// Turns an address such as qrc:/help/topic701.html into the resource path :/help/topic701.html. A
// fragment is not part of the path, so a link to a place within a page reads that whole page.
QString ReadResource(const QUrl& url)
{
    QFile file(QLatin1Char(':') + url.path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::set<int> TopicsTheClientOpens()
{
    // These numbers are topics already and skip the mapping from dialog ids.
    std::set<int> topics(std::begin(kDirectTopics), std::end(kDirectTopics));
    for (const int dialog : kDialogsWithHelp) {
        // Tries the kinds 0 to 3 for each dialog, as one dialog can have a different topic for
        // each of its uses. Kinds that share a topic fall together in the set.
        for (int page = 0; page <= 3; ++page)
            topics.insert(CGlobalFunctions::HelpContextForDialog(dialog, page));
    }
    return topics;
}

// The page's own words: its text without the title and the closing "See also" links.
QString Explanation(const QUrl& url)
{
    QTextDocument page;
    page.setHtml(ReadResource(url));
    QString text = page.toPlainText();
    // The last occurrence is taken so that the same words earlier in the text do not cut it short.
    // Without any, lastIndexOf gives -1 and left(-1) returns the whole text.
    text = text.left(text.lastIndexOf(QStringLiteral("See also:")));
    // Cuts as many characters as the title has, which relies on the page's text beginning with its
    // title as a heading. The title "Add Files", for instance, would take the first 9 characters.
    text.remove(0, page.metaInformation(QTextDocument::DocumentTitle).size());
    return text.simplified();
}

TEST(HelpPagesTest, EveryTopicTheClientOpensHasAPageWithATitleAndText)
{
    for (const int topic : TopicsTheClientOpens()) {
        SCOPED_TRACE(topic);
        // A missing page ends the test here, since TopicUrl would answer with the contents page
        // and the checks below would then judge the wrong text.
        ASSERT_TRUE(HelpPages::HasTopicPage(topic));
        const QUrl url = HelpPages::TopicUrl(topic);
        EXPECT_EQ(url.fileName(), QStringLiteral("topic%1.html").arg(topic));
        QTextDocument page;
        page.setHtml(ReadResource(url));
        EXPECT_FALSE(page.metaInformation(QTextDocument::DocumentTitle).isEmpty());
        // This counts the whole text with heading and links; the limit of 150 below counts just
        // what Explanation leaves.
        EXPECT_GT(page.toPlainText().simplified().size(), 60) << "a page says what the window is for";
        // A page reached from a window explains it: a stub of a line or two is no help.
        EXPECT_GE(Explanation(url).size(), 150) << Explanation(url).toStdString();
    }
    EXPECT_FALSE(HelpPages::HasTopicPage(99999));
    EXPECT_EQ(HelpPages::TopicUrl(99999), HelpPages::ContentsUrl()) << "an unknown topic still answers";
}

// No page of the help is a stub: each says, besides its title, what the window's choices do and what to do
// next, in at least a few sentences.
TEST(HelpPagesTest, EveryPageHoldsAtLeastAFewSentencesWithItsTitle)
{
    // Lists the resource folder itself, so pages that no window opens are held to the same
    // measure.
    const QDir folder(QStringLiteral(":/help"));
    const QStringList pages = folder.entryList({QStringLiteral("*.html")}, QDir::Files);
    // Keeps the test from passing on an empty or shortened listing, where the loop would have
    // little to check.
    ASSERT_GT(pages.size(), 100);
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument page;
        page.setHtml(ReadResource(QUrl(QStringLiteral("qrc:/help/") + name)));
        QString text = page.toPlainText();
        // The check for a found position is needed because truncate, unlike left, empties the text
        // when given -1. The title stays in, so it counts towards the 250 characters.
        if (const qsizetype links = text.lastIndexOf(QStringLiteral("See also:")); links >= 0)
            text.truncate(links);
        EXPECT_GE(text.simplified().size(), 250) << text.simplified().toStdString();
    }
}

TEST(HelpPagesTest, EveryLinkOfEveryPageLeadsToAPage)
{
    // Captures what stands between the quotes of an href; an empty href does not match.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    // The walk starts from the contents, the index and the client's topics. Targets are checked to
    // exist, but their own links are not followed.
    std::vector<QUrl> pages = {HelpPages::ContentsUrl(), HelpPages::IndexUrl()};
    for (const int topic : TopicsTheClientOpens())
        pages.push_back(HelpPages::TopicUrl(topic));
    for (const QUrl& page : pages) {
        const QString text = ReadResource(page);
        // An unreadable page has no links to fail on, so it must be caught here.
        ASSERT_FALSE(text.isEmpty()) << page.toString().toStdString();
        auto links = link.globalMatch(text);
        while (links.hasNext()) {
            // Links are relative to the page they stand on: topic701.html on a page in qrc:/help/
            // becomes qrc:/help/topic701.html. One that is just a fragment resolves to the page
            // itself.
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

    // Capitals and extra blanks in the query must make no difference.
    const std::vector<HelpPages::Entry> found = HelpPages::Search(QStringLiteral("  PROXY   socks4 "));
    // A set of file names leaves the order of the results, and several entries for one page, out
    // of the comparison.
    std::set<QString> pages;
    for (const HelpPages::Entry& entry : found) {
        EXPECT_FALSE(entry.text.isEmpty());
        pages.insert(entry.url.fileName());
    }
    EXPECT_EQ(pages, (std::set<QString> {QStringLiteral("topic309.html"), QStringLiteral("topic370.html")}));
    // A query of blanks holds no words; it must find nothing rather than match every page.
    EXPECT_TRUE(HelpPages::Search(QStringLiteral("   ")).empty());
    EXPECT_TRUE(HelpPages::Search(QStringLiteral("proxy zebra")).empty()) << "every word must be found";
}

// The contents list each title once, and pages explain the file list's status values, its icons, the
// Output pane and what merging does at check in and at get.
TEST(HelpPagesTest, ContentsListEachTitleOnceAndThePagesExplainStatusIconsAndMerging)
{
    // Matches a list item that holds one link with plain text. A title with markup inside would
    // not be counted, which the minimum number of titles below helps to notice.
    static const QRegularExpression entry(QStringLiteral("<li><a href=\"[^\"]+\">([^<]+)</a></li>"));
    QStringList titles;
    auto entries = entry.globalMatch(ReadResource(HelpPages::ContentsUrl()));
    while (entries.hasNext())
        titles << entries.next().captured(1);
    ASSERT_GT(titles.size(), 90);
    // The set drops repeated titles, so the sizes are equal when there are none. On failure the
    // whole list is printed to find the double.
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size())
        << titles.join(u'|').toStdString();

    // A query, and the words that the first page it finds must contain.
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
        // Looks at the first result alone, so the test also fixes the ranking: the page that
        // explains the matter has to come before others that mention it.
        page.setHtml(ReadResource(found.front().url));
        for (const QString& word : c.mustMention)
            EXPECT_TRUE(page.toPlainText().contains(word)) << word.toStdString();
    }
}

// The page a window's Help opens names every labelled control of that window, as the window shows it,
// so that a stub page or a control left out is caught.
TEST(HelpPagesTest, ThePageAWindowOpensNamesEachOfItsLabelledControls)
{
    // One use of a dialog and the labels its help page must name.
    struct Window
    {
        int dialogId;
        // Passed to HelpContextForDialog with the id. The same dialog can show other controls for
        // another kind: 135 needs "Share" for kind 1 but not for kind 2.
        int kind;
        QStringList labels;
    };
    // Both kinds of dialog 201 have the same labels, so the list is written once.
    const QStringList viewOrEdit {"View Vortelian Brimvault Keystead's copy of this file",
        "Check out this file and edit it in your working folder",
        "Use the system default application for this file type", "Use Application", "Browse...", "Arguments",
        "Only show this dialog when the Shift key is down", "OK", "Cancel"};
    const Window windows[] = {
        {100, 0, {"OK"}},
        {135, 1, {"Project", "Comment", "Branch after share", "Recursive", "Share", "Close"}},
        {135, 2, {"Project", "Comment", "Branch", "Close"}},
        {137, 0, {"Comment", "Recursive", "OK", "Cancel"}},
        {164, 1, {"Yes", "Yes All", "No", "No All", "Cancel"}},
        {164, 2, {"Yes", "Yes All", "No", "No All", "Cancel"}},
        {195, 1, {"Name", "OK", "Cancel"}},
        {195, 2, {"Name", "OK", "Cancel"}},
        {201, 1, viewOrEdit},
        {201, 2, viewOrEdit},
        {243, 0, {"New Folder", "OK", "Cancel"}},
        {252, 0, {"Recover", "Purge"}},
        {254, 0, {"Name", "Type", "Version", "Modified date", "Size", "Comment"}},
        {251, 0, {"Name", "This project is cloaked for me", "Contain", "Version", "Date", "Comment"}},
        {256, 0, {"User", "Check Out Folder", "Version", "Date", "Project", "Comment"}},
        {260, 0, {"Source Path", "Target Path", "Browse...", "Type", "Recursive", "OK", "Cancel"}},
        {271, 0, {"Projects with independent branches", "Merge", "Links", "Close"}},
        {285, 0, {"Projects", "Files", "OK", "Cancel"}},
        {288, 0, {"Projects", "Close"}},
        {341, 0, {"Links"}},
        {421, 0, {"Comment", "OK", "Cancel"}},
        {425, 0, {"Name", "OK", "Cancel"}},
        {434, 0, {"Undo check out", "Do not undo check out", "Apply to all items", "OK", "Cancel"}},
        {478, 0, {"FTP Server", "Anonymous", "Username", "Password", "OK", "Close"}},
        {172, 1, {"Project", "Label Name", "View File", "Refresh", "Exit"}},
        // The history query's pages.
        {410, 0,
            {"Show history for", "View project history by item", "View project history by version",
                "Recursive", "OK", "Cancel"}},
        {411, 0, {"Do not filter by date", "On or after", "On or before", "Include range", "Include past"}},
        {412, 0, {"Do not filter by user", "Include only selected users"}},
        {413, 0, {"Do not filter by filename", "Include by file extensions", "Include by name substring"}},
        {414, 0,
            {"All Actions", "Actions Selected Below", "Add", "Delete", "Recover", "Check In", "Purge",
                "Pin/Unpin", "Move In", "Move Out", "Rollback", "Share", "Branch", "Label", "Rename",
                "Include Inherited Label"}},
        {415, 0, {"Do not filter by comments", "Include any non-empty comments", "Include by search string"}},
        {416, 0, {"Sort by", "Then by", "Ascending", "Descending"}},
        // The Options pages.
        {107, 0,
            {"Double click on a file", "Check in unchanged files", "Connection type", "Use visual merge",
                "Use Delta transfer for data transfer", "Act on projects recursively",
                "Make Vortelian BVT Keystead your default SCC provider", "Always request exclusive locks",
                "Check if the socket is valid before network operation", "Setting folder for temporary files",
                "Browse...", "Delete all temporary files"}},
        {149, 0, {"Number of lines displayed in status window"}},
        {150, 0,
            {"Always keep files checked out", "Remove local copy after add or check in",
                "Remove local copy after delete", "Use read only flag on files that are not checked out",
                "Display warning for Undo check out of a modified file", "Deploy files after check in",
                "Compare files by", "Replace writable files", "Set date/time on local files", "End-of-Line"}},
        {151, 0, {"Proxy type", "Server name", "Port", "User name", "Password"}},
        {152, 0,
            {"Application for viewing/editing files", "Arguments for viewing/editing files",
                "Application for diff/merge", "Arguments for diff files", "Arguments for Three-way merge",
                "Browse..."}},
        {153, 0, {"File Groups", "File Types", "Add...", "Delete"}},
        {154, 0,
            {"Commands used on files", "Commands used on projects", "Get Latest Version", "Check Out",
                "Undo Check Out", "Edit And View", "Web Deploy"}},
        {423, 0,
            {"Status", "Check Out Folder", "Remote Date", "Remote Size", "Server Version", "Local Version",
                "User", "Check In Date", "Extension"}},
        {426, 0,
            {"Ignore End-of-Line Terminator", "Ignore Case", "Ignore Tab", "Ignore White Space",
                "Show Identical Files", "Show files that are only in the compare location",
                "Show files that are only in the to location", "Show files that are different in both places",
                "Show files that are the same in both places"}},
        {510, 0, {"Normal text", "Missing text", "Old text", "Modified text", "Unknown text"}},
    };
    for (const Window& window : windows) {
        // Uses the client's own mapping, so the page tested is the one that the window's Help
        // would ask for.
        const int topic = CGlobalFunctions::HelpContextForDialog(window.dialogId, window.kind);
        SCOPED_TRACE(
            testing::Message() << "window " << window.dialogId << "/" << window.kind << ", topic " << topic);
        // Title and closing links are left out, so a label that appears just there does not count.
        // Line breaks have become single blanks, which lets a label of several words match
        // wherever the page wraps. A topic without a page would be judged by the contents page's
        // text.
        const QString text = Explanation(HelpPages::TopicUrl(topic));
        for (const QString& label : window.labels)
            EXPECT_TRUE(text.contains(label)) << label.toStdString();
    }
}

} // namespace
