#include "core/base/error.h"

namespace parivex {

Error Error::Wrap(std::string_view context) const {
  if (Ok()) return {};
  std::string text(context);
  text += ": ";
  text += message_;
  return Error(std::move(text));
}

}  // namespace parivex
