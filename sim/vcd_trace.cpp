// SPDX-License-Identifier: GPL-2.0-or-later
// Every bus is declared as single wires, and with VcdFormat::Buses also as
// a vector. Names are unique over all scopes, as sigrok drops the scope
// from a channel's name.
//
// The port pins are the connector's levels: the port inverts STROBE,
// AUTOFEED and SELECT IN on the way out and BUSY on the way in, INIT and
// the data lines not. The board scope speaks in the board's terms instead
// (Vpp on, the program line high), decoded like the board decodes the
// writes. A broken rule raises RULE for one microsecond; its text, with its
// time, is a comment at the end of the file.
#include "sim/vcd_trace.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "hw/port.h"
#include "model/run_time_error.h"
#include "model/output_stream.h"
#include "sim/board.h"

namespace zantu::sim {

namespace {

void Observe(void* ctx, bool isWrite, uint16_t port, uint8_t value, uint64_t micros) {
  static_cast<VcdTrace*>(ctx)->Record(isWrite, port, value, micros);
}

// Identifiers are printable ASCII from '!' to '~' but '$', which some
// readers take for a keyword; several characters when one does not suffice.
// Writes the identifier of `n` to `text` and returns its length.
size_t IdentifierOf(unsigned n, char* text) {
  constexpr unsigned kCount = '~' - '!';  // '!' to '~' less one
  size_t size = 0;
  do {
    char c = static_cast<char>('!' + n % kCount);
    if (c >= '$') ++c;
    text[size++] = c;
    n /= kCount;
  } while (n != 0);
  return size;
}

// The eight binary digits of every byte, most significant first, for
// vectors written without a formatter.
constexpr auto kBinary = [] {
  std::array<std::array<char, 8>, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte)
    for (unsigned bit = 0; bit < 8; ++bit) table[byte][bit] = (byte >> (7 - bit)) & 1 ? '1' : '0';
  return table;
}();

constexpr uint8_t kStrobeBit = 0x01, kAutofeedBit = 0x02, kInitBit = 0x04, kSelectInBit = 0x08;

}  // namespace

VcdTrace::VcdTrace(const std::string& path, Board* board, VcdFormat format)
    : out_(std::make_unique<OutputStream>(path)),
      buffer_(new char[kFlushSize + kSlack]),
      board_(board),
      vectors_(format == VcdFormat::Buses) {
  end_ = buffer_.get();
  Header(board != nullptr);
  AddPortObserver(&Observe, this, true);
  if (board_ != nullptr) board_->Watch(this);
}

void VcdTrace::Header(bool withChip) {
  Put("$version Zantu $end\n$timescale 1us $end\n");
  Put("$scope module port $end\n");
  Declare(kPortData, "D", 8);
  Declare(kStrobe, "STROBE", 1);
  Declare(kAutofeed, "AUTOFEED", 1);
  Declare(kInit, "INIT", 1);
  Declare(kSelectIn, "SELECT_IN", 1);
  Declare(kBusy, "BUSY", 1);
  Put("$upscope $end\n$scope module board $end\n");
  Declare(kVccOn, "VCC_ON", 1);
  Declare(kVcc6V5, "VCC_6V5", 1);
  Declare(kVppOn, "VPP_ON", 1);
  Declare(kVpp1275, "VPP_12V75", 1);
  Declare(kPulse, "PULSE", 1);
  Declare(kMode, "MODE", 6);
  Declare(kAddress, "A", 16);
  Declare(kData, "DATA", 8);
  Declare(kDrive, "DRIVE", 1);
  Put("$upscope $end\n");
  if (withChip) {
    Put("$scope module chip $end\n");
    Declare(kChipData, "CHIP_D", 8);
    Declare(kRule, "RULE", 1);
    Put("$upscope $end\n");
  }
  Put("$enddefinitions $end\n");
  // The state before the first access: the board's power-on lines.
  BoardChanged();
  Set(kBusy, 0);
  Set(kChipData, 0xFF);
}

// MODE carries latched control bits 1 to 6, so its wires are MODE1..MODE6.
void VcdTrace::Declare(Sig sig, const char* name, unsigned width) {
  auto next = [this] {
    Id id;
    id.size = static_cast<uint8_t>(IdentifierOf(nextId_++, id.text));
    id.text[id.size++] = '\n';
    return id;
  };
  auto text = [](const Id& id) { return std::string(id.text, id.size - 1u); };
  Signal& s = signals_[sig];
  s.width = width;
  const unsigned lsb = sig == kMode ? 1 : 0;
  if (width == 1) {
    s.id = next();
    Put("$var wire 1 " + text(s.id) + " " + name + " $end\n");
    return;
  }
  if (vectors_) {
    s.id = next();
    Put("$var wire " + std::to_string(width) + " " + text(s.id) + " " + name + " [" +
        std::to_string(lsb + width - 1) + ":" + std::to_string(lsb) + "] $end\n");
  }
  for (unsigned bit = 0; bit < width; ++bit) {
    s.bitIds[bit] = next();
    Put("$var wire 1 " + text(s.bitIds[bit]) + " " + name + std::to_string(lsb + bit) + " $end\n");
  }
}

void VcdTrace::Set(Sig sig, uint32_t value) {
  Signal& s = signals_[sig];
  const uint32_t old = s.value;
  if (old == value || s.width == 0) return;  // unchanged, or not declared
  s.value = value;
  if (!started_) return;  // $dumpvars writes it
  Dump(s, old ^ value);
  FlushIfFull();
}

// Writes the signal's value: a vector if there is one, then the single
// wires of the bits in `changed`.
void VcdTrace::Dump(const Signal& s, uint32_t changed) {
  if (s.width == 1) {
    PutChange(s.value != 0, s.id);
    return;
  }
  const uint32_t mask = (uint32_t{1} << s.width) - 1;
  const uint32_t value = s.value & mask;
  if (vectors_) PutVector(value, s.id);
  for (changed &= mask; changed != 0; changed &= changed - 1) {
    const int bit = std::countr_zero(changed);
    PutChange((value >> bit) & 1, s.bitIds[bit]);
  }
}

void VcdTrace::PutVector(uint32_t value, const Id& id) {
  // Leading zeros left out, as the format allows: a vector is filled up with
  // zeros. The digits are built 16 wide and copied from the first one that
  // counts; the copy is fixed in size and may run on into the slack.
  char digits[32] = {};
  std::memcpy(digits, kBinary[(value >> 8) & 0xFF].data(), 8);
  std::memcpy(digits + 8, kBinary[value & 0xFF].data(), 8);
  const int count = std::max(1, static_cast<int>(std::bit_width(value)));
  char* out = end_;
  *out++ = 'b';
  std::memcpy(out, digits + 16 - count, 16);
  out += count;
  *out++ = ' ';
  std::memcpy(out, id.text, sizeof id.text);
  end_ = out + id.size;
}

void VcdTrace::PutChange(bool high, const Id& id) {
  *end_ = high ? '1' : '0';
  std::memcpy(end_ + 1, id.text, sizeof id.text);
  end_ += 1 + id.size;
}

void VcdTrace::PutTime(uint64_t micros) {
  if (!CountTimeTo(micros)) {
    // Written afresh: the first time, and when the time gains a digit.
    char reversed[20];
    unsigned count = 0;
    uint64_t rest = micros;
    do {
      reversed[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    timeText_[0] = '#';
    for (unsigned i = 0; i < count; ++i) timeText_[1 + i] = reversed[count - 1 - i];
    timeText_[count + 1] = '\n';
    timeSize_ = count + 2;
  }
  timeValue_ = micros;
  std::memcpy(end_, timeText_, sizeof timeText_);
  end_ += timeSize_;
  FlushIfFull();
}

// Adds the step from the last time written to its text, digit by digit from
// the right; false when it cannot (nothing written yet, a step back, a digit
// more), and the text is then to be written afresh.
bool VcdTrace::CountTimeTo(uint64_t micros) {
  if (timeSize_ == 0 || micros < timeValue_) return false;
  const uint64_t step = micros - timeValue_;
  unsigned at = timeSize_ - 2;  // the last digit
  if (step < 10) {
    // Most steps are a microsecond or a few: one digit, and a carry now and then.
    const unsigned digit = static_cast<unsigned>(timeText_[at] - '0') + static_cast<unsigned>(step);
    if (digit < 10) {
      timeText_[at] = static_cast<char>('0' + digit);
      return true;
    }
    timeText_[at] = static_cast<char>('0' + digit - 10);
    for (--at; at != 0 && timeText_[at] == '9'; --at) timeText_[at] = '0';
    if (at == 0) return false;
    ++timeText_[at];
    return true;
  }
  for (uint64_t carry = step; carry != 0; --at) {
    if (at == 0) return false;
    unsigned digit = static_cast<unsigned>(timeText_[at] - '0' + carry % 10);
    carry /= 10;
    if (digit >= 10) {
      digit -= 10;
      ++carry;
    }
    timeText_[at] = static_cast<char>('0' + digit);
  }
  return true;
}

// Moves the dump to `micros`; never back, so every change lands in order.
void VcdTrace::At(uint64_t micros) {
  if (!started_) {
    now_ = micros;
    started_ = true;
    PutTime(micros);
    Put("$dumpvars\n");
    for (const Signal& s : signals_) {
      if (s.width == 0) continue;
      Dump(s, ~uint32_t{0});
      FlushIfFull();
    }
    Put("$end\n");
    return;
  }
  if (micros <= now_) return;
  EndRuleMark(micros);
  if (micros <= now_) return;
  now_ = micros;
  PutTime(micros);
}

// The marker falls one microsecond after it rose, or at `before` if that is sooner.
void VcdTrace::EndRuleMark(uint64_t before) {
  if (!ruleMarked_) return;
  ruleMarked_ = false;
  const uint64_t end = std::min(now_ + 1, before);
  if (end > now_) {
    now_ = end;
    PutTime(end);
  }
  Set(kRule, 0);
}

void VcdTrace::Record(bool isWrite, uint16_t port, uint8_t value, uint64_t micros) {
  const uint16_t base = PortBase;
  if (port == base && isWrite) {
    At(micros);
    const uint8_t old = lines_.portData;
    lines_.portData = value;
    if (!(old & ShiftChain::kD1Clock) && (value & ShiftChain::kD1Clock)) chain_.Clock(value);
    const bool latched = !(old & ShiftChain::kD7Latch) && (value & ShiftChain::kD7Latch);
    if (latched) chain_.LatchInto(lines_);
    Set(kPortData, value);
    // Of the data port, the board presents only what a latch brings and D2.
    if (latched || ((old ^ value) & ShiftChain::kD2OutputOff)) BoardChanged();
  } else if (port == base + 2 && isWrite) {
    At(micros);
    lines_.portControl = value;
    Set(kStrobe, !(value & kStrobeBit));
    Set(kAutofeed, !(value & kAutofeedBit));
    Set(kInit, (value & kInitBit) != 0);
    Set(kSelectIn, !(value & kSelectInBit));
    BoardChanged();
  } else if (port == base + 1 && !isWrite) {
    At(micros);
    Set(kBusy, !(value & 0x80));
  }
}

void VcdTrace::BoardChanged() {
  // Most writes only clock the shift chain: nothing the board presents moves.
  const uint64_t key = uint64_t{lines_.portControl} | uint64_t{lines_.data} << 8 |
                       uint64_t{lines_.addrLow} << 16 | uint64_t{lines_.addrHigh} << 24 |
                       uint64_t{lines_.control} << 32 |
                       uint64_t{lines_.BoardDrivesData()} << 40;
  if (started_ && key == boardKey_) return;
  boardKey_ = key;
  Set(kVccOn, lines_.VccOn());
  Set(kVcc6V5, !lines_.Vcc5V());
  Set(kVppOn, lines_.VppOn());
  Set(kVpp1275, lines_.Vpp1275());
  Set(kPulse, (lines_.portControl & (kStrobeBit | kSelectInBit)) != 0);
  Set(kMode, (lines_.control >> 1) & 0x3F);
  Set(kAddress, lines_.addrLow | lines_.addrHigh << 8);
  Set(kData, lines_.data);
  Set(kDrive, lines_.BoardDrivesData());
}

void VcdTrace::DataLinesRead(uint8_t lines, uint64_t micros) {
  At(micros);
  Set(kChipData, lines);
}

void VcdTrace::RuleBroken(const std::string& reason, uint64_t micros) {
  At(micros);
  Set(kRule, 1);
  ruleMarked_ = true;
  if (rules_.size() < Timeline::kMaxViolations)
    rules_.push_back(std::to_string(micros) + " µs: " + reason);
  else
    ++rulesDropped_;
}

void VcdTrace::Put(std::string_view text) {
  const size_t room = kFlushSize + kSlack - static_cast<size_t>(end_ - buffer_.get());
  if (text.size() > room) {
    Flush();
    if (text.size() > kFlushSize) {
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(end_, text.data(), text.size());
  end_ += text.size();
  FlushIfFull();
}

void VcdTrace::FlushIfFull() {
  if (static_cast<size_t>(end_ - buffer_.get()) >= kFlushSize) Flush();
}

// The text goes out in large pieces: a write per change would cost more
// than the run itself.
void VcdTrace::Flush() {
  WriteOut(buffer_.get(), static_cast<size_t>(end_ - buffer_.get()));
  end_ = buffer_.get();
}

void VcdTrace::WriteOut(const char* data, size_t size) {
  if (!out_ || size == 0) return;
  out_->Write(std::string_view(data, size));
  bytes_ += size;
}

void VcdTrace::Close() {
  if (!out_) return;
  RemovePortObserver(&Observe, this);
  if (board_ != nullptr) board_->Watch(nullptr);
  const uint64_t end = RunEnd();
  if (!started_) At(end);
  EndRuleMark(now_ + 1);
  // A last time stamp, with no change after it, lets a viewer show the end
  // of the run's last wait.
  if (end > now_) {
    now_ = end;
    PutTime(end);
  }
  for (const std::string& rule : rules_) {
    Put("$comment ");
    Put(rule);
    Put(" $end\n");
  }
  if (rulesDropped_ != 0) Put("$comment " + std::to_string(rulesDropped_) + " more rules broken $end\n");
  rules_.clear();
  Flush();
  const std::unique_ptr<OutputStream> out = std::move(out_);
  out->Close();
}

// The run's last port access, timer included, which is mostly the end of a
// wait: an access is stamped with the clock as it leaves it, so that is the
// simulated board's clock now. Elsewhere the clock now, right after the run.
// The timer's ports are not watched for it, as a wait polls them thousands
// of times.
uint64_t VcdTrace::RunEnd() const { return board_ != nullptr ? board_->NowMicros() : PortClockMicros(); }

VcdTrace::~VcdTrace() {
  try {
    Close();
  } catch (const RunTimeError&) {
    // Reported only to those who call Close.
  }
}

}  // namespace zantu::sim
