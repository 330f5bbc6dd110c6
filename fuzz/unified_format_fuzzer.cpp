// Bytes as a file of the unified data format (.ohm, .shm): the reader rejects them at a line, or
// the program it reads converts into a program file that check accepts and that reads back the
// same.
#include <cstddef>
#include <cstdint>

#include "core/exchange/unified_format.h"
#include "exchange_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemrak::fuzz::CheckAcceptedConverts(std::span(data, size), "IN.OHM", [](const std::string& path) {
    return vemrak::exchange::ReadUnifiedFormat(path);
  });
  // Between files of the format nothing is lost: what is written reads back as it was, every
  // data column and every digit of the positions included.
  vemrak::fuzz::CheckUnifiedRoundTrip(std::span(data, size));
  return 0;
}
