# SPDX-License-Identifier: GPL-2.0-or-later
'''
The Zantu programmer board on a PC printer port, decoded from the port's
pins: the registers each latch sets (address, data byte, mode code), each
program pulse with the byte it writes, each byte shifted in, and the
supplies. Made for the waveform zantu-cli --vcd writes, whose channels carry
the names this decoder asks for (D0-D7, STROBE, AUTOFEED, INIT, SELECT_IN,
BUSY), but any capture of the connector's levels will do.

With a device chosen, addresses and bytes are the chip's own: the 20-pin
chips count their address up on each pulse of high-address bit 0 and see
their data lines in reverse order; a 40-pin chip takes as many address
bits as its size needs. Without one, the address and data are the board's
latched registers as they stand.
'''

from .pd import Decoder
