// SPDX-License-Identifier: GPL-2.0-or-later
// Renders the main window or the application icon to a PNG without a display
// (QT_QPA_PLATFORM=offscreen), for the README's picture and the icon sizes
// that desktops want beside the SVG.
//
//   zantu-render window OUT.png [DEVICE HEXFILE]
//   zantu-render icon SIZE OUT.png
//   zantu-render waveform IN.vcd OUT.png
//     the board's lines around the last program pulse given with Vpp on
//     (one byte's cycle: data latched, pulse, the wait after it)
//
// ZANTU_LANG=en renders the window in English.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/form_main.h"
#include "app/language.h"
#include "app/message_seam.h"
#include "model/device_table.h"
#include "model/settings.h"
#include "sim/board.h"

namespace {

// Prints the three command forms to stderr and returns 2, which main and RenderIcon pass back as
// the exit status for arguments they cannot use.
int Usage() {
  std::fprintf(stderr,
               "usage: zantu-render window OUT.png [DEVICE HEXFILE]\n"
               "       zantu-render icon SIZE OUT.png\n"
               "       zantu-render waveform IN.vcd OUT.png\n");
  return 2;
}

// Exact-name linear search of DeviceTable; the index found is what the settings file stores as the
// device type, and -1 means no entry has that name.
int DeviceIndex(const std::string& name) {
  for (int i = 0; i < static_cast<int>(zantu::DeviceTable.size()); ++i)
    if (name == zantu::DeviceTable[static_cast<size_t>(i)].name) return i;
  return -1;
}

// Fails both for a null pixmap and for a failed write, and names the path on stderr in either
// case.
bool Save(const QPixmap& picture, const QString& path) {
  if (!picture.isNull() && picture.save(path, "PNG")) return true;
  std::fprintf(stderr, "zantu-render: cannot write %s\n", qPrintable(path));
  return false;
}

// The window as a first start on the simulated board shows it: a settings
// file of its own (never the user's), and no message box waiting for a click.
int RenderWindow(const QString& out, const std::string& device, const std::string& hexFile) {
  // The directory and the settings file inside it are deleted when this goes out of scope at
  // return.
  QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  // With no device given, table entry 0 is used.
  const int type = device.empty() ? 0 : DeviceIndex(device);
  if (type < 0) {
    std::fprintf(stderr, "zantu-render: unknown device %s\n", device.c_str());
    return 2;
  }
  // Made absolute so the stored path does not depend on the current directory; an empty argument
  // stores an empty line.
  const std::string hexPath = hexFile.empty() ? std::string() : QDir(QString::fromStdString(hexFile))
                                                                    .absolutePath().toStdString();
  // Four lines, each ended CR LF: the device index, two zeros, and the hex path.
  std::ofstream(settings.filePath("Zantu.set").toStdString(), std::ios::binary)
      << type << "\r\n0\r\n0\r\n" << hexPath << "\r\n";  // port 0: the simulated board
  zantu::SetSettingsDirectory(settings.path().toStdString());
  // Any message raised while the window starts goes to stderr instead of into the picture, and is
  // answered Ok at once.
  zantu::SetMessageHandler([](const zantu::MessageRequest& request) {
    std::fprintf(stderr, "zantu-render: %s\n", qPrintable(request.text));
    return zantu::MsgAnswer::Ok;
  });

  // The settings directory and message handler are set first, then the application, the simulated
  // board, the window and its dialogs are created in that order.
  zantu::InitApplication();
  zantu::sim::InstallDefaultBoard();
  auto window = std::make_unique<zantu::TfrmMain>();
  zantu::CreateDialogs(window.get());
  window->show();
  // Lets pending show and layout events run so the grab captures the window as it would be
  // displayed.
  QApplication::processEvents();
  const bool saved = Save(window->grab(), out);
  window->close();
  // Resets the settings directory before the temporary directory behind it is deleted.
  zantu::SetSettingsDirectory("");
  return saved ? 0 : 1;
}

int RenderIcon(int size, const QString& out) {
  // A size outside 8 to 1024, including the 0 that toInt gives for a non-number, prints usage and
  // returns 2.
  if (size < 8 || size > 1024) return Usage();
  return Save(zantu::Picture(QStringLiteral("zantu"), QSize(size, size)), out) ? 0 : 1;
}

using Changes = std::vector<std::pair<uint64_t, uint32_t>>;

// Every value change of every variable, by name.
std::map<std::string, Changes> ReadVcd(const std::string& path) {
  // Reads whitespace-separated tokens: "$var" maps an id to a name, "#N" sets the current time,
  // "bBITS id" stores a vector value parsed in base 2, and "0id"/"1id" stores a scalar; other
  // values such as x or z are ignored. For example "#120" then "b1010 !" stores (120, 10) under
  // the name declared for "!".
  std::map<std::string, Changes> changes;
  std::map<std::string, std::string> nameOf;
  std::ifstream in(path);
  std::string word;
  uint64_t now = 0;
  while (in >> word) {
    if (word == "$var") {
      std::string type, width, id, name;
      in >> type >> width >> id >> name;
      nameOf[id] = name;
    } else if (word[0] == '#') {
      now = std::stoull(word.substr(1));
    } else if (word[0] == 'b') {
      std::string id;
      in >> id;
      changes[nameOf[id]].emplace_back(now, std::stoul(word.substr(1), nullptr, 2));
      continue;
    } else if (word[0] == '0' || word[0] == '1') {
      changes[nameOf[word.substr(1)]].emplace_back(now, word[0] - '0');
    }
    // Skips the rest of a section up to its $end, which also consumes the $end closing a $var
    // line; $dumpvars is not skipped because its body holds the initial values.
    if (word[0] == '$' && word != "$end" && word != "$dumpvars")
      while (word != "$end" && in >> word) {
      }
  }
  return changes;
}

// A bus put together from its single wires NAME0, NAME1, ..., as the
// default waveform gives it.
Changes BusFromWires(const std::map<std::string, Changes>& changes, const std::string& name, unsigned width) {
  // Each time collects which bits rise and which fall, then these are folded in time order.
  // Example: DATA0 and DATA1 rise at 10, DATA0 falls at 20, giving steps {10:(3,0), 20:(0,1)} and
  // the bus (10,3), (20,2). Any missing wire gives an empty bus.
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> steps;  // time: (bits set, bits cleared)
  for (unsigned bit = 0; bit < width; ++bit) {
    const auto wire = changes.find(name + std::to_string(bit));
    if (wire == changes.end()) return {};
    for (const auto& [time, v] : wire->second) (v ? steps[time].first : steps[time].second) |= 1u << bit;
  }
  Changes bus;
  uint32_t value = 0;
  for (const auto& [time, step] : steps) {
    value = (value | step.first) & ~step.second;
    bus.emplace_back(time, value);
  }
  return bus;
}

// Value of the last change at or before t, or 0 before the first change; relies on the list being
// in time order.
uint32_t ValueAt(const Changes& list, uint64_t t) {
  uint32_t value = 0;
  for (const auto& [time, v] : list) {
    if (time > t) break;
    value = v;
  }
  return value;
}

int RenderWaveform(const std::string& vcd, const QString& out) {
  auto changes = ReadVcd(vcd);
  // An empty result leaves DATA absent, so the row check below reports it.
  if (!changes.count("DATA")) {
    Changes bus = BusFromWires(changes, "DATA", 8);
    if (!bus.empty()) changes["DATA"] = std::move(bus);
  }
  const char* rows[] = {"VCC_ON", "VCC_6V5", "VPP_ON", "VPP_12V75", "MODE1", "MODE2", "MODE3",
                        "MODE4",  "MODE5",   "MODE6",  "PULSE",     "DRIVE", "DATA"};
  for (const char* name : rows)
    if (!changes.count(name)) {
      std::fprintf(stderr, "zantu-render: %s has no %s\n", vcd.c_str(), name);
      return 1;
    }
  // Keeps the last rising edge of PULSE, from 0 to 1 between consecutive entries, at which VPP_ON
  // reads nonzero; 0 means none was found.
  uint64_t pulse = 0;
  const Changes& pulses = changes.at("PULSE");
  for (size_t i = 1; i < pulses.size(); ++i)
    if (pulses[i].second == 1 && pulses[i - 1].second == 0 && ValueAt(changes.at("VPP_ON"), pulses[i].first))
      pulse = pulses[i].first;
  if (pulse == 0) {
    std::fprintf(stderr, "zantu-render: %s has no program pulse with Vpp on\n", vcd.c_str());
    return 1;
  }
  // For a pulse at 5000 the view spans 4850 to 7250, which x maps linearly onto pixels 110 to
  // 1070.
  const uint64_t from = pulse > 150 ? pulse - 150 : 0, to = pulse + 2250;
  constexpr int kLabel = 110, kWidth = 960, kRow = 30, kTop = 34;
  // 34 + 30 * 13 + 26 gives a 450-pixel height; the width is 110 + 960 + 20 = 1090.
  const int height = kTop + kRow * static_cast<int>(std::size(rows)) + 26;
  QPixmap picture(kLabel + kWidth + 20, height);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, false);
  auto x = [&](uint64_t t) { return kLabel + static_cast<int>((t - from) * kWidth / (to - from)); };
  p.setPen(Qt::black);
  p.drawText(8, 20, QStringLiteral("One byte's programming cycle: %1 to %2 µs of the run").arg(from).arg(to));
  for (size_t row = 0; row < std::size(rows); ++row) {
    const int top = kTop + kRow * static_cast<int>(row), high = top + 5, low = top + kRow - 8;
    p.setPen(Qt::black);
    p.drawText(8, low, QString::fromLatin1(rows[row]));
    const Changes& list = changes.at(rows[row]);
    // Starts with the value in force at from, adds changes strictly inside the window, and repeats
    // the last value at to, so every row spans the full width.
    std::vector<std::pair<uint64_t, uint32_t>> steps = {{from, ValueAt(list, from)}};
    for (const auto& change : list)
      if (change.first > from && change.first < to) steps.push_back(change);
    steps.emplace_back(to, steps.back().second);
    p.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 2));
    const bool bus = rows[row] == std::string("DATA");
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
      const int x0 = x(steps[i].first), x1 = x(steps[i + 1].first);
      if (bus) {
        p.drawRect(x0, high, x1 - x0, low - high);
        // Two uppercase hex digits, drawn only where the segment is wider than 24 pixels.
        if (x1 - x0 > 24) p.drawText(x0 + 4, low - 4, QStringLiteral("%1").arg(steps[i].second, 2, 16, QLatin1Char('0')).toUpper());
        continue;
      }
      const int y = steps[i].second ? high : low;
      p.drawLine(x0, y, x1, y);
      // Draws an edge only where the next value differs, and never at the closing step added at
      // to.
      if (i + 2 < steps.size() && steps[i + 1].second != steps[i].second) p.drawLine(x1, high, x1, low);
    }
  }
  p.setPen(Qt::gray);
  p.drawText(kLabel, height - 8, QStringLiteral("%1 µs").arg(from));
  p.drawText(kLabel + kWidth - 70, height - 8, QStringLiteral("%1 µs").arg(to));
  p.end();
  return Save(picture, out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is set only when the caller has not chosen a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zantu::UseRequestedLanguage({QApplication::arguments().value(0)});
  const QStringList args = QApplication::arguments().mid(1);
  // The window form takes either no device and hex file or both; any other count falls through to
  // usage.
  if (args.size() >= 2 && args[0] == QLatin1String("window") && (args.size() == 2 || args.size() == 4))
    return RenderWindow(args[1], args.size() == 4 ? args[2].toStdString() : std::string(),
                        args.size() == 4 ? args[3].toStdString() : std::string());
  if (args.size() == 3 && args[0] == QLatin1String("icon")) return RenderIcon(args[1].toInt(), args[2]);
  if (args.size() == 3 && args[0] == QLatin1String("waveform")) return RenderWaveform(args[1].toStdString(), args[2]);
  return Usage();
}
