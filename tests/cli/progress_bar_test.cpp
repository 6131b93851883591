// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zantu::cli {
namespace {

// The lines a terminal would end up showing, split at '\n'; within a line,
// the last redraw after a '\r'.
std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    // A carriage return restarts the line, as a terminal's redraw does, so only the last redraw
    // survives; "A\rB\n" gives {"B"}.
    if (c == '\r') {
      current.clear();
    } else if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // A final line without '\n' is kept, so a bar left unfinished still shows.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string Capture(void (*scene)(ProgressBar&)) {
  char* data = nullptr;
  size_t size = 0;
  // open_memstream collects everything written to the FILE in memory.
  std::FILE* out = open_memstream(&data, &size);
  {
    // The pass covers 0x0800 bytes.
    ProgressBar bar(out, 0x0800);
    scene(bar);
  }
  // fclose sets data and size to the final text.
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

TEST(ProgressBar, ShowsOperationBlockAndPercentage) {
  std::string text = Capture([](ProgressBar& bar) {
    bar.Start("Programming");
    // 0x0400 of 0x0800 is 50%, shown with its 256-byte block 0400-04FF.
    bar.UpdateAdresDisp(0);
    bar.UpdateAdresDisp(0x0400);
  });
  std::vector<std::string> lines = ShownLines(text);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Programming", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("0400-04FF"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" 50%"), std::string::npos) << lines[0];
}

TEST(ProgressBar, APassThatEndsIsCompleteAndAFailedOneIsNot) {
  // Programming runs to its end; the verify pass stops at 0x0700.
  std::string text = Capture([](ProgressBar& bar) {
    bar.Start("Programming");
    // The last block of Programming is 0700-07FF, and the expected line shows it complete at 100%
    // once the next operation starts.
    bar.UpdateAdresDisp(0x0700);
    // A new operation starts a new shown line.
    bar.UpdateCmdDisp("Verifying");
    bar.UpdateAdresDisp(0);
    bar.UpdateAdresDisp(0x0700);
    // A failed Finish leaves the pass at 0x0700 / 0x0800 = 87.5%, shown as 87, and still ends the
    // line.
    bar.Finish(false);
  });
  std::vector<std::string> lines = ShownLines(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_EQ(lines[0].rfind("Programming", 0), 0u);
  EXPECT_NE(lines[0].find("0700-07FF 100%"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("Verifying", 0), 0u);
  EXPECT_NE(lines[1].find("0700-07FF  87%"), std::string::npos) << lines[1];
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace zantu::cli
