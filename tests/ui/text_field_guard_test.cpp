// Every editable text field opens its context menu without asking the clipboard's owner, and its
// pastes (the menu's, Ctrl+V, Shift+Insert, the middle button's) go through the clipboard offer's
// bounded read. The X11 rows put a field beside an owner on an Xvfb display of the tests' own
// that never answers.

#include "document_fixture.h"
#include "x_clipboard_owner.h"

#include "ui/framework/clipboard_offer.h"
#include "ui/framework/xcb_clipboard_watch.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

namespace {

using namespace std::chrono_literals;

// An owner whose text the test gives; every read is counted with its mode.
class TextOffer : public ClipboardOffer {
public:
    // Whether the owner claims to offer text; this sets the Paste item's enabled state without any
    // read.
    bool offersText = true;
    QString text = QStringLiteral("42");
    // A non-empty reason makes every read fail with that reason.
    std::wstring fails;
    // The mode of each read in order, so a test can count reads and tell clipboard reads from
    // selection reads.
    std::vector<QClipboard::Mode> asked;
    bool OffersImage() override { return false; }
    bool OffersText() override { return offersText; }
    // Records the mode first so that a failing read still counts; on failure it sets the reason
    // and returns an empty string.
    std::optional<QString> FetchText(QClipboard::Mode mode, ErrorText& reason) override
    {
        asked.push_back(mode);
        reason = fails;
        return fails.empty() ? text : QString();
    }
};

// A field of one kind: the widget shown, where its mouse events and menu go, its text.
struct FieldKind {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
};

// Scroll areas take mouse and menu events on their viewport and spin boxes on their inner line
// edit, so events sent to the outer widget would miss.
QWidget* MouseTarget(QWidget* field)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) return area->viewport();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->findChild<QLineEdit*>();
    return field;
}

QString TextOf(QWidget* field)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
    if (auto* spin = qobject_cast<QSpinBox*>(field)) return spin->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) return edit->toPlainText();
    if (auto* edit = qobject_cast<QTextEdit*>(field)) return edit->toPlainText();
    return {};
}

// Sends a mouse context-menu event and returns whichever popup became active, or null if the field
// opened none.
QMenu* OpenContextMenu(QWidget* field)
{
    QWidget* target = MouseTarget(field);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(target, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Matching by prefix ignores the shortcut text that follows the label.
QAction* Action(QMenu* menu, const QString& prefix)
{
    for (QAction* action : menu->actions())
        if (action->text().startsWith(prefix)) return action;
    return nullptr;
}

class TextFieldGuardTest : public DocumentFixture {
protected:
    TextOffer offer;
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // Every paste in these tests goes to this counted owner.
        SetClipboardOffer(&offer);
    }
    void TearDown() override
    {
        // An open popup is closed and the offer unregistered before the base teardown, so no
        // pointer to this fixture's member stays registered.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        SetClipboardOffer(nullptr);
        DocumentFixture::TearDown();
    }
};

TEST_F(TextFieldGuardTest, EveryEditableFieldPastesThroughTheOfferAndItsMenuAsksNothing)
{
    // A non-native file dialog, so that its name field is an ordinary QLineEdit the test can find
    // by object name.
    QFileDialog dialog(nullptr, QStringLiteral("Save"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The spin box range holds 42424242, the four pastes joined; the file dialog kind ignores the
    // parent and returns the dialog's own field.
    const FieldKind kinds[] = {
        {"line edit", [](QWidget* parent) { return new QLineEdit(parent); }},
        {"spin box", [](QWidget* parent) { auto* spin = new QSpinBox(parent); spin->setRange(0, 999999999); return spin; }},
        {"plain text area", [](QWidget* parent) { return new QPlainTextEdit(parent); }},
        {"text area", [](QWidget* parent) { return new QTextEdit(parent); }},
        {"file dialog's name field", [&](QWidget*) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }},
    };
    QWidget window;
    window.resize(300, 200);
    window.show();
    dialog.show();
    for (const FieldKind& kind : kinds) {
        QWidget* field = kind.make(&window);
        ASSERT_NE(field, nullptr) << kind.name;
        field->show();
        field->setFocus();
        // The spin box's inner line edit is emptied so that the pastes build the number from
        // nothing.
        if (qobject_cast<QSpinBox*>(field)) MouseTarget(field)->setProperty("text", QString());
        // First with no text offered, then with text: Paste must follow the offer, and opening the
        // menu must never trigger a read.
        for (bool offersText : {false, true}) {
            offer.offersText = offersText;
            offer.asked.clear();
            QMenu* menu = OpenContextMenu(field);
            ASSERT_NE(menu, nullptr) << kind.name;
            QAction* paste = Action(menu, QStringLiteral("&Paste"));
            ASSERT_NE(paste, nullptr) << kind.name;
            EXPECT_EQ(paste->isEnabled(), offersText) << kind.name;
            EXPECT_NE(Action(menu, QStringLiteral("Select All")), nullptr) << kind.name;
            EXPECT_TRUE(offer.asked.empty()) << kind.name << ": the menu asked the owner";
            if (offersText) paste->trigger();
            menu->close();
        }
        // Only the second pass pasted, so the field holds exactly one 42.
        EXPECT_EQ(TextOf(field), QStringLiteral("42")) << kind.name;

        QWidget* keys = field;
        QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(keys, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(MouseTarget(field), Qt::MiddleButton, {}, QPoint(2, 2));
        // The menu paste plus Ctrl+V, Shift+Insert and the middle click make four copies, and only
        // the middle click reads the selection.
        EXPECT_EQ(TextOf(field).count(QStringLiteral("42")), 4) << kind.name;
        EXPECT_EQ(offer.asked, (std::vector<QClipboard::Mode>{QClipboard::Clipboard, QClipboard::Clipboard, QClipboard::Clipboard,
                                                              QClipboard::Selection}))
            << kind.name;
    }
}

// A paste that cannot be had leaves the field as it was and says why.
TEST_F(TextFieldGuardTest, AFailedPasteLeavesTheFieldAndSaysWhy)
{
    QLineEdit field;
    field.setText(QStringLiteral("kept"));
    field.show();
    // Any non-empty reason makes the read fail, and the status line quotes it after its prefix.
    offer.fails = L"the program holding the clipboard did not answer";
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("kept"));
    EXPECT_EQ(offer.asked.size(), 1u);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Paste failed: the program holding the clipboard did not answer"));

    // A read-only field pastes nothing and keeps the toolkit's menu.
    field.setReadOnly(true);
    // A read-only field keeps Ctrl+V from reaching the owner, so the count stays at one.
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(offer.asked.size(), 1u);
}

// --- X11 -----------------------------------------------------------------------------------

TEST_F(TextFieldGuardTest, AnOwnerThatNeverAnswersHoldsNeitherTheMenuNorAFieldsPaste)
{
    if (!SharedXvfb().Running()) GTEST_SKIP() << "Xvfb cannot be started here";
    // The watch connects to the shared Xvfb display and becomes the offer every paste goes
    // through.
    XcbClipboardWatch watch(SharedXvfb().Display().c_str(), 400ms, 1500ms);
    ASSERT_TRUE(watch.Connected());
    SetClipboardOffer(&watch);
    QLineEdit field;
    field.show();

    // An owner on the same display that takes the clipboard and leaves every request unanswered.
    XOwner hung(SharedXvfb().Display(), {{"UTF8_STRING", "words"}});
    hung.Take();
    hung.Serve(XOwner::Mode::Hold);
    // Waits until the first request has reached the owner, so the counts below start from one.
    ASSERT_TRUE(WaitFor([&] { return hung.Requests() > 0; }));
    QMenu* menu = OpenContextMenu(&field);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Action(menu, QStringLiteral("&Paste"))->isEnabled()) << "the owner has not said what it offers";
    menu->close();
    // Opening the menu sent no further request to the owner.
    EXPECT_EQ(hung.Requests(), 1) << "the menu asked the owner";
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    // The paste asks the owner once more, gets no answer and leaves the field empty with the
    // failure status.
    EXPECT_EQ(hung.Requests(), 2);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Paste failed: the program holding the clipboard did not answer"));

    // A second owner answers with UTF-8 text that includes non-ASCII characters; Sync brings the
    // watch up to date once it has answered, so the menu sees text offered.
    XOwner answering(SharedXvfb().Display(), {{"UTF8_STRING", "words \xc3\xa9t\xc3\xa9"}});
    answering.Take();
    answering.Serve(XOwner::Mode::Answer);
    ASSERT_TRUE(WaitFor([&] { return answering.Answered() > 0; }));
    watch.Sync();
    menu = OpenContextMenu(&field);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Action(menu, QStringLiteral("&Paste"))->isEnabled());
    menu->close();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    // The pasted text arrives intact, non-ASCII characters included.
    EXPECT_EQ(field.text(), QString::fromUtf8("words \xc3\xa9t\xc3\xa9"));
}

}  // namespace
