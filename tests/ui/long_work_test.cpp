// Long work on the window's thread shows it: the wait cursor and what is being done in the status
// bar, on screen before the work starts, never "Ready" meanwhile, and both gone afterwards.

#include "document_fixture.h"
#include "ui/framework/busy_scope.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <optional>

namespace {

// What the user saw at one moment: the cursor over the application and the status bar's text.
struct Seen {
    bool waitCursor = false;
    QString status;
};

Seen Look(const CMainFrame* frame)
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return {cursor && cursor->shape() == Qt::WaitCursor, frame->MessageText()};
}

// Records the texts the status bar's label painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::Paint) texts.push_back(label_->text());
        return false;
    }

private:
    QLabel* label_;
};

class LongWorkTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        watched = this;
        Frame()->show();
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

    // Runs `work` and looks once at what the window shows when Qt first gets control inside it,
    // which a long step gives it before it starts.
    Seen LookWhenEventsRun(const std::function<void()>& work)
    {
        Seen seen;
        bool fired = false;
        QTimer::singleShot(0, Frame(), [&] {
            fired = true;
            seen = Look(Frame());
        });
        work();
        EXPECT_TRUE(fired) << "no events ran before the work";
        return seen;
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
    PaintedTexts painted(label);

    ASSERT_TRUE(app->OpenDocumentFile(path));
    EXPECT_TRUE(duringRead.waitCursor);
    EXPECT_EQ(duringRead.status, QStringLiteral("Opening plot.png..."));
    EXPECT_EQ(afterReady, QStringLiteral("Opening plot.png...")) << "never \"Ready\" while busy";
    EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), QStringLiteral("Opening plot.png...")),
              painted.texts.end())
        << "the text reaches the screen before the read";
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

TEST_F(LongWorkTest, SavesAndFiltersSayWhatTheyDoThenTheirOutcome)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));

    ui.saveAnswer = files.filePath(QStringLiteral("plot.kpd"));
    Seen seen = LookWhenEventsRun([&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE_AS)); });
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_EQ(seen.status, QStringLiteral("Saving plot.kpd..."));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Document saved..."));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    ui.saveAnswer = files.filePath(QStringLiteral("copy.bmp"));
    seen = LookWhenEventsRun([&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS)); });
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_EQ(seen.status, QStringLiteral("Saving copy.bmp..."));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image saved to %1").arg(ui.saveAnswer));

    seen = LookWhenEventsRun([&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_INVERT_COLORS)); });
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_EQ(seen.status, QStringLiteral("WAIT..."));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Invert-filter applied"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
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
        // The same work may go on at once under a scope without a text, which takes "WAIT..."
        // back; once Qt has run, such a scope keeps "Ready".
        {
            BusyScope goingOn;
            EXPECT_EQ(Frame()->MessageText(), QStringLiteral("WAIT..."));
        }
        EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
        QCoreApplication::processEvents();
        {
            BusyScope later;
            EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Ready"));
        }
        // An outcome said inside a scope stays after it.
        BusyScope again(QStringLiteral("Saving b.kpd..."));
        SetStatusText(QStringLiteral("Document saved..."));
    }
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Document saved..."));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
