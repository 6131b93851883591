// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's type faces, sized in pixels as the window was designed.
#pragma once

#include <QFont>
#include <QString>

namespace zantu {

inline QFont ArialPx(int pixels, bool bold = false, const char* family = "Arial") {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace zantu
