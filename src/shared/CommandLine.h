#pragma once

// Command-line options from one table: a program lists the options it offers, and parsing,
// "given twice" and the help text all follow from that list.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "OptionMessages.h"

namespace enclave::options {

// An option as the command line gave it.
struct TGiven {
  std::string_view Name;  // the option's own name ("--jobs"), whatever it was given as
  std::string Spelling;   // as typed, for messages: "-j" or "--jobs"
  std::string Value;      // empty for a flag
};

// One option a program offers: how it is written, its help line, and what its value does.
// Apply reads the value (throwing TUsageError for a bad one) and stores it where it goes, so
// a program's parsing is one loop over its rows, and a new option is one row.
struct TOption {
  std::string_view Name;       // "--agents"
  std::string_view Alias;      // "-j", or empty
  std::string_view ValueName;  // "N" for an option with a value; empty for a flag
  std::string Help;            // the help line; a '\n' continues it on the next line
  std::function<void(const TGiven&)> Apply;
};
using TOptionTable = std::vector<TOption>;

struct TCommandLine {
  std::vector<TGiven> Options;        // in the order given, each option once
  std::vector<std::string> Operands;  // arguments that are not options, when accepted

  // The option as given, or nullptr when it was not.
  const TGiven* Find(std::string_view Name) const;
};

// Splits Arguments (without the program's name) into the options of Table and, when
// AcceptOperands, the other arguments, then applies every option's value in the order given.
// A value follows its option as the next argument or after "=" ("--steps=5"). Throws
// TUsageError for an unknown option, a missing value, a value given to a flag, an option given
// twice under any of its names, an operand not accepted, or a value its row refuses.
TCommandLine ParseCommandLine(const TOptionTable& Table, const std::vector<std::string>& Arguments,
                              bool AcceptOperands);

// The option lines of a help text: names and value on the left, the help aligned beside them.
std::string OptionHelp(const TOptionTable& Table);

}  // namespace enclave::options
