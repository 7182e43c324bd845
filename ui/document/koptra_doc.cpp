/*
 * Ties the document's model to files, views and the user. It opens images and document files,
 * reloads, crops, undoes image changes and saves the image, and registers the commands that reach
 * these from the menus. Image changes follow one order: the model does the work, ImageChanged
 * marks the document modified, ShiftAllViews moves every view's pixel positions by the model's
 * shift, and UpdateAllViews repaints. Long work runs under a BusyScope that is ended before the
 * error boxes shown here.
 */
#include "ui/document/koptra_doc.h"

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/files/backup_notice.h"
#include "appcore/settings/working_directory.h"
#include "appcore/model/document_paths.h"
#include "appcore/image/image_info_text.h"
#include "appcore/image/image_statistics.h"
#include "appcore/image/snap_to_line.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/qt_clipboard.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/view/koptra_view.h"
#include "imagelayer/image_file.h"
#include "base/system_reason.h"

#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <cstring>

namespace {

// The application instance must exist before this is called.
const AppSettings& Settings() { return CKoptraApp::Instance()->settings; }

int ShowError(const QString& text, const QString& caption = QStringLiteral("Error:"))
{
    return Ui().MessageBox(MainWindow(), text, caption, MB_OK | MB_ICONERROR);
}

// The box of an image that failed to load, naming where a killed save left its old content.
void ShowImageError(const QString& text, const QString& path)
{
    // A backup copy counts as readable when LoadImageFile succeeds; the image and mask it reads
    // are thrown away.
    const auto reads = [](const std::wstring& copy) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        return LoadImageFile(copy.c_str(), image, mask, error, nullptr, 1) != 0;
    };
    BusyScope busy;  // each copy is read whole to tell whether it opens
    const std::wstring named = WithBackupsNamed(text.toStdWString(), path.toStdWString(), reads);
    // The busy cursor ends before the box appears.
    busy.End();
    ShowError(QString::fromStdWString(named));
}

std::wstring Wide(const QString& text) { return text.toStdWString(); }

// A failed load's box: the message, then the image layer's reason on a line of its own, naming
// the file unless the reason already does (a picture beyond memory or the size cap is told apart
// from a damaged file).
QString WithLoadReason(const QString& message, const QString& path, const ErrorText& reason)
{
    const std::wstring file = Wide(path);
    // The check is a plain substring search for the path in the reason text.
    const bool named = reason.find(file) != std::wstring::npos;
    // An empty path counts as named.
    return QString::fromStdWString(WithSystemReason(Wide(message), named ? std::wstring() : file, reason));
}

}  // namespace

// The filter of the Open Image dialog: every readable type first.
const char* const kOpenImageFilter =
    "All Supported files|*.bmp;*.gif;*.png;*.jpg;*.tif;*.pcx;*.ppm;*.psd;*.sgi;*.tga;*.ico;*.kpd|"
    "Koptra Document Files (*.kpd)|*.kpd|"
    "Windows Bitmap files (*.bmp)|*.bmp|"
    "CompuServe Graphics Interchange files (*.gif)|*.gif|"
    "JPEG files (*.jpg)|*.jpg|"
    "Tagged Interchange File Format (*.tif)|*.tif|"
    "Portable Network Graphics (*.png)|*.png|"
    "PCX files (*.pcx)|*.pcx|"
    "Pixmap files (*.ppm)|*.ppm|"
    "Adobe Photoshop files (*.psd)|*.psd|"
    "SGI image files (*.sgi;*.rgb)|*.sgi;*.rgb|"
    "Targa files (*.tga)|*.tga|"
    "Icon files (*.ico)|*.ico|"
    "All files (*.*)|*.*|";

CKoptraDoc::CKoptraDoc()
    : model(CKoptraApp::Instance() ? Settings().DefaultWindowsize : 10)
{
    RegisterCommands();
    RegisterFileCommands();
}

// The delegating constructor registers the commands first, then the image is handed to the model.
CKoptraDoc::CKoptraDoc(ImageBitmap image) : CKoptraDoc()
{
    model.SetImage(std::move(image));
}

CKoptraDoc::~CKoptraDoc() = default;

void CKoptraDoc::RegisterCommands()
{
    // Reload is enabled only for a document whose image came from a file.
    OnCommand(ID_RELOAD_IMAGE, [this] { OnReloadImage(); },
              [this](CCmdUI& ui) { ui.Enable(!model.imagePath.empty()); });
    OnCommand(ID_SAVE_IMAGE_AS, [this] { OnSaveImageAs(); });
    OnCommand(ID_IMAGE_INFO, [this] { OnImageInfo(); });
    OnCommand(ID_COPY_IMAGE, [this] {
        BusyScope busy;  // a large picture is copied more than once on its way to the clipboard
        QtBitmapClipboard clipboard;
        CopyBitmapToClipboard(clipboard, model.Image());  // the outcome is not reported
    });
    RegisterFilterCommands();
}

bool CKoptraDoc::ViewHoldsOwnWork(const CView* view) const
{
    // Views of any other kind never hold work of their own.
    const auto* own = dynamic_cast<const CKoptraView*>(view);
    if (!own) return false;
    // Every other Koptra view is compared, but not the view itself.
    std::vector<const ViewData*> others;
    for (const CKoptraView* other : KoptraViews())
        if (other != own) others.push_back(&other->data);
    return HoldsOwnWork(own->data, others);
}

bool CKoptraDoc::CanOpenAnotherView()
{
    // Up to kMaxDocumentViews - 1 existing views, another may open; at the limit the user is told
    // why not.
    if (KoptraViews().size() < kMaxDocumentViews) return true;
    ShowError(QString::fromStdWString(TooManyWindowsText()));
    return false;
}

size_t CKoptraDoc::PointCount() const
{
    // Points are summed over every set of every Koptra view of the document.
    size_t points = 0;
    for (const CKoptraView* view : KoptraViews())
        for (const DataSet& set : view->data.dataSets.Sets()) points += set.points.size();
    return points;
}

std::vector<CKoptraView*> CKoptraDoc::KoptraViews() const
{
    std::vector<CKoptraView*> views;
    for (CView* v : GetViews())
        if (auto* k = dynamic_cast<CKoptraView*>(v)) views.push_back(k);
    return views;
}

ImageBitmap CKoptraDoc::LoadImageForDocument(const QString& path, ErrorText& error)
{
    ImageBitmap image;
    MaskBitmap mask;  // the document keeps no transparency
    // The return value is not checked; callers treat an empty image as the failure.
    LoadImageFile(Wide(path).c_str(), image, mask, error, nullptr, 1);
    return image;
}

bool CKoptraDoc::LoadImageFileForDocument(const QString& path, ErrorText& error)
{
    // This method ends the opening state only on failure.
    BeginOpening(DoingWithFile(QStringLiteral("Opening"), path));
    ImageBitmap image = readImageFile(path, error);
    if (image.IsEmpty()) {
        EndOpening();  // before the caller's box
        return false;
    }
    // A nonzero AutoBgColor setting asks the model to choose the background colour itself.
    model.TakeLoadedImage(std::move(image), Wide(path), Settings().AutoBgColor != 0);
    return true;
}

void CKoptraDoc::ImageChanged()
{
    SetModifiedFlag(true);
}

bool CKoptraDoc::OnNewDocument()
{
    // Without an image, the user is asked for a file to open.
    if (!model.HasImage()) {
        FileDialogRequest request;
        request.filter = QString::fromLatin1(kOpenImageFilter);
        request.initialName = QString::fromStdWString(GetWorkingDirectory()) +
                              QStringLiteral("*.bmp;*.gif;*.png;*.jpg;*.tif;*.kpd;*.pcx;*.ppm;*.psd;*.sgi;*.tga;*.ico");
        const QString path = Ui().GetOpenFileName(MainWindow(), request);
        // An empty path means the dialog was cancelled.
        if (path.isEmpty()) return false;

        // A document file brings its own background colour and window size.
        if (OpensAsDocument(Wide(path))) return OpenDocumentFile(path);
        ErrorText error;
        if (!LoadImageFileForDocument(path, error)) {
            ShowImageError(WithLoadReason(QStringLiteral("Unable to load specified image."), path, error), path);
            return false;
        }
        // Only a successful load is added to the recent files, under its absolute path.
        CWinApp::Instance()->AddToRecentFileList(QFileInfo(path).absoluteFilePath());
        return true;
    }
    // A document made around a bitmap (the clipboard) analyses it here.
    model.AnalyseImage(Settings().AutoBgColor != 0);
    return true;
}

bool CKoptraDoc::OnOpenDocument(const QString& path)
{
    // The image is cleared first, so a failed open leaves no earlier image behind.
    model.SetImage(ImageBitmap());
    // Paths of four characters or fewer, such as "a.kp", fail with no box.
    if (path.size() <= 4) return false;
    if (OpensAsDocument(Wide(path))) return OpenDocumentFile(path);

    ErrorText error;
    if (!LoadImageFileForDocument(path, error)) {
        ShowImageError(WithLoadReason(QStringLiteral("Unable to read the specified file: %1").arg(path), path, error), path);
        return false;
    }
    return true;
}

void CKoptraDoc::Crop(PixelPoint a, PixelPoint b)
{
    if (!model.HasImage()) return;
    // The rectangle comes from the two corners and the image's width and height.
    const PixelRect rect = CropRectangle(a, b, model.width, model.height);
    const QString question = QStringLiteral("Are you sure you want to crop the open image to new width and height of %1x%2 pixels?")
                                 .arg(rect.width)
                                 .arg(rect.height);
    SetStatusText(QStringLiteral("Ready"));  // the drag's "Cropping..." waits for the answer
    if (ShowNeverShowDialog(question, QStringLiteral("Crop:"), MB_OKCANCEL | MB_ICONINFORMATION, IDOK,
                            QStringLiteral("crop"), MainWindow()) != IDOK) {
        SetStatusText(QStringLiteral("Crop canceled"));
        // The views repaint even when the crop is cancelled.
        UpdateAllViews(nullptr);
        return;
    }
    PixelShift shift;
    {
        BusyScope busy(QStringLiteral("Cropping..."));
        // A false result from the model is reported as running out of memory.
        if (!model.Crop(rect, Settings().AutoBgColor != 0, shift)) {
            busy.End();
            ShowError(QStringLiteral("Out of memory..."));
            return;
        }
        ImageChanged();
        // The views shift only after the model has cropped, so their positions follow the new
        // origin.
        ShiftAllViews(shift);
        UpdateAllViews(nullptr);
    }
    SetStatusText(QStringLiteral("Image cropped"));
}

void CKoptraDoc::ShiftAllViews(const PixelShift& shift)
{
    // An unshifted image leaves every view's positions untouched.
    if (shift.IsZero()) return;
    for (CKoptraView* view : KoptraViews()) view->ShiftPixelPositions(shift.dx, shift.dy);
}

bool CKoptraDoc::UndoImageChange()
{
    const DocumentModel::UndoOutcome outcome = model.UndoImageChange();
    if (!outcome.restored) {
        // The record lost its image: nothing is restored, so the document stays consistent.
        ShowError(QStringLiteral("Undo failed: %1.").arg(QString::fromStdString(SystemReason(ENOMEM))),
                  QStringLiteral("Error"));
        return false;
    }
    ImageChanged();
    ShiftAllViews(outcome.shift);
    UpdateAllViews(nullptr);
    return true;
}

bool CKoptraDoc::SnapToLine(PixelPoint& pixel, int w) const
{
    // The snap uses the model's background colour and the colour tolerance setting; `w` is passed
    // on unchanged.
    return ::SnapToLine(model.Image(), model.bgColor, Settings().ColorTolerance, pixel, w);
}

void CKoptraDoc::OnReloadImage()
{
    const QString path = QString::fromStdWString(model.imagePath);
    BusyScope busy(DoingWithFile(QStringLiteral("Reloading"), path));
    ErrorText error;
    ImageBitmap fresh = readImageFile(path, error);
    if (fresh.IsEmpty()) {
        busy.End();
        // The path stays: the file may be back (a remounted disk, a finished copy) next time.
        ShowImageError(WithLoadReason(QStringLiteral("Failed to reload image \"%1\"...").arg(path), path, error), path);
        SetStatusText(QStringLiteral("Failed to reload image"));
        return;
    }
    // Reload returns how far the image moved, and the views follow it.
    const PixelShift shift = model.Reload(std::move(fresh), Settings().AutoBgColor != 0);
    busy.End();
    ImageChanged();
    if (!shift.IsZero()) {
        ShiftAllViews(shift);
        // Trace anchors are cleared only when the image actually moved.
        for (CKoptraView* view : KoptraViews()) view->ClearTraceAnchors();
    }
    UpdateAllViews(nullptr);
    SetStatusText(QStringLiteral("Image reloaded"));
}

void CKoptraDoc::OnSaveImageAs()
{
    FileDialogRequest request;
    request.filter = QString::fromStdWString(GetImageFileFilter(0));
    const QString path = Ui().GetSaveFileName(MainWindow(), request);
    if (path.isEmpty()) {
        SetStatusText(QStringLiteral("Save image canceled"));
        return;
    }
    ErrorText error;
    bool saved = false;
    // The image layer may hand back a copy of reduced depth, which the document keeps.
    {
        BusyScope busy(DoingWithFile(QStringLiteral("Saving"), path));
        // EditImage hands the image over for writing, so a reduced copy from the save replaces it.
        model.EditImage([&](ImageBitmap& image) { saved = SaveImageFile(Wide(path).c_str(), image, error) != 0; });
    }
    // The image layer's error text goes both in the box and on the status bar.
    if (!saved) {
        const QString text = QString::fromStdWString(error);
        ShowError(text, QStringLiteral("Failed to save image:"));
        SetStatusText(text);
        return;
    }
    SetStatusText(QStringLiteral("Image saved to %1").arg(path));
}

void CKoptraDoc::OnImageInfo()
{
    // The text comes from ImageInfoText for the current image.
    Ui().MessageBox(MainWindow(), QString::fromStdWString(ImageInfoText(model.Image())), QStringLiteral("Image info:"),
                    MB_OK | MB_ICONINFORMATION);
}
