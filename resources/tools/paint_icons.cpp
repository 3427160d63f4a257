// Paints the program's icons into a folder as PNG files, one per icon id, at build time. Each picture is
// drawn on a 16 x 16 grid (the application icon also larger) from a few shapes of our own: a page, a
// folder, arrows and small badges.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// The shapes below share these colours and one painter, and they leave their pen and brush set
// when they return. A shape therefore has to set what it draws with, or it takes over the colours
// of the one before.
const QColor Ink(40, 40, 48);
const QColor Paper(250, 250, 244);
const QColor FolderYellow(236, 190, 72);
const QColor Green(34, 150, 60);
const QColor Red(200, 40, 40);
const QColor Blue(40, 90, 200);
const QColor Orange(220, 120, 20);
const QColor Grey(120, 120, 130);

// Draws a sheet with its top right corner cut off by 3 units and grey text lines inside. At the
// default size the lines lie at y = 5, 7.5 and 10; the next, 12.5, is past the limit of 12.
void Page(QPainter& p, qreal x = 2, qreal y = 1, qreal w = 10, qreal h = 13)
{
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - 3, y);
    path.lineTo(x + w, y + 3);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawPath(path);
    p.setPen(QPen(Grey, 1));
    for (qreal line = y + 4; line < y + h - 2; line += 2.5)
        p.drawLine(QPointF(x + 2, line), QPointF(x + w - 2, line));
}

// The y given is the top of the tab, and the folder reaches 11 units further down: to 14 by
// default, to 12 when a caller passes 1 to leave more room for a badge below.
void Folder(QPainter& p, qreal y = 3)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(FolderYellow);
    QPainterPath path;
    path.moveTo(1.5, y);
    path.lineTo(6, y);
    path.lineTo(7.5, y + 2);
    path.lineTo(14.5, y + 2);
    path.lineTo(14.5, y + 11);
    path.lineTo(1.5, y + 11);
    path.closeSubpath();
    p.drawPath(path);
}

// This and the other badges fill the lower right part of the grid, so they have to be drawn after
// the page or folder they lie on.
void Plus(QPainter& p, QColor colour = Green)
{
    p.setPen(QPen(colour, 2.2));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 15));
    p.drawLine(QPointF(8.8, 11.8), QPointF(15.2, 11.8));
}

void Cross(QPainter& p)
{
    p.setPen(QPen(Red, 2.2));
    p.drawLine(QPointF(9, 9), QPointF(15, 15));
    p.drawLine(QPointF(15, 9), QPointF(9, 15));
}

// An arrow pointing down (or up) in the lower right corner.
void Arrow(QPainter& p, bool down, QColor colour, qreal x = 11.5)
{
    // The x given is the centre line, with the head reaching 4 units to each side: 7.5 to 15.5 by
    // default. Since y grows downwards, the down arrow has its tip at 15.5 and the up arrow at 7.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF shape;
    if (down)
        shape << QPointF(x - 1.5, 7) << QPointF(x + 1.5, 7) << QPointF(x + 1.5, 11) << QPointF(x + 4, 11)
              << QPointF(x, 15.5) << QPointF(x - 4, 11) << QPointF(x - 1.5, 11);
    else
        shape << QPointF(x - 1.5, 15.5) << QPointF(x + 1.5, 15.5) << QPointF(x + 1.5, 11.5)
              << QPointF(x + 4, 11.5) << QPointF(x, 7) << QPointF(x - 4, 11.5) << QPointF(x - 1.5, 11.5);
    p.drawPolygon(shape);
}

void Tick(QPainter& p, QColor colour)
{
    // Round caps and joins keep the ends and the bend of the thick stroke from looking jagged at
    // this small size.
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(8.5, 11.5) << QPointF(11, 14) << QPointF(15, 8.5));
}

void UndoArrow(QPainter& p)
{
    p.setPen(QPen(Orange, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise. The
    // arc starts at the top, 90 degrees, and the negative span runs 200 degrees clockwise, ending
    // just past the bottom. The triangle then puts an arrowhead pointing left on its upper end.
    p.drawArc(QRectF(8, 8.5, 7, 6.5), 90 * 16, -200 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Orange);
    p.drawPolygon(QPolygonF() << QPointF(7, 8.7) << QPointF(11.5, 6.2) << QPointF(11.5, 11.2));
}

void Magnifier(QPainter& p)
{
    p.setPen(QPen(Blue, 1.6));
    p.setBrush(QColor(210, 230, 255));
    p.drawEllipse(QRectF(7.5, 7.5, 5, 5));
    p.setPen(QPen(Blue, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts at the lower right edge of the lens, whose centre is (10, 10), and is
    // drawn second so that it overlaps the rim.
    p.drawLine(QPointF(12.4, 12.4), QPointF(15, 15));
}

void Pencil(QPainter& p)
{
    p.setPen(QPen(Ink, 0.8));
    p.setBrush(Orange);
    p.drawPolygon(
        QPolygonF() << QPointF(14, 6) << QPointF(16, 8) << QPointF(9.5, 14.5) << QPointF(7.5, 12.5));
    p.setBrush(Ink);
    // The dark point shares the edge from (7.5, 12.5) to (9.5, 14.5) with the orange shaft; moving
    // one polygon means moving the other.
    p.drawPolygon(QPolygonF() << QPointF(7.5, 12.5) << QPointF(9.5, 14.5) << QPointF(6.5, 15.5));
}

void InfoBadge(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    // The letter i is made of shapes rather than text, so the icon depends on no font: a bar with
    // a dot 0.3 units above it.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10.8, 10.6, 1.6, 3.6));
    p.drawEllipse(QRectF(10.8, 8.7, 1.6, 1.6));
}

void Clock(QPainter& p)
{
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Paper);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Blue, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

void Tag(QPainter& p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(250, 220, 120));
    p.drawPolygon(QPolygonF() << QPointF(1.5, 6) << QPointF(6, 1.5) << QPointF(14.5, 1.5)
                              << QPointF(14.5, 10.5) << QPointF(6, 10.5));
    // The hole is filled with the paper colour, not cut out, so nothing behind the tag shows
    // through it.
    p.setBrush(Paper);
    p.drawEllipse(QRectF(4.5, 5, 2, 2));
    p.setPen(QPen(Grey, 1));
    p.drawLine(QPointF(8, 6), QPointF(13, 6));
}

void BranchLines(QPainter& p)
{
    p.setPen(QPen(Blue, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 2), QPointF(4, 14));
    QPainterPath fork;
    fork.moveTo(4, 9);
    // The side branch leaves the trunk at (4, 9) and curves up to (12, 3). The dots come last,
    // with a radius of 2, and cover the line ends.
    fork.cubicTo(4, 6, 12, 7, 12, 3);
    p.drawPath(fork);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    for (QPointF dot : {QPointF(4, 14), QPointF(4, 2), QPointF(12, 3)})
        p.drawEllipse(dot, 2, 2);
}

void TwoPages(QPainter& p)
{
    // The second page is drawn over the first and hides its lower right part, so the order decides
    // which sheet lies in front.
    Page(p, 1, 1, 8, 11);
    Page(p, 6, 4, 9, 11);
}

void Differences(QPainter& p)
{
    for (qreal x : {1.5, 8.5}) {
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(x, 1.5, 6, 13));
    }
    // The grey lines at y = 4 and 12 appear on both sheets, while the red one is on the left sheet
    // only and the green one on the right only, which makes the two look different.
    p.setPen(QPen(Red, 1.4));
    p.drawLine(QPointF(3, 6), QPointF(6, 6));
    p.setPen(QPen(Green, 1.4));
    p.drawLine(QPointF(10, 9), QPointF(13, 9));
    p.setPen(QPen(Grey, 1));
    p.drawLine(QPointF(3, 4), QPointF(6, 4));
    p.drawLine(QPointF(10, 4), QPointF(13, 4));
    p.drawLine(QPointF(3, 12), QPointF(6, 12));
    p.drawLine(QPointF(10, 12), QPointF(13, 12));
}

void RefreshArrows(QPainter& p)
{
    p.setPen(QPen(Green, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Runs anticlockwise from 30 to 280 degrees, leaving a gap of 110 degrees. The triangle sits
    // on the end at 30 degrees as the arrowhead.
    p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 250 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawPolygon(QPolygonF() << QPointF(10, 1) << QPointF(15, 5.5) << QPointF(9.5, 7.5));
}

void Delta(QPainter& p)
{
    // The miter join keeps the triangle's corners pointed; QPen's default join would bevel them.
    p.setPen(QPen(Blue, 1.8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(QColor(210, 230, 255));
    p.drawPolygon(QPolygonF() << QPointF(8, 2) << QPointF(14.5, 14) << QPointF(1.5, 14));
}

void Question(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(5.5, 6);
    // The first curve arches from left to right, and the second leads back to the middle at (8,
    // 10), straight above the dot centred on x = 8.
    hook.cubicTo(5.5, 2.8, 10.5, 2.8, 10.5, 6);
    hook.cubicTo(10.5, 8, 8, 8, 8, 10);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(7, 11.3, 2, 2));
}

void Shelf(QPainter& p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(180, 140, 90));
    // Lies low in the grid, from y = 10.5 to 14.5, so that an arrow can stand above it and run
    // across it.
    p.drawRect(QRectF(1.5, 10.5, 13, 4));
}

void Rename(QPainter& p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(QRectF(1.5, 4.5, 13, 7));
    p.setPen(QPen(Blue, 1.5));
    p.drawLine(QPointF(3.5, 8), QPointF(8, 8));
    p.setPen(QPen(Ink, 1.2));
    // The upright with its two short bars forms a text cursor, reaching above and below the box so
    // that it stays visible at 16 pixels.
    p.drawLine(QPointF(10.5, 2.5), QPointF(10.5, 13.5));
    p.drawLine(QPointF(9, 2.5), QPointF(12, 2.5));
    p.drawLine(QPointF(9, 13.5), QPointF(12, 13.5));
}

void Console(QPainter& p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(30, 30, 36));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(3.5, 6), QPointF(9, 6));
    p.setPen(QPen(QColor(255, 90, 90), 1.2));
    p.drawLine(QPointF(3.5, 8.5), QPointF(11, 8.5));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(3.5, 11), QPointF(7, 11));
}

void ProjectTree(QPainter& p)
{
    p.setPen(QPen(Grey, 1));
    // The connecting lines are drawn first, so the boxes cover their starts. They meet the two
    // lower boxes at y = 8 and 12.5, the middle of each box's left side.
    p.drawLine(QPointF(3.5, 5), QPointF(3.5, 12.5));
    p.drawLine(QPointF(3.5, 12.5), QPointF(7, 12.5));
    p.drawLine(QPointF(3.5, 8), QPointF(7, 8));
    p.setPen(QPen(Ink, 0.8));
    p.setBrush(FolderYellow);
    p.drawRect(QRectF(1, 1.5, 6, 4));
    p.drawRect(QRectF(7, 6, 7, 4));
    p.drawRect(QRectF(7, 10.5, 7, 4));
}

// A vault door: the program's own picture.
void Application(QPainter& p)
{
    p.setPen(QPen(QColor(30, 50, 90), 1));
    p.setBrush(QColor(60, 100, 170));
    // The inset of 0.5 keeps the outer half of the 1 unit wide pen inside the grid. The knob is
    // drawn last to cover the crossing of the spokes.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(QPen(QColor(230, 200, 100), 1.4));
    p.setBrush(QColor(40, 70, 130));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    p.setPen(QPen(QColor(230, 200, 100), 1.2));
    p.drawLine(QPointF(8, 4), QPointF(8, 12));
    p.drawLine(QPointF(4, 8), QPointF(12, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 200, 100));
    p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
}

// A file checked out: the page with a tick, a second tick when several hold it, a padlock when it is
// held exclusively; red when the holder may be this user, blue for others only.
void CheckedOutPage(QPainter& p, QColor colour, bool several)
{
    Page(p);
    if (several) {
        // The extra tick is the same shape moved 4 units to the left. Without the restore the tick
        // below would be moved as well and land exactly on top of this one.
        p.save();
        p.translate(-4, 0);
        Tick(p, colour);
        p.restore();
    }
    Tick(p, colour);
}

void LockedPage(QPainter& p, QColor colour)
{
    Page(p);
    p.setPen(QPen(Ink, 1));
    p.setBrush(Qt::NoBrush);
    // Half a turn from 0 degrees gives the upper half of the ellipse, the shackle. Its ends, at y
    // = 9, stop just above the body, and both are centred on x = 11.5.
    p.drawArc(QRectF(9.5, 6.5, 4, 5), 0, 180 * 16);
    p.setBrush(colour);
    p.drawRect(QRectF(8.5, 9.5, 6, 5));
}

// A label an item takes over from a project above it: the tag with an arrow down to the item.
void InheritedTag(QPainter& p)
{
    // The arrow goes on top of the tag and covers its lower right part, leaving the hole and the
    // pointed end in view.
    Tag(p);
    Arrow(p, true, Blue);
}

// The red pin mark of a pinned item, in the lower left corner.
void PinMark(QPainter& p)
{
    // Together with its outline the dot ends at x = 7, so it stays clear of the arrow in
    // InheritedTag, which starts at 7.5.
    p.setPen(QPen(Ink, 1));
    p.setBrush(Red);
    p.drawEllipse(QRectF(1.5, 10, 5, 5));
}

// A written report: a page with a heading and a table of lines.
void Report(QPainter& p)
{
    // Page's own grey lines stay visible under the heading and the darker table lines.
    Page(p);
    p.setPen(QPen(Blue, 1.5));
    p.drawLine(QPointF(4, 4.5), QPointF(8, 4.5));
    p.setPen(QPen(Ink, 1));
    for (const qreal y : {7.5, 9.5, 11.5})
        p.drawLine(QPointF(4, y), QPointF(10, y));
}

// Two sides made the same again: the compared pages with a green tick.
void Reconcile(QPainter& p)
{
    Differences(p);
    Tick(p, Green);
}

using Painter = std::function<void(QPainter&)>;

// The table behind the program's icons: the key becomes the file name, so an id used in
// icon_resources.cpp needs an entry here to have a picture. Functions that take just the painter
// are entered directly; Page and Folder need a lambda, because their default arguments are lost
// when they are stored in a std::function. Of two equal keys the map would keep one without any
// message.
const std::map<int, Painter>& Icons()
{
    static const std::map<int, Painter> icons = {
        {128, Application},
        {436,
            [](QPainter& p) {
                Folder(p, 1);
                Plus(p);
            }},
        {429,
            [](QPainter& p) {
                Page(p);
                Plus(p);
            }},
        {172, Tag},
        {183, [](QPainter& p) { Page(p); }},
        {185, [](QPainter& p) { Folder(p); }},
        {186, [](QPainter& p) { Folder(p, 4); }},
        {173,
            [](QPainter& p) {
                Page(p);
                p.setPen(QPen(Ink, 1));
                p.setBrush(QColor(200, 40, 40));
                p.drawEllipse(QRectF(9, 9, 5, 5));
            }},
        {325,
            [](QPainter& p) {
                Folder(p);
                // The tag hides most of the folder; the strip below y = 10.5 and the tag's cut
                // corners leave it recognisable.
                Tag(p);
            }},
        {437,
            [](QPainter& p) {
                Page(p);
                Cross(p);
            }},
        {439,
            [](QPainter& p) {
                Page(p);
                Arrow(p, true, Green);
            }},
        {458,
            [](QPainter& p) {
                Page(p);
                Tick(p, Red);
            }},
        {441,
            [](QPainter& p) {
                Page(p);
                Arrow(p, false, Blue);
            }},
        {442,
            [](QPainter& p) {
                Page(p);
                UndoArrow(p);
            }},
        {187, TwoPages},
        {174, [](QPainter& p) { CheckedOutPage(p, Red, false); }},
        {193, [](QPainter& p) { CheckedOutPage(p, Blue, false); }},
        {184, [](QPainter& p) { CheckedOutPage(p, Red, true); }},
        {189, [](QPainter& p) { CheckedOutPage(p, Blue, true); }},
        {355, [](QPainter& p) { LockedPage(p, Red); }},
        {356, [](QPainter& p) { LockedPage(p, Blue); }},
        {444, BranchLines},
        {445,
            [](QPainter& p) {
                Page(p);
                Magnifier(p);
            }},
        {446,
            [](QPainter& p) {
                Page(p);
                Pencil(p);
            }},
        {447, Differences},
        {460,
            [](QPainter& p) {
                Page(p);
                InfoBadge(p);
            }},
        {431, Clock},
        {454,
            [](QPainter& p) {
                Folder(p, 1);
                Tick(p, Green);
            }},
        {455, RefreshArrows},
        {456, Delta},
        {457, Question},
        {496, Report},
        {497, Reconcile},
        {546,
            [](QPainter& p) {
                Shelf(p);
                // An x of 8 centres the arrow on the shelf, which spans 1.5 to 14.5, instead of
                // placing it in the corner like a badge.
                Arrow(p, true, Blue, 8);
            }},
        {547,
            [](QPainter& p) {
                Shelf(p);
                Arrow(p, false, Blue, 8);
            }},
        {461, Rename},
        {568, Console},
        {569, ProjectTree},
        {406, InheritedTag},
        {409,
            [](QPainter& p) {
                InheritedTag(p);
                PinMark(p);
            }},
    };
    return icons;
}

// Paints one square picture and saves it; false means that the file could not be written.
bool WriteIcon(const QString& path, const Painter& paint, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted on
    // it.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets the shapes keep their 16 unit coordinates at any size: at 48 pixels each unit
        // becomes 3 pixels, and pen widths grow with it.
        painter.scale(size / 16.0, size / 16.0);
        paint(painter);
    }
    return image.save(path, "PNG");
}

} // namespace

// Exit code 2 stands for wrong arguments, 1 for a folder or file that could not be written, and 0
// for a full set of icons, so a build step can stop on failure.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // Must come before the application object, which picks its platform plugin while it is
    // constructed. With "offscreen" the tool also runs on a machine without a display, and any
    // value set from outside is replaced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with any missing parents and also succeeds when it already exists.
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    // Goes through the ids in ascending order and stops at the first failure; files written before
    // that stay in the folder.
    for (const auto& [id, paint] : Icons()) {
        if (!WriteIcon(folder.filePath(QStringLiteral("%1.png").arg(id)), paint, 16))
            return 1;
    }
    // The larger sizes have names of their own, such as keystead-32.png, because 128.png already
    // holds this picture at 16 pixels. Each size is painted anew from the shapes, not enlarged
    // from the small image.
    for (int size : {32, 48, 256}) {
        if (!WriteIcon(folder.filePath(QStringLiteral("keystead-%1.png").arg(size)), Application, size))
            return 1;
    }
    return 0;
}
