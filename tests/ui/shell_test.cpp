// The shell as a user meets it: keys, windows, start-up, file dialogs and the status bar.

#include "ui/shell/child_frame.h"
#include "ui/shell/commands.h"
#include "ui/framework/doc_template.h"
#include "appcore/settings/working_directory.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/qt_ui_services.h"
#include "document_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QFileInfo>
#include <QSettings>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QMdiArea>
#include <QTest>

#include <set>

namespace {

// A real Koptra view that records the commands reaching it instead of running them.
class ProbeView : public CKoptraView {
public:
    // Every command id that reached the view, in order of arrival.
    std::vector<int> received;
    // Ids the view reports as disabled when its commands' states are updated.
    std::set<int> disabled;
    // Each command is recorded and claimed as handled, so none runs.
    bool OnCmdMsg(int id) override
    {
        received.push_back(id);
        return true;
    }
    bool OnUpdateCmdUI(CCmdUI& ui) override
    {
        // A command is enabled unless its id is in `disabled`.
        ui.Enable(!disabled.contains(ui.Id()));
        return true;
    }
};

// Adds to DocumentFixture the means to put probe views in, start the program again and bring a
// window forward.
class Shell : public DocumentFixture {
protected:
    // Documents of the program's own type in probing views.
    void UseProbeViews()
    {
        // Documents opened after this get a CChildFrame holding a ProbeView.
        app->SetDocTemplate(std::make_unique<CDocTemplate>(
            QStringLiteral("\nKoptra\nKoptra\nKoptra Document (*.kpd)\n.kpd\nKoptra.Document\nKoptra Document"),
            [] { return std::make_unique<CKoptraDoc>(); }, [] { return new CChildFrame; }, [] { return new ProbeView; }));
    }
    // After TearDown() ended the program as its end does: starts it again with `arguments`.
    bool Start(const QStringList& arguments)
    {
        app = std::make_unique<CKoptraApp>();
        return app->InitInstance(arguments);
    }
    void Activate(QWidget* window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        // Activation may take effect only later, so the test waits for it and stops if it never
        // comes.
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window; }));
    }
};

// Makes `folder` the current directory for the lifetime of the object.
class CurrentFolder {
public:
    // The current folder is saved before the change, and the destructor puts it back, even when a
    // test leaves early.
    explicit CurrentFolder(const QString& folder) : before_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(before_); }

private:
    QString before_;
};

}  // namespace

// Each key listed for a command, sent to whatever holds the focus, must bring exactly that
// command's id to the view once and leave the focus there.
TEST_F(Shell, EveryDeclaredKeyReachesItsCommandFromTheView)
{
    UseProbeViews();
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    auto* view = dynamic_cast<ProbeView*>(Frame()->GetActiveView());
    ASSERT_NE(view, nullptr);
    Activate(Frame());
    view->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == view; })) << "the view takes the focus";

    int keys = 0;
    for (const CommandInfo& c : KoptraCommands()) {
        const QString text = QString::fromUtf8(c.shortcuts);
        if (text.isEmpty()) continue;
        // A command may list several sequences in portable text, and each is tried on its own.
        for (const QKeySequence& sequence : QKeySequence::listFromString(text, QKeySequence::PortableText)) {
            view->received.clear();
            QTest::keySequence(QApplication::focusWidget(), sequence);
            EXPECT_EQ(view->received, std::vector<int>{c.id}) << sequence.toString().toStdString() << " for " << c.menuText;
            ASSERT_EQ(QApplication::focusWidget(), view) << sequence.toString().toStdString() << " moved the focus";
            ++keys;
        }
    }
    // More than 30 keys must have been checked, so an empty or partly read command table fails.
    EXPECT_GT(keys, 30);

    // A disabled command does nothing, whatever its action showed a moment ago.
    view->disabled.insert(ID_RELOAD_IMAGE);
    view->received.clear();
    QTest::keySequence(view, QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_TRUE(view->received.empty());
    EXPECT_EQ(WindowCount(), 1);

    // The window's own keys: Ctrl+F4 closes it, and its system menu keeps no keys.
    for (QAction* a : Frame()->MDIGetActive()->systemMenu()->actions()) EXPECT_TRUE(a->shortcuts().isEmpty());
    QTest::keySequence(view, QKeySequence(QStringLiteral("Ctrl+F4")));
    EXPECT_TRUE(WaitFor([&] { return WindowCount() == 0; }));
}

TEST_F(Shell, CascadeGivesEveryWindowTwoThirdsOfTheArea)
{
    Frame()->resize(1000, 760);
    Activate(Frame());
    for (int windows : {1, 3}) {
        ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot%1.png").arg(windows))));
        while (WindowCount() < windows) ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
        QMdiSubWindow* active = Frame()->MdiArea()->currentSubWindow();
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_CASCADE));
        // Each window must be two thirds of the viewport in each direction, with integer division.
        // A 996 by 700 viewport gives 664 by 466.
        const QSize area = Frame()->MdiArea()->viewport()->size();
        std::set<int> lefts;
        for (CMDIChildWnd* w : Frame()->ChildFrames()) {
            EXPECT_FALSE(w->isMaximized());
            EXPECT_EQ(w->width(), area.width() * 2 / 3) << windows;
            EXPECT_EQ(w->height(), area.height() * 2 / 3) << windows;
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(w->geometry())) << windows;
            // One distinct left edge per window shows that each is stepped from the one before.
            lefts.insert(w->x());
        }
        EXPECT_EQ(static_cast<int>(lefts.size()), windows) << "each window one step further";
        EXPECT_EQ(Frame()->MdiArea()->currentSubWindow(), active) << "the active window stays active";
        // The last entry in stacking order is the window on top.
        EXPECT_EQ(Frame()->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), active) << "and on top";
        // All windows are closed and the test waits, so the next round counts from zero.
        for (CMDIChildWnd* w : Frame()->ChildFrames()) w->close();
        ASSERT_TRUE(WaitFor([&] { return WindowCount() == 0; }));
    }
}

TEST_F(Shell, RelativeCommandLineFileComesFromTheStartFolderNotTheStoredOne)
{
    QTemporaryDir stored;
    // Ends the fixture's program so that start-up can run again after the stored folder is
    // changed.
    TearDown();
    QSettings(settings.IniFile(), QSettings::IniFormat).setValue(QStringLiteral("Settings/Directory"), stored.path() + u'/');
    const QString plot = WriteImage(QStringLiteral("plot.png"));
    // "plot.png" exists only in files.path(), the folder that is current at start-up.
    CurrentFolder start(files.path());
    ASSERT_TRUE(Start({QStringLiteral("koptra"), QStringLiteral("plot.png")}));
    ASSERT_EQ(WindowCount(), 1);
    // The document path is the file's path in the start folder, so the relative name was resolved
    // before start-up moved to the stored folder.
    EXPECT_EQ(Doc()->GetPathName(), QFileInfo(plot).absoluteFilePath());
    EXPECT_EQ(QDir::current(), QDir(stored.path())) << "start-up still moves to the stored folder";
}

TEST_F(Shell, FailedStartUpStillWritesTheProfile)
{
    TearDown();
    // With the profile removed, the keys checked below can come only from this failed run.
    QFile::remove(settings.IniFile());
    CKoptraApp failing;
    int loops = 0;
    // The loop function counts its calls, which shows whether an event loop ran after start-up.
    const int status = RunKoptra(failing, {QStringLiteral("koptra"), files.filePath(QStringLiteral("missing.png"))}, [&] {
        return ++loops;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(loops, 0) << "no event loop after a failed start";
    QSettings written(settings.IniFile(), QSettings::IniFormat);
    EXPECT_TRUE(written.contains(QStringLiteral("Settings/Directory")));
    EXPECT_TRUE(written.contains(QStringLiteral("Settings/Scroll")));
    // The failed program's window is closed and a fresh program started, so the fixture's TearDown
    // has one to end.
    failing.MainFrame()->close();
    ASSERT_TRUE(Start({QStringLiteral("koptra")}));  // for the fixture's end
}

TEST_F(Shell, CancelledOrFailedNewDocumentsUseNoUntitledNumber)
{
    // An empty answer stands for a cancelled open dialog.
    ui.openAnswer.clear();
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    // A file that cannot be read as an image, so this open fails.
    ui.openAnswer = WriteBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnonsense", 17));
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    ASSERT_EQ(WindowCount(), 0);

    ui.openAnswer = WriteImage(QStringLiteral("plot.png"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    // Neither the cancel nor the failure used a number, so the first real document gets 1.
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("Koptra1"));
    // Copying the open image lets a new document be made from the clipboard, which must take the
    // next number.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_COPY_IMAGE));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("Koptra2")) << "a clipboard document counts too";
    ui.openAnswer = WriteImage(QStringLiteral("other.png"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("Koptra3"));
}

TEST_F(Shell, StatusBarSaysReadyWhenAMenuClosesAndAfterASuccessfulOpen)
{
    Activate(Frame());
    QMenu* view = nullptr;
    for (QAction* a : Frame()->menuBar()->actions())
        if (a->text() == QStringLiteral("&View")) view = a->menu();
    ASSERT_NE(view, nullptr);

    // Opened and closed without hovering an item.
    SetStatusText(QStringLiteral("Failed to load \"x.png\"..."));
    view->popup(QPoint(0, 0));
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
    view->hide();
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));

    // A command chosen in a menu sets its own text after the menu closed.
    const QByteArray path = qgetenv("PATH");
    // With PATH empty, the mouse settings command fails to launch and sets its own failure text,
    // which must survive the menu's closing. PATH is restored right after the key.
    qputenv("PATH", "");
    view->popup(QPoint(0, 0));
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
    view->setActiveAction(Frame()->Action(ID_MOUSE_SETTINGS));
    QTest::keyClick(view, Qt::Key_Return);
    qputenv("PATH", path);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to launch mouse configuration"));

    // A failure text does not outlive an open that succeeds, by key or by drop.
    ui.openAnswer = WriteImage(QStringLiteral("plot.png"));
    // A successful open clears the earlier failure text.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
}

// The status bar's visibility is stored at the end of a run. Hidden, it stays hidden at the next
// start with its command unchecked, and shown again, it returns shown.
TEST_F(Shell, StatusBarVisibilityReturnsAtTheNextStart)
{
    EXPECT_TRUE(Frame()->statusBar()->isVisibleTo(Frame()));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(Frame()->statusBar()->isVisibleTo(Frame()));
    TearDown();
    ASSERT_TRUE(Start({QStringLiteral("koptra")}));
    EXPECT_FALSE(Frame()->statusBar()->isVisibleTo(Frame()));
    EXPECT_FALSE(Frame()->QueryCommand(ID_VIEW_STATUS_BAR).IsChecked());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_VIEW_STATUS_BAR));
    TearDown();
    ASSERT_TRUE(Start({QStringLiteral("koptra")}));
    EXPECT_TRUE(Frame()->statusBar()->isVisibleTo(Frame()));
}

TEST_F(Shell, FileDialogsMoveTheWorkingFolderToTheChosenFile)
{
    QTemporaryDir openFolder, saveFolder;
    const QString plot = openFolder.filePath(QStringLiteral("plot.png"));
    ASSERT_TRUE(QFile::copy(WriteImage(QStringLiteral("plot.png")), plot));
    // The image lives in openFolder while the start folder is files, so any move of the working
    // folder shows.
    CurrentFolder start(files.path());

    // Answers the next file dialog with `path` as a user would, by typing it into the name
    // field. (selectFile leaves that field alone once it has the focus, which a shown save
    // dialog gives it sooner or later; the dialog would then take its folder and stay open.)
    const auto answerWith = [](const QString& path) {
        // Polls every 20 ms for a modal file dialog. Once one is found, it types the path, accepts
        // and deletes its own timer, so each call answers one dialog.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, path] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // Looks for the name field by object name, and fails the test if the dialog has
                // none.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(path);
                static_cast<QDialog*>(dialog)->accept();  // the file dialog checks the choice
                timer->deleteLater();
            }
        });
        timer->start(20);
    };
    QtUiServices qt;
    FileDialogRequest request;
    request.filter = QStringLiteral("Portable Network Graphics (*.png)|*.png|");
    answerWith(plot);
    // GetOpenFileName blocks in the dialog's own loop, where the timer fires and answers.
    EXPECT_EQ(qt.GetOpenFileName(nullptr, request), plot);
    // The working folder becomes the chosen file's folder, in canonical form with a trailing
    // slash.
    EXPECT_EQ(QString::fromStdWString(GetWorkingDirectory()), QDir(openFolder.path()).canonicalPath() + u'/');

    const QString target = saveFolder.filePath(QStringLiteral("copy.png"));
    answerWith(target);
    EXPECT_EQ(qt.GetSaveFileName(nullptr, request), target);
    EXPECT_EQ(QString::fromStdWString(GetWorkingDirectory()), QDir(saveFolder.path()).canonicalPath() + u'/');
}

namespace {

// How far an icon drawn over `back` stands out from it: the mean colour distance per pixel.
double Contrast(const QPixmap& pixmap, const QColor& back)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blending the pixel over `back` by its alpha and measuring the distance from `back`
            // reduces to alpha times the channel difference. Half-transparent black over white
            // adds 127.5 per channel, 382.5 in all, while a fully transparent pixel adds nothing.
            const double a = c.alphaF();
            sum += std::abs(a * c.red() + (1 - a) * back.red() - back.red()) +
                   std::abs(a * c.green() + (1 - a) * back.green() - back.green()) +
                   std::abs(a * c.blue() + (1 - a) * back.blue() - back.blue());
        }
    // Dividing by the pixel count gives a mean, so icons of any size compare alike.
    return sum / (image.width() * image.height());
}

}  // namespace

TEST_F(Shell, ChildWindowsCarryTheProgramIconAndDisabledButtonsLookDisabledInEveryStyle)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    // The program's icon at 16 pixels is the reference the child window's icon must equal.
    const QImage program = QIcon(QStringLiteral(":/icons/koptra.png")).pixmap(16, 16).toImage();
    EXPECT_EQ(Frame()->MDIGetActive()->windowIcon().pixmap(16, 16).toImage(), program);
    // Maximized, the window's icon sits in the menu bar's corner: the program's red and blue,
    // not the toolkit's green logo.
    ASSERT_TRUE(Frame()->MDIGetActive()->isMaximized());
    QWidget* corner = Frame()->menuBar()->cornerWidget(Qt::TopLeftCorner);
    ASSERT_NE(corner, nullptr);
    const QImage shown = corner->grab().toImage();
    bool red = false, green = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // A pixel counts as red when red is above 180 and the other two are below 60. It
            // counts as green when green is above 150 and the others are below 120.
            red = red || (c.red() > 180 && c.green() < 60 && c.blue() < 60);
            green = green || (c.green() > 150 && c.red() < 120 && c.blue() < 120);
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(green);

    // Each offered style is applied in turn, skipping any whose command reports disabled.
    for (int style = ID_STYLE_FIRST; style <= ID_STYLE_LAST; ++style) {
        if (!Frame()->QueryCommand(style).IsEnabled()) continue;
        Frame()->OnApplicationLook(style);
        for (QToolBar* bar : {Frame()->generalToolBar(), Frame()->dataToolBar(), Frame()->imageToolBar()})
            for (QAction* action : bar->actions()) {
                if (action->icon().isNull()) continue;
                // The button colour is the background the toolbar draws icons on.
                const QColor back = bar->palette().color(QPalette::Button);
                const double normal = Contrast(action->icon().pixmap(16, 16, QIcon::Normal), back);
                const double disabled = Contrast(action->icon().pixmap(16, 16, QIcon::Disabled), back);
                // A disabled icon must stand out from that background less than half as much as
                // its normal form does.
                EXPECT_LT(disabled, 0.5 * normal) << style << " " << action->text().toStdString();
            }
    }
}
