// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces the dialog windows share: window frame and placement, fonts,
// pictures, and the hexadecimal entry fields of the two buffer dialogs.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

class QDialog;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace zantu {

// 1 once the edit or fill dialog has stored into ProgramBuffer since the
// command that opened it cleared the flag.
extern uint8_t BufferChanged;

// Registers the ":/icons" pictures; the resources live in a static library,
// so nothing would pull them in otherwise. Safe to call more than once.
void InitPictures();
// ":/icons/<name>.svg" at the given size. Without an SVG image reader in the
// Qt installation a simple painted stand-in is returned, never a blank.
QPixmap Picture(const QString& name, QSize size);
QIcon PictureIcon(const QString& name, QSize size);

// Shows the dialog modally, then makes the window that opened it active
// again: when a message box and the dialog under it close one right after
// the other, a window manager may leave no window active, so that the menu
// keys (Alt+E) reach nothing until the user clicks.
int ExecReturningFocus(QDialog* dialog);

// A fixed dialog frame (title and close button, no resizing) around a client
// area of this size.
void SetFixedDialogFrame(QWidget* dialog, int width, int height);
void CenterOnScreen(QWidget* window);
QFont PixelFont(const QString& family, int pixels, bool bold = false, bool italic = false);

// Bold blue on white, upper-casing what is typed, at most maxLength characters.
QLineEdit* MakeHexField(QWidget* parent, int maxLength);
// The field's text read as a hexadecimal number: one or more hex digits and
// nothing else; anything else is a conversion error.
std::optional<uint32_t> HexFieldValue(const QString& text);
QString HexDigits(uint32_t value, int digits);

// What the buffer dialogs' key filters do with a key press in a hex field.
enum class FieldKey { Enter, Pass, Discard };
FieldKey ClassifyFieldKey(const QKeyEvent* event);

}  // namespace zantu
