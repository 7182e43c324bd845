/*
 * Drives a started application through its main frame: the look of a first start with no profile,
 * what the profile keeps across a stop and a restart, how bad profile values fall back or are
 * clamped, the status line, the zoom and bar commands, window styles with their dialog colour, a
 * failing external launch, command-line start-up, help and a screenshot. Each test calls StartApp
 * from the fixture before it touches Frame() or app. The settings test also calls StopApp so the
 * profile is written, reads the INI file directly, then starts again to see what is loaded.
 */
#include "app_fixture.h"

#include "appcore/commands/message_box.h"
#include "ui/shell/dialog_color.h"
#include "ui/shell/help_window.h"
#include "ui/shell/visual_styles.h"
#include "ui/shell/zoom_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QMdiArea>
#include <QMouseEvent>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

using MainFrame = AppFixture;

TEST_F(MainFrame, FirstStartWithoutAProfile)
{
    StartApp();
    CMainFrame* frame = Frame();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Koptra"));
    // With no profile the look is 216, and the dialog colour below is the same one that style 216
    // sets in the window-style test.
    EXPECT_EQ(app->applicationLook, 216);
    EXPECT_EQ(frame->dialogBackColor(), 0xE5E2E1u);
    EXPECT_TRUE(frame->generalToolBar()->isVisible());
    // Only the general toolbar shows on a first start; the data and image toolbars start hidden.
    EXPECT_FALSE(frame->dataToolBar()->isVisible());
    EXPECT_FALSE(frame->imageToolBar()->isVisible());
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_TRUE(frame->zoomDock()->isVisible());
    EXPECT_EQ(frame->dockWidgetArea(frame->zoomDock()), Qt::RightDockWidgetArea);
    // Level 5 is the same level that ID_ZOOM_SMALL sets in the zoom test.
    EXPECT_EQ(frame->zoomView()->zoomLevel, 5);
    EXPECT_EQ(frame->zoomView()->width, 230) << "docked at ZoomW";
    EXPECT_EQ(frame->MessageText(), QStringLiteral("Ready"));
    // Every bar and dock is named: the saved layout needs it.
    for (QObject* o : {static_cast<QObject*>(frame->generalToolBar()), static_cast<QObject*>(frame->dataToolBar()),
                       static_cast<QObject*>(frame->imageToolBar()), static_cast<QObject*>(frame->zoomDock())})
        EXPECT_FALSE(o->objectName().isEmpty());
    // Bar and dock titles end with a colon, as the code sets them.
    EXPECT_EQ(frame->generalToolBar()->windowTitle(), QStringLiteral("General toolbar:"));
    EXPECT_EQ(frame->zoomDock()->windowTitle(), QStringLiteral("Zoom view:"));
}

TEST_F(MainFrame, SettingsStyleLayoutAndPlacementReturnAtTheNextStart)
{
    StartApp();
    // Settings are changed directly and through commands, so both paths must reach the profile
    // when StopApp runs.
    app->settings.Scroll = 40;
    app->settings.Markcolor = 0x00FF00;
    app->settings.FormatString = L"\\x; \\y";
    Frame()->ExecuteCommand(ID_STYLE_OFFICE2007_AQUA);
    Frame()->ExecuteCommand(ID_VIEW_DATA_TOOLBAR);
    // ID_ZOOM_LARGE gives level 17, and that number is what the profile must hold.
    Frame()->ExecuteCommand(ID_ZOOM_LARGE);
    Frame()->resize(500, 400);  // inside the offscreen screen, so the work-area clamp leaves it
    Frame()->move(33, 44);
    StopApp();

    // The INI file is read directly after the stop, so this checks what was written, not what the
    // running application holds in memory.
    QSettings ini(settings.IniFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/Markcolor")).toInt(), 0x00FF00);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/ZoomLevel")).toInt(), 17);
    // The stored folder is the working folder with a trailing slash.
    EXPECT_EQ(ini.value(QStringLiteral("Settings/Directory")).toString(), QDir::currentPath() + u'/');
    // The bar and dock layout is kept under other keys (Workspace/State is one of them); no
    // DockState key is written.
    EXPECT_FALSE(ini.contains(QStringLiteral("Workspace/DockState")));

    // The second start reads back the profile the first one wrote.
    StartApp();
    EXPECT_EQ(app->settings.Scroll, 40);
    EXPECT_EQ(app->settings.Markcolor, 0x00FF00u);
    EXPECT_EQ(app->settings.FormatString, L"\\x; \\y");
    EXPECT_EQ(app->applicationLook, ID_STYLE_OFFICE2007_AQUA);
    // The restored style brings its own dialog colour back with it.
    EXPECT_EQ(Frame()->dialogBackColor(), 0xE9DAD4u);
    EXPECT_TRUE(Frame()->dataToolBar()->isVisible());
    EXPECT_FALSE(Frame()->imageToolBar()->isVisible());
    EXPECT_EQ(Frame()->zoomView()->zoomLevel, 17);
    EXPECT_EQ(Frame()->pos(), QPoint(33, 44));
}

TEST_F(MainFrame, BadProfileValuesFallBackOrComeIntoRange)
{
    {
        // The profile folder is made first, so the INI file can be written before any start.
        QDir().mkpath(settings.Path() + QStringLiteral("/Koptra"));
        QSettings ini(settings.IniFile(), QSettings::IniFormat);
        // Each value is bad in a different way: not a number, past a limit, the largest or
        // smallest int, a missing folder, or bytes that are not a saved layout.
        ini.setValue(QStringLiteral("Settings/Scroll"), QStringLiteral("abc"));
        ini.setValue(QStringLiteral("Settings/ColorTolerance"), 1000);
        ini.setValue(QStringLiteral("Settings/Symbolsize"), 2147483647);
        ini.setValue(QStringLiteral("Settings/Symbolthickness"), -2147483647 - 1);
        ini.setValue(QStringLiteral("Settings/DefaultWindowsize"), -5);
        ini.setValue(QStringLiteral("Settings/ZoomW"), 2147483647);
        ini.setValue(QStringLiteral("Settings/ZoomH"), 2147483647);
        ini.setValue(QStringLiteral("Settings/ZoomLevel"), 2147483647);
        ini.setValue(QStringLiteral("Settings/Directory"), settings.Path() + QStringLiteral("/gone/"));
        ini.setValue(QStringLiteral("Workspace/Geometry"), QByteArray("garbage"));
        ini.setValue(QStringLiteral("Workspace/State"), QByteArray("garbage"));
        ini.setValue(QStringLiteral("Workspace/ApplicationLook"), QStringLiteral("x"));
    }
    const QString before = QDir::currentPath();
    StartApp();
    // A Scroll that is not a number falls back to the default, 25.
    EXPECT_EQ(app->settings.Scroll, 25);
    // Values out of range come into it, as the option commands keep typed ones.
    EXPECT_EQ(app->settings.ColorTolerance, 384);
    // The largest int comes down to 1073741823. Since the shown marker size is 2*S+1 (an answer of
    // 4 is stored as 2 and shown as 5 pixels), this keeps 2*1073741823+1 = 2147483647 inside int.
    EXPECT_EQ(app->settings.Symbolsize, 1073741823);
    // The smallest int comes up to 1, and -5 comes up to the minimum of 10 that the options prompt
    // also enforces.
    EXPECT_EQ(app->settings.Symbolthickness, 1);
    EXPECT_EQ(app->settings.DefaultWindowsize, 10);
    // An out-of-range zoom level falls back to level 5 instead of being clamped to 17.
    EXPECT_EQ(Frame()->zoomView()->zoomLevel, 5);
    // A pane as wide as it can be takes half the frame: the document area keeps the rest.
    QApplication::processEvents();
    EXPECT_LE(Frame()->zoomDock()->width(), Frame()->width() / 2);
    EXPECT_GE(Frame()->MdiArea()->width(), Frame()->width() / 3);
    EXPECT_EQ(QDir::currentPath(), before) << "a stored folder that is gone is ignored";
    // Garbage in the look, geometry and state keys leaves the first-start defaults: look 216 and a
    // hidden data toolbar.
    EXPECT_EQ(app->applicationLook, 216);
    EXPECT_FALSE(Frame()->dataToolBar()->isVisible());
}

TEST_F(MainFrame, ResetDefaultsLeavesZoomDirectoryAndNoDialogAlone)
{
    StartApp();
    // A noDialog entry is written into the profile so the test can show that ResetDefaults leaves
    // it there.
    app->GetProfile().WriteInt("noDialog", "crop", 1);
    app->settings.Scroll = 3;
    app->settings.ZoomLevel = 11;
    // ResetDefaults returns Scroll to 25 but keeps the zoom level and the noDialog entries.
    app->ResetDefaults();
    EXPECT_EQ(app->settings.Scroll, 25);
    EXPECT_EQ(app->settings.ZoomLevel, 11);
    EXPECT_EQ(app->GetProfile().GetInt("noDialog", "crop", 0), 1);
}

TEST_F(MainFrame, StatusTextCutAtTheFirstLineFeedAndPanes)
{
    StartApp();
    // Only the text before the first line feed reaches the status line. The rest is the tooltip,
    // as the Open action's toolTip shows below.
    SetStatusText(QStringLiteral("Open an existing Koptra document\nOpen document"));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Open an existing Koptra document"));
    SetStatusText(L"Data point added");
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Data point added"));
    // A status-tip event with an empty string brings back "Ready".
    QStatusTipEvent idle{QString()};
    QCoreApplication::sendEvent(Frame(), &idle);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
    QAction* open = Frame()->Action(ID_FILE_OPEN_DOCUMENT);
    EXPECT_EQ(open->toolTip(), QStringLiteral("Open document"));
    // Hovering an action sends its statusTip, which holds only the first half of the combined
    // text.
    QStatusTipEvent hover(open->statusTip());
    QCoreApplication::sendEvent(Frame(), &hover);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Open an existing Koptra document"));

    // The pane text is separate from the message text and is kept as it is given.
    Frame()->SetPaneText(QStringLiteral("x=1, y=2"));
    EXPECT_EQ(Frame()->PaneText(), QStringLiteral("x=1, y=2"));
    Frame()->UpdateViewStatus();
    // With no document view open, the point count pane is empty.
    EXPECT_EQ(Frame()->PointCountText(), QString()) << "no view: empty";

    // The mouse over the empty area clears the read-out and the magnifier.
    Frame()->zoomView()->MarkRendered();
    // The point (5, 5) is over the empty MDI viewport, with no document under it.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Frame()->MdiArea()->viewport(), &move);
    EXPECT_EQ(Frame()->PaneText(), QString());
    EXPECT_TRUE(Frame()->zoomView()->IsCleared());
}

TEST_F(MainFrame, ZoomCommandsAndBarToggles)
{
    StartApp();
    struct Case {
        int id, level;
        const char* status;
    };
    const Case cases[] = {
        {ID_ZOOM_MEDIUM, 11, "Zoom level set to medium"},
        {ID_ZOOM_LARGE, 17, "Zoom level set to large"},
        {ID_ZOOM_SMALL, 5, "Zoom level set to small"},
    };
    // Each zoom command returns true, sets its level, reports it, checks its own action, and
    // leaves the magnifier picture's width a multiple of the level.
    for (const Case& c : cases) {
        EXPECT_TRUE(Frame()->ExecuteCommand(c.id));
        EXPECT_EQ(Frame()->zoomView()->zoomLevel, c.level);
        EXPECT_EQ(Frame()->MessageText(), QString::fromLatin1(c.status));
        EXPECT_TRUE(Frame()->Action(c.id)->isChecked());
        EXPECT_EQ(Frame()->zoomView()->Picture().width() % c.level, 0);
    }

    // Hiding the zoom dock disables the zoom levels, and ExecuteCommand then returns false for
    // each of them.
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_VIEW_ZOOM_VIEW));
    EXPECT_FALSE(Frame()->zoomDock()->isVisible());
    EXPECT_FALSE(Frame()->Action(ID_VIEW_ZOOM_VIEW)->isChecked());
    for (const Case& c : cases) {
        EXPECT_FALSE(Frame()->Action(c.id)->isEnabled()) << "zoom levels need the magnifier";
        EXPECT_FALSE(Frame()->ExecuteCommand(c.id));
    }
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_VIEW_ZOOM_VIEW));
    EXPECT_TRUE(Frame()->Action(ID_ZOOM_SMALL)->isEnabled());

    struct Bar {
        int id;
        QWidget* widget;
    };
    const Bar bars[] = {{ID_VIEW_GENERAL_TOOLBAR, Frame()->generalToolBar()}, {ID_VIEW_DATA_TOOLBAR, Frame()->dataToolBar()},
                        {ID_VIEW_IMAGE_TOOLBAR, Frame()->imageToolBar()}, {ID_VIEW_STATUS_BAR, Frame()->statusBar()}};
    // Each toggle must flip both the widget's visibility and its action's check mark, whichever
    // state it starts in.
    for (const Bar& b : bars) {
        const bool was = b.widget->isVisible();
        EXPECT_EQ(Frame()->Action(b.id)->isChecked(), was) << b.id;
        Frame()->ExecuteCommand(b.id);
        EXPECT_EQ(b.widget->isVisible(), !was) << b.id;
        EXPECT_EQ(Frame()->Action(b.id)->isChecked(), !was) << b.id;
    }
    // The general toolbar starts visible, so one toggle leaves it hidden; the status bar toggle
    // after it must not show it again.
    EXPECT_FALSE(Frame()->generalToolBar()->isVisible()) << "the status bar toggle touches only the status bar";
}

TEST_F(MainFrame, WindowStylesCheckTheirItemAndSetTheDialogColour)
{
    StartApp();
    struct Case {
        int id;
        Colorref color;
    };
    // These four styles each set a fixed colour, both on the frame and in the shared
    // DialogColorSource instance.
    const Case fixed[] = {{215, 0xF5D7C1}, {216, 0xE5E2E1}, {217, 0xDDD4D0}, {218, 0xE9DAD4}};
    for (const Case& c : fixed) {
        EXPECT_TRUE(Frame()->ExecuteCommand(c.id));
        EXPECT_EQ(Frame()->dialogBackColor(), c.color) << c.id;
        EXPECT_EQ(DialogColorSource::Instance().Color(), c.color) << c.id;
        // The style actions act as one group: only the style just executed is checked.
        for (int other : {215, 216, 217, 218, 219, 221, 222, 223, 224})
            EXPECT_EQ(Frame()->Action(other)->isChecked(), other == c.id) << c.id << " " << other;
    }
    const auto paletteColor = [](QPalette::ColorRole role) {
        const QColor c = QApplication::palette().color(role);
        return MakeColorref(c.red(), c.green(), c.blue());
    };
    // These styles take the dialog colour from the palette's Base role; 224 below takes the Button
    // role.
    for (int id : {219, 221, 222, 223}) {
        Frame()->ExecuteCommand(id);
        EXPECT_EQ(Frame()->dialogBackColor(), paletteColor(QPalette::Base)) << id;
    }
    Frame()->ExecuteCommand(224);
    EXPECT_EQ(Frame()->dialogBackColor(), paletteColor(QPalette::Button));
    const Colorref before = Frame()->dialogBackColor();
    // 220 is called directly rather than through ExecuteCommand. It leaves the colour as it was,
    // but is still stored as the look in the profile.
    Frame()->OnApplicationLook(220);
    EXPECT_EQ(Frame()->dialogBackColor(), before) << "220 keeps the colour it finds";
    EXPECT_EQ(app->GetProfile().GetInt("Workspace", "ApplicationLook", 0), 220);
}

TEST_F(MainFrame, MouseSettingsFailureNamesTheCommand)
{
    StartApp();
    const QByteArray path = qgetenv("PATH");
    // With PATH pointing nowhere the launch must fail. PATH is put back before any ASSERT can
    // return early, so later tests keep their own PATH.
    qputenv("PATH", "/nonexistent");
    Frame()->OnMouseSettings();
    qputenv("PATH", path);
    // The failure shows one error box that names the launch command, and it also sets a short
    // status message.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Failed to launch \"gnome-control-center mouse\". Unable to launch mouse configuration."));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to launch mouse configuration"));
}

TEST_F(MainFrame, CommandLineFileThatCannotBeOpenedEndsStartUp)
{
    // The first argument is the program name. The file is the first argument that does not start
    // with '-'; "-x" is passed over and "b" is ignored.
    EXPECT_EQ(CommandLineFile({QStringLiteral("koptra"), QStringLiteral("-x"), QStringLiteral("a.png"), QStringLiteral("b")}),
              QStringLiteral("a.png"));
    EXPECT_EQ(CommandLineFile({QStringLiteral("koptra"), QStringLiteral("--switch")}), QString());
    // A missing file and a folder both make InitInstance fail, which ends the start-up.
    for (const QString& bad : {settings.Path() + QStringLiteral("/missing.png"), settings.Path()}) {
        CKoptraApp failing;
        EXPECT_FALSE(failing.InitInstance({QStringLiteral("koptra"), bad})) << bad.toStdString();
    }
    CKoptraApp switchesOnly;
    // With only switches, start-up succeeds and no document window opens.
    EXPECT_TRUE(switchesOnly.InitInstance({QStringLiteral("koptra"), QStringLiteral("-v")}));
    EXPECT_TRUE(switchesOnly.MainFrame()->ChildFrames().empty());
}

TEST_F(MainFrame, HelpOpensTheDefaultPage)
{
    StartApp();
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_HELP));
    ASSERT_NE(app->Help(), nullptr);
    EXPECT_TRUE(app->Help()->isVisible());
}

TEST_F(MainFrame, ScreenshotForPeopleToSee)
{
    StartApp();
    // A new document is opened so the screenshot shows a document window.
    ASSERT_NE(NewDocument(), nullptr);
    Frame()->resize(900, 600);
    // Events are processed so the resize is laid out before the frame is grabbed.
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(KOPTRA_TEST_OUTPUT);
    QDir().mkpath(folder);
    const QImage shot = Frame()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/main_window.png")));
}
