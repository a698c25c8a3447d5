#!/usr/bin/env node
// Writes the package's copyright file (machine-readable format) to standard output: the
// client's own notice, then, for each shipped file that bundles JavaScript packages, their
// copyright lines and licenses, and the text of every license named.
//   copyright.mjs FILE=PROJECT-FOLDER...
// Each FILE is a path inside the package (usr/lib/...) and PROJECT-FOLDER the npm project whose
// production dependencies it bundles.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

// Licenses whose full text every Debian system holds.
const commonLicenses = '/usr/share/common-licenses';

const ownNotice = `Files: *
Copyright: Morvane developers
License: proprietary
 All rights reserved.`;

/** The production dependencies of a project, from its lock file: {name, version, license, folder}. */
function dependencies(project) {
  const lock = JSON.parse(readFileSync(join(project, 'package-lock.json'), 'utf8'));
  return Object.entries(lock.packages)
    .filter(([key, entry]) => key.startsWith('node_modules/') && !entry.dev && existsSync(join(project, key)))
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([key, entry]) => {
      const folder = join(project, key);
      const manifest = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
      return { name: manifest.name, version: manifest.version, license: entry.license ?? 'UNKNOWN', folder };
    });
}

function licenseFile(folder) {
  const name = readdirSync(folder).find((entry) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(entry));
  return name ? readFileSync(join(folder, name), 'utf8') : undefined;
}

const isCopyrightLine = (line) => /^\s*(copyright\b|\(c\)|©)/i.test(line);

function copyrightLines(dependency) {
  const text = licenseFile(dependency.folder) ?? '';
  const lines = text.split('\n').filter(isCopyrightLine).map((line) => line.trim().replace(/^copyright\s*(\(c\)|©)?\s*/i, ''));
  return lines.length > 0 ? lines : [`the authors of ${dependency.name}`];
}

/** The license names inside an SPDX expression: "(MPL-2.0 OR Apache-2.0)" gives both. */
const licenseNames = (expression) => expression.replace(/[()]/g, ' ').split(/\s+(?:OR|AND|WITH)\s+|\s+/).filter(Boolean);

/** A text as the continuation lines of a field: indented, empty lines as " .". */
const continuation = (text) =>
  text.trim().split('\n').map((line) => (line.trim() === '' ? ' .' : ` ${line.trimEnd()}`)).join('\n');

function licenseParagraph(name, dependencies) {
  if (existsSync(join(commonLicenses, name))) {
    return `License: ${name}\n On Debian systems the full text of this license is in\n ${join(commonLicenses, name)}.`;
  }
  // The license text of the first package that names only this license, without its copyright lines.
  for (const dependency of dependencies) {
    if (dependency.license !== name) continue;
    const text = licenseFile(dependency.folder);
    if (!text) continue;
    const body = text.split('\n').filter((line) => !isCopyrightLine(line)).join('\n');
    return `License: ${name}\n${continuation(body)}`;
  }
  return `License: ${name}\n The text of this license is named by the SPDX identifier ${name}.`;
}

const bundles = process.argv.slice(2).map((argument) => {
  const [file, project] = argument.split('=');
  if (!file || !project) throw new Error(`expected FILE=PROJECT-FOLDER, got ${argument}`);
  return { file, dependencies: dependencies(project) };
});

const paragraphs = [
  `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Morvane
Comment: ${bundles.map((bundle) => bundle.file).join(' and ')} bundle the JavaScript packages
 named in their paragraphs below; the texts of their licenses follow.`,
  ownNotice,
];
const named = new Set();
for (const { file, dependencies: bundled } of bundles) {
  const licenses = [...new Set(bundled.map((dependency) => dependency.license))].sort();
  for (const license of licenses) licenseNames(license).forEach((name) => named.add(name));
  const holders = [...new Set(bundled.flatMap(copyrightLines))];
  paragraphs.push(`Files: ${file}
Copyright: Morvane developers
${holders.map((holder) => ` ${holder}`).join('\n')}
License: proprietary and ${licenses.map((license) => (license.includes(' ') ? `(${license.replace(/[()]/g, '')})` : license)).join(' and ')}
Comment: bundled packages:
${bundled.map((dependency) => ` ${dependency.name} ${dependency.version} (${dependency.license})`).join('\n')}`);
}
const everyDependency = bundles.flatMap((bundle) => bundle.dependencies);
for (const name of [...named].sort()) paragraphs.push(licenseParagraph(name, everyDependency));

process.stdout.write(`${paragraphs.join('\n\n')}\n`);
