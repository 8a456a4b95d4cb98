/*
 * Splits a file into lines over a sliding buffer: Next searches the unread bytes, calls Fill when
 * they hold no line end, and moves Offset_ only past lines that have one.
 */
#include "LineReader.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Merge.h"
#include "Options.h"

namespace enclave::batch {

namespace {

// File names are echoed whole up to the longest path the system opens.
constexpr std::size_t kNameBytes = PATH_MAX;

}  // namespace

void RefuseFile(std::string_view File, const std::string& Problem) {
  throw TMergeError(options::QuotedValue(File, kNameBytes) + ": " + Problem);
}

// The reader owns Descriptor_, so its creator must not close it too.
TLineReader::~TLineReader() { close(Descriptor_); }

TLineReader::TResult TLineReader::Next(std::string_view& Line, std::size_t Limit) {
  for (std::size_t Searched = Begin_;;) {
    const char* Start = Buffer_.data() + Begin_;
    // One byte beyond Limit, for the '\n' of a longest line: with Limit 3, "abc\n" is a Line and
    // "abcd" is TooLong.
    const std::size_t Reach = std::min(End_, Begin_ + Limit + 1);
    if (const void* At = std::memchr(Buffer_.data() + Searched, '\n', Reach - Searched)) {
      const std::size_t Length = static_cast<std::size_t>(static_cast<const char*>(At) - Start);
      Line = std::string_view(Start, Length);
      Begin_ += Length + 1;
      Offset_ += static_cast<off_t>(Length + 1);
      return TResult::Line;
    }
    Searched = Reach;
    if (End_ - Begin_ > Limit) return TResult::TooLong;
    if (Ended_) {
      if (Begin_ == End_) return TResult::End;
      Line = std::string_view(Start, End_ - Begin_);
      return TResult::Unended;
    }
    // Fill moves Begin_ to 0; made relative to it, Searched still skips the bytes already
    // searched.
    Searched -= Begin_;
    Fill(Limit + 1);
  }
}

void TLineReader::Fill(std::size_t Room) {
  std::memmove(Buffer_.data(), Buffer_.data() + Begin_, End_ - Begin_);
  End_ -= Begin_;
  Begin_ = 0;
  // Next leaves at most Room - 1 bytes, so read gets space for at least one and 0 can only mean
  // the file's end.
  if (Buffer_.size() < Room) Buffer_.resize(Room);
  for (;;) {
    const ssize_t Got = read(Descriptor_, Buffer_.data() + End_, Buffer_.size() - End_);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) RefuseFile(File_, std::string("cannot read: ") + std::strerror(errno));
    if (Got == 0) Ended_ = true;
    End_ += static_cast<std::size_t>(Got);
    return;
  }
}

}  // namespace enclave::batch
