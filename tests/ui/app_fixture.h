#pragma once
// A started application on a private profile, with a test document type plugged into the
// framework in place of the program's own.

#include "ui/shell/child_frame.h"
#include "appcore/commands/command_ids.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/view.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "gui_test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

// A document that opens any existing file and saves by counting; its windows hold work of
// their own when a test says so.
class TestDocument : public CDocument {
public:
    static inline int alive = 0;
    int saves = 0;
    bool viewsHoldWork = false;
    TestDocument() { ++alive; }
    ~TestDocument() override { --alive; }
    bool OnOpenDocument(const QString& path) override { return QFileInfo(path).isFile(); }
    bool OnSaveDocument(const QString&) override { return ++saves > 0; }
    bool ViewHoldsOwnWork(const CView*) const override { return viewsHoldWork; }
};

class TestView : public CView {
public:
    using CView::OnCommand;
    using CView::OnUpdateCommand;
};

class AppFixture : public testing::Test {
protected:
    TempSettings settings;
    ScriptedUi ui;
    std::unique_ptr<CKoptraApp> app;

    void StartApp(const QStringList& arguments = {QStringLiteral("koptra")})
    {
        app = std::make_unique<CKoptraApp>();
        ASSERT_TRUE(app->InitInstance(arguments));
        app->SetDocTemplate(std::make_unique<CDocTemplate>(
            QStringLiteral("\nTest\nTest\nTest Document (*.tst)\n.tst\nTest.Document\nTest Document"),
            [] { return std::make_unique<TestDocument>(); }, [] { return new CChildFrame; },
            [] { return new TestView; }));
    }
    // Closes the main window and writes the profile, as the end of the program does.
    void StopApp()
    {
        Frame()->close();
        app->ExitInstance();
        app.reset();
    }

    CMainFrame* Frame() const { return app->MainFrame(); }
    CDocument* NewDocument() { return app->GetDocTemplate()->OpenDocumentFile(QString()); }
    TestView* ActiveView() const { return static_cast<TestView*>(Frame()->GetActiveView()); }
    int WindowCount() const { return static_cast<int>(Frame()->ChildFrames().size()); }
};
