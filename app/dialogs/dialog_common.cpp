// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/dialog_common.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <QValidator>


// `Q_INIT_RESOURCE` cannot be expanded inside a namespace, hence this file-scope wrapper that
// `InitPictures` calls.
static void InitZantuResources() { Q_INIT_RESOURCE(resources); }

namespace zantu {

uint8_t BufferChanged = 0;

namespace {

// This validator never rejects input; it only rewrites the text to upper case. Keeping non-hex
// characters out is left to `ClassifyFieldKey`, and checking the value is left to `HexFieldValue`.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// Returns 0..15 for ASCII hex digits of either case and -1 for anything else. For example, 'b'
// gives 11 and 'G' gives -1. Only the ASCII ranges are tested.
int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

// Stand-ins drawn when the Qt installation cannot read SVG.
QPixmap PaintedPicture(const QString& name, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The rectangle is inset by half a pixel so that 1-pixel pen strokes fall on pixel centres.
  const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
  if (name == QLatin1String("arrow_left") || name == QLatin1String("arrow_right")) {
    const bool left = name == QLatin1String("arrow_left");
    // The arrow's tip sits 20% of the width in from one side and its base 25% in from the other.
    // The base spans from 20% below the top to 20% above the bottom.
    const qreal tip = left ? r.left() + r.width() * 0.2 : r.right() - r.width() * 0.2;
    const qreal base = left ? r.right() - r.width() * 0.25 : r.left() + r.width() * 0.25;
    QPainterPath arrow;
    arrow.moveTo(tip, r.center().y());
    arrow.lineTo(base, r.top() + r.height() * 0.2);
    arrow.lineTo(base, r.bottom() - r.height() * 0.2);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(0x1f, 0x4e, 0x9a));
  } else if (name == QLatin1String("about_picture")) {
    p.setPen(QPen(QColor(0x10, 0x30, 0x60), 1));
    p.setBrush(QColor(0x2a, 0x6f, 0xb8));
    p.drawRoundedRect(r, 6, 6);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    // The dark square's side is the height less 20, inset 8 from the left and 10 from the top. At
    // 145x51, r is 144x50, so the square is 30x30. The text is centred in the area right of the
    // square.
    const QRectF chip(r.left() + 8, r.top() + 10, r.height() - 20, r.height() - 20);
    p.drawRect(chip);
    p.setPen(Qt::white);
    QFont font = PixelFont(QStringLiteral("Arial"), qMax(10, size.height() / 2), true);
    p.setFont(font);
    p.drawText(r.adjusted(chip.width() + 12, 0, 0, 0), Qt::AlignCenter, QStringLiteral("ZANTU"));
  } else {
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xf0, 0xc0, 0x40));
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    p.setPen(Qt::black);
    p.setFont(PixelFont(QStringLiteral("Arial"), qMax(8, size.height() / 2), true));
    p.drawText(r, Qt::AlignCenter, name.left(1).toUpper());
  }
  return pixmap;
}

}  // namespace

void InitPictures() {
  // A function-local static is initialised once, even across threads, so the resources are
  // registered only on the first call.
  static const bool done = [] {
    InitZantuResources();
    return true;
  }();
  (void)done;
}

QPixmap Picture(const QString& name, QSize size) {
  InitPictures();
  // `pixmap` is null when the icon cannot load the SVG. Only then is the painted picture drawn
  // instead.
  QPixmap pixmap = QIcon(QStringLiteral(":/icons/%1.svg").arg(name)).pixmap(size);
  return pixmap.isNull() ? PaintedPicture(name, size) : pixmap;
}

QIcon PictureIcon(const QString& name, QSize size) { return QIcon(Picture(name, size)); }

int ExecReturningFocus(QDialog* dialog) {
  const int result = dialog->exec();
  // Focus is handed back only when the dialog has a parent. `exec`'s result is returned unchanged.
  if (QWidget* opener = dialog->parentWidget()) opener->window()->activateWindow();
  return result;
}

void SetFixedDialogFrame(QWidget* dialog, int width, int height) {
  // Clears the context-help button and asks for a title bar and close button only. `setFixedSize`
  // then locks the dialog at exactly this size.
  dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog |
                         Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  dialog->setFixedSize(width, height);
}

void CenterOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Uses the window's current size, so it must run after the size is set. For example, a 297-wide
  // window on a 1920-wide area moves to x = 960 - 148 = 812.
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

QFont PixelFont(const QString& family, int pixels, bool bold, bool italic) {
  QFont font(family);
  // Windows families may be missing; fall back by kind rather than to any font.
  font.setStyleHint(family.startsWith(QLatin1String("Courier")) ? QFont::TypeWriter : QFont::SansSerif);
  font.setFixedPitch(family.startsWith(QLatin1String("Courier")));
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QLineEdit* MakeHexField(QWidget* parent, int maxLength) {
  auto* field = new QLineEdit(parent);
  field->setMaxLength(maxLength);
  field->setValidator(new UpperCaseValidator(field));
  field->setFont(PixelFont(QStringLiteral("Arial"), 16, true));
  QPalette palette = field->palette();
  palette.setColor(QPalette::Text, Qt::blue);
  palette.setColor(QPalette::Base, Qt::white);
  field->setPalette(palette);
  return field;
}

std::optional<uint32_t> HexFieldValue(const QString& text) {
  // At most 8 digits keep the value within 32 bits, so the loop cannot overflow. An empty text is
  // refused.
  if (text.isEmpty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (QChar c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    // Digits accumulate most-significant first. For example, "1F" gives 1*16 + 15 = 31.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

QString HexDigits(uint32_t value, int digits) {
  // `digits` is a minimum field width padded with zeros, and wider values are not cut. For
  // example, `HexDigits(0x1F, 4)` gives "001F".
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

FieldKey ClassifyFieldKey(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return FieldKey::Enter;
    case Qt::Key_Backspace:
    case Qt::Key_Escape:  // left to the dialog, which closes on it
      return FieldKey::Pass;
    default:
      break;
  }
  // Keys that type no character (arrows, Home, Delete, Tab, modifiers) are
  // editing and navigation, not input: the filter leaves them alone.
  const QString text = event->text();
  // Keys that type nothing, plus Delete and the Tab keys (whose text is not empty), pass through
  // so editing and focus moves keep working.
  if (text.isEmpty() || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Tab ||
      event->key() == Qt::Key_Backtab)
    return FieldKey::Pass;
  // A single typed hex digit passes. Any other key that types text, such as 'G' or a space, is
  // discarded.
  if (text.size() == 1 && HexDigitValue(text[0]) >= 0) return FieldKey::Pass;
  return FieldKey::Discard;
}

}  // namespace zantu
