// Serves one SimulatedLoader over TCP on 127.0.0.1, for an emulated USB-serial chip (QEMU's
// usb-serial with a socket chardev) or a test. Connections are served one at a time, in the
// order they come; each new one finds the loader's communication freshly started, as after
// plugging the device in, with its memory as the last connection left it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/simulated_loader.h"

namespace vemrak::sim {

class LoaderServer {
 public:
  enum class Outcome { kStopped, kIdle };

  explicit LoaderServer(SimulatedLoader& loader);
  ~LoaderServer();
  LoaderServer(const LoaderServer&) = delete;
  LoaderServer& operator=(const LoaderServer&) = delete;

  // Binds 127.0.0.1:`port`, 0 letting the system pick one, and returns the port bound. Throws
  // std::system_error when the port cannot be had.
  std::uint16_t Listen(std::uint16_t port);
  // Runs until RequestStop() or until nothing has come or gone for `idleTimeout`.
  Outcome Serve(std::chrono::milliseconds idleTimeout);
  // Safe to call from a signal handler or another thread.
  void RequestStop();
  // Every request the loader receives from now on goes to `log` as one line, flushed at once.
  void SetCommandLog(std::ostream* log) { log_ = log; }

 private:
  void Accept();
  void CloseClient();
  bool ReceiveFromClient();
  bool SendToClient();
  bool HasOutput() const;
  void WriteNewCommands();

  SimulatedLoader& loader_;
  int listenFd_ = -1;
  int clientFd_ = -1;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::vector<std::uint8_t> output_;
  std::size_t outputSent_ = 0;
  std::ostream* log_ = nullptr;
  std::size_t commandsLogged_ = 0;
};

}  // namespace vemrak::sim
