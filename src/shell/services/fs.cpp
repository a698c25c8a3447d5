/*
 * Runs the page's file commands. Each handler goes through the same stages: read the arguments,
 * have the scope resolve every path for the kind of access the work needs, work on the resolved
 * path, and answer with a JSON value or an error text. Target carries both spellings along, so
 * file operations use the resolved path while messages show the page's. The handlers share no
 * changing state and sit in one table, which serves both run_fs_command, for a direct call, and
 * add_fs_commands, which hands the work to a runner and replies from there.
 */
#include "shell/services/fs.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/descriptor.h"
#include "shell/services/base64.h"
#include "text/utf8.h"
#include "utils/crypto.h"

namespace app::shell::services {
namespace {

using Result = CommandResult;
using Handler = Result (*)(const FsScope&, std::string_view, const JsonValue&);

// A checked path: where the work happens, and the page's own spelling for its messages.
struct Target {
  fs::path real;
  std::string shown;
};

// The other overloads end here, so their texts share one form, the reason and then the path:
// "Permission denied: /home/u/a.txt".
std::unexpected<std::string> failure(std::string_view text, const Target& target) {
  return std::unexpected(std::string(text) + ": " + target.shown);
}

std::unexpected<std::string> failure(const std::error_code& error, const Target& target) {
  return failure(error.message(), target);
}

// Lets a condition found by a handler's own check use the same standard wording as a system error.
std::unexpected<std::string> failure(std::errc code, const Target& target) {
  return failure(std::make_error_code(code), target);
}

// A refusal passes on the scope's own text. The page's spelling is moved into the target only
// after resolve has read it.
std::expected<Target, std::string> checked(const FsScope& scope, std::string text, Access access) {
  auto real = scope.resolve(text, access);
  if (!real) return std::unexpected(real.error());
  return Target{std::move(*real), std::move(text)};
}

// The arguments of the commands, in the order they are checked.
struct PathArguments {
  std::string path;
};
// The unnamed pointer only selects the overload by its type; no object is read through it. The
// same holds for the other describe functions.
constexpr auto describe(const PathArguments*) {
  return records::record("path arguments", records::Absent::skip, records::field("path", &PathArguments::path));
}

// Shared by both write commands: contents is plain text for one and Base64 for the other.
struct WriteArguments {
  std::string contents;
  std::string path;
};
constexpr auto describe(const WriteArguments*) {
  return records::record("write arguments", records::Absent::skip, records::field("contents", &WriteArguments::contents),
                         records::field("path", &WriteArguments::path));
}

struct FolderArguments {
  // Absent means false in read_dir, create_dir and remove_dir.
  std::optional<bool> recursive;
  std::string path;
};
constexpr auto describe(const FolderArguments*) {
  return records::record("folder arguments", records::Absent::skip,
                         records::field("recursive", &FolderArguments::recursive),
                         records::field("path", &FolderArguments::path));
}

struct CopyArguments {
  std::string source;
  std::string destination;
};
constexpr auto describe(const CopyArguments*) {
  return records::record("copy arguments", records::Absent::skip, records::field("source", &CopyArguments::source),
                         records::field("destination", &CopyArguments::destination));
}

struct RenameArguments {
  std::string old_path;
  std::string new_path;
};
constexpr auto describe(const RenameArguments*) {
  return records::record("rename arguments", records::Absent::skip,
                         records::field("oldPath", &RenameArguments::old_path),
                         records::field("newPath", &RenameArguments::new_path));
}

// The path argument of a one-path command, checked against the scope.
std::expected<Target, std::string> path_of(const FsScope& scope, const JsonValue& args, std::string_view command,
                                           Access access) {
  auto arguments = read_arguments<PathArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  return checked(scope, std::move(arguments->path), access);
}

// The checked path holds no link; refusing links keeps one put in its place
// since the check from being followed.
std::expected<platform::Descriptor, std::string> open_for_reading(const Target& target) {
  auto file = platform::open_for_reading(target.real, platform::Links::refuse);
  if (!file) return failure(file.error(), target);
  return file;
}

// The file is emptied and written in place, so a write that fails halfway leaves a partial file,
// not the former contents.
std::expected<platform::Descriptor, std::string> open_for_writing(const Target& target) {
  auto file = platform::open_for_writing(target.real, platform::Creation::truncate, platform::shared_file,
                                         platform::Links::refuse);
  if (!file) return failure(file.error(), target);
  return file;
}

std::expected<void, std::string> write_all(const platform::Descriptor& file, std::string_view bytes,
                                           const Target& target) {
  if (auto written = platform::write_all(file, bytes); !written) return failure(written.error(), target);
  return {};
}

// A failed close can be the first news of a failed write (a full disk on some file systems).
std::expected<void, std::string> close_written(platform::Descriptor& file, const Target& target) {
  if (auto closed = file.close(); !closed) return failure(closed.error(), target);
  return {};
}

// Holds the whole file in memory. An error from opening already names the path and is passed on
// unchanged; a read error gets the path added here.
std::expected<std::string, std::string> read_bytes(const Target& target) {
  auto file = open_for_reading(target);
  if (!file) return std::unexpected(file.error());
  auto bytes = platform::read_all(*file);
  if (!bytes) return failure(bytes.error(), target);
  return bytes;
}

std::expected<void, std::string> write_bytes(const Target& target, std::string_view bytes) {
  auto file = open_for_writing(target);
  if (!file) return std::unexpected(file.error());
  if (auto written = write_all(*file, bytes, target); !written) return written;
  // The result of the close is the result of the write, so success is reported only once both have
  // worked.
  return close_written(*file, target);
}

// Streams the file across, so a large one never sits in memory whole.
std::expected<void, std::string> copy_bytes(const Target& source, const Target& destination) {
  // The source is opened first because opening the destination empties it: a source that cannot be
  // opened leaves the destination untouched.
  auto from = open_for_reading(source);
  if (!from) return std::unexpected(from.error());
  auto to = open_for_writing(destination);
  if (!to) return std::unexpected(to.error());
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    // A read may return less than the buffer holds, so only the bytes it reports are written, and
    // zero marks the end. With full reads, 150,000 bytes arrive as 65,536, 65,536 and 18,928, then
    // 0. A read error names the source, a write error the destination.
    auto got = platform::read_some(*from, buffer);
    if (!got) return failure(got.error(), source);
    if (*got == 0) break;
    if (auto written = write_all(*to, std::string_view(buffer.data(), *got), destination); !written) return written;
  }
  return close_written(*to, destination);
}

Result read_text_file(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto target = path_of(scope, args, command, Access::read);
  if (!target) return std::unexpected(target.error());
  auto bytes = read_bytes(*target);
  if (!bytes) return std::unexpected(bytes.error());
  // The contents travel as a JSON string, so other bytes are refused rather than altered;
  // read_file can carry such a file.
  if (!text::utf8::is_valid(*bytes)) return std::unexpected("the file is not UTF-8 text: " + target->shown);
  return JsonValue(std::move(*bytes));
}

Result read_file(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto target = path_of(scope, args, command, Access::read);
  if (!target) return std::unexpected(target.error());
  auto bytes = read_bytes(*target);
  if (!bytes) return std::unexpected(bytes.error());
  // Base64 lets arbitrary bytes through, at four characters for every three bytes: 300 bytes cross
  // as 400 characters.
  return JsonValue(base64_encode(*bytes));
}

Result write_file(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto arguments = read_arguments<WriteArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto target = checked(scope, std::move(arguments->path), Access::replace);
  if (!target) return std::unexpected(target.error());
  std::string bytes = std::move(arguments->contents);
  // Both write commands arrive here and only the name tells them apart. Decoding comes before the
  // file is opened, so bad contents leave an existing file as it was.
  if (command == "fs|write_file") {
    auto decoded = base64_decode(bytes);
    // The decoder's own text is replaced by one that names the command and the argument.
    if (!decoded) return std::unexpected(argument_error(command, "contents", "base64 text"));
    bytes = std::move(*decoded);
  }
  if (auto written = write_bytes(*target, bytes); !written) return std::unexpected(written.error());
  return JsonValue();
}

// Entries sorted by name; folders carry their children (listed only when recursive).
std::expected<JsonValue, std::string> list(const Target& folder, bool recursive) {
  std::error_code error;
  fs::directory_iterator it(folder.real, error);
  if (error) return failure(error, folder);
  // Directory iteration has no set order, so the entries are gathered first and sorted afterwards.
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return failure(error, folder);
    entries.push_back(*it);
  }
  // Names compare byte by byte, so "Z.txt" comes before "a.txt". The lambda returns a copy of the
  // name; a reference would dangle, because filename() is a temporary.
  std::ranges::sort(entries, {}, [](const fs::directory_entry& entry) { return entry.path().filename().native(); });
  JsonValue::Array out;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // Only a root folder's spelling ends in a slash after read_dir's clean-up: "/" and "etc" give
    // "/etc", "/home/u" and "notes" give "/home/u/notes".
    const Target child{entry.path(), folder.shown.ends_with('/') ? folder.shown + name : folder.shown + "/" + name};
    JsonValue item;
    item.set("path", child.shown);
    item.set("name", name);
    // A link is listed as what it is, not what it names: a listing never leaves through one.
    if (entry.symlink_status(error).type() == fs::file_type::directory) {
      // The key is set for folders alone, so its presence marks one. An empty array can mean an
      // empty folder or, without recursion, one that was not looked into.
      JsonValue children = JsonValue::Array{};
      if (recursive) {
        auto below = list(child, true);
        // One subfolder that cannot be listed fails the whole listing, and the error names that
        // subfolder.
        if (!below) return below;
        children = std::move(*below);
      }
      item.set("children", std::move(children));
    }
    out.push_back(std::move(item));
  }
  return JsonValue(std::move(out));
}

Result read_dir(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto arguments = read_arguments<FolderArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const bool recursive = arguments->recursive.value_or(false);
  auto target = checked(scope, std::move(arguments->path), Access::read);
  if (!target) return std::unexpected(target.error());
  // The children's paths are built on this spelling, so it is tidied first: "/home/u/./docs/"
  // becomes "/home/u/docs/", and the next line drops the slash, sparing the root. Only the shown
  // text changes; the real path was resolved before.
  target->shown = fs::path(target->shown).lexically_normal().string();
  if (target->shown.size() > 1 && target->shown.ends_with('/')) target->shown.pop_back();
  return list(*target, recursive);
}

Result create_dir(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto arguments = read_arguments<FolderArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const bool recursive = arguments->recursive.value_or(false);
  auto target = checked(scope, std::move(arguments->path), Access::write);
  if (!target) return std::unexpected(target.error());
  std::error_code error;
  // create_directories makes missing parents as well; create_directory fails when the parent is
  // missing.
  if (recursive)
    fs::create_directories(target->real, error);
  else
    fs::create_directory(target->real, error);
  if (error) return failure(error, *target);
  // An existing folder is no failure; an existing file of that name is.
  if (!fs::is_directory(target->real, error)) return failure(std::errc::file_exists, *target);
  return JsonValue();
}

Result remove_dir(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto arguments = read_arguments<FolderArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const bool recursive = arguments->recursive.value_or(false);
  auto target = checked(scope, std::move(arguments->path), Access::entry);
  if (!target) return std::unexpected(target.error());
  std::error_code error;
  const auto status = fs::symlink_status(target->real, error);
  if (error) return failure(error, *target);
  // Needed before removing, because remove and remove_all would delete a plain file just as well.
  // symlink_status looks at the entry itself, so a link to a folder is turned away here too.
  if (status.type() != fs::file_type::directory) return failure(std::errc::not_a_directory, *target);
  // remove_all removes the links inside the folder, never what they name.
  if (recursive)
    fs::remove_all(target->real, error);
  else
    fs::remove(target->real, error);
  // Without the recursive flag a folder that still has entries fails here, since remove takes only
  // an empty one.
  if (error) return failure(error, *target);
  return JsonValue();
}

Result copy_file(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto arguments = read_arguments<CopyArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // Both paths are checked before either file is opened, so a refused destination changes nothing
  // on disk.
  auto source = checked(scope, std::move(arguments->source), Access::read);
  if (!source) return std::unexpected(source.error());
  auto destination = checked(scope, std::move(arguments->destination), Access::write);
  if (!destination) return std::unexpected(destination.error());
  if (auto copied = copy_bytes(*source, *destination); !copied) return std::unexpected(copied.error());
  return JsonValue();
}

Result remove_file(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto target = path_of(scope, args, command, Access::entry);
  if (!target) return std::unexpected(target.error());
  std::error_code error;
  const auto status = fs::symlink_status(target->real, error);
  if (error) return failure(error, *target);
  // fs::remove would also delete an empty folder, so folders are left to remove_dir. A link that
  // names a folder counts as a link, passes this check and is itself removed, not the folder.
  if (status.type() == fs::file_type::directory) return failure(std::errc::is_a_directory, *target);
  fs::remove(target->real, error);
  if (error) return failure(error, *target);
  return JsonValue();
}

Result rename_file(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto arguments = read_arguments<RenameArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto from = checked(scope, std::move(arguments->old_path), Access::entry);
  if (!from) return std::unexpected(from.error());
  auto to = checked(scope, std::move(arguments->new_path), Access::entry);
  if (!to) return std::unexpected(to.error());
  std::error_code error;
  // On Linux a rename replaces an existing file at the new path in one step, and between file
  // systems it fails instead of copying. The error shows the old path, whichever side caused it.
  fs::rename(from->real, to->real, error);
  if (error) return failure(error, *from);
  return JsonValue();
}

Result exists(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto target = path_of(scope, args, command, Access::read);
  if (!target) return std::unexpected(target.error());
  std::error_code error;
  // A missing file is the answer false and leaves no error. The error is set when the state cannot
  // be found out, for example below a folder that may not be searched.
  const bool found = fs::exists(target->real, error);
  if (error) return failure(error, *target);
  return JsonValue(found);
}

// A cached installer is checked against its digest without carrying the file across to the page.
Result sha256(const FsScope& scope, std::string_view command, const JsonValue& args) {
  auto target = path_of(scope, args, command, Access::read);
  if (!target) return std::unexpected(target.error());
  auto digest = utils::crypto::file_sha256(target->real);
  // The digest code's error gets the page's spelling of the path added, in the same form as
  // failure gives.
  if (!digest) return std::unexpected(digest.error() + ": " + target->shown);
  return JsonValue(utils::crypto::to_hex(*digest));
}

struct Command {
  std::string_view name;
  Handler handler;
};

// A row added here is reachable through both functions below. The size has to follow the rows: a
// larger number still compiles, but fills up with empty names and null handlers. The write
// commands share one handler, which looks at the name it is given.
constexpr std::array<Command, 12> commands{{
    {"fs|read_text_file", read_text_file},
    {"fs|read_file", read_file},
    {"fs|write_text_file", write_file},
    {"fs|write_file", write_file},
    {"fs|read_dir", read_dir},
    {"fs|create_dir", create_dir},
    {"fs|remove_dir", remove_dir},
    {"fs|copy_file", copy_file},
    {"fs|remove_file", remove_file},
    {"fs|rename_file", rename_file},
    {"fs|exists", exists},
    {"fs|sha256", sha256},
}};

}  // namespace

// Runs the handler on the calling thread and returns its answer directly. The name has to match
// exactly, including case.
CommandResult run_fs_command(const FsScope& scope, std::string_view command, const JsonValue& args) {
  for (const auto& entry : commands) {
    if (entry.name == command) return entry.handler(scope, command, args);
  }
  return std::unexpected("command " + std::string(command) + " not found");
}

void add_fs_commands(CommandTable& table, std::shared_ptr<const FsScope> scope, WorkRunner runner) {
  for (const auto& entry : commands) {
    table.add(std::string(entry.name), [scope, runner, entry](const JsonValue& args, Reply reply) {
      // The work holds copies of the arguments and the reply, since a runner may start it after
      // this handler has returned, when the args reference is no longer valid. The shared pointer
      // keeps the scope alive until then, and the copied entry holds just a view of a literal and
      // a function pointer.
      runner([scope, entry, args, reply] { reply(entry.handler(*scope, entry.name, args)); });
    });
  }
}

}  // namespace app::shell::services
