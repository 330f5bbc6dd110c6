/*
 * Turns the text given with --device into a DeviceSelector and matches it against the names of the
 * attached devices. A selector is either a plain index or a value after one of three prefixes
 * naming the loader serial, the chip serial or the USB port. NamesOf gathers those same names for
 * one device, NamesText prints them with the same prefixes, and MatchingDevices returns the index
 * of every device that matches, so a caller can tell no match, one and several apart. Names are
 * compared without regard to case.
 */
#include "cli/device/device_selector.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vemrak::cli {
namespace {

struct Prefix {
  std::string_view text;
  DeviceSelector::Kind kind;
};

// Each prefix must start the text; a text with none of them is read as an index.
constexpr Prefix kPrefixes[] = {
    {"serial:", DeviceSelector::Kind::kLoaderSerial},
    {"ftdi:", DeviceSelector::Kind::kChipSerial},
    {"usb:", DeviceSelector::Kind::kUsbPort},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first; bytes go through unsigned char because toupper on a negative char is
  // undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string WithInterface(const std::string& name, const ft::DeviceDescription& description,
                          std::string_view separator) {
  // Names on a chip with several interfaces get a letter per interface: serial "FT1234" at
  // interfaceIndex 1 of 2 becomes "FT1234B", port "1-2" becomes "1-2:B". Empty names and
  // single-interface chips stay as they are.
  if (name.empty() || description.interfaceCount <= 1) return name;
  return name + std::string(separator) + char('A' + description.interfaceIndex);
}

}  // namespace

std::optional<DeviceSelector> ParseDeviceSelector(std::string_view text, std::string& problem) {
  for (const Prefix& prefix : kPrefixes) {
    if (text.substr(0, prefix.text.size()) != prefix.text) continue;
    const std::string_view value = text.substr(prefix.text.size());
    if (value.empty()) {
      problem = "'" + std::string(text) + "' names nothing after the colon";
      return std::nullopt;
    }
    // The value after a prefix is kept as typed; `problem` is set only when nullopt is returned.
    return DeviceSelector{prefix.kind, 0, std::string(value)};
  }
  int index = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  // The number must use up the whole text: "3x" stops early, "-1" fails the sign check, a value
  // too large sets an error, and an empty text is refused outright.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || index < 0) {
    problem = "'" + std::string(text) +
              "' is no device: give an index from 0, serial:XXXX, ftdi:XXXX or usb:BUS-PORT";
    return std::nullopt;
  }
  return DeviceSelector{DeviceSelector::Kind::kIndex, index, {}};
}

std::string SelectorText(const DeviceSelector& selector) {
  switch (selector.kind) {
    case DeviceSelector::Kind::kIndex:
      return std::to_string(selector.index);
    case DeviceSelector::Kind::kLoaderSerial:
      return "serial:" + selector.value;
    case DeviceSelector::Kind::kChipSerial:
      return "ftdi:" + selector.value;
    case DeviceSelector::Kind::kUsbPort:
      return "usb:" + selector.value;
  }
  // Reached only for a value outside the four kinds.
  return selector.value;
}

DeviceNames NamesOf(int index, const ft::DeviceDescription& description,
                    const std::string& loaderSerial) {
  // The chip serial takes its interface letter with no separator, the USB port after a colon.
  return {index, loaderSerial, WithInterface(description.chipSerial, description, ""),
          WithInterface(description.usbPort, description, ":")};
}

std::string NamesText(const DeviceNames& names) {
  std::string text = std::to_string(names.index);
  if (!names.loaderSerial.empty()) text += ", serial:" + names.loaderSerial;
  if (!names.chip.empty()) text += ", ftdi:" + names.chip;
  if (!names.usb.empty()) text += ", usb:" + names.usb;
  return text;
}

bool Matches(const DeviceSelector& selector, const DeviceNames& names) {
  switch (selector.kind) {
    case DeviceSelector::Kind::kIndex:
      return names.index == selector.index;
    case DeviceSelector::Kind::kLoaderSerial:
      // A device that lacks this kind of name never matches a selector of that kind.
      return !names.loaderSerial.empty() && SameIgnoringCase(names.loaderSerial, selector.value);
    case DeviceSelector::Kind::kChipSerial:
      return !names.chip.empty() && SameIgnoringCase(names.chip, selector.value);
    case DeviceSelector::Kind::kUsbPort:
      return !names.usb.empty() && SameIgnoringCase(names.usb, selector.value);
  }
  return false;
}

std::vector<int> MatchingDevices(const DeviceSelector& selector,
                                 const std::vector<DeviceNames>& devices) {
  // Indices come back in the order of `devices`; an empty result means no device matched.
  std::vector<int> found;
  for (const DeviceNames& names : devices)
    if (Matches(selector, names)) found.push_back(names.index);
  return found;
}

}  // namespace vemrak::cli
