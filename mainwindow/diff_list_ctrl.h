#pragma once

#include <QTreeView>

// One of the two aligned lists of a project difference window. Rows are coloured by their status (the
// model's StatusRole on column 0: 1 only on the compare side, red on grey; 2 only on the other side,
// blue on grey; 3 different, green on grey; others as usual). Every vertical scroll, by the bar or the
// wheel (whole rows), is reported in pixels so that the window can move the other list alike. The left
// list shows no vertical scroll bar and reports its header's changes. User-interface thread.
class CDiffListCtrl : public QTreeView
{
    Q_OBJECT
public:
    enum class Side { Left, Right };
    static constexpr int StatusRole = Qt::UserRole + 10;

    explicit CDiffListCtrl(Side side, QWidget* parent = nullptr);
    Side GetSide() const { return m_side; }
    // Moves the list by pixels without reporting it (the other list's report).
    void ScrollByPixels(int pixels);

signals:
    // The list moved vertically by pixels (negative upwards).
    void VerticalScrolled(int pixels);
    // The left list's header was dragged or resized.
    void HeaderNotified();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void OnScrollValueChanged(int value);

    Side m_side;
    int m_lastValue = 0;
    bool m_followingOther = false;
};

// Moves each list when the other scrolls.
void LinkDiffLists(CDiffListCtrl& left, CDiffListCtrl& right);
