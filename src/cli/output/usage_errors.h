// How the tool answers a command line it cannot take: one line in plain words, then one line
// that says where to read more.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace vemrak::cli {

// For CLI::App::failure_message: "vemrak2: unknown command 'bogus'" or the parser's sentence
// without its class name, then "Run 'vemrak2 load --help' for the options." for the command the
// line got as far as.
std::string UsageErrorText(const CLI::App* app, const CLI::Error& error);

}  // namespace vemrak::cli
