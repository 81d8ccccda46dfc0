#include "support/Screenshots.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace velta::test {

namespace {

// How many colours the picture holds, counting up to `enough`.
int colours(const QImage& image, int enough)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < enough; y += 3)
        for (int x = 0; x < image.width() && seen.size() < enough; x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// Saves the picture and checks what was saved: it reads back at its size, and it shows
// something (a window that never painted comes out as one flat colour).
void save(const QPixmap& shot, const QString& name)
{
    const QString path = QDir(screenshotDir()).filePath(name);
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    const QImage back(path);
    EXPECT_EQ(back.size(), shot.size()) << path.toStdString();
    EXPECT_GE(colours(back, 4), 4) << "nothing drawn in " << path.toStdString();
}

} // namespace

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("VELTA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

void saveWindow(QWidget& w, const QString& name)
{
    w.show();
    w.raise();
    w.activateWindow();
    QTest::qWait(300);
    QPixmap shot;
    if (QGuiApplication::platformName() == u"xcb") {
        const QRect frame = w.frameGeometry();
        shot = w.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    if (shot.isNull() || shot.toImage().allGray())
        shot = w.grab();
    // The picture holds the whole window (the frame adds to it under a window manager).
    EXPECT_GE(shot.width(), w.width()) << name.toStdString();
    EXPECT_GE(shot.height(), w.height()) << name.toStdString();
    save(shot, name);
}

void saveScreen(const QString& name)
{
    for (int i = 0; i < 10; ++i)
        QTest::qWait(20);
    save(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

void ScreenshotTest::SetUp()
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
}

} // namespace velta::test
