// How an output reaches the file system without landing anywhere it was not meant for: the name's
// folder is held open, a final symbolic link is followed only where the kernel's protected-links
// rule would let this user follow it, a regular file is replaced by a new one renamed over it in
// the same folder, and devices, FIFOs and sockets are written in place.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

namespace vemrak::platform {

// What stands at an output's name once its links have been followed.
enum class OutputKind { kNew, kFile, kStream, kSocket, kFolder, kDisk, kOther };

class OutputFile {
 public:
  // Looks at `output` (never "-") without writing anything.
  explicit OutputFile(const std::string& output);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OutputKind Kind() const { return kind_; }
  // Why nothing may be written at the output, as a sentence without a final full stop; empty
  // when it can take one.
  const std::string& Problem() const { return problem_; }

  // Puts `bytes` there: a regular file or a name not taken yet gets a new file that replaces it
  // all at once, with the mode and owner of the file it replaces (read from that file itself,
  // never through a link), or the umask's mode for a new name; a device, FIFO or socket is
  // written in place. Throws rtl::EFCreateError when the output cannot be opened (Problem() set,
  // or the name changed meanwhile) and rtl::EWriteError when the bytes could not all be written.
  void Write(std::span<const std::uint8_t> bytes) const;

 private:
  void Follow();
  // Opens the folder `path` names from `from` (shown as `shown` in messages), judging every link
  // on the way by the protected-links rule; -1 with problem_ set when it cannot.
  int Walk(int from, std::string shown, const std::string& path, int& links);
  void Classify(const struct stat& status);
  std::string ForeignProblem(const struct stat& status) const;
  std::string PermissionProblem() const;
  void ReplaceFile(std::span<const std::uint8_t> bytes) const;
  void WriteInPlace(std::span<const std::uint8_t> bytes) const;
  void WriteToSocket(std::span<const std::uint8_t> bytes) const;

  std::string output_;  // as the user named it, for messages
  int folder_ = -1;     // the last target's folder, held open
  std::string folderPath_;
  std::string shownFolder_;  // that folder as messages name it, from the root
  std::string name_;         // the last target's name in that folder
  OutputKind kind_ = OutputKind::kNew;
  std::string problem_;
};

}  // namespace vemrak::platform
