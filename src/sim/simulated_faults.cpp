/*
 * Turns --simulate-fault texts into SimulatedFaults and attaches simulated loaders carrying them
 * to a SimBackend. One table of fault kinds gives each its name, argument label, largest value,
 * help text and an apply function; the lookup, the command-line validator, the help text and the
 * error list all read that table. A "K:" prefix aims a fault at instrument K only. ParseFaults
 * gathers the faults for one instrument, and AttachSimulatedDevices calls it once for bus-wide
 * faults and once per instrument.
 */
#include "sim/simulated_faults.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace vemrak::sim {
namespace {

// Read as "not this byte": every bit of a corrupted byte comes back flipped.
constexpr std::uint8_t kCorruptionMask = 0xFF;
// The second greeting byte answered wrong, so that the reply differs from the first byte that
// tells a loader's answer from an echo.
constexpr GreetingFault kWrongGreeting{1, 0x00};

// largest is the inclusive upper bound for the number; apply stores that number in the fault set.
struct FaultKind {
  std::string_view name;
  std::string_view argument;  // empty for a fault without a number
  std::uint64_t largest;
  std::string_view help;
  void (*apply)(SimulatedFaults&, std::uint64_t);
};

// Passed to apply for faults without a number, and their largest.
constexpr std::uint64_t kNoNumber = 0;

// Table order sets the order of the help text and of the names in error messages.
constexpr std::array kFaultKinds{
    FaultKind{"no-device", "", kNoNumber, "no FTDI device is attached",
              [](SimulatedFaults& f, std::uint64_t) { f.noDevice = true; }},
    FaultKind{"foreign-device", "", kNoNumber,
              "a silent FTDI device that is no loader sits at index 0, the loader at index 1",
              [](SimulatedFaults& f, std::uint64_t) { f.foreignDevice = true; }},
    FaultKind{"silent", "", kNoNumber, "the loader answers nothing",
              [](SimulatedFaults& f, std::uint64_t) { f.loader.silent = true; }},
    FaultKind{"silent-after", "N", std::numeric_limits<std::uint32_t>::max(),
              "the loader hangs once it has received N requests",
              [](SimulatedFaults& f, std::uint64_t n) { f.loader.silentAfterRequests = n; }},
    FaultKind{"silent-after-bytes", "N", std::numeric_limits<std::uint32_t>::max(),
              "the loader hangs once N bytes have crossed the line, both ways counted: in the "
              "middle of a transfer",
              [](SimulatedFaults& f, std::uint64_t n) { f.loader.silentAfterBytes = n; }},
    FaultKind{"wrong-greeting", "", kNoNumber, "the loader answers the greeting wrongly",
              [](SimulatedFaults& f, std::uint64_t) { f.loader.wrongGreeting = kWrongGreeting; }},
    FaultKind{"refuse-page", "N", std::numeric_limits<std::uint16_t>::max(),
              "the loader refuses page N (counted from 0) of every write",
              [](SimulatedFaults& f, std::uint64_t n) { f.loader.refusePage = n; }},
    FaultKind{"corrupt-read", "OFFSET", kMemoryBytes - 1,
              "the memory byte at OFFSET reads back with every bit flipped",
              [](SimulatedFaults& f, std::uint64_t n) {
                // The offset runs from 0 to kMemoryBytes - 1, checked against largest before apply
                // runs.
                f.loader.corruptRead = ReadCorruption{n, kCorruptionMask};
              }},
    FaultKind{"reply-cut", "N", std::numeric_limits<std::uint32_t>::max(),
              "every reply of the loader is cut to its first N bytes",
              [](SimulatedFaults& f, std::uint64_t n) { f.loader.replyCut = n; }},
    FaultKind{
        "page-size", "N", std::numeric_limits<std::uint16_t>::max(),
        "the loader's page size is N bytes instead of 256",
        [](SimulatedFaults& f, std::uint64_t n) { f.pageSize = static_cast<std::uint16_t>(n); }},
    FaultKind{"interrupt-after", "N", std::numeric_limits<std::uint32_t>::max(),
              "Ctrl+C is pressed when the loader has served N requests",
              [](SimulatedFaults& f, std::uint64_t n) { f.loader.interruptAfterRequests = n; }},
    FaultKind{"page-size-drift", "N", std::numeric_limits<std::uint16_t>::max(),
              "each page-size request after the first answers N bytes less than the one before, "
              "and the loader moves pages of the size it answered last",
              [](SimulatedFaults& f, std::uint64_t n) {
                // The cast cannot cut the value, as largest is the uint16 maximum.
                f.loader.pageSizeDrift = static_cast<std::uint16_t>(n);
              }},
};

// A decimal number, or a hexadecimal one after "0x".
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  // The "0x" prefix counts only when digits follow: "0x" alone parses as decimal, stops at the 'x'
  // and fails; "0x1F" gives 31.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing text, a sign or overflow past 64 bits all yield nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "silent-after=N" for a fault with a number, plain "silent" without one.
std::string Usage(const FaultKind& kind) {
  std::string usage(kind.name);
  if (!kind.argument.empty()) usage += "=" + std::string(kind.argument);
  return usage;
}

std::string FaultNames() {
  std::string names;
  for (const FaultKind& kind : kFaultKinds)
    names += (names.empty() ? "" : ", ") + Usage(kind);
  return names;
}

}  // namespace

// "3:silent" gives instrument 3 and "silent"; "x:silent" or ":silent" keep the whole text as the
// fault, which then fails the name lookup.
FaultTarget SplitInstrument(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::nullopt, text};
  std::size_t instrument = 0;
  const std::string_view number = text.substr(0, colon);
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), instrument);
  if (number.empty() || error != std::errc() || end != number.data() + number.size())
    return {std::nullopt, text};
  return {instrument, text.substr(colon + 1)};
}

// Returns an empty string on success, otherwise the problem. The name is everything before the
// first '='; applying the same kind twice keeps the later value.
std::string AddSimulatedFault(std::string_view text, SimulatedFaults& faults) {
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  for (const FaultKind& kind : kFaultKinds) {
    if (kind.name != name) continue;
    if (kind.argument.empty()) {
      if (equals != std::string_view::npos) return Usage(kind) + " takes no value";
      kind.apply(faults, kNoNumber);
      return {};
    }
    const std::optional<std::uint64_t> number =
        equals == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(equals + 1));
    // A missing '=', a bad number or one above largest all give the same message, for example
    // "refuse-page=70000".
    if (!number || *number > kind.largest)
      return Usage(kind) + " needs a number from 0 to " + std::to_string(kind.largest);
    kind.apply(faults, *number);
    return {};
  }
  return "unknown fault '" + std::string(text) + "'; the faults are: " + FaultNames();
}

// One fault per line, each indented by two spaces.
std::string SimulatedFaultList() {
  std::string list;
  for (const FaultKind& kind : kFaultKinds)
    list += (list.empty() ? "  " : "\n  ") + Usage(kind) + ": " + std::string(kind.help);
  return list;
}

// Each comma-separated piece is tried on a scratch fault set, so a bad fault is rejected while the
// command line is parsed.
CLI::Option* AddSimulatedFaultOption(CLI::App& app, std::vector<std::string>& faults) {
  const CLI::Validator fault(
      [](std::string& text) {
        const FaultTarget target = SplitInstrument(text);
        SimulatedFaults scratch;
        if (std::string problem = AddSimulatedFault(target.fault, scratch); !problem.empty())
          return problem;
        // Device-level faults concern the whole bus, so a "K:" prefix on them is refused.
        if (target.instrument && (scratch.noDevice || scratch.foreignDevice))
          return std::string(target.fault) + " concerns every instrument: give it without \"" +
                 std::to_string(*target.instrument) + ":\"";
        return std::string();
      },
      "");
  return app
      .add_option("--simulate-fault", faults,
                  "Make the simulated instrument misbehave; repeat the option or separate faults "
                  "by commas. K:FAULT applies to instrument K only (counted from 0), FAULT to "
                  "all. FAULT is one of:\n" +
                      SimulatedFaultList())
      ->check(fault)
      ->type_name("[K:]FAULT")
      ->delimiter(',')
      ->allow_extra_args(false);
}

// An instrument number out of range throws even when it is not the instrument asked for: with 2
// instruments, "2:silent" names "0 to 1".
SimulatedFaults ParseFaults(const std::vector<std::string>& texts, std::size_t instrument,
                            std::size_t instruments) {
  SimulatedFaults faults;
  for (const std::string& text : texts) {
    const FaultTarget target = SplitInstrument(text);
    if (target.instrument && *target.instrument >= instruments)
      throw std::invalid_argument(
          "--simulate-fault " + text + " names instrument " + std::to_string(*target.instrument) +
          ", but the instruments are " +
          (instruments == 1 ? std::string("only 0") : "0 to " + std::to_string(instruments - 1)));
    if (target.instrument && *target.instrument != instrument) continue;
    if (const std::string problem = AddSimulatedFault(target.fault, faults); !problem.empty())
      throw std::invalid_argument("--simulate-fault: " + problem);
  }
  return faults;
}

std::vector<SimulatedLoader*> AttachSimulatedDevices(SimBackend& instrument,
                                                     const std::vector<std::string>& faults,
                                                     std::size_t instruments,
                                                     std::optional<std::uint32_t> seed) {
  // Bus-wide faults are read as instrument 0's.
  const SimulatedFaults bus = ParseFaults(faults, 0, instruments);
  if (bus.noDevice) return {};
  // The silent device takes slot 0 before any loader, so the first loader is at index 1.
  if (bus.foreignDevice) instrument.AddSilentDevice();
  std::vector<SimulatedLoader*> loaders;
  for (std::size_t k = 0; k < instruments; ++k) {
    const SimulatedFaults own = ParseFaults(faults, k, instruments);
    const auto offset = static_cast<std::uint32_t>(k);
    // Seeds seed, seed+1, ... give each instrument its own repeatable sequence; without a seed
    // each loader is default-constructed.
    SimulatedLoader& loader =
        instrument.Loader(seed ? instrument.AddLoader(*seed + offset) : instrument.AddLoader());
    std::array<std::uint8_t, kDefaultSerial.size()> serial = kDefaultSerial;
    // The last serial byte grows by the instrument number, wrapping past 255, so the instruments'
    // serials differ.
    serial.back() = static_cast<std::uint8_t>(serial.back() + offset);
    loader.SetSerial(serial);
    if (own.pageSize) loader.SetPageSize(*own.pageSize);
    // Replaces the loader's whole fault set with this instrument's own.
    loader.Faults() = own.loader;
    // The pointers stay valid only as long as the backend, which owns the loaders.
    loaders.push_back(&loader);
  }
  return loaders;
}

}  // namespace vemrak::sim
