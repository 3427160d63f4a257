/*
 * Reads the help pages from the Qt resources and turns them into URLs and entries. Files are
 * opened through ":/help" paths while results carry "qrc:/help/" URLs, two spellings of the same
 * resources. IndexEntries parses the markup of index.html; Search loads the topic pages anew on
 * each call.
 */
#include "mainwindow/help_pages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

namespace {

const QString kFolder = QStringLiteral(":/help");

QUrl PageUrl(const QString& name)
{
    return QUrl(QStringLiteral("qrc:/help/") + name);
}

QString TopicFile(int contextId)
{
    return QStringLiteral("topic%1.html").arg(contextId);
}

// A page that cannot be opened reads as empty, so it gives no index lines and matches no search.
QString ReadPage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Qt's HTML reader drops tags and resolves entities, so "&amp;" comes out as "&".
QString PlainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

namespace HelpPages {

QUrl ContentsUrl()
{
    return PageUrl(QStringLiteral("contents.html"));
}

QUrl IndexUrl()
{
    return PageUrl(QStringLiteral("index.html"));
}

bool HasTopicPage(int contextId)
{
    return QFile::exists(kFolder + QLatin1Char('/') + TopicFile(contextId));
}

QUrl TopicUrl(int contextId)
{
    return HasTopicPage(contextId) ? PageUrl(TopicFile(contextId)) : ContentsUrl();
}

std::vector<Entry> IndexEntries()
{
    // Tied to how index.html is written: "." does not match a line break, so a keyword and its
    // links must stand on one line to be found.
    static const QRegularExpression line(QStringLiteral("<li><b>(.*?)</b>: (.*)</li>"));
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">([^<]+)</a>"));
    std::vector<Entry> entries;
    auto lines = line.globalMatch(ReadPage(kFolder + QStringLiteral("/index.html")));
    while (lines.hasNext()) {
        const QRegularExpressionMatch keyword = lines.next();
        const QString word = PlainText(keyword.captured(1));
        std::vector<Entry> targets;
        auto links = link.globalMatch(keyword.captured(2));
        while (links.hasNext()) {
            const QRegularExpressionMatch target = links.next();
            targets.push_back({PlainText(target.captured(2)), PageUrl(target.captured(1))});
        }
        for (Entry& target : targets) {
            // A keyword "Keys" with the topics "Keys" and "Backup" gives "Keys" and "Keys,
            // Backup"; with a single topic the keyword stands alone.
            const bool sameAsTitle = target.text.compare(word, Qt::CaseInsensitive) == 0;
            target.text
                = targets.size() == 1 || sameAsTitle ? word : word + QStringLiteral(", ") + target.text;
            entries.push_back(std::move(target));
        }
    }
    return entries;
}

std::vector<Entry> Search(const QString& query)
{
    const QStringList words = query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without this, a blank query would match every page, because all_of is true for no words.
    if (words.isEmpty())
        return {};
    std::vector<Entry> found;
    const QStringList pages = QDir(kFolder).entryList({QStringLiteral("topic*.html")}, QDir::Files);
    for (const QString& name : pages) {
        QTextDocument document;
        document.setHtml(ReadPage(kFolder + QLatin1Char('/') + name));
        const QString text = document.toPlainText();
        // Words match as parts of longer ones and in any order: "key" also finds "keyboard".
        const bool all = std::all_of(words.begin(), words.end(),
            [&](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
        if (all)
            found.push_back({document.metaInformation(QTextDocument::DocumentTitle), PageUrl(name)});
    }
    std::sort(found.begin(), found.end(),
        [](const Entry& a, const Entry& b) { return QString::localeAwareCompare(a.text, b.text) < 0; });
    return found;
}

} // namespace HelpPages
