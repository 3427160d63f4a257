#include "platform/app_folders.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InitAppIdentity();

    QMainWindow window;
    window.setWindowTitle(QString::fromLatin1(AppIdentity::MessageCaption));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
