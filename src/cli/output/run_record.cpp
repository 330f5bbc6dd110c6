/*
 * Builds a JSON record of a run with Qt and writes it through WriteOutput. The record holds the
 * tool and command, the result, the device, each input file's size, time and SHA-256, the image
 * and read-back hashes, the first difference, and the transfer rates. RunRecorded wraps a
 * command's body so that a record is written whether the body returns or throws. It first refuses
 * a report path that names an input. It also leaves a copy beside a set's report when one is
 * called for.
 */
#include "cli/output/run_record.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>

#include "cli/command.h"
#include "cli/device/instrument_child.h"
#include "cli/output/error_text.h"
#include "cli/output/output_target.h"
#include "core/image/row_records.h"
#include "platform/rtl/application.h"
#include "platform/termination.h"

namespace vemrak::cli {
namespace {

// Hex SHA-256 of bytes already in memory.
QString Sha256(std::span<const std::uint8_t> bytes) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               QCryptographicHash::Sha256)
          .toHex());
}

// Local time with its offset from UTC, as ISO 8601 writes it.
QJsonValue FileJson(const std::string& path) {
  // decodeName turns the local 8-bit path into a QString, so that a name outside ASCII still
  // opens.
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  QJsonObject json{{"path", name}};
  QFile file(name);
  // A file that cannot be opened keeps only its path in the record.
  if (!file.open(QIODevice::ReadOnly)) return json;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Hashes the file by reading it from the device to the end.
  hash.addData(&file);
  json["size"] = file.size();
  json["modified"] = IsoTime(QFileInfo(name).lastModified());
  json["sha256"] = QString::fromLatin1(hash.result().toHex());
  return json;
}

QJsonObject DifferenceJson(const ImageDifference& difference, const BytePlace& place) {
  QJsonObject json{{"offset", static_cast<qint64>(difference.firstOffset)},
                   {"place", QString::fromStdString(place.text)},
                   {"expected", difference.expected},
                   {"read", difference.actual},
                   {"differingBytes", static_cast<qint64>(difference.bytes)},
                   {"differingPages", static_cast<qint64>(difference.pages)}};
  // An electrode's byte also as the number the file writes for it.
  if (place.electrode) {
    // Each field is added only when the byte maps to an electrode number.
    if (const auto expected = ElectrodeOfByte(difference.expected))
      json["expectedElectrode"] = *expected;
    if (const auto read = ElectrodeOfByte(difference.actual)) json["readElectrode"] = *read;
  }
  return json;
}

void AddTimes(QJsonObject& json, const RunRecord& record) {
  if (record.writeSeconds) {
    json["writeSeconds"] = *record.writeSeconds;
    // Write rate is pages acknowledged times page size over seconds: 40 pages of 256 bytes in 2 s
    // gives 5120 bytes per second. A zero time is skipped, so there is no division by zero.
    if (*record.writeSeconds > 0 && record.pagesAcknowledged)
      json["writeBytesPerSecond"] =
          static_cast<double>(*record.pagesAcknowledged) * record.pageSize / *record.writeSeconds;
  }
  if (record.readSeconds) {
    json["readBackSeconds"] = *record.readSeconds;
    if (*record.readSeconds > 0)
      json["readBackBytesPerSecond"] =
          static_cast<double>(record.readBack.size()) / *record.readSeconds;
  }
}

}  // namespace

QString IsoTime(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  // Converted to a fixed offset equal to the local one, so the ISO text carries that offset.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

std::string RunRecordJson(const RunRecord& record) {
  QJsonObject json{{"tool", "vemrak2"},
                   {"toolVersion", VEMRAK_VERSION},
                   {"command", QString::fromStdString(record.command)},
                   {"time", IsoTime(QDateTime::currentDateTime())},
                   {"result", QString::fromStdString(record.result)}};
  if (record.onlyDatesDiffer) json["onlyDatesDiffer"] = true;
  if (!record.message.empty()) json["message"] = QString::fromStdString(record.message);
  if (record.loader)
    json["device"] =
        QJsonObject{{"index", record.loader->index},
                    {"serial", QString::fromStdString(record.loader->identity.serial)},
                    {"version", QString::fromStdString(record.loader->identity.version)}};
  QJsonArray files;
  for (const std::string& file : record.files)
    files.append(FileJson(file));
  json["files"] = files;
  if (!record.imageFile.empty()) json["imageFile"] = FileJson(record.imageFile);
  if (!record.image.empty()) {
    json["imageBytes"] = static_cast<qint64>(record.image.size());
    json["imageSha256"] = Sha256(record.image);
  }
  if (record.pageSize != 0) {
    json["pageSize"] = record.pageSize;
    // Whole pages only: 10240 bytes of 256-byte pages give 40.
    json["pageCount"] = static_cast<qint64>(record.image.size() / record.pageSize);
  }
  // Always present; 0 when nothing was read back.
  json["readBackBytes"] = static_cast<qint64>(record.readBack.size());
  if (!record.readBack.empty()) json["readBackSha256"] = Sha256(record.readBack);
  if (record.pagesAcknowledged) json["pagesAcknowledged"] = *record.pagesAcknowledged;
  // A recorded comparison that found no difference adds no firstDifference.
  if (record.difference && record.difference->differs)
    json["firstDifference"] = DifferenceJson(*record.difference, record.differencePlace);
  AddTimes(json, record);
  return QJsonDocument(json).toJson().toStdString();
}

QJsonObject DeviceNamesJson(const DeviceNames& names) {
  QJsonObject json;
  if (!names.loaderSerial.empty()) json["serial"] = QString::fromStdString(names.loaderSerial);
  if (!names.chip.empty()) json["ftdi"] = QString::fromStdString(names.chip);
  if (!names.usb.empty()) json["usb"] = QString::fromStdString(names.usb);
  return json;
}

void WriteRunRecord(const std::string& path, const RunRecord& record) {
  const std::string text = RunRecordJson(record);
  // Going through WriteOutput means "-" prints the record and a file is replaced all at once.
  WriteOutput(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// Writes the record; a report that cannot be written is one more line on standard error.
bool TryWriteRunRecord(const std::string& path, const RunRecord& record) {
  try {
    WriteRunRecord(path, record);
    return true;
  } catch (const std::exception& error) {
    // Standard output is flushed first so that this line on standard error follows what was
    // already printed.
    std::cout << std::flush;
    std::cerr << "The report " << path << " was not written: " << rtl::ErrorBoxText(error.what())
              << "\n";
    return false;
  }
}

// A run for one instrument of a set whose starting run has gone leaves its record beside where
// the set's report would have been.
void WriteBesideSet(const RunRecord& record) {
  // An empty name from ReportBesideSet means there is no copy to write.
  if (const std::string beside = ReportBesideSet(); !beside.empty())
    TryWriteRunRecord(beside, record);
}

}  // namespace

int RunRecorded(const std::string& path, RunRecord& record, const std::function<int()>& body) {
  // With no report path, the body runs bare and its exceptions pass through to the caller.
  if (path.empty()) return body();
  std::vector<std::string> inputs = record.files;
  if (!record.imageFile.empty()) inputs.push_back(record.imageFile);
  // Checked before the body runs, so the report can never replace an input file or the image file.
  RefuseOutputOverInput(path, inputs);
  int status = kExitFailure;
  try {
    status = body();
  } catch (const std::exception& error) {
    // The command's own failure comes first; the record follows it.
    PrintFailure(error, record.command);
    if (TerminationRequested()) {
      record.result = "interrupted";
      record.message = InterruptedText(record.command, TerminationSignal());
    } else {
      // A result the body already set is kept. Otherwise the run "differs" when a comparison was
      // recorded, and "failed" when none was.
      if (record.result.empty()) record.result = record.difference ? "differs" : "failed";
      record.message = error.what();
    }
    TryWriteRunRecord(path, record);
    WriteBesideSet(record);
    // A throwing body always ends with kExitFailure, written report or not.
    return kExitFailure;
  }
  const bool written = TryWriteRunRecord(path, record);
  WriteBesideSet(record);
  // The body's status stands only when its record was written.
  return written ? status : kExitFailure;
}

}  // namespace vemrak::cli
