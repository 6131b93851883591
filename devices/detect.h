// SPDX-License-Identifier: GPL-2.0-or-later
// Which chip sits in the socket, when nobody can say: the signature sequence
// of every device family runs once, and the bytes each one reads are held
// against the identification bytes of the device table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/device_table.h"

namespace zantu {

// One signature sequence of a detection and what it read.
struct SignatureRead {
  std::vector<int> devices;  // the device types whose signature sequence it is, in table order
  int slot = 0;
  Socket socket = Socket::Pin40;
  bool raisesVpp = false;
  bool ran = false;
  uint8_t count = 0;  // identification bytes it reads
  std::array<uint8_t, 3> bytes{};

  // Not every byte 0xFF and not every byte 0x00: something drove the lines.
  bool Answered() const;
  std::string BytesText() const;  // "1E 52 FF"
  std::string Name() const;       // "AT89C52/AT89C55 signature read (40-pin)"
};

enum class DetectVerdict : uint8_t {
  Named,    // at least one device answers to its own sequence
  Unknown,  // something answered, with bytes no device of that sequence has
  NoChip,   // every sequence read all FF or all 00
};

struct Detection {
  std::vector<SignatureRead> reads;  // every sequence in the order it ran; one that did not run has ran false
  std::vector<int> named;            // in table order
  DetectVerdict verdict = DetectVerdict::NoChip;
};

// Called around each sequence that runs: `before` with nothing read yet,
// `after` with its bytes (the simulated board's caller sorts out the rules
// a foreign chip's sequence breaks).
struct DetectHooks {
  std::function<void(const SignatureRead&)> before;
  std::function<void(const SignatureRead&)> after;
};

// Runs the signature sequences (the board ends reset after each) and names
// the chip. ResultMessage keeps what it held. A stop request ends the run
// between two sequences with OperationStopped.
Detection DetectChip(const DetectHooks& hooks = {});

// detect as a row of the operations table: DetectChip with DetectRunHooks
// (set by the front end before the run), the outcome kept in LastDetection
// for the row's report.
extern DetectHooks DetectRunHooks;
extern Detection LastDetection;
void DoDetect();

// One line per device named ("AT89C52 (1E 52 FF) in the 40-pin socket"),
// per unknown answer, or "no chip answers in the socket"; lines end in '\n'.
std::string DetectionReport(const Detection& detection);
// What one sequence read, or why it did not run.
std::string SignatureReadLine(const SignatureRead& read);

// The devices among `table` whose known identification bytes are the first
// bytes of `read`, in table order. A device that knows none never answers.
std::vector<int> DevicesAnswering(std::span<const uint8_t> read,
                                  std::span<const DeviceRow> table = DeviceTable);

// After DoSignature: the first device other than the selected one whose
// identification bytes the chip just gave, or -1 (none, or the selected
// device is among them).
int DeviceAnsweringInstead();

}  // namespace zantu
