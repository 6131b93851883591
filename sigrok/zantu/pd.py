# SPDX-License-Identifier: GPL-2.0-or-later
# The board's protocol as the port's pins show it (the pins are the levels
# at the connector: STROBE, AUTOFEED and SELECT IN are the inverse of their
# control-register bits, INIT is not; BUSY is the input register's bit):
#   a rising D1 clocks the four output shift registers (D0 into the data,
#     D4 into the low address, D5 into the high address, D6 into the
#     control register); with D3 high it also loads the input register;
#   a rising D7 latches the four to the board's pins; D2 low makes the board
#     drive the latched data byte onto the chip's data lines;
#   the input register's bits appear on BUSY most significant first: one
#     after the load, one after each of seven further clocks;
#   the control register's STROBE and SELECT IN bits are the program lines,
#     AUTOFEED's bit low switches Vpp on, INIT's bit high selects Vcc 5 V;
#   latched control bit 7 switches Vcc (1 = off), bit 0 the Vpp level
#     (1 = 12.0 V, 0 = 12.75 V); bits 1 to 6 are the mode code.

import sigrokdecode as srd

# Device: (20-pin socket, bytes of program memory, address bit 14 on
# high-address bit 7).
DEVICES = {
    'AT89C51': (False, 0x1000, False),
    'AT89C52': (False, 0x2000, False),
    'AT89C55': (False, 0x5000, False),
    'AT89S51': (False, 0x1000, False),
    'AT89S52': (False, 0x2000, False),
    'AT89S53': (False, 0x3000, False),
    'AT89S8252': (False, 0x2800, False),
    'AT89C55WD': (False, 0x5000, True),
    'AT89C51RC': (False, 0x8000, True),
    'AT89C1051': (True, 0x0400, False),
    'AT89C1051U': (True, 0x0400, False),
    'AT89C2051': (True, 0x0800, False),
    'AT89C4051': (True, 0x1000, False),
    'D87C51': (False, 0x1000, False),
    'D87C52': (False, 0x2000, False),
}

BOARD = 'board'

D0, D1, D2, D3, D4, D5, D6, D7, STROBE, AUTOFEED, INIT, SELECT_IN, BUSY = range(13)

(ANN_LATCH, ANN_WRITE, ANN_PULSE, ANN_READ, ANN_SUPPLY) = range(5)


def reverse(byte):
    return int('{:08b}'.format(byte)[::-1], 2)


class Decoder(srd.Decoder):
    api_version = 3
    id = 'zantu'
    name = 'Zantu'
    longname = 'Zantu 8051 programmer board'
    desc = 'Register chain, program pulses and supplies of the Zantu printer-port programmer.'
    license = 'gplv2+'
    inputs = ['logic']
    outputs = []
    tags = ['PC', 'IC', 'Memory']
    channels = tuple({'id': 'd%d' % i, 'name': 'D%d' % i, 'desc': 'Printer port data line %d' % i}
                     for i in range(8)) + (
        {'id': 'strobe', 'name': 'STROBE', 'desc': 'STROBE pin (program line)'},
        {'id': 'autofeed', 'name': 'AUTOFEED', 'desc': 'AUTOFEED pin (Vpp switch)'},
        {'id': 'init', 'name': 'INIT', 'desc': 'INIT pin (Vcc level)'},
        {'id': 'select_in', 'name': 'SELECT_IN', 'desc': 'SELECT IN pin (program line)'},
    )
    optional_channels = (
        {'id': 'busy', 'name': 'BUSY', 'desc': 'BUSY pin (input register)'},
    )
    options = (
        {'id': 'device', 'desc': 'Device in the socket', 'default': BOARD,
         'values': (BOARD,) + tuple(DEVICES)},
    )
    annotations = (
        ('latch', 'Latched registers'),
        ('write', 'Program pulse with its byte'),
        ('pulse', 'Other pulse'),
        ('read', 'Byte shifted in'),
        ('supply', 'Supplies'),
    )
    annotation_rows = (
        ('latches', 'Latches', (ANN_LATCH,)),
        ('pulses', 'Pulses', (ANN_WRITE, ANN_PULSE)),
        ('reads', 'Reads', (ANN_READ,)),
        ('supplies', 'Supplies', (ANN_SUPPLY,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        # The shift registers, and what the last latch set: unknown until
        # the first one, as a capture may begin anywhere.
        self.shift = [0, 0, 0, 0]  # data, low address, high address, control
        self.data, self.addr_low, self.addr_high, self.control = 0, 0, 0, None
        self.shift_ss = None  # the first clock since the last latch
        self.counter = 0  # a 20-pin chip's address
        self.pulse_ss = None
        self.read_ss = None
        self.read_bits = []
        self.supply = None
        self.supply_ss = 0

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        row = DEVICES.get(self.options['device'])
        self.pin20 = row is not None and row[0]
        self.size = row[1] if row else 0x10000
        self.a14_on_bit7 = row is not None and row[2]

    def vcc_on(self):
        return self.control is not None and not self.control & 0x80

    def chip_address(self):
        if self.pin20:
            return self.counter
        high = self.addr_high
        if self.a14_on_bit7:
            high = (high & 0x3F) | ((high & 0x80) >> 1)
        width = 1
        while width < self.size:
            width <<= 1
        return (self.addr_low | high << 8) & (width - 1)

    def chip_byte(self, byte):
        return reverse(byte) if self.pin20 else byte

    def supply_text(self, pins):
        vcc = ('Vcc 5 V' if pins[INIT] else 'Vcc 6.5 V') if self.vcc_on() else 'Vcc off'
        vpp = ('Vpp 12.0 V' if self.control & 1 else 'Vpp 12.75 V') if pins[AUTOFEED] else 'Vpp off'
        return vcc + ', ' + vpp

    # Each span of unchanged supplies is one annotation, from its change to the next.
    def supplies_changed(self, pins):
        if self.control is None:
            return
        text = self.supply_text(pins)
        if text == self.supply:
            return
        if self.supply is not None and self.samplenum > self.supply_ss:
            short = self.supply.replace('Vcc ', '').replace('Vpp ', '').replace(' V', 'V')
            self.put(self.supply_ss, self.samplenum, self.out_ann, [ANN_SUPPLY, [self.supply, short]])
        self.supply, self.supply_ss = text, self.samplenum

    def clock(self, pins):
        if self.shift_ss is None:
            self.shift_ss = self.samplenum
        for i, line in enumerate((D0, D4, D5, D6)):
            self.shift[i] = ((self.shift[i] << 1) | pins[line]) & 0xFF
        if pins[D3]:
            # The load: the byte's first bit is on BUSY until the next clock.
            self.read_ss, self.read_bits = self.samplenum, []
        elif self.read_ss is not None and self.has_busy:
            self.read_bits.append(pins[BUSY])

    def read_done(self, pins):
        byte = 0
        for bit in self.read_bits + [pins[BUSY]]:
            byte = byte << 1 | bit
        text = '%04X: %02X' % (self.chip_address(), self.chip_byte(byte))
        self.put(self.read_ss, self.samplenum, self.out_ann, [ANN_READ, [text, '%02X' % self.chip_byte(byte)]])
        self.read_ss = None
        self.shift_ss = None  # the read's clocks shifted nothing worth a latch

    def latch(self, pins):
        was_vcc_on, old_high = self.vcc_on(), self.addr_high
        self.data, self.addr_low, self.addr_high, self.control = self.shift
        if self.vcc_on() and not was_vcc_on:
            self.counter = 0  # a 20-pin chip's counter starts at power-up
        elif self.vcc_on() and self.pin20 and not old_high & 1 and self.addr_high & 1:
            self.counter = (self.counter + 1) % self.size
        mode = self.control & 0x7E
        text = 'Latch %04X %02X mode %02X' % (self.addr_high << 8 | self.addr_low, self.data, mode)
        short = '%04X %02X %02X' % (self.addr_high << 8 | self.addr_low, self.data, mode)
        ss = self.shift_ss if self.shift_ss is not None else self.samplenum
        self.put(ss, self.samplenum, self.out_ann, [ANN_LATCH, [text, short, 'L']])
        self.shift_ss = None
        if not self.vcc_on():
            self.pulse_ss = None  # the reset's idle STROBE level, not a pulse
        self.supplies_changed(pins)

    def pulse_end(self, pins):
        if pins[D2] == 0 and pins[AUTOFEED]:
            text = '%04X: %02X' % (self.chip_address(), self.chip_byte(self.data))
            self.put(self.pulse_ss, self.samplenum, self.out_ann, [ANN_WRITE, [text]])
        else:
            mode = self.control & 0x7E
            self.put(self.pulse_ss, self.samplenum, self.out_ann,
                     [ANN_PULSE, ['Pulse, mode %02X' % mode, '%02X' % mode]])
        self.pulse_ss = None

    def decode(self):
        self.has_busy = self.has_channel(BUSY)
        watched = [{D1: 'e'}, {D7: 'e'}, {STROBE: 'e'}, {AUTOFEED: 'e'}, {INIT: 'e'}, {SELECT_IN: 'e'}]
        everything = [{line: 'e'} for line in range(BUSY + self.has_busy)]
        prev = self.wait()  # the first sample
        while True:
            # The last bit of a byte is on BUSY once the last clock has
            # fallen: the first change of anything after that shows it.
            last_bit = self.read_ss is not None and len(self.read_bits) == 7 and not prev[D1]
            pins = self.wait(everything if last_bit else watched)
            if last_bit:
                self.read_done(pins)
            program = not pins[STROBE] or not pins[SELECT_IN]
            was_program = not prev[STROBE] or not prev[SELECT_IN]
            if pins[D1] and not prev[D1]:
                self.clock(pins)
            if pins[D7] and not prev[D7]:
                self.latch(pins)
            if program and not was_program and self.vcc_on():
                self.pulse_ss = self.samplenum
            elif not program and was_program and self.pulse_ss is not None:
                self.pulse_end(prev)
            if pins[AUTOFEED] != prev[AUTOFEED] or pins[INIT] != prev[INIT]:
                self.supplies_changed(pins)
            prev = pins
