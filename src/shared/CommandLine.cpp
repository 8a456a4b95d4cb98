/*
 * Turns a program's arguments into options by looking each one up in the program's table, and lays
 * out that same table as help text. Parsing is one pass: an option is matched, checked against
 * those already recorded, given its value, applied and then recorded. Values take effect during
 * that pass, so when a later argument throws, the earlier options have already been applied.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace enclave::options {

// Matches the table's own name only: after "-j 4", a search for "-j" finds nothing where "--jobs"
// is the name.
const TGiven* TCommandLine::Find(std::string_view Name) const {
  for (const TGiven& Given : Options) {
    if (Given.Name == Name) return &Given;
  }
  return nullptr;
}

TCommandLine ParseCommandLine(const TOptionTable& Table, const std::vector<std::string>& Arguments,
                              bool AcceptOperands) {
  TCommandLine Result;
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    std::string Spelling = Arguments[I];
    std::optional<std::string> Inline;
    // Only the first "=" of a "--" argument splits it, so a value may itself contain "="; "-j=4"
    // is looked up whole.
    if (const auto Equals = Spelling.find('=');
        Spelling.rfind("--", 0) == 0 && Equals != Spelling.npos) {
      Inline = Spelling.substr(Equals + 1);
      Spelling.resize(Equals);
    }
    // A lone "-" and an empty argument count as operands, while "--" goes on to the lookup.
    if (Spelling.size() < 2 || Spelling.front() != '-') {
      if (AcceptOperands) {
        Result.Operands.push_back(Arguments[I]);
        continue;
      }
      throw TUsageError(std::string("unexpected argument ")
                            .append(QuotedValue(Spelling))
                            .append("; every setting is an option (see --help)"));
    }
    const auto Known = std::find_if(Table.begin(), Table.end(), [&](const TOption& Option) {
      return Spelling == Option.Name || (!Option.Alias.empty() && Spelling == Option.Alias);
    });
    if (Known == Table.end()) {
      throw TUsageError(std::string("unknown option ")
                            .append(Escaped(Spelling.substr(0, kQuotedBytes)))
                            .append(Spelling.size() > kQuotedBytes
                                        ? "\u2026(" + std::to_string(Spelling.size()) + " bytes)"
                                        : "")
                            .append(" (see --help)"));
    }
    // One record per option, whatever name it was given under.
    const auto Before =
        std::find_if(Result.Options.begin(), Result.Options.end(),
                     [&](const TGiven& Given) { return Given.Name == Known->Name; });
    if (Before != Result.Options.end()) {
      throw TUsageError(
          Spelling + ": given twice" +
          (Before->Spelling == Spelling ? "" : " (also as " + Before->Spelling + ")"));
    }
    // Name views the table's text, which must outlive the result.
    TGiven Given{Known->Name, Spelling, {}};
    if (Known->ValueName.empty()) {
      if (Inline) throw TUsageError(Spelling + ": takes no value");
    } else if (Inline) {
      Given.Value = *Inline;
    } else if (I + 1 < Arguments.size()) {
      // The next argument is taken even if it starts with "-", which lets negative numbers
      // through; the increment keeps it from being parsed again.
      Given.Value = Arguments[++I];
    } else {
      throw TUsageError(Spelling + ": needs a value (see --help)");
    }
    Known->Apply(Given);
    Result.Options.push_back(std::move(Given));
  }
  return Result;
}

std::string OptionHelp(const TOptionTable& Table) {
  constexpr std::size_t kHelpColumn = 22;
  std::string Out;
  for (const TOption& Option : Table) {
    std::string Left = "  ";
    if (!Option.Alias.empty()) Left.append(Option.Alias).append(", ");
    Left += Option.Name;
    if (!Option.ValueName.empty()) Left.append(" ").append(Option.ValueName);
    // A long name puts its help on the next line.
    if (Left.size() + 2 > kHelpColumn) {
      // At least two spaces part the names from the help: 20 characters still fit beside it, 21 do
      // not.
      Out.append(Left).append("\n");
      Left.clear();
    }
    Left.resize(kHelpColumn, ' ');
    Out += Left;
    // Each line of the help, the ones after the first under it.
    std::string_view Help = Option.Help;
    // Runs at least once, so an option with empty help still ends its line.
    for (bool First = true;; First = false) {
      if (!First) Out += std::string(kHelpColumn, ' ');
      const auto End = Help.find('\n');
      Out.append(Help.substr(0, End)).append("\n");
      if (End == std::string_view::npos) break;
      Help.remove_prefix(End + 1);
    }
  }
  return Out;
}

}  // namespace enclave::options
