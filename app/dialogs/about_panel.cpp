// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/about_panel.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "app/dialogs/about_text.h"
#include "app/dialogs/dialog_common.h"
#include "model/result.h"

namespace zantu {

namespace {

// Creates a label centred both in its own text and in the column, and sets its text colour through
// the `WindowText` palette role. `addWidget` reparents the label to the layout's widget. The label
// is returned so the caller can keep it and set its text.
QLabel* AddCentredLabel(QVBoxLayout* layout, const QFont& font, const QColor& color) {
  auto* label = new QLabel;
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  layout->addWidget(label, 0, Qt::AlignHCenter);
  return label;
}

}  // namespace

void AboutLabels::FillAboutTexts() {
  // `GetAboutText` leaves its result in the shared `ResultMessage`, so each text is copied right
  // after its call, before the next call overwrites it. Texts n = 1..3 map to `labels[0..2]`, and
  // text 4 is never read here.
  QLabel* const labels[] = {lblAboutM1, lblAboutM2, lblAboutM3};
  for (int n = 1; n <= 3; ++n) {
    GetAboutText(n);
    labels[n - 1]->setText(QString::fromStdString(ResultMessage));
  }
}

// Adds the labels top to bottom: title, version, picture, text 1, text 2, note. Their pointers are
// stored in `labels`, so this must run before `FillAboutTexts`.
void BuildAboutPanel(QWidget* window, const AboutLook& look, const QString& title, const QString& version,
                     AboutLabels& labels) {
  auto* panel = new QFrame(window);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(look.panel);
  // Without a fill colour, auto-fill stays off and the window's own background shows through the
  // frame.
  if (look.fill) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, *look.fill);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
  }
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(look.margins);
  layout->setSpacing(look.spacing);

  labels.lblAboutTitle = AddCentredLabel(layout, look.titleFont, look.titleColor);
  labels.lblAboutTitle->setText(title);
  labels.lblAboutVer = AddCentredLabel(layout, look.titleFont, look.titleColor);
  labels.lblAboutVer->setText(version);
  labels.imgAbout = AddCentredLabel(layout, window->font(), look.textColor);
  // The label is fixed to the same 145x51 size the picture is requested at, so the pixmap is shown
  // unscaled.
  labels.imgAbout->setFixedSize(145, 51);
  labels.imgAbout->setPixmap(Picture(QStringLiteral("about_picture"), QSize(145, 51)));
  // Texts 1 and 2 share font, colour and wrap width. Text 3 below gets the note look and is not
  // set to wrap.
  for (QLabel** text : {&labels.lblAboutM1, &labels.lblAboutM2}) {
    *text = AddCentredLabel(layout, look.textFont, look.textColor);
    (*text)->setFixedWidth(look.textWidth);
    (*text)->setWordWrap(true);
  }
  labels.lblAboutM3 = AddCentredLabel(layout, look.noteFont, look.noteColor);
}

}  // namespace zantu
