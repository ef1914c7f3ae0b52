/*
 * Loads a whole data file into a memory stream and checks that a stream starts with the header
 * text.
 */
#include "model/data_file.h"

#include <fstream>

#include "model/index_list.h"

namespace razadur {

std::optional<TMemoryStream> OpenDataFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return std::nullopt;
  // One read of the whole file; a file that grows meanwhile is read on in blocks.
  std::string bytes;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size > 0) bytes.resize(static_cast<std::size_t>(size));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after it was measured gives fewer bytes than asked for; the unread tail is
  // cut off.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (file.bad()) return std::nullopt;
  if (file) {
    char block[65536];
    // The last, short read fails but still has a count, so its bytes are kept: 70000 extra bytes
    // come as 65536 and then 4464.
    while (file.read(block, sizeof block) || file.gcount() > 0) {
      bytes.append(block, static_cast<std::size_t>(file.gcount()));
    }
  }
  if (file.bad()) return std::nullopt;
  return TMemoryStream(std::move(bytes));
}

bool HasDataFileHeader(TMemoryStream& stream) {
  const std::string header = DataFileHeaderText();
  stream.SetPosition(0);
  if (stream.Remaining() < header.size() || stream.ReadView(header.size()) != header) {
    stream.SetPosition(0);
    return false;
  }
  return true;
}

}  // namespace razadur
