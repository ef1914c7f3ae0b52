#include "model/data_file.h"

#include <fstream>
#include <iterator>

#include "model/index_list.h"

namespace razadur {

std::optional<TMemoryStream> OpenDataFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
