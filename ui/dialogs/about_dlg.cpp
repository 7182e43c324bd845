/*
 * Builds the About dialog: a 32-pixel program icon beside a column of two labels (the version and
 * a one-line description), the quick reference in a read-only box below, and a Dismiss button. The
 * version label and the text box are kept as members so the header's accessors can hand them out;
 * everything else belongs to the dialog only as a Qt child.
 */
#include "ui/dialogs/about_dlg.h"

#include "appcore/settings/option_commands.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent)
    : CStyledDialogEx(parent), version_(new QLabel(this)), text_(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("About Koptra"));
    auto* icon = new QLabel(this);
    // KeepAspectRatio fits the icon inside 32 by 32 without stretching it when the source is not
    // square.
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/koptra.png")).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The version comes from the build (the CMake project version).
    version_->setText(QString::fromStdWString(
        ::VersionLabel(KOPTRA_VERSION_MAJOR, KOPTRA_VERSION_MINOR, KOPTRA_VERSION_PATCH, KOPTRA_VERSION_TWEAK)));
    version_->setObjectName(QStringLiteral("version"));
    auto* second = new QLabel(QStringLiteral("A graph digitizer: turns pictures of graphs back into numbers."), this);

    QFile resource(QStringLiteral(":/text/quickref.txt"));
    QByteArray bytes;
    // When the resource cannot be opened, bytes stays empty and QuickReferenceBody is given an
    // empty view.
    if (resource.open(QIODevice::ReadOnly)) bytes = resource.readAll();
    text_->setReadOnly(true);
    // The view points into bytes, which lives until the end of the constructor, so it stays valid
    // for the whole call.
    text_->setPlainText(QString::fromStdString(QuickReferenceBody(std::string_view(bytes.constData(), size_t(bytes.size())))));
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* buttons = new QDialogButtonBox(this);
    // AcceptRole makes a click emit the box's accepted signal, which the next line connects to
    // accept.
    QPushButton* dismiss = buttons->addButton(QStringLiteral("Dismiss"), QDialogButtonBox::AcceptRole);
    dismiss->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->addWidget(version_);
    lines->addWidget(second);
    // Stretch 1 gives the label column all the spare width beside the icon.
    top->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Stretch 1 gives the quick reference all the spare height when the dialog grows.
    layout->addWidget(text_, 1);
    layout->addWidget(buttons);
    resize(560, 480);
}
