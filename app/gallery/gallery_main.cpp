// The developer's look tool: renders the program's windows offscreen, each filled with sample data, to
// PNG files in one folder, so that a change to a window can be looked at without a desktop. Each
// window family registers its pages in a file of its own beside this one.
#include "app/gallery/gallery_page.h"
#include "platform/app_folders.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [PAGE...]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    InitAppIdentity();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    bool allSaved = true;
    for (const auto& [name, render] : GalleryPages()) {
        if (wanted.isEmpty() || wanted.contains(name))
            allSaved = render(folder) && allSaved;
    }
    return allSaved ? 0 : 1;
}
