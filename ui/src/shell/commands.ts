// Command and event names of the page API; the native shell answers exactly these. `./test`
// compares them, and the argument keys shell.ts sends, with src/shell/ (scripts/test-steps/bridge-names).
export const Commands = {
  jsInterface: 'js_interface',
  nativeCallback: 'native_callback',
  appVersion: 'app|version',
  appName: 'app|name',
  osType: 'os|type',
  osLocale: 'os|locale',
  desktopDir: 'path|desktop_dir',
  readTextFile: 'fs|read_text_file',
  readFile: 'fs|read_file',
  writeTextFile: 'fs|write_text_file',
  writeFile: 'fs|write_file',
  readDir: 'fs|read_dir',
  createDir: 'fs|create_dir',
  removeDir: 'fs|remove_dir',
  copyFile: 'fs|copy_file',
  removeFile: 'fs|remove_file',
  renameFile: 'fs|rename_file',
  exists: 'fs|exists',
  sha256: 'fs|sha256',
  httpFetch: 'http|fetch',
  httpCancel: 'http|cancel',
  dialogSave: 'dialog|save',
  dialogMessage: 'dialog|message',
  dialogConfirm: 'dialog|confirm',
  open: 'shell|open',
  clipboardRead: 'clipboard|read_text',
  clipboardWrite: 'clipboard|write_text',
  windowUnminimize: 'window|unminimize',
  windowShow: 'window|show',
  windowSetFocus: 'window|set_focus',
  sqlLoad: 'plugin:sql|load',
  sqlExecute: 'plugin:sql|execute',
  sqlSelect: 'plugin:sql|select',
  sqlClose: 'plugin:sql|close',
  oauthStart: 'plugin:oauth|start',
  oauthCancel: 'plugin:oauth|cancel',
} as const

export const Events = {
  jsCallback: 'js_callback',
  jsProgress: 'js_progress',
  nativeInterface: 'native_interface',
  windowFocus: 'window://focus',
  windowBlur: 'window://blur',
  oauthUrl: 'oauth://url',
  oauthInvalidUrl: 'oauth://invalid-url',
} as const

export const ASSET_ORIGIN = 'asset://localhost/'

/** The failure text of an HTTP request that was cancelled. */
export const HTTP_CANCELLED = 'Request cancelled'
