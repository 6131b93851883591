// The simulated programmer board with the chip of the selected DeviceType in
// its socket. The simulator helper fills this in; the public entry points
// below are what the front ends use.
#pragma once

namespace zantu::sim {

class Board;

// The process-wide board that PortBase 0 reaches; created on first use.
Board& DefaultBoard();
// Makes PortBase 0 reach DefaultBoard() (front ends call this at start-up).
void InstallDefaultBoard();

}  // namespace zantu::sim
