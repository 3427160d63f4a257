/*
 * Pages are first collected hidden by AddPage, then put under tabs by CreatePages; later tab
 * changes run through OnCurrentChanged, which moves the focus and tells the owner.
 */
#include "mainwindow/page_tab_ctrl.h"

CPageTabCtrl::CPageTabCtrl(QWidget* parent)
    : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &CPageTabCtrl::OnCurrentChanged);
}

int CPageTabCtrl::AddPage(const QString& title, QWidget* page, int templateId)
{
    if (PageCount() >= MaxPages || page == nullptr)
        return 0;
    page->setParent(this);
    page->hide();
    m_pages.push_back({title, page, templateId});
    return 1;
}

void CPageTabCtrl::CreatePages()
{
    // With the signals blocked OnCurrentChanged does not run, so the setup moves no focus;
    // m_current is set by hand below.
    const QSignalBlocker quiet(this);
    for (const Page& page : m_pages) {
        if (indexOf(page.widget) < 0)
            addTab(page.widget, page.title);
    }
    m_current = 0;
    setCurrentIndex(0);
}

void CPageTabCtrl::ShowPage(int index)
{
    setCurrentIndex(index);
}

void CPageTabCtrl::OnCurrentChanged(int index)
{
    if (index < 0 || index == m_current)
        return;
    m_current = index;
    if (QWidget* page = widget(index))
        page->setFocus(Qt::TabFocusReason);
    emit PageChanged(index);
}
