#include "core/settings/toml_input_check.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace parivex {
namespace {

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBareKeyChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}
// What ends a value for the reader: ASCII blanks (line breaks, vertical tab and form feed
// included), the closing brackets, the comma and the comment sign.
bool endsValue(char c) {
  return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
}

// The character starting at `at` as the message shows it: itself with its code point when it
// is well-formed UTF-8, else the byte.
std::string describe(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  char text[32];
  if (length == 0 || length > s.size() - at) {
    std::snprintf(text, sizeof text, "byte 0x%02X", lead);
    return text;
  }
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) {
      std::snprintf(text, sizeof text, "byte 0x%02X", lead);
      return text;
    }
    code = code << 6 | (next & 0x3F);
  }
  std::snprintf(text, sizeof text, " (U+%04X)", static_cast<unsigned>(code));
  // Appended piece by piece: "'" + std::string(...) trips GCC 12's -Wrestrict false alarm.
  std::string shown = "'";
  shown.append(s.substr(at, length));
  shown += '\'';
  shown += text;
  return shown;
}

class Scanner {
 public:
  // A byte order mark at the start is the reader's to skip: Notepad used to write one.
  explicit Scanner(std::string_view s) : s_(s), i_(s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0) {}

  Error Run() {
    while (i_ < s_.size()) {
      if (Error e = step()) return e;
    }
    return {};
  }

 private:
  enum class In { Code, Comment, Basic, MultiBasic, Literal, MultiLiteral };

  Error step() {
    const char c = s_[i_];
    if (c == '\n') {
      // A line break ends a comment, and a single-line string that lacks its closing quote
      // (the reader reports that one).
      if (in_ == In::Comment || in_ == In::Basic || in_ == In::Literal) in_ = In::Code;
      run_ = false;
      advance();
      return {};
    }
    switch (in_) {
      case In::Code:
        if (!isAscii(c)) return refuse("unexpected character " + describe(s_, i_) +
                                       ": only strings and comments may hold non-ASCII characters");
        if (scanned(c)) break;
        if (c == '#') in_ = In::Comment;
        if (c == '"') in_ = opens('"') ? In::MultiBasic : In::Basic;
        if (c == '\'') in_ = opens('\'') ? In::MultiLiteral : In::Literal;
        break;
      case In::Comment:
        break;
      case In::Basic:
      case In::MultiBasic:
        if (c == '\\') return escape();
        if (c == '"' && (in_ == In::Basic || closes('"'))) in_ = In::Code;
        break;
      case In::Literal:
        if (c == '\'') in_ = In::Code;
        break;
      case In::MultiLiteral:
        if (c == '\'' && closes('\'')) in_ = In::Code;
        break;
    }
    advance();
    return {};
  }

  // A value that starts with a digit or a sign is read ahead by the reader, character by
  // character, up to whatever ends a value, quotes included: in `1"é"` the é is classified
  // as code although it sits between quotes. Such a run (and, after a date and a blank, the
  // time that may follow it) is code here too. A key that starts with a digit and goes on
  // with a quoted part (`1."é"`) is taken for such a run: the one price of the rule.
  // True when `c` belongs to a run.
  bool scanned(char c) {
    if (run_) {
      if (!endsValue(c)) {
        if (c != '_' && runChars_.size() < 11) runChars_ += c;
        return true;
      }
      run_ = false;
      // "1979-05-27 07:32:00": the reader reads on past the blank when a digit follows.
      const bool date = runChars_.size() == 10 && runChars_[4] == '-' && runChars_[7] == '-';
      if (date && c == ' ' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1])) {
        run_ = true;
        runChars_ = " ";
        return true;
      }
      return false;
    }
    if ((isDigit(c) || c == '+' || c == '-') && !isBareKeyChar(previous_)) {
      run_ = true;
      runChars_.assign(1, c);
      return true;
    }
    return false;
  }

  // At a quote in code: a run of three opens a multi-line string, consumed here but for the
  // last quote.
  bool opens(char quote) {
    if (s_.substr(i_, 3) != std::string(3, quote)) return false;
    i_ += 2, column_ += 2;
    return true;
  }

  // At a quote in a multi-line string: a run of three or more closes it (the reader takes up
  // to two more quotes as part of the text). The whole run is consumed but for its last quote.
  bool closes(char quote) {
    std::size_t run = 0;
    while (i_ + run < s_.size() && s_[i_ + run] == quote) ++run;
    if (run < 3) return false;
    i_ += run - 1, column_ += run - 1;
    return true;
  }

  // At a backslash in a basic string. The reader classifies the escaped character as blank or
  // not, and in a multi-line string a line-ending backslash trims the blanks and line breaks
  // that follow, classifying each character until the first that is not blank.
  Error escape() {
    advance();
    if (i_ >= s_.size()) return {};
    if (!isAscii(s_[i_])) return afterBackslash();
    if (in_ == In::MultiBasic && isBlank(s_[i_])) {
      while (i_ < s_.size() && isBlank(s_[i_])) advance();
      if (i_ < s_.size() && !isAscii(s_[i_])) return afterBackslash();
      return {};  // the first character kept goes through step()
    }
    if (s_[i_] != '\n') advance();  // the escaped character; a line break is step()'s
    return {};
  }

  Error afterBackslash() {
    return refuse("unsupported character " + describe(s_, i_) +
                  " after a backslash (escape it as \\uXXXX or write it elsewhere on the line)");
  }

  void advance() {
    previous_ = s_[i_];
    if (s_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(s_[i_]) & 0xC0) != 0x80) {
      ++column_;  // columns count characters: continuation bytes do not move it
    }
    ++i_;
  }

  Error refuse(const std::string& what) const {
    return Error("line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + what);
  }

  std::string_view s_;
  std::size_t i_;
  In in_ = In::Code;
  char previous_ = '\n';
  bool run_ = false;
  std::string runChars_;  // the run's first characters, underscores left out
  std::size_t line_ = 1, column_ = 1;
};

}  // namespace

Error CheckTomlInput(std::string_view document) { return Scanner(document).Run(); }

}  // namespace parivex
