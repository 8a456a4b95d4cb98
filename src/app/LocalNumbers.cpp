/*
 * Formats whole numbers through a copy of the default locale, and converts text between its digits
 * and ASCII character by character, leaving all else as it is.
 */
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

// Stays unsigned: from 2^63 up, PlainNumber would show a minus sign.
QString SeedText(std::uint64_t Seed) { return Ungrouped().toString(qulonglong{Seed}); }

QString AsciiDigits(const QString& Text) {
  QString Result;
  Result.reserve(Text.size());
  for (const QChar Char : Text) {
    const int Digit = Char.digitValue();
    // digitValue is -1 for a non-digit, which passes unchanged; U+0663 gives 3, so '3'.
    Result += Digit >= 0 ? QChar(u'0' + Digit) : Char;
  }
  return Result;
}

QString LocalDigits(const QString& Text) {
  const QString Zero = QLocale().zeroDigit();
  if (Zero == QStringLiteral("0")) return Text;
  QString Result;
  for (const QChar Char : Text) {
    if (Char >= u'0' && Char <= u'9') {
      // The locale's zero may lie outside the basic plane; its digits follow it in order.
      const char32_t Digit = QStringView(Zero).toUcs4().front() + char32_t(Char.unicode() - u'0');
      // With zero U+0660, '7' becomes U+0667; beyond the basic plane this appends a surrogate
      // pair.
      Result += QString::fromUcs4(&Digit, 1);
    } else {
      Result += Char;
    }
  }
  return Result;
}

}  // namespace enclave
