#include "app/child_frame.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/view.h"
#include "app/koptra_app.h"

// The template knows the document strings and the child frame; the document and its view
// plug in here.
std::unique_ptr<CDocTemplate> MakeKoptraDocTemplate()
{
    return std::make_unique<CDocTemplate>(
        QStringLiteral("\nKoptra\nKoptra\nKoptra Document (*.kpd)\n.kpd\nKoptra.Document\nKoptra Document"),
        nullptr, [] { return new CChildFrame; }, nullptr);
}
