// The common headers every API request carries, and what a well-formed value
// of each looks like.
const MACHINE_CODE = /^[A-Za-z0-9_-]{21}$/;
const CHECKS = {
  timestamp: (v) => /^\d{1,16}$/.test(v) || 'is not a number of milliseconds',
  terminal: (v) => ['Windows', 'Mac', 'Linux', 'unknown'].includes(v) || 'is not a terminal type',
  versioncode: (v) => /^\d+\.\d+\.\d+$/.test(v) || 'is not a version of three numbers',
  channelcode: () => true,
  machinecode: (v) => MACHINE_CODE.test(v) || 'is not a 21-character machine code',
  platform: (v) => /^[0-9a-f]{12}$/.test(v) || 'is not 12 lower-case hexadecimal digits',
  lang: (v) => ['zh', 'zh-HK', 'zh-TW', 'en'].includes(v) || 'is not a UI language',
  bundleid: (v) => v.length > 0 || 'is empty',
};

export const COMMON_HEADERS = Object.keys(CHECKS);

export function checkCommonHeaders(headers) {
  const problems = [];
  for (const [name, check] of Object.entries(CHECKS)) {
    const value = headers[name];
    if (value === undefined) {
      problems.push(`header "${name}" missing`);
      continue;
    }
    const verdict = check(value);
    if (verdict !== true) problems.push(`header "${name}" ${verdict}: "${value}"`);
  }
  return problems;
}
