#pragma once

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "OptionMessages.h"

namespace enclave::batch {

using options::Quoted;

// Writing an output failed; the message names the output and gives the system's reason.
class TOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message for an output that failed with the system error Error (an errno value).
std::string OutputFailure(std::string_view Action, std::string_view Name, int Error);

// Writes to a descriptor through a buffer, checking every write: the first failure throws
// TOutputError at once. Whole pieces are written at a time (a piece larger than the buffer in
// one go), so that the output holds only whole pieces at any moment between writes. Safe to
// use from several threads; Seal ends it from any of them.
class TOutputWriter {
 public:
  // Name is what messages call the output: "standard output" or the file's Quoted name.
  TOutputWriter(int Descriptor, std::string Name)
      : Descriptor_(Descriptor), Name_(std::move(Name)) {}
  TOutputWriter(const TOutputWriter&) = delete;
  TOutputWriter& operator=(const TOutputWriter&) = delete;

  void Write(std::string_view Piece);
  void Flush();

  // For a program about to end at once, from any thread: waits up to Patience for a write
  // under way, writes what is buffered and then Last, and holds every later write back for
  // good. False when the wait was too long or a write failed; the output then holds whole
  // pieces only if it is a file that can be thrown away.
  bool Seal(std::chrono::milliseconds Patience, std::string_view Last);

 private:
  void Append(std::string_view Piece);
  void FlushBuffer();
  void WriteAll(std::string_view Bytes);

  int Descriptor_;
  std::string Name_;
  std::string Buffer_;
  std::timed_mutex Lock_;  // held by every write and change of the buffer
};

}  // namespace enclave::batch
