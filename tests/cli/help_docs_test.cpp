// SPDX-License-Identifier: GPL-2.0-or-later
// The options are written down in four places besides the option table: the
// help text built from it, the README's copy of that help, the manual page
// and the bash completion. A new or renamed option must reach all of them.
#include <stdio.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace zantu {
namespace {

const std::string kSourceRoot = ZANTU_TEST_DATA "/../..";

std::string ReadSource(const std::string& path) {
  std::ifstream in(kSourceRoot + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string HelpOutput() {
  FILE* pipe = ::popen(ZANTU_CLI " --help", "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0);
  return text;
}

// Every match of `pattern`'s first group (and second, where it has one) in `text`.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    for (size_t group = 1; group < it->size(); ++group)
      if ((*it)[group].matched) found.insert((*it)[group].str());
  return found;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t begin = text.find(from);
  if (begin == std::string::npos) return {};
  const size_t end = text.find(to, begin + from.size());
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// "-d", "--device", ... as the help's option column names them.
std::set<std::string> HelpOptions(const std::string& help) {
  return Matches(Between(help, "\nOptions:\n", "\nLong options"),
                 std::regex(R"(\n  (?:(-[A-Za-z]), |    )(--[a-z][a-z-]*))"));
}

TEST(HelpAndDocs, TheReadmeShowsTheHelpAsItIs) {
  const std::string help = HelpOutput();
  ASSERT_NE(help.find("Usage: zantu-cli"), std::string::npos);
  // The README indents it by four spaces, as a block of output.
  const std::string readme = ReadSource("README.md");
  const size_t start = readme.find("\n    Usage: zantu-cli");
  ASSERT_NE(start, std::string::npos) << "README.md has no help block";
  std::istringstream lines(readme.substr(start + 1));
  std::string block, pendingBlank, line;
  while (std::getline(lines, line) && (line.empty() || line.starts_with("    "))) {
    if (line.empty()) {
      pendingBlank += '\n';
      continue;
    }
    block += pendingBlank + line.substr(4) + '\n';
    pendingBlank.clear();
  }
  EXPECT_EQ(block, help);
}

TEST(HelpAndDocs, TheManualPageAndTheCompletionNameEveryOption) {
  const std::set<std::string> help = HelpOptions(HelpOutput());
  ASSERT_GE(help.size(), 20u);
  EXPECT_TRUE(help.contains("--sim-realtime"));
  EXPECT_TRUE(help.contains("-F"));

  // The tag line after each .TP of OPTIONS, with roff's "\-" as "-".
  const std::string options = Between(ReadSource("man/zantu-cli.1"), "\n.SH OPTIONS\n", "\n.SH ");
  ASSERT_FALSE(options.empty());
  std::string tags;
  for (const std::string& tag : Matches(options, std::regex(R"(\n\.TP\n([^\n]*))")))
    tags += std::regex_replace(tag, std::regex(R"(\\-)"), "-") + '\n';
  EXPECT_EQ(Matches(tags, std::regex(R"((?:^|[\s"])(-[A-Za-z])\b|(--[a-z][a-z-]*))")), help) << tags;

  const std::string completion = ReadSource("completion/zantu-cli.bash");
  std::smatch list;
  ASSERT_TRUE(std::regex_search(completion, list, std::regex(R"(local options='([^']*)')")));
  EXPECT_EQ(Matches(list[1].str(), std::regex(R"((\S+))")), help);
}

}  // namespace
}  // namespace zantu
