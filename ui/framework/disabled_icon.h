#pragma once
// Toolbar and menu icons with a disabled look of their own: the styles' generated one keeps dark
// icons dark, so a disabled button looked like an enabled one in several styles.

#include <QIcon>
#include <QImage>

// A faded grey copy: every pixel becomes a light grey of its brightness at 40 % of its opacity.
QImage DisabledIconImage(const QImage& image);
// The icon of `path` with that copy as its disabled pixmap.
QIcon IconWithDisabledLook(const QString& path);
