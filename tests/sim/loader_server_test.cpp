/*
 * Tests the server that offers a simulated loader over TCP. A blocking client sends the loader's
 * request bytes and reads its replies, while Serve runs on its own thread until RequestStop or
 * until the idle time passes. Each connection finds a freshly started loader that keeps its
 * memory, and every command becomes one line in the command log. The last fixture runs the server
 * executable as a child process: it reads the port the child prints, stops it with SIGTERM, and
 * checks the memory and log files it wrote.
 */
#include "sim/loader_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/temp_folder.h"

namespace vemrak::sim {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using Bytes = std::vector<std::uint8_t>;

// Long enough for a loaded machine; the tests end the servers themselves well before.
constexpr std::chrono::milliseconds kGenerousIdle{30s};
// Receives give up after this long, so a server that never answers fails the test instead of
// hanging it.
constexpr std::chrono::seconds kReceiveTimeout{10s};

Bytes Keyed(std::uint8_t code, const Bytes& key) {
  // The vector starts filled with the code, then every byte after the first is overwritten by the
  // key.
  Bytes bytes(1 + key.size(), code);
  std::copy(key.begin(), key.end(), bytes.begin() + 1);
  return bytes;
}

Bytes PageRequest(std::uint8_t code, const Bytes& key, std::uint16_t count) {
  Bytes bytes = Keyed(code, key);
  // Two zero bytes give the start page, then the count follows as its low byte and a zero high
  // byte, which covers the counts up to 255 used here.
  bytes.insert(bytes.end(), {0, 0, static_cast<std::uint8_t>(count), 0});
  return bytes;
}

// A plain blocking TCP client, as an emulated USB chip would be.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval timeout{static_cast<time_t>(kReceiveTimeout.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves connected_ false, and tests assert on it before sending.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }

  bool Connected() const { return connected_; }

  void Send(const Bytes& bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test process.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  Bytes Receive(std::size_t count) {
    Bytes bytes(count);
    std::size_t got = 0;
    // TCP may deliver the reply in pieces, so recv repeats until count bytes are in. A timeout or
    // a closed connection ends the loop early and returns a shorter vector, which the callers'
    // comparisons catch.
    while (got < count) {
      const ssize_t n = ::recv(fd_, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

  Bytes Exchange(const Bytes& request, std::size_t replyBytes) {
    Send(request);
    return Receive(replyBytes);
  }

 private:
  int fd_;
  bool connected_ = false;
};

Bytes Greeting() {
  return Bytes(kGreeting.begin(), kGreeting.end());
}
Bytes Opening() {
  return {0xAA, 0xAF, 0x11, 0xDD, 0x00};
}

class LoaderServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, which Listen returns.
    port_ = server_.Listen(0);
    server_.SetCommandLog(&log_);
    // outcome_ is written on the server thread and read only after join.
    thread_ = std::thread([this] { outcome_ = server_.Serve(kGenerousIdle); });
  }

  void StopServer() {
    // Makes a second call, from TearDown after a test's own StopServer, do nothing.
    if (!thread_.joinable()) return;
    server_.RequestStop();
    thread_.join();
  }

  void TearDown() override { StopServer(); }

  // Declared before server_, which is built on it, so the loader is built first and destroyed
  // last.
  SimulatedLoader loader_{3};
  LoaderServer server_{loader_};
  std::ostringstream log_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  LoaderServer::Outcome outcome_ = LoaderServer::Outcome::kIdle;
};

TEST_F(LoaderServerTest, ServesALoadOverTheByteStream) {
  loader_.SetPageSize(16);
  Bytes image(48);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i + 1);
  {
    Client client(port_);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Exchange(Greeting(), 5),
              Bytes(kGreetingAnswer.begin(), kGreetingAnswer.end()));
    // The reply to the opening is the 4-byte session key that every later request carries.
    const Bytes key = client.Exchange(Opening(), 4);
    ASSERT_EQ(key.size(), 4u);
    // The write request gets no reply of its own; each 16-byte page after it is answered with one
    // acceptance byte.
    client.Send(PageRequest(kWritePagesCode, key, 3));
    for (std::size_t page = 0; page < 3; ++page) {
      EXPECT_EQ(
          client.Exchange(Bytes(image.begin() + page * 16, image.begin() + page * 16 + 16), 1),
          Bytes{kPageAccepted});
    }
    EXPECT_EQ(client.Exchange(PageRequest(kReadPagesCode, key, 3), 48), image);
    client.Send(Keyed(kResetCommCode, key));
    // A greeting after the reset tells when the reset has been taken in.
    EXPECT_EQ(client.Exchange(Greeting(), 5).size(), 5u);
  }
  StopServer();
  EXPECT_EQ(outcome_, LoaderServer::Outcome::kStopped);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), loader_.Memory().begin()));
  EXPECT_FALSE(loader_.InSession());
  std::vector<std::string> lines;
  std::istringstream text(log_.str());
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  EXPECT_THAT(lines, ElementsAre("greeting", StartsWith("open-session mode=0 key="),
                                 StartsWith("write-pages key="), StartsWith("read-pages key="),
                                 StartsWith("reset-comm key="), "greeting"));
}

TEST_F(LoaderServerTest, LongPageReadArrivesWhole) {
  loader_.SetPageSize(4096);
  Client client(port_);
  const Bytes key = client.Exchange(Opening(), 4);
  // 128 pages of 4096 bytes span the whole memory, which arrives over many recv calls; a fresh
  // loader's memory reads as 0xFF.
  const Bytes all = client.Exchange(PageRequest(kReadPagesCode, key, 128), kMemoryBytes);
  EXPECT_EQ(all, Bytes(kMemoryBytes, 0xFF));
}

TEST_F(LoaderServerTest, NextConnectionFindsTheLoaderFreshlyStartedWithItsMemory) {
  loader_.Memory()[0] = 0x42;
  Bytes key;
  {
    Client first(port_);
    key = first.Exchange(Opening(), 4);
  }
  Client second(port_);
  // The old key belongs to the closed connection's session, so the loader does not answer it, and
  // the greeting's 5-byte answer is the next thing read.
  second.Send(Keyed(kGetVersionCode, key));
  EXPECT_EQ(second.Exchange(Greeting(), 5), Bytes(kGreetingAnswer.begin(), kGreetingAnswer.end()));
  StopServer();
  EXPECT_EQ(loader_.Memory()[0], 0x42);
  ASSERT_GE(loader_.Log().size(), 2u);
  EXPECT_EQ(loader_.Log().back().code, kGreetingCode);
  // The entry before the last greeting is the refused get-version.
  EXPECT_FALSE(loader_.Log()[loader_.Log().size() - 2].accepted);
}

TEST(LoaderServerIdleTest, ReturnsWhenNothingHappensForTheIdleTime) {
  SimulatedLoader loader(1);
  LoaderServer server(loader);
  server.Listen(0);
  // No client ever connects, so Serve gives up after 10 ms with nothing to do.
  EXPECT_EQ(server.Serve(10ms), LoaderServer::Outcome::kIdle);
}

// The executable, end to end: port printed, commands logged, memory written on SIGTERM.
class ServerProcessTest : public ::testing::Test {
 protected:
  // Starts the server and returns the port it prints.
  std::uint16_t Start(std::vector<std::string> arguments) {
    int out[2];
    // Every failure to learn a port returns 0, which the test asserts against.
    if (::pipe(out) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output goes to the pipe's write end and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The executable's path also becomes argv[0]; argv points into arguments, which stay alive
    // through the spawn.
    arguments.insert(arguments.begin(), VEMRAK_SIM_SERVER);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, VEMRAK_SIM_SERVER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (spawned == 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    // The port is the number after the last colon of the first line.
    const auto colon = line.rfind(':');
    if (colon == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
  }

  int Terminate() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Reset so TearDown does not signal and wait a second time.
    pid_ = -1;
    return status;
  }

  // A test that ends early (no port read, an assertion failed) still stops its server, which
  // would otherwise run on until its idle time and then write into the removed folder.
  void TearDown() override {
    if (pid_ > 0) Terminate();
  }

  testing::TempFolder folder_;
  // Declared after folder_, so the folder exists when its root is read.
  const std::filesystem::path dir_ = folder_.Root();
  pid_t pid_ = -1;
};

TEST_F(ServerProcessTest, WritesItsMemoryAndCommandLogOnSigterm) {
  const std::string memoryPath = (dir_ / "memory.bin").string();
  const std::string logPath = (dir_ / "commands.log").string();
  const std::uint16_t port =
      Start({"--port", "0", "--page-size", "8", "--seed", "5", "--memory-out", memoryPath, "--log",
             logPath, "--idle-timeout", "60"});
  ASSERT_NE(port, 0);
  {
    Client client(port);
    ASSERT_TRUE(client.Connected());
    const Bytes key = client.Exchange(Opening(), 4);
    // The page size comes back as two bytes, low byte first.
    EXPECT_EQ(client.Exchange(Keyed(kGetPageSizeCode, key), 2), Bytes({8, 0}));
    client.Send(PageRequest(kWritePagesCode, key, 1));
    EXPECT_EQ(client.Exchange({1, 2, 3, 4, 5, 6, 7, 8}, 1), Bytes{kPageAccepted});
  }
  const int status = Terminate();
  // A normal exit with status 0 shows the server handled SIGTERM itself rather than being killed
  // by it.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream memoryFile(memoryPath, std::ios::binary);
  const Bytes memory((std::istreambuf_iterator<char>(memoryFile)), {});
  ASSERT_EQ(memory.size(), kMemoryBytes);
  // The eight written bytes, then untouched memory still at 0xFF.
  EXPECT_THAT(Bytes(memory.begin(), memory.begin() + 9), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 0xFF));
  std::ifstream logFile(logPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(logFile, line);)
    lines.push_back(line);
  // No greeting was sent, so the log starts with the session opening.
  EXPECT_THAT(lines, ElementsAre(StartsWith("open-session mode=0"), StartsWith("get-page-size"),
                                 StartsWith("write-pages")));
}

}  // namespace
}  // namespace vemrak::sim
