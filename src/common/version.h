// The program's version, written once.
#pragma once

namespace kelto {

inline constexpr const char* kVersion = "0.98";

}  // namespace kelto
