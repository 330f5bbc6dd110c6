// Bytes as a CSV of A B M N rows: the reader rejects them at a line, or its rows convert into a
// program file that check accepts and that reads back the same.
#include <cstddef>
#include <cstdint>

#include "core/exchange/csv_rows.h"
#include "exchange_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemrak::fuzz::CheckAcceptedConverts(std::span(data, size), "IN.CSV", [](const std::string& path) {
    return vemrak::exchange::SurveyProgram{{}, vemrak::exchange::ReadCsvRows(path)};
  });
  return 0;
}
