// SPDX-License-Identifier: GPL-2.0-or-later
// The two supplies of the device in the socket. Each switch waits its fixed
// settle time before it returns; nothing is confirmed by the board.
#pragma once

namespace zantu {

void VccOn();           // 500 ms
void VccOff();          // 200 ms
void VccSelect5V();     // 150 ms
void VccSelect6V5();    // 150 ms
void VppOn();           // 300 ms
void VppOff();          // 150 ms
void VppSelect12V();    // 150 ms
void VppSelect12V75();  // 150 ms

}  // namespace zantu
