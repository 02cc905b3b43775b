#include "core/stats/stats_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/base/decimal.h"

namespace parivex {
namespace {

using json = nlohmann::json;

enum class Field { TotalAlerts, TotalWatchSecs, LastAlertMs, StartedAtMs };

constexpr std::array<std::string_view, 4> kKeys = {"total_alerts", "total_watch_time_s",
                                                   "last_alert_ms", "started_at_ms"};

// Letter case is ignored as Unicode's simple folding ignores it for these keys: ASCII letters
// in either case, and the long s (U+017F), whose upper case is S.
std::optional<Field> fieldForKey(std::string_view key) {
  std::string folded;
  folded.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '\xC5' && i + 1 < key.size() && key[i + 1] == '\xBF') {
      folded += 's';
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c - 'A' + 'a');
    } else {
      folded += c;
    }
  }
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (folded == kKeys[i]) return static_cast<Field>(i);
  }
  return std::nullopt;
}

// Walks the events of one JSON value in document order, so that a key given twice ends with
// its last value. Only the members of the top-level object are looked at; anything nested
// deeper is skipped.
class Decoder final : public nlohmann::json_sax<json> {
 public:
  explicit Decoder(Data& out) : out_(out) {}

  bool null() override { return scalar(Kind::Null, 0, 0, 0.0); }
  bool boolean(bool) override { return scalar(Kind::Other, 0, 0, 0.0); }
  bool number_integer(number_integer_t v) override { return scalar(Kind::Integer, v, 0, 0.0); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Kind::Unsigned, 0, v, 0.0); }
  bool number_float(number_float_t v, const string_t&) override {
    return scalar(Kind::Float, 0, 0, v);
  }
  bool string(string_t&) override { return scalar(Kind::Other, 0, 0, 0.0); }
  bool binary(binary_t&) override { return scalar(Kind::Other, 0, 0, 0.0); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) topIsObject_ = true;
    else if (depth_ == 1) wrongKind();
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) pending_ = fieldForKey(k), pendingKey_ = k;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) topError_ = true;
    else if (depth_ == 1) wrongKind();
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    syntax_ = e.what();
    return false;
  }

  const std::string& SyntaxError() const { return syntax_; }
  bool TopError() const { return topError_; }
  const std::string& TypeError() const { return typeError_; }

 private:
  enum class Kind { Null, Integer, Unsigned, Float, Other };

  bool scalar(Kind kind, std::int64_t i, std::uint64_t u, double f) {
    if (depth_ == 0) {
      // A lone null decodes into nothing; any other lone value is not a record.
      if (kind != Kind::Null) topError_ = true;
      return true;
    }
    if (depth_ != 1 || !pending_) return true;
    const Field field = *pending_;
    pending_.reset();
    if (kind == Kind::Null) return true;  // null leaves the field as it was
    if (field == Field::TotalWatchSecs) {
      if (kind == Kind::Integer) out_.TotalWatchSecs = static_cast<double>(i);
      else if (kind == Kind::Unsigned) out_.TotalWatchSecs = static_cast<double>(u);
      else if (kind == Kind::Float && std::isfinite(f)) out_.TotalWatchSecs = f;
      else recordTypeError();
      return true;
    }
    std::int64_t value = 0;
    if (kind == Kind::Integer) {
      value = i;
    } else if (kind == Kind::Unsigned &&
               u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      value = static_cast<std::int64_t>(u);
    } else {
      recordTypeError();
      return true;
    }
    if (field == Field::TotalAlerts) out_.TotalAlerts = value;
    else if (field == Field::LastAlertMs) out_.LastAlertMs = value;
    else out_.StartedAtMs = value;
    return true;
  }

  void wrongKind() {
    if (pending_) recordTypeError();
    pending_.reset();
  }

  void recordTypeError() {
    if (typeError_.empty()) typeError_ = "wrong kind of value for \"" + pendingKey_ + "\"";
  }

  Data& out_;
  int depth_ = 0;
  bool topIsObject_ = false;
  bool topError_ = false;
  std::optional<Field> pending_;
  std::string pendingKey_;
  std::string syntax_;
  std::string typeError_;
};

// The length of the UTF-8 sequence at the start of `s` if it is one the JSON reader takes
// (shortest form, no surrogate, at most U+10FFFF), else 0.
std::size_t utf8Sequence(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < s.size() && b(i) >= lo && b(i) <= hi;
  };
  const unsigned c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

int hex4(std::string_view s) {
  if (s.size() < 4) return -1;
  int v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = s[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The string token starting at the quote `text[start]`: its length, quotes included (0 when it
// never ends), and whether the JSON reader would refuse its content.
struct StringToken {
  std::size_t length = 0;
  bool refused = false;
};

StringToken scanString(std::string_view text, std::size_t start) {
  StringToken tok;
  std::size_t i = start + 1;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      tok.length = i + 1 - start;
      return tok;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) break;
      const char e = text[i + 1];
      if (e != 'u') {
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) tok.refused = true;
        i += 2;
        continue;
      }
      const int unit = hex4(text.substr(i + 2));
      if (unit < 0) {
        tok.refused = true;
        i += 2;
        continue;
      }
      i += 6;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        tok.refused = true;  // a low surrogate with no high one before it
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        const bool paired = i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u' &&
                            hex4(text.substr(i + 2)) >= 0xDC00 && hex4(text.substr(i + 2)) <= 0xDFFF;
        if (paired) i += 6;
        else tok.refused = true;
      }
      continue;
    }
    if (c < 0x20) {  // control characters must be escaped
      tok.refused = true;
      ++i;
      continue;
    }
    const std::size_t n = utf8Sequence(text.substr(i));
    if (n == 0) {
      tok.refused = true;
      ++i;
    } else {
      i += n;
    }
  }
  return tok;  // unterminated: left to the reader, whose syntax error it is
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') ++i;
  else if (i >= t.size() || t[i] < '1' || t[i] > '9' || digits() == 0) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == t.size();
}

// The number token at `text[start]` and whether it is a well-formed JSON number too large for
// a double (the reader refuses it, where it takes 1e-400 as 0).
std::size_t scanNumber(std::string_view text, std::size_t start, bool& overflows) {
  std::size_t i = start;
  while (i < text.size() && std::string_view("+-.0123456789eE").find(text[i]) != std::string_view::npos) {
    ++i;
  }
  const std::string token(text.substr(start, i - start));
  // The process keeps the "C" locale, so the decimal point is '.' as in JSON.
  overflows = isJsonNumber(token) && std::isinf(std::strtod(token.c_str(), nullptr));
  return i - start;
}

// The JSON reader refuses a whole document for one number beyond a double's range or one
// text it cannot decode (invalid UTF-8, a lone surrogate, a bad escape, a raw control
// character), even in a key the program does not know. Each such token is replaced by an
// empty text before reading: a text is the wrong kind for every field, so the token costs
// only its own field, and an empty key is one nobody reads. The rest reaches the reader as it
// was. Returns an empty optional when nothing needed replacing.
std::optional<std::string> quarantineRefusedTokens(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  const auto replace = [&](std::size_t start, std::size_t length) {
    if (!out) out.emplace();
    out->append(text.substr(copied, start - copied)).append("\"\"");
    copied = start + length;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const StringToken tok = scanString(text, i);
      if (tok.length == 0) break;
      if (tok.refused) replace(i, tok.length);
      i += tok.length;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      bool overflows = false;
      const std::size_t length = scanNumber(text, i, overflows);
      if (overflows) replace(i, length);
      i += length;
    } else {
      ++i;
    }
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

Error DecodeStats(std::string_view text, Data& data, bool* unreadable) {
  if (unreadable) *unreadable = true;
  const std::optional<std::string> quarantined = quarantineRefusedTokens(text);
  if (quarantined) text = *quarantined;
  // Decoded into a copy first: a syntax error found late must not leave half a record.
  Data decoded = data;
  Decoder decoder(decoded);
  try {
    // Not strict: the first value is read and whatever follows it is left alone.
    const bool ok = json::sax_parse(text.begin(), text.end(), &decoder,
                                    json::input_format_t::json, /*strict=*/false);
    if (!ok) {
      return Error(decoder.SyntaxError().empty() ? std::string("not a JSON value")
                                                 : decoder.SyntaxError());
    }
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  if (decoder.TopError()) return Error("not a JSON object");
  if (unreadable) *unreadable = false;
  data = decoded;
  if (!decoder.TypeError().empty()) return Error(decoder.TypeError());
  return {};
}

std::string FormatJsonDouble(double value) {
  // The shortest digits come from the scientific form, which has no choice of padding; the
  // plain form is then laid out from those digits, so large values end in zeros
  // (123456789012345680000) rather than in the exact binary expansion.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    // "1e-07" is written "1e-7"; positive exponents keep their two digits ("1e+21").
    const std::size_t n = sci.size();
    if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') sci.erase(n - 2, 1);
    return sci;
  }
  return PlainDecimal(sci);
}

Result<std::string> EncodeStats(const Data& data) {
  if (!std::isfinite(data.TotalWatchSecs)) {
    return Error("total_watch_time_s is not a finite number");
  }
  std::string out = "{\"total_alerts\":" + std::to_string(data.TotalAlerts);
  out += ",\"total_watch_time_s\":" + FormatJsonDouble(data.TotalWatchSecs);
  out += ",\"last_alert_ms\":" + std::to_string(data.LastAlertMs);
  out += ",\"started_at_ms\":" + std::to_string(data.StartedAtMs);
  out += "}\n";
  return out;
}

}  // namespace parivex
