// SPDX-License-Identifier: GPL-2.0-or-later
// The panel the about box and the splash share: a sunken frame holding, in a
// centred column, the title, the version, the picture and the three about
// texts. Each window brings its own look and its own (translated) captions.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace zantu {

struct AboutLook {
  QRect panel;                 // the sunken frame, in its window
  std::optional<QColor> fill;  // the frame's own background; none: the window's shows
  QMargins margins;
  int spacing = 0;
  QFont titleFont;  // title and version
  QColor titleColor;
  QFont textFont;  // about texts 1 and 2
  QColor textColor;
  int textWidth = 0;  // they wrap at this width
  QFont noteFont;     // about text 3
  QColor noteColor;
};

// The labels of the panel, named as both windows name them.
struct AboutLabels {
  QLabel* lblAboutTitle = nullptr;
  QLabel* lblAboutVer = nullptr;
  QLabel* imgAbout = nullptr;
  QLabel* lblAboutM1 = nullptr;
  QLabel* lblAboutM2 = nullptr;
  QLabel* lblAboutM3 = nullptr;

  // About texts 1, 2 and 3 into lblAboutM1..3, unscrambled at each showing.
  void FillAboutTexts();
};

void BuildAboutPanel(QWidget* window, const AboutLook& look, const QString& title, const QString& version,
                     AboutLabels& labels);

}  // namespace zantu
