// The manual pages and the bash completion must offer what the programs' --help offers: the same
// commands, and for each the same options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak {
namespace {

using Names = std::set<std::string>;

std::string Source(const std::string& path) {
  return testing::ReadWholeFile(std::string(VEMRAK_SOURCE_DIR) + "/" + path);
}

std::string Help(const std::string& program, std::vector<std::string> words) {
  const testing::TempFolder logs;
  words.insert(words.begin(), program);
  words.push_back("--help");
  return testing::RunChild(words, logs).out;
}

// The options a help text lists ("  -o,--output TEXT ..."), --help and -h aside.
Names HelpOptions(const std::string& help) {
  Names names;
  const std::regex option(R"(^  (-\w)?,?(--[\w-]+)?)");
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, option)) continue;
    for (std::size_t i = 1; i < match.size(); ++i)
      if (match[i].matched) names.insert(match[i].str());
  }
  names.erase("-h");
  names.erase("--help");
  return names;
}

// The commands under "Subcommands:" in a help text.
std::vector<std::string> HelpCommands(const std::string& help) {
  std::vector<std::string> commands;
  const std::size_t start = help.find("Subcommands:\n");
  if (start == std::string::npos) return commands;
  std::istringstream lines(help.substr(start));
  const std::regex command(R"(^  ([a-z]+) )");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, command)) commands.push_back(match[1]);
  }
  return commands;
}

// Every command of vemrak2 that takes no further command, as the words that name it.
std::vector<std::vector<std::string>> LeafCommands(std::vector<std::string> path = {}) {
  std::vector<std::vector<std::string>> leaves;
  for (const std::string& command : HelpCommands(Help(VEMRAK2_BINARY, path))) {
    std::vector<std::string> deeper = path;
    deeper.push_back(command);
    const std::vector<std::vector<std::string>> below = LeafCommands(deeper);
    if (below.empty())
      leaves.push_back(deeper);
    else
      leaves.insert(leaves.end(), below.begin(), below.end());
  }
  return leaves;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

// A manual page's options by section: ".SS" headings, or ".SH" ones where it has none. An option
// counts where a ".TP" paragraph names it ("\-\-device", "\-o").
std::map<std::string, Names> ManualOptions(const std::string& page) {
  std::map<std::string, Names> sections;
  std::istringstream lines(page);
  std::string section;
  bool tagLine = false;
  const std::regex command(R"(^\.SS "(vemrak2(?: [a-z]+)*))");
  const std::regex heading(R"(^\.S[SH] "?([A-Z][A-Z ]*[A-Z]))");
  const std::regex option(R"(\\-(\\-(?:\w|\\-)+|\w\b))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, command) || std::regex_search(line, match, heading)) {
      section = match[1];
      sections[section];
      continue;
    }
    if (line == ".TP") {
      tagLine = true;
      continue;
    }
    if (!tagLine) continue;
    tagLine = false;
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      std::string name = "-" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-");
      sections[section].insert(name);
    }
  }
  for (auto& [name, options] : sections) {
    options.erase("-h");
    options.erase("--help");
  }
  return sections;
}

TEST(ManualTest, Vemrak2PageDocumentsEveryCommandWithItsOptions) {
  const std::map<std::string, Names> manual = ManualOptions(Source("packaging/man/vemrak2.1"));
  EXPECT_EQ(manual.at("GLOBAL OPTIONS"), HelpOptions(Help(VEMRAK2_BINARY, {})));
  const std::vector<std::vector<std::string>> commands = LeafCommands();
  ASSERT_FALSE(commands.empty());
  for (const std::vector<std::string>& command : commands) {
    const std::string name = "vemrak2 " + Joined(command);
    Names expected = HelpOptions(Help(VEMRAK2_BINARY, command));
    // The global options are listed once, in their own section.
    for (const std::string& global : manual.at("GLOBAL OPTIONS"))
      expected.erase(global);
    const auto section = manual.find(name);
    ASSERT_NE(section, manual.end()) << name << " has no section in the manual";
    EXPECT_EQ(section->second, expected) << name;
  }
}

// Each command's help ends with examples of that command.
TEST(ManualTest, EveryCommandsHelpEndsWithItsExamples) {
  for (const std::vector<std::string>& command : LeafCommands()) {
    const std::string help = Help(VEMRAK2_BINARY, command);
    const std::size_t examples = help.rfind("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos) << Joined(command);
    EXPECT_NE(help.find("  vemrak2 " + Joined(command), examples), std::string::npos)
        << Joined(command) << ":\n"
        << help.substr(examples);
  }
}

struct ProgramPage {
  const char* program;
  const char* page;
};

class OtherPagesTest : public ::testing::TestWithParam<ProgramPage> {};

TEST_P(OtherPagesTest, ListTheOptionsOfTheirHelp) {
  const std::map<std::string, Names> manual = ManualOptions(Source(GetParam().page));
  const auto options = manual.find("OPTIONS");
  const Names documented = options == manual.end() ? Names{} : options->second;
  EXPECT_EQ(documented, HelpOptions(Help(GetParam().program, {})));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OtherPagesTest,
    ::testing::Values(ProgramPage{VEMRAK2_LOADER_DEMO, "packaging/man/vemrak2-loader-demo.1"},
                      ProgramPage{VEMRAK2_SIM_SERVER, "packaging/man/vemrak2-sim-server.1"}),
    [](const auto& info) {
      return std::string(info.param.program).ends_with("server") ? std::string("SimServer")
                                                                 : std::string("Demo");
    });

TEST(CompletionTest, OffersEveryCommandAndItsOptions) {
  const std::string script = Source("packaging/vemrak2.bash-completion");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(script, match, std::regex(R"re(local commands="([^"]*)")re")));
  std::istringstream words(match[1].str());
  Names offered{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  const std::vector<std::string> top = HelpCommands(Help(VEMRAK2_BINARY, {}));
  EXPECT_EQ(offered, Names(top.begin(), top.end()));

  ASSERT_TRUE(std::regex_search(script, match, std::regex(R"re(local global="([^"]*)")re")));
  std::istringstream globals(match[1].str());
  Names global{std::istream_iterator<std::string>(globals), std::istream_iterator<std::string>()};
  global.erase("--help");
  EXPECT_EQ(global, HelpOptions(Help(VEMRAK2_BINARY, {})));

  for (const std::vector<std::string>& command : LeafCommands()) {
    const std::string name = Joined(command);
    const std::regex line("\\n\\s*(?:[^\\n]*\\| *)?\"?" + name +
                          "\"?(?: *\\|[^\\n]*)?\\) echo \"([^\"]*)\"");
    ASSERT_TRUE(std::regex_search(script, match, line)) << name << " has no options line";
    std::istringstream listed(match[1].str());
    Names options{std::istream_iterator<std::string>(listed), std::istream_iterator<std::string>()};
    Names expected = HelpOptions(Help(VEMRAK2_BINARY, command));
    for (const std::string& option : global)
      expected.erase(option);
    EXPECT_EQ(options, expected) << name;
  }
}

// Every page formats without a warning from man, in the C locale's UTF-8 and in another UTF-8
// locale (the Russian message box text included).
TEST(ManualPages, FormatWithoutWarnings) {
  const testing::TempFolder logs;
  for (const std::string page : {"vemrak2.1", "vemrak2-swi.5", "vemrak2-loader.1",
                                 "vemrak2-loader-demo.1", "vemrak2-sim-server.1"}) {
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=de_DE.UTF-8"}) {
      const testing::ChildOutcome outcome = testing::RunChild(
          {"/usr/bin/env", locale, "MANPAGER=cat", "MANWIDTH=80", "man", "--warnings", "-l",
           std::string(VEMRAK_SOURCE_DIR) + "/packaging/man/" + page},
          logs);
      EXPECT_EQ(outcome.status, 0) << page << " " << locale;
      EXPECT_EQ(outcome.err, "") << page << " " << locale;
      EXPECT_NE(outcome.out, "") << page << " " << locale;
    }
  }
}

}  // namespace
}  // namespace vemrak
