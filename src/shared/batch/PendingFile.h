#pragma once

#include <sys/types.h>

#include <string>

namespace enclave::batch {

// A file that appears under its final name only when Commit is called: it is written under a
// temporary name beside it, so that an error never leaves a half-written file behind. A path
// that names something other than a regular file (a device such as /dev/null, a pipe) is
// written in place: renaming over it would replace it. A symbolic link is followed to the file
// it leads to, which is replaced (or created, for a dangling link); the link stays a link.
class TPendingFile {
 public:
  // Opens the file for Option; throws TUsageError naming Option when that is impossible.
  TPendingFile(const std::string& Option, std::string Path);
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;
  ~TPendingFile() { Discard(); }

  int Descriptor() const { return Descriptor_; }
  const std::string& Path() const { return Path_; }
  // The file that will hold the output once committed: Path with its links followed.
  const std::string& Target() const { return Final_; }

  // Closes the file and gives it its final name; throws TOutputError on failure, after
  // removing the temporary file.
  void Commit();
  // Closes the file and removes the temporary one. Safe to call more than once.
  void Discard() noexcept;
  // Removes the temporary file's name and nothing else, leaving its descriptor to a write that
  // may be under way on another thread: for a program ending at once.
  void Unlink() noexcept;
  // True when the output is written in place (a device, a pipe): nothing to take back.
  bool InPlace() const { return Temporary_.empty(); }

 private:
  std::string Path_;
  std::string Final_;      // the file to write or replace
  std::string Temporary_;  // empty when written in place
  int Descriptor_ = -1;
};

// Path with every symbolic link on its last component followed, even to a file that does not
// exist yet. Returns false with errno set (ELOOP for a loop) when that is impossible.
bool FollowLinks(const std::string& Path, std::string& Target);

// Path as one absolute name: links on its last component followed, then its folder resolved.
// Two names for one file, existing or not, give the same result (hard links aside).
std::string ResolvedName(const std::string& Path);

// Whether both paths name one existing file (the same device and inode), or Path names the file
// open on Descriptor; false when either does not exist.
bool SameFile(const std::string& Left, const std::string& Right);
bool SameFileAsDescriptor(const std::string& Path, int Descriptor);

}  // namespace enclave::batch
