#include "app/gallery/layout_faults.h"

#include "dialogs/kit/column_fit.h"
#include "mainwindow/menu_look.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

// The text a control shows on one line, or nothing when it wraps, draws a picture or has no text.
QString OneLineText(const QWidget& control)
{
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return label->wordWrap() || !label->pixmap().isNull() ? QString() : label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    return {};
}

// The width a push button needs to show its text clear of its frame: the text (and icon), the frame
// on both sides and the style's margin, without the style's minimum button width.
int PushButtonNeeds(const QPushButton& button, int textWidth)
{
    const QStyle* style = button.style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    return textWidth + icon + 2 * frame + margin;
}

// How much wider the control would have to be to show its text; trailing blanks do not count, and a
// push button is measured by its text rather than by the style's minimum button width.
int MissingWidth(const QWidget& control, const QString& text)
{
    const QFontMetrics metrics(control.font());
    QString shown = text;
    shown.remove(u'&');
    const int trailing = metrics.horizontalAdvance(shown) - metrics.horizontalAdvance(shown.trimmed());
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return PushButtonNeeds(*button, metrics.horizontalAdvance(shown.trimmed())) - control.width();
    const bool checkBox = qobject_cast<const QCheckBox*>(&control) != nullptr;
    if (checkBox || qobject_cast<const QRadioButton*>(&control) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(&control);
        option.text = text;
        const QRect room = control.style()->subElementRect(
            checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &control);
        return metrics.horizontalAdvance(shown.trimmed()) - room.width();
    }
    return control.sizeHint().width() - trailing - control.width();
}

bool IsControl(const QWidget& widget)
{
    return qobject_cast<const QLabel*>(&widget) || qobject_cast<const QAbstractButton*>(&widget)
        || qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QComboBox*>(&widget)
        || qobject_cast<const QAbstractItemView*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget)
        || qobject_cast<const QAbstractSpinBox*>(&widget);
}

// Parts of a compound control (a combo box's edit, a spin box's buttons) are not controls of the window.
bool IsInsideCompoundControl(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    return parent != nullptr
        && (qobject_cast<const QAbstractItemView*>(parent) || qobject_cast<const QComboBox*>(parent)
            || qobject_cast<const QAbstractSpinBox*>(parent));
}

QString Describe(const QWidget& control)
{
    const QString text = OneLineText(control);
    return QStringLiteral("%1 %2%3").arg(control.metaObject()->className(), control.objectName(),
        text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

// The rows of the view that lie in view, top to bottom, expanded tree branches included.
QModelIndexList RowsInView(const QAbstractItemView& view)
{
    QModelIndexList rows;
    const QAbstractItemModel* model = view.model();
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    const int bottom = view.viewport()->rect().bottom();
    std::function<bool(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QRect cell = view.visualRect(index);
            if (cell.isValid() && cell.top() > bottom)
                return false;
            if (cell.isValid())
                rows << index;
            if (tree != nullptr && tree->isExpanded(index) && !walk(index))
                return false;
        }
        return true;
    };
    walk(view.rootIndex());
    return rows;
}

// The first cell of each column of the view whose text the column cuts (shown with "..."), among the
// rows in view. Tree views are measured from each item's own indented place.
void FindCutCells(const QAbstractItemView& view, const QHeaderView& header, QStringList& faults)
{
    const QAbstractItemModel* model = view.model();
    if (model == nullptr)
        return;
    const QRect shown = view.viewport()->rect();
    const QModelIndexList rows = RowsInView(view);
    // Some lists are designed wider than their window and scroll sideways; only their columns' own
    // widths can cut their cells.
    const bool sideways = view.property(ScrollsSidewaysProperty).toBool();
    for (int column = 0; column < model->columnCount(view.rootIndex()); ++column) {
        if (header.isSectionHidden(column) || header.sectionSize(column) == 0)
            continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        // A column that starts beyond the list's right edge is not seen at all without scrolling.
        if (!sideways && header.sectionViewportPosition(column) >= shown.width() - 8) {
            faults << QStringLiteral("column out of view: %1 \"%2\" starts at %3 px of %4 px")
                          .arg(view.objectName(), title)
                          .arg(header.sectionViewportPosition(column))
                          .arg(shown.width());
            continue;
        }
        // Comments are free text that the lists show in part by design; a last column that the window
        // fits to the list's width is cut by the window's size, not by the column.
        const int end = header.sectionViewportPosition(column) + header.sectionSize(column);
        const bool fittedLast
            = column == header.logicalIndex(header.count() - 1) && std::abs(end - shown.width()) <= 4;
        if (title.contains(QStringLiteral("Comment"), Qt::CaseInsensitive) || fittedLast)
            continue;
        for (const QModelIndex& first : rows) {
            const QModelIndex index = first.siblingAtColumn(column);
            const QString text = index.data().toString();
            const QRect cell = view.visualRect(index);
            const int room = sideways ? cell.width() : std::min(cell.width(), shown.width() - cell.left());
            const int needed = view.sizeHintForIndex(index).width();
            if (text.isEmpty() || !cell.isValid() || needed <= room)
                continue;
            faults << QStringLiteral("cut cell: %1 \"%2\" row %3 \"%4\" needs %5 px in %6 px")
                          .arg(view.objectName(), title, QString::number(index.row()), text,
                              QString::number(needed), QString::number(room));
            break;
        }
    }
}

// A toolbar that puts buttons into its overflow menu at the window's size.
void FindOverflowingToolBars(const QWidget& window, QStringList& faults)
{
    for (const QToolBar* toolBar : window.findChildren<const QToolBar*>()) {
        if (!toolBar->isVisibleTo(&window))
            continue;
        QStringList hidden;
        for (QAction* action : toolBar->actions()) {
            const QWidget* button = toolBar->widgetForAction(action);
            if (!action->isSeparator() && action->isVisible() && button != nullptr
                && !button->isVisibleTo(toolBar))
                hidden << (action->toolTip().isEmpty() ? action->text() : action->toolTip());
        }
        if (!hidden.isEmpty())
            faults << QStringLiteral("toolbar overflows: %1 hides \"%2\"")
                          .arg(toolBar->objectName(), hidden.join(QStringLiteral("\", \"")));
    }
}

// The texts that carry each mnemonic, among the controls one Alt+letter reaches or the items of one menu.
using MnemonicCarriers = std::map<QChar, QStringList>;

void AddCarrier(MnemonicCarriers& carriers, const QString& text)
{
    const QChar mnemonic = MnemonicOf(text);
    if (!mnemonic.isNull())
        carriers[mnemonic] << MenuItemLabel(text);
}

// Texts the design gives that share a letter. In a menu the letter runs the first of them by position;
// in a dialog Alt with it moves the focus from one to the next.
bool IsDesignedClash(QStringList texts)
{
    static const std::set<QStringList> designed = {
        {"&Delete...", "Show &Differences..."},
        {"&Edit File...", "&Explore Working Folder..."},
        {"&Merge Branches...", "&Move..."},
        {"A&nnotate...", "Re&name..."},
        {"&Pin", "&Properties..."},
        {"&Properties...", "Un&pin"},
        {"&Share To...", "&Show Labels..."},
        {"&Refresh file lists (synchronize with server) before searching", "Include &range: "},
        {"Do not filter by &size", "Search in current project and &subprojects"},
        {"&Help", "S&helveset Name:"},
    };
    texts.sort();
    return designed.contains(texts);
}

// Menu items to which the design gives no letter.
bool IsDesignedWithoutLetter(const QString& text)
{
    static const QStringList designed
        = {QStringLiteral("Shelve Pending Checkins..."), QStringLiteral("Unshelve Pending Checkins..."),
            QStringLiteral("About Vortelian Brimvault Keystead...")};
    return designed.contains(MenuItemLabel(text));
}

void ReportClashes(const MnemonicCarriers& carriers, const QString& where, QStringList& faults)
{
    for (const auto& [mnemonic, texts] : carriers) {
        if (texts.size() > 1 && !IsDesignedClash(texts))
            faults << QStringLiteral("mnemonic clash in %1: \"%2\" carried by \"%3\"")
                          .arg(where, mnemonic, texts.join(QStringLiteral("\", \"")));
    }
}

// The items of the menu, and those of each of its sub-menus on their own: each item carries a letter of
// its own.
void FindMenuClashes(const QMenu& menu, QStringList& faults)
{
    const QString name = menu.title().isEmpty() ? menu.objectName() : menu.title();
    MnemonicCarriers carriers;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (MnemonicOf(action->text()).isNull() && !IsDesignedWithoutLetter(action->text()))
            faults << QStringLiteral("no letter in menu \"%1\": \"%2\"").arg(name, action->text());
        AddCarrier(carriers, action->text());
        if (action->menu() != nullptr)
            FindMenuClashes(*action->menu(), faults);
    }
    ReportClashes(carriers, QStringLiteral("menu \"%1\"").arg(name), faults);
}

// The mnemonics the control carries in the window: a button's, a group's, a labelled control's (through
// its label), each tab's and each menu title's.
void AddControlCarriers(const QWidget& control, MnemonicCarriers& carriers, QStringList& faults)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        AddCarrier(carriers, button->text());
    } else if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->buddy() != nullptr)
            AddCarrier(carriers, label->text());
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
        AddCarrier(carriers, group->title());
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(&control)) {
        for (int i = 0; i < tabs->count(); ++i)
            AddCarrier(carriers, tabs->tabText(i));
    } else if (const auto* bar = qobject_cast<const QMenuBar*>(&control)) {
        for (const QAction* action : bar->actions()) {
            AddCarrier(carriers, action->text());
            if (action->menu() != nullptr)
                FindMenuClashes(*action->menu(), faults);
        }
    }
}

} // namespace

QStringList FindLayoutFaults(const QWidget& window)
{
    QList<const QWidget*> controls;
    for (const QWidget* widget : window.findChildren<const QWidget*>()) {
        if (widget->isVisibleTo(&window) && IsControl(*widget) && !IsInsideCompoundControl(*widget))
            controls.push_back(widget);
    }
    QStringList faults;
    for (const QWidget* control : controls) {
        const QString text = OneLineText(*control);
        if (const int missing = text.isEmpty() ? 0 : MissingWidth(*control, text); missing > 0)
            faults << QStringLiteral("cut text: %1 lacks %2 px").arg(Describe(*control)).arg(missing);
    }
    for (const QHeaderView* header : window.findChildren<const QHeaderView*>()) {
        const auto* view = qobject_cast<const QAbstractItemView*>(header->parentWidget());
        if (header->orientation() != Qt::Horizontal || view == nullptr || !view->isVisibleTo(&window))
            continue;
        // A tree without a header still cuts its items by its one column.
        if (!header->isVisibleTo(&window)) {
            FindCutCells(*view, *header, faults);
            continue;
        }
        const QFontMetrics metrics(header->font());
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
            if (metrics.horizontalAdvance(title) + 8 > header->sectionSize(section))
                faults << QStringLiteral("cut column title: %1 \"%2\" in %3 px")
                              .arg(header->parentWidget()->objectName(), title)
                              .arg(header->sectionSize(section));
        }
        FindCutCells(*view, *header, faults);
    }
    FindOverflowingToolBars(window, faults);
    constexpr int Tolerance = 2;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->parentWidget() != controls[j]->parentWidget())
                continue;
            const QRect common = controls[i]->geometry().intersected(controls[j]->geometry());
            if (common.width() > Tolerance && common.height() > Tolerance)
                faults << QStringLiteral("overlap: %1 and %2")
                              .arg(Describe(*controls[i]), Describe(*controls[j]));
        }
    }
    return faults;
}

QStringList FindFocusFaults(const QWidget& window)
{
    if (qobject_cast<const QDialog*>(&window) == nullptr)
        return {};
    // The control the dialog gave the focus, else the one that takes it when the dialog is activated.
    const QWidget* focus = window.focusWidget();
    for (const QWidget* control = window.nextInFocusChain(); focus == nullptr && control != &window;
         control = control->nextInFocusChain()) {
        if ((control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && control->isEnabled()
            && control->isVisibleTo(&window) && control->window() == &window)
            focus = control;
    }
    const auto* push = qobject_cast<const QPushButton*>(focus);
    const bool otherButton
        = (push != nullptr && !push->isDefault()) || qobject_cast<const QToolButton*>(focus) != nullptr;
    if (!otherButton)
        return {};
    return {
        QStringLiteral("opens with the focus on a button other than the default: %1").arg(Describe(*focus))};
}

QStringList FindMnemonicFaults(const QWidget& window)
{
    QStringList faults;
    if (const auto* menu = qobject_cast<const QMenu*>(&window)) {
        FindMenuClashes(*menu, faults);
        return faults;
    }
    MnemonicCarriers carriers;
    for (const QWidget* control : window.findChildren<const QWidget*>()) {
        if (control->window() == &window && control->isVisibleTo(&window))
            AddControlCarriers(*control, carriers, faults);
    }
    ReportClashes(carriers, QStringLiteral("window \"%1\"").arg(window.windowTitle()), faults);
    return faults;
}
