// SPDX-License-Identifier: GPL-2.0-or-later
// Port primitives over the backend chosen from PortBase.
//
// Every access first makes sure a backend is open for the current PortBase:
// an override (tests) wins; otherwise the first row of BackendTable that
// serves the base is opened. A change of PortBase, of the simulated board or
// of the override closes the old backend before the next access opens the
// new one, so "changing PortBase does not touch the hardware" still holds.
#include "hw/port.h"

#include <chrono>
#include <cstdlib>

#include "hw/port_backends.h"
#include "model/hex_number.h"

namespace zantu {

namespace {

struct Backend {
  const PortOps* ops = nullptr;
  void* ctx = nullptr;
};

struct BackendRow {
  const char* kind;
  bool (*serves)(uint16_t base);
  // nullptr: the simulated board installed with SetSimulatedBoardBackend.
  const PortOps* ops;
  void* (*context)();
};

bool ServesSimulatedBoard(uint16_t base) { return base == kSimulatedPortBase; }
bool ServesPpdev(uint16_t base) { return FindParportForBase(base) >= 0; }
bool ServesDirectIo(uint16_t) { return true; }

const BackendRow BackendTable[] = {
    {"simulated board", ServesSimulatedBoard, nullptr, nullptr},
    {"ppdev", ServesPpdev, &PpdevPortOps, PpdevContext},
    {"direct I/O", ServesDirectIo, &DirectIoPortOps, DirectIoContext},
};

Backend SimulatedBoard;
Backend Override;
Backend Active;
uint16_t ActiveBase = 0;
bool ExitHookRegistered = false;
struct ObserverSlot {
  PortObserver observer = nullptr;
  void* ctx = nullptr;
  bool printerPortOnly = false;
};
// The access trace and the waveform may both watch one run.
std::array<ObserverSlot, 4> Observers;

Backend ChooseBackend(uint16_t base);
Backend& EnsureOpen();
void FirstAccesses(const Backend& b, uint16_t base);
template <class Access>
void ClosingOnFailure(Access access);
uint64_t ClockMicros(const Backend& b);
void Notify(const Backend& b, bool isWrite, uint16_t port, uint8_t value);
void CloseActive();

}  // namespace

const std::array<PortChoice, 4> PortChoices = {{
    {"lpt1", kLpt1Base},
    {"lpt2", kLpt2Base},
    {"lpt3", kLpt3Base},
    {"sim", kSimulatedPortBase},
}};

std::string PortName(uint16_t base) {
  switch (base) {
    case kLpt1Base: return "LPT1";
    case kLpt2Base: return "LPT2";
    case kLpt3Base: return "LPT3";
    default: break;
  }
  return "the printer port";
}

std::string HexBase(uint16_t base) { return "0x" + HexText(base, 1); }

void PortWrite(uint16_t port, uint8_t value) {
  Backend& b = EnsureOpen();
  ClosingOnFailure([&] { b.ops->write(b.ctx, port, value); });
  Notify(b, true, port, value);
}

uint8_t PortRead(uint16_t port) {
  Backend& b = EnsureOpen();
  uint8_t value = 0;
  for (int i = 0; i < 3; ++i) {
    ClosingOnFailure([&] { value = b.ops->read(b.ctx, port); });
    Notify(b, false, port, value);
  }
  return value;
}

uint8_t PortInput(uint16_t port) {
  Backend& b = EnsureOpen();
  uint8_t value = 0;
  ClosingOnFailure([&] { value = b.ops->read(b.ctx, port); });
  Notify(b, false, port, value);
  return value;
}

void OpenPort() { EnsureOpen(); }

void ReleasePort() { CloseActive(); }

const PortOps* ActivePortOps() { return Active.ops; }

uint64_t PortClockMicros() { return ClockMicros(Active); }

bool PortIsHardware() { return Override.ops == nullptr && PortBase != kSimulatedPortBase; }

std::string ActivePortLocation() {
  if (Active.ops == nullptr) return "";
  if (Active.ops->location != nullptr) return Active.ops->location(Active.ctx, ActiveBase);
  return Active.ops->name;
}

void SetSimulatedBoardBackend(const PortOps* ops, void* ctx) {
  if (Active.ops != nullptr && Active.ops == SimulatedBoard.ops && Active.ctx == SimulatedBoard.ctx) {
    CloseActive();
  }
  SimulatedBoard = {ops, ctx};
}

void OverridePortBackend(const PortOps* ops, void* ctx) {
  CloseActive();
  Override = {ops, ctx};
}

void SetPortObserver(PortObserver observer, void* ctx) {
  Observers = {};
  Observers[0] = {observer, ctx};
}

void AddPortObserver(PortObserver observer, void* ctx, bool printerPortOnly) {
  for (ObserverSlot& slot : Observers) {
    if (slot.observer != nullptr) continue;
    slot = {observer, ctx, printerPortOnly};
    return;
  }
  throw std::logic_error("too many port observers");
}

void RemovePortObserver(PortObserver observer, void* ctx) {
  for (ObserverSlot& slot : Observers)
    if (slot.observer == observer && slot.ctx == ctx) slot = {};
}

namespace {

Backend ChooseBackend(uint16_t base) {
  if (Override.ops != nullptr) return Override;
  CheckPortBase(base);
  for (const BackendRow& row : BackendTable) {
    if (!row.serves(base)) continue;
    if (row.ops != nullptr) return {row.ops, row.context()};
    if (SimulatedBoard.ops == nullptr) {
      throw PortError("Cannot open the simulated board (port base 0): no simulated board is "
                      "installed in this program.");
    }
    return SimulatedBoard;
  }
  throw PortError("Cannot open " + PortName(base) + ": no backend serves this base.");
}

Backend& EnsureOpen() {
  if (Active.ops != nullptr) {
    // An override serves whatever PortBase holds; any other backend serves one base.
    bool stillRight = Override.ops != nullptr
                          ? Active.ops == Override.ops && Active.ctx == Override.ctx
                          : ActiveBase == PortBase;
    if (stillRight) return Active;
    CloseActive();
  }
  Backend chosen = ChooseBackend(PortBase);
  if (chosen.ops->open != nullptr) chosen.ops->open(chosen.ctx, PortBase);
  try {
    FirstAccesses(chosen, PortBase);
  } catch (const PortError&) {
    if (chosen.ops->close != nullptr) chosen.ops->close(chosen.ctx);
    throw;
  }
  Active = chosen;
  ActiveBase = PortBase;
  RegistersBackendOpened();
  if (!ExitHookRegistered) {
    // Registered after the simulated board exists, so it runs before the board is destroyed.
    std::atexit([] { CloseActive(); });
    ExitHookRegistered = true;
  }
  return Active;
}

// An access through the backend `ctx` (a Backend) that observers see, for
// the accesses the port layer makes outside PortWrite and PortRead.
void ObservedWrite(void* ctx, uint16_t port, uint8_t value) {
  const Backend& b = *static_cast<const Backend*>(ctx);
  b.ops->write(b.ctx, port, value);
  Notify(b, true, port, value);
}

uint8_t ObservedRead(void* ctx, uint16_t port) {
  const Backend& b = *static_cast<const Backend*>(ctx);
  const uint8_t value = b.ops->read(b.ctx, port);
  Notify(b, false, port, value);
  return value;
}

const PortOps kObservedOps = {"", false, nullptr, nullptr, ObservedWrite, ObservedRead, nullptr};

// The backend's accesses at open go through it as any other, and observers
// (the access trace) see them.
void FirstAccesses(const Backend& b, uint16_t base) {
  void* ctx = const_cast<Backend*>(&b);
  switch (b.ops->atOpen) {
    case PortOps::AtOpen::Nothing: break;
    case PortOps::AtOpen::IdleControl: ObservedWrite(ctx, static_cast<uint16_t>(base + 2), kIdleControl); break;
    case PortOps::AtOpen::IdleAndAnswer: CheckPortAnswers(kObservedOps, ctx, base); break;
  }
}

// A port that failed an access is in a state nobody knows: it is let go, so
// that the next access opens it afresh and the board is reset before the
// next sequence, rather than carrying on from images that no longer match.
template <class Access>
void ClosingOnFailure(Access access) {
  try {
    access();
  } catch (const PortError&) {
    CloseActive();
    throw;
  }
}

void CloseActive() {
  if (Active.ops == nullptr) return;
  Backend closing = Active;
  try {
    TimerBackendClosing(ObservedWrite, &closing);
  } catch (...) {
    // A board that fails while being released must not keep it open.
  }
  Active = {};
  ActiveBase = 0;
  if (closing.ops->close != nullptr) closing.ops->close(closing.ctx);
}

uint64_t ClockMicros(const Backend& b) {
  if (b.ops != nullptr && b.ops->nowMicros != nullptr) return b.ops->nowMicros(b.ctx);
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void Notify(const Backend& b, bool isWrite, uint16_t port, uint8_t value) {
  bool clockRead = false;
  uint64_t micros = 0;
  const bool printerPort = static_cast<uint16_t>(port - PortBase) <= 2;
  for (const ObserverSlot& slot : Observers) {
    if (slot.observer == nullptr || (slot.printerPortOnly && !printerPort)) continue;
    if (!clockRead) micros = ClockMicros(b);
    clockRead = true;
    slot.observer(slot.ctx, isWrite, port, value, micros);
  }
}

}  // namespace

}  // namespace zantu
