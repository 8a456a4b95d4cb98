#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace enclave::batch {

// Throws TMergeError: File, quoted whole up to the longest path the system opens, and Problem.
[[noreturn]] void RefuseFile(std::string_view File, const std::string& Problem);

// The lines of a file, each at most a given length, read through a buffer from an offset.
class TLineReader {
 public:
  static constexpr std::size_t kReadBytes = 16 * 1024;

  enum class TResult { Line, End, TooLong, Unended };

  TLineReader(std::string_view File, int Descriptor, off_t Offset)
      : File_(File), Descriptor_(Descriptor), Offset_(Offset), Buffer_(kReadBytes) {}
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;
  ~TLineReader();

  // The next line without its line end; Line stays valid until the next call, and the byte
  // after it is the '\n'. Unended: the file ends within the line, which Line holds.
  TResult Next(std::string_view& Line, std::size_t Limit);

  // Where the next line starts.
  off_t Offset() const { return Offset_; }

 private:
  // Moves what is left to the front and reads more after it.
  void Fill(std::size_t Room);

  std::string File_;
  int Descriptor_;
  off_t Offset_;  // in the file, of Buffer_[Begin_]
  std::vector<char> Buffer_;
  std::size_t Begin_ = 0;
  std::size_t End_ = 0;
  bool Ended_ = false;
};

}  // namespace enclave::batch
