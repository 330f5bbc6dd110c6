// Bytes as a CSV of A B M N rows: the reader rejects them at a line, or its rows convert into a
// program file that check accepts and that reads back the same. The same bytes as a positions
// table: rejected at a line, or one position per electrode numbered from 1.
#include <cstddef>
#include <cstdint>

#include "core/exchange/csv_rows.h"
#include "core/exchange/positions_file.h"
#include "exchange_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemrak::fuzz::CheckAcceptedConverts(std::span(data, size), "IN.CSV", [](const std::string& path) {
    vemrak::exchange::SurveyProgram program;
    program.rows = vemrak::exchange::ReadCsvRows(path).rows;
    return program;
  });
  vemrak::fuzz::CheckAcceptedConverts(
      std::span(data, size), "POS.CSV", [](const std::string& path) {
        const vemrak::exchange::PositionsTable table = vemrak::exchange::ReadPositionsTable(path);
        if (table.lines.size() != table.electrodes.size())
          vemrak::fuzz::Fail("a position without its line");
        vemrak::exchange::SurveyProgram program;
        program.electrodes = table.electrodes;
        return program;
      });
  return 0;
}
