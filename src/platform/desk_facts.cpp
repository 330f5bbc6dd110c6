#include "platform/desk_facts.h"

#include <system_error>

namespace vemrak {
namespace {

namespace fs = std::filesystem;

// The folders systemd's udev reads rules from, in the order it lets them override each other.
constexpr const char* kRuleFolders[] = {"etc/udev/rules.d", "run/udev/rules.d",
                                        "usr/local/lib/udev/rules.d", "usr/lib/udev/rules.d",
                                        "lib/udev/rules.d"};
constexpr const char* kProgramFolders[] = {"usr/sbin", "usr/bin", "sbin", "bin"};

// "/" + the first of `folders` below `root` that holds `name`; empty when none does.
template <std::size_t N>
std::string FindIn(const fs::path& root, const char* const (&folders)[N], const std::string& name) {
  for (const char* folder : folders) {
    std::error_code error;
    if (fs::exists(root / folder / name, error)) return "/" + std::string(folder) + "/" + name;
  }
  return {};
}

}  // namespace

DeskFacts ReadDeskFacts(const fs::path& root) {
  DeskFacts facts;
  facts.udevRule = FindIn(root, kRuleFolders, kUdevRuleName);
  facts.modemManager = FindIn(root, kProgramFolders, "ModemManager");
  facts.brltty = FindIn(root, kProgramFolders, "brltty");
  return facts;
}

}  // namespace vemrak
