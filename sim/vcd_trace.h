// SPDX-License-Identifier: GPL-2.0-or-later
// A Value Change Dump (IEEE 1364 §18) of a run, for GTKWave, PulseView and
// sigrok-cli: the printer port's pins, the lines the board's latched
// registers present, and on the simulated board what its chip drives and
// each rule it breaks. It is decoded from the port accesses of whatever
// backend is in use, timed by that backend's clock (1 µs a step), and
// written as the run goes: only the last value of each signal is kept. It
// ends at the run's end: its last port access, timer included, on the
// simulated board; the time it is closed elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/output_stream.h"
#include "sim/board_lines.h"

namespace zantu::sim {

class Board;

// How a bus is written. sigrok's VCD reader (libsigrok 0.5) takes one-bit
// wires only and stops at the first vector value, so a bus is its single
// wires by default; Buses adds a vector of each, which GTKWave shows as one.
enum class VcdFormat { Wires, Buses };

class VcdTrace : public BoardWatcher {
 public:
  // Opens `path` ("-": standard output; zantu::RunTimeError if it cannot),
  // writes the header and watches every port access; with a simulated
  // `board`, also its chip (the `chip` scope).
  VcdTrace(const std::string& path, Board* board, VcdFormat format = VcdFormat::Wires);
  // Stops watching, writes what is pending and closes the file as
  // zantu::OutputStream::Close does, with its errors.
  void Close();
  // Closes, if Close has not, without reporting a failure.
  ~VcdTrace() override;
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // Bytes handed to the file so far (all of them once closed).
  uint64_t Size() const { return bytes_; }

  // One access; the port observer calls this.
  void Record(bool isWrite, uint16_t port, uint8_t value, uint64_t micros);
  void DataLinesRead(uint8_t lines, uint64_t micros) override;
  void RuleBroken(const std::string& reason, uint64_t micros) override;

 private:
  // A VCD identifier followed by its newline, padded so that it is always
  // copied whole in one fixed-size move.
  struct Id {
    char text[7] = {};
    uint8_t size = 0;  // with the newline
  };
  // One variable: a wire, or a bus given bit by bit and perhaps as a vector.
  struct Signal {
    Id id;           // the wire or the vector (none: a bus without one)
    unsigned width = 0;  // 0: not declared (no chip scope); 1: a wire
    Id bitIds[16];   // a bus's single wires, bit 0 first
    uint32_t value = 0;
  };
  enum Sig : size_t {
    kPortData, kStrobe, kAutofeed, kInit, kSelectIn, kBusy,
    kVccOn, kVcc6V5, kVppOn, kVpp1275, kPulse, kMode, kAddress, kData, kDrive,
    kChipData, kRule, kSignalCount
  };

  void Header(bool withChip);
  void Declare(Sig sig, const char* name, unsigned width);
  void Set(Sig sig, uint32_t value);
  void Dump(const Signal& s, uint32_t changed);
  void At(uint64_t micros);
  void EndRuleMark(uint64_t before);
  void BoardChanged();
  void Put(std::string_view text);
  void PutChange(bool high, const Id& id);
  void PutVector(uint32_t value, const Id& id);
  void PutTime(uint64_t micros);
  bool CountTimeTo(uint64_t micros);
  uint64_t RunEnd() const;
  void FlushIfFull();
  void Flush();
  void WriteOut(const char* data, size_t size);

  // The buffer is written out once it holds kFlushSize bytes; the slack
  // past that takes what one change writes (fixed-size copies included).
  static constexpr size_t kFlushSize = 1 << 16;
  static constexpr size_t kSlack = 256;

  std::unique_ptr<OutputStream> out_;
  std::unique_ptr<char[]> buffer_;
  char* end_ = nullptr;  // where the next byte goes
  Board* board_ = nullptr;
  bool vectors_ = false;  // VcdFormat::Buses
  uint64_t bytes_ = 0;

  Signal signals_[kSignalCount];
  unsigned nextId_ = 0;
  bool started_ = false;  // the first time and $dumpvars are written
  uint64_t now_ = 0;
  bool ruleMarked_ = false;  // the marker is high until the next microsecond
  // The broken rules' texts, written after the last time stamp: sigrok's
  // reader stops at a comment, so none may stand between the changes. As
  // many as the board keeps, the rest counted.
  std::vector<std::string> rules_;
  uint64_t rulesDropped_ = 0;

  // The last time line written ("#123\n"), counted on in place: the next
  // time is mostly a few microseconds on, so few digits change.
  char timeText_[32] = {};
  unsigned timeSize_ = 0;
  uint64_t timeValue_ = 0;

  // The board as decoded from the port writes.
  BoardLines lines_;
  ShiftChain chain_;
  uint64_t boardKey_ = 0;  // what BoardChanged last wrote
};

}  // namespace zantu::sim
