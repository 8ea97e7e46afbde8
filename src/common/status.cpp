/*
 * Builds the failure outcomes, joining the caller's words with the system's error text.
 */
#include "common/status.h"

#include <cstring>

namespace kelto {

Status Status::NotFound(std::string_view path, int error) {
  // Error 0 here keeps the reason empty; the errno is stored afterwards.
  Status s(Code::kNotFound, {}, 0);
  s.error_ = error;
  s.path_ = path;
  return s;
}

Status::Status(Code c, std::string_view what, int error) : code_(c), error_(error), reason_(what) {
  if (error == 0) return;
  if (reason_.empty()) {
    reason_ = std::strerror(error);
  } else {
    reason_.append(" (").append(std::strerror(error)).append(")");
  }
}

}  // namespace kelto
