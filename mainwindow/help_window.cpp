/*
 * Builds the help window, with Index and Search tabs beside a text browser, and decides how it
 * appears over the rest of the program. List entries carry their page address as item data:
 * FillList attaches it, a click or Return reads it back, and ShowPage loads it. Requests to show a
 * page or a tab end in Present, which settles modality, position and the window to stay in front
 * of before showing.
 */
#include "mainwindow/help_window.h"

#include "mainwindow/help_pages.h"
#include "platform/app_folders.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Item data slot for the page address; a row without it is a plain note that opens nothing.
constexpr int UrlRole = Qt::UserRole;
// Room left around the window for the window manager's frame and title bar, which are not known
// before the window is first shown.
constexpr QSize FrameAllowance(16, 48);

// Clearing deletes the old items, and each new one is added to and owned by the list passed to its
// constructor.
void FillList(QListWidget* list, const std::vector<HelpPages::Entry>& entries)
{
    list->clear();
    for (const HelpPages::Entry& entry : entries) {
        auto* item = new QListWidgetItem(entry.text, list);
        item->setData(UrlRole, entry.url);
    }
}

} // namespace

CHelpWindow::CHelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QString::fromLatin1(AppIdentity::MessageCaption) + QStringLiteral(" Help"));
    resize(860, 560);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenExternalLinks(false);

    auto* tools = new QToolBar(this);
    QAction* back = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    QAction* forward
        = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    QAction* contents
        = tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Contents"));
    back->setObjectName(QStringLiteral("helpBack"));
    forward->setObjectName(QStringLiteral("helpForward"));
    contents->setObjectName(QStringLiteral("helpContents"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Nothing has been visited yet; from here on the browser's availability signals switch both
    // buttons.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(contents, &QAction::triggered, this, [this] { ShowPage(HelpPages::ContentsUrl()); });
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // The title is taken once the new page is loaded, whichever way it was reached: link, list,
    // Back or Forward. A page without a title leaves just the " Help" caption.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(QString::fromLatin1(AppIdentity::MessageCaption) + QStringLiteral(" Help")
            + (title.isEmpty() ? QString() : QStringLiteral(" - ") + title));
    });

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("helpTabs"));
    // The order fixes the tab numbers, 0 for Index and 1 for Search, which the focus handler,
    // ShowIndexTab and ShowSearchTab rely on. Both tabs go in before the handler is connected, so
    // adding the first one, which makes it current, moves no focus.
    m_tabs->addTab(MakeIndexTab(), QStringLiteral("Index"));
    m_tabs->addTab(MakeSearchTab(), QStringLiteral("Search"));
    // A tab chosen with the mouse takes the typing too: the keyword or the words to find.
    connect(m_tabs, &QTabWidget::currentChanged, this,
        [this](int tab) { (tab == 0 ? m_indexFilter : m_searchText)->setFocus(Qt::OtherFocusReason); });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Extra width goes to the page, not the tabs; the starting widths 240 and 620 add up to the
    // window's 860.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 620});

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("helpClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Loaded after the connections are made, so the caption follows this first page too. Clearing
    // the history makes the contents page the starting point, with nothing to go back to.
    m_browser->setSource(HelpPages::ContentsUrl());
    m_browser->clearHistory();
}

QWidget* CHelpWindow::MakeIndexTab()
{
    auto* tab = new QWidget(this);
    m_indexFilter = new QLineEdit(tab);
    m_indexFilter->setObjectName(QStringLiteral("helpIndexFilter"));
    m_indexFilter->setPlaceholderText(QStringLiteral("Type a keyword"));
    m_index = new QListWidget(tab);
    m_index->setObjectName(QStringLiteral("helpIndex"));
    FillList(m_index, HelpPages::IndexEntries());
    connect(m_indexFilter, &QLineEdit::textChanged, this, &CHelpWindow::FilterIndex);
    connect(m_indexFilter, &QLineEdit::returnPressed, this, [this] {
        // Return opens the first row the filter left visible; when all are hidden, nothing
        // happens.
        for (int row = 0; row < m_index->count(); ++row) {
            if (!m_index->item(row)->isHidden()) {
                m_index->setCurrentRow(row);
                ShowPage(m_index->item(row)->data(UrlRole).toUrl());
                return;
            }
        }
    });
    // Activation covers the keyboard and a click covers the mouse. Where one click raises both
    // signals, the second finds its page already loaded and ShowPage does not load it again.
    connect(m_index, &QListWidget::itemActivated, this, &CHelpWindow::OpenItem);
    connect(m_index, &QListWidget::itemClicked, this, &CHelpWindow::OpenItem);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(m_indexFilter);
    layout->addWidget(m_index);
    return tab;
}

QWidget* CHelpWindow::MakeSearchTab()
{
    auto* tab = new QWidget(this);
    m_searchText = new QLineEdit(tab);
    m_searchText->setObjectName(QStringLiteral("helpSearchText"));
    m_searchText->setPlaceholderText(QStringLiteral("Words to find"));
    auto* run = new QPushButton(QStringLiteral("&List Topics"), tab);
    run->setObjectName(QStringLiteral("helpSearchRun"));
    run->setAutoDefault(false);
    m_results = new QListWidget(tab);
    m_results->setObjectName(QStringLiteral("helpSearchResults"));
    connect(m_searchText, &QLineEdit::returnPressed, this, &CHelpWindow::RunSearch);
    connect(run, &QPushButton::clicked, this, &CHelpWindow::RunSearch);
    connect(m_results, &QListWidget::itemActivated, this, &CHelpWindow::OpenItem);
    connect(m_results, &QListWidget::itemClicked, this, &CHelpWindow::OpenItem);
    auto* row = new QHBoxLayout;
    row->addWidget(m_searchText);
    row->addWidget(run);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(row);
    layout->addWidget(m_results);
    return tab;
}

// Rows are hidden, not removed, so clearing the text brings the whole index back. Only the start
// of an entry counts: "key" keeps "Keys, Backup" and hides "Backup key".
void CHelpWindow::FilterIndex(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int row = 0; row < m_index->count(); ++row) {
        QListWidgetItem* item = m_index->item(row);
        item->setHidden(!wanted.isEmpty() && !item->text().startsWith(wanted, Qt::CaseInsensitive));
    }
}

void CHelpWindow::RunSearch()
{
    const std::vector<HelpPages::Entry> found = HelpPages::Search(m_searchText->text());
    FillList(m_results, found);
    // The note is added without an address, so OpenItem ignores it, and the next search clears it.
    // A blank query just empties the list.
    if (found.empty() && !m_searchText->text().trimmed().isEmpty())
        new QListWidgetItem(QStringLiteral("No topic holds these words."), m_results);
}

void CHelpWindow::OpenItem(QListWidgetItem* item)
{
    const QUrl url = item->data(UrlRole).toUrl();
    if (url.isValid())
        ShowPage(url);
}

void CHelpWindow::ShowPage(const QUrl& url)
{
    // Setting the page only when it differs keeps the reader's scroll position and adds no history
    // step.
    if (m_browser->source() != url)
        m_browser->setSource(url);
    Present();
}

void CHelpWindow::ShowIndexTab()
{
    m_tabs->setCurrentIndex(0);
    ShowPage(HelpPages::IndexUrl());
    // Needed even though a tab change sets the focus: if the tab was already current, no change is
    // signalled.
    m_indexFilter->setFocus();
}

void CHelpWindow::ShowSearchTab()
{
    m_tabs->setCurrentIndex(1);
    Present();
    m_searchText->setFocus();
}

QUrl CHelpWindow::CurrentPage() const
{
    return m_browser->source();
}

void CHelpWindow::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget, unlike a dialog, does not close on Escape by itself. Closing only hides the
    // window, so its page and history are there at the next request.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Asked from an ordinary window, help opens non-modal in front of it; asked from a modal dialog,
// it opens application-modal in front of that dialog; asked from itself, it is only raised.
void CHelpWindow::Present()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A choice in the window's own Index or Search: the window is already where it belongs (and, when
    // a dialog asked for it, it is the modal widget itself, which must stay modal).
    if (isVisible() && (modal == this || (modal == nullptr && QApplication::activeWindow() == this))) {
        raise();
        activateWindow();
        return;
    }
    // A window beside a running modal dialog would get no input: it becomes modal in its turn.
    QWidget* asker = modal != nullptr ? modal : QApplication::activeWindow();
    // Keeps the window from being placed against itself or made its own transient parent.
    if (asker == this)
        asker = nullptr;
    const Qt::WindowModality wanted = modal != nullptr ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != wanted) {
        // Qt applies a changed modality only when the window is next shown, so a visible one is
        // hidden first. That also has it placed afresh below.
        hide();
        setWindowModality(wanted);
    }
    // A window still visible stays where the user moved it.
    if (!isVisible())
        PlaceOnScreen(asker);
    // Set before show(), so that the window manager knows the relation when the window appears.
    StayInFrontOf(asker);
    show();
    raise();
    activateWindow();
}

void CHelpWindow::StayInFrontOf(QWidget* asker)
{
    if (asker == nullptr)
        return;
    // windowHandle() is null until a native window exists; asking for the ids creates both. The
    // asker may be a child widget, hence its window().
    winId();
    asker->window()->winId();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(asker->window()->windowHandle());
}

void CHelpWindow::PlaceOnScreen(const QWidget* asker)
{
    const QScreen* screen = asker != nullptr ? asker->screen() : this->screen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // Shrinks the window until it and its frame fit the screen's free area, so the outer rectangle
    // below is never larger than that area.
    const QSize size = this->size().boundedTo(room.size() - FrameAllowance);
    resize(size);
    QRect wanted(QPoint(), size + FrameAllowance);
    wanted.moveCenter(asker != nullptr ? asker->window()->frameGeometry().center() : room.center());
    // QRect's right() is one less than the true edge, hence the + 1. With a free area from 0 to
    // 1920, a width of 860 takes 876 with its frame, so left stays within 0 and 1044. The size
    // limit above keeps the lower bound from passing the upper, which std::clamp requires.
    const int left = std::clamp(wanted.left(), room.left(), room.right() + 1 - wanted.width());
    const int top = std::clamp(wanted.top(), room.top(), room.bottom() + 1 - wanted.height());
    move(left, top);
}
