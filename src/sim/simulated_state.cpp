#include "sim/simulated_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>
#include <stdexcept>

namespace vemrak::sim {
namespace {

QString Name(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string StartAfresh(const std::string& path) {
  return "delete " + path +
         " to start with an erased instrument, or give --simulate-state a new file";
}

}  // namespace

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

void LoadState(const std::string& path, SimulatedLoader& loader) {
  QFile file(Name(path));
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read the simulated instrument's memory from " + path + ": " +
                             file.errorString().toStdString());
  const QByteArray bytes = file.read(static_cast<qint64>(kMemoryBytes) + 1);
  if (static_cast<std::size_t>(bytes.size()) != kMemoryBytes)
    throw std::runtime_error(path + " holds " + std::to_string(bytes.size()) +
                             " bytes, not a simulated instrument's memory of " +
                             std::to_string(kMemoryBytes) + ": " + StartAfresh(path));
  std::copy(bytes.begin(), bytes.end(), loader.Memory().begin());
}

void SaveState(const std::string& path, const SimulatedLoader& loader) {
  const QString name = Name(path);
  QSaveFile file(name);
  const auto& memory = loader.Memory();
  const bool saved =
      QDir().mkpath(QFileInfo(name).absolutePath()) && file.open(QIODevice::WriteOnly) &&
      file.write(reinterpret_cast<const char*>(memory.data()),
                 static_cast<qint64>(memory.size())) == static_cast<qint64>(memory.size()) &&
      file.commit();
  if (!saved)
    throw std::runtime_error("Cannot save the simulated instrument's memory in " + path + ": " +
                             file.errorString().toStdString());
}

}  // namespace vemrak::sim
