/*
 * Starts the application with only its program name as argument and checks the main window: its
 * title, and a 900 by 600 screenshot saved under KOPTRA_TEST_OUTPUT. Each test makes its own
 * TempSettings before the application.
 */
#include "app/koptra_app.h"
#include "app/main_frame.h"
#include "gui_test_support.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(MainFrame, StartsAndShows)
{
    TempSettings settings;
    CKoptraApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("koptra")}));
    EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("Koptra"));
}

TEST(MainFrame, ScreenshotForPeopleToSee)
{
    TempSettings settings;
    CKoptraApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("koptra")}));
    CMainFrame* frame = app.MainFrame();
    frame->resize(900, 600);
    // Pending events, such as those from the resize, run before the grab.
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(KOPTRA_TEST_OUTPUT);
    QDir().mkpath(folder);
    const QImage shot = frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/main_window.png")));
}
