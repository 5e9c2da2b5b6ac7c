// screen_grab FILE: saves the whole X screen (root window) as an image, for
// looking at the monitor under Xvfb where no screenshot tool is installed.
// Runs on the xcb platform whatever QT_QPA_PLATFORM says: offscreen has no screen to grab.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_grab FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screen_grab: could not grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
