#pragma once

#include <QString>
#include <QUrl>

#include <vector>

// The program's help pages, compiled into the program under ":/help": one page per help topic
// ("topic<context id>.html"), the table of contents and the index. Read-only; any thread.
namespace HelpPages {

QUrl ContentsUrl();
QUrl IndexUrl();
// The topic's page, or the table of contents when the topic has no page of its own.
QUrl TopicUrl(int contextId);
bool HasTopicPage(int contextId);

// A line of the index or of a search result and the page it opens.
struct Entry
{
    QString text;
    QUrl url;
};

// The index page's keywords in its order; a keyword of several topics gives one entry per topic.
std::vector<Entry> IndexEntries();
// The topic pages whose text holds every word of the query (case-insensitive), by title.
std::vector<Entry> Search(const QString& query);

} // namespace HelpPages
