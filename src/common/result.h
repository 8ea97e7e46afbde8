// A value or, when it could not be had, the Status that says why: the
// outcome of an operation that makes something (an open file list, a
// parsed record).
#pragma once

#include <utility>

#include "common/status.h"

namespace kelto {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), status_(Status::Ok()) {}  // NOLINT: a value is a result
  Result(Status failure) : status_(std::move(failure)) {}               // NOLINT: so is a failure

  bool ok() const { return status_.ok(); }
  explicit operator bool() const { return ok(); }
  // Ok, or why there is no value.
  const Status& status() const { return status_; }
  // The value; a default one (a null pointer) when not ok.
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T value() && { return std::move(value_); }

 private:
  T value_{};
  Status status_;
};

}  // namespace kelto
