#include "app/shell/child_frame.h"
#include "app/document/koptra_doc.h"
#include "app/view/koptra_view.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/view.h"
#include "app/shell/koptra_app.h"

// One template: the Koptra document in a child frame with a Koptra view.
std::unique_ptr<CDocTemplate> MakeKoptraDocTemplate()
{
    return std::make_unique<CDocTemplate>(
        QStringLiteral("\nKoptra\nKoptra\nKoptra Document (*.kpd)\n.kpd\nKoptra.Document\nKoptra Document"),
        [] { return std::make_unique<CKoptraDoc>(); }, [] { return new CChildFrame; },
        [] { return new CKoptraView; });
}
