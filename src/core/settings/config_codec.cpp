#include "core/settings/config_codec.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "core/settings/toml_input_check.h"
#include "core/settings/toml_library.h"
#include "core/settings/toml_writer.h"

namespace parivex {
namespace {

constexpr std::int64_t kExactFloat32 = std::int64_t{1} << 24;
constexpr std::int64_t kExactFloat64 = std::int64_t{1} << 53;
// Halfway between FLT_MAX and 2^128: from here on a double rounds to infinity as a float.
// Values below it round to FLT_MAX or less, so "3.4028235e+38", the written form of FLT_MAX
// itself, still reads back.
constexpr double kFloat32Overflow = 0x1.ffffffp+127;

std::string position(const toml::source_position& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": ";
}

const char* kindName(toml::node_type type) {
  switch (type) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

Error mismatch(std::string_view key, const toml::node& node, std::string_view wanted) {
  return Error(position(node.source().begin) + std::string(key) + ": expected " +
               std::string(wanted) + ", found " + kindName(node.type()));
}

// Reads fields one after another from the parsed table; the first failure is kept and ends
// the reading.
class FieldReader {
 public:
  explicit FieldReader(const toml::table& table) : table_(table) {}

  void Integer(std::string_view key, std::int64_t& field) { exactly(key, field, "an integer"); }
  void Boolean(std::string_view key, bool& field) { exactly(key, field, "a boolean"); }
  void String(std::string_view key, std::string& field) { exactly(key, field, "a string"); }

  void Float(std::string_view key, double& field) {
    const toml::node* node = find(key);
    if (!node) return;
    if (const auto* v = node->as_floating_point()) {
      field = v->get();
    } else if (const auto* i = node->as_integer()) {
      if (exact(key, *node, i->get(), kExactFloat64)) field = static_cast<double>(i->get());
    } else {
      error_ = mismatch(key, *node, "a float");
    }
  }

  void Float(std::string_view key, float& field) {
    const toml::node* node = find(key);
    if (!node) return;
    if (const auto* v = node->as_floating_point()) {
      const double d = v->get();
      // NaN and the infinities have 32-bit forms; only finite values past the float range do not.
      if (std::isfinite(d) && std::fabs(d) >= kFloat32Overflow) {
        error_ = Error(position(node->source().begin) + std::string(key) + ": " +
                       FormatTomlFloat(d) + " does not fit in a 32-bit float");
        return;
      }
      field = static_cast<float>(d);
    } else if (const auto* i = node->as_integer()) {
      if (exact(key, *node, i->get(), kExactFloat32)) field = static_cast<float>(i->get());
    } else {
      error_ = mismatch(key, *node, "a float");
    }
  }

  Error Result() const { return error_; }

 private:
  // A field that takes only values of its own TOML kind.
  template <class T>
  void exactly(std::string_view key, T& field, std::string_view wanted) {
    const toml::node* node = find(key);
    if (!node) return;
    if (const auto* v = node->as<T>()) {
      field = v->get();
    } else {
      error_ = mismatch(key, *node, wanted);
    }
  }

  const toml::node* find(std::string_view key) const {
    return error_ ? nullptr : table_.get(key);
  }

  bool exact(std::string_view key, const toml::node& node, std::int64_t value, std::int64_t limit) {
    if (value >= -limit && value <= limit) return true;
    error_ = Error(position(node.source().begin) + std::string(key) + ": integer " +
                   std::to_string(value) + " has no exact float form");
    return false;
  }

  const toml::table& table_;
  Error error_;
};

// Every field with its key, in the order of the file's lines. The writer and the reader both
// walk this one list, so a field cannot be written and forgotten by the reader, or the
// other way round. `config` is const for the writer.
template <class C, class Visitor>
void visitFields(C& config, Visitor& v) {
  v.Integer("filter_strength", config.FilterStrength);
  v.Integer("sensitivity", config.Sensitivity);
  v.Integer("inattention_delay_ms", config.InattentionDelayMs);
  v.Integer("capture_fps", config.CaptureFps);
  v.Boolean("sound_on_alert", config.SoundOnAlert);
  v.Boolean("launch_at_login", config.LaunchAtLogin);
  v.Integer("battery_threshold_percent", config.BatteryThresholdPercent);
  v.Boolean("glasses_compat", config.GlassesCompat);
  v.Boolean("matrix_enabled", config.MatrixEnabled);
  v.Float("matrix_coefficient", config.MatrixCoefficient);
  v.String("matrix_color_hex", config.MatrixColorHex);
  v.Float("matrix_stripe_alpha", config.MatrixStripeAlpha);
  v.Integer("camera_device", config.CameraDevice);
  v.String("camera_id", config.CameraId);
  v.String("locale", config.Locale);
  v.Float("dpi", config.DPI);
  v.Float("min_face_size_ratio", config.MinFaceSizeRatio);
  v.Boolean("ignore_still_faces", config.IgnoreStillFaces);
}

}  // namespace

std::string EncodeConfig(const Config& c) {
  TomlWriter w;
  visitFields(c, w);
  return w.Text();
}

Error DecodeConfig(std::string_view document, Config& c) {
  // toml++ reports malformed documents by exception; none of them leaves this function. It
  // is given only documents that follow TOML's grammar (see toml_input_check.h).
  if (Error e = CheckTomlInput(document)) return e;
  toml::table table;
  try {
    table = toml::parse(document);
  } catch (const toml::parse_error& e) {
    return Error(position(e.source().begin) + std::string(e.description()));
  } catch (const std::exception& e) {
    return Error(e.what());
  }

  FieldReader r(table);
  visitFields(c, r);
  return r.Result();
}

}  // namespace parivex
