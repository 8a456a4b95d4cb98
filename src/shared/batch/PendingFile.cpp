/*
 * Writes an output under a temporary name in the directory of its final one, and renames it on
 * Commit. The constructor chooses the way: what exists but is no regular file is opened in place
 * and leaves Temporary_ empty, and the later steps go by that. FollowLinks finds the file to
 * replace, so that the rename does not hit the link itself. The remaining functions compare and
 * normalise names, so that two spellings of one file can be recognised.
 */
#include "PendingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OptionMessages.h"
#include "OutputFile.h"

namespace enclave::batch {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path
constexpr std::string_view kTemporarySuffix = ".tmp-XXXXXX";

std::string DirectoryOf(const std::string& Path) {
  const auto Slash = Path.rfind('/');
  // A bare name lies in the current directory, and "/out.csv" in "/", where cutting at the slash
  // would leave nothing.
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// A temporary name beside Final that fits the directory's limit on a name's length.
std::string TemporaryTemplate(const std::string& Final) {
  const std::string Directory = DirectoryOf(Final);
  const auto Slash = Final.rfind('/');
  std::string Base = Slash == std::string::npos ? Final : Final.substr(Slash + 1);
  long Limit = pathconf(Directory.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on failure and when there is no limit.
  if (Limit <= 0) Limit = NAME_MAX;
  // The suffix takes 11 characters: with a limit of 255 the base keeps at most 244.
  const std::size_t Room = static_cast<std::size_t>(Limit) - kTemporarySuffix.size();
  if (Base.size() > Room) Base.resize(Room);
  // Keeping the directory part puts both names in one directory, as rename cannot move a file
  // between file systems.
  return (Slash == std::string::npos ? "" : Final.substr(0, Slash + 1)) + Base +
         std::string(kTemporarySuffix);
}

[[noreturn]] void Refuse(const std::string& Option, const std::string& Path, int Error) {
  throw options::TUsageError(Option + ": cannot write " + Quoted(Path) + ": " +
                             std::strerror(Error));
}

}  // namespace

bool FollowLinks(const std::string& Path, std::string& Target) {
  Target = Path;
  // One pass more than the links allowed: after 40 links the last pass must find something that is
  // not a link.
  for (int Hop = 0; Hop <= kMaxLinks; ++Hop) {
    struct stat Status {};
    // A missing name is a good result, a file still to be created. Any other error leaves errno
    // for the caller's message.
    if (lstat(Target.c_str(), &Status) != 0) return errno == ENOENT;
    if (!S_ISLNK(Status.st_mode)) return true;
    // Some file systems, /proc among them, report a size of 0 for a link.
    std::string Link(static_cast<std::size_t>(Status.st_size > 0 ? Status.st_size : PATH_MAX) + 1,
                     '\0');
    const ssize_t Length = readlink(Target.c_str(), Link.data(), Link.size());
    if (Length < 0) return false;
    Link.resize(static_cast<std::size_t>(Length));
    // A relative link counts from the directory that holds it: "/a/link" leading to "b/c" gives
    // "/a/b/c".
    Target = Link.front() == '/' ? Link : DirectoryOf(Target) + "/" + Link;
  }
  errno = ELOOP;
  return false;
}

std::string ResolvedName(const std::string& Path) {
  std::string Target;
  if (!FollowLinks(Path, Target)) return Path;
  const auto Slash = Target.rfind('/');
  const std::string Name = Slash == std::string::npos ? Target : Target.substr(Slash + 1);
  // The folder exists for any file that can be written: resolving it removes "./", "sub/.."
  // and the links along the way, and makes a relative name absolute.
  char* Folder = realpath(DirectoryOf(Target).c_str(), nullptr);
  if (Folder == nullptr) return Target;
  std::string Resolved(Folder);
  std::free(Folder);
  // Only the root already ends in a slash.
  if (Resolved.back() != '/') Resolved += '/';
  return Resolved + Name;
}

bool SameFile(const std::string& Left, const std::string& Right) {
  struct stat A {};
  struct stat B {};
  return stat(Left.c_str(), &A) == 0 && stat(Right.c_str(), &B) == 0 && A.st_dev == B.st_dev &&
         A.st_ino == B.st_ino;
}

bool SameFileAsDescriptor(const std::string& Path, int Descriptor) {
  struct stat A {};
  struct stat B {};
  return stat(Path.c_str(), &A) == 0 && fstat(Descriptor, &B) == 0 && A.st_dev == B.st_dev &&
         A.st_ino == B.st_ino;
}

TPendingFile::TPendingFile(const std::string& Option, std::string Path) : Path_(std::move(Path)) {
  struct stat Status {};
  const bool Exists = stat(Path_.c_str(), &Status) == 0;
  if (Exists && S_ISDIR(Status.st_mode)) {
    throw options::TUsageError(Option + ": cannot write " + Quoted(Path_) + ": it is a directory");
  }
  // Opened by its own name: links such as /dev/stdout lead to no file name at all.
  if (Exists && !S_ISREG(Status.st_mode)) {
    Final_ = Path_;
    Descriptor_ = open(Path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (Descriptor_ < 0) Refuse(Option, Path_, errno);
    return;
  }
  if (!FollowLinks(Path_, Final_)) Refuse(Option, Path_, errno);
  std::string Template = TemporaryTemplate(Final_);
  // mkostemp overwrites the X's in Template with the name it created, so Temporary_ can be set
  // only afterwards.
  Descriptor_ = mkostemp(Template.data(), O_CLOEXEC);
  if (Descriptor_ < 0) Refuse(Option, Path_, errno);
  Temporary_ = Template;
  // mkstemp makes the file private; give it the mode a plainly created file would have, or
  // keep the mode of the file it replaces.
  const mode_t Mask = umask(0);
  // The mask can be read only by setting it, so this second call puts it back.
  umask(Mask);
  // A mask of 022 gives a new file 0644. For an existing one, 07777 keeps the permission bits and
  // drops the file type.
  fchmod(Descriptor_, Exists ? Status.st_mode & 07777 : 0666 & ~Mask);
}

void TPendingFile::Commit() {
  const int Closed = Descriptor_ >= 0 ? close(Descriptor_) : 0;
  const int CloseError = errno;
  // Forgotten even when close failed: the number may soon belong to another file, which Discard
  // must not close.
  Descriptor_ = -1;
  if (Closed != 0 && CloseError != EINTR) {
    Discard();
    throw TOutputError(OutputFailure("writing", Quoted(Path_), CloseError));
  }
  if (!Temporary_.empty() && std::rename(Temporary_.c_str(), Final_.c_str()) != 0) {
    const int Error = errno;
    Discard();
    throw TOutputError(OutputFailure("renaming to", Quoted(Path_), Error));
  }
  // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
  // it.
  Temporary_.clear();
}

void TPendingFile::Unlink() noexcept {
  // Temporary_ stays set, since this changes no member; a Discard that follows still closes the
  // descriptor, and its own unlink then finds nothing.
  if (!Temporary_.empty()) unlink(Temporary_.c_str());
}

void TPendingFile::Discard() noexcept {
  if (Descriptor_ >= 0) close(Descriptor_);
  Descriptor_ = -1;
  if (!Temporary_.empty()) unlink(Temporary_.c_str());
  Temporary_.clear();
}

}  // namespace enclave::batch
