#pragma once
// The real program on a private profile, with its own document type, and helpers that write
// test images to a temporary folder.

#include "appcore/commands/command_ids.h"
#include "appcore/files/zip_archive.h"
#include "ui/document/koptra_doc.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/view/koptra_view.h"
#include "gui_test_support.h"
#include "imagelayer/image_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

class DocumentFixture : public testing::Test {
protected:
    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir files;
    std::unique_ptr<CKoptraApp> app;

    void SetUp() override
    {
        app = std::make_unique<CKoptraApp>();
        ASSERT_TRUE(app->InitInstance({QStringLiteral("koptra")}));
        ui.dialogScript = [](QDialog&) { return 1; };  // OK to every question
    }
    void TearDown() override
    {
        Frame()->close();
        app->ExitInstance();
        app.reset();
    }

    CMainFrame* Frame() const { return app->MainFrame(); }
    int WindowCount() const { return static_cast<int>(Frame()->ChildFrames().size()); }
    CKoptraView* View() const { return dynamic_cast<CKoptraView*>(Frame()->GetActiveView()); }
    CKoptraDoc* Doc() const { return View() ? View()->GetDocument() : nullptr; }

    // A white image with a black square and a grey band, saved as PNG.
    QString WriteImage(const QString& name, int w = 300, int h = 200)
    {
        ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = image.Row(y) + 3 * x;
                const uint8_t v = (x >= 40 && x < 50 && y >= 40 && y < 50) ? 0 : (y == h / 2 ? 128 : 255);
                p[0] = p[1] = p[2] = v;
            }
        const QString path = files.filePath(name);
        ErrorText error;
        EXPECT_NE(SaveImageFile(path.toStdWString().c_str(), image, error), 0) << QString::fromStdWString(error).toStdString();
        return path;
    }
    QString WriteBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // A .kpd holding WriteImage's picture and the given data.xml.
    QString WriteDocument(const QString& name, const std::string& xml)
    {
        QFile png(WriteImage(name + QStringLiteral(".png")));
        png.open(QIODevice::ReadOnly);
        const QByteArray image = png.readAll();
        const QString path = files.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ZipWriter zip;
        std::wstring error;
        EXPECT_TRUE(zip.Open(fd) &&
                    zip.AddEntry("image.png", reinterpret_cast<const uint8_t*>(image.constData()), image.size(), error) &&
                    zip.AddEntry("data.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), error) &&
                    zip.Close(""));
        ::close(fd);
        return path;
    }
    CCmdUI State(int id) const { return Frame()->QueryCommand(id); }
    // Calibrates `view` so that graph x is pixel x and graph y is 100 - pixel y.
    static void CalibrateAsPixels(CKoptraView* view)
    {
        view->data.transform.A1 = 1;
        view->data.transform.A4 = -1;
        view->data.transform.B2 = 100;
        view->data.axisSet = 1;
        view->UpdateSignificants();
    }
};

