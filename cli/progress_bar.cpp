// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_bar.h"

namespace zantu::cli {

namespace {
constexpr int kBarWidth = 30;
constexpr uint32_t kBlock = 256;
}  // namespace

ProgressBar::ProgressBar(std::FILE* out, uint32_t size) : out_(out), size_(size) {}

void ProgressBar::Start(const std::string& name) {
  name_ = name;
  Draw(0, 0);
}

void ProgressBar::Finish(bool completed) {
  if (completed && size_ > 0) Draw(size_ - 1, 100);
  if (lineOpen_) std::fputc('\n', out_);
  lineOpen_ = false;
  std::fflush(out_);
}

void ProgressBar::UpdateAdresDisp(uint16_t address) {
  // The sequence reports the address it is about to work on, so the bytes
  // below it are done.
  unsigned percent = size_ == 0 ? 100 : static_cast<unsigned>(uint64_t{address} * 100 / size_);
  Draw(address, percent > 100 ? 100 : percent);
}

void ProgressBar::UpdateCmdDisp(const std::string& text) {
  if (text == name_) return;
  // The pass before the new one (programming before verifying) ran to its end.
  if (lineOpen_) Finish(true);
  name_ = text;
  Draw(0, 0);
}

void ProgressBar::Draw(uint32_t address, unsigned percent) {
  const uint32_t first = address / kBlock * kBlock;
  const int filled = static_cast<int>(percent) * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  std::fprintf(out_, "\r%-14s [%s] %04X-%04X %3u%%", name_.c_str(), bar.c_str(),
               static_cast<unsigned>(first), static_cast<unsigned>(first + kBlock - 1), percent);
  std::fflush(out_);
  lineOpen_ = true;
}

}  // namespace zantu::cli
