// vemrak2-sim-server: the simulated instrument as a process of its own, for an emulated
// USB-serial chip or an end-to-end test. Exits on SIGTERM or SIGINT, or when idle too long.
#include <CLI/CLI.hpp>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "sim/loader_server.h"
#include "sim/simulated_loader.h"

namespace {

using namespace std::chrono_literals;

// Five minutes, used when --idle-timeout is not given.
constexpr std::chrono::seconds kDefaultIdleTimeout{300s};

// Points at the server from just before the handlers are installed until Serve returns; the
// handler does nothing outside that span.
vemrak::sim::LoaderServer* g_server = nullptr;

// RequestStop is a single write to a pipe, which a signal handler may do.
void OnStopSignal(int) {
  if (g_server != nullptr) g_server->RequestStop();
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: Serve retries poll after EINTR and then finds the stop byte.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

struct Options {
  std::uint16_t port = 0;
  std::uint16_t pageSize = vemrak::sim::kDefaultPageSize;
  std::optional<std::uint32_t> seed;
  std::string memoryOut;
  std::string logPath;
  std::uint32_t idleSeconds = static_cast<std::uint32_t>(kDefaultIdleTimeout.count());
  std::uint32_t serial = 0x1962042A;
};

void AddOptions(CLI::App& app, Options& options) {
  app.add_option("--port", options.port, "TCP port on 127.0.0.1; 0 picks a free one")->required();
  app.add_option("--page-size", options.pageSize, "the loader's page size in bytes")
      ->capture_default_str();
  app.add_option("--seed", options.seed, "seed of the session keys, for repeatable runs");
  app.add_option("--memory-out", options.memoryOut,
                 "file that receives the loader's 512 KiB of memory on exit");
  app.add_option("--log", options.logPath, "file that receives one line per request received");
  // The transform prefixes "0x" unless it is already present, so CLI11 parses "1962042A" as
  // hexadecimal.
  app.add_option("--serial", options.serial,
                 "the serial number the loader reports, as 8 hexadecimal digits (default 1962042A)")
      ->transform([](std::string text) {
        // Read as hexadecimal, as the serial number is shown.
        return text.rfind("0x", 0) == 0 ? text : "0x" + text;
      });
  // PositiveNumber rejects 0, which would make Serve return kIdle before its first poll.
  app.add_option("--idle-timeout", options.idleSeconds,
                 "seconds without traffic after which the server exits")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
}

bool WriteMemory(const std::string& path, const std::vector<std::uint8_t>& memory) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(memory.data()),
            static_cast<std::streamsize>(memory.size()));
  // True when opening and writing left the stream good.
  return static_cast<bool>(out);
}

int Run(const Options& options) {
  // With --seed the loader is built from that seed, for repeatable session keys.
  auto loader = options.seed ? std::make_unique<vemrak::sim::SimulatedLoader>(*options.seed)
                             : std::make_unique<vemrak::sim::SimulatedLoader>();
  loader->SetPageSize(options.pageSize);
  // High byte first: 0x1962042A becomes 19 62 04 2A, the order in which its digits are typed.
  const std::array<std::uint8_t, 4> serial{static_cast<std::uint8_t>(options.serial >> 24),
                                           static_cast<std::uint8_t>(options.serial >> 16),
                                           static_cast<std::uint8_t>(options.serial >> 8),
                                           static_cast<std::uint8_t>(options.serial)};
  loader->SetSerial(serial);
  vemrak::sim::LoaderServer server(*loader);
  std::ofstream log;
  // The log is opened before binding, so a bad path exits with 1 without ever listening.
  if (!options.logPath.empty()) {
    log.open(options.logPath, std::ios::trunc);
    if (!log) {
      std::cerr << "cannot write the log " << options.logPath << '\n';
      return 1;
    }
    server.SetCommandLog(&log);
  }
  const std::uint16_t port = server.Listen(options.port);
  // Handlers first: whoever reads the port may send SIGTERM at once.
  g_server = &server;
  InstallStopHandlers();
  // std::endl flushes, so a process reading stdout learns the port at once.
  std::cout << "vemrak2-sim-server listening on 127.0.0.1:" << port << std::endl;
  const auto outcome = server.Serve(std::chrono::seconds(options.idleSeconds));
  // Cleared before server goes out of scope, so a later signal finds no server to stop.
  g_server = nullptr;
  if (outcome == vemrak::sim::LoaderServer::Outcome::kIdle) std::cerr << "idle, exiting\n";
  // Memory is written however serving ended, whether by stop or idle.
  if (!options.memoryOut.empty() && !WriteMemory(options.memoryOut, loader->Memory())) {
    std::cerr << "cannot write the memory to " << options.memoryOut << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated Vemrak2 instrument: its resident loader served over TCP on 127.0.0.1."};
  Options options;
  AddOptions(app, options);
  // CLI11_PARSE returns from main on a parse error or after --help.
  CLI11_PARSE(app, argc, argv);
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}
