/*
 * Stateless text and colour helpers, each computing its result from its arguments alone.
 */
#include "mainwindow/menu_look.h"

QString MenuItemLabel(const QString& text)
{
    return text.section(QLatin1Char('\t'), 0, 0);
}

QString MenuItemAccelerator(const QString& text)
{
    // "A\tB\tC" gives label "A" and accelerator "C"; "B" appears in neither.
    const qsizetype tab = text.lastIndexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1);
}

QChar MnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        // Skips the pair's second "&", so "&&&X" yields "x".
        ++i;
    }
    return {};
}

QColor BlendTowardWhite(const QColor& colour, double factor)
{
    // Negated so that NaN also returns the colour unchanged.
    if (!(factor > 0 && factor <= 1))
        return colour;
    // Component 100 with factor 0.7 becomes 100 + 108 = 208.
    const auto blend
        = [factor](int component) { return component + static_cast<int>(factor * (255 - component)); };
    // The blended colour is opaque: alpha is not carried over.
    return QColor(blend(colour.red()), blend(colour.green()), blend(colour.blue()));
}
