#pragma once

#include <QString>

#include <cstdint>

namespace enclave {

// Whole numbers as the window shows them: in the digits of the user's locale (Arabic-Indic
// under ar_EG, as the form's edits and the measures show them), so that a screen never mixes
// two digit systems, and without thousands separators, as a counter or a seed reads.
QString PlainNumber(std::int64_t Value);
QString SeedText(std::uint64_t Seed);

// Text with every decimal digit, of whatever script, replaced by its ASCII digit, so that a
// number typed or shown in the locale's digits reads as the parsers of the command line expect.
QString AsciiDigits(const QString& Text);
// The reverse: Text with its ASCII digits in the digits of the user's locale.
QString LocalDigits(const QString& Text);

}  // namespace enclave
