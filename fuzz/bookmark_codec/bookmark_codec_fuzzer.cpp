// The folder bookmark decoder over arbitrary bytes: the stored records of every version. A record
// is either undecodable, with the codec's own error, or decodes to one that encodes to bytes
// decoding to the same record; nothing else may happen (a read past the end, a huge allocation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/bookmark_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex::platform;
  BookmarkRecord record;
  try {
    record = decodeBookmarkRecord(std::span<const std::uint8_t>(data, size));
  } catch (const BookmarkDecodingError&) {
    return 0;
  }
  if (record.path.empty() || record.path.front() != '/') std::abort();
  if (decodeBookmarkRecord(encodeBookmarkRecord(record)) != record) std::abort();
  return 0;
}
