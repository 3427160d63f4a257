#include "app/gallery/gallery_page.h"
#include "app/gallery/layout_faults.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

int& LayoutFaults()
{
    static int count = 0;
    return count;
}

} // namespace

std::map<QString, GalleryRender>& GalleryPages()
{
    static std::map<QString, GalleryRender> pages;
    return pages;
}

CGalleryPages::CGalleryPages(std::initializer_list<std::pair<const QString, GalleryRender>> pages)
{
    for (const auto& page : pages)
        GalleryPages().insert(page);
}

bool SaveGalleryPicture(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = window.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    const QStringList faults
        = FindLayoutFaults(window) + FindFocusFaults(window) + FindMnemonicFaults(window);
    for (const QString& fault : faults)
        std::printf("  %s: %s\n", qPrintable(name), qPrintable(fault));
    LayoutFaults() += static_cast<int>(faults.size());
    return saved;
}

int GalleryLayoutFaultCount()
{
    return LayoutFaults();
}
