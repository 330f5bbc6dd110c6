/*
 * Keeps the simulated instrument's memory in a file and guards that file with a lock.
 * DefaultStatePath and InstrumentStatePath choose the file; StateLock is meant to be held while
 * LoadState fills a loader's memory from it and SaveState writes the memory back. Failures surface
 * as std::runtime_error messages that name the path and the option to change.
 */
#include "sim/simulated_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cstdlib>
#include <stdexcept>

#include "platform/output_file.h"

namespace vemrak::sim {
namespace {

// Turns a path given as bytes into a QString with Qt's file-name decoding.
QString Name(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string StartAfresh(const std::string& path) {
  return "delete " + path +
         " to start with an erased instrument, or give --simulate-state a new file";
}

}  // namespace

// "/a/sim.bin" with 2 gives "/a/sim-2.bin". A dot at the start of the name, as in "/a/.bin", or a
// dot before the last slash, as in "/x.d/sim", counts as no extension, giving "/a/.bin-2" and
// "/x.d/sim-2".
std::string InstrumentStatePath(const std::string& path, std::size_t instrument) {
  if (instrument == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool extension =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  const std::size_t at = extension ? dot : path.size();
  return path.substr(0, at) + "-" + std::to_string(instrument) + path.substr(at);
}

// XDG_STATE_HOME is used only when it is an absolute path; otherwise a non-empty HOME is used.
std::string DefaultStatePath() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    base = state;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    base = std::string(home) + "/.local/state";
  else
    return {};
  return base + "/vemrak2/simulated-instrument.bin";
}

struct StateLock::Held {
  explicit Held(const QString& name) : lock(name) {}
  QLockFile lock;
};

// The lock file's folder is made first so that the lock can be created. tryLock(0) does not wait:
// it either takes the lock or fails at once.
StateLock::StateLock(const std::string& path) {
  const QString name = Name(path + ".lock");
  QDir().mkpath(QFileInfo(name).absolutePath());
  held_ = std::make_unique<Held>(name);
  // A program that ended without removing its lock file is no holder: Qt sees its pid gone.
  held_->lock.setStaleLockTime(0);
  if (held_->lock.tryLock(0)) return;
  qint64 pid = 0;
  QString host;
  QString program;
  // The holder is named only when the lock is held elsewhere and its info can be read; any other
  // failure gives the generic message below.
  if (held_->lock.error() == QLockFile::LockFailedError &&
      held_->lock.getLockInfo(&pid, &host, &program))
    throw std::runtime_error("The simulated instrument " + path + " is in use by " +
                             program.toStdString() + " (pid " + std::to_string(pid) +
                             "): close it first, or give --simulate-state another file");
  throw std::runtime_error("Cannot lock the simulated instrument " + path + " (its lock file " +
                           path + ".lock cannot be made): give --simulate-state another file");
}

StateLock::~StateLock() = default;

// A missing file returns without touching the loader's memory.
void LoadState(const std::string& path, SimulatedLoader& loader) {
  QFile file(Name(path));
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read the simulated instrument's memory from " + path + ": " +
                             file.errorString().toStdString());
  // Reading one byte more than a memory lets an oversized file fail the size check.
  const QByteArray bytes = file.read(static_cast<qint64>(kMemoryBytes) + 1);
  if (static_cast<std::size_t>(bytes.size()) != kMemoryBytes)
    throw std::runtime_error(path + " holds " + std::to_string(bytes.size()) +
                             " bytes, not a simulated instrument's memory of " +
                             std::to_string(kMemoryBytes) + ": " + StartAfresh(path));
  std::copy(bytes.begin(), bytes.end(), loader.Memory().begin());
}

// The folder is made first; a write error is rethrown with the path added.
void SaveState(const std::string& path, const SimulatedLoader& loader) {
  const QString name = Name(path);
  const auto& memory = loader.Memory();
  if (!QDir().mkpath(QFileInfo(name).absolutePath()))
    throw std::runtime_error("Cannot save the simulated instrument's memory in " + path +
                             ": its folder cannot be made");
  // Written as every output is, so that a link planted at its name leads nowhere.
  const platform::OutputFile file(QFile::encodeName(name).toStdString());
  try {
    file.Write(memory);
  } catch (const std::exception& error) {
    throw std::runtime_error("Cannot save the simulated instrument's memory in " + path + ": " +
                             error.what());
  }
}

}  // namespace vemrak::sim
