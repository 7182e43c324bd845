#pragma once
// A window in ManualPick on a test image with calibrated formats, its data-set pane, and a
// script that answers and records the never-show questions.

#include "appcore/commands/message_box.h"
#include "ui/framework/mdi_child.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/panes/pick_pane.h"
#include "ui/panes/point_list.h"
#include "ui/panes/user_controls.h"
#include "document_fixture.h"

#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <vector>

class PickFixture : public DocumentFixture {
protected:
    struct Question {
        QString text, caption;
    };
    std::vector<Question> questions;
    int questionAnswer = IDOK;

    void SetUp() override
    {
        DocumentFixture::SetUp();
        ui.dialogScript = [this](QDialog& d) { return Answer(d); };
    }
    // Dialogs other than the questions: the tests set this.
    std::function<int(QDialog&)> otherDialogs = [](QDialog&) { return IDCANCEL; };

    int Answer(QDialog& d)
    {
        if (auto* q = dynamic_cast<CNeverShowDialog*>(&d)) {
            questions.push_back({q->Message()->text(), q->windowTitle()});
            return questionAnswer;
        }
        return otherDialogs(d);
    }

    // Opens the image in a shown window with 4 significant digits on both axes, in ManualPick.
    CKoptraView* Open()
    {
        EXPECT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
        Frame()->resize(1100, 800);
        Frame()->show();
        View()->GetParentFrame()->showMaximized();
        CKoptraView* view = View();
        view->data.axisSet = 1;
        view->data.numsigx = view->data.numsigy = 4;
        view->RebuildFormats();
        view->SetMode(ManualPick);
        WaitFor([] { return false; }, 50);
        return view;
    }
    // Replaces the current set's points by points at pixel (i, 2i) with values (i, 10 i), none
    // selected.
    void SetPoints(int count)
    {
        DataSets& sets = View()->data.dataSets;
        sets.EditCurrent().points.clear();
        for (int i = 0; i < count; ++i) sets.EditCurrent().points.emplace_back(i, 2 * i, i, 10.0 * i);
        sets.EditSelectionFlags().assign(static_cast<size_t>(count), 0);
        View()->DataSetsChanged();
    }
    void Select(std::initializer_list<int> lines)
    {
        DataSets& sets = View()->data.dataSets;
        sets.DeselectAll();
        for (int i : lines) sets.Select(i);
        View()->DataSetsChanged();
    }
    std::vector<int> SelectedLines() const
    {
        std::vector<int> out;
        const DataSets& sets = View()->data.dataSets;
        for (int i = 0; i < sets.Current().Count(); ++i)
            if (sets.IsSelected(i)) out.push_back(i);
        return out;
    }
    std::vector<double> Xs() const
    {
        std::vector<double> out;
        for (const DataPoint& p : View()->data.dataSets.Current().points) out.push_back(p.dx);
        return out;
    }
    CPickDlg* Pane() const { return View()->DataPane(); }
    QToolButton* Button(CPickDlg::Id id) const { return Pane()->Button(id); }
    QString Status() const { return Frame()->MessageText(); }
    QString UndoText() const { return State(ID_EDIT_UNDO).Text().value_or(QString()); }
    bool Run(int id) { return Frame()->ExecuteCommand(id); }
};
