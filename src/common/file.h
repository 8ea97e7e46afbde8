// The file layer, whole: the seam every file access of the program passes
// (common/file_system.h), the real one (file_posix.h) and the forwarding
// base of those that wrap another (file_wrapper.h), the transfer loops and
// directories (file_io.h), descriptors (file_handle.h), input files
// (file_input.h) and AtomicFile (file_atomic.h). Include the part you use;
// this header is for code that uses several.
#pragma once

#include "common/file_atomic.h"
#include "common/file_handle.h"
#include "common/file_input.h"
#include "common/file_io.h"
#include "common/file_posix.h"
#include "common/file_system.h"
#include "common/file_wrapper.h"
