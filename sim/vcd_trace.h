// SPDX-License-Identifier: GPL-2.0-or-later
// A Value Change Dump (IEEE 1364 §18) of a run, for GTKWave, PulseView and
// sigrok-cli: the printer port's pins, the lines the board's latched
// registers present, and on the simulated board what its chip drives and
// each rule it breaks. It is decoded from the port accesses of whatever
// backend is in use, timed by that backend's clock (1 µs a step), and
// written as the run goes: only the last value of each signal is kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/board_lines.h"

namespace zantu::sim {

class Board;

class VcdTrace : public BoardWatcher {
 public:
  // Opens `path` ("-": standard output; zantu::RunTimeError if it cannot),
  // writes the header and watches every port access; with a simulated
  // `board`, also its chip (the `chip` scope).
  VcdTrace(const std::string& path, Board* board);
  // Stops watching, writes what is pending and closes the file; throws
  // zantu::RunTimeError when the file could not be written whole.
  void Close();
  // Closes, if Close has not, without reporting a failure.
  ~VcdTrace() override;
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // Bytes written so far (all of them once closed).
  uint64_t Size() const { return bytes_; }

  // One access; the port observer calls this.
  void Record(bool isWrite, uint16_t port, uint8_t value, uint64_t micros);
  void DataLinesRead(uint8_t lines, uint64_t micros) override;
  void RuleBroken(const std::string& reason, uint64_t micros) override;

 private:
  // One variable: a wire, or a bus that is also given bit by bit.
  struct Signal {
    std::string id;    // the VCD identifier of the wire or the vector
    unsigned width;    // 1: a wire
    std::vector<std::string> bitIds;  // a bus's single wires, bit 0 first
    uint32_t value = 0;
    bool dumped = false;
  };
  enum Sig : size_t {
    kPortData, kStrobe, kAutofeed, kInit, kSelectIn, kBusy,
    kVccOn, kVcc6V5, kVppOn, kVpp1275, kPulse, kMode, kAddress, kData, kDrive,
    kChipData, kRule, kSignalCount
  };

  void Header(bool withChip);
  void Declare(Sig sig, const char* name, unsigned width);
  void Set(Sig sig, uint32_t value);
  void At(uint64_t micros);
  void EndRuleMark(uint64_t before);
  void BoardChanged();
  void Put(const std::string& text);
  void PutChange(bool high, const std::string& id);
  void PutTime(uint64_t micros);
  void Flush();

  static constexpr size_t kFlushSize = 1 << 16;

  std::FILE* file_ = nullptr;
  std::string buffer_;  // written out once it passes kFlushSize
  bool ownsFile_ = false;
  Board* board_ = nullptr;
  uint64_t bytes_ = 0;
  bool failed_ = false;
  int error_ = 0;

  std::vector<Signal> signals_;
  unsigned nextId_ = 0;
  bool started_ = false;  // the first time and $dumpvars are written
  uint64_t now_ = 0;
  bool ruleMarked_ = false;  // the marker is high until the next microsecond

  // The board as decoded from the port writes.
  BoardLines lines_;
  ShiftChain chain_;
  uint64_t boardKey_ = 0;  // what BoardChanged last wrote
};

}  // namespace zantu::sim
