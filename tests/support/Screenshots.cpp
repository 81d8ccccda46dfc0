#include "support/Screenshots.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace velta::test {

namespace {

void save(const QPixmap& shot, const QString& name)
{
    const QString path = QDir(screenshotDir()).filePath(name);
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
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
