#pragma once

// How every message about a command line reads: values and file names quoted so that none can
// break the line or send a terminal an escape sequence, long values cut, and the one error
// they are thrown as.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace enclave::options {

// A mistake in the command line: the message is one line naming the option and what it accepts.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes of a value that messages echo; a value given as a whole file's worth of text would
// otherwise fill the terminal.
inline constexpr std::size_t kQuotedBytes = 64;

// Text fit to quote in a one-line message: control characters, backslashes and bytes that
// are not printable ASCII are written as \n, \t, \\ or \xHH, so that no value can break the
// line or send a terminal an escape sequence; invisible and bidirectional characters (a byte
// order mark, U+202E) as \uXXXX, so that the message shows what was typed, in its order.
std::string Escaped(std::string_view Text);

// Escaped Text in double quotes: how messages show a value or a file name.
std::string Quoted(std::string_view Text);

// Quoted, cut after Keep bytes (kQuotedBytes when 0) with the length given instead of the rest
// ("abc"…(131072 bytes)): how messages echo a value, which may be of any length.
std::string QuotedValue(std::string_view Text, std::size_t Keep = 0);

// Throws the usual message: `Option: Problem "Got"; expected Accepts`, Got cut as QuotedValue
// cuts it, adding `in "Whole"` when Got is only a part of the option's whole value (one item
// of a list), so that the message shows what was typed. An empty Whole is Got itself.
[[noreturn]] void Fail(std::string_view Option, std::string_view Problem, std::string_view Got,
                       std::string_view Accepts, std::string_view Whole = {});

}  // namespace enclave::options
