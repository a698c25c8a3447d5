/*
 * Packs the system report, the two core configurations and a list of files into one zip archive.
 * create_zip opens the atomic file, then drives an ArchiveWriter through begin, add and finish in
 * that order; write_entries makes the add calls in between. An earlier error returns before
 * commit, and the writer's destructor releases what libzip still holds.
 */
#include "utils/zip/zip.h"

#include <zip.h>

#include <ctime>
#include <list>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/descriptor.h"
#include "utils/path.h"
#include "utils/zip/mask_secrets.h"
#include "utils/zip/system_report.h"

namespace app::utils::zip {
namespace {

// 0100000 marks a regular file and 0644 its permissions. The type is unsigned because the value,
// 0x81A4, is later shifted by 16 bits and then sets the top bit of 32.
constexpr std::uint32_t regular_file_0644 = 0100644;

std::string zip_error_text(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// An archive built in memory (libzip compresses at close) and then written to
// a temporary file beside the destination that replaces it only once whole.
class ArchiveWriter {
 public:
  ArchiveWriter(platform::AtomicFile file, DosTime time) : file_(std::move(file)), time_(time) {}
  // The class owns raw libzip handles; a copy would release them a second time.
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  ~ArchiveWriter() {
    // Drops the archive without writing it, together with its own reference to the source; the
    // reference kept in begin goes with zip_source_free.
    if (archive_ != nullptr) zip_discard(archive_);
    if (source_ != nullptr) zip_source_free(source_);
  }

  std::expected<void, std::string> begin() {
    zip_error_t error;
    zip_error_init(&error);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source_ != nullptr) archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
    // One test covers both failures, since archive_ also stays null when no source was made. The
    // text is copied before zip_error_fini because it may belong to the error.
    if (archive_ == nullptr) {
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      return std::unexpected(std::move(text));
    }
    zip_error_fini(&error);
    zip_source_keep(source_);  // the bytes are read back out of it after the archive is closed
    return {};
  }

  // One entry with the options of every entry; the content stays alive until finish.
  std::expected<void, std::string> add(const std::string& name, std::string content) {
    // libzip keeps a pointer and reads the bytes only at zip_close. A list never moves its
    // elements, so later additions leave earlier pointers valid; a vector could reallocate and
    // move short strings.
    const std::string& kept = contents_.emplace_back(std::move(content));
    zip_source_t* data = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (data == nullptr) return std::unexpected(zip_error_text(archive_));
    // On success the archive takes over data, so only the failure branch frees it. With
    // ZIP_FL_OVERWRITE a second entry of the same name replaces the first.
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      return std::unexpected(zip_error_text(archive_));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The upper 16 bits of the external attributes carry the Unix mode, hence the shift.
    if (zip_set_file_compression(archive_, at, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_dostime(archive_, at, time_.time, time_.date, 0) != 0 ||
        zip_file_set_external_attributes(archive_, at, 0, ZIP_OPSYS_UNIX, regular_file_0644 << 16) != 0)
      return std::unexpected(zip_error_text(archive_));
    return {};
  }

  // Compresses, writes the central directory, copies the bytes to the
  // temporary and puts it in the destination's place.
  std::expected<void, std::string> finish() {
    if (zip_close(archive_) != 0) return std::unexpected(zip_error_text(archive_));
    // A successful zip_close has freed the archive; the null keeps the destructor from discarding
    // it again.
    archive_ = nullptr;
    contents_.clear();
    if (zip_source_open(source_) != 0) return std::unexpected(zip_error_strerror(zip_source_error(source_)));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      const zip_int64_t got = zip_source_read(source_, buffer.data(), buffer.size());
      if (got < 0) {
        zip_source_close(source_);
        return std::unexpected(zip_error_strerror(zip_source_error(source_)));
      }
      if (got == 0) break;
      if (auto written = file_.write({buffer.data(), static_cast<std::size_t>(got)}); !written) {
        zip_source_close(source_);
        return written;
      }
    }
    zip_source_close(source_);
    return file_.commit();
  }

 private:
  platform::AtomicFile file_;
  DosTime time_;
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::list<std::string> contents_;
};

std::expected<void, std::string> add_file_to_zip(const fs::path& source, const std::string& name,
                                                 ArchiveWriter& writer, bool mask) {
  auto content = platform::read_file(source);
  if (!content) return std::unexpected(content.error());
  // mask_secrets answers text it cannot parse with a comment line, not an error, so such a
  // configuration does not stop the archive.
  return writer.add(name, mask ? mask_secrets(*content) : std::move(*content));
}

std::expected<void, std::string> write_entries(const std::vector<fs::path>& files, const ZipOptions& options,
                                               ArchiveWriter& writer) {
  const std::string report = options.system_report ? options.system_report() : std::string();
  if (auto added = writer.add("system.txt", report); !added) return added;
  std::error_code error;
  // A missing configuration is passed over, while a missing entry in files fails the whole
  // archive.
  if (!options.main_config.empty() && fs::exists(options.main_config, error)) {
    if (auto added = add_file_to_zip(options.main_config, "config.yaml", writer, true); !added) return added;
  }
  if (!options.extra_config.empty() && fs::exists(options.extra_config, error)) {
    if (auto added = add_file_to_zip(options.extra_config, "extra_config.yaml", writer, true); !added) return added;
  }
  for (const auto& file : files) {
    if (!fs::is_regular_file(file, error)) return std::unexpected(file.string() + " is not a file");
    // Only the last path component is kept, so /a/b/x.log is stored as x.log.
    const fs::path name = file.filename();
    if (name.empty() || name == "." || name == "..") return std::unexpected(file.string() + "'s file_name incorrect");
    if (auto added = add_file_to_zip(file, name.string(), writer, false); !added) return added;
  }
  return {};
}

}  // namespace

DosTime dos_time_utc(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm fields{};
  // Seven bits for the year cover 1980 to 2107. Outside that range the fallback date 33 stands for
  // day 1 of month 1 in 1980, at midnight.
  if (::gmtime_r(&seconds, &fields) == nullptr || fields.tm_year + 1900 < 1980 || fields.tm_year + 1900 > 2107)
    return DosTime{0, (1 << 5) | 1};
  // Seconds are stored in steps of two: 13:45:31 gives 13 * 2048 + 45 * 32 + 15 = 28079.
  return DosTime{
      static_cast<std::uint16_t>((fields.tm_hour << 11) | (fields.tm_min << 5) | (fields.tm_sec / 2)),
      static_cast<std::uint16_t>(((fields.tm_year + 1900 - 1980) << 9) | ((fields.tm_mon + 1) << 5) | fields.tm_mday),
  };
}

ZipOptions default_zip_options() {
  // init_paths must have stored the paths before this, or global ends the process.
  const auto& paths = path::Path::global();
  ZipOptions options;
  options.main_config = paths.clash_config_path;
  options.extra_config = paths.clash_extra_config_path;
  // Runs when write_entries calls it, so the figures are those of the moment of packing.
  options.system_report = [] { return format_system_report(gather_system_info()); };
  return options;
}

std::expected<void, std::string> create_zip(const std::vector<fs::path>& files, const fs::path& destination,
                                            const ZipOptions& options) {
  // Diagnostics are private to the user. The temporary is made exclusively and
  // renamed over the destination, so a link there is replaced, never followed.
  auto file = platform::AtomicFile::create(destination, platform::private_file);
  if (!file) return std::unexpected(file.error());
  ArchiveWriter writer(std::move(*file), dos_time_utc(options.begun));
  if (auto begun = writer.begin(); !begun) return begun;
  if (auto written = write_entries(files, options, writer); !written) return written;
  return writer.finish();
}

}  // namespace app::utils::zip
