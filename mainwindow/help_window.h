#pragma once

#include <QUrl>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTextBrowser;

// The program's help window: the help pages in a browser with Back, Forward and Contents, and beside
// it an Index tab (the index's keywords, narrowed by what is typed) and a Search tab (the pages that
// hold every typed word), and a Close button (Escape closes too). Each request from another window
// shows it in front of that window and inside the screen's free area; opened while a modal dialog
// runs, it becomes modal itself so that it can be read and closed, and stays so while the user walks
// its own Index and Search. User-interface thread.
class CHelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    void ShowPage(const QUrl& url);
    void ShowIndexTab();
    void ShowSearchTab();

    QUrl CurrentPage() const;
    QTextBrowser* Browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* MakeIndexTab();
    QWidget* MakeSearchTab();
    void FilterIndex(const QString& text);
    void RunSearch();
    void OpenItem(QListWidgetItem* item);
    void Present();
    void StayInFrontOf(QWidget* asker);
    void PlaceOnScreen(const QWidget* asker);

    QTextBrowser* m_browser = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    QListWidget* m_index = nullptr;
    QLineEdit* m_searchText = nullptr;
    QListWidget* m_results = nullptr;
};
