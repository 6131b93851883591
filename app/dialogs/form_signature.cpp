#include "app/dialogs/form_signature.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolTip>

#include "app/dialogs/dialog_common.h"

namespace zantu {

// The byte columns line up only in a fixed-pitch font.
const char* const kSignatureLines[19] = {
    "uCONTROLLER       BYTE-1   BYTE-2   BYTE-3",
    "",
    "AT89C51            1E       51       FF",
    "AT89C52            1E       52       FF",
    "AT89C55            1E       55       FF",
    "",
    "AT89S51            1E       51       06",
    "AT89S52            1E       52       06",
    "AT89S53            1E       53       -",
    "AT89S8252          1E       72       -",
    "",
    "AT89C55WD          1E       55       06",
    "AT89C51RC          1E       51       07",
    "",
    "AT89C1051          1E       11       -",
    "AT89C1051U         1E       12       -",
    "AT89C2051          1E       21       -",
    "AT89C4051          1E       41       -",
    "",
};

TfrmSignature::TfrmSignature(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("芯片特征字信息"));
  SetFixedDialogFrame(this, 399, 272);

  mmoSignature = new QPlainTextEdit(this);
  mmoSignature->setGeometry(16, 8, 369, 217);
  mmoSignature->setFont(PixelFont(QStringLiteral("Courier New"), 13, true));
  mmoSignature->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoSignature->setLineWrapMode(QPlainTextEdit::NoWrap);
  QPalette palette = mmoSignature->palette();
  palette.setColor(QPalette::Base, QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, Qt::black);
  mmoSignature->setPalette(palette);
  QStringList lines;
  for (const char* line : kSignatureLines) lines << QString::fromLatin1(line);
  mmoSignature->setPlainText(lines.join(QLatin1Char('\n')));

  OkButton = new QPushButton(QStringLiteral("确定"), this);
  OkButton->setGeometry(159, 239, 89, 25);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSignature::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) CenterOnScreen(this);
}

}  // namespace zantu
