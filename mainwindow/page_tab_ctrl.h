#pragma once

#include <QTabWidget>

#include <vector>

// A tab control that owns up to 16 pages, one per tab, keeps exactly the current one visible and tells
// its owner when the current page changed (once per change; a click on the current tab says nothing).
class CPageTabCtrl : public QTabWidget
{
    Q_OBJECT
public:
    static constexpr int MaxPages = 16;

    explicit CPageTabCtrl(QWidget* parent = nullptr);

    // 0 when 16 pages are held (the page is not taken), else 1: the control owns the page from then on.
    int AddPage(const QString& title, QWidget* page, int templateId);
    // Puts every added page under its tab; page 0 is current.
    void CreatePages();
    void ShowPage(int index);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int CurrentPage() const { return m_current; }

signals:
    void PageChanged(int index);

private:
    void OnCurrentChanged(int index);

    struct Page
    {
        QString title;
        QWidget* widget;
        int templateId;
    };
    std::vector<Page> m_pages;
    int m_current = 0;
};
