// Pictures of screens for a person to look at. They are taken only when VELTA_SCREENSHOT_DIR
// names a folder (the scripts in scripts/screenshots set it and run the test under a virtual
// display); otherwise the test is skipped.
#pragma once

#include <QString>
#include <gtest/gtest.h>

class QWidget;

namespace velta::test {

// The folder named by VELTA_SCREENSHOT_DIR, created if missing; empty when the variable is unset.
QString screenshotDir();

// Shows the window, lets it paint and saves what it looks like on the screen (its own drawing
// when the screen cannot be read) as `name` in the screenshot folder.
void saveWindow(QWidget& window, const QString& name);

// Lets pending painting finish and saves the whole primary screen as `name` in the folder.
void saveScreen(const QString& name);

// Base of every screenshot test: skips it unless VELTA_SCREENSHOT_DIR is set.
class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

} // namespace velta::test
