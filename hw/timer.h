// Busy-wait delays timed with channel 2 of the interval timer (1 193 182 Hz),
// gated through port 0x61. When the backend does not reach the timer ports
// (ppdev), the same tick counts are waited out on the monotonic clock.
#pragma once

#include <cstdint>

namespace zantu {

inline constexpr uint16_t kTicksPerMs = 0x04A9;     // 1193
inline constexpr uint16_t kTicksPer100us = 0x0077;  // 119
inline constexpr uint16_t kTicksPer50us = 0x003C;   // 60
inline constexpr double kTimerHz = 1193182.0;

extern uint8_t SavedGatePort;   // port 0x61 as TimerInit found it
extern uint8_t GatePortImage;   // SavedGatePort with gate and speaker bits cleared
extern uint8_t SavedTimerMode;  // control word that restores channel 2's mode

void DelayMs(uint16_t n);
void Delay100us();
void Delay50us();
void TimerInit();
void TimerRestore();

// True once the timer poll has timed out, or when the backend has no timer:
// from then on every delay waits on the monotonic clock.
bool TimerUsesMonotonicClock();
void ResetTimerState();  // start values (tests)

}  // namespace zantu
