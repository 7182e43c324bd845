/*
 * Holds one shared dialog colour and announces each change through Changed.
 */
#include "ui/shell/dialog_color.h"

DialogColorSource& DialogColorSource::Instance()
{
    static DialogColorSource source;
    return source;
}

void DialogColorSource::SetColor(Colorref color)
{
    color_ = color;
    emit Changed();
}
