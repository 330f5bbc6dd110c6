/*
 * Serves one TCP client at a time from a single-threaded poll loop. Client bytes go straight into
 * the loader. Its reply is pulled into output_ in chunks of up to 64 KiB and sent as the socket
 * accepts it, with outputSent_ marking progress. A self-pipe lets RequestStop wake poll, and each
 * event on the client or listening socket restarts the idle clock.
 */
#include "sim/loader_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "sim/command_text.h"

namespace vemrak::sim {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr int kBacklog = 4;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

LoaderServer::LoaderServer(SimulatedLoader& loader) : loader_(loader) {
  int fds[2];
  // Non-blocking, so RequestStop never blocks, even in a signal handler.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) ThrowErrno("pipe2");
  stopRead_ = fds[0];
  stopWrite_ = fds[1];
  // Requests logged before the server existed are never written.
  commandsLogged_ = loader_.Log().size();
}

LoaderServer::~LoaderServer() {
  CloseFd(clientFd_);
  CloseFd(listenFd_);
  CloseFd(stopRead_);
  CloseFd(stopWrite_);
}

std::uint16_t LoaderServer::Listen(std::uint16_t port) {
  CloseFd(listenFd_);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) ThrowErrno("socket");
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ThrowErrno("bind");
  }
  if (::listen(listenFd_, kBacklog) != 0) ThrowErrno("listen");
  socklen_t length = sizeof address;
  // Reads back the port actually bound, which is what the caller needs when port was 0.
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ThrowErrno("getsockname");
  }
  return ntohs(address.sin_port);
}

void LoaderServer::RequestStop() {
  const char wake = 1;
  // A full pipe already holds a stop request, so a failed write loses nothing.
  [[maybe_unused]] const auto written = ::write(stopWrite_, &wake, 1);
}

LoaderServer::Outcome LoaderServer::Serve(std::chrono::milliseconds idleTimeout) {
  using Steady = std::chrono::steady_clock;
  auto lastActivity = Steady::now();
  for (;;) {
    const auto left = idleTimeout - (Steady::now() - lastActivity);
    if (left <= Steady::duration::zero()) return Outcome::kIdle;
    std::array<pollfd, 2> fds{};
    fds[0] = {stopRead_, POLLIN, 0};
    if (clientFd_ >= 0) {
      // POLLOUT only while output waits; otherwise poll would return at once on every writable
      // idle socket.
      fds[1] = {clientFd_, static_cast<short>(POLLIN | (HasOutput() ? POLLOUT : 0)), 0};
    } else {
      // While a client is served, the listening socket is not polled, so later connections wait in
      // the backlog.
      fds[1] = {listenFd_, POLLIN, 0};
    }
    // Rounded up so a sub-millisecond remainder does not become a zero timeout and spin.
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(waitMs));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("poll");
    }
    // The stop byte is never drained, so a stop request also ends any later Serve at once.
    if (fds[0].revents != 0) return Outcome::kStopped;
    if (fds[1].revents == 0) continue;
    lastActivity = Steady::now();
    if (clientFd_ < 0) {
      Accept();
      continue;
    }
    bool open = true;
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) open = ReceiveFromClient();
    if (open && HasOutput()) open = SendToClient();
    if (!open) CloseClient();
  }
}

void LoaderServer::Accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  clientFd_ = fd;
  loader_.PowerCycle();
  output_.clear();
  outputSent_ = 0;
}

void LoaderServer::CloseClient() {
  CloseFd(clientFd_);
  output_.clear();
  outputSent_ = 0;
}

bool LoaderServer::ReceiveFromClient() {
  std::array<std::uint8_t, kChunk> buffer;
  const ssize_t count = ::recv(clientFd_, buffer.data(), buffer.size(), 0);
  if (count == 0) return false;
  // A would-block or interrupted read keeps the client; any other error closes it.
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  loader_.Receive(std::span(buffer.data(), static_cast<std::size_t>(count)));
  WriteNewCommands();
  return true;
}

bool LoaderServer::HasOutput() const {
  return outputSent_ < output_.size() || loader_.PendingReply() > 0;
}

bool LoaderServer::SendToClient() {
  // Refills only once the previous chunk is fully sent: first sized to kChunk, then shrunk to what
  // TakeReply delivered.
  if (outputSent_ == output_.size()) {
    output_.resize(kChunk);
    output_.resize(loader_.TakeReply(output_));
    outputSent_ = 0;
  }
  // MSG_NOSIGNAL turns a vanished peer into an error that closes the client, not a SIGPIPE.
  const ssize_t count = ::send(clientFd_, output_.data() + outputSent_,
                               output_.size() - outputSent_, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  outputSent_ += static_cast<std::size_t>(count);
  return true;
}

void LoaderServer::WriteNewCommands() {
  const auto& commands = loader_.Log();
  // Counting goes on with no log set, so a log set later receives only new requests.
  if (commandsLogged_ > commands.size()) commandsLogged_ = 0;  // someone cleared the log
  for (; commandsLogged_ < commands.size(); ++commandsLogged_) {
    if (log_ != nullptr) *log_ << FormatCommand(commands[commandsLogged_]) << '\n';
  }
  if (log_ != nullptr) log_->flush();
}

}  // namespace vemrak::sim
