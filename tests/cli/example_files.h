// The project's example program files, as the command-line tests hand them to the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/memory_image.h"
#include "platform/rtl/memory_stream.h"
#include "sim/simulated_loader.h"

namespace vemrak::testing {

inline std::string Example(const char* name) {
  return std::string(VEMRAK_EXAMPLES_DIR) + "/" + name;
}

// All four, in the order the tests load them.
inline const std::vector<std::string>& ExampleFiles() {
  static const std::vector<std::string> files = {
      Example("bench_test.swi"), Example("Lake shore 2021.swi"), Example("profile_north.swi"),
      Example("south_line.swi")};
  return files;
}

// The image that a load of `files` writes with the simulated loader's page size.
inline std::vector<std::uint8_t> ImageOf(const std::vector<std::string>& files) {
  rtl::TMemoryStream stream;
  BuildMemoryImage([] { return sim::kDefaultPageSize; }, stream, files);
  return {stream.Bytes().begin(), stream.Bytes().end()};
}

inline std::vector<std::uint8_t> ExampleImage() {
  return ImageOf(ExampleFiles());
}

}  // namespace vemrak::testing
