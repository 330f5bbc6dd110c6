/*
 * Each driver call is appended to `calls` with its handle, numeric arguments and any bytes, then
 * answered with the status field the test set for it. Reads drain the `rx` queue that Reply fills.
 * Writes may run `onWrite`, which lets a test queue a reply the way a device would. CallNames and
 * Writes read the recorded log back afterwards.
 */
#include "support/fake_backend.h"

#include <algorithm>

namespace vemrak::testing {

FT_STATUS FakeBackend::ListDevices(std::uint32_t* count) {
  calls.push_back({"ListDevices", nullptr, {}, {}});
  // The count is stored only on success, so a failing listStatus leaves the caller's variable as
  // it was.
  if (listStatus == FT_OK) *count = deviceCount;
  return listStatus;
}

FT_STATUS FakeBackend::Open(int index, FT_HANDLE* handle) {
  calls.push_back({"Open", nullptr, {static_cast<std::uint32_t>(index)}, {}});
  const auto it = openStatus.find(index);
  const FT_STATUS status = it == openStatus.end() ? FT_OK : it->second;
  // Handles are successive integers from 0x100, so each successful open gets a distinct non-null
  // handle. A failed open neither sets the handle nor advances the counter.
  if (status == FT_OK) *handle = reinterpret_cast<FT_HANDLE>(nextHandle_++);
  return status;
}

FT_STATUS FakeBackend::Close(FT_HANDLE handle) {
  calls.push_back({"Close", handle, {}, {}});
  return otherStatus;
}

FT_STATUS FakeBackend::SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  calls.push_back({"SetBaudRate", handle, {baud}, {}});
  return otherStatus;
}

FT_STATUS FakeBackend::SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                                      std::uint8_t xoff) {
  calls.push_back({"SetFlowControl", handle, {flow, xon, xoff}, {}});
  return flowStatus;
}

FT_STATUS FakeBackend::SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
  calls.push_back({"SetTimeouts", handle, {readMs, writeMs}, {}});
  return otherStatus;
}

FT_STATUS FakeBackend::Purge(FT_HANDLE handle, std::uint32_t mask) {
  calls.push_back({"Purge", handle, {mask}, {}});
  return otherStatus;
}

FT_STATUS FakeBackend::Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t* received) {
  // Delivers at most `count` bytes. With 5 bytes queued and count 3, three are copied and removed,
  // and two wait for the next read. readStatus is returned even when bytes were delivered.
  const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(rx.size()));
  std::copy_n(rx.begin(), n, buffer);
  rx.erase(rx.begin(), rx.begin() + n);
  *received = n;
  calls.push_back({"Read", handle, {count}, {buffer, buffer + n}});
  return readStatus;
}

FT_STATUS FakeBackend::Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                             std::uint32_t* written) {
  // The write is logged before onWrite runs, so whatever the callback does appears after it in
  // `calls`. The whole buffer is logged, but the reported count is capped by writtenLimit.
  calls.push_back({"Write", handle, {count}, {buffer, buffer + count}});
  *written = std::min(count, writtenLimit);
  if (onWrite) onWrite(*this, std::span<const std::uint8_t>(buffer, count));
  return writeStatus;
}

std::vector<std::string> FakeBackend::CallNames() const {
  std::vector<std::string> names;
  for (const FakeCall& call : calls)
    names.push_back(call.name);
  return names;
}

std::vector<std::vector<std::uint8_t>> FakeBackend::Writes() const {
  std::vector<std::vector<std::uint8_t>> writes;
  for (const FakeCall& call : calls)
    if (call.name == "Write") writes.push_back(call.bytes);
  return writes;
}

}  // namespace vemrak::testing
