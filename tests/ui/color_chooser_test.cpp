// The colour chooser and its quick colours on the offscreen platform, answered by keys, clicks
// and drags.

#include "imagelayer/dialogs/color_dlg.h"
#include "imagelayer/dialogs/dialog_host.h"
#include "imagelayer/dialogs/image_choosers.h"
#include "imagelayer/dialogs/pick_color.h"
#include "modal_script.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Null for a window that is not a DialogHost, such as a message box.
DialogHost* Host(QWidget* w) { return qobject_cast<DialogHost*>(w); }

// The model's channels as one vector, so a whole colour is compared in one check.
std::vector<int> Rgb(const ColorChooserModel& m) { return {m.red, m.green, m.blue}; }

// The centre of control `id` in dialog coordinates.
QPoint CentreOf(DialogHost* host, int id) { return host->Item(id)->geometry().center(); }

// While it lives, it is the reader the chooser uses for screen pixels; it records each global
// point asked for and answers with `answer`, where an empty answer is a pixel that cannot be read.
class FakeReader : public ScreenPixelReader {
public:
    std::optional<COLORREF> answer;
    std::vector<QPoint> reads;
    FakeReader() { SetScreenPixelReader(this); }
    ~FakeReader() override { SetScreenPixelReader(nullptr); }
    std::optional<COLORREF> Read(QPoint global) override
    {
        reads.push_back(global);
        return answer;
    }
};

}  // namespace

TEST(ColorChooser, StartsFromTheLowBytesAndOkWritesThemBackWithTopByteZero)
{
    // Red, green and blue sit in the low three bytes, lowest first: 0x78 is 120, 0x56 is 86, 0x34
    // is 52; the 0x7F top byte is dropped when OK writes the colour back.
    COLORREF colour = 0x7F345678;
    std::vector<QString> edits;
    int redTrack = -1;
    ModalScript script({[&](QWidget* w) {
        DialogHost* host = Host(w);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->windowTitle(), QStringLiteral("Select a colour:"));
        for (int id : {IDC_RED_EDIT, IDC_GREEN_EDIT, IDC_BLUE_EDIT}) edits.push_back(host->ItemText(id));
        redTrack = host->TrackbarPos(IDC_RED_TRACK);
        QTest::keyClick(w, Qt::Key_Return);
    }});
    EXPECT_TRUE(ShowColorDialog(nullptr, &colour));
    EXPECT_EQ(colour, 0x00345678u);
    EXPECT_EQ(edits, (std::vector<QString>{"120", "86", "52"}));
    EXPECT_EQ(redTrack, 120);
}

TEST(ColorChooser, CancelEscapeAndTheCloseBoxLeaveTheColour)
{
    // Three ways out: item 2, the Cancel button; Escape; and closing the window.
    const std::vector<std::function<void(QWidget*)>> ways = {
        [](QWidget* w) { Host(w)->ItemAs<QPushButton>(2)->click(); },
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](QWidget* w) { w->close(); },
    };
    for (const auto& way : ways) {
        COLORREF colour = 0x7F345678;
        ModalScript script({[&](QWidget* w) {
            Host(w)->SetItemText(IDC_RED_EDIT, QStringLiteral("7"));  // a change that must not stick
            way(w);
        }});
        EXPECT_FALSE(ShowColorDialog(nullptr, &colour));
        EXPECT_EQ(colour, 0x7F345678u);
        // Done counts the script steps run, so the dialog opened once for each way.
        EXPECT_EQ(script.Done(), 1u);
    }
}

TEST(ColorChooser, TypedValuesOutsideTheRangeAreIgnoredAndGoodOnesMoveTheTrackbar)
{
    // Fields set on the model before DoModal are the colour the dialog opens with.
    KAL_ColorDlg dialog;
    dialog.model.red = 10;
    int trackAfter300 = -1, trackAfter200 = -1;
    std::vector<int> after300, after200;
    QColor preview;
    ModalScript script({[&](QWidget* w) {
        DialogHost* host = Host(w);
        auto* edit = host->ItemAs<QLineEdit>(IDC_RED_EDIT);
        edit->setText(QStringLiteral("300"));  // pasted: typed digit by digit, 30 would count
        after300 = Rgb(dialog.model);
        trackAfter300 = host->TrackbarPos(IDC_RED_TRACK);
        EXPECT_EQ(edit->text(), QStringLiteral("300"));  // the text stays as typed
        // Selecting all and typing 2, 20, 200 keeps every step in range, so red follows to 200 and
        // the trackbar with it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("200"));
        after200 = Rgb(dialog.model);
        trackAfter200 = host->TrackbarPos(IDC_RED_TRACK);
        // The preview is sampled from the painted dialog at the centre of PreviewRect.
        preview = host->grab().toImage().pixelColor(dialog.PreviewRect().center());
        // Item 1 is OK; result keeps red in its low byte, so pure red 200 is 200.
        host->ItemAs<QPushButton>(1)->click();
    }});
    EXPECT_EQ(dialog.DoModal(nullptr), 1);
    EXPECT_EQ(after300, (std::vector<int>{10, 0, 0}));
    EXPECT_EQ(trackAfter300, 10);
    EXPECT_EQ(after200, (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(trackAfter200, 200);
    EXPECT_EQ(preview, QColor(200, 0, 0));
    EXPECT_EQ(dialog.result, 200u);
}

TEST(ColorChooser, TheSpinStepsWithinItsRange)
{
    KAL_ColorDlg dialog;
    dialog.model.green = 254;
    std::vector<QString> texts;
    ModalScript script({[&](QWidget* w) {
        DialogHost* host = Host(w);
        auto* edit = host->ItemAs<QLineEdit>(IDC_GREEN_EDIT);
        // Up steps 254 to 255, and a second Up stays at 255, the top of the range.
        QTest::keyClick(edit, Qt::Key_Up);
        texts.push_back(edit->text());
        QTest::keyClick(edit, Qt::Key_Up);
        texts.push_back(edit->text());
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    dialog.DoModal(nullptr);
    EXPECT_EQ(texts, (std::vector<QString>{"255", "255"}));
    // Escape closes the dialog, but the model keeps the stepped value.
    EXPECT_EQ(dialog.model.green, 255);
}

TEST(ColorChooser, DragsInTheFieldClampAndTheStripRunsFromBlackToWhite)
{
    KAL_ColorDlg dialog;
    dialog.model.red = 90, dialog.model.green = 140, dialog.model.blue = 60;
    std::vector<int> afterField, stripLeft, stripRight;
    ChooserState during = Idle, after = DragField;
    ModalScript script({[&](QWidget* w) {
        DialogHost* host = Host(w);
        const PickerRect f = dialog.model.field;
        ASSERT_EQ(f.right - f.left, f.bottom - f.top);  // square
        // The press lands halfway across, 3 pixels below the field's top; the drag ends 40 pixels
        // past the field's right edge, outside it, where the pick is clamped.
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint((f.left + f.right) / 2, f.top + 3));
        during = dialog.model.state;
        QTest::mouseMove(w, QPoint(f.right + 40, f.top + 3));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(f.right + 40, f.top + 3));
        after = dialog.model.state;
        afterField = Rgb(dialog.model);
        const PickerRect s = dialog.model.strip;
        // Pressing the strip's top-left corner and releasing to its left and below gives black;
        // its bottom-right corner gives white, which the red edit then shows as 255.
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(s.left, s.top));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(s.left - 30, s.top + 50));
        stripLeft = Rgb(dialog.model);
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(s.right, s.bottom));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(s.right, s.bottom));
        stripRight = Rgb(dialog.model);
        EXPECT_EQ(host->ItemText(IDC_RED_EDIT), QStringLiteral("255"));
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    dialog.DoModal(nullptr);
    EXPECT_EQ(during, DragField);
    EXPECT_EQ(after, Idle);
    // Saturation 1 at the kept lightness: the strongest channel at 255 or the weakest at 0.
    EXPECT_TRUE(*std::max_element(afterField.begin(), afterField.end()) == 255 ||
                *std::min_element(afterField.begin(), afterField.end()) == 0);
    EXPECT_EQ(stripLeft, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(stripRight, (std::vector<int>{255, 255, 255}));
}

TEST(ColorChooser, SaturationToZeroAndBackLosesTheHue)
{
    KAL_ColorDlg dialog;
    dialog.model.red = 40, dialog.model.green = 60, dialog.model.blue = 200;
    ModalScript script({[&](QWidget* w) {
        auto* saturation = Host(w)->ItemAs<QSlider>(IDC_SATURATION);
        const int before = saturation->value();
        saturation->setValue(0);
        // At saturation 0 the colour is grey, so the red and blue edits read the same.
        EXPECT_EQ(Host(w)->ItemText(IDC_RED_EDIT), Host(w)->ItemText(IDC_BLUE_EDIT));
        saturation->setValue(before);
        QTest::keyClick(w, Qt::Key_Return);
    }});
    ASSERT_EQ(dialog.DoModal(nullptr), 1);
    // Blue began at 200 over red 40; after the round trip red (low byte) is above blue (third
    // byte), so the hue did not come back.
    EXPECT_GT(dialog.result & 0xFF, (dialog.result >> 16) & 0xFF);
}

TEST(ColorChooser, AMissingPictureIsReportedAndTheFieldStaysInert)
{
    KAL_ColorDlg dialog;
    // failPicture makes the picture behind the field fail: the error box is the first modal
    // window, then the chooser opens without a working field.
    dialog.failPicture = true;
    dialog.model.red = 5;
    QString boxText;
    ChooserState state = DragField;
    ModalScript script({[&](QWidget* w) {
                            auto* box = qobject_cast<QMessageBox*>(w);
                            ASSERT_NE(box, nullptr);
                            boxText = box->text();
                            EXPECT_EQ(box->windowTitle(), QStringLiteral("Error:"));
                            box->accept();
                        },
                        [&](QWidget* w) {
                            // A click on the field's centre leaves the state Idle.
                            QTest::mouseClick(w, Qt::LeftButton, {}, CentreOf(Host(w), IDC_FIELD));
                            state = dialog.model.state;
                            Host(w)->ItemAs<QSlider>(IDC_LIGHTNESS)->setValue(960);  // the trackbars still work
                            QTest::keyClick(w, Qt::Key_Return);
                        }});
    ASSERT_EQ(dialog.DoModal(nullptr), 1);
    EXPECT_EQ(boxText, QStringLiteral("Unable to create bitmap for the picker window. No picker available..."));
    EXPECT_EQ(state, Idle);
    // The slider still drives the colour, which ends as white, 0xFFFFFF.
    EXPECT_EQ(dialog.result, 0xFFFFFFu);
}

TEST(ColorChooser, ThePickerTakesPixelsThroughTheReaderAndAnUnreadablePixelIsWhite)
{
    FakeReader reader;
    KAL_ColorDlg dialog;
    dialog.screenPicking = true;
    std::vector<int> onMove, onRelease;
    ChooserState during = Idle, after = PickScreen;
    ModalScript script({[&](QWidget* w) {
        auto* picker = Host(w)->ItemAs<QPushButton>(IDC_PICKER_BUTTON);
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(3, 3));
        during = dialog.model.state;
        // 0x00112233 reads as red 0x33, green 0x22, blue 0x11, and is taken on the move.
        reader.answer = 0x00112233;
        QTest::mouseMove(picker, QPoint(400, 300));  // far outside the dialog
        onMove = Rgb(dialog.model);
        // With no answer, the release takes white.
        reader.answer.reset();
        QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(420, 310));
        onRelease = Rgb(dialog.model);
        after = dialog.model.state;
        QTest::keyClick(w, Qt::Key_Return);
    }});
    ASSERT_EQ(dialog.DoModal(nullptr), 1);
    EXPECT_EQ(during, PickScreen);
    EXPECT_EQ(onMove, (std::vector<int>{0x33, 0x22, 0x11}));
    EXPECT_EQ(onRelease, (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(after, Idle);
    // The cursor override the pick set is gone once it ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(reader.reads.empty());
}

TEST(ColorChooser, DeactivationDuringAPickReturnsToIdleAndTakesNoPixel)
{
    FakeReader reader;
    reader.answer = 0x00010203;
    KAL_ColorDlg dialog;
    dialog.screenPicking = true;
    ChooserState after = PickScreen;
    size_t readsAfterLoss = 99;
    ModalScript script({[&](QWidget* w) {
        auto* picker = Host(w)->ItemAs<QPushButton>(IDC_PICKER_BUTTON);
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(3, 3));
        // A WindowDeactivate sent straight to the dialog ends the pick, and a move after it reads
        // nothing.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(w, &deactivate);
        after = dialog.model.state;
        const size_t reads = reader.reads.size();
        QTest::mouseMove(picker, QPoint(50, 50));
        readsAfterLoss = reader.reads.size() - reads;
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    dialog.DoModal(nullptr);
    EXPECT_EQ(after, Idle);
    EXPECT_EQ(readsAfterLoss, 0u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ColorChooser, WithoutScreenAccessThePickerButtonSaysWhy)
{
    KAL_ColorDlg dialog;
    // Without screen picking the button is disabled, and its tooltip gives the reason.
    dialog.screenPicking = false;
    bool enabled = true;
    QString tip;
    ModalScript script({[&](QWidget* w) {
        QWidget* picker = Host(w)->Item(IDC_PICKER_BUTTON);
        enabled = picker->isEnabled();
        tip = picker->toolTip();
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    dialog.DoModal(nullptr);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(tip, QStringLiteral("Picking from the screen works only under X11"));
}

TEST(QuickColorPopup, SitsBesideTheButtonAndAClickOnACellTakesItsColour)
{
    KAL_ColorDlg dialog;
    QRect popupGeometry, buttonGeometry;
    ModalScript script({[&](QWidget* w) {
                            QWidget* button = Host(w)->Item(IDC_QUICK_BUTTON);
                            buttonGeometry = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
                            // The click is queued so this step returns before the popup's own
                            // modal loop opens and becomes the next step.
                            QTimer::singleShot(0, button, [button] { static_cast<QPushButton*>(button)->click(); });
                        },
                        [&](QWidget* w) {
                            popupGeometry = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
                            // The bottom right cell, 128, 64, 0.
                            const QPoint cell(2 * 20 + 10, 13 * 15 + 7);
                            // The popup takes the cell from the pointer's position, as the next
                            // test's `pointer` hook shows, so the cursor is placed there as well
                            // as the event.
                            QCursor::setPos(w->mapToGlobal(cell));
                            QTest::mouseMove(w, cell);
                            QTest::mouseClick(w, Qt::LeftButton, {}, cell);
                        },
                        [&](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }});
    ASSERT_EQ(dialog.DoModal(nullptr), 1);
    EXPECT_EQ(popupGeometry.size(), QSize(60, 210));
    EXPECT_EQ(popupGeometry.left(), buttonGeometry.right() + 2);
    EXPECT_EQ(popupGeometry.top(), buttonGeometry.top());
    // 0x004080 is red 128 in the low byte, green 64, blue 0.
    EXPECT_EQ(dialog.result, 0x004080u);
}

TEST(QuickColorPopup, AClickTakesTheCellUnderThePointerNotTheCellLastHovered)
{
    // Painted with the pointer outside the grid, then clicked on a cell with no move between.
    KAL_CPickColor popup(IDD_QUICK_COLORS);
    QPoint pointer(-1000, -1000);
    // The popup reads the pointer through this hook, so the test sets it without moving the real
    // cursor.
    popup.pointer = [&] { return pointer; };
    bool hoveredBeforeClick = true;
    ModalScript script({[&](QWidget* w) {
        w->repaint();
        hoveredBeforeClick = popup.Hovered().Valid();
        // Column 1, row 2, centred at 30,37.
        const QPoint cell(1 * 20 + 10, 2 * 15 + 7);  // 255, 0, 0
        pointer = w->mapToGlobal(cell);
        // The press is sent straight, with no move before it, so the popup has seen only the hover
        // from the paint.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell), QPointF(pointer), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
    }});
    ASSERT_EQ(popup.DoModal(nullptr), 1);
    EXPECT_FALSE(hoveredBeforeClick);
    EXPECT_EQ((std::vector<int>{popup.red, popup.green, popup.blue}), (std::vector<int>{255, 0, 0}));
}

TEST(QuickColorPopup, EnterStaysEscapeOrAClickOutsideEndsWithoutAColourAndCancelStillCancels)
{
    // Way 0 ends the popup with Escape, way 1 with a click 30 pixels to its left.
    for (int way = 0; way < 2; ++way) {
        COLORREF colour = 0x00010203;
        bool openAfterEnter = false;
        ModalScript script({[&](QWidget* w) {
                                auto* button = Host(w)->ItemAs<QPushButton>(IDC_QUICK_BUTTON);
                                QTimer::singleShot(0, button, &QPushButton::click);
                            },
                            [&](QWidget* w) {
                                // Return does not close the popup.
                                QTest::keyClick(w, Qt::Key_Return);
                                openAfterEnter = w->isVisible();
                                if (way == 0) {
                                    QTest::keyClick(w, Qt::Key_Escape);
                                } else {
                                    QCursor::setPos(w->mapToGlobal(QPoint(-30, 5)));
                                    QTest::mouseMove(w, QPoint(-30, 5));
                                    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(-30, 5));
                                }
                            },
                            [&](QWidget* w) {
                                // The red edit still shows 3, the low byte of 0x00010203, so the
                                // popup changed nothing.
                                EXPECT_EQ(Host(w)->ItemText(IDC_RED_EDIT), QStringLiteral("3"));
                                Host(w)->ItemAs<QPushButton>(2)->click();
                            }});
        EXPECT_FALSE(ShowColorDialog(nullptr, &colour));
        EXPECT_EQ(colour, 0x00010203u);
        EXPECT_TRUE(openAfterEnter);
        // Three steps ran: the chooser, the popup, then the chooser again.
        EXPECT_EQ(script.Done(), 3u);
    }
}

TEST(QuickColorPopup, AChosenColourThenCancelInTheChooserReturnsFalse)
{
    COLORREF colour = 0x00010203;
    ModalScript script({[&](QWidget* w) {
                            auto* button = Host(w)->ItemAs<QPushButton>(IDC_QUICK_BUTTON);
                            QTimer::singleShot(0, button, &QPushButton::click);
                        },
                        [&](QWidget* w) {
                            // The top-left cell gives red 255 in the chooser.
                            QCursor::setPos(w->mapToGlobal(QPoint(5, 5)));
                            QTest::mouseMove(w, QPoint(5, 5));
                            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
                        },
                        [&](QWidget* w) {
                            EXPECT_EQ(Host(w)->ItemText(IDC_RED_EDIT), QStringLiteral("255"));
                            // Escape in the chooser discards the colour the popup chose.
                            QTest::keyClick(w, Qt::Key_Escape);
                        }});
    EXPECT_FALSE(ShowColorDialog(nullptr, &colour));
    EXPECT_EQ(colour, 0x00010203u);
}

// Dialog units follow the font's average character, which can leave a label or a three-digit
// value too narrow for its text; the labels and the colour edits show theirs whole.
TEST(ColorChooser, LabelsAndValuesShowWhole)
{
    KAL_ColorDlg dialog;
    dialog.model.red = 255;
    ModalScript script({[&](QWidget* w) {
        for (const QLabel* label : w->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            // A label narrower than its size hint would cut its text.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
        for (int id : {IDC_RED_EDIT, IDC_GREEN_EDIT, IDC_BLUE_EDIT}) {
            const auto* edit = Host(w)->ItemAs<QLineEdit>(id);
            // Each edit needs room for the three digits of 255 plus its frame on both sides.
            const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(QStringLiteral("255")) + 2 * frame) << id;
        }
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    dialog.DoModal(nullptr);
}
