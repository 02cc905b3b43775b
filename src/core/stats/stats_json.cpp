#include "core/stats/stats_json.h"

#include <array>
#include <charconv>
#include <cmath>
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

}  // namespace

Error DecodeStats(std::string_view text, Data& data) {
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
