// SPDX-License-Identifier: GPL-2.0-or-later
// Order, for the chip's sake: the sequences that keep Vpp off run first, in
// table order, and a chip of one family meets the others' mode codes only
// with Vpp off and no program pulse, which no chip acts on. The sequence
// that raises Vpp for every mode (the AT89S53 class's) runs last and only to
// confirm a chip whose bytes, read without Vpp, already point to one of its
// devices. A device is named only by the bytes its own sequence read: the
// same byte values read in another family's mode mean nothing.
#include "devices/detect.h"

#include <algorithm>
#include <variant>

#include "devices/dispatchers.h"
#include "devices/rows.h"
#include "devices/steps.h"
#include "hw/stop.h"
#include "model/hex_number.h"
#include "model/program_buffer.h"
#include "model/result.h"

namespace zantu {

namespace {

// How many identification bytes each family's signature sequence reads
// into the first entries of SignatureBytes.
uint8_t IdentificationBytes(const Flash40Row&) { return 3; }
uint8_t IdentificationBytes(const At89s53Row&) { return 2; }
uint8_t IdentificationBytes(const Pin20Row&) { return 2; }
uint8_t IdentificationBytes(const EpromRow&) { return 2; }

uint8_t IdentificationBytes(const SlotRow& row) {
  return std::visit([](const auto* r) { return IdentificationBytes(*r); }, row);
}

bool RaisesVpp(const SlotRow& row) { return std::holds_alternative<const At89s53Row*>(row); }

// Two slots whose signature sequences make the same port accesses. Only the
// 40-pin flash rows change theirs: the second group reads 0x000..0x200 in
// one address form, the first group 0x30..0x32 in the row's own.
bool SameSignatureSequence(const SlotRow& a, const SlotRow& b) {
  if (a.index() != b.index()) return false;
  if (!std::holds_alternative<const Flash40Row*>(a)) return true;
  const Flash40Row& x = *std::get<const Flash40Row*>(a);
  const Flash40Row& y = *std::get<const Flash40Row*>(b);
  if (x.signatureWithLockBits != y.signatureWithLockBits) return false;
  return x.signatureWithLockBits || x.addressForm == y.addressForm;
}

// One entry per distinct signature sequence, in table order of its first device.
std::vector<SignatureRead> SignatureSequences() {
  std::vector<SignatureRead> reads;
  for (int type = 0; type < kDeviceCount; ++type) {
    const DeviceRow& device = DeviceTable[type];
    const SlotRow& row = SlotTable[device.slot];
    auto same = std::find_if(reads.begin(), reads.end(), [&](const SignatureRead& read) {
      return SameSignatureSequence(SlotTable[read.slot], row);
    });
    if (same != reads.end()) {
      same->devices.push_back(type);
      continue;
    }
    SignatureRead read;
    read.devices = {type};
    read.slot = device.slot;
    read.socket = device.socket;
    read.raisesVpp = RaisesVpp(row);
    read.count = IdentificationBytes(row);
    reads.push_back(read);
  }
  return reads;
}

bool Matches(const DeviceRow& device, std::span<const uint8_t> read) {
  const DeviceSignature& known = device.signature;
  return known.count > 0 && known.count <= read.size() &&
         std::equal(known.bytes.begin(), known.bytes.begin() + known.count, read.begin());
}

std::span<const uint8_t> BytesOf(const SignatureRead& read) { return {read.bytes.data(), read.count}; }

void Run(SignatureRead& read, const DetectHooks& hooks) {
  if (StopRequested())
    throw OperationStopped(0, "Interrupted between two signature reads: the board was reset, supplies off; "
                              "the chip is unchanged.");
  if (hooks.before) hooks.before(read);
  DoSignatureOfSlot(read.slot);
  for (size_t i = 0; i < read.count; ++i) read.bytes[i] = static_cast<uint8_t>(SignatureBytes[i]);
  read.ran = true;
  if (hooks.after) hooks.after(read);
}

// The devices of `read`'s own sequence that its bytes name.
void NameFrom(const SignatureRead& read, std::vector<int>& named) {
  for (int type : read.devices)
    if (Matches(DeviceTable[type], BytesOf(read))) named.push_back(type);
}

std::string DeviceList(const std::vector<int>& devices) {
  std::string names;
  for (int type : devices) {
    if (!names.empty()) names += '/';
    names += DeviceTable[type].name;
  }
  return names;
}

}  // namespace

bool SignatureRead::Answered() const {
  const std::span<const uint8_t> read = BytesOf(*this);
  const bool allFF = std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0xFF; });
  const bool all00 = std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0x00; });
  return !allFF && !all00;
}

std::string SignatureRead::BytesText() const {
  std::string text;
  for (uint8_t byte : BytesOf(*this)) {
    if (!text.empty()) text += ' ';
    AppendHexByte(text, byte);
  }
  return text;
}

std::string SignatureRead::Name() const {
  return DeviceList(devices) + " signature read (" + SocketName(socket) + (raisesVpp ? ", Vpp on)" : ")");
}

std::vector<int> DevicesAnswering(std::span<const uint8_t> read, std::span<const DeviceRow> table) {
  std::vector<int> devices;
  for (size_t type = 0; type < table.size(); ++type)
    if (Matches(table[type], read)) devices.push_back(static_cast<int>(type));
  return devices;
}

DetectHooks DetectRunHooks;
Detection LastDetection;

void DoDetect() {
  LastDetection = {};
  LastDetection = DetectChip(DetectRunHooks);
}

Detection DetectChip(const DetectHooks& hooks) {
  const std::string report = ResultMessage;
  Detection detection;
  detection.reads = SignatureSequences();
  std::stable_partition(detection.reads.begin(), detection.reads.end(),
                        [](const SignatureRead& read) { return !read.raisesVpp; });

  std::vector<int> pointedTo;  // devices the bytes read without Vpp point to
  try {
    for (SignatureRead& read : detection.reads) {
      if (read.raisesVpp) {
        const bool confirms = std::any_of(read.devices.begin(), read.devices.end(), [&](int type) {
          return std::find(pointedTo.begin(), pointedTo.end(), type) != pointedTo.end();
        });
        if (!confirms) continue;
      }
      Run(read, hooks);
      NameFrom(read, detection.named);
      if (!read.raisesVpp)
        for (int type : DevicesAnswering(BytesOf(read))) pointedTo.push_back(type);
    }
  } catch (...) {
    ResultMessage = report;
    throw;
  }
  ResultMessage = report;

  std::sort(detection.named.begin(), detection.named.end());
  detection.named.erase(std::unique(detection.named.begin(), detection.named.end()), detection.named.end());
  const bool answered = std::any_of(detection.reads.begin(), detection.reads.end(),
                                    [](const SignatureRead& read) { return read.ran && read.Answered(); });
  detection.verdict = !detection.named.empty() ? DetectVerdict::Named
                      : answered               ? DetectVerdict::Unknown
                                               : DetectVerdict::NoChip;
  return detection;
}

std::string DetectionReport(const Detection& detection) {
  std::string text;
  switch (detection.verdict) {
    case DetectVerdict::Named:
      for (int type : detection.named) {
        const DeviceRow& device = DeviceTable[type];
        // The bytes as its own sequence read them, as many as the table knows.
        for (const SignatureRead& read : detection.reads) {
          if (!read.ran || std::find(read.devices.begin(), read.devices.end(), type) == read.devices.end())
            continue;
          SignatureRead known = read;
          known.count = device.signature.count;
          text += std::string(device.name) + " (" + known.BytesText() + ") in the " + SocketName(device.socket) +
                  " socket\n";
          break;
        }
      }
      break;
    case DetectVerdict::Unknown:
      for (const SignatureRead& read : detection.reads)
        if (read.ran && read.Answered())
          text += std::string("unknown chip in the ") + SocketName(read.socket) + " socket: it answers " +
                  read.BytesText() + " to the " + DeviceList(read.devices) +
                  " signature read, and the device table has no device with these bytes\n";
      break;
    case DetectVerdict::NoChip:
      text = "no chip answers in the socket (every signature read gives all FF or all 00)\n";
      break;
  }
  return text;
}

std::string SignatureReadLine(const SignatureRead& read) {
  if (!read.ran) return read.Name() + ": not run, no chip answered as one of them without Vpp";
  return read.Name() + ": " + read.BytesText();
}

int DeviceAnsweringInstead() {
  const uint8_t count = IdentificationBytes(SlotTable[SelectedSlot()]);
  std::array<uint8_t, 3> bytes{};
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(SignatureBytes[i]);
  const std::vector<int> answering = DevicesAnswering({bytes.data(), count});
  if (answering.empty() || std::find(answering.begin(), answering.end(), DeviceType) != answering.end())
    return -1;
  return answering.front();
}

}  // namespace zantu
