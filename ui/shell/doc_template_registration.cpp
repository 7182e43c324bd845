#include "ui/shell/child_frame.h"
#include "ui/document/koptra_doc.h"
#include "ui/view/koptra_view.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/view.h"
#include "ui/shell/koptra_app.h"

// One template: the Koptra document in a child frame with a Koptra view.
std::unique_ptr<CDocTemplate> MakeKoptraDocTemplate()
{
    return std::make_unique<CDocTemplate>(
        QStringLiteral("\nKoptra\nKoptra\nKoptra Document (*.kpd)\n.kpd\nKoptra.Document\nKoptra Document"),
        [] { return std::make_unique<CKoptraDoc>(); }, [] { return new CChildFrame; },
        [] { return new CKoptraView; });
}
