/*
 * Streams a file from its descriptor as an upload body and posts it as a multipart form, answering
 * the hash from the reply. A caller puts the reader from upload_body_stream into UploadForm::body,
 * and post_object moves it into the request, so the file is read only as the body is pulled.
 */
#include "utils/oss/oss.h"

#include <algorithm>

#include "records/replies.h"

namespace app::utils::oss {
http_client::BodyReader upload_body_stream(std::shared_ptr<const platform::Descriptor> file,
                                           UploadProgress progress, std::uint64_t size) {
  // Held by pointer because the lambda's call operator is const; copies of the reader would share
  // this one count.
  auto done = std::make_shared<std::uint64_t>(0);
  return [file = std::move(file), progress = std::move(progress), size,
          done](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
    const std::size_t wanted = std::min(buffer.size(), upload_chunk_bytes);
    const auto read = platform::read_some(*file, buffer.first(wanted));
    if (!read) return std::unexpected(std::string("failed to read the upload archive"));
    const std::size_t got = *read;
    // Zero marks the end of the file and returns before any progress report.
    if (got == 0) return 0;
    *done = std::min(*done + got, size);
    // With a size of 10000, full reads report 4096, 8192 and 10000. A file longer than size is
    // still sent whole, while the reports stay at size.
    if (progress) progress(*done, size);
    return got;
  };
}

std::expected<std::string, std::string> post_object(UploadForm form) {
  http_client::Request request;
  request.method = "POST";
  request.url = std::move(form.url);
  request.form.push_back({.name = "key", .value = std::move(form.key), .file_name = {}, .content_type = {}, .reader = {}});
  request.form.push_back(
      {.name = "token", .value = std::move(form.token), .file_name = {}, .content_type = {}, .reader = {}});
  request.form.push_back({.name = "file",
                          .value = {},
                          .file_name = std::move(form.file_name),
                          .content_type = "application/octet-stream",
                          .reader = std::move(form.body)});
  auto response = http_client::send(request);
  if (!response) return std::unexpected(std::move(response.error().text));
  auto reply = records::read_response_body<records::UploadOSSBean>(response->body);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return std::move(reply->hash);
}

}  // namespace app::utils::oss
