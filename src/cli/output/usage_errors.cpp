#include "cli/output/usage_errors.h"

#include <vector>

namespace vemrak::cli {
namespace {

// The last command the line selected, from the top: "vemrak2", "vemrak2 image build".
const CLI::App* DeepestCommand(const CLI::App* app, std::string& path) {
  path = app->get_name();
  for (std::vector<CLI::App*> chosen = app->get_subcommands(); !chosen.empty();
       chosen = chosen.front()->get_subcommands()) {
    app = chosen.front();
    path += " " + app->get_name();
  }
  return app;
}

}  // namespace

std::string UsageErrorText(const CLI::App* app, const CLI::Error& error) {
  std::string path;
  const CLI::App* command = DeepestCommand(app, path);
  std::string message = error.what();
  // A word the parser could not place may have moved up to the top command.
  const std::vector<std::string> left = app->remaining(true);
  const bool expectsCommand = !command->get_subcommands({}).empty();
  if (expectsCommand && !left.empty() && !left.front().starts_with("-"))
    message = "unknown command '" + left.front() + "'";
  else if (expectsCommand && error.get_name() == "RequiredError" && left.empty())
    message = "a command is needed";
  return app->get_name() + ": " + message + "\nRun '" + path + " --help' for the " +
         (expectsCommand ? "commands" : "options") + ".\n";
}

}  // namespace vemrak::cli
