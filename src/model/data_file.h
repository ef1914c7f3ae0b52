// Reading the local data files: the whole file into memory, then the header check.
#pragma once

#include <optional>
#include <string>

#include "model/stream_codec.h"

namespace razadur {

// The file's bytes, or nothing when it does not exist or cannot be read.
std::optional<TMemoryStream> OpenDataFile(const std::string& fileName);
// True when the stream starts with the data-file header text; the position is then just
// after it (where the first section starts).
bool HasDataFileHeader(TMemoryStream& stream);

}  // namespace razadur
