#pragma once
// Sending a file to the object storage: a multipart form with the text parts
// "key" and "token" and the file as the part "file", streamed from disk
// without a declared length; the storage answers {key, hash}.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/descriptor.h"
#include "utils/http_client.h"

namespace app::utils::oss {

// Bytes of the file handed to the request so far, and the file's size.
using UploadProgress = std::function<void(std::uint64_t done, std::uint64_t size)>;

inline constexpr std::size_t upload_chunk_bytes = 4096;

// The body of the "file" part: the file in chunks of at most 4096 bytes, one
// progress report per chunk (done never above size); a read failure fails the request.
http_client::BodyReader upload_body_stream(std::shared_ptr<const platform::Descriptor> file,
                                           UploadProgress progress, std::uint64_t size);

struct UploadForm {
  std::string url;
  std::string key;
  std::string token;
  std::string file_name;
  http_client::BodyReader body;
};

// Posts the form and answers the `hash` of the reply, whatever its status;
// a reply that does not read fails with "error decoding response body: " and why.
std::expected<std::string, std::string> post_object(UploadForm form);

}  // namespace app::utils::oss
