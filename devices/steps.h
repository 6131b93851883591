// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces every device family shares: the address loop with its progress
// display, the per-byte read / blank-check / verify step, address forming on
// the 40-pin socket, and the hexadecimal pieces of the reports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "devices/display.h"
#include "devices/rows.h"
#include "hw/stop.h"
#include "model/hex_number.h"
#include "model/program_buffer.h"

namespace zantu {

enum class ScanKind : uint8_t { Read, BlankCheck, Verify };

// DeviceSize, but never past the buffer: a stale DeviceSize must not walk
// off the end of ProgramBuffer.
inline uint32_t ScanEnd() { return std::min<uint32_t>(DeviceSize, kBufferCells); }

// What the chip holds when a run stops at a safe point of this stage; it
// decides what the report can truthfully say.
enum class StopStage : uint8_t {
  Unchanged,    // a read, check or signature; a program run before its first erase pulse
  Erasing,      // between the passes of a two-pass erase
  Programming,  // between two bytes of the programming pass
  Verifying,    // the verify pass of a program run
  Verified,     // a program run that verified, before its lock bits
  LockBits,     // between two lock-bit pulses
};

// The report of a run stopped on request in `stage` before address a was
// worked on (a means nothing during an erase or a lock-bit write).
[[noreturn]] void ThrowStopped(StopStage stage, uint16_t a);

// A safe point: no pulse and no timed wait is in progress, so a requested stop
// ends the run here (the dispatcher then resets the board). Sequences place
// one after every settle wait, erase pass and lock-bit pulse that a stop
// should not have to wait past.
inline void SafePoint(StopStage stage, uint16_t a = 0) {
  if (StopRequested()) ThrowStopped(stage, a);
}

// Calls step(a) for a = 0 .. ScanEnd()-1 with the progress display: 0 is
// shown by the caller, then each non-zero multiple of 256 just before that
// address. Stops and returns false as soon as step returns false. Before each
// step is a safe point of `stage`.
template <class Step>
bool ForEachAddress(StopStage stage, Step step) {
  uint16_t block = 0;
  const uint32_t end = ScanEnd();
  for (uint32_t a = 0; a < end; ++a, ++block) {
    SafePoint(stage, static_cast<uint16_t>(a));
    if (block == 256) {
      block = 0;
      UpdateAdresDisp(static_cast<uint16_t>(a));
    }
    if (!step(static_cast<uint16_t>(a))) return false;
  }
  return true;
}

// The byte just read into DataImage, handled as `kind` at address a. On a
// blank-check or verify mismatch: the error fields, ResetProgrammer, false.
bool CheckByte(ScanKind kind, uint16_t a);

// AddrLowImage / AddrHighImage for address a.
void FormAddress(AddressForm form, uint16_t a);

// ControlImage := code; ShiftOutRegisters.
void LoadMode(uint8_t code);

// The 40-pin socket's lock-bit write modes, for LB1, LB2, LB3.
inline constexpr uint8_t kWriteLockBitModes40[3] = {0x7E, 0x1E, 0x36};

// LoadMode and pulse() for each lock bit selected in LockBitSelection, in
// the order LB1, LB2, LB3, each after a safe point.
template <class Pulse>
void WriteSelectedLockBits40(Pulse pulse) {
  for (int bit = 0; bit < 3; ++bit) {
    if (!(LockBitSelection & (1u << bit))) continue;
    SafePoint(StopStage::LockBits);
    LoadMode(kWriteLockBitModes40[bit]);
    pulse();
  }
}

// Form address a, ShiftOutRegisters, ShiftInData, CheckByte.
bool ReadAndCheck40(ScanKind kind, AddressForm form, uint16_t a);

inline constexpr const char* kVerifyingText = "Verifying";

}  // namespace zantu
