// SPDX-License-Identifier: GPL-2.0-or-later
// "Zantu.set" beside the executable: device type, lock bits, port, HEX file.
#pragma once

#include <string>

namespace zantu {

// What LoadSettings does with a remembered HEX file that no longer exists:
// forget it silently, or keep the name and let the reader's "File not found"
// reach the caller (the window warns and lets Reload try again later).
enum class MissingHexFile { Drop, Keep };

class LineReader;

// Reads the four lines and, when the named HEX file exists, loads it.
// Throws RunTimeError on an unreadable file or a line that is not an integer;
// values taken before the failing line stay in force.
void LoadSettings(MissingHexFile missing = MissingHexFile::Drop);
// Writes the four lines through SaveFile. Throws FileError, naming the
// settings file, when it cannot.
void SaveSettings();

// The values from settings text, each stored as soon as it is read; the HEX
// file it names is taken as a name only, not loaded. Throws RunTimeError on a
// line that is not an integer.
void ReadSettings(LineReader& lines);
// The text SaveSettings writes.
std::string FormatSettings();

// Full path of the settings file: "Zantu.set" in the folder that
// SettingsFolderFor picks for this executable, or in the directory set below.
std::string SettingsPath();
// Tests and the GUI tests point the file elsewhere; empty restores the default.
void SetSettingsDirectory(const std::string& directory);

}  // namespace zantu
