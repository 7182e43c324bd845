// Long work on the window's thread shows it: the wait cursor and what is being done in the status
// bar, painted before the work starts, never "Ready" meanwhile, and both gone afterwards. Nothing
// else runs inside it: what was queued, timed, ready on a socket or typed runs afterwards, in order.

#include "appcore/commands/message_box.h"
#include "appcore/files/document_file.h"
#include "appcore/model/document_limits.h"
#include "document_fixture.h"
#include "ui/dialogs/copy_as_table_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/mdi_child.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace {

// What the user saw at one moment: the cursor over the application and the status bar's text.
struct Seen {
    bool waitCursor = false;
    QString status;
    bool operator==(const Seen&) const = default;
};

Seen Look(const CMainFrame* frame)
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return {cursor && cursor->shape() == Qt::WaitCursor, frame->MessageText()};
}

// What the status bar's label showed each time it was painted.
class PaintedTexts : public QObject {
public:
    PaintedTexts(QLabel* label, const CMainFrame* frame) : label_(label), frame_(frame) { label->installEventFilter(this); }
    std::vector<Seen> seen;
    bool Painted(const Seen& wanted) const { return std::find(seen.begin(), seen.end(), wanted) != seen.end(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::Paint) seen.push_back(Look(frame_));
        return false;
    }

private:
    QLabel* label_;
    const CMainFrame* frame_;
};

// Work made ready before long work starts: a queued call, a zero timer, a socket with a byte to
// read, and two keys typed on a field. Each says when it ran; keys in the order they came.
class ReadyWork : public QObject {
public:
    explicit ReadyWork(QWidget* field) : field_(field)
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_), 0);
        EXPECT_EQ(::write(sockets_[1], "x", 1), 1);
        notifier_ = new QSocketNotifier(sockets_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            notifier_->setEnabled(false);
            Ran(QStringLiteral("socket"));
        });
        QMetaObject::invokeMethod(this, [this] { Ran(QStringLiteral("queued")); }, Qt::QueuedConnection);
        QTimer::singleShot(0, this, [this] { Ran(QStringLiteral("timer")); });
        field->installEventFilter(this);
        for (const auto& [key, text] : {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_B, "b"}})
            QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text)));
    }
    ~ReadyWork() override
    {
        delete notifier_;
        ::close(sockets_[0]);
        ::close(sockets_[1]);
    }

    // Runs `work`; what ran inside it.
    std::vector<QString> RanInside(const std::function<void()>& work)
    {
        inside_ = true;
        work();
        inside_ = false;
        return ranInside_;
    }
    // Waits for everything to run, afterwards.
    bool AllRan() { return WaitFor([this] { return ran.size() == 5; }); }
    std::vector<QString> ran;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == field_ && event->type() == QEvent::KeyPress)
            Ran(QStringLiteral("key ") + static_cast<QKeyEvent*>(event)->text());
        return false;
    }

private:
    void Ran(const QString& what)
    {
        ran.push_back(what);
        if (inside_) ranInside_.push_back(what);
    }
    QWidget* field_;
    int sockets_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool inside_ = false;
    std::vector<QString> ranInside_;
};

class LongWorkTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        watched = this;
        Frame()->resize(1000, 800);
        Frame()->show();
        // The scopes paint only what the platform shows.
        ASSERT_TRUE(WaitFor([this] { return Frame()->windowHandle() && Frame()->windowHandle()->isExposed(); }));
    }
    void TearDown() override
    {
        CKoptraDoc::readImageFile = CKoptraDoc::LoadImageForDocument;
        watched = nullptr;
        DocumentFixture::TearDown();
    }

    QLabel* StatusLabel() const
    {
        for (QLabel* label : Frame()->statusBar()->findChildren<QLabel*>())
            if (label->text() == Frame()->MessageText()) return label;
        return nullptr;
    }

    // An open picture whose window is calibrated, picks points and shows its data pane, with
    // `points` points in its current set.
    CKoptraView* OpenPicking(int points)
    {
        EXPECT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
        CKoptraView* view = View();
        CalibrateAsPixels(view);
        view->SetMode(ManualPick);
        for (int i = 0; i < points; ++i) view->data.dataSets.AddPoint(10 + i, 20 + i % 7, 10 + i, 80 - i % 7);
        view->data.dataSets.DeselectAll();
        return view;
    }

    // The image reader of the documents: looks at the window while the file is read, then says
    // "Ready" as a closing menu or a pane's prompt would.
    static ImageBitmap WatchingReader(const QString& path, ErrorText& error)
    {
        watched->duringRead = Look(watched->Frame());
        watched->Frame()->SetMessageText(QStringLiteral("Ready"));
        watched->afterReady = watched->Frame()->MessageText();
        return CKoptraDoc::LoadImageForDocument(path, error);
    }

    static inline LongWorkTest* watched = nullptr;
    Seen duringRead;
    QString afterReady;
};

}  // namespace

TEST_F(LongWorkTest, AnOpenShowsTheWaitCursorAndOpeningTheFileByName)
{
    const QString path = WriteImage(QStringLiteral("plot.png"));
    CKoptraDoc::readImageFile = WatchingReader;
    QLabel* label = StatusLabel();
    ASSERT_TRUE(label);
    PaintedTexts painted(label, Frame());

    ASSERT_TRUE(app->OpenDocumentFile(path));
    EXPECT_TRUE(duringRead.waitCursor);
    EXPECT_EQ(duringRead.status, QStringLiteral("Opening plot.png..."));
    EXPECT_EQ(afterReady, QStringLiteral("Opening plot.png...")) << "never \"Ready\" while busy";
    EXPECT_TRUE(painted.Painted({true, QStringLiteral("Opening plot.png...")})) << "the text reaches the screen before the read";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the arrow is back";
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));

    // The Open Image command: the same, and the box of a file that does not load stands under
    // the arrow.
    duringRead = {};
    ui.openAnswer = WriteBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n broken"));
    EXPECT_FALSE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE) && WindowCount() == 2);
    EXPECT_TRUE(duringRead.waitCursor);
    EXPECT_EQ(duringRead.status, QStringLiteral("Opening broken.png..."));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(ui.boxes[0].underWaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
}

// The new window's first paint, which prepares the picture's display, still runs under the wait
// cursor and the open's text; the arrow and "Ready" come back only afterwards.
TEST_F(LongWorkTest, TheOpenedPictureIsFirstPaintedUnderTheOpensScope)
{
    struct FirstViewPaint : QObject {
        std::optional<Seen> seen;
        const CMainFrame* frame = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!seen && event->type() == QEvent::Paint && dynamic_cast<CKoptraView*>(watched)) seen = Look(frame);
            return false;
        }
    } paint;
    paint.frame = Frame();
    qApp->installEventFilter(&paint);
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    qApp->removeEventFilter(&paint);
    ASSERT_TRUE(paint.seen) << "the open paints the new window";
    EXPECT_TRUE(paint.seen->waitCursor);
    EXPECT_EQ(paint.seen->status, QStringLiteral("Opening plot.png..."));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
}

TEST_F(LongWorkTest, SavesAndFiltersPaintWhatTheyDoThenSayTheirOutcome)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    struct Case {
        int command;
        QString answer, doing, outcome;
    };
    const Case cases[] = {
        {ID_FILE_SAVE_AS, files.filePath(QStringLiteral("plot.kpd")), QStringLiteral("Saving plot.kpd..."),
         QStringLiteral("Document saved...")},
        {ID_SAVE_IMAGE_AS, files.filePath(QStringLiteral("copy.bmp")), QStringLiteral("Saving copy.bmp..."),
         QStringLiteral("Image saved to %1").arg(files.filePath(QStringLiteral("copy.bmp")))},
        {ID_INVERT_COLORS, QString(), QStringLiteral("WAIT..."), QStringLiteral("Invert-filter applied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doing.toStdString());
        ui.saveAnswer = c.answer;
        PaintedTexts painted(StatusLabel(), Frame());
        ASSERT_TRUE(Frame()->ExecuteCommand(c.command));
        EXPECT_TRUE(painted.Painted({true, c.doing})) << "painted inside the command, with no event loop";
        EXPECT_EQ(Frame()->MessageText(), c.outcome);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LongWorkTest, NestedScopesKeepTheInnermostTextAndEndInAnyOrder)
{
    {
        BusyScope outer(QStringLiteral("Opening a.png..."));
        {
            BusyScope inner(QStringLiteral("WAIT..."));
            EXPECT_EQ(Frame()->MessageText(), QStringLiteral("WAIT..."));
            outer.End();  // ended early: the inner one still holds the cursor and its text
            EXPECT_TRUE(Look(Frame()).waitCursor);
            Frame()->SetMessageText(QStringLiteral("Ready"));
            EXPECT_EQ(Frame()->MessageText(), QStringLiteral("WAIT..."));
        }
        EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        {
            // A scope without a text keeps what the bar says; an inner one's text goes with it.
            BusyScope quiet;
            {
                BusyScope inner(QStringLiteral("Saving b.kpd..."));
            }
            EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
            EXPECT_TRUE(Look(Frame()).waitCursor);
        }
        // An outcome said inside a scope stays after it.
        BusyScope again(QStringLiteral("Saving b.kpd..."));
        SetStatusText(QStringLiteral("Document saved..."));
    }
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Document saved..."));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Every kind of long work the window does: nothing made ready before it runs inside it, and it
// all runs afterwards, the keys in the order they were typed.
TEST_F(LongWorkTest, NothingQueuedTimedReadyOrTypedRunsInsideLongWork)
{
    OpenPicking(40);
    ui.dialogScript = [](QDialog& dialog) {
        if (auto* input = dynamic_cast<CInputDlg*>(&dialog)) {
            input->Edit()->setText(QStringLiteral("60"));
            input->accept();
        }
        if (auto* table = dynamic_cast<CCopyAsTableDlg*>(&dialog)) table->accept();
        return IDOK;
    };
    const QString kpd = files.filePath(QStringLiteral("work.kpd"));
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    // The window's commands first, then the files' roads (which open other documents).
    const Case cases[] = {
        {"copy", [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_COPY_ALL_SETS)); }},
        {"copy as table", [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_COPY_AS_TABLE)); }},
        {"resample", [&] {
             ASSERT_TRUE(Frame()->ExecuteCommand(ID_RESAMPLE));
             ASSERT_EQ(View()->data.dataSets.Current().Count(), 60);
         }},
        {"copy image", [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_COPY_IMAGE)); }},
        {"filter", [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_INVERT_COLORS)); }},
        {"crop", [&] {
             Doc()->Crop({5, 5}, {250, 180});
             ASSERT_EQ(Doc()->model.width, 246);
         }},
        {"save as", [&] {
             ui.saveAnswer = kpd;
             ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE_AS));
         }},
        {"save", [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE)); }},
        {"save image as", [&] {
             ui.saveAnswer = files.filePath(QStringLiteral("work.bmp"));
             ASSERT_TRUE(Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS));
         }},
        {"open", [&] { ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("other.png")))); }},
        {"open of a document file", [&] {
             // A copy: the saved file is open already.
             const QString copy = files.filePath(QStringLiteral("copy.kpd"));
             ASSERT_TRUE(QFile::copy(kpd, copy));
             ASSERT_TRUE(app->OpenDocumentFile(copy));
             ASSERT_EQ(WindowCount(), 3);
         }},
    };
    QLineEdit field;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyWork ready(&field);
        EXPECT_EQ(ready.RanInside(c.work), std::vector<QString>{});
        ASSERT_TRUE(ready.AllRan());
        const auto a = std::find(ready.ran.begin(), ready.ran.end(), QStringLiteral("key a"));
        const auto b = std::find(ready.ran.begin(), ready.ran.end(), QStringLiteral("key b"));
        EXPECT_LT(a, b) << "the keys in the order they were typed";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text.toStdString();
}

// A command's scope shows before its first costly step, and after its question: the window is
// painted under the wait cursor while the work has not yet changed anything.
TEST_F(LongWorkTest, ACommandPaintsItsWaitAfterItsQuestionAndBeforeItsWork)
{
    CKoptraView* view = OpenPicking(40);
    struct FirstWaitPaint : QObject {
        std::function<QString()> probe;  // what the work has done, read at the paint
        std::optional<QString> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (!seen && event->type() == QEvent::Paint && cursor && cursor->shape() == Qt::WaitCursor) seen = probe();
            return false;
        }
    } paint;
    Frame()->installEventFilter(&paint);
    std::vector<QString> asked;  // the status bar at each question
    ui.dialogScript = [&](QDialog& dialog) {
        asked.push_back(Frame()->MessageText());
        if (auto* input = dynamic_cast<CInputDlg*>(&dialog)) {
            input->Edit()->setText(QStringLiteral("60"));
            input->accept();
        }
        return IDOK;
    };

    paint.probe = [&] { return QString::number(view->data.dataSets.Current().Count()) + QString::number(asked.size()); };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RESAMPLE));
    EXPECT_EQ(paint.seen, QStringLiteral("401")) << "40 points still, after the count was asked";
    EXPECT_EQ(view->data.dataSets.Current().Count(), 60);

    // The crop's question is asked with the drag's "Cropping..." gone, and the text shows after it.
    paint.seen.reset();
    asked.clear();
    SetStatusText(QStringLiteral("Cropping..."));
    paint.probe = [&] { return QString::number(Doc()->model.width) + Frame()->MessageText(); };
    Doc()->Crop({5, 5}, {250, 180});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("Ready"));
    EXPECT_EQ(paint.seen, QStringLiteral("300Cropping..."));
    EXPECT_EQ(Doc()->model.width, 246);
    Frame()->removeEventFilter(&paint);
}

// Every window of an opened document exists when the open returns: a save, a save under another
// name, the window list and a close right then meet every window and every set.
TEST_F(LongWorkTest, ADocumentOfManyWindowsIsWholeWhenItsOpenReturns)
{
    constexpr int kWindows = 24;
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    for (int i = 1; i < kWindows; ++i) ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_EQ(WindowCount(), kWindows);
    const auto views = Doc()->KoptraViews();
    for (int i = 0; i < kWindows; ++i) {
        DataSets& sets = views[i]->data.dataSets;
        sets.EditSets()[0].name = L"window " + std::to_wstring(i);
        for (int p = 0; p <= i; ++p) sets.AddPoint(p, i, p, i);
    }
    const QString written = files.filePath(QStringLiteral("many.kpd"));
    ui.saveAnswer = written;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE_AS));
    for (auto* frame : Frame()->ChildFrames()) frame->close();
    ASSERT_TRUE(WaitFor([&] { return WindowCount() == 0 && app->GetDocTemplate()->Documents().empty(); }));

    // Every window and its set, in the order they were written.
    auto expectWhole = [&](const QString& path) {
        DocumentContent content;
        std::vector<std::wstring> messages;
        ASSERT_TRUE(LoadDocumentFile(path.toStdWString(), 0, content, messages));
        ASSERT_EQ(content.views.size(), size_t(kWindows));
        for (int i = 0; i < kWindows; ++i) {
            ASSERT_EQ(content.views[i]->sets.size(), 1u) << i;
            EXPECT_EQ(content.views[i]->sets[0].name, L"window " + std::to_wstring(i));
            EXPECT_EQ(content.views[i]->sets[0].points.size(), size_t(i + 1));
        }
    };
    ASSERT_TRUE(app->OpenDocumentFile(written));
    EXPECT_EQ(WindowCount(), kWindows) << "the list holds every window";
    EXPECT_TRUE(Doc()->model.loadedViews.empty());
    const QString other = files.filePath(QStringLiteral("other.kpd"));
    ui.saveAnswer = other;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE_AS));
    expectWhole(other);
    for (auto* frame : Frame()->ChildFrames()) frame->close();
    ASSERT_TRUE(WaitFor([&] { return WindowCount() == 0 && app->GetDocTemplate()->Documents().empty(); }));

    ASSERT_TRUE(app->OpenDocumentFile(written));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE));
    expectWhole(written);
    // A close right away closes every window, with nothing left to ask about.
    for (auto* frame : Frame()->ChildFrames()) frame->close();
    EXPECT_EQ(WindowCount(), 0);
    EXPECT_TRUE(ui.boxes.empty());
}
