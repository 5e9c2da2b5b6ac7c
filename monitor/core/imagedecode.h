#pragma once

#include <QByteArray>
#include <QImage>

// Decodes image bytes from the network: only PNG or JPEG (told by their first
// bytes, never guessed by a general-purpose parser), and only when the header
// announces at most maxSidePx pixels a side, so a lying header cannot make us
// allocate a huge picture. Anything else gives a null image.
QImage decodePngOrJpeg(const QByteArray &bytes, int maxSidePx);
