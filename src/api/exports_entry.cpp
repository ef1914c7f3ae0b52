// The shared library's unload: the library's exit procedure and unit finalisation.
#include "session/library_lifecycle.h"

namespace {

__attribute__((destructor)) void LibraryUnload() { razadur::UnloadLibrary(); }

}  // namespace
