/*
 * Gathers pieces of output in a buffer of 64 KiB and hands them to a descriptor. Write and Flush
 * take the lock and leave the work to Append and FlushBuffer, which expect it to be held. All
 * bytes leave through WriteAll, so a failed write surfaces there as TOutputError.
 */
#include "OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace enclave::batch {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
}  // namespace

std::string OutputFailure(std::string_view Action, std::string_view Name, int Error) {
  return std::string(Action) + " " + std::string(Name) + " failed: " + std::strerror(Error);
}

void TOutputWriter::Write(std::string_view Piece) {
  const std::lock_guard Guard(Lock_);
  Append(Piece);
}

void TOutputWriter::Flush() {
  const std::lock_guard Guard(Lock_);
  FlushBuffer();
}

bool TOutputWriter::Seal(std::chrono::milliseconds Patience, std::string_view Last) {
  // Never unlocked: whoever writes next waits until the program has ended.
  if (!Lock_.try_lock_for(Patience)) return false;
  try {
    FlushBuffer();
    WriteAll(Last);
    return true;
  } catch (const TOutputError&) {
    return false;
  }
}

void TOutputWriter::Append(std::string_view Piece) {
  // Flushed before the new piece is stored, which keeps the order: 65,000 bytes held and a piece
  // of 1,000 would pass 65,536.
  if (Buffer_.size() + Piece.size() > kBufferBytes) FlushBuffer();
  if (Piece.size() >= kBufferBytes) {
    WriteAll(Piece);
  } else {
    if (Buffer_.capacity() < kBufferBytes) Buffer_.reserve(kBufferBytes);
    Buffer_ += Piece;
  }
}

void TOutputWriter::FlushBuffer() {
  if (Buffer_.empty()) return;
  WriteAll(Buffer_);
  Buffer_.clear();
}

void TOutputWriter::WriteAll(std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t Written = ::write(Descriptor_, Bytes.data(), Bytes.size());
    if (Written < 0 && errno == EINTR) continue;
    // A write of nothing would repeat for ever; the system says why only on the next try.
    if (Written <= 0)
      throw TOutputError(OutputFailure("writing", Name_, Written < 0 ? errno : EIO));
    // The system may take fewer bytes than offered; the loop goes on with the rest.
    Bytes.remove_prefix(static_cast<std::size_t>(Written));
  }
}

}  // namespace enclave::batch
