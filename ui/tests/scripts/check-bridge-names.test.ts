// @vitest-environment node
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
// @ts-expect-error: a plain Node script without type declarations
import { findMismatches } from '../../scripts/check-bridge-names.mjs'

const check = findMismatches as (root: string) => string[]
let dir: string | undefined

afterEach(() => {
  if (dir) rmSync(dir, { recursive: true, force: true })
  dir = undefined
})

// Both sides of a small bridge, in the shapes the real sources use: a method
// table whose handler reads a record, a call the native side makes with keys it
// writes, commands read under their own name and under a name passed in, an event,
// and a fake shell that answers a method by its name.
const FIXTURE: Record<string, string> = {
  'src/records/params.h': `
struct DownloadParams {
  std::string url;
  std::optional<std::string> sha256;  // none: not checked
  std::string path;
};
constexpr auto describe(const DownloadParams*) {
  return record("DownloadParams", Absent::skip, field("url", &DownloadParams::url),
                field("sha256", &DownloadParams::sha256), field("path", &DownloadParams::path));
}`,
  'src/hybrid/hybrid.cpp': `
std::vector<NativeMethod> native_method_table() {
  return {
      {"native::core::download::download",
       [](NativeValue param, ProgressCallback progress) { return download(std::move(param), std::move(progress)); }},
      {"native::path::dirs", [](NativeValue, ProgressCallback) { return path_dirs(); }},
  };
}`,
  'src/hybrid/transfer_methods.cpp': `
HandlerResult download(NativeValue param, ProgressCallback progress) {
  auto params = record_param<records::DownloadParams>(std::move(param));
  return run(std::move(*params), std::move(progress));
}
HandlerResult path_dirs() { return dirs_json(); }`,
  'src/core/hybrid/ui_calls.h': `
namespace ui_method {
inline constexpr std::string_view active_server = "app::server::activeServer";
}`,
  'src/core/hybrid/ui_calls.cpp': `
void active_server(const records::ServerNode& node, std::string_view label_code, NativeMethodRegistry& registry) {
  records::json::Writer param;
  param.key("node");
  records::json::write(param, node);
  param.key("labelCode");
  param.string(label_code);
  registry.n2j_call(ui_method::active_server, HybridValue::string(param.text()));
}`,
  'src/shell/services/fs.cpp': `
struct PathArguments {
  std::string path;
};
constexpr auto describe(const PathArguments*) { return record("path", Absent::skip, field("path", &PathArguments::path)); }
struct CopyArguments {
  std::string source;
  std::string destination;
};
constexpr auto describe(const CopyArguments*) {
  return record("copy", Absent::skip, field("source", &CopyArguments::source),
                field("destination", &CopyArguments::destination));
}
Result read_file(std::string_view command, const JsonValue& args) { return read(read_arguments<PathArguments>(args, command)); }
Result copy_file(std::string_view command, const JsonValue& args) { return copy(read_arguments<CopyArguments>(args, command)); }
constexpr std::array<Command, 2> commands{{
    {"fs|read_file", read_file},
    {"fs|copy_file", copy_file},
}};`,
  'src/shell/qt/desktop/clipboard.cpp': `
struct WriteTextArguments {
  std::string text;
};
constexpr auto describe(const WriteTextArguments*) {
  return record("clipboard text", Absent::skip, field("text", &WriteTextArguments::text));
}
void add_clipboard_commands(CommandTable& table) {
  table.add("clipboard|write_text", [](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<WriteTextArguments>(args, "clipboard|write_text");
  });
}`,
  'src/shell/qt/desktop/window.cpp': `
void report_focus(PageEvents& events, bool active) { events.emit_without_payload(active ? "window://focus" : "window://blur"); }`,
  'ui/src/bridge/methods.ts': `
export const NativeMethods = {
  download: 'native::core::download::download',
  dirs: 'native::path::dirs',
} as const
export const AppMethods = {
  activeServer: 'app::server::activeServer',
} as const`,
  'ui/src/shell/commands.ts': `
export const Commands = {
  readFile: 'fs|read_file',
  copyFile: 'fs|copy_file',
  clipboardWrite: 'clipboard|write_text',
} as const
export const Events = {
  windowFocus: 'window://focus',
  windowBlur: 'window://blur',
} as const`,
  'ui/src/shell/shell.ts': `
import { Commands as C } from './commands'
declare function invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
export const readFile = (path: string) => invoke(C.readFile, { path })
export const copyFile = (source: string, destination: string) => invoke(C.copyFile, { source, destination })
export const writeText = (text: string) => invoke(C.clipboardWrite, { text })`,
  'ui/src/bridge/manager.ts': `
import { AppMethods as A, NativeMethods as N } from './methods'
declare function call(name: string, param?: string): Promise<void>
declare function registerNative(name: string, handler: (param: unknown) => unknown): void
declare function object<S extends object>(shape: S): { check(value: unknown): boolean }
declare const string: unknown
const ActiveServerRequestSchema = object({ node: string, labelCode: string })
export const download = (url: string, sha256: string | undefined, path: string) =>
  call(N.download, JSON.stringify({ url, sha256, path }))
export const dirs = () => call(N.dirs)
registerNative(A.activeServer, (param) => ActiveServerRequestSchema.check(param))`,
  'ui/src/shell/fake/index.ts': `
export const answerDirs = (fake: { addNative(name: string, answer: () => unknown): void }) =>
  fake.addNative('native::path::dirs', () => '{}')`,
}

interface Change {
  file: string
  from: string | RegExp
  to: string
}

/** The fixture with one text replaced in one of its files. */
function fixture(change?: Change): string {
  dir = mkdtempSync(join(tmpdir(), 'bridge-names-'))
  for (const [path, text] of Object.entries(FIXTURE)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true })
    const changed = change?.file === path ? text.replace(change.from, change.to) : text
    if (change?.file === path && changed === text) throw new Error(`"${change.from}" is not in ${path}`)
    writeFileSync(join(dir, path), changed)
  }
  return dir
}

describe('bridge name check', { timeout: 60_000 }, () => {
  it('passes the real sources and the fixture', () => {
    expect(check(resolve('..'))).toEqual([])
    expect(check(fixture())).toEqual([])
  })

  it.each([
    [
      'a native method misspelt in the table',
      { file: 'src/hybrid/hybrid.cpp', from: 'native::path::dirs', to: 'native::path::dir' },
      ['"native::path::dirs" (dirs) is not a name the native side knows; it has "native::path::dir"'],
    ],
    [
      'a native method misspelt on the page',
      { file: 'ui/src/bridge/methods.ts', from: 'native::path::dirs', to: 'native::paths::dirs' },
      ['src/hybrid/hybrid.cpp:6: native method "native::path::dirs" is missing from NativeMethods'],
    ],
    [
      'a native method left out of the table, its name still written beside it',
      {
        file: 'src/hybrid/hybrid.cpp',
        from: '{"native::path::dirs", [](NativeValue, ProgressCallback) { return path_dirs(); }},',
        to: '}; log().info("{} left out", "native::path::dirs"); {',
      },
      ['"native::path::dirs" (dirs) is not a name the native side knows'],
    ],
    [
      'a native method misspelt where the fake shell answers it',
      { file: 'ui/src/shell/fake/index.ts', from: 'native::path::dirs', to: 'native::path::dir' },
      ['ui/src/shell/fake/index.ts:3: "native::path::dir" is written out here but is no method of NativeMethods'],
    ],
    [
      'an app method misspelt natively',
      { file: 'src/core/hybrid/ui_calls.h', from: 'app::server::activeServer', to: 'app::server::activServer' },
      ['app method "app::server::activeServer" (activeServer) is not a name the native side knows'],
    ],
    [
      'a command misspelt where it is read',
      { file: 'src/shell/qt/desktop/clipboard.cpp', from: /"clipboard\|write_text"/g, to: '"clipboard|writetext"' },
      ['command "clipboard|writetext" is missing from Commands of ui/src/shell/commands.ts'],
    ],
    [
      'a command misspelt in a table of commands',
      { file: 'src/shell/services/fs.cpp', from: '"fs|copy_file"', to: '"fs|copy_fle"' },
      ['"fs|copy_file" (copyFile) is not a name the native side knows; it has "fs|copy_fle"'],
    ],
    [
      'a command misspelt on the page',
      { file: 'ui/src/shell/commands.ts', from: 'fs|read_file', to: 'fs|readfile' },
      ['ui/src/shell/commands.ts:3: command "fs|readfile" (readFile) is not a name the native side knows'],
    ],
    [
      'an event misspelt natively',
      { file: 'src/shell/qt/desktop/window.cpp', from: 'window://blur', to: 'window://blurr' },
      ['event "window://blur" (windowBlur) is not a name the native side knows'],
    ],
    [
      'a command argument misspelt on the page',
      { file: 'ui/src/shell/shell.ts', from: '{ source, destination }', to: '{ source, destinaton: destination }' },
      ['ui/src/shell/shell.ts:5: the page sends fs|copy_file {source, destinaton}; the native side reads one of'],
    ],
    [
      'a command argument misspelt natively',
      { file: 'src/shell/qt/desktop/clipboard.cpp', from: 'field("text"', to: 'field("txt"' },
      ['the page sends clipboard|write_text {text}; the native side reads {txt} (WriteTextArguments'],
    ],
    [
      'a parameter key misspelt in a native record',
      { file: 'src/records/params.h', from: 'field("path"', to: 'field("pth"' },
      [
        'the page sends native::core::download::download {url, sha256, path}; the native side reads {url, sha256?, pth}',
      ],
    ],
    [
      'a required parameter key the page leaves out',
      { file: 'ui/src/bridge/manager.ts', from: '{ url, sha256, path }', to: '{ url, sha256 }' },
      ['the native side reads {url, sha256?, path} (DownloadParams, src/records/params.h:7)'],
    ],
    [
      'a key of an app method misspelt where it is written',
      { file: 'src/core/hybrid/ui_calls.cpp', from: 'param.key("labelCode")', to: 'param.key("labelcode")' },
      ['the page reads app::server::activeServer as {node, labelCode}; the native side sends {node, labelcode}'],
    ],
  ])('fails on %s', (_case, change, expected) => {
    const faults = check(fixture(change as Change))
    for (const text of expected) expect(faults.join('\n')).toContain(text)
  })
})
