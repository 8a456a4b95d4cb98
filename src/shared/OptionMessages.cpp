#include "OptionMessages.h"

#include <cstdint>

namespace enclave::options {

namespace {

// Characters that show nothing, or reorder the text around them, though they are valid:
// format characters (the byte order mark, zero-width joiners, bidirectional marks, embeddings
// and isolates, tags) and the blank fillers. A message would show something other than what
// was typed.
bool Invisible(std::uint32_t Code) {
  constexpr std::uint32_t kRanges[][2] = {
      {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const auto& [Low, High] : kRanges) {
    if (Code >= Low && Code <= High) return true;
  }
  return false;
}

// The code point written as \uXXXX, or \UXXXXXXXX beyond the first plane.
std::string CodeEscape(std::uint32_t Code) {
  constexpr char kHex[] = "0123456789abcdef";
  const int Digits = Code > 0xFFFF ? 8 : 4;
  std::string Out = Digits == 8 ? "\\U" : "\\u";
  for (int Digit = Digits - 1; Digit >= 0; --Digit) Out += kHex[(Code >> (4 * Digit)) & 0xFu];
  return Out;
}

// True for a valid UTF-8 sequence at Text[At] of a printable character beyond ASCII; Length
// receives its length and Code the character.
bool PrintableMultibyte(std::string_view Text, std::size_t At, std::size_t& Length,
                        std::uint32_t& Code) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(At);
  Code = 0;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
    Code = Lead & 0x1Fu;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Code = Lead & 0x0Fu;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Code = Lead & 0x07u;
  } else {
    return false;
  }
  if (At + Length > Text.size()) return false;
  for (std::size_t I = 1; I < Length; ++I) {
    if ((Byte(At + I) & 0xC0) != 0x80) return false;
    Code = (Code << 6) | (Byte(At + I) & 0x3Fu);
  }
  const std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Code < Least[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
  // C1 controls, and the line and paragraph separators, would still move a terminal's cursor.
  return Code >= 0xA0 && Code != 0x2028 && Code != 0x2029;
}

}  // namespace

std::string Escaped(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    const auto Byte = static_cast<unsigned char>(Text[At]);
    std::size_t Length = 1;
    if (Byte == '\\') {
      Out += "\\\\";
    } else if (Byte == '\n') {
      Out += "\\n";
    } else if (Byte == '\t') {
      Out += "\\t";
    } else if (Byte == '\r') {
      Out += "\\r";
    } else if (Byte >= 0x20 && Byte < 0x7F) {
      Out += static_cast<char>(Byte);
    } else if (std::uint32_t Code = 0; Byte >= 0x80 && PrintableMultibyte(Text, At, Length, Code)) {
      if (Invisible(Code)) {
        Out += CodeEscape(Code);
      } else {
        Out.append(Text.substr(At, Length));
      }
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      Out += "\\x";
      Out += kHex[Byte >> 4];
      Out += kHex[Byte & 0xF];
      Length = 1;
    }
    At += Length;
  }
  return Out;
}

std::string Quoted(std::string_view Text) {
  std::string Out(1, '"');
  Out.append(Escaped(Text));
  Out += '"';
  return Out;
}

std::string QuotedValue(std::string_view Text, std::size_t Keep) {
  if (Keep == 0) Keep = kQuotedBytes;
  if (Text.size() <= Keep) return Quoted(Text);
  // Cut between characters, not inside one.
  std::size_t Cut = Keep;
  while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80) --Cut;
  return Quoted(Text.substr(0, Cut)) + "\u2026(" + std::to_string(Text.size()) + " bytes)";
}

void Fail(std::string_view Option, std::string_view Problem, std::string_view Got,
          std::string_view Accepts, std::string_view Whole) {
  if (Whole.empty()) Whole = Got;
  std::string Message = Escaped(Option);
  Message.append(": ").append(Problem).append(" ").append(QuotedValue(Got));
  if (Got != Whole) Message.append(" in ").append(QuotedValue(Whole));
  Message.append("; expected ").append(Accepts);
  throw TUsageError(Message);
}

}  // namespace enclave::options
