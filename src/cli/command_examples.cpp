/*
 * Adds usage examples to the help footers of a CLI11 command tree. A static map holds each
 * command's examples as lines separated by newlines. Its key is the space-joined path of
 * subcommand names below the root, empty for the root itself. AddExamples walks the tree depth
 * first from the root, looks up each command's path, and adds an indented "Examples:" block after
 * any footer the command already has; commands with no entry get nothing.
 */
#include "cli/command_examples.h"

#include <map>
#include <string>

namespace vemrak::cli {
namespace {

// By the words that name a command after "vemrak2".
const std::map<std::string, std::string>& Examples() {
  // Built once, on the first call. A key such as "image build" has to match the path
  // AddExamplesUnder forms: the parent's name, one space, then the subcommand's name.
  static const std::map<std::string, std::string> examples = {
      {"",
       "vemrak2 --simulate load /usr/share/doc/vemrak2/examples/*.swi\n"
       "vemrak2 devices"},
      {"devices", "vemrak2 devices\nvemrak2 devices --json"},
      {"info", "vemrak2 info\nvemrak2 info --device 1 --json"},
      {"doctor", "vemrak2 doctor"},
      {"contents", "vemrak2 contents\nvemrak2 contents --json > holds.json"},
      {"load",
       "vemrak2 load north.swi south.swi\n"
       "vemrak2 load --skip-same --report site12.json north.swi south.swi"},
      {"verify",
       "vemrak2 verify north.swi south.swi\n"
       "vemrak2 verify --report check.json north.swi south.swi"},
      {"dump", "vemrak2 dump -o instrument.img && vemrak2 image show instrument.img"},
      {"erase", "vemrak2 erase --device 0\nvemrak2 erase --device serial:1962042A"},
      {"reset", "vemrak2 reset"},
      {"screen", "vemrak2 screen -o display.bmp\nvemrak2 screen --device usb:1-2 -o display.bmp"},
      {"image",
       "vemrak2 image build -o survey.img north.swi south.swi\n"
       "vemrak2 image show survey.img"},
      {"image build",
       "vemrak2 image build -o survey.img north.swi south.swi\n"
       "vemrak2 image build --page-size 4096 -o big.img north.swi"},
      {"image show", "vemrak2 image show survey.img"},
      {"sequence",
       "vemrak2 sequence dipole-dipole --electrodes 24 --n 1-6 --spacing 5 -o north.swi\n"
       "vemrak2 sequence wenner --electrodes 48 --positions line.csv --reciprocals -o west.swi"},
      {"check",
       "vemrak2 check north.swi south.swi\n"
       "vemrak2 check --strict --max-k 5000 --json north.swi > findings.json"},
      {"convert",
       "vemrak2 convert scheme.shm -o north.swi\n"
       "vemrak2 convert north.swi -o north.ohm\n"
       "vemrak2 convert --positions line.csv seq1.csv seq2.csv -o programs/"},
      {"plot",
       "vemrak2 plot -o north.png north.swi\nvemrak2 plot -o north.svg north.swi\n"
       "vemrak2 plot --pseudosection -o north-levels.png north.swi"},
  };
  return examples;
}

void AddExamplesUnder(CLI::App& command, const std::string& path) {
  const auto found = Examples().find(path);
  if (found != Examples().end()) {
    std::string text = "Examples:";
    std::size_t start = 0;
    // Each piece that ends in a newline becomes its own line, indented by two spaces. The rest
    // after the last newline is added after the loop, and that rest is the whole entry when it has
    // no newline. So "a\nb" gives "Examples:\n  a\n  b".
    for (std::size_t end; (end = found->second.find('\n', start)) != std::string::npos;
         start = end + 1)
      text += "\n  " + found->second.substr(start, end - start);
    text += "\n  " + found->second.substr(start);
    const std::string footer = command.get_footer();
    // An existing footer is kept, and a blank line separates it from the examples.
    command.footer(footer.empty() ? text : footer + "\n\n" + text);
  }
  // The empty filter takes every subcommand, whether or not this command had an entry. A child
  // "build" of "image" gets the path "image build".
  for (CLI::App* sub : command.get_subcommands({}))
    AddExamplesUnder(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
}

}  // namespace

void AddExamples(CLI::App& app) {
  AddExamplesUnder(app, "");
}

}  // namespace vemrak::cli
