// The window's side of symbol scanning: the scan started by a click, and the matches over the
// image.

#include "app/view/koptra_view.h"

#include <QPainter>

void CKoptraView::ScanForSymbols(int, int, int) {}

void CKoptraView::DrawSymbolMatches(QPainter&) const {}
