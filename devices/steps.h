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
#include "model/program_buffer.h"

namespace zantu {

enum class ScanKind : uint8_t { Read, BlankCheck, Verify };

// DeviceSize, but never past the buffer: a stale DeviceSize must not walk
// off the end of ProgramBuffer.
inline uint32_t ScanEnd() { return std::min<uint32_t>(DeviceSize, kBufferCells); }

// The report of a run stopped on request before address a was worked on.
[[noreturn]] void ThrowStopped(uint16_t a);

// Calls step(a) for a = 0 .. ScanEnd()-1 with the progress display: 0 is
// shown by the caller, then each non-zero multiple of 256 just before that
// address. Stops and returns false as soon as step returns false. Between two
// steps is a safe point: a requested stop ends the run there.
template <class Step>
bool ForEachAddress(Step step) {
  uint16_t block = 0;
  const uint32_t end = ScanEnd();
  for (uint32_t a = 0; a < end; ++a, ++block) {
    if (StopRequested()) ThrowStopped(static_cast<uint16_t>(a));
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
// the order LB1, LB2, LB3.
template <class Pulse>
void WriteSelectedLockBits40(Pulse pulse) {
  for (int bit = 0; bit < 3; ++bit) {
    if (!(LockBitSelection & (1u << bit))) continue;
    LoadMode(kWriteLockBitModes40[bit]);
    pulse();
  }
}

// Form address a, ShiftOutRegisters, ShiftInData, CheckByte.
bool ReadAndCheck40(ScanKind kind, AddressForm form, uint16_t a);

std::string Hex2(uint16_t value);  // at least two upper-case digits
std::string Hex4(uint16_t value);  // at least four

inline constexpr const char* kVerifyingText = "Verifying";

}  // namespace zantu
