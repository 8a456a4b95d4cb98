#include "LocalNumbers.h"

#include <QLocale>

namespace enclave {

namespace {

QLocale Ungrouped() {
  QLocale Locale;
  Locale.setNumberOptions(Locale.numberOptions() | QLocale::OmitGroupSeparator);
  return Locale;
}

}  // namespace

QString PlainNumber(std::int64_t Value) { return Ungrouped().toString(qlonglong{Value}); }

QString SeedText(std::uint64_t Seed) { return Ungrouped().toString(qulonglong{Seed}); }

QString AsciiDigits(const QString& Text) {
  QString Result;
  Result.reserve(Text.size());
  for (const QChar Char : Text) {
    const int Digit = Char.digitValue();
    Result += Digit >= 0 ? QChar(u'0' + Digit) : Char;
  }
  return Result;
}

}  // namespace enclave
