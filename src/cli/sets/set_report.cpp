/*
 * Writes a set's report as one indented JSON document. It holds the tool, its version, the
 * command, the time and the overall result, with an entry for each instrument and one for each
 * FTDI device left out. An instrument's entry is its run's own record where one was read;
 * otherwise it is a short record built from its result. ReportBeside derives the file name under
 * which each run writes its record next to the set's report.
 */
#include "cli/sets/set_report.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <span>

#include "cli/output/output_target.h"
#include "cli/output/run_record.h"

namespace vemrak::cli {
namespace {

QJsonObject RecordOf(const Ended& ended, const std::string& command) {
  // The run's own record is passed on whole, in place of the short one.
  if (ended.record) return *ended.record;
  QJsonObject device{{"index", ended.result.index}};
  // A serial number the loader did not tell is none: the table's "device N" is no serial.
  device["serial"] =
      ended.serialKnown ? QJsonValue(QString::fromStdString(ended.result.serial)) : QJsonValue();
  return {{"tool", "vemrak2"},
          {"command", QString::fromStdString(command)},
          {"result", QString::fromStdString(ended.result.result)},
          {"message", QString::fromStdString(ended.result.problem)},
          {"device", device}};
}

QJsonObject LeftOutRecord(const LeftOutDevice& device) {
  return {
      {"device", QJsonObject{{"index", device.index}, {"names", DeviceNamesJson(device.names)}}},
      {"result", "left out"},
      {"why", QString::fromStdString(device.why)},
      {"message", QString::fromStdString(device.sentence)}};
}

}  // namespace

bool WriteSetReport(const std::string& path, const std::string& command,
                    const std::vector<Ended>& ended, const std::vector<LeftOutDevice>& leftOut,
                    const std::string& result) {
  QJsonArray records;
  for (const Ended& one : ended)
    records.append(RecordOf(one, command));
  QJsonArray leftOutRecords;
  for (const LeftOutDevice& device : leftOut)
    leftOutRecords.append(LeftOutRecord(device));
  const QJsonObject document{{"tool", "vemrak2"},
                             {"toolVersion", VEMRAK_VERSION},
                             {"command", QString::fromStdString(command)},
                             {"time", IsoTime(QDateTime::currentDateTime())},
                             {"result", QString::fromStdString(result)},
                             {"instruments", records},
                             {"leftOut", leftOutRecords}};
  const std::string text = QJsonDocument(document).toJson().toStdString();
  // A report that cannot be written does not throw: the reason goes to standard error and false
  // goes back to the caller. Standard output is flushed first so the line follows what was already
  // printed.
  try {
    WriteOutput(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return true;
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << "The report " << path << " was not written: " << error.what() << "\n";
    return false;
  }
}

std::string ReportBeside(const std::string& report, const std::string& serial) {
  // No report, or a report on standard output, gives no file beside it.
  if (report.empty() || IsStandardOutput(report)) return {};
  std::string name = serial;
  // Serial "AB 12/3" becomes "AB-12-3", so it cannot add a folder or a space to the name.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  const std::filesystem::path path = report;
  std::filesystem::path beside = path.parent_path() / (path.stem().string() + "-" + name);
  // Report "out/set.json" gives "out/set-AB-12-3.json"; report "set", with no extension, gives
  // "set-AB-12-3.json".
  beside += path.extension().empty() ? std::filesystem::path(".json") : path.extension();
  return beside.string();
}

}  // namespace vemrak::cli
