#pragma once

#include <QColor>
#include <QLabel>

class ILauncher;

// A label shown like a web link (blue, underlined; purple once visited). A click on its text opens the
// link target with the desktop's default program, or, in help-topic mode, asks the main window for that
// help topic. A label smaller than its text grows to it where it stands.
class CHyperLinkStatic : public QLabel
{
    Q_OBJECT
public:
    CHyperLinkStatic(const QString& text, QWidget* parent = nullptr);
    CHyperLinkStatic(
        const QString& text, const QString& target, const QString& tooltip, QWidget* parent = nullptr);

    void SetHelpTopic(int mode, int topic);
    // What a click opens (nothing when empty).
    void SetTarget(const QString& target) { m_target = target; }
    // The launcher that opens targets; the main window's when none is set.
    void SetLauncher(ILauncher* launcher) { m_launcher = launcher; }

    bool IsVisited() const { return m_visited; }
    QColor CurrentColour() const { return m_colour; }

    static QColor NormalColour() { return QColor(0, 0, 255); }
    static QColor VisitedColour() { return QColor(132, 0, 132); }

signals:
    void HelpTopicRequested(int topic);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SizeToText();
    bool IsOverText(const QPoint& point) const;
    void SetColour(const QColor& colour);
    void Open();

    QString m_target;
    ILauncher* m_launcher = nullptr;
    QColor m_colour = NormalColour();
    bool m_visited = false;
    int m_helpMode = 0;
    int m_helpTopic = 0;
};

// A label whose tooltip shows the whole text when the text is wider than the label (the tip wraps at
// 400 pixels); no tooltip when the text fits.
class CTipStatic : public QLabel
{
    Q_OBJECT
public:
    explicit CTipStatic(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateTip();

    QString m_text;
};
