/*
 * Brings the installed data files into the cores' home folders, skipping those whose copy is at
 * least as new as the source. init_resources checks the source folder and passes one item list per
 * core to copy_resource_items, which compares times and hands stale or missing items to
 * copy_resource_item. A file goes through a temporary and is then committed over the old one; a
 * folder is deleted and copied anew. A missing source ends the run with an error, whereas a failed
 * copy is logged and the next item follows.
 */
#include "clash/resource.h"

#include <vector>

#include "platform/atomic_file.h"
#include "runtime/logger.h"
#include "utils/path.h"

namespace app::clash {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_chunk_bytes = 256 * 1024;

spdlog::logger& log() { return runtime::logger_of<"app::clash::resource">(); }

// Copies over the destination through an AtomicFile: a core left running by
// an earlier run may have the old file mapped, and must keep seeing a whole
// file. The copy keeps the source's rights and modification time, so the next
// start sees it as up to date. A failed copy removes its temporary; one that a
// killed run left is emptied and used again.
std::expected<void, std::string> replace_file(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  const auto modified = fs::last_write_time(source, error);
  // The rights are read only if the time could be; an error from either call is caught by the
  // check below.
  const auto rights = error ? fs::perms::none : fs::status(source, error).permissions() & fs::perms::mask;
  if (error) return std::unexpected(error.message());
  auto input = platform::open_for_reading(source);
  if (!input) return std::unexpected(input.error());
  // geoip.dat is written as .geoip.dat.copying in the same folder. The name is fixed, so the next
  // run finds a temporary that was left behind.
  const auto temporary = destination.parent_path() / ("." + destination.filename().string() + ".copying");
  auto output = platform::AtomicFile::create_at(temporary, destination, rights, platform::Creation::truncate);
  if (!output) return std::unexpected(output.error());
  std::vector<char> buffer(copy_chunk_bytes);
  for (;;) {
    // A read may fill less than the buffer, so just the bytes received are written; zero marks the
    // end. A 600 KiB file takes at least three reads before that.
    auto read = platform::read_some(*input, buffer);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
    if (auto written = output->write({buffer.data(), *read}); !written) return written;
  }
  if (auto flushed = output->flush(); !flushed) return flushed;
  // Must follow the last write, which would set the time to now, and precede the commit, so that
  // the file appears under its final name with the source's time.
  fs::last_write_time(output->temporary(), modified, error);
  if (error) return std::unexpected(error.message());
  return output->commit();
}

void copy_resource_item(std::string_view item, const fs::path& source, const fs::path& destination, bool folder) {
  std::error_code error;
  if (folder) {
    std::error_code ignored;
    // A recursive fs::copy without an overwrite option fails on files that already exist, so the
    // old folder goes first; this also drops entries the source no longer has. Whatever could not
    // be removed shows up as an error of the copy.
    fs::remove_all(destination, ignored);
    fs::copy(source, destination, fs::copy_options::recursive, error);
    if (error) {
      log().error("failed to copy resources dir '{}', {}", item, error.message());
    } else {
      log().info("resources dir copied '{}'", item);
    }
    return;
  }
  if (auto replaced = replace_file(source, destination); !replaced) {
    log().error("failed to copy resources '{}', {}", item, replaced.error());
  } else {
    log().info("resources copied '{}'", item);
  }
}

}  // namespace

std::expected<void, std::string> copy_resource_items(const fs::path& resource_dir,
                                                     std::span<const std::string_view> items,
                                                     const fs::path& destination_dir) {
  for (const auto item : items) {
    const auto source = resource_dir / item;
    const auto destination = destination_dir / item;
    std::error_code error;
    const auto source_status = fs::symlink_status(source, error);
    // symlink_status may report a missing entry by its type with no error set, so the error is
    // supplied here to make the next line return.
    if (!error && !fs::exists(source_status)) error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error) return std::unexpected(source.string() + ": " + error.message());
    const bool folder = fs::is_directory(source_status);

    // Without a destination there is nothing to compare and the copy starts at once. The link
    // itself is examined, so a dangling link counts as present; its time then cannot be read and
    // the item is copied.
    if (fs::exists(fs::symlink_status(destination, error))) {
      std::error_code source_error;
      std::error_code destination_error;
      // Equal times count as up to date: a copied file carries its source's time, so source and
      // copy both at 10:00 are skipped, and a source of 10:05 is copied. For a folder, the
      // folder's own time is compared, not the times of the files inside.
      const auto source_time = fs::last_write_time(source, source_error);
      const auto destination_time = fs::last_write_time(destination, destination_error);
      if (source_error || destination_error) {
        // An unreadable time does not skip the item; control falls through to the copy.
        log().info("failed to get modified '{}'", item);
      } else if (source_time <= destination_time) {
        log().info("skipping resource copy '{}'", item);
        continue;
      }
    }
    copy_resource_item(item, source, destination, folder);
  }
  return {};
}

std::expected<void, std::string> init_resources(const fs::path& resource_dir, const fs::path& clash_dir,
                                                const fs::path& clash_extra_dir) {
  std::error_code error;
  if (!fs::exists(resource_dir, error)) {
    auto text = utils::path::path_to_text(resource_dir);
    if (!text) return std::unexpected(text.error());
    return std::unexpected("Clash resource not exist: " + *text);
  }
  // An error here returns before the extra core's folder is touched; items copied earlier stay in
  // place.
  if (auto copied = copy_resource_items(resource_dir, main_core_resources, clash_dir); !copied) return copied;
  return copy_resource_items(resource_dir, extra_core_resources, clash_extra_dir);
}

std::expected<void, std::string> init_resources() {
  const auto& path = utils::path::Path::global();
  return init_resources(path.assets_dir / "clash", path.clash_dir, path.clash_extra_dir);
}

}  // namespace app::clash
