// A record of one load or verify as a JSON document: what was asked, of which instrument, with
// which files, and what came of it, for the survey's archive and for scripts.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/device/device_selector.h"
#include "cli/device/loader_search.h"
#include "core/image/image_place_text.h"
#include "core/programming/image_compare.h"

namespace vemrak::cli {

struct RunRecord {
  std::string command;  // "load" or "verify"
  std::optional<FoundLoader> loader;
  std::vector<std::string> files;  // program files, in image order
  std::string imageFile;           // a prebuilt image, instead of the files
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> readBack;  // the pages that came back in full
  std::uint16_t pageSize = 0;
  std::optional<std::uint16_t> pagesAcknowledged;  // a load's write
  std::string result;            // "verified", "same" (nothing written), "differs" or "failed"
  std::string message;           // what the tool said about a failure
  bool onlyDatesDiffer = false;  // the programs are held, saved from files of other dates
  std::optional<ImageDifference> difference;
  BytePlace differencePlace;  // where the first difference lies, in the files' terms
  std::optional<double> writeSeconds;
  std::optional<double> readSeconds;
};

// ISO 8601 with the offset from UTC, as the records give every time.
QString IsoTime(const QDateTime& time);

// A device's names for --device as JSON: "serial", "ftdi" and "usb", where each is known.
QJsonObject DeviceNamesJson(const DeviceNames& names);

// The record as an indented JSON document.
std::string RunRecordJson(const RunRecord& record);

// Writes the record to `path` all at once; throws rtl::EFCreateError or rtl::EWriteError.
void WriteRunRecord(const std::string& path, const RunRecord& record);

// Runs `body`, which fills `record`, and writes the record to `path` (when not empty) whatever
// came of it. A report over one of the record's inputs is refused before `body` runs. With a
// report, a failure is printed here, its message goes into the record, and the status is 1; a
// report that cannot be written adds a line after the command's own and makes the status 1.
int RunRecorded(const std::string& path, RunRecord& record, const std::function<int()>& body);

}  // namespace vemrak::cli
