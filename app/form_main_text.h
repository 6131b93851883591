// SPDX-License-Identifier: GPL-2.0-or-later
// How the main window writes numbers and file names.
#pragma once

#include <QString>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/dialogs/dialog_common.h"  // HexDigits
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/image_format.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"

namespace zantu {

inline QString H2(uint32_t value) { return HexDigits(value, 2); }
inline QString H4(uint32_t value) { return HexDigits(value, 4); }
inline QString H6(uint32_t value) { return HexDigits(value, 6); }

// The file-name part of a path with a..z raised to upper case (nothing
// else), its control characters escaped.
inline QString UpperFileName(const std::string& path) {
  std::string name = FileNamePart(path);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return QString::fromStdString(FileDisplayName(name));
}

// A load's report keeps the reader's text and says where it stopped, on a
// line of its own: "<file name>, line <n>".
inline QString WithStoppedLine(const QString& text, const std::string& path) {
  if (LastImageLoad.stoppedAtLine == 0) return text;
  return text + QStringLiteral("\r%1, line %2")
                    .arg(QString::fromStdString(FileDisplayName(FileNamePart(path))))
                    .arg(LastImageLoad.stoppedAtLine);
}

// A load of a file the user named that failed: the window's report first,
// as it always read; then, for a failure the system reported, the file and
// the system's own reason, since "File not found" alone does not say which
// file was meant; otherwise where the reader stopped.
inline QString LoadFailureText(const RunTimeError& error, const std::string& path) {
  const QString text = QString::fromUtf8(error.what());
  if (const auto* io = dynamic_cast<const IoError*>(&error))
    return text + QStringLiteral("\r%1: %2")
                      .arg(QString::fromStdString(FileDisplayName(path)), QString::fromLocal8Bit(std::strerror(io->err())));
  return WithStoppedLine(text, path);
}

// What the last load of `path` put beyond the selected device, or nothing.
// The address is written as the port menu writes one, so that it does not
// pass for a decimal number.
inline QString BytesAboveDeviceText(const std::string& path) {
  const ImageLoad& load = LastImageLoad;
  if (load.aboveDevice == 0 || DeviceType >= kDeviceCount) return {};
  return QStringLiteral("%1 byte%2 of %3 from address 0x%4 up lie beyond the %5's %6 bytes.\r"
                        "They are kept in the buffer, but not shown or programmed.")
      .arg(load.aboveDevice)
      .arg(load.aboveDevice == 1 ? "" : "s")
      .arg(QString::fromStdString(FileDisplayName(FileNamePart(path))))
      .arg(H4(load.firstAboveDevice))
      .arg(QString::fromLatin1(DeviceTable[DeviceType].name))
      .arg(DeviceSize);
}

}  // namespace zantu
